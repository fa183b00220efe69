/*
 * Builds the fixtures with real commands: openssl makes keys and signatures, bsdtar packs bundles,
 * and run() turns a failing command into an exception. Constructing a HelperTestFolder points HOME
 * and the XDG variables of the whole process into it, so the newest folder decides what the code
 * under test and its children see. makeKeyPair() has to come before sign(), which uses the private
 * key stored last.
 */
#include "update-helpers/tests/helper_test_support.h"

#include "foundation/child_process.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace cw::update_helpers::test {

namespace fs = std::filesystem;

namespace {

std::string run(const std::string& executable, std::vector<std::string> arguments) {
    ov::ProcessOptions options;
    options.executable = executable;
    options.arguments = std::move(arguments);
    const auto result = ov::runProcess(options);
    if (result.status != 0)
        throw std::runtime_error(executable + " failed: " + result.stderrText);
    return result.stdoutText;
}

} // namespace

HelperTestFolder::HelperTestFolder() {
    // mkdtemp() writes the final name over the X characters, hence the writable string that is
    // read back afterwards. The folder it creates has mode 0700.
    std::string pattern = (fs::temp_directory_path() / "cw-update-helpers-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
    for (const char* name : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        ::setenv(name, (m_path / "home" / name).c_str(), 1);
    ::setenv("HOME", (m_path / "home").c_str(), 1);
}

HelperTestFolder::~HelperTestFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

// A second call overwrites the key files, so later signatures no longer match a public key
// returned earlier.
std::string HelperTestFolder::makeKeyPair() {
    m_privateKey = m_path / "private.pem";
    run("openssl", {"genpkey", "-algorithm", "ed25519", "-out", m_privateKey.string()});
    const fs::path der = m_path / "public.der";
    run("openssl",
        {"pkey", "-in", m_privateKey.string(), "-pubout", "-outform", "DER", "-out", der.string()});
    // With -A the text is a single line, fit for the plist string that makeBundle() writes.
    std::string text = run("openssl", {"base64", "-A", "-in", der.string()});
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

void HelperTestFolder::sign(const fs::path& file) {
    // Ed25519 signs the message itself and not a digest made beforehand, which is what -rawin asks
    // for.
    run("openssl", {"pkeyutl", "-sign", "-inkey", m_privateKey.string(), "-rawin", "-in",
                    file.string(), "-out", file.string() + ".sig"});
}

fs::path HelperTestFolder::makeBundle(const fs::path& folder, const std::string& name,
                                      const std::string& version, const std::string& publicKey,
                                      const fs::path& marker) {
    const fs::path bundle = folder / (name + ".app");
    fs::create_directories(bundle / "Contents" / "MacOS");
    // The values go into the XML and the script unescaped, so they must hold no markup, and the
    // marker path no single quote.
    writeText(bundle / "Contents" / "Info.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>CFBundleIdentifier</key><string>com.example.updated</string>"
              "<key>CFBundleExecutable</key><string>" +
                  name + "</string><key>CFBundleVersion</key><string>" + version +
                  "</string><key>OVUpdatePublicKey</key><string>" + publicKey +
                  "</string></dict></plist>\n");
    const fs::path executable = bundle / "Contents" / "MacOS" / name;
    writeText(executable,
              "#!/bin/sh\necho \"" + version + " $(id -u)\" >> '" + marker.string() + "'\n");
    fs::permissions(executable, fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    return bundle;
}

fs::path HelperTestFolder::makeArchive(const fs::path& bundle, const fs::path& archive) {
    fs::create_directories(archive.parent_path());
    // Changing to the parent folder first makes the entries start with the bundle's name and not
    // with its full path.
    run("bsdtar", {"-czf", archive.string(), "-C", bundle.parent_path().string(),
                   bundle.filename().string()});
    return archive;
}

std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened reads as empty text; the tests rely on this while no
    // application has written the marker.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    // The temporary stream closes at the end of the statement, so the content is written out
    // before a caller signs, packs or runs the file.
    std::ofstream(file, std::ios::binary) << text;
}

} // namespace cw::update_helpers::test
