/*
 * Serves HTTP to tests from one background thread. The constructor opens a loopback port and a
 * pipe, then starts the thread; run waits on both, and for each connection reads a request, calls
 * the handler and writes its answer. Every answer announces that the connection closes, so a
 * connection carries one request. The destructor raises the stopping flag, writes to the pipe to
 * wake the thread and joins it, after which the shared State can be freed.
 */
#include "platform/http/tests/loopback_http_server.h"

#include "foundation/file_descriptor.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace cw::testing {

namespace {

using Request = LoopbackHttpServer::Request;
using Response = LoopbackHttpServer::Response;

// Checked before each read, so the buffer can still grow by one chunk beyond it, to 131072 bytes
// at most.
constexpr std::size_t kMaximumHeader = 64 * 1024;
constexpr std::size_t kMaximumBody = 64u << 20;
// Applies to each wait, not to the whole request: a client that keeps sending starts it anew with
// every piece.
constexpr int kIdleMilliseconds = 5000;

std::string trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return std::string(text.substr(begin, end - begin));
}

std::string lower(std::string text) {
    // Through unsigned char, because std::tolower is undefined for negative values, which bytes
    // above 127 can be.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

const char* reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    default:
        // Other statuses, such as 500, get this word; clients go by the number.
        return "Error";
    }
}

// Also true when the peer has hung up; the recv that follows then reports the end.
bool waitReadable(int fd) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, kIdleMilliseconds) > 0;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a vanished
        // client into an error result; otherwise SIGPIPE could end the test process.
        const ssize_t count = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

// Gives nothing when the client stalls, closes early, exceeds a limit or sends a malformed request
// line; run then drops the connection without an answer.
std::optional<Request> readRequest(int fd) {
    std::string buffer;
    std::size_t headEnd = std::string::npos;
    char chunk[65536];
    // Searches the whole buffer each time, since the blank line may be split between two reads.
    while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
        if (buffer.size() > kMaximumHeader || !waitReadable(fd))
            return std::nullopt;
        const ssize_t count = ::recv(fd, chunk, sizeof chunk, 0);
        if (count <= 0)
            return std::nullopt;
        buffer.append(chunk, static_cast<std::size_t>(count));
    }
    Request request;
    request.rawHead = buffer.substr(0, headEnd);
    // The last read may have brought the start of the body along; those bytes must be kept.
    std::string rest = buffer.substr(headEnd + 4);
    std::size_t lineEnd = request.rawHead.find("\r\n");
    const std::string requestLine = request.rawHead.substr(0, lineEnd);
    const auto firstSpace = requestLine.find(' ');
    const auto secondSpace = requestLine.find(' ', firstSpace + 1);
    if (firstSpace == std::string::npos || secondSpace == std::string::npos)
        return std::nullopt;
    request.method = requestLine.substr(0, firstSpace);
    // For "GET /latest HTTP/1.1" the spaces are at 3 and 11, so the target is the 7 characters
    // from 4 on.
    request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    // Starts each line after the previous line break. The head was cut before its final break, so
    // the last header runs to the end of the text.
    while (lineEnd != std::string::npos && lineEnd < request.rawHead.size()) {
        const std::size_t start = lineEnd + 2;
        lineEnd = request.rawHead.find("\r\n", start);
        const std::string line = request.rawHead.substr(
            start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const auto colon = line.find(':');
        if (colon != std::string::npos)
            request.headers.emplace_back(lower(line.substr(0, colon)), line.substr(colon + 1));
    }
    // Without a Content-Length the body counts as empty.
    std::size_t length = 0;
    if (const auto value = request.header("content-length"))
        length = std::stoull(*value);
    if (length > kMaximumBody)
        return std::nullopt;
    // libcurl can hold back a larger upload until it sees this interim answer. It is skipped when
    // the body has already arrived.
    if (request.header("expect") && lower(*request.header("expect")) == "100-continue" &&
        rest.size() < length)
        writeAll(fd, "HTTP/1.1 100 Continue\r\n\r\n");
    request.body = std::move(rest);
    while (request.body.size() < length) {
        if (!waitReadable(fd))
            return std::nullopt;
        const ssize_t count = ::recv(fd, chunk, sizeof chunk, 0);
        if (count <= 0)
            return std::nullopt;
        request.body.append(chunk, static_cast<std::size_t>(count));
    }
    // Only ever shortens: drops bytes received beyond the announced length.
    request.body.resize(length);
    return request;
}

void writeResponse(int fd, const Response& response, const std::atomic<bool>& stopping) {
    // A declaredLength replaces the true size here only; the body below is sent as it is, and the
    // close that follows cuts the answer short.
    std::string head =
        "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) +
        "\r\nContent-Type: " + response.contentType + "\r\nContent-Length: " +
        std::to_string(response.declaredLength.value_or(response.body.size())) + "\r\n";
    for (const std::string& header : response.extraHeaders)
        head += header + "\r\n";
    head += "Connection: close\r\n\r\n";
    if (!writeAll(fd, head))
        return;
    if (response.chunkSize == 0) {
        writeAll(fd, response.body);
        return;
    }
    std::string_view rest = response.body;
    // The flag is checked between pieces so that destroying the server does not wait for the rest
    // of a slow body.
    while (!rest.empty() && !stopping) {
        const std::string_view piece = rest.substr(0, response.chunkSize);
        if (!writeAll(fd, piece))
            return;
        rest.remove_prefix(piece.size());
        std::this_thread::sleep_for(response.pauseAfterChunk);
    }
}

} // namespace

std::optional<std::string> LoopbackHttpServer::Request::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (key == name)
            return trim(value);
    }
    return std::nullopt;
}

// Lives on the heap, so the thread's pointer to it stays valid for as long as the server exists.
struct LoopbackHttpServer::State {
    Handler handler;
    ov::FileDescriptor listener;
    ov::FileDescriptor wakeRead;
    ov::FileDescriptor wakeWrite;
    int port = 0;
    // Atomic because the destroying thread sets it while the server thread may be reading it.
    std::atomic<bool> stopping{false};
    std::thread thread;

    void run();
};

void LoopbackHttpServer::State::run() {
    for (;;) {
        pollfd entries[2] = {{listener.get(), POLLIN, 0}, {wakeRead.get(), POLLIN, 0}};
        // An interrupted wait leaves both results at 0, so the loop simply goes round again.
        if (::poll(entries, 2, 1000) < 0 && errno != EINTR)
            return;
        // Looked at before the listener, so a shutdown wins over a connection that is already
        // waiting.
        if (entries[1].revents != 0)
            return;
        if (!(entries[0].revents & POLLIN))
            continue;
        const ov::FileDescriptor connection(
            ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection.isOpen())
            continue;
        if (const auto request = readRequest(connection.get()))
            writeResponse(connection.get(), handler(*request), stopping);
    }
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler) : m_state(std::make_unique<State>()) {
    m_state->handler = std::move(handler);
    m_state->listener = ov::FileDescriptor(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int listener = m_state->listener.get();
    // The port stays 0, which lets the system pick a free one; getsockname then puts the chosen
    // port into the same structure.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int pipeEnds[2];
    // Evaluation stops at the first failure, so errno still belongs to the call that failed.
    if (listener < 0 ||
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 16) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("loopback HTTP server: ") + std::strerror(errno));
    }
    m_state->wakeRead = ov::FileDescriptor(pipeEnds[0]);
    m_state->wakeWrite = ov::FileDescriptor(pipeEnds[1]);
    m_state->port = ntohs(address.sin_port);
    // Started last, when all that run uses is in place. A client that connects earlier waits in
    // the listen queue.
    m_state->thread = std::thread([state = m_state.get()] { state->run(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    // The flag ends an answer being sent in pieces, the byte ends the wait in poll. If the thread
    // is busy, the byte stays in the pipe until its next wait. The join can still take as long as
    // the current request does.
    m_state->stopping = true;
    (void)::write(m_state->wakeWrite.get(), "x", 1);
    m_state->thread.join();
}

int LoopbackHttpServer::port() const {
    return m_state->port;
}

std::string LoopbackHttpServer::origin() const {
    return "http://127.0.0.1:" + std::to_string(m_state->port);
}

} // namespace cw::testing
