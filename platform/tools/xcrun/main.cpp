// xcrun: finds one of our tools in the tools folder (-f NAME) or runs it with the arguments as
// given.
//
// The build engine reaches notarytool and stapler only through xcrun, so a missing tool must be
// reported the way the engine recognises ("unable to find utility"), and running one must not go
// through a shell: the arguments can carry paths and credentials. The engine reads a tool's
// messages from standard output, so that is where a tool that cannot be run is reported; a
// failed -f reports on standard error, as its standard output is only ever a path.
#include "foundation/tool_locator.h"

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

void printUsage() {
    std::fputs("Usage: xcrun -f <tool>\n       xcrun <tool> [arguments...]\n", stderr);
}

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

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        printUsage();
        return kUsageError;
    }
    const std::string_view first = argv[1];
    if (first == "-f" || first == "--find" || first == "-find") {
        if (argc != 3) {
            printUsage();
            return kUsageError;
        }
        const auto path = findTool(argv[2]);
        if (!path)
            return reportNotFound(argv[2], stderr);
        std::printf("%s\n", path->c_str());
        return 0;
    }
    if (first.starts_with("-")) {
        std::fprintf(stderr, "xcrun: error: unrecognized option: %s\n", argv[1]);
        printUsage();
        return kUsageError;
    }

    const auto path = findTool(first);
    if (!path)
        return reportNotFound(first, stdout);
    std::vector<char*> arguments;
    std::string program = path->string();
    arguments.push_back(program.data());
    for (int i = 2; i < argc; ++i)
        arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    std::fflush(nullptr);
    ::execv(program.c_str(), arguments.data());
    std::printf("xcrun: error: unable to run utility \"%s\": %s\n", argv[1], std::strerror(errno));
    return kUtilityNotFound;
}
