// A gate that threads of a test pass only while it is open: a fake server holds its answers with
// it until the test has done what must happen meanwhile.
//
// Test support only; any thread. A gate starts open.
#pragma once

#include <condition_variable>
#include <mutex>

namespace cw::testing {

class Gate {
public:
    void close();
    // Opens the gate and lets every waiting thread through.
    void open();
    // Returns once the gate is open.
    void waitUntilOpen();

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_closed = false;
};

} // namespace cw::testing
