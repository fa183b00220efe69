// pkgutil: expands a flat package into a folder and flattens such a folder back into a package
// (only --expand and --flatten are provided). With SOURCE_DATE_EPOCH set, --flatten uses it for
// the archive's creation time and the latest modification time it records.
#include "platform/pkg/xar_extractor.h"
#include "platform/pkg/xar_reader.h"
#include "platform/tools/package_folder.h"
#include "platform/tools/tool_arguments.h"
#include "platform/tools/tool_main.h"

namespace {

constexpr const char* kUsage =
    "usage: pkgutil --expand PKG DIR\n"
    "       pkgutil --flatten DIR PKG\n"
    "  --expand PKG DIR    expand the flat package PKG into the new folder DIR\n"
    "  --flatten DIR PKG   write the expanded package in DIR as the flat package PKG\n";

constexpr const char* kExpected = "expected --expand or --flatten and two paths";

int run(const std::vector<std::string>& arguments) {
    const cw::tools::ToolArguments args(
        arguments,
        {.subcommands = {{.name = "--expand"}, {.name = "--flatten"}},
         .errors = {.missingSubcommand = kExpected, .unknownSubcommand = "unknown option {}"}});
    const auto& paths = args.positionals();
    if (paths.size() != 2)
        throw cw::tools::UsageError(kExpected);
    if (args.subcommand() == "--expand") {
        const cw::pkg::XarReader reader = cw::pkg::XarReader::open(paths[0]);
        cw::pkg::extractXarToNewFolder(reader, paths[1]);
        return 0;
    }
    cw::tools::flattenPackageFolder(paths[0], paths[1], cw::tools::sourceDateEpoch());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return cw::tools::runTool({.name = "pkgutil", .usage = kUsage}, argc, argv, run);
}
