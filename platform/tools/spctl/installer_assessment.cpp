/*
 * Decides whether a package is accepted by running checks in a fixed order and stopping at the
 * first that fails. assessInstaller verifies the archive, picks out its RSA and CMS signatures,
 * hands their bytes with the trust folder's files to checkInstallerSigner, and last looks for a
 * stapled ticket. One result is filled in along the way, so a rejection carries the source and
 * originator known at that point. Exceptions from reading the package are turned into rejection
 * reasons.
 */
#include "platform/tools/spctl/installer_assessment.h"

#include "foundation/file_contents.h"
#include "foundation/standard_paths.h"
#include "platform/notary/stapled_ticket.h"
#include "platform/pkg/xar_reader.h"
#include "platform/tools/spctl/installer_signature.h"

#include <cstdlib>
#include <optional>
#include <vector>

namespace cw::tools {

namespace {

constexpr const char* kNotarized = "Notarized Developer ID";
constexpr const char* kUnnotarized = "Unnotarized Developer ID";
constexpr const char* kNoSignature = "no usable signature";
// 1 MiB, or 1,048,576 bytes; larger files in the trust folder are passed over.
constexpr std::uintmax_t kMaximumCertificateFile = 1u << 20;

// The contents of the trust folder's regular files that are small enough to hold certificates.
std::vector<std::string> trustFiles(const std::filesystem::path& folder) {
    std::vector<std::string> files;
    std::error_code error;
    // With the error_code forms, a folder that is missing or cannot be opened gives an empty list
    // instead of an exception, and checkInstallerSigner then reports that there is no trusted
    // root.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        // An error here skips only this file: a failed file_size returns the largest possible
        // value, and increment resets the error before the loop tests it.
        if (!it->is_regular_file(error) || it->file_size(error) > kMaximumCertificateFile)
            continue;
        try {
            // The limit is given again because the file can grow between the size check and the
            // read.
            files.push_back(ov::readFileContents(it->path(), kMaximumCertificateFile));
        } catch (const ov::OVError&) {
        }
    }
    return files;
}

} // namespace

std::filesystem::path defaultTrustFolder() {
    // A variable that is set but empty counts as unset.
    if (const char* folder = std::getenv("CRATEWRIGHT_TRUST_DIR"); folder && *folder)
        return folder;
    return ov::applicationSupportFolder("Cratewright") / "Trust";
}

InstallerAssessment assessInstaller(const std::filesystem::path& package,
                                    const std::filesystem::path& trustFolder) {
    InstallerAssessment result;
    result.source = kNoSignature;
    const auto reject = [&](std::string reason) {
        result.accepted = false;
        result.reason = std::move(reason);
        return result;
    };

    std::optional<pkg::XarReader> reader;
    try {
        reader.emplace(pkg::XarReader::open(package));
        reader->verify();
    } catch (const std::exception& error) {
        return reject(std::string("the archive is damaged or unreadable: ") + error.what());
    }
    const std::string& checksum = reader->tocChecksum();
    // The signature checks work on a 20-byte SHA-1 digest, so an archive with another checksum is
    // turned down even when it verifies.
    if (reader->header().checksumAlgorithm != 1 || checksum.size() != 20)
        return reject("the archive has no SHA-1 table-of-contents checksum");

    const pkg::XarSignature* rsa = nullptr;
    const pkg::XarSignature* cms = nullptr;
    for (const auto& signature : reader->signatures()) {
        // Both the element and the style must match; if a kind is listed more than once, the last
        // one is used.
        if (signature.element == "signature" && signature.style == "RSA")
            rsa = &signature;
        else if (signature.element == "x-signature" && signature.style == "CMS")
            cms = &signature;
    }
    if (!rsa || !cms || rsa->certificatesDER.empty())
        return reject("the package is not signed");

    InstallerSignature signature;
    signature.certificatesDER = rsa->certificatesDER;
    try {
        signature.rsaSignature = reader->readHeap(rsa->offset, rsa->size);
        signature.cmsSignature = reader->readHeap(cms->offset, cms->size);
    } catch (const std::exception& error) {
        return reject(std::string("a signature cannot be read: ") + error.what());
    }
    const SignerCheck signer =
        checkInstallerSigner(signature, checksum, trustFiles(trustFolder), trustFolder);
    result.originator = signer.originator;
    if (!signer.problem.empty())
        return reject(signer.problem);

    // From here on the signer has passed, so a missing or malformed ticket is reported as
    // unnotarized rather than as having no usable signature.
    result.source = kUnnotarized;
    notary::StapledTicketCheck ticket;
    try {
        ticket = notary::checkStapledTicket(package);
    } catch (const std::exception& error) {
        return reject(std::string("the package cannot be read: ") + error.what());
    }
    if (ticket.state != notary::StapledTicketState::valid)
        return reject(ticket.reason);
    result.source = kNotarized;
    result.accepted = true;
    return result;
}

} // namespace cw::tools
