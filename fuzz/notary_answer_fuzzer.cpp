// Feeds arbitrary bytes, as the notary service's answers, to the notary client and the ticket
// lookup: they must refuse them with NotaryError, never crash.
//
// A server on this machine's loopback answers every request with the input: the first byte
// chooses the request and whether the answer is a success or an error status, the rest is the
// answer's body. Requests that would follow an address from the answer (the log) are not made,
// so the fuzzer never reaches beyond this machine.
#include "foundation/file_descriptor.h"
#include "platform/notary/notary_client.h"
#include "platform/notary/notary_error.h"
#include "platform/notary/tests/fake_notary_service.h"
#include "platform/notary/ticket_client.h"

#include <arpa/inet.h>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Answers each connection with the answer set last, then closes it.
class LoopbackAnswerer {
public:
    LoopbackAnswerer() {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(m_listener, 16);
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        std::thread([this] { serve(); }).detach();
    }

    [[nodiscard]] std::string url() const {
        return "http://127.0.0.1:" + std::to_string(m_port) + "/";
    }

    void setAnswer(int status, std::string body) {
        std::lock_guard lock(m_mutex);
        m_answer = "HTTP/1.1 " + std::to_string(status) +
                   " X\r\nContent-Type: application/json\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }

private:
    void serve() {
        while (true) {
            const ov::FileDescriptor connection(
                ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC));
            if (!connection.isOpen())
                continue;
            // The request's head and any body it has; the answer does not depend on them.
            std::string request;
            char buffer[4096];
            std::size_t bodyStart = std::string::npos;
            std::size_t expected = 0;
            while (true) {
                const ssize_t got = ::recv(connection.get(), buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(got));
                if (bodyStart == std::string::npos) {
                    const std::size_t end = request.find("\r\n\r\n");
                    if (end == std::string::npos)
                        continue;
                    bodyStart = end + 4;
                    const std::size_t field = request.find("Content-Length: ");
                    if (field != std::string::npos && field < end)
                        expected = std::stoul(request.substr(field + 16));
                }
                if (request.size() >= bodyStart + expected)
                    break;
            }
            std::string answer;
            {
                std::lock_guard lock(m_mutex);
                answer = m_answer;
            }
            for (std::size_t sent = 0; sent < answer.size();) {
                const ssize_t n = ::send(connection.get(), answer.data() + sent,
                                         answer.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<std::size_t>(n);
            }
        }
    }

    int m_listener = -1;
    int m_port = 0;
    std::mutex m_mutex;
    std::string m_answer;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static LoopbackAnswerer answerer;
    static const cw::testing::TestApiKey testKey = cw::testing::TestApiKey::generate();
    static const cw::notary::ApiKey key{testKey.keyId, testKey.issuerId, testKey.privateKeyPem};
    if (size == 0)
        return 0;
    const std::uint8_t choice = data[0];
    const int statuses[] = {200, 200, 200, 401, 404, 500};
    answerer.setAnswer(statuses[(choice >> 4) % 6],
                       std::string(reinterpret_cast<const char*>(data) + 1, size - 1));

    cw::notary::NotarySettings settings;
    settings.notaryBaseUrl = answerer.url();
    settings.ticketLookupUrl = answerer.url() + "lookup";
    cw::notary::NotaryClient client(settings, key);
    try {
        switch (choice % 4) {
        case 0:
            (void)client.createSubmission("Fuzz.pkg", std::string(64, 'a'));
            break;
        case 1:
            (void)client.submissionInfo("2efe2717-52ef-43a5-96dc-0797e4ca1041");
            break;
        case 2:
            (void)client.history();
            break;
        default:
            (void)cw::notary::lookUpTicket(settings, "2/1/" + std::string(40, 'a'));
            break;
        }
    } catch (const cw::notary::NotaryError&) {
    }
    return 0;
}
