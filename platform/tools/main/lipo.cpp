// lipo: tells the processor architectures of a Mach-O file (only -archs is provided).
#include "platform/tools/mach_o_architectures.h"
#include "platform/tools/tool_main.h"

#include <iostream>

namespace {

constexpr const char* kUsage =
    "usage: lipo -archs FILE\n"
    "  -archs FILE   print the architectures in FILE, separated by spaces\n";

int run(const std::vector<std::string>& arguments) {
    // The size is tested first, so arguments[0] exists when it is compared. Extra arguments are
    // refused, not ignored.
    if (arguments.size() != 2 || arguments[0] != "-archs")
        throw cw::tools::UsageError("expected -archs and one file");
    // Runs before any output, so a failure leaves standard output empty.
    const auto names = cw::tools::machOArchitectures(arguments[1]);
    // The separator goes before each name but the first, so two names print as "x86_64 arm64"
    // without a trailing space.
    for (std::size_t i = 0; i < names.size(); ++i)
        std::cout << (i > 0 ? " " : "") << names[i];
    std::cout << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return cw::tools::runTool("lipo", kUsage, argc, argv, run);
}
