#include "testing/gate.h"

namespace cw::testing {

void Gate::close() {
    std::lock_guard lock(m_mutex);
    m_closed = true;
}

void Gate::open() {
    {
        std::lock_guard lock(m_mutex);
        m_closed = false;
    }
    m_opened.notify_all();
}

void Gate::waitUntilOpen() {
    std::unique_lock lock(m_mutex);
    m_opened.wait(lock, [this] { return !m_closed; });
}

} // namespace cw::testing
