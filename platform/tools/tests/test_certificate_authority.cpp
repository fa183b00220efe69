/*
 * Builds a working certificate authority in a folder by running openssl, then issues leaf
 * certificates from it as PKCS#12 files. The constructor has to put the keys, ca.cnf, the empty
 * index, the serial file and chain.pem in place first, because makeIdentity reads them all.
 * Private keys come from a process-wide store, while the index and serial belong to each folder
 * and change with each leaf issued. A failed openssl step is recorded as a test failure and does
 * not stop the steps after it.
 */
#include "platform/tools/tests/test_certificate_authority.h"

#include "testing/run_command.h"
#include "testing/temporary_folder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <mutex>

namespace fs = std::filesystem;

namespace cw::testing {

namespace {

// ADD_FAILURE neither throws nor returns, so the caller goes on to its next command. When one step
// breaks, later ones that need its output file may fail too, and the first failure reported is the
// one to read.
void openssl(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "openssl");
    const CommandResult result = runCommand(arguments);
    std::string line;
    for (const auto& argument : arguments)
        line += argument + " ";
    if (result.status != 0)
        ADD_FAILURE() << line << "failed: " << result.errorText;
}

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Turns a common name into a file name by replacing each byte that is not a letter or digit: "Test
// CA: 1" becomes "Test_CA__1". Names that differ only in such characters give the same file name.
std::string fileName(const std::string& commonName) {
    std::string name;
    // The cast below matters for bytes above 127, since isalnum is undefined for negative values
    // other than EOF.
    for (char c : commonName)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// RSA keys take most of the time of making certificates, so one test binary makes the root, the
// intermediate and each leaf key once and every authority of that binary copies them. Each
// authority still issues its own certificates (its own serials, dates and names).
class SharedKeys {
public:
    // The local static is built on the first call, and the language makes that safe across
    // threads, so a binary that never makes an authority creates no folder.
    static SharedKeys& instance() {
        static SharedKeys keys;
        return keys;
    }

    // The root and intermediate certificates with their keys, made on first use.
    const fs::path& authorityFolder() {
        // Callers that arrive while the files are being made wait here, so none of them sees a
        // half-written key.
        std::call_once(m_authorityMade, [this] { makeAuthority(m_folder.path()); });
        return m_folder.path();
    }

    // The `index`-th leaf key of an authority (an authority's leaves each have their own key).
    fs::path leafKey(int index) {
        // Held over both the check and the key generation. Otherwise two threads could find the
        // same key missing and write the same file at once.
        std::lock_guard lock(m_mutex);
        const fs::path key = m_folder / ("leaf-" + std::to_string(index) + ".key");
        // The file itself records that the key has been made; there is no separate list.
        if (!fs::exists(key)) {
            openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out",
                     key.string()});
        }
        return key;
    }

private:
public:
    // Static and public because it fills either the shared folder or, for Root::separate, the
    // authority's own folder.
    static void makeAuthority(const fs::path& f);

private:
    TemporaryFolder m_folder{"cw-test-ca-keys"};
    std::once_flag m_authorityMade;
    std::mutex m_mutex;
};

void SharedKeys::makeAuthority(const fs::path& f) {
    // -x509 makes the root self-signed, and -nodes leaves its key unencrypted so that later
    // commands can use it without asking for a passphrase.
    openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", (f / "root.key").string(),
             "-out", (f / "root.pem").string(), "-subj", "/CN=Cratewright Test Root CA", "-days",
             "3650", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
             "keyUsage=critical,keyCertSign,cRLSign"});
    // The extensions are passed through a file when the request is signed. Without CA:TRUE and
    // keyCertSign, a verifier would not accept the intermediate as the issuer of the leaves.
    writeText(f / "intermediate.cnf", "[intermediate_ext]\nbasicConstraints = critical,CA:TRUE\n"
                                      "keyUsage = critical,keyCertSign,cRLSign\n");
    openssl({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout",
             (f / "intermediate.key").string(), "-out", (f / "intermediate.csr").string(), "-subj",
             "/CN=Cratewright Test Developer ID Certification Authority"});
    openssl({"x509", "-req", "-in", (f / "intermediate.csr").string(), "-CA",
             (f / "root.pem").string(), "-CAkey", (f / "root.key").string(), "-set_serial", "2",
             "-days", "3650", "-extfile", (f / "intermediate.cnf").string(), "-extensions",
             "intermediate_ext", "-out", (f / "intermediate.pem").string()});
}

} // namespace

TestCertificateAuthority::TestCertificateAuthority(fs::path folder, Root root)
    : m_folder(std::move(folder)) {
    const fs::path f = m_folder;
    // A separate root also gets its own intermediate. Its leaf keys still come from the shared
    // store, as makeIdentity shows.
    if (root == Root::separate) {
        SharedKeys::makeAuthority(f);
    } else {
        const fs::path& shared = SharedKeys::instance().authorityFolder();
        // Leaves are signed by the intermediate, so the request and the extension file it was made
        // from need not be copied.
        for (const char* name : {"root.key", "root.pem", "intermediate.key", "intermediate.pem"}) {
            fs::copy_file(shared / name, f / name, fs::copy_options::overwrite_existing);
        }
    }
    // Written anew for each authority because its paths point into this folder. The policy asks
    // only for a common name, and unique_subject = no lets the same name be issued more than once.
    writeText(
        f / "ca.cnf",
        "[ca]\ndefault_ca = test_ca\n"
        "[test_ca]\n"
        "database = " +
            (f / "index.txt").string() +
            "\n"
            "new_certs_dir = " +
            (f / "issued").string() +
            "\n"
            "certificate = " +
            (f / "intermediate.pem").string() +
            "\n"
            "private_key = " +
            (f / "intermediate.key").string() +
            "\n"
            "serial = " +
            (f / "serial").string() +
            "\n"
            "default_md = sha256\npolicy = any_policy\nunique_subject = no\nemail_in_dn = no\n"
            "[any_policy]\ncommonName = supplied\n"
            "[intermediate_ext]\nbasicConstraints = critical,CA:TRUE\n"
            "keyUsage = critical,keyCertSign,cRLSign\n"
            "[leaf_ext]\nbasicConstraints = critical,CA:FALSE\n"
            "keyUsage = critical,digitalSignature\nextendedKeyUsage = codeSigning\n");
    // "openssl ca" expects its database and serial file to exist already. The serial is
    // hexadecimal and moves on with each certificate: the first leaf gets 1000, the next 1001.
    writeText(f / "index.txt", "");
    writeText(f / "serial", "1000\n");
    fs::create_directories(f / "issued");

    // The intermediate comes first and its issuer after it. The streams close when the constructor
    // returns, so the chain is fully written before makeIdentity hands it to openssl.
    std::ifstream intermediate(f / "intermediate.pem"), rootPem(f / "root.pem");
    std::ofstream chain(f / "chain.pem");
    chain << intermediate.rdbuf() << rootPem.rdbuf();
}

fs::path TestCertificateAuthority::leafCertificate(const std::string& commonName) const {
    return m_folder / (fileName(commonName) + ".pem");
}

fs::path TestCertificateAuthority::makeIdentity(const std::string& commonName,
                                                const LeafOptions& options) {
    const fs::path f = m_folder;
    // The count goes up here, before leafKey uses it below. The first leaf, named "Dev A", gives
    // Dev_A-1.key, Dev_A-1.csr and Dev_A-1.p12, but its certificate is Dev_A.pem without a number.
    // A second "Dev A" therefore replaces the PEM file and keeps the earlier PKCS#12 file.
    const std::string base = fileName(commonName) + "-" + std::to_string(++m_leaves);
    const fs::path key = f / (base + ".key"), request = f / (base + ".csr");
    const fs::path certificate = leafCertificate(commonName), p12 = f / (base + ".p12");
    // The key depends on the leaf's position alone, so the first leaf of each authority in this
    // binary has the same key under a different certificate.
    fs::copy_file(SharedKeys::instance().leafKey(m_leaves), key,
                  fs::copy_options::overwrite_existing);
    openssl({"req", "-new", "-key", key.string(), "-out", request.string(), "-subj",
             "/CN=" + commonName});
    // -batch keeps openssl from asking for confirmation, and -notext leaves the readable dump out
    // of the PEM file.
    std::vector<std::string> sign = {"ca",
                                     "-batch",
                                     "-config",
                                     (f / "ca.cnf").string(),
                                     "-extensions",
                                     "leaf_ext",
                                     "-notext",
                                     "-in",
                                     request.string(),
                                     "-out",
                                     certificate.string()};
    // notBefore alone decides. While it is empty, notAfter is ignored and the leaf is valid for
    // 365 days from now.
    if (options.notBefore.empty()) {
        sign.insert(sign.end(), {"-days", "365"});
    } else {
        sign.insert(sign.end(), {"-startdate", options.notBefore, "-enddate", options.notAfter});
    }
    openssl(sign);

    std::vector<std::string> exportArguments = {"pkcs12",    "-export",
                                                "-in",       certificate.string(),
                                                "-certfile", (f / "chain.pem").string(),
                                                "-name",     commonName,
                                                "-out",      p12.string(),
                                                "-passout",  "pass:" + options.password};
    if (options.withoutKey)
        exportArguments.push_back("-nokeys");
    else
        exportArguments.insert(exportArguments.end(), {"-inkey", key.string()});
    if (options.legacyEncryption)
        exportArguments.push_back("-legacy");
    openssl(exportArguments);
    return p12;
}

std::string TestCertificateAuthority::fingerprintOf(const fs::path& certificate) {
    const CommandResult result = runCommand(
        {"openssl", "x509", "-in", certificate.string(), "-noout", "-fingerprint", "-sha1"});
    // "SHA1 Fingerprint=AB:CD:..."
    std::string hash;
    // The label has to be cut off first, because "SHA1 Fingerprint" itself contains hex digits
    // such as A, 1 and F. "SHA1 Fingerprint=AB:CD" gives "ABCD", and the line end is dropped along
    // with the colons. Output without "=" gives an empty string.
    const auto equals = result.outputText.find('=');
    if (equals == std::string::npos)
        return hash;
    for (char c : result.outputText.substr(equals + 1)) {
        if (std::isxdigit(static_cast<unsigned char>(c)))
            hash += c;
    }
    return hash;
}

} // namespace cw::testing
