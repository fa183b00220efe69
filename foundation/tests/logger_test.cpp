/*
 * Checks the lines a logger writes to its file and what happens at the edges of its life. Text
 * goes through streams obtained from a logger, and each line carries a time, the stream's name and
 * the level. Creating a logger empties an existing file and throws if the file cannot be opened. A
 * stream may outlive its logger and then writes nothing, and several threads may log at once
 * without mixing their lines.
 */
#include "foundation/logger.h"
#include "foundation/ov_error.h"
#include "foundation/tests/temp_folder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

class LoggerTest : public ::testing::Test {
protected:
    static std::vector<std::string> lines(const fs::path& path) {
        std::ifstream in(path);
        std::vector<std::string> result;
        for (std::string line; std::getline(in, line);)
            result.push_back(line);
        return result;
    }

    ov::test::TempFolder m_folder{"logger"};
    // Initialised from m_folder, which has to stay declared above it because members are built in
    // declaration order.
    fs::path m_dir = m_folder.path();
};

TEST_F(LoggerTest, LinesCarryTheStreamAndLevelLabels) {
    const fs::path file = m_dir / "app.log";
    auto logger = ov::Logger::make(file);
    const auto main = logger->mainStream();
    const auto net = logger->stream("net");
    main.log("plain");
    main.log(ov::Logger::Level::info, "main info");
    net.log(ov::Logger::Level::notice, "connected");
    net.log(ov::Logger::Level::presentableError, "shown");
    net.log(ov::Logger::Level::error, "failed");
    net.log(ov::Logger::Level::verbose, "details");
    net.error(std::runtime_error("timed out"));

    // The main stream has an empty name, so its label starts with the dot, and a line without a
    // level has no dot at all. Both error levels share one label, while error() leaves the part
    // after the dot empty.
    const std::vector<std::string> expected = {
        "[] plain",          "[.Info] main info",  "[net.Notice] connected",
        "[net.Error] shown", "[net.Error] failed", "[net.Verbose] details",
        "[net.] timed out",
    };
    // The file is read while the logger is still alive, so a line has to reach the file by the
    // time log returns.
    const auto written = lines(file);
    ASSERT_EQ(written.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(std::regex_match(written[i], std::regex(R"(\d\d:\d\d:\d\d\.\d{4}: .*)")))
            << written[i];
        // The time takes 13 characters, as in 12:34:56.7890, and the colon and space two more, so
        // the label starts at index 15.
        EXPECT_EQ(written[i].substr(15), expected[i]) << "case " << i;
    }
}

TEST_F(LoggerTest, EachLoggerStartsTheFileAfresh) {
    const fs::path file = m_dir / "app.log";
    // The temporary stream closes at the end of the statement, so the old line is in the file
    // before the logger opens it.
    std::ofstream(file) << "old\n";
    auto first = ov::Logger::make(file);
    first->mainStream().log("one");
    auto second = ov::Logger::make(file);
    // The first logger still exists here, yet its line is gone: opening the file again empties it
    // whoever else has it open.
    EXPECT_TRUE(lines(file).empty());
    second->mainStream().log("two");
    ASSERT_EQ(lines(file).size(), 1u);
}

TEST_F(LoggerTest, FileThatCannotBeOpenedIsReported) {
    // The parent folder does not exist, and that makes the open fail.
    const fs::path file = m_dir / "missing" / "app.log";
    try {
        (void)ov::Logger::make(file);
        FAIL() << "expected an error";
    } catch (const ov::OVError& error) {
        EXPECT_EQ(error.subject(), file.string());
    }
    EXPECT_FALSE(fs::exists(file));
    // Without a file the logger only uses the system log.
    ov::Logger::make(std::nullopt)->mainStream().log("system log only");
}

TEST_F(LoggerTest, StreamOfAReleasedLoggerDoesNothing) {
    const fs::path file = m_dir / "app.log";
    auto logger = ov::Logger::make(file);
    const auto stream = logger->stream("late");
    // Releases the only owner. The stream must not keep the logger alive, and logging through it
    // must be harmless and leave no line.
    logger.reset();
    stream.log("nobody hears this");
    stream.error(std::runtime_error("nor this"));
    EXPECT_TRUE(lines(file).empty());
}

TEST_F(LoggerTest, LinesOfManyThreadsStayWhole) {
    const fs::path file = m_dir / "app.log";
    auto logger = ov::Logger::make(file);
    std::vector<std::thread> threads;
    const std::string payload(500, 'p');
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            const auto stream = logger->stream("t" + std::to_string(t));
            for (int i = 0; i < 100; ++i)
                stream.log(payload);
        });
    for (auto& thread : threads)
        thread.join();
    const auto written = lines(file);
    ASSERT_EQ(written.size(), 400u);
    // The pattern has to match the whole line, so a payload that is cut short or has another
    // thread's text inside it fails. One digit is enough for the threads t0 to t3.
    for (const auto& line : written)
        EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d\d:\d\d:\d\d\.\d{4}: \[t\d\] p{500})")));
}

} // namespace
