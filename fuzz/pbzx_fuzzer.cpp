// Feeds arbitrary bytes to the pbzx decoder: it must refuse them with PkgError, never crash or
// grow without bound.
#include "platform/pkg/byte_source.h"
#include "platform/pkg/pbzx.h"
#include "platform/pkg/pkg_error.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t total = 0;
    try {
        cw::pkg::pbzxDecompress(
            cw::pkg::memoryByteReader(std::string_view(reinterpret_cast<const char*>(data), size)),
            [&total](std::string_view bytes) { total += bytes.size(); }, 64u << 20);
    } catch (const cw::pkg::PkgError&) {
    }
    return 0;
}
