// A Secret Service of the test's own: a private session bus with an unlocked throw-away keyring.
//
// Tests never touch the developer's keyring, so every test process that needs the secret store
// starts its own service the first time it asks, points DBUS_SESSION_BUS_ADDRESS at it, and stops
// it when the process ends. Call from the test's main thread before anything uses the bus.
#pragma once

#include <string>

namespace cw::testing {

struct SecretServiceAvailability {
    // The service runs; DBUS_SESSION_BUS_ADDRESS names its bus.
    bool running = false;
    // Not running because dbus-daemon or gnome-keyring-daemon is not installed here: the only
    // case in which a test may be skipped rather than failed.
    bool notInstalled = false;
    // Why it is not running.
    std::string reason;
};

// Starts the private service once per process and reports the outcome of that one start.
const SecretServiceAvailability& privateSecretService();

} // namespace cw::testing

// Use at the start of a test (or SetUp) that needs the secret store.
#define CW_REQUIRE_SECRET_SERVICE()                                                                \
    do {                                                                                           \
        const auto& availability_ = ::cw::testing::privateSecretService();                         \
        if (availability_.notInstalled)                                                            \
            GTEST_SKIP() << availability_.reason;                                                  \
        ASSERT_TRUE(availability_.running) << availability_.reason;                                \
    } while (false)
