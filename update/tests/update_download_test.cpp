/*
 * Runs OVUpdate downloads against a loopback HTTP server and checks the callbacks, the update's
 * state and the files in the updater's cache folder. A test sets the server's answer with serve(),
 * builds an update with updateAt() and passes it to download(), which turns the main queue until
 * the completion has come. serve() has to come first, since the handler calls whatever function is
 * stored. The answer is shared with the server's handler and therefore guarded by a mutex.
 */
#include "foundation/main_queue.h"
#include "platform/http/tests/loopback_http_server.h"
#include "update/tests/update_test_environment.h"
#include "update/update.h"
#include "update/updater.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <mutex>

namespace {

using cw::testing::LoopbackHttpServer;
using namespace std::chrono;
namespace fs = std::filesystem;

class UpdateDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ov::test::resetUpdateState();
        m_server = std::make_unique<LoopbackHttpServer>(
            [this](const LoopbackHttpServer::Request& request) {
                // Held while the answer is produced, so an answer function must not call serve():
                // the mutex is not recursive and would deadlock.
                std::lock_guard lock(m_mutex);
                ++m_requests;
                return m_answer(request);
            });
    }

    void
    serve(std::function<LoopbackHttpServer::Response(const LoopbackHttpServer::Request&)> answer) {
        std::lock_guard lock(m_mutex);
        m_answer = std::move(answer);
    }

    // The address takes its origin from the running server. The build goes into version and turns
    // up again in the archive's file name.
    std::shared_ptr<ov::OVUpdate> updateAt(const std::string& path, const std::string& build) {
        auto update = std::make_shared<ov::OVUpdate>();
        update->version = build;
        update->fileURL = m_server->origin() + path;
        return update;
    }

    struct Run {
        bool done = false;
        std::optional<ov::OVError> error;
        std::vector<double> progress;
    };

    // Downloads and runs the main queue until the download ends.
    Run download(ov::OVUpdate& update, const std::function<void(double)>& onProgress = {}) {
        Run run;
        update.downloadWithProgress(
            [&](double value) {
                run.progress.push_back(value);
                if (onProgress)
                    onProgress(value);
            },
            [&](const std::optional<ov::OVError>& error) {
                run.error = error;
                run.done = true;
            });
        // The callbacks are delivered through the main queue, so this thread has to run it; merely
        // blocking here would keep them from arriving.
        EXPECT_TRUE(ov::test::runMainQueueUntil([&] { return run.done; }));
        return run;
    }

    static fs::path cacheFolder() {
        return ov::OVUpdater::sharedUpdater().updateCacheDirectoryFilePath();
    }

    std::mutex m_mutex;
    int m_requests = 0;
    std::function<LoopbackHttpServer::Response(const LoopbackHttpServer::Request&)> m_answer;
    // Declared last and so destroyed first, while the mutex and the answer that its handler uses
    // still exist.
    std::unique_ptr<LoopbackHttpServer> m_server;
};

TEST_F(UpdateDownloadTest, StoresTheArchiveUnderItsBuildAndReportsProgress) {
    // 300000 bytes in chunks of 30000 make ten chunks. With 25 ms after each, the transfer takes
    // about a quarter of a second, long enough for progress below 1.0 to be seen.
    const std::string body(300000, 'a');
    serve([&](const LoopbackHttpServer::Request&) {
        LoopbackHttpServer::Response response{200, "application/zip", body};
        response.chunkSize = 30000;
        response.pauseAfterChunk = milliseconds(25);
        return response;
    });
    // Older leftovers in the cache folder go.
    ov::test::writeFile(ov::OVUpdater::sharedUpdater().preparedUpdateCacheDirectory() / "Old.app/x",
                        "old");
    // The trailing .txt is not part of the stored name: App.zip.txt with build 123 becomes "App -
    // 123.zip".
    auto update = updateAt("/files/App.zip.txt", "123");
    const Run run = download(*update);
    EXPECT_FALSE(run.error);
    EXPECT_TRUE(update->isDownloaded());
    EXPECT_FALSE(update->isDownloading());
    EXPECT_EQ(update->downloadPath(), cacheFolder() / "App - 123.zip");
    EXPECT_EQ(ov::test::readFile(cacheFolder() / "App - 123.zip"), body);
    EXPECT_FALSE(fs::exists(cacheFolder() / "Old.app"));
    EXPECT_EQ(update->downloadSize(), body.size());
    ASSERT_GE(run.progress.size(), 2u);
    EXPECT_LT(run.progress.front(), 1.0);
    // Exactly 1.0, not nearly: the last report has to stand for the complete file.
    EXPECT_EQ(run.progress.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(run.progress.begin(), run.progress.end()));

    // Already downloaded: nothing happens, no callback.
    bool called = false;
    update->downloadWithProgress([&](double) { called = true; },
                                 [&](const auto&) { called = true; });
    // Proves that nothing is called: there is no event for "never", so the main queue runs for
    // a short while to give a stray callback its chance.
    ov::MainQueue::runFor(milliseconds(50));
    EXPECT_FALSE(called);
}

TEST_F(UpdateDownloadTest, ACompleteEarlierDownloadIsUsedAgainOnlyWhenItsChecksumMatches) {
    const std::string body(5000, 'b');
    serve([&](const LoopbackHttpServer::Request&) {
        return LoopbackHttpServer::Response{200, "application/gzip", body};
    });
    EXPECT_FALSE(download(*updateAt("/App.tar.gz", "7")).error);
    // The double extension stays whole behind the build: "App - 7.tar.gz", not "App.tar - 7.gz".
    const fs::path file = cacheFolder() / "App - 7.tar.gz";
    ASSERT_TRUE(fs::exists(file));

    // Same length, other bytes: downloaded again, not used.
    ov::test::writeFile(file, std::string(5000, 'X'));
    auto again = updateAt("/App.tar.gz", "7");
    EXPECT_FALSE(download(*again).error);
    EXPECT_EQ(ov::test::readFile(file), body);

    // Untouched since it was completed: used as it is.
    const auto modified = fs::last_write_time(file);
    auto third = updateAt("/App.tar.gz", "7");
    EXPECT_FALSE(download(*third).error);
    EXPECT_TRUE(third->isDownloaded());
    EXPECT_EQ(fs::last_write_time(file), modified);
}

TEST_F(UpdateDownloadTest, FailedDownloadsAreErrorsAndLeaveNoArchive) {
    struct Case {
        const char* name;
        LoopbackHttpServer::Response response;
        const char* description;
    };
    LoopbackHttpServer::Response truncated{200, "application/zip", std::string(1000, 't')};
    // Announces 100000 bytes but sends 1000, so the connection ends before the body is complete.
    truncated.declaredLength = 100000;
    const Case cases[] = {
        {"not found",
         {404, "text/html", "<h1>Not found</h1>"},
         "The update could not be downloaded."},
        {"server error", {500, "text/html", "oops"}, "The update could not be downloaded."},
        {"truncated", truncated, nullptr},
    };
    for (const Case& c : cases) {
        // The answer refers to the loop's case; that holds because the download ends within the
        // pass and the next pass replaces the answer.
        serve([&](const LoopbackHttpServer::Request&) { return c.response; });
        auto update = updateAt("/App.zip", "9");
        const Run run = download(*update);
        ASSERT_TRUE(run.error) << c.name;
        // The truncated case has no expected text; there it is enough that an error is reported.
        if (c.description) {
            EXPECT_EQ(run.error->description(), c.description) << c.name;
        }
        EXPECT_FALSE(update->isDownloaded()) << c.name;
        EXPECT_FALSE(update->downloadPath()) << c.name;
        // Progress goes back to zero even where some bytes had arrived, as in the truncated case.
        EXPECT_EQ(update->downloadProgress(), 0.0) << c.name;
        EXPECT_FALSE(fs::exists(cacheFolder() / "App - 9.zip")) << c.name;
    }
}

TEST_F(UpdateDownloadTest, CancelEndsWithoutAnErrorAndWithoutAFile) {
    serve([](const LoopbackHttpServer::Request&) {
        // 2000000 bytes in chunks of 20000 with 20 ms between them take about two seconds, so the
        // cancel at the first progress report comes while the body is still on its way.
        LoopbackHttpServer::Response response{200, "application/zip", std::string(2000000, 'c')};
        response.chunkSize = 20000;
        response.pauseAfterChunk = milliseconds(20);
        return response;
    });
    auto update = updateAt("/App.zip", "10");
    // Cancels from inside the progress callback. The completion must still come, without an error,
    // or download() would wait in vain.
    const Run run = download(*update, [&](double) { update->cancelDownload(); });
    EXPECT_FALSE(run.error);
    EXPECT_FALSE(update->isDownloaded());
    EXPECT_FALSE(update->isDownloading());
    EXPECT_FALSE(fs::exists(cacheFolder() / "App - 10.zip"));
}

TEST_F(UpdateDownloadTest, AForeignCacheFolderIsNotUsed) {
    serve([](const LoopbackHttpServer::Request&) {
        return LoopbackHttpServer::Response{200, "application/zip", "zip"};
    });
    const fs::path folder = ov::OVUpdater::sharedUpdater().preparedUpdateCacheDirectory();
    // Opens the folder to every account, which is enough for the updater to refuse it, although
    // the server would answer normally.
    fs::permissions(folder, fs::perms::all);
    auto update = updateAt("/App.zip", "11");
    const Run run = download(*update);
    EXPECT_TRUE(run.error);
    EXPECT_FALSE(fs::exists(folder / "App - 11.zip"));
    // Restored because the folder outlives the test and would make later downloads fail as well.
    fs::permissions(folder, fs::perms::owner_all);
}

} // namespace
