// Feeds arbitrary bytes, as an installer package's certificates and signatures and the trust
// folder's files, to spctl's signature check: it must give a signer or a problem, never crash.
//
// The input is a row of records, each a two-byte big-endian length and that many bytes: the
// table-of-contents checksum, the RSA signature's slot, the CMS signature's slot, one trust file,
// then the certificates (the signer's first). Missing records are empty.
#include "platform/tools/spctl/installer_signature.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> records;
    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::size_t length = (std::size_t{data[at]} << 8) | data[at + 1];
        at += 2;
        const std::size_t taken = std::min(length, size - at);
        records.emplace_back(reinterpret_cast<const char*>(data) + at, taken);
        at += taken;
    }
    records.resize(std::max<std::size_t>(records.size(), 4));
    cw::tools::InstallerSignature signature;
    signature.rsaSignature = records[1];
    signature.cmsSignature = records[2];
    signature.certificatesDER.assign(records.begin() + 4, records.end());
    (void)cw::tools::checkInstallerSigner(signature, records[0], {records[3]}, "/fuzz/Trust");
    return 0;
}
