#include "app/build/notarization_key_file.h"

#include "foundation/atomic_file.h"
#include "foundation/file_contents.h"
#include "foundation/ov_error.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace cw {

namespace {

// A key ID from the list names the file; anything that could leave the folder is replaced.
std::string fileNameFor(const std::string& keyID) {
    std::string name = "AuthKey_";
    for (const char c : keyID) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_';
        name += plain ? c : '_';
    }
    return name + ".p8";
}

// Far more than a P-256 key in PEM form takes; anything larger was not made as a key file.
constexpr std::uintmax_t kLargestKeyFile = 16 * 1024;

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

std::string readAPIKeyFile(const std::filesystem::path& file) {
    const auto refuse = [&](const std::string& reason) {
        ov::OVError error(ov::kCocoaErrorDomain, 0,
                          "The API key file \u201c" + file.filename().string() +
                              "\u201d cannot be used.",
                          file.string());
        error.setFailureReason(reason);
        return error;
    };
    std::string bytes;
    try {
        bytes = ov::readFileContents(file, kLargestKeyFile);
    } catch (const ov::OVError& failure) {
        if (failure.code() == EFBIG)
            throw refuse("The file is too large to be an API key file.");
        // "is a FIFO" and its kin say what the file is; a failed call gives its own text.
        const std::string& what = failure.description();
        throw refuse(what.starts_with("is ") ? "The file " + what + "." : what);
    }
    std::string contents = trimmed(bytes);
    if (contents.find("-----BEGIN PRIVATE KEY-----") == std::string::npos ||
        contents.find("-----END PRIVATE KEY-----") == std::string::npos) {
        throw refuse("The file holds no private key in PEM form, as the .p8 files that App Store "
                     "Connect gives out do.");
    }
    return contents;
}

NotarizationKeyFile::NotarizationKeyFile(const std::string& keyID, const std::string& contents)
    : m_folder("notarization-key-"), m_path(m_folder.path() / fileNameFor(keyID)) {
    ov::writeFileAtomically(m_path, contents, 0600);
}

} // namespace cw
