/*
 * Passes one producer's blocks through a compress function on several threads, then through a
 * deliver function in submission order. submit() puts one shared Job in two queues: a worker takes
 * it from m_waiting, compresses it and marks it done, while m_inFlight keeps its place until the
 * delivering thread has handed it on. One mutex guards the queues, the flags and the failure. The
 * block itself is used outside the lock, since it belongs to one thread at a time.
 */
#include "platform/pkg/ordered_parallel_compressor.h"

#include <algorithm>
#include <sched.h>

namespace cw::pkg {

std::size_t OrderedParallelCompressor::availableCPUs() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // This can fail when the kernel's mask is larger than cpu_set_t; hardware_concurrency() may in
    // turn return 0, hence the floor of 1 below.
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return static_cast<std::size_t>(count);
    }
    return std::max<std::size_t>(1, std::thread::hardware_concurrency());
}

std::size_t OrderedParallelCompressor::defaultThreads(std::size_t requested, std::size_t cap,
                                                      std::size_t reserved) {
    // A requested count is taken as it is, even past `cap`. Otherwise 8 CPUs with 2 reserved give
    // 6 workers, or 4 under a cap of 4; 1 CPU with 1 reserved still gives 1.
    if (requested > 0)
        return requested;
    const std::size_t cpus = availableCPUs();
    const std::size_t workers = cpus > reserved ? cpus - reserved : 1;
    return std::clamp<std::size_t>(workers, 1, std::max<std::size_t>(cap, 1));
}

OrderedParallelCompressor::OrderedParallelCompressor(Compress compress, Deliver deliver,
                                                     std::size_t threads, std::size_t maxInFlight)
    : m_compress(std::move(compress)), m_deliver(std::move(deliver)) {
    const std::size_t count = defaultThreads(threads, 64);
    m_maxInFlight = maxInFlight > 0 ? maxInFlight : 2 * count;
    m_workers.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        m_workers.emplace_back([this] { work(); });
    m_deliverer = std::thread([this] { deliverInOrder(); });
}

OrderedParallelCompressor::~OrderedParallelCompressor() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_waiting.clear();
    }
    m_workAvailable.notify_all();
    m_jobDone.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
    m_deliverer.join();
}

void OrderedParallelCompressor::work() {
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock lock(m_mutex);
            m_workAvailable.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
            if (m_stopping)
                return;
            job = m_waiting.front();
            m_waiting.pop_front();
        }
        // An exception leaving a thread function would end the process, so it travels in the job
        // to the delivering thread.
        std::exception_ptr error;
        try {
            m_compress(job->block);
        } catch (...) {
            error = std::current_exception();
        }
        bool front = false;
        {
            std::lock_guard lock(m_mutex);
            job->done = true;
            job->error = error;
            front = !m_inFlight.empty() && m_inFlight.front() == job;
        }
        // Only the delivering thread waits for finished blocks, and only for the oldest.
        if (front)
            m_jobDone.notify_one();
    }
}

void OrderedParallelCompressor::deliverInOrder() {
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock lock(m_mutex);
            m_jobDone.wait(lock, [this] {
                return m_stopping || (!m_inFlight.empty() && m_inFlight.front()->done);
            });
            if (m_stopping)
                return;
            // The job stays queued while it is delivered, so it still counts towards m_maxInFlight
            // and finish() cannot return before m_deliver has.
            job = m_inFlight.front();
        }
        std::exception_ptr error = job->error;
        if (!error) {
            try {
                m_deliver(job->block);
            } catch (...) {
                error = std::current_exception();
            }
        }
        {
            std::lock_guard lock(m_mutex);
            m_inFlight.pop_front();
            if (error) {
                // Nothing after a failed block may reach the output.
                m_failure = error;
                m_stopping = true;
                m_waiting.clear();
            }
        }
        m_delivered.notify_one();
        if (error) {
            m_workAvailable.notify_all();
            return;
        }
    }
}

void OrderedParallelCompressor::rethrowFailure() {
    if (m_failure)
        std::rethrow_exception(m_failure);
}

void OrderedParallelCompressor::submit(std::string input, bool last, std::string dictionary) {
    auto job = std::make_shared<Job>();
    job->block.dictionary = std::move(dictionary);
    // Taken before the move, which leaves `input` unspecified.
    job->block.inputSize = input.size();
    job->block.input = std::move(input);
    job->block.last = last;
    {
        std::unique_lock lock(m_mutex);
        // With 4 threads and the default limit of 8, a ninth submit() waits until the first block
        // is delivered. A failure must end the wait too, as nothing leaves m_inFlight after it.
        m_delivered.wait(lock, [this] { return m_failure || m_inFlight.size() < m_maxInFlight; });
        rethrowFailure();
        m_inFlight.push_back(job);
        m_waiting.push_back(job);
    }
    m_workAvailable.notify_one();
}

void OrderedParallelCompressor::finish() {
    std::unique_lock lock(m_mutex);
    m_delivered.wait(lock, [this] { return m_failure || m_inFlight.empty(); });
    rethrowFailure();
}

} // namespace cw::pkg
