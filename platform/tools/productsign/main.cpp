// productsign: signs a product archive with a signing identity.
//
//   productsign --sign NAME-OR-HASH IN.pkg OUT.pkg
//
// The identity is one of the identities folder, named by its certificate hash, its name or a
// part of its name. OUT is replaced only when signing succeeds.
#include "platform/tools/signing/identity_store.h"
#include "platform/tools/signing/openssl_text.h"
#include "platform/tools/signing/product_signer.h"

#include <iostream>
#include <string>
#include <vector>

namespace {

int usage() {
    std::cerr << "usage: productsign --sign NAME-OR-HASH input-product-path output-product-path\n";
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    std::string identityText;
    bool identityGiven = false;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--sign" && i + 1 < argc) {
            identityText = argv[++i];
            identityGiven = true;
        } else if (!argument.empty() && argument[0] == '-') {
            std::cerr << "productsign: unknown option " << argument << "\n";
            return usage();
        } else {
            paths.push_back(argument);
        }
    }
    if (paths.size() != 2)
        return usage();
    if (!identityGiven) {
        // Without an identity there is nothing to sign with; an unsigned copy would pass for a
        // signed product.
        std::cerr << "productsign: error: no signing identity given\n";
        return 1;
    }

    try {
        cw::tools::IdentityStore store;
        const auto identity = store.findIdentity(identityText);
        const auto material = store.loadSigningMaterial(identity);
        std::cout << "productsign: signing product with identity \"" << identity.name << "\" from "
                  << identity.file.string() << "\n";
        for (size_t i = 1; i < material.chain.size(); ++i)
            std::cout << "productsign: adding certificate \""
                      << cw::tools::certificateCommonName(material.chain[i].get()) << "\"\n";
        cw::tools::signProductArchive(paths[0], paths[1], material);
        std::cout << "productsign: Wrote signed product archive to " << paths[1] << "\n";
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "productsign: error: " << error.what() << "\n";
        return 1;
    }
}
