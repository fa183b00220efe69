// lipo: tells the processor architectures of a Mach-O file (only -archs is provided).
#include "platform/tools/mach_o_architectures.h"
#include "platform/tools/tool_arguments.h"
#include "platform/tools/tool_main.h"

#include <iostream>

namespace {

constexpr const char* kUsage =
    "usage: lipo -archs FILE\n"
    "  -archs FILE   print the architectures in FILE, separated by spaces\n";

// Shared by the parser's own errors and the check in run, so each wrong command line gets the same
// text.
constexpr const char* kExpected = "expected -archs and one file";

int run(const std::vector<std::string>& arguments) {
    // The file is the value of -archs, not a positional, so a second file name ends up in
    // positionals() and is refused below.
    const cw::tools::ToolArguments args(
        arguments, {.options = {cw::tools::OptionSpec::value({"-archs"})},
                    .errors = cw::tools::ArgumentErrorTexts::uniform(kExpected)});
    const auto file = args.value("-archs");
    if (!file || !args.positionals().empty())
        throw cw::tools::UsageError(kExpected);
    // All names are collected before anything is printed, so a file that fails leaves no partial
    // line on standard output.
    const auto names = cw::tools::machOArchitectures(*file);
    for (std::size_t i = 0; i < names.size(); ++i)
        std::cout << (i > 0 ? " " : "") << names[i];
    std::cout << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return cw::tools::runTool({.name = "lipo", .usage = kUsage}, argc, argv, run);
}
