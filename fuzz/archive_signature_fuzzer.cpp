// Feeds arbitrary bytes to the update key decoding and the signature check: the first part as the
// base64 key text, the rest split into signature and archive (in memory files); any outcome but a
// value of ArchiveSignatureCheck is a fault.
#include "update/signature/archive_signature.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

namespace {

int memoryFile(const uint8_t* data, size_t size) {
    const int fd = ::memfd_create("cw-signature-fuzz", MFD_CLOEXEC);
    if (fd >= 0 && size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const size_t keyLength = std::min<size_t>(data[0], size - 1);
    const std::string_view key(reinterpret_cast<const char*>(data + 1), keyLength);
    (void)cw::update::ed25519PublicKeyFromBase64(key);
    const uint8_t* rest = data + 1 + keyLength;
    const size_t restSize = size - 1 - keyLength;
    const size_t signatureSize = std::min<size_t>(64, restSize);
    const int signature = memoryFile(rest, signatureSize);
    const int archive = memoryFile(rest + signatureSize, restSize - signatureSize);
    (void)cw::update::checkArchiveSignature(archive, signature, key);
    if (signature >= 0)
        ::close(signature);
    if (archive >= 0)
        ::close(archive);
    return 0;
}
