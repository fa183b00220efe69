/*
 * Compresses a stream as one gzip member by cutting it into blocks that worker threads deflate
 * independently. write() fills a buffer, submitBuffer() hands full blocks to the compressor
 * together with the tail of the block before, and a delivery callback joins the checksums and
 * passes the output to the sink. The constructor writes the gzip header and finish() the last
 * block and the trailer, so a stream is complete only after finish(). gunzip() goes the other way
 * on the calling thread, with a limit on the output.
 */
#include "platform/pkg/gzip_parallel.h"

#include "platform/pkg/pkg_error.h"

#include <algorithm>
#include <zlib.h>

namespace cw::pkg {

namespace {

// Lowest byte first, as gzip stores numbers: 0x12345678 becomes 78 56 34 12.
void appendLittleEndian32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

constexpr std::size_t kWindow = 32u << 10;

// One block as a raw deflate run; a sync flush leaves it byte-aligned so the next block's run
// can follow directly, and only the last block is marked final. Primed with the previous
// block's last 32 KiB, the run may refer back into it, as one sequential deflate would.
// A worker's deflate state, kept from block to block (a reset instead of a new state each time
// spares allocating and clearing its tables).
class WorkerDeflater {
public:
    ~WorkerDeflater() {
        if (m_open)
            deflateEnd(&m_stream);
    }
    z_stream& start(int level) {
        // deflateReset() keeps the level the stream was opened with, so another level needs a new
        // stream.
        if (m_open && m_level != level) {
            deflateEnd(&m_stream);
            m_open = false;
        }
        if (!m_open) {
            m_stream = z_stream{};
            // Negative window bits select raw deflate with a 32 KiB window and no wrapper of its
            // own; the gzip header and trailer are written once around all blocks.
            if (deflateInit2(&m_stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
                throw PkgError(PkgErrorCode::ioFailure, "cannot start zlib");
            m_open = true;
            m_level = level;
        } else if (deflateReset(&m_stream) != Z_OK) {
            throw PkgError(PkgErrorCode::ioFailure, "cannot start zlib");
        }
        return m_stream;
    }

private:
    z_stream m_stream{};
    bool m_open = false;
    int m_level = 0;
};

void deflateBlock(CompressionBlock& block, int level) {
    // One per thread, so blocks can be deflated at the same time without a lock. Writers with
    // different levels may meet here, which start() handles.
    thread_local WorkerDeflater deflater;
    z_stream& stream = deflater.start(level);
    // Has to follow start(), because a reset forgets the dictionary, and precede the first
    // deflate().
    if (!block.dictionary.empty() &&
        deflateSetDictionary(&stream, reinterpret_cast<const Bytef*>(block.dictionary.data()),
                             static_cast<uInt>(block.dictionary.size())) != Z_OK)
        throw PkgError(PkgErrorCode::ioFailure, "cannot prime zlib");
    // Covers this block's input alone, starting from 0 and without the dictionary; the delivery
    // callback combines the blocks' values.
    block.crc =
        static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(block.input.data()),
                                         static_cast<uInt>(block.input.size())));
    block.output.resize(deflateBound(&stream, static_cast<uLong>(block.input.size())) + 16);
    stream.next_in = reinterpret_cast<Bytef*>(block.input.data());
    stream.avail_in = static_cast<uInt>(block.input.size());
    const int flush = block.last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        // The write position is worked out anew on each pass, because growing `output` may move it
        // in memory.
        std::size_t used = stream.total_out;
        stream.next_out = reinterpret_cast<Bytef*>(block.output.data() + used);
        stream.avail_out = static_cast<uInt>(block.output.size() - used);
        int result = deflate(&stream, flush);
        if (result == Z_STREAM_ERROR)
            throw PkgError(PkgErrorCode::ioFailure, "zlib compression failed");
        // A sync flush is complete only if output space is left over; a full buffer may mean that
        // bytes are still pending, so it is doubled and deflate() called again.
        bool complete =
            block.last ? result == Z_STREAM_END : (stream.avail_in == 0 && stream.avail_out > 0);
        if (complete)
            break;
        block.output.resize(block.output.size() * 2);
    }
    block.output.resize(stream.total_out);
    // Frees the input before the block is delivered, which is why the callback uses `inputSize`.
    block.input.clear();
    block.input.shrink_to_fit();
}

} // namespace

GzipParallelWriter::GzipParallelWriter(ByteSink sink, GzipOptions options)
    : m_sink(std::move(sink)), m_options(options) {
    if (m_options.blockSize == 0)
        m_options.blockSize = 128u << 10;
    const int level = m_options.level;
    const std::size_t threads = OrderedParallelCompressor::defaultThreads(m_options.threads, 64);
    m_compressor = std::make_unique<OrderedParallelCompressor>(
        [level](CompressionBlock& block) { deflateBlock(block, level); },
        [this](const CompressionBlock& block) {
            // Derives the checksum of everything so far from two checksums and the second length,
            // so it is right only if blocks arrive in the order of the input.
            m_crc = static_cast<std::uint32_t>(
                crc32_combine(m_crc, block.crc, static_cast<z_off_t>(block.inputSize)));
            m_length += block.inputSize;
            m_sink(block.output);
        },
        // One worker per CPU, as many as a parallel gzip runs: the producer (reading, checksums,
        // framing) and the delivering thread (hashing, writing) take little. The queue is deep
        // so that the workers keep busy while a loaded machine leaves the producer waiting.
        threads, std::max<std::size_t>(16, 8 * threads));
    // Method 8 is deflate and the last byte, 3, stands for Unix. The time bytes are zero, so the
    // header does not vary between runs.
    std::string header = {'\x1f', '\x8b', 8, 0, 0, 0, 0, 0, 0, 3};
    m_sink(header);
}

GzipParallelWriter::~GzipParallelWriter() = default;

void GzipParallelWriter::write(std::string_view bytes) {
    m_guard.run([&] {
        if (m_finished)
            throw PkgError(PkgErrorCode::invalidArgument, "write after finish");
        while (!bytes.empty()) {
            // Never 0, since a full buffer is submitted at once. With 131072-byte blocks and
            // 100000 bytes buffered, a write of 200000 adds 31072 and submits, submits another
            // 131072, and keeps 37856.
            std::size_t room = m_options.blockSize - m_buffer.size();
            std::string_view piece = bytes.substr(0, room);
            m_buffer.append(piece);
            bytes.remove_prefix(piece.size());
            if (m_buffer.size() == m_options.blockSize)
                submitBuffer(false);
        }
    });
}

void GzipParallelWriter::submitBuffer(bool last) {
    // Copied before the buffer is moved away. A 128 KiB block gives its last 32 KiB, a shorter one
    // than that gives all of it; the first block is submitted with an empty dictionary.
    std::string dictionary = m_buffer.substr(m_buffer.size() - std::min(m_buffer.size(), kWindow));
    m_compressor->submit(std::move(m_buffer), last, std::move(m_previousTail));
    m_previousTail = std::move(dictionary);
    m_buffer = std::string();
    m_buffer.reserve(m_options.blockSize);
}

void GzipParallelWriter::finish() {
    m_guard.run([&] {
        if (m_finished)
            throw PkgError(PkgErrorCode::invalidArgument, "finish called twice");
        m_finished = true;
        // Submitted even when the buffer is empty, because only a last block carries the end mark
        // of the deflate stream.
        submitBuffer(true);
        // The callback updates m_crc and m_length, so they are read for the trailer only after
        // this returns.
        m_compressor->finish();
        std::string trailer;
        appendLittleEndian32(trailer, m_crc);
        // gzip keeps the length modulo 2^32: 5 GiB of input is recorded as 1 GiB.
        appendLittleEndian32(trailer, static_cast<std::uint32_t>(m_length & 0xffffffffu));
        m_sink(trailer);
    });
}

// The returned sink refers to this writer, which must outlive it.
ByteSink GzipParallelWriter::sink() {
    return [this](std::string_view bytes) { write(bytes); };
}

void gunzip(const ByteReader& input, const ByteSink& output, std::uint64_t maxOutput) {
    z_stream stream{};
    // Adding 16 makes zlib accept only gzip framing and check its trailer.
    if (inflateInit2(&stream, 16 + 15) != Z_OK)
        throw PkgError(PkgErrorCode::ioFailure, "cannot start zlib");
    struct End {
        z_stream* stream;
        ~End() { inflateEnd(stream); }
    } end{&stream};
    std::string in(256u << 10, '\0');
    std::string out(256u << 10, '\0');
    std::uint64_t produced = 0;
    bool inMember = false;
    bool sawMember = false;
    for (;;) {
        if (stream.avail_in == 0) {
            std::size_t got = input(in.data(), in.size());
            if (got == 0)
                break;
            stream.next_in = reinterpret_cast<Bytef*>(in.data());
            stream.avail_in = static_cast<uInt>(got);
        }
        // Set only when there is input to decode, so input that ends right after a member does not
        // count as truncated.
        inMember = true;
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        int result = inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
            throw PkgError(PkgErrorCode::corruptArchive, "not a valid gzip stream", "gzip stream");
        std::size_t count = out.size() - stream.avail_out;
        produced += count;
        // Tested before the output call, so the receiver never gets more than `maxOutput` bytes in
        // total.
        if (produced > maxOutput)
            throw PkgError(PkgErrorCode::tooLarge, "the decompressed data is too large",
                           "gzip stream");
        if (count > 0)
            output(std::string_view(out.data(), count));
        if (result == Z_STREAM_END) {
            inMember = false;
            sawMember = true;
            // Bytes after a member are decoded as another member, so concatenated gzip streams
            // come out as one; anything else there is reported as corrupt.
            inflateReset(&stream);
        }
    }
    if (inMember || !sawMember)
        throw PkgError(PkgErrorCode::corruptArchive, "the gzip stream is truncated", "gzip stream");
}

} // namespace cw::pkg
