// pbzx streams (the Payload compression of newer packages): "pbzx", a big-endian u64 chunk size,
// then per chunk a u64 raw size, a u64 stored size and the stored bytes, an xz stream or the raw
// bytes themselves when the two sizes are equal.
//
// The writer cuts the input into chunks (16 MiB by default) and compresses them with xz in
// parallel; memory stays bounded by a few chunks per thread. One producer thread per writer.
// Failures throw PkgError; a sink's exception passes through; after either, every later call
// throws. Destroying an unfinished writer discards what is pending.
#pragma once

#include "platform/pkg/byte_source.h"
#include "platform/pkg/ordered_parallel_compressor.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace cw::pkg {

inline constexpr std::size_t kPbzxDefaultChunkSize = 16u << 20;

struct PbzxOptions {
    std::size_t chunkSize = kPbzxDefaultChunkSize;
    std::uint32_t preset = 6; // xz preset 0-9
    // 0: the hardware's concurrency, at most 4 (each xz encoder at preset 6 takes ~100 MiB).
    std::size_t threads = 0;
};

class PbzxWriter {
public:
    explicit PbzxWriter(ByteSink sink, PbzxOptions options = {});
    ~PbzxWriter();
    PbzxWriter(const PbzxWriter&) = delete;
    PbzxWriter& operator=(const PbzxWriter&) = delete;

    void write(std::string_view bytes);
    void finish();
    [[nodiscard]] ByteSink sink();

private:
    ByteSink m_sink;
    PbzxOptions m_options;
    std::string m_buffer;
    bool m_finished = false;
    bool m_failed = false;
    std::unique_ptr<OrderedParallelCompressor> m_compressor;
};

// Decompresses a pbzx stream chunk by chunk, checking each chunk's sizes; chunks larger than
// 256 MiB are refused (tooLarge), as is output past `maxOutput`.
void pbzxDecompress(const ByteReader& input, const ByteSink& output,
                    std::uint64_t maxOutput = UINT64_MAX);

} // namespace cw::pkg
