// The signer of an installer package, from the bytes its archive holds: the certificates listed
// with its RSA signature (the signer's first), the RSA signature and the CMS signature over the
// table-of-contents checksum, and the trust folder's root certificates. Both signatures must
// verify, be by the same signer, whose certificate names a "Developer ID Installer" and chains to
// one of the roots.
//
// Everything here is outside input (the package and the files of the trust folder) and is parsed
// by OpenSSL. Pure computation; any thread. Never throws for bad bytes: every fault is a problem.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace cw::tools {

struct InstallerSignature {
    // DER, the signer's certificate first, then the intermediates.
    std::vector<std::string> certificatesDER;
    // Each signature's slot in the archive's heap; the slot may be longer than the signature.
    std::string rsaSignature;
    std::string cmsSignature;
};

struct SignerCheck {
    // The signer's certificate name; empty when its certificate cannot be read.
    std::string originator;
    // Why the signature is not acceptable; empty when it is.
    std::string problem;
};

// `trustFiles` holds the contents of the trust folder's files: PEM (several certificates each) or
// DER; a file that is neither adds no root. `trustFolder` only names the folder in a problem.
[[nodiscard]] SignerCheck checkInstallerSigner(const InstallerSignature& signature,
                                               const std::string& checksum,
                                               const std::vector<std::string>& trustFiles,
                                               const std::filesystem::path& trustFolder);

} // namespace cw::tools
