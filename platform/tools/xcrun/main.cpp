// xcrun: finds one of our tools in the tools folder (-f NAME) or runs it with the arguments as
// given.
//
// The build engine reaches notarytool and stapler only through xcrun, so a missing tool must be
// reported the way the engine recognises ("unable to find utility"), and running one must not go
// through a shell: the arguments can carry paths and credentials. The engine reads a tool's
// messages from standard output, so that is where a tool that cannot be run is reported; a
// failed -f reports on standard error, as its standard output is only ever a path.
#include "foundation/tool_locator.h"
#include "platform/tools/tool_arguments.h"
#include "platform/tools/tool_main.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Exit status for a utility that cannot be found or run (EX_OSFILE).
constexpr int kUtilityNotFound = 72;
constexpr int kUsageError = 64;

constexpr const char* kUsage = "Usage: xcrun -f <tool>\n       xcrun <tool> [arguments...]\n";

// The tool's path when the tools folder holds an executable regular file of that name.
std::optional<std::filesystem::path> findTool(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos)
        return std::nullopt;
    const std::filesystem::path path = ov::toolsFolder() / std::string(name);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        ::access(path.c_str(), X_OK) != 0)
        return std::nullopt;
    return path;
}

int reportNotFound(std::string_view name, std::FILE* stream) {
    std::fprintf(stream,
                 "xcrun: error: unable to find utility \"%.*s\", not a developer tool or in PATH\n",
                 static_cast<int>(name.size()), name.data());
    return kUtilityNotFound;
}

int run(const std::vector<std::string>& arguments) {
    // Everything after the tool's name is the tool's own, options included.
    const cw::tools::ToolArguments args(
        arguments, {.options = {cw::tools::OptionSpec::value({"-f", "--find", "-find"})},
                    .optionsEndAtFirstPositional = true,
                    .errors = {.unknownOption = "unrecognized option: {}",
                               .missingValue = "",
                               .repeatedOption = ""}});
    const std::vector<std::string>& rest = args.positionals();
    if (const auto name = args.value("-f")) {
        if (!rest.empty())
            throw cw::tools::UsageError("");
        const auto path = findTool(*name);
        if (!path)
            return reportNotFound(*name, stderr);
        std::printf("%s\n", path->c_str());
        return 0;
    }
    if (rest.empty())
        throw cw::tools::UsageError("");

    const auto path = findTool(rest[0]);
    if (!path)
        return reportNotFound(rest[0], stdout);
    std::string program = path->string();
    std::vector<std::string> toolArguments(rest.begin() + 1, rest.end());
    std::vector<char*> argv = {program.data()};
    for (std::string& argument : toolArguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    ::execv(program.c_str(), argv.data());
    std::printf("xcrun: error: unable to run utility \"%s\": %s\n", rest[0].c_str(),
                std::strerror(errno));
    return kUtilityNotFound;
}

} // namespace

int main(int argc, char** argv) {
    return cw::tools::runTool({.name = "xcrun",
                               .usage = kUsage,
                               .helpArguments = {},
                               .usagePrefix = "xcrun: error: ",
                               .usageStatus = kUsageError,
                               .failurePrefix = "xcrun: error: ",
                               .failureStream = cw::tools::OutputStream::standardOutput,
                               .failureStatus = kUtilityNotFound},
                              argc, argv, run);
}
