/*
 * Draws ten-letter lowercase identifiers and checks whether a text has that same form.
 */
#include "app/model/random_uid.h"

#include <random>

namespace cw {

std::string randomUID() {
    // Each thread seeds its own generator once, on its first call, so no lock is needed.
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> letter(0, 25);
    std::string uid(10, 'a');
    for (char& c : uid) {
        c = static_cast<char>('a' + letter(generator));
    }
    return uid;
}

bool isWellFormedUID(std::string_view text) {
    if (text.size() != 10) {
        return false;
    }
    for (char c : text) {
        if (c < 'a' || c > 'z') {
            return false;
        }
    }
    return true;
}

} // namespace cw
