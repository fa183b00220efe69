// pbzx streams (the Payload compression of newer packages): "pbzx", a big-endian u64 chunk size,
// then per chunk a u64 raw size, a u64 stored size and the stored bytes, an xz stream or the raw
// bytes themselves when the two sizes are equal.
//
// The writer cuts the input into chunks (16 MiB by default), each one xz stream made of smaller
// xz blocks (2 MiB by default) that are compressed in parallel, so every CPU stays busy down to
// the last chunk and memory stays bounded by the blocks in flight and one chunk being assembled,
// whatever the input size. A block that a quick sample shows to be incompressible (media,
// archives, already compressed data) is kept as xz's uncompressed form without compressing it,
// and a chunk that xz does not shrink is stored as it is. One producer thread per writer; the
// sink runs on a delivering thread, in order (the producer may use it only before its first
// write() and after finish()). Failures throw PkgError (a sink's other exception becomes one; it
// surfaces from a later write() or from finish()); after one, every later call throws the same
// error. Destroying an unfinished writer discards what is pending.
#pragma once

#include "platform/pkg/byte_source.h"
#include "platform/pkg/failure_guard.h"
#include "platform/pkg/ordered_parallel_compressor.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace cw::pkg {

inline constexpr std::size_t kPbzxDefaultChunkSize = 16u << 20;

// xz's fastest preset: on payloads of binaries and text it compresses faster than gzip -6 on
// one core and still gives a smaller stream (bench/README.md has the measurements), and its
// encoder takes about 3 MiB. Slower presets gain a few percent for several times the time.
inline constexpr std::uint32_t kPbzxDefaultPreset = 0;

// Small enough that the blocks of the last chunks spread over every worker, large enough that
// starting each block without the previous one's history (the preset's dictionary is 256 KiB)
// costs well under one percent.
inline constexpr std::size_t kPbzxDefaultBlockSize = 2u << 20;

struct PbzxOptions {
    std::size_t chunkSize = kPbzxDefaultChunkSize;
    std::uint32_t preset = kPbzxDefaultPreset; // xz preset 0-9
    // 0: one per CPU this process may run on, at most 16: each holds a block, its xz form and an
    // encoder (about 7 MiB), and twice as many blocks as workers may be in flight.
    std::size_t threads = 0;
    std::size_t blockSize = kPbzxDefaultBlockSize; // at most the chunk size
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
    struct Chunk; // the blocks of the chunk being assembled, on the delivering thread

    void submitBlock(bool last);
    void deliverBlock(CompressionBlock& block);

    ByteSink m_sink;
    PbzxOptions m_options;
    std::string m_buffer;        // the next block's input
    std::size_t m_chunkFill = 0; // input submitted into the current chunk
    bool m_finished = false;
    std::unique_ptr<Chunk> m_chunk;
    FailureGuard m_guard;
    std::unique_ptr<OrderedParallelCompressor> m_compressor;
};

// Decompresses a pbzx stream chunk by chunk, checking each chunk's sizes; chunks larger than
// 256 MiB are refused (tooLarge), as is output past `maxOutput`.
void pbzxDecompress(const ByteReader& input, const ByteSink& output,
                    std::uint64_t maxOutput = UINT64_MAX);

} // namespace cw::pkg
