#include "platform/pkg/ordered_parallel_compressor.h"

#include <algorithm>

namespace cw::pkg {

std::size_t OrderedParallelCompressor::defaultThreads(std::size_t requested, std::size_t cap) {
    if (requested > 0)
        return requested;
    std::size_t hardware = std::max<std::size_t>(1, std::thread::hardware_concurrency());
    return std::min(hardware, cap);
}

OrderedParallelCompressor::OrderedParallelCompressor(Compress compress, Deliver deliver,
                                                     std::size_t threads)
    : m_compress(std::move(compress)), m_deliver(std::move(deliver)) {
    const std::size_t count = defaultThreads(threads, 64);
    m_maxInFlight = 2 * count;
    m_workers.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        m_workers.emplace_back([this] { work(); });
}

OrderedParallelCompressor::~OrderedParallelCompressor() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_waiting.clear();
    }
    m_changed.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
}

void OrderedParallelCompressor::work() {
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
            if (m_stopping)
                return;
            job = m_waiting.front();
            m_waiting.pop_front();
        }
        std::exception_ptr error;
        try {
            m_compress(job->block);
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard lock(m_mutex);
            job->done = true;
            job->error = error;
        }
        m_changed.notify_all();
    }
}

void OrderedParallelCompressor::deliverFront() {
    std::shared_ptr<Job> job;
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_inFlight.front()->done; });
        job = m_inFlight.front();
        m_inFlight.pop_front();
    }
    if (job->error)
        std::rethrow_exception(job->error);
    m_deliver(job->block);
}

void OrderedParallelCompressor::submit(std::string input, bool last) {
    auto job = std::make_shared<Job>();
    job->block.inputSize = input.size();
    job->block.input = std::move(input);
    job->block.last = last;
    {
        std::lock_guard lock(m_mutex);
        m_inFlight.push_back(job);
        m_waiting.push_back(job);
    }
    m_changed.notify_all();
    while (m_inFlight.size() > m_maxInFlight)
        deliverFront();
}

void OrderedParallelCompressor::finish() {
    while (!m_inFlight.empty())
        deliverFront();
}

} // namespace cw::pkg
