// spctl: the security assessment of installer packages, as far as it can be made on Linux
// (see installer_assessment.h), and the assessment status, which is always enabled here.
//
// The verdict goes to standard error ("PATH: accepted" at -v or more, "PATH: rejected" always),
// with "source=" and "origin=" lines at -v; --raw adds the assessment as an XML property list on
// standard output. A rejection exits 3.
#include "foundation/plist_value.h"
#include "platform/tools/spctl/installer_assessment.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRejected = 3;
constexpr int kUsageError = 2;

int usage(const char* problem) {
    std::fprintf(stderr,
                 "spctl: %s\nUsage: spctl --status [-v]\n"
                 "       spctl --assess -t install [--ignore-cache] [--no-cache] [-v...] "
                 "[--raw] PATH\n",
                 problem);
    return kUsageError;
}

} // namespace

int main(int argc, char** argv) {
    bool status = false;
    bool assess = false;
    bool raw = false;
    int verbosity = 0;
    std::string type;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--status") {
            status = true;
        } else if (argument == "--assess" || argument == "-a") {
            assess = true;
        } else if (argument == "-t" || argument == "--type") {
            if (i + 1 >= argc)
                return usage("missing assessment type");
            type = argv[++i];
        } else if (argument == "--raw") {
            raw = true;
        } else if (argument == "--ignore-cache" || argument == "--no-cache") {
            // Every assessment is made afresh: there is no cache to ignore.
        } else if (argument == "--verbose") {
            ++verbosity;
        } else if (argument.size() > 1 && argument[0] == '-' &&
                   argument.find_first_not_of('v', 1) == std::string::npos) {
            verbosity += static_cast<int>(argument.size() - 1);
        } else if (argument.starts_with("-")) {
            return usage(("unknown option " + argument).c_str());
        } else {
            paths.push_back(argument);
        }
    }

    if (status && !assess) {
        std::printf("assessments enabled\n");
        if (verbosity > 0)
            std::printf("developer id enabled\n");
        return 0;
    }
    if (!assess || status)
        return usage("choose --status or --assess");
    if (type != "install")
        return usage("only installer packages can be assessed here (-t install)");
    if (paths.empty())
        return usage("no package given");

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
