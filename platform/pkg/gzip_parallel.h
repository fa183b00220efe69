// gzip compression in blocks compressed in parallel, written as one valid gzip stream (each
// block a raw deflate run primed with the 32 KiB before it and ended by a sync flush, the last
// one final; the CRC-32s are combined), and streaming gzip decompression.
//
// One producer thread per writer; compression runs on worker threads and the sink on a delivering
// thread of its own, in order (the producer may use the sink only before its first write() and
// after finish()). Memory stays bounded by a few blocks per thread whatever the input size.
// Failures throw PkgError (a sink's other exception becomes one; it surfaces from a later write()
// or from finish()); after one, every later call throws the same error. Destroying an unfinished
// writer discards what is pending.
#pragma once

#include "platform/pkg/byte_source.h"
#include "platform/pkg/failure_guard.h"
#include "platform/pkg/ordered_parallel_compressor.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace cw::pkg {

struct GzipOptions {
    int level = 6;                      // zlib level 1-9
    std::size_t blockSize = 128u << 10; // input bytes per independently compressed block
    std::size_t threads = 0;            // 0: one per CPU this process may run on
};

class GzipParallelWriter {
public:
    explicit GzipParallelWriter(ByteSink sink, GzipOptions options = {});
    ~GzipParallelWriter();
    GzipParallelWriter(const GzipParallelWriter&) = delete;
    GzipParallelWriter& operator=(const GzipParallelWriter&) = delete;

    void write(std::string_view bytes);
    // Compresses what is left and writes the gzip trailer.
    void finish();

    // A ByteSink feeding write(), for chaining (e.g. CpioWriter -> GzipParallelWriter).
    [[nodiscard]] ByteSink sink();

private:
    void submitBuffer(bool last);

    ByteSink m_sink;
    GzipOptions m_options;
    std::string m_buffer;
    std::string m_previousTail; // the last 32 KiB before m_buffer, priming its block
    std::uint32_t m_crc = 0;
    std::uint64_t m_length = 0;
    bool m_finished = false;
    FailureGuard m_guard;
    std::unique_ptr<OrderedParallelCompressor> m_compressor;
};

// Decompresses a gzip stream (several members in a row are read as one), checking each
// member's CRC-32 and length; output is bounded only by `maxOutput` (tooLarge past it).
void gunzip(const ByteReader& input, const ByteSink& output, std::uint64_t maxOutput = UINT64_MAX);

} // namespace cw::pkg
