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

int run(const std::vector<std::string>& arguments) {
    if (arguments.size() != 3)
        throw cw::tools::UsageError("expected --expand or --flatten and two paths");
    if (arguments[0] == "--expand") {
        const cw::pkg::XarReader reader = cw::pkg::XarReader::open(arguments[1]);
        cw::pkg::extractXarToNewFolder(reader, arguments[2]);
        return 0;
    }
    if (arguments[0] == "--flatten") {
        cw::tools::flattenPackageFolder(arguments[1], arguments[2], cw::tools::sourceDateEpoch());
        return 0;
    }
    throw cw::tools::UsageError("unknown option " + arguments[0]);
}

} // namespace

int main(int argc, char** argv) {
    return cw::tools::runTool("pkgutil", kUsage, argc, argv, run);
}
