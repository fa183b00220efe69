/*
 * Runs downloads and plain requests against a real HTTP server inside the test process, so no
 * outside network is needed. Each test describes the server's behaviour in a lambda, makes the
 * request and checks the outcome. The download tests share a fixture that gives each its own
 * temporary folder and a request writing into it, so an empty folder afterwards proves that no
 * file was left behind. Server handlers run on the server's thread and therefore only read what
 * they capture.
 */
#include "platform/http/file_download.h"
#include "platform/http/tests/loopback_http_server.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace {

using cw::http::DownloadRequest;
using cw::http::DownloadResult;
using cw::http::HttpError;
using cw::http::HttpErrorCode;
using cw::testing::LoopbackHttpServer;
namespace fs = std::filesystem;

// The folder exists before the test body runs and is removed with all its contents afterwards,
// even if an expectation failed.
class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep test processes running at the same time out of each
        // other's folders.
        m_folder = fs::temp_directory_path() /
                   ("cw-http-test-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a folder left by an aborted run could otherwise make
        // folderIsEmpty fail.
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // The callback captures the fixture, so the request must not outlive the test. It keeps a copy
    // of the answer in m_seen, which stays at its defaults if the callback is never called.
    DownloadRequest requestFor(const std::string& url) {
        DownloadRequest request;
        request.url = url;
        request.chooseFile = [this](const cw::http::DownloadResponse& response) {
            m_seen = response;
            return std::optional<fs::path>(m_folder / response.suggestedFileName);
        };
        return request;
    }

    [[nodiscard]] bool folderIsEmpty() const { return fs::is_empty(m_folder); }

    fs::path m_folder;
    cw::http::DownloadResponse m_seen;
};

// A file that cannot be opened reads as empty text, so a comparison with a body fails instead of
// throwing.
std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Covers the whole successful path: one redirect, then 200000 bytes sent in four pieces of 50000.
TEST_F(DownloadTest, StoresTheBodyAndReportsProgressAfterARedirect) {
    const std::string body(200000, 'x');
    LoopbackHttpServer server([&](const LoopbackHttpServer::Request& request) {
        LoopbackHttpServer::Response response;
        if (request.target == "/latest") {
            response.status = 302;
            // The escaped space shows that the suggested name comes from the final address and is
            // decoded: "App%20Name.zip" becomes "App Name.zip", and "latest" is not used.
            response.extraHeaders = {"Location: /files/App%20Name.zip"};
            return response;
        }
        response.contentType = "application/zip";
        response.body = body;
        response.chunkSize = 50000;
        return response;
    });
    DownloadRequest request = requestFor(server.origin() + "/latest");
    std::uint64_t lastReceived = 0;
    std::uint64_t lastExpected = 0;
    request.progress = [&](std::uint64_t received, std::uint64_t expected) {
        // Equal values are accepted, as the same count may be reported twice; only a step back is
        // wrong.
        EXPECT_GE(received, lastReceived);
        lastReceived = received;
        lastExpected = expected;
    };
    const DownloadResult result = cw::http::downloadToFile(request);
    EXPECT_EQ(result.outcome, DownloadResult::Outcome::stored);
    EXPECT_EQ(m_seen.suggestedFileName, "App Name.zip");
    EXPECT_EQ(m_seen.expectedLength, body.size());
    EXPECT_EQ(result.file, m_folder / "App Name.zip");
    EXPECT_EQ(contents(result.file), body);
    // The last report has to cover the whole body, not just come close to it.
    EXPECT_EQ(lastReceived, body.size());
    EXPECT_EQ(lastExpected, body.size());
}

// The 404 carries a body on purpose, so an empty folder shows that the error page was not saved as
// the archive.
TEST_F(DownloadTest, AnErrorStatusStoresNothing) {
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) {
        return LoopbackHttpServer::Response{404, "text/html", "<h1>not here</h1>"};
    });
    const DownloadResult result = cw::http::downloadToFile(requestFor(server.origin() + "/a.zip"));
    EXPECT_EQ(result.outcome, DownloadResult::Outcome::httpStatus);
    EXPECT_EQ(result.response.status, 404);
    EXPECT_TRUE(folderIsEmpty());
}

TEST_F(DownloadTest, ATruncatedBodyIsAnErrorAndLeavesNoFile) {
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) {
        LoopbackHttpServer::Response response{200, "application/zip", std::string(1000, 'z')};
        // 5000 bytes are announced but the connection closes after 1000. The status is 200, so
        // only the missing 4000 bytes can reveal the failure.
        response.declaredLength = 5000;
        return response;
    });
    try {
        (void)cw::http::downloadToFile(requestFor(server.origin() + "/a.zip"));
        FAIL() << "a truncated body was taken as whole";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.httpCode(), HttpErrorCode::transport);
    }
    EXPECT_TRUE(folderIsEmpty());
}

TEST_F(DownloadTest, CancelEndsTheTransferAndRemovesThePartialFile) {
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) {
        LoopbackHttpServer::Response response{200, "application/zip", std::string(400000, 'c')};
        // Forty pieces with 20 ms after each take about 800 ms, which leaves ample time for a
        // cancel raised after 20000 bytes to take effect before the body is complete.
        response.chunkSize = 10000;
        response.pauseAfterChunk = std::chrono::milliseconds(20);
        return response;
    });
    std::atomic<bool> cancel{false};
    DownloadRequest request = requestFor(server.origin() + "/a.zip");
    request.cancel = &cancel;
    request.progress = [&](std::uint64_t received, std::uint64_t) {
        if (received >= 20000)
            cancel = true;
    };
    const DownloadResult result = cw::http::downloadToFile(request);
    EXPECT_EQ(result.outcome, DownloadResult::Outcome::cancelled);
    EXPECT_TRUE(folderIsEmpty());
}

// The announced length is true and the status is 200, so the limit of 1000 is the only reason for
// this transfer of 70000 bytes to fail.
TEST_F(DownloadTest, ABodyOverTheLimitIsRefusedAndLeavesNoFile) {
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) {
        return LoopbackHttpServer::Response{200, "application/zip", std::string(70000, 'b')};
    });
    DownloadRequest request = requestFor(server.origin() + "/a.zip");
    request.maxBytes = 1000;
    try {
        (void)cw::http::downloadToFile(request);
        FAIL() << "the limit was ignored";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.httpCode(), HttpErrorCode::tooLarge);
    }
    EXPECT_TRUE(folderIsEmpty());
}

// The same request is sent twice. With the default of 0 redirects the 302 itself is the answer;
// with 3 allowed, the single hop to /new is followed and its body arrives.
TEST(HttpRequest, RedirectsAreFollowedOnlyWhenAllowed) {
    LoopbackHttpServer server([](const LoopbackHttpServer::Request& request) {
        if (request.target == "/old")
            return LoopbackHttpServer::Response{302, "text/plain", "", {"Location: /new"}};
        return LoopbackHttpServer::Response{200, "text/plain", "arrived"};
    });
    cw::http::HttpRequest request;
    request.url = server.origin() + "/old";
    EXPECT_EQ(cw::http::performHttpRequest(request).status, 302);
    request.maxRedirects = 3;
    const auto followed = cw::http::performHttpRequest(request);
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.body, "arrived");
}

} // namespace
