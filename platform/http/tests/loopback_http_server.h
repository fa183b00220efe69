// An HTTP/1.1 server on 127.0.0.1 for tests: each request is read whole and handed to the test's
// handler, whose answer is written back, optionally in slow chunks or cut short.
//
// Test support only. The server runs on its own thread from construction to destruction and calls
// the handler there, one connection at a time (the handler needs no lock for its own state, but
// the test's thread reading that state does). Each connection gives up after a few seconds without
// data, so a stuck client cannot hang a test. Construction throws std::runtime_error when no port
// can be opened.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cw::testing {

class LoopbackHttpServer {
public:
    struct Request {
        std::string method;
        std::string target; // as sent: path and query, still percent-encoded
        std::vector<std::pair<std::string, std::string>> headers; // lowercased names, raw values
        std::string body;
        std::string rawHead;

        // The value of the first header of that (lowercase) name, trimmed.
        [[nodiscard]] std::optional<std::string> header(const std::string& name) const;
    };

    struct Response {
        Response() = default;
        Response(int status, std::string contentType, std::string body,
                 std::vector<std::string> extraHeaders = {})
            : status(status), contentType(std::move(contentType)), body(std::move(body)),
              extraHeaders(std::move(extraHeaders)) {}

        int status = 200;
        std::string contentType = "application/json";
        std::string body;
        std::vector<std::string> extraHeaders; // "Name: value"
        // Announced instead of the body's real length: a larger value makes a truncated answer.
        std::optional<std::size_t> declaredLength;
        // The body goes out in pieces of this size with a pause after each (0: all at once).
        std::size_t chunkSize = 0;
        std::chrono::milliseconds pauseAfterChunk{0};
    };

    using Handler = std::function<Response(const Request&)>;

    explicit LoopbackHttpServer(Handler handler);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    [[nodiscard]] int port() const;
    [[nodiscard]] std::string origin() const; // http://127.0.0.1:<port>

    struct State;

private:
    std::unique_ptr<State> m_state;
};

} // namespace cw::testing
