// Whether an installer package would be accepted for installation: its archive checksums hold,
// both signatures verify over the table-of-contents checksum, the signer is a "Developer ID
// Installer" certificate that chains to a root in the trust folder, and a notarization ticket is
// stapled to it.
//
// The stapled ticket's own signature (by Apple) is not verified: only its presence and form.
//
// Blocks while it reads the package; any thread. Never throws for a bad package: every fault is a
// rejection with its reason.
#pragma once

#include <filesystem>
#include <string>

namespace cw::tools {

struct InstallerAssessment {
    bool accepted = false;
    // "Notarized Developer ID", "Unnotarized Developer ID" or "no usable signature".
    std::string source;
    // The signer's certificate name; empty when no signature could be read.
    std::string originator;
    // Why the package was rejected; empty when accepted.
    std::string reason;
};

// `$CRATEWRIGHT_TRUST_DIR` when set, else `$XDG_DATA_HOME/Cratewright/Trust`: the folder of the
// root certificates (PEM or DER files) that signatures must chain to.
[[nodiscard]] std::filesystem::path defaultTrustFolder();

[[nodiscard]] InstallerAssessment assessInstaller(const std::filesystem::path& package,
                                                  const std::filesystem::path& trustFolder);

} // namespace cw::tools
