// Compresses blocks on worker threads and hands the results on in the order they came in: the
// engine under the parallel gzip and pbzx writers.
//
// One producer thread calls submit() and finish(). The deliver function runs on a thread of its
// own, one block at a time in submission order, so that hashing and writing the output overlap
// the producer's reading; it must not share unsynchronised state with the producer except what
// the producer touches only before its first submit() or after finish() returns. At most
// `maxInFlight` blocks (by default twice as many as threads) are submitted and not yet
// delivered, which bounds memory whatever the input size. A compression error, or an exception
// from the deliver function, stops the delivering and is rethrown from the next submit() or
// finish(). Destroying an unfinished compressor stops the threads and drops the rest.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cw::pkg {

struct CompressionBlock {
    std::string input;      // the compress function may release it, the deliver function take it
    std::string dictionary; // the input's last bytes before this block, when the writer gives them
    std::size_t inputSize = 0;
    bool last = false;
    std::string output;            // set by the compress function
    std::uint32_t crc = 0;         // free for the compress function (gzip keeps the CRC-32 here)
    std::uint64_t encodedSize = 0; // free for the compress function (pbzx keeps an xz block's)
};

class OrderedParallelCompressor {
public:
    using Compress = std::function<void(CompressionBlock& block)>;
    using Deliver = std::function<void(CompressionBlock& block)>;

    // `threads` 0 uses one per CPU this process may run on; `maxInFlight` 0 twice the threads.
    OrderedParallelCompressor(Compress compress, Deliver deliver, std::size_t threads,
                              std::size_t maxInFlight = 0);
    ~OrderedParallelCompressor();
    OrderedParallelCompressor(const OrderedParallelCompressor&) = delete;
    OrderedParallelCompressor& operator=(const OrderedParallelCompressor&) = delete;

    void submit(std::string input, bool last, std::string dictionary = {});
    // Blocks until every block is compressed and delivered.
    void finish();

    // `requested` when not 0, else the CPUs in this process's affinity mask less `reserved`
    // (at least one), at most `cap`.
    [[nodiscard]] static std::size_t defaultThreads(std::size_t requested, std::size_t cap,
                                                    std::size_t reserved = 0);
    // The CPUs this process may run on (its affinity mask, which taskset and cgroups narrow).
    [[nodiscard]] static std::size_t availableCPUs();

private:
    struct Job {
        CompressionBlock block;
        bool done = false;
        std::exception_ptr error;
    };

    void work();
    void deliverInOrder();
    void rethrowFailure(); // with m_mutex held

    Compress m_compress;
    Deliver m_deliver;
    std::size_t m_maxInFlight;
    std::mutex m_mutex;
    std::condition_variable m_workAvailable;     // workers wait here
    std::condition_variable m_jobDone;           // the delivering thread waits here
    std::condition_variable m_delivered;         // the producer waits here
    std::deque<std::shared_ptr<Job>> m_inFlight; // submission order, until delivered
    std::deque<std::shared_ptr<Job>> m_waiting;  // not yet taken by a worker
    std::exception_ptr m_failure;
    bool m_stopping = false;
    std::vector<std::thread> m_workers;
    std::thread m_deliverer;
};

} // namespace cw::pkg
