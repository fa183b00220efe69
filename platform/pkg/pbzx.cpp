/*
 * Writes and reads pbzx streams. On the way out, write() fills m_buffer up to a block boundary,
 * submitBlock() passes it to the parallel compressor, whose workers run compressBlock(), and
 * deliverBlock() gathers the results in m_chunk until a chunk is whole and can go to the sink. The
 * producer side keeps m_buffer and m_chunkFill, the delivering side m_chunk; both find the same
 * chunk boundaries by adding up the same input sizes. finish() has to be called, since it submits
 * the last block. pbzxDecompress() shares only the size limit and the framing with the writer, and
 * works through fixed buffers.
 */
#include "platform/pkg/pbzx.h"

#include "platform/pkg/big_endian.h"
#include "platform/pkg/pkg_error.h"

#include <lzma.h>
#include <memory>
#include <optional>
#include <vector>
#include <zlib.h>

namespace cw::pkg {

namespace {

// Binds both directions: the writer refuses a larger chunk size and the reader refuses larger
// recorded sizes, so the writer cannot be set up to make chunks the reader rejects.
constexpr std::uint64_t kMaxChunk = 256u << 20;
const char* const kSubject = "pbzx stream";

// Samples spread over the block, each deflated at zlib's fastest level: when together they do
// not shrink by a few percent, neither would the block, and xz's time would be wasted.
bool looksIncompressible(std::string_view input) {
    constexpr std::size_t kSamples = 8;
    constexpr std::size_t kSampleSize = 8u << 10;
    if (input.size() < 4 * kSampleSize)
        return false; // small: just try
    z_stream stream{};
    if (deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    std::string out(compressBound(kSampleSize) + 64, '\0');
    std::size_t sampled = 0;
    std::size_t produced = 0;
    // The first sample starts at 0 and the last ends at or just before the block's end. For 2 MiB
    // the step is (2097152 - 8192) / 7 = 298422, so the last sample covers 2088954 to 2097146.
    // Below 64 KiB the samples overlap, which does no harm.
    const std::size_t step = (input.size() - kSampleSize) / (kSamples - 1);
    for (std::size_t i = 0; i < kSamples; ++i) {
        std::string_view sample = input.substr(i * step, kSampleSize);
        // Starts each sample without the history of the one before and sets total_out back to
        // zero, so that the sum below adds this sample's output alone.
        deflateReset(&stream);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(sample.data()));
        stream.avail_in = static_cast<uInt>(sample.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        // Any outcome but a finished stream counts as compressible, which costs only time: the
        // block then goes through the real encoder.
        if (deflate(&stream, Z_FINISH) != Z_STREAM_END) {
            deflateEnd(&stream);
            return false;
        }
        sampled += sample.size();
        produced += stream.total_out;
    }
    deflateEnd(&stream);
    // Eight samples make 65536 bytes, so 63570 or more deflated bytes mean incompressible and
    // 63569 do not.
    return produced * 100 >= sampled * 97;
}

// Used for the blocks and for the stream flags alike; the two must agree, because an xz stream
// header names the check its blocks carry.
constexpr lzma_check kCheck = LZMA_CHECK_CRC64;

// One xz block (header, data, padding, check) of the block's input into block.output, and its
// unpadded size, which the stream's index records, into block.encodedSize. The input stays:
// the chunk is stored from it when xz does not shrink the whole chunk.
void compressBlock(CompressionBlock& block, std::uint32_t preset) {
    lzma_options_lzma lzma2{};
    // Returns true on failure, unlike the lzma_ret calls.
    if (lzma_lzma_preset(&lzma2, preset))
        throw PkgError(PkgErrorCode::invalidArgument, "bad xz preset", kSubject);
    // The chain points at lzma2, which must therefore live until the encoding is done; the
    // LZMA_VLI_UNKNOWN entry ends the list.
    lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &lzma2}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_block options{};
    options.version = 0;
    options.check = kCheck;
    options.filters = filters;
    const auto* in = reinterpret_cast<const uint8_t*>(block.input.data());
    // Sized for the worst case, as the one-shot encoders cannot ask for more room; the surplus is
    // cut off once the used size is known.
    block.output.resize(lzma_block_buffer_bound(block.input.size()));
    auto* out = reinterpret_cast<uint8_t*>(block.output.data());
    std::size_t used = 0;
    // Uncompressed LZMA2 chunks cost three bytes per 64 KiB and no compression work.
    const lzma_ret result =
        looksIncompressible(block.input)
            ? lzma_block_uncomp_encode(&options, in, block.input.size(), out, &used,
                                       block.output.size())
            : lzma_block_buffer_encode(&options, nullptr, in, block.input.size(), out, &used,
                                       block.output.size());
    if (result != LZMA_OK)
        throw PkgError(PkgErrorCode::ioFailure, "xz compression failed", kSubject);
    block.output.resize(used);
    block.output.shrink_to_fit(); // held until the chunk is complete
    // Has to follow the encoding, which fills in the header and compressed sizes in options. The
    // result leaves out the block's padding, so it can be up to three bytes less than
    // output.size().
    block.encodedSize = lzma_block_unpadded_size(&options);
}

// Sixteen bytes, raw size first. Passing the same number twice is what marks a chunk as stored
// raw.
std::string chunkFrame(std::uint64_t rawSize, std::uint64_t storedSize) {
    std::string frame;
    appendBigEndian(frame, rawSize, 8);
    appendBigEndian(frame, storedSize, 8);
    return frame;
}

// A reader may hand over less than was asked for, so this repeats until the length is reached or a
// read gives 0, the end of input. A short result thus means the input ended, and callers take it
// for truncation.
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

// Holds the input of every block beside its xz form, because only the complete chunk shows which
// of the two is smaller.
struct PbzxWriter::Chunk {
    struct IndexEnd {
        // The null allocator matches the one given to lzma_index_init().
        void operator()(lzma_index* index) const { lzma_index_end(index, nullptr); }
    };

    std::vector<std::string> inputs;
    std::vector<std::string> blocks;
    std::uint64_t rawSize = 0;
    // Counts whole encoded blocks, padding included, as they are written out; the index gets the
    // unpadded sizes instead.
    std::uint64_t blocksSize = 0;
    std::unique_ptr<lzma_index, IndexEnd> index;
};

PbzxWriter::PbzxWriter(ByteSink sink, PbzxOptions options)
    : m_sink(std::move(sink)), m_options(options), m_chunk(std::make_unique<Chunk>()) {
    if (m_options.chunkSize == 0 || m_options.chunkSize > kMaxChunk)
        throw PkgError(PkgErrorCode::invalidArgument, "bad pbzx chunk size", kSubject);
    // A block size of 0, or one above the chunk size, gives one block per chunk. With the chunk
    // size at least 1, every block can then hold something, which write() needs to make progress.
    if (m_options.blockSize == 0 || m_options.blockSize > m_options.chunkSize)
        m_options.blockSize = m_options.chunkSize;
    const std::uint32_t preset = m_options.preset;
    const std::size_t threads = OrderedParallelCompressor::defaultThreads(m_options.threads, 16);
    // The first callback runs on the workers and takes the preset by value, so it touches nothing
    // of the writer. The second uses the writer through this, which stays valid because a writer
    // can be neither copied nor moved.
    m_compressor = std::make_unique<OrderedParallelCompressor>(
        [preset](CompressionBlock& block) { compressBlock(block, preset); },
        [this](CompressionBlock& block) { deliverBlock(block); }, threads);
    // Sent from the constructor, before a block can have been submitted, so it precedes all chunk
    // data.
    std::string header = "pbzx";
    appendBigEndian(header, m_options.chunkSize, 8);
    m_sink(header);
}

// Defined here because unique_ptr needs the complete Chunk to delete it. m_compressor, declared
// last, is destroyed first, while the m_chunk and m_sink that its delivery callback uses still
// exist.
PbzxWriter::~PbzxWriter() = default;

void PbzxWriter::submitBlock(bool last) {
    m_chunkFill += m_buffer.size();
    // Equality is enough: write() ends a block at the chunk boundary, so the sum lands on the
    // chunk size and never passes it.
    if (m_chunkFill == m_options.chunkSize)
        m_chunkFill = 0;
    m_compressor->submit(std::move(m_buffer), last);
    // A moved-from string has no specified content, and write() relies on the buffer being empty
    // here.
    m_buffer = std::string();
}

// Collects the chunk's blocks in order; at the chunk's end, sends its framing and either one xz
// stream of the blocks or, when that would be no smaller, the chunk's bytes as they are (equal
// sizes tell readers so).
void PbzxWriter::deliverBlock(CompressionBlock& block) {
    Chunk& chunk = *m_chunk;
    // Each chunk starts without an index, since the reset at the end of this function drops the
    // old one.
    if (!chunk.index) {
        chunk.index.reset(lzma_index_init(nullptr));
        if (!chunk.index)
            throw PkgError(PkgErrorCode::ioFailure, "out of memory for an xz index", kSubject);
    }
    // The index must list the blocks in the order in which they are stored, so this relies on
    // delivery in submission order.
    if (lzma_index_append(chunk.index.get(), nullptr, block.encodedSize, block.inputSize) !=
        LZMA_OK)
        throw PkgError(PkgErrorCode::ioFailure, "cannot index an xz block", kSubject);
    chunk.rawSize += block.inputSize;
    chunk.blocksSize += block.output.size();
    chunk.inputs.push_back(std::move(block.input));
    chunk.blocks.push_back(std::move(block.output));
    // Reaches the chunk size at the same block at which submitBlock() set its count back to zero;
    // only the last chunk may be shorter.
    if (chunk.rawSize < m_options.chunkSize && !block.last)
        return;

    lzma_stream_flags flags{};
    flags.version = 0;
    flags.check = kCheck;
    // The footer records the size of the index, so the index must be complete before the flags are
    // encoded. The tail is laid out as the index followed by the footer, and the header goes in
    // front of the blocks.
    flags.backward_size = lzma_index_size(chunk.index.get());
    std::string head(LZMA_STREAM_HEADER_SIZE, '\0');
    std::string tail(flags.backward_size + LZMA_STREAM_HEADER_SIZE, '\0');
    std::size_t indexUsed = 0;
    if (lzma_stream_header_encode(&flags, reinterpret_cast<uint8_t*>(head.data())) != LZMA_OK ||
        lzma_index_buffer_encode(chunk.index.get(), reinterpret_cast<uint8_t*>(tail.data()),
                                 &indexUsed, flags.backward_size) != LZMA_OK ||
        lzma_stream_footer_encode(&flags, reinterpret_cast<uint8_t*>(tail.data()) +
                                              flags.backward_size) != LZMA_OK)
        throw PkgError(PkgErrorCode::ioFailure, "cannot finish an xz stream", kSubject);

    const std::uint64_t streamSize = head.size() + chunk.blocksSize + tail.size();
    // Strictly smaller, because a stream of exactly the raw size would be read back as raw bytes.
    // It also keeps the stored size within kMaxChunk.
    if (streamSize < chunk.rawSize) {
        m_sink(chunkFrame(chunk.rawSize, streamSize) + head);
        for (const std::string& bytes : chunk.blocks)
            m_sink(bytes);
        m_sink(tail);
    } else {
        m_sink(chunkFrame(chunk.rawSize, chunk.rawSize));
        for (const std::string& bytes : chunk.inputs)
            m_sink(bytes);
    }
    *m_chunk = Chunk();
}

void PbzxWriter::write(std::string_view bytes) {
    m_guard.run([&] {
        if (m_finished)
            throw PkgError(PkgErrorCode::invalidArgument, "write after finish", kSubject);
        // A full block waits for more input, so that finish() always has the last one to mark.
        while (!bytes.empty()) {
            // m_chunkFill leaves out what is still in m_buffer, hence the subtraction. With 5 MiB
            // chunks and 2 MiB blocks the limits run 2, 2 and 1 MiB: after two blocks the fill is
            // 4 MiB and min(2, 5 - 4) gives 1.
            const std::size_t room =
                std::min(m_options.blockSize, m_options.chunkSize - m_chunkFill) - m_buffer.size();
            if (room == 0) {
                submitBlock(false);
                continue;
            }
            std::string_view piece = bytes.substr(0, room);
            // Reserves the whole block at once, so that many small writes do not make the buffer
            // grow step by step.
            if (m_buffer.empty())
                m_buffer.reserve(room);
            m_buffer.append(piece);
            bytes.remove_prefix(piece.size());
        }
    });
}

void PbzxWriter::finish() {
    m_guard.run([&] {
        if (m_finished)
            throw PkgError(PkgErrorCode::invalidArgument, "finish called twice", kSubject);
        // Input that ends exactly on a block boundary is still in m_buffer here, so the block can
        // be marked as last.
        m_finished = true;
        // Empty input gives the header alone (a payload always holds at least the cpio trailer).
        if (!m_buffer.empty())
            submitBlock(true);
        m_compressor->finish();
    });
}

ByteSink PbzxWriter::sink() {
    // The returned function refers to this writer, which must outlive it; finish() is still the
    // caller's to call.
    return [this](std::string_view bytes) { write(bytes); };
}

void pbzxDecompress(const ByteReader& input, const ByteSink& output, std::uint64_t maxOutput) {
    // The magic and the eight-byte chunk size. The latter is not used: each chunk is judged by its
    // own two sizes.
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
        // Input may end only between chunks; 1 to 15 bytes here are a cut-off header.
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
        // Counts the recorded size before any of the chunk is decoded, so a chunk over the limit
        // yields no output. Both sizes were capped just above, which keeps a field near 2^64 from
        // wrapping this sum.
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
        // The decoder may use up to 512 MiB. Without flags it ends after one xz stream, so bytes
        // behind that stream are left over and fail the final check.
        if (lzma_stream_decoder(&stream, 512u << 20, 0) != LZMA_OK)
            throw PkgError(PkgErrorCode::ioFailure, "cannot start the xz decoder", kSubject);
        // Releases the decoder on every way out, including an exception thrown by output.
        struct End {
            lzma_stream* stream;
            ~End() { lzma_end(stream); }
        } end{&stream};
        std::uint64_t left = storedSize;
        std::uint64_t chunkOut = 0;
        bool ended = false;
        while (!ended) {
            // Refills only when the decoder has used everything, as next_in points into this same
            // buffer.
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
            // Once left is 0 it stays 0, so LZMA_FINISH is given on every remaining call, as
            // liblzma requires.
            lzma_ret result = lzma_code(&stream, left == 0 ? LZMA_FINISH : LZMA_RUN);
            std::size_t count = out.size() - stream.avail_out;
            chunkOut += count;
            // Checked before the output call, so bytes beyond the recorded size never reach the
            // caller.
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
        // Catches a stream that yields too little, one that ends before all stored bytes were
        // read, and one followed by extra bytes in the buffer.
        if (chunkOut != rawSize || left != 0 || stream.avail_in != 0)
            throw PkgError(PkgErrorCode::corruptArchive, "a chunk does not match its sizes",
                           kSubject);
    }
}

} // namespace cw::pkg
