#include "app/document/pi_doc_window_commands.h"

#include <utility>

namespace cw {

namespace {
// A function-local object: the window composition may install its maker during static
// initialisation, before this file's namespace-scope objects would exist.
PIDocWindowCommands::WindowMaker& storedWindowMaker() {
    static PIDocWindowCommands::WindowMaker maker;
    return maker;
}
} // namespace

PIDocWindowCommands::~PIDocWindowCommands() = default;

void PIDocWindowCommands::setWindowMaker(WindowMaker maker) {
    storedWindowMaker() = std::move(maker);
}

const PIDocWindowCommands::WindowMaker& PIDocWindowCommands::windowMaker() {
    return storedWindowMaker();
}

} // namespace cw
