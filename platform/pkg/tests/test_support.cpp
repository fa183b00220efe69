/*
 * Supplies test data: repeatable noise, the fixture settings taken from the build, and xar
 * archives put together byte by byte around a given TOC.
 */
#include "platform/pkg/tests/test_support.h"

#include "platform/pkg/big_endian.h"

#include <zlib.h>

namespace cw::pkg::test {

// A xorshift generator whose low byte becomes the output. Adding 1 keeps seed 0 from giving a zero
// state, which the shifts could never leave.
std::string pseudoRandomBytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    std::uint64_t state = 0x9e3779b97f4a7c15ull * (seed + 1);
    for (std::size_t i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        bytes[i] = static_cast<char>(state & 0xff);
    }
    return bytes;
}

std::filesystem::path fixturesDir() {
    return CW_FIXTURES_DIR;
}

bool fixturesRequired() {
    return CW_REQUIRE_FIXTURES;
}

std::string handMadeXar(const std::string& toc, const std::string& heap,
                        std::uint32_t checksumAlgorithm) {
    // compressBound gives the largest possible size; compress then sets length to the real one,
    // and the resize cuts off the rest.
    uLongf length = compressBound(static_cast<uLong>(toc.size()));
    std::string compressed(length, '\0');
    compress(reinterpret_cast<Bytef*>(compressed.data()), &length,
             reinterpret_cast<const Bytef*>(toc.data()), static_cast<uLong>(toc.size()));
    compressed.resize(length);
    std::string out = "xar!";
    // The header gives its own size first: 4 bytes of magic, 2, 2, 8, 8 and 4 make 28. The heap
    // follows the compressed TOC directly, so data offsets count from its first byte.
    appendBigEndian(out, 28, 2);
    appendBigEndian(out, 1, 2);
    appendBigEndian(out, compressed.size(), 8);
    appendBigEndian(out, toc.size(), 8);
    appendBigEndian(out, checksumAlgorithm, 4);
    return out + compressed + heap;
}

} // namespace cw::pkg::test
