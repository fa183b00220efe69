// spctl: the security assessment of installer packages, as far as it can be made on Linux
// (see installer_assessment.h), and the assessment status, which is always enabled here.
//
// The verdict goes to standard error ("PATH: accepted" at -v or more, "PATH: rejected" always),
// with "source=" and "origin=" lines at -v; --raw adds the assessment as an XML property list on
// standard output. A rejection exits 3.
#include "foundation/plist_value.h"
#include "platform/tools/spctl/installer_assessment.h"
#include "platform/tools/tool_arguments.h"
#include "platform/tools/tool_main.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using cw::tools::OptionSpec;
using cw::tools::UsageError;

constexpr int kRejected = 3;
constexpr int kUsageStatus = 2;

constexpr const char* kUsage =
    "Usage: spctl --status [-v]\n"
    "       spctl --assess -t install [--ignore-cache] [--no-cache] [-v...] [--raw] PATH\n";

int run(const std::vector<std::string>& arguments) {
    // Every assessment is made afresh: there is no cache to ignore, so the cache options are
    // taken and have no effect.
    const cw::tools::ToolArguments args(
        arguments,
        {.options = {OptionSpec::flag({"--status"}), OptionSpec::flag({"--assess", "-a"}),
                     OptionSpec::replaceableValue({"--type", "-t"}), OptionSpec::flag({"--raw"}),
                     OptionSpec::flag({"--ignore-cache"}), OptionSpec::flag({"--no-cache"}),
                     OptionSpec::flag({"--verbose", "-v"})},
         .groupedShortOptions = true,
         .errors = {.missingValue = "missing assessment type"}});
    const bool status = args.has("--status");
    const bool assess = args.has("--assess");
    const bool raw = args.has("--raw");
    const int verbosity = args.count("--verbose");
    const std::vector<std::string>& paths = args.positionals();

    if (status && !assess) {
        std::printf("assessments enabled\n");
        if (verbosity > 0)
            std::printf("developer id enabled\n");
        return 0;
    }
    if (!assess || status)
        throw UsageError("choose --status or --assess");
    if (args.value("--type") != "install")
        throw UsageError("only installer packages can be assessed here (-t install)");
    if (paths.empty())
        throw UsageError("no package given");

    const std::filesystem::path trustFolder = cw::tools::defaultTrustFolder();
    int exitStatus = 0;
    for (const std::string& path : paths) {
        const auto assessment = cw::tools::assessInstaller(path, trustFolder);
        if (assessment.accepted) {
            if (verbosity > 0)
                std::fprintf(stderr, "%s: accepted\n", path.c_str());
        } else {
            std::fprintf(stderr, "%s: rejected\n", path.c_str());
            exitStatus = kRejected;
        }
        if (verbosity > 0) {
            std::fprintf(stderr, "source=%s\n", assessment.source.c_str());
            if (!assessment.originator.empty())
                std::fprintf(stderr, "origin=%s\n", assessment.originator.c_str());
        }
        // The reason helps whoever reads a build log; it is shown at more than one -v.
        if (verbosity > 1 && !assessment.reason.empty())
            std::fprintf(stderr, "reason=%s\n", assessment.reason.c_str());
        if (raw) {
            ov::PlistValue::Dictionary authority;
            authority["assessment:authority:source"] = ov::PlistValue(assessment.source);
            ov::PlistValue::Dictionary dictionary;
            dictionary["assessment:authority"] = ov::PlistValue(std::move(authority));
            if (!assessment.originator.empty())
                dictionary["assessment:originator"] = ov::PlistValue(assessment.originator);
            dictionary["assessment:verdict"] = ov::PlistValue(assessment.accepted);
            std::fputs(ov::writeXmlPlist(ov::PlistValue(std::move(dictionary))).c_str(), stdout);
        }
    }
    return exitStatus;
}

} // namespace

int main(int argc, char** argv) {
    return cw::tools::runTool(
        {.name = "spctl", .usage = kUsage, .helpArguments = {}, .usageStatus = kUsageStatus}, argc,
        argv, run);
}
