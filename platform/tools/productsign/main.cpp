// productsign: signs a product archive with a signing identity.
//
//   productsign --sign NAME-OR-HASH IN.pkg OUT.pkg
//
// The identity is one of the identities folder, named by its certificate hash, its name or a
// part of its name. OUT is replaced only when signing succeeds.
#include "platform/tools/signing/identity_store.h"
#include "platform/tools/signing/openssl_text.h"
#include "platform/tools/signing/product_signer.h"
#include "platform/tools/tool_arguments.h"
#include "platform/tools/tool_main.h"

#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: productsign --sign NAME-OR-HASH input-product-path output-product-path\n";

int run(const std::vector<std::string>& arguments) {
    const cw::tools::ToolArguments args(
        arguments,
        {.options = {cw::tools::OptionSpec::replaceableValue({"--sign"})},
         .errors = {.unknownOption = "unknown option {}", .missingValue = "unknown option {}"}});
    const auto& paths = args.positionals();
    if (paths.size() != 2)
        throw cw::tools::UsageError("");
    const auto identityText = args.value("--sign");
    // Without an identity there is nothing to sign with; an unsigned copy would pass for a
    // signed product.
    if (!identityText)
        throw std::runtime_error("no signing identity given");

    cw::tools::IdentityStore store;
    const auto identity = store.findIdentity(*identityText);
    const auto material = store.loadSigningMaterial(identity);
    std::cout << "productsign: signing product with identity \"" << identity.name << "\" from "
              << identity.file.string() << "\n";
    for (size_t i = 1; i < material.chain.size(); ++i)
        std::cout << "productsign: adding certificate \""
                  << cw::tools::certificateCommonName(material.chain[i].get()) << "\"\n";
    cw::tools::signProductArchive(paths[0], paths[1], material);
    std::cout << "productsign: Wrote signed product archive to " << paths[1] << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return cw::tools::runTool({.name = "productsign",
                               .usage = kUsage,
                               .helpArguments = {},
                               .failurePrefix = "productsign: error: "},
                              argc, argv, run);
}
