// Feeds arbitrary bytes to the xar reader: header, TOC parsing and every entry's decoding.
//
// Input starting with "xar!" is read as a whole archive. Anything else is TOC text up to and
// including "</xar>", followed by the heap, wrapped in a valid header with a compressed TOC, so
// the fuzzer spends its time in the TOC parser and the data checks rather than failing at zlib
// (the seeds in fuzz/corpus are such text).
#include "platform/pkg/big_endian.h"
#include "platform/pkg/pkg_error.h"
#include "platform/pkg/xar_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <zlib.h>

namespace {

std::string wrapToc(std::string_view input) {
    const std::size_t end = input.find("</xar>");
    const std::size_t split = end == std::string_view::npos ? input.size() : end + 6;
    const std::string_view toc = input.substr(0, split);
    const std::string_view heap = input.substr(split);
    uLongf length = compressBound(static_cast<uLong>(toc.size()));
    std::string compressed(length, '\0');
    compress(reinterpret_cast<Bytef*>(compressed.data()), &length,
             reinterpret_cast<const Bytef*>(toc.data()), static_cast<uLong>(toc.size()));
    compressed.resize(length);
    std::string archive = "xar!";
    cw::pkg::appendBigEndian(archive, 28, 2);
    cw::pkg::appendBigEndian(archive, 1, 2);
    cw::pkg::appendBigEndian(archive, compressed.size(), 8);
    cw::pkg::appendBigEndian(archive, toc.size(), 8);
    cw::pkg::appendBigEndian(archive, heap.size() % 3 == 0 ? 1 : 0, 4);
    return archive + compressed + std::string(heap);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string bytes = input.substr(0, 4) == "xar!" ? std::string(input) : wrapToc(input);
    try {
        cw::pkg::XarReader reader(cw::pkg::ByteSource::fromBytes(std::move(bytes), "fuzz.xar"));
        for (const cw::pkg::XarEntry& entry : reader.entries()) {
            try {
                std::uint64_t total = 0;
                reader.extract(entry, [&](std::string_view piece) {
                    total += piece.size();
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
