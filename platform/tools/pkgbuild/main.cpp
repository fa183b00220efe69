// pkgbuild: makes a component package from a folder tree.
//
//   pkgbuild --identifier ID --version V --root DIR [--component-plist PLIST]
//            [--scripts DIR] [--install-location PATH] [--compression latest|legacy]
//            [--min-os-version X.Y.Z] OUT.pkg
//
// With SOURCE_DATE_EPOCH set, that time is the archive's creation time and the latest
// modification time it records, so the same input gives the same bytes.
//
// Progress goes to standard output, one line per step, so a build log shows what
// happened; errors go to standard error as "pkgbuild: message" with exit status 1.
#include "foundation/operating_system_version.h"
#include "platform/pkg/component_package_writer.h"
#include "platform/tools/component_bundles.h"
#include "platform/tools/tool_arguments.h"
#include "platform/tools/tool_main.h"

#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace {

constexpr const char* kUsage =
    "usage: pkgbuild --identifier ID --version V --root DIR [--component-plist PLIST]\n"
    "                [--scripts DIR] [--install-location PATH] [--compression latest|legacy]\n"
    "                [--min-os-version X.Y.Z] OUT.pkg\n";

void progress(const std::string& line) {
    std::cout << "pkgbuild: " << line << std::endl;
}

int run(const std::vector<std::string>& arguments) {
    using cw::tools::OptionSpec;
    const cw::tools::ToolArguments args(
        arguments,
        {.options = {OptionSpec::value({"--identifier"}), OptionSpec::value({"--version"}),
                     OptionSpec::value({"--root"}), OptionSpec::value({"--component-plist"}),
                     OptionSpec::value({"--scripts"}), OptionSpec::value({"--install-location"}),
                     OptionSpec::value({"--compression"}),
                     OptionSpec::value({"--min-os-version"})}});
    if (args.positionals().size() != 1)
        throw cw::tools::UsageError("name one output package");
    const auto identifier = args.value("--identifier");
    const auto root = args.value("--root");
    if (!identifier)
        throw cw::tools::UsageError("--identifier is required");
    if (!root)
        throw cw::tools::UsageError("--root is required");

    cw::pkg::ComponentPackageOptions options;
    options.root = *root;
    options.identifier = *identifier;
    options.version = args.value("--version").value_or("0");
    options.installLocation = args.value("--install-location").value_or("/");
    options.generatorVersion = "Cratewright pkgbuild 1";
    options.sourceDateEpoch = cw::tools::sourceDateEpoch();
    if (const auto scripts = args.value("--scripts"))
        options.scripts = *scripts;

    const std::string compression = args.value("--compression").value_or("legacy");
    if (compression != "latest" && compression != "legacy")
        throw cw::tools::UsageError("--compression takes latest or legacy, not " + compression);
    if (const auto minimum = args.value("--min-os-version")) {
        const auto version = ov::OperatingSystemVersion::fromDottedDecimal(*minimum);
        if (!version)
            throw cw::tools::UsageError("--min-os-version takes a version such as 10.15.0, not " +
                                        *minimum);
        options.minimumSystemVersion = *minimum;
        // pbzx payloads need Installer of 10.10 or later.
        if (compression == "latest" && version->isAtLeast(10, 10))
            options.compression = cw::pkg::PayloadCompression::pbzx;
    }

    std::error_code error;
    if (!std::filesystem::is_directory(options.root, error))
        throw std::runtime_error("'" + *root +
                                 "': the root folder does not exist or is not a folder");

    if (const auto plist = args.value("--component-plist")) {
        progress("Reading components from " + *plist);
        options.bundles = cw::tools::bundlesFromComponentPlist(options.root, *plist, progress);
    } else {
        progress("Inferring bundle components from contents of " + *root);
        options.bundles = cw::tools::inferBundles(options.root, progress);
    }

    const std::string output = args.positionals().front();
    (void)cw::pkg::writeComponentPackage(options, output);
    progress("Wrote package to " + output);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return cw::tools::runTool({.name = "pkgbuild", .usage = kUsage}, argc, argv, run);
}
