// What the update helpers' tests share: a private folder per test standing in for $HOME and the
// XDG folders, an Ed25519 key pair made with the openssl command (as a publisher would), signed
// archives, and application bundles whose executable appends a line to a marker file.
#pragma once

#include <filesystem>
#include <string>

namespace cw::update_helpers::test {

class HelperTestFolder {
public:
    HelperTestFolder();
    ~HelperTestFolder();
    HelperTestFolder(const HelperTestFolder&) = delete;
    HelperTestFolder& operator=(const HelperTestFolder&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

    // A fresh key pair; the public key as the application stores it (base64 of the DER form).
    [[nodiscard]] std::string makeKeyPair();
    // Signs `file` into "<file>.sig" with the key pair.
    void sign(const std::filesystem::path& file);

    // <folder>/<name>.app whose executable appends "<version> <extra>" to `marker`.
    std::filesystem::path makeBundle(const std::filesystem::path& folder, const std::string& name,
                                     const std::string& version, const std::string& publicKey,
                                     const std::filesystem::path& marker);
    // A tar.gz holding `bundle` at its top.
    std::filesystem::path makeArchive(const std::filesystem::path& bundle,
                                      const std::filesystem::path& archive);

private:
    std::filesystem::path m_path;
    std::filesystem::path m_privateKey;
};

[[nodiscard]] std::string readText(const std::filesystem::path& file);
void writeText(const std::filesystem::path& file, const std::string& text);

} // namespace cw::update_helpers::test
