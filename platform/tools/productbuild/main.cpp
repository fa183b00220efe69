// productbuild: makes a product archive from a Distribution file and the
// component packages it names.
//
//   productbuild --distribution FILE --package-path DIR [--package-path DIR …]
//                [--resources DIR] [--identifier ID] [--version V] OUT.pkg
//
// With SOURCE_DATE_EPOCH set, that time is the archive's creation time and the latest
// modification time it records, so the same input gives the same bytes.
//
// Progress goes to standard output; errors go to standard error as "productbuild: message"
// with exit status 1.
#include "platform/pkg/product_archive_writer.h"
#include "platform/tools/tool_arguments.h"
#include "platform/tools/tool_main.h"

#include <iostream>

namespace {

constexpr const char* kUsage =
    "usage: productbuild --distribution FILE --package-path DIR [--resources DIR]\n"
    "                    [--identifier ID] [--version V] OUT.pkg\n";

int run(const std::vector<std::string>& arguments) {
    using cw::tools::OptionSpec;
    const cw::tools::ToolArguments args(
        arguments,
        {.options = {OptionSpec::value({"--distribution"}),
                     OptionSpec::repeatedValue({"--package-path"}),
                     OptionSpec::value({"--resources"}), OptionSpec::value({"--identifier"}),
                     OptionSpec::value({"--version"})}});
    if (args.positionals().size() != 1)
        throw cw::tools::UsageError("name one output package");
    const auto distribution = args.value("--distribution");
    if (!distribution)
        throw cw::tools::UsageError("--distribution is required");

    cw::pkg::ProductArchiveOptions options;
    options.distribution = *distribution;
    for (const std::string& path : args.values("--package-path"))
        options.packagePaths.emplace_back(path);
    if (const auto resources = args.value("--resources"))
        options.resources = *resources;
    options.identifier = args.value("--identifier");
    options.version = args.value("--version");
    options.sourceDateEpoch = cw::tools::sourceDateEpoch();

    const std::string output = args.positionals().front();
    (void)cw::pkg::writeProductArchive(options, output);
    std::cout << "productbuild: Wrote product to " << output << std::endl;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return cw::tools::runTool({.name = "productbuild", .usage = kUsage}, argc, argv, run);
}
