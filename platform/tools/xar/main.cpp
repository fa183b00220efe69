// xar: lists, extracts and creates xar archives (-t, -x, -c with -f, and -C).
#include "platform/pkg/xar_extractor.h"
#include "platform/pkg/xar_reader.h"
#include "platform/pkg/xar_writer.h"
#include "platform/tools/package_folder.h"
#include "platform/tools/tool_arguments.h"
#include "platform/tools/tool_main.h"

#include <iostream>
#include <optional>

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: xar -tf ARCHIVE\n"
    "       xar -xf ARCHIVE [-C DIR] [NAME...]\n"
    "       xar -cf ARCHIVE [-C DIR] PATH...\n"
    "  -t   list the entries of ARCHIVE\n"
    "  -x   extract into DIR (default: the current folder); existing files are never replaced\n"
    "  -c   create ARCHIVE from the PATHs (relative to DIR), zlib-encoded\n"
    "  -f   the archive file\n"
    "  -C   the folder to extract into or to create from\n";

// Once parse() returns, mode is 't', 'x' or 'c' and archive is not empty. folder stays unset
// without -C, and run() then uses the current folder.
struct Options {
    char mode = 0;
    std::string archive;
    std::optional<std::string> folder;
    std::vector<std::string> names;
};

// Checks the rules the syntax cannot express: exactly one mode, and an archive name. For example,
// "-xf a.pkg -C out PackageInfo" gives mode 'x', archive "a.pkg", folder "out" and the single name
// "PackageInfo".
Options parse(const std::vector<std::string>& arguments) {
    using cw::tools::OptionSpec;
    // Letters may be grouped ("-tf"); f and C take the next argument.
    const cw::tools::ToolArguments args(
        arguments,
        {.options = {OptionSpec::flag({"-t"}), OptionSpec::flag({"-x"}), OptionSpec::flag({"-c"}),
                     OptionSpec::replaceableValue({"-f"}), OptionSpec::replaceableValue({"-C"})},
         .groupedShortOptions = true});
    Options options;
    // Only presence counts, so "-t -t" is accepted, while "-tx" sets the mode at t and is refused
    // at x.
    for (const char mode : {'t', 'x', 'c'}) {
        if (!args.has(std::string("-") + mode))
            continue;
        if (options.mode != 0)
            throw cw::tools::UsageError("only one of -t, -x and -c");
        options.mode = mode;
    }
    if (options.mode == 0)
        throw cw::tools::UsageError("one of -t, -x and -c is required");
    // A missing -f and an empty name given to it end in the same error.
    options.archive = args.value("-f").value_or("");
    if (options.archive.empty())
        throw cw::tools::UsageError("-f ARCHIVE is required");
    options.folder = args.value("-C");
    options.names = args.positionals();
    return options;
}

// "./a/b/" -> "a/b"; "." (or "a/..") is the folder itself, whose contents go to the top of the
// archive, and gives the empty entry path. An absolute path or one leaving the folder is refused.
std::string entryPathFor(const std::string& given) {
    // Works on the text alone: nothing is looked up on disk and no symbolic link is followed.
    // "a/../../b" becomes "../b", which is refused below.
    const fs::path normal = fs::path(given).lexically_normal();
    std::string path = normal.string();
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    if (!given.empty() && path == ".")
        return {};
    // Normalising leaves ".." only at the front of a relative path, so looking at the start is
    // enough. The test is for "../" and not "..", which keeps a name such as "..a" usable. "/" has
    // lost its slash by now, but normal still shows that it was absolute.
    if (normal.is_absolute() || path.empty() || path == ".." || path.rfind("../", 0) == 0)
        throw cw::tools::UsageError("'" + given + "': paths must stay inside the folder");
    return path;
}

// Carries out the chosen mode and returns 0. Errors are not handled here but thrown, for runTool
// to report.
int run(const std::vector<std::string>& arguments) {
    const Options options = parse(arguments);
    switch (options.mode) {
    case 't': {
        if (!options.names.empty())
            throw cw::tools::UsageError("-t takes no names");
        const cw::pkg::XarReader reader = cw::pkg::XarReader::open(options.archive);
        for (const cw::pkg::XarEntry& entry : reader.entries())
            std::cout << entry.path << "\n";
        return 0;
    }
    case 'x': {
        const cw::pkg::XarReader reader = cw::pkg::XarReader::open(options.archive);
        // Unlike the paths of -c, these names reach the extractor as typed, without going through
        // entryPathFor().
        cw::pkg::extractXar(reader, options.folder.value_or("."), {.names = options.names});
        return 0;
    }
    // parse() admits only three modes, so this is 'c'. Making it the default lets every path
    // through the switch return a status.
    default: {
        if (options.names.empty())
            throw cw::tools::UsageError("-c needs at least one path");
        const fs::path base = options.folder.value_or(".");
        cw::pkg::XarWriter writer(options.archive);
        // Each name is used twice: joined to base to find the file on disk, and normalised to name
        // the entry. With "-C src ./top" the file read is src/./top and the entry is "top". A
        // refused path throws out of the loop, so finish() is not reached.
        for (const std::string& name : options.names)
            cw::tools::addPathToXar(writer, base / name, entryPathFor(name),
                                    [](const std::string&) { return cw::pkg::XarEncoding::zlib; });
        writer.finish();
        return 0;
    }
    }
}

} // namespace

// The frame sets only name and usage, so errors start with "xar: ", go to standard error and exit
// with 1.
int main(int argc, char** argv) {
    return cw::tools::runTool({.name = "xar", .usage = kUsage}, argc, argv, run);
}
