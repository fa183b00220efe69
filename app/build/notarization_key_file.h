// An App Store Connect API key written out for notarytool, which reads the key from a file: the
// file "AuthKey_<key ID>.p8" (mode 0600) in a private temporary folder of its own (mode 0700),
// removed with the folder when the object ends.
//
// Thread rules: one owner; any thread. Failures: readAPIKeyFile() and the constructor throw
// ov::OVError of the POSIX domain naming the folder or file that could not be made; nothing is left
// behind then. The key's contents never appear in an error.
#pragma once

#include "foundation/private_temporary_folder.h"

#include <filesystem>
#include <string>

namespace cw {

// The contents of an App Store Connect API key file (".p8": a PEM private key), trimmed of white
// space at both ends. Throws ov::OVError naming the file when it cannot be read, is larger than a
// key file can be, or holds no PEM private key.
[[nodiscard]] std::string readAPIKeyFile(const std::filesystem::path& file);

class NotarizationKeyFile {
public:
    NotarizationKeyFile(const std::string& keyID, const std::string& contents);

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

private:
    ov::PrivateTemporaryFolder m_folder;
    std::filesystem::path m_path;
};

} // namespace cw
