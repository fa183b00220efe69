// Feeds arbitrary bytes to the xar reader: header, TOC parsing and every entry's decoding.
#include "platform/pkg/pkg_error.h"
#include "platform/pkg/xar_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        cw::pkg::XarReader reader(cw::pkg::ByteSource::fromBytes(
            std::string(reinterpret_cast<const char*>(data), size), "fuzz.xar"));
        for (const cw::pkg::XarEntry& entry : reader.entries()) {
            try {
                std::uint64_t total = 0;
                reader.extract(entry, [&](std::string_view bytes) {
                    total += bytes.size();
                    if (total > (16u << 20))
                        throw cw::pkg::PkgError(cw::pkg::PkgErrorCode::tooLarge, "enough");
                });
            } catch (const cw::pkg::PkgError&) {
            }
        }
        for (const cw::pkg::XarSignature& signature : reader.signatures())
            (void)reader.readHeap(signature.offset, std::min<std::uint64_t>(signature.size, 4096));
    } catch (const cw::pkg::PkgError&) {
    }
    return 0;
}
