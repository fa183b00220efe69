#include "platform/pkg/pbzx.h"

#include "platform/pkg/big_endian.h"
#include "platform/pkg/pkg_error.h"

#include <lzma.h>
#include <memory>
#include <optional>
#include <zlib.h>

namespace cw::pkg {

namespace {

constexpr std::uint64_t kMaxChunk = 256u << 20;
const char* const kSubject = "pbzx stream";

// Samples spread over the chunk, each deflated at zlib's fastest level: when together they do
// not shrink by a few percent, neither would the chunk, and xz's time would be wasted.
bool looksIncompressible(std::string_view input) {
    constexpr std::size_t kSamples = 16;
    constexpr std::size_t kSampleSize = 16u << 10;
    if (input.size() < 4 * kSampleSize)
        return false; // small: just try
    z_stream stream{};
    if (deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    std::string out(compressBound(kSampleSize) + 64, '\0');
    std::size_t sampled = 0;
    std::size_t produced = 0;
    const std::size_t step = (input.size() - kSampleSize) / (kSamples - 1);
    for (std::size_t i = 0; i < kSamples; ++i) {
        std::string_view sample = input.substr(i * step, kSampleSize);
        deflateReset(&stream);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(sample.data()));
        stream.avail_in = static_cast<uInt>(sample.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        if (deflate(&stream, Z_FINISH) != Z_STREAM_END) {
            deflateEnd(&stream);
            return false;
        }
        sampled += sample.size();
        produced += stream.total_out;
    }
    deflateEnd(&stream);
    return produced * 100 >= sampled * 97;
}

// The chunk as one xz stream after its 16-byte framing, or nothing when the stream would not
// be smaller than the chunk. The output grows as xz produces it, so memory follows the
// compressed size rather than the chunk's.
std::optional<std::string> xzFramed(std::string_view input, std::uint32_t preset) {
    constexpr std::size_t kFrame = 16;
    constexpr std::size_t kStep = 1u << 20;
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_easy_encoder(&stream, preset, LZMA_CHECK_CRC64) != LZMA_OK)
        throw PkgError(PkgErrorCode::ioFailure, "cannot start the xz encoder", kSubject);
    struct End {
        lzma_stream* stream;
        ~End() { lzma_end(stream); }
    } end{&stream};
    stream.next_in = reinterpret_cast<const uint8_t*>(input.data());
    stream.avail_in = input.size();
    // Reserved whole (no copies as it grows); only the pages written become resident.
    std::string out;
    out.reserve(kFrame + input.size());
    out.resize(kFrame);
    std::size_t used = kFrame;
    for (;;) {
        if (used == out.size()) {
            if (used >= kFrame + input.size())
                return std::nullopt; // no smaller than the chunk: store it
            out.resize(std::min(out.size() + kStep, kFrame + input.size()));
        }
        stream.next_out = reinterpret_cast<uint8_t*>(out.data() + used);
        stream.avail_out = out.size() - used;
        const lzma_ret result = lzma_code(&stream, LZMA_FINISH);
        used = out.size() - stream.avail_out;
        if (result == LZMA_STREAM_END)
            break;
        if (result != LZMA_OK)
            throw PkgError(PkgErrorCode::ioFailure, "xz compression failed", kSubject);
    }
    if (used - kFrame >= input.size())
        return std::nullopt;
    out.resize(used);
    std::string frame;
    appendBigEndian(frame, input.size(), 8);
    appendBigEndian(frame, used - kFrame, 8);
    out.replace(0, kFrame, frame);
    return out;
}

// Leaves the chunk's framing in block.output; a stored chunk keeps its bytes in block.input,
// which the writer sends after the framing (no copy of the chunk).
void compressChunk(CompressionBlock& block, std::uint32_t preset) {
    if (!looksIncompressible(block.input)) {
        if (std::optional<std::string> framed = xzFramed(block.input, preset)) {
            block.output = std::move(*framed);
            block.input.clear();
            block.input.shrink_to_fit();
            return;
        }
    }
    // Data that does not shrink is stored; equal sizes tell readers so.
    block.output.clear();
    appendBigEndian(block.output, block.input.size(), 8);
    appendBigEndian(block.output, block.input.size(), 8);
}

std::size_t readFully(const ByteReader& input, char* buffer, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        std::size_t got = input(buffer + done, length - done);
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

} // namespace

PbzxWriter::PbzxWriter(ByteSink sink, PbzxOptions options)
    : m_sink(std::move(sink)), m_options(options) {
    if (m_options.chunkSize == 0 || m_options.chunkSize > kMaxChunk)
        throw PkgError(PkgErrorCode::invalidArgument, "bad pbzx chunk size", kSubject);
    const std::uint32_t preset = m_options.preset;
    const std::size_t threads = OrderedParallelCompressor::defaultThreads(m_options.threads, 8);
    // One chunk per worker: xz takes far longer than reading the next chunk, so a deeper queue
    // would only hold more 16 MiB inputs in memory.
    m_compressor = std::make_unique<OrderedParallelCompressor>(
        [preset](CompressionBlock& block) { compressChunk(block, preset); },
        [this](const CompressionBlock& block) {
            m_sink(block.output);
            if (!block.input.empty())
                m_sink(block.input);
        },
        threads, threads);
    std::string header = "pbzx";
    appendBigEndian(header, m_options.chunkSize, 8);
    m_sink(header);
}

PbzxWriter::~PbzxWriter() = default;

void PbzxWriter::write(std::string_view bytes) {
    m_guard.run([&] {
        if (m_finished)
            throw PkgError(PkgErrorCode::invalidArgument, "write after finish", kSubject);
        while (!bytes.empty()) {
            std::string_view piece = bytes.substr(0, m_options.chunkSize - m_buffer.size());
            m_buffer.append(piece);
            bytes.remove_prefix(piece.size());
            if (m_buffer.size() == m_options.chunkSize) {
                m_compressor->submit(std::move(m_buffer), false);
                m_buffer = std::string();
                m_buffer.reserve(m_options.chunkSize);
            }
        }
    });
}

void PbzxWriter::finish() {
    m_guard.run([&] {
        if (m_finished)
            throw PkgError(PkgErrorCode::invalidArgument, "finish called twice", kSubject);
        m_finished = true;
        // Empty input gives the header alone (a payload always holds at least the cpio trailer).
        if (!m_buffer.empty())
            m_compressor->submit(std::move(m_buffer), true);
        m_compressor->finish();
    });
}

ByteSink PbzxWriter::sink() {
    return [this](std::string_view bytes) { write(bytes); };
}

void pbzxDecompress(const ByteReader& input, const ByteSink& output, std::uint64_t maxOutput) {
    char header[12];
    if (readFully(input, header, sizeof header) != sizeof header ||
        std::string_view(header, 4) != "pbzx")
        throw PkgError(PkgErrorCode::corruptArchive, "not a pbzx stream", kSubject);

    std::uint64_t produced = 0;
    std::string buffer(1u << 20, '\0');
    std::string out(1u << 20, '\0');
    for (;;) {
        char sizes[16];
        std::size_t got = readFully(input, sizes, sizeof sizes);
        if (got == 0)
            break;
        if (got != sizeof sizes)
            throw PkgError(PkgErrorCode::corruptArchive, "the stream ends inside a chunk header",
                           kSubject);
        std::string_view view(sizes, sizeof sizes);
        const std::uint64_t rawSize = readBigEndian(view, 0, 8);
        const std::uint64_t storedSize = readBigEndian(view, 8, 8);
        if (rawSize > kMaxChunk || storedSize > kMaxChunk)
            throw PkgError(PkgErrorCode::tooLarge, "a pbzx chunk is too large", kSubject);
        if (produced + rawSize > maxOutput)
            throw PkgError(PkgErrorCode::tooLarge, "the decompressed data is too large", kSubject);
        produced += rawSize;

        if (rawSize == storedSize) {
            std::uint64_t left = storedSize;
            while (left > 0) {
                std::size_t want =
                    static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
                if (readFully(input, buffer.data(), want) != want)
                    throw PkgError(PkgErrorCode::corruptArchive, "the stream ends inside a chunk",
                                   kSubject);
                output(std::string_view(buffer.data(), want));
                left -= want;
            }
            continue;
        }

        lzma_stream stream = LZMA_STREAM_INIT;
        if (lzma_stream_decoder(&stream, 512u << 20, 0) != LZMA_OK)
            throw PkgError(PkgErrorCode::ioFailure, "cannot start the xz decoder", kSubject);
        struct End {
            lzma_stream* stream;
            ~End() { lzma_end(stream); }
        } end{&stream};
        std::uint64_t left = storedSize;
        std::uint64_t chunkOut = 0;
        bool ended = false;
        while (!ended) {
            if (stream.avail_in == 0 && left > 0) {
                std::size_t want =
                    static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
                if (readFully(input, buffer.data(), want) != want)
                    throw PkgError(PkgErrorCode::corruptArchive, "the stream ends inside a chunk",
                                   kSubject);
                left -= want;
                stream.next_in = reinterpret_cast<const uint8_t*>(buffer.data());
                stream.avail_in = want;
            }
            stream.next_out = reinterpret_cast<uint8_t*>(out.data());
            stream.avail_out = out.size();
            lzma_ret result = lzma_code(&stream, left == 0 ? LZMA_FINISH : LZMA_RUN);
            std::size_t count = out.size() - stream.avail_out;
            chunkOut += count;
            if (chunkOut > rawSize)
                throw PkgError(PkgErrorCode::corruptArchive,
                               "a chunk is larger than its recorded size", kSubject);
            if (count > 0)
                output(std::string_view(out.data(), count));
            if (result == LZMA_STREAM_END)
                ended = true;
            else if (result != LZMA_OK)
                throw PkgError(PkgErrorCode::corruptArchive, "a chunk is not a valid xz stream",
                               kSubject);
            else if (left == 0 && stream.avail_in == 0 && count == 0)
                throw PkgError(PkgErrorCode::corruptArchive, "a chunk's xz stream is truncated",
                               kSubject);
        }
        if (chunkOut != rawSize || left != 0 || stream.avail_in != 0)
            throw PkgError(PkgErrorCode::corruptArchive, "a chunk does not match its sizes",
                           kSubject);
    }
}

} // namespace cw::pkg
