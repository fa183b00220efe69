/*
 * Checks the OVLog functions against real files in a temporary folder and against a capturing sink
 * that stands in for syslog(3). A typical test sets the levels, starts a file, logs a few messages
 * and compares what it reads back with the exact messages expected. Files are usually read while
 * still started, so these checks also require a line to have reached the file by the time OVLog
 * returns. The level, the user-data switch, the sink and the captured messages are shared by the
 * whole process, so the fixture resets them around each test and two tests must not run at once in
 * one process.
 */
#include "logging/ov_log.h"
#include "logging/system_log.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <syslog.h>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Guards gCaptured, since a message can be logged from a thread other than the one reading the
// list.
std::mutex gCapturedMutex;
std::vector<std::pair<int, std::string>> gCaptured;

// Copies the text into a std::string, so the captured entry does not depend on the message pointer
// after the call.
void captureSystemLog(int priority, const char* message) {
    std::lock_guard guard(gCapturedMutex);
    gCaptured.emplace_back(priority, message);
}

// Each test starts from the library's initial settings, with the system log captured and a
// private folder for its files.
class OVLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so the template has to be a writable
        // string; afterwards templ holds the folder's real name.
        std::string templ = (fs::temp_directory_path() / "ov-log-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        m_dir = templ;
        OVLogSetLevel(2);
        OVLogSetAllowUserData(false);
        m_previousSink = ov::setSystemLogSink(&captureSystemLog);
        // Messages captured by the previous test are still in the list, and tests that compare the
        // whole list would fail on them.
        std::lock_guard guard(gCapturedMutex);
        gCaptured.clear();
    }

    void TearDown() override {
        // Files are stopped before their folder is removed. A test may already have stopped one of
        // these paths itself; the extra stop then finds nothing to end.
        for (const std::string& path : m_started)
            OVLogStopWritingToFile(path.c_str());
        ov::setSystemLogSink(m_previousSink);
        OVLogSetLevel(2);
        OVLogSetAllowUserData(false);
        fs::remove_all(m_dir);
    }

    // Starts a file in the test's folder and notes it for TearDown. It uses EXPECT because the
    // ASSERT macros return without a value and so cannot be used in a function that returns a
    // string. Tests that expect a start to fail call the library directly.
    std::string start(const std::string& name, int64_t level, bool truncate = true) {
        const std::string path = (m_dir / name).string();
        EXPECT_TRUE(OVLogStartWritingToFile(path.c_str(), level, truncate));
        m_started.push_back(path);
        return path;
    }

    // Reads the raw bytes, so that tests can count line feeds exactly. A file that cannot be
    // opened reads as an empty string.
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    static std::vector<std::string> lines(const std::string& path) {
        std::vector<std::string> result;
        std::istringstream in(read(path));
        // getline drops the line feed and yields no extra entry for the last one, while blank
        // lines stay as empty strings: "\n\na\n" gives "", "" and "a".
        for (std::string line; std::getline(in, line);)
            result.push_back(line);
        return result;
    }

    // The messages of the lines in a file, in order ("m3" for a message logged as "m%d", 3).
    static std::vector<std::string> messages(const std::string& path) {
        std::vector<std::string> result;
        for (const std::string& line : lines(path)) {
            // The first "] " closes the label, so for "logging_tests[Error ] m1" the message is
            // "m1". Lines without it, such as the blank ones written when a file is started
            // without truncation, are skipped.
            const auto end = line.find("] ");
            if (end != std::string::npos)
                result.push_back(line.substr(end + 2));
        }
        return result;
    }

    // Returns a copy made under the lock, so a test can examine it while later messages are still
    // being captured.
    static std::vector<std::pair<int, std::string>> captured() {
        std::lock_guard guard(gCapturedMutex);
        return gCaptured;
    }

    fs::path m_dir;
    std::vector<std::string> m_started;
    ov::SystemLogSink m_previousSink = nullptr;
};

// Builds the texts expected from logging "m%d" at each level: names({-2, 1}) gives "m-2" and "m1".
std::vector<std::string> names(std::initializer_list<int> levels) {
    std::vector<std::string> result;
    for (int level : levels)
        result.push_back("m" + std::to_string(level));
    return result;
}

// File level 100 admits even 42, so the labels of levels without a name can be checked too: these
// get five spaces. The expected lines contain the process name, so the test program has to be
// called logging_tests.
TEST_F(OVLogTest, FileLinesCarryTimeProcessLabelAndMessage) {
    const std::string path = start("format.log", 100);
    const std::vector<std::pair<int64_t, std::string>> cases = {
        {-3, "     "}, {-1, "Always"}, {1, "Error "},  {2, "Warn  "}, {3, "Notice"},
        {4, "Info  "}, {5, "Debug "},  {6, "Verbose"}, {7, "     "},  {42, "     "},
    };
    // The level is an int64_t, but %d reads an int from the variable arguments, hence the cast.
    for (const auto& [level, label] : cases)
        OVLog(level, "message %d with %s", static_cast<int>(level), "argument");

    const std::vector<std::string> written = lines(path);
    // Stops the test here on a mismatch, because the loop below indexes both lists with the same
    // i.
    ASSERT_EQ(written.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string expected = "logging_tests[" + cases[i].second + "] message " +
                                     std::to_string(cases[i].first) + " with argument";
        EXPECT_TRUE(std::regex_match(written[i], std::regex(R"(\d\d:\d\d:\d\d\.\d{4}: .*)")))
            << "case " << i << ": " << written[i];
        // The time prefix is 15 characters long: eight for hh:mm:ss, one for the point, four
        // digits, then a colon and a space. What follows must match exactly.
        EXPECT_EQ(written[i].substr(15), expected) << "case " << i;
    }
    // lines() cannot tell whether the last line was ended, so the final line feed is checked on
    // the raw text.
    EXPECT_EQ(read(path).back(), '\n');
}

// A file level of -2 means that the file follows the global level; other values stand on their
// own, whatever the global level is. Messages at -2 and -1 pass in each case, even with file level
// 0, and messages at 0 pass in none.
TEST_F(OVLogTest, EachFileReceivesTheLevelsItsOwnLevelAdmits) {
    struct Case {
        int64_t fileLevel;
        int64_t globalLevel;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {6, 2, names({-2, -1, 1, 2, 3, 4, 5, 6})},
        {1, 6, names({-2, -1, 1})},
        {-2, 2, names({-2, -1, 1, 2})},
        {-2, 4, names({-2, -1, 1, 2, 3, 4})},
        {-2, -1, names({-2, -1})},
        {0, 6, names({-2, -1})},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        OVLogSetLevel(cases[i].globalLevel);
        const std::string path = start("levels" + std::to_string(i) + ".log", cases[i].fileLevel);
        // Runs one past the highest named level: with file level 6 the message "m7" must be
        // missing, and so must "m0".
        for (int level = -2; level <= 7; ++level)
            OVLog(level, "m%d", level);
        // Ends this case's file so that it takes no messages from the next one, which uses a file
        // and levels of its own.
        OVLogStopWritingToFile(path.c_str());
        EXPECT_EQ(messages(path), cases[i].expected)
            << "case " << i << ": file level " << cases[i].fileLevel << ", global level "
            << cases[i].globalLevel;
    }
}

// A level is on exactly when a message of it would reach the system log or a file, so callers
// can skip making costly arguments for nobody.
TEST_F(OVLogTest, ALevelIsOnWhenTheSystemLogOrAFileWouldTakeIt) {
    OVLogSetLevel(2);
    // Asks about each level from -2 to 7 and collects those that are on, so one comparison covers
    // the levels that must be off as well.
    const auto enabled = [] {
        std::vector<int> levels;
        for (int level = -2; level <= 7; ++level)
            if (OVLogIsEnabled(level))
                levels.push_back(level);
        return levels;
    };
    EXPECT_EQ(enabled(), (std::vector<int>{-2, -1, 1, 2}));
    // The global level is still 2, so levels 3 to 5 are on only because of this file.
    const std::string path = start("enabled.log", 5);
    EXPECT_EQ(enabled(), (std::vector<int>{-2, -1, 1, 2, 3, 4, 5}));
    OVLogStopWritingToFile(path.c_str());
    // With the file stopped and the global level at 0, just the negative levels remain on.
    OVLogSetLevel(0);
    EXPECT_EQ(enabled(), (std::vector<int>{-2, -1}));
}

// The global level is looked up for each message, not fixed when the file is started. A level-4
// message is refused at global level 2, taken at 4 and refused again at 3.
TEST_F(OVLogTest, FileAtFollowingLevelTracksEachChangeOfTheGlobalLevel) {
    const std::string path = start("follow.log", -2);
    OVLog(4, "before");
    OVLogSetLevel(4);
    OVLog(4, "after");
    OVLogSetLevel(3);
    OVLog(4, "lowered");
    EXPECT_EQ(messages(path), std::vector<std::string>{"after"});
}

// The system log gets the message alone, without time, process or label. At the initial level 2
// the loop leaves m-2, m-1, m1 and m2; raising the level to 7 lets "seven" through, but a message
// at level 0 is still dropped.
TEST_F(OVLogTest, SystemLogGetsBareMessagesUpToTheGlobalLevel) {
    for (int level = -2; level <= 7; ++level)
        OVLog(level, "m%d", level);
    OVLogSetLevel(7);
    OVLog(7, "seven");
    OVLog(0, "never");

    const std::vector<std::pair<int, std::string>> expected = {
        {LOG_NOTICE, "m-2"}, {LOG_ERR, "m-1"},     {LOG_ERR, "m1"},
        {LOG_WARNING, "m2"}, {LOG_DEBUG, "seven"},
    };
    EXPECT_EQ(captured(), expected);
}

// Levels 5 and 6 share LOG_DEBUG, as syslog has no priority below it.
TEST_F(OVLogTest, SystemLogPrioritiesFollowTheLevelNames) {
    OVLogSetLevel(6);
    for (int level = 3; level <= 6; ++level)
        OVLog(level, "m%d", level);
    const std::vector<std::pair<int, std::string>> expected = {
        {LOG_NOTICE, "m3"}, {LOG_INFO, "m4"}, {LOG_DEBUG, "m5"}, {LOG_DEBUG, "m6"}};
    EXPECT_EQ(captured(), expected);
}

TEST_F(OVLogTest, FinishedMessageIsNeverReadAsAFormat) {
    const std::string path = start("swift.log", 6);
    // Were this text used as a printf format, %s and %n would each take an argument that was never
    // passed. It has to arrive in the file unchanged.
    OVLog_swift(5, "100% done %s %n");
    EXPECT_EQ(messages(path), std::vector<std::string>{"100% done %s %n"});
}

TEST_F(OVLogTest, StartingWithoutTruncationSetsNewLinesApart) {
    // A new file: six line feeds, then the first line.
    const std::string fresh = start("fresh.log", 6, false);
    OVLog(1, "first");
    const std::string freshText = read(fresh);
    EXPECT_EQ(freshText.substr(0, 6), "\n\n\n\n\n\n");
    EXPECT_NE(freshText.find("] first\n", 6), std::string::npos);
    // The first line feed after the opening six is the last character of the file, so exactly one
    // line was written and nothing separates it from those six.
    EXPECT_EQ(freshText.find('\n', 6), freshText.size() - 1);

    // An existing file keeps its contents; the new lines come after six line feeds.
    const std::string existing = (m_dir / "existing.log").string();
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the library opens it.
    std::ofstream(existing) << "old line\n";
    ASSERT_TRUE(OVLogStartWritingToFile(existing.c_str(), 6, false));
    m_started.push_back(existing);
    // Seven line feeds in all: the old line's own and the six added. Nothing has been logged yet,
    // so they are written by the start itself.
    EXPECT_EQ(read(existing), "old line\n\n\n\n\n\n\n");
}

TEST_F(OVLogTest, StartingWithTruncationEmptiesTheFile) {
    const std::string path = (m_dir / "truncated.log").string();
    std::ofstream(path) << "old line\n";
    ASSERT_TRUE(OVLogStartWritingToFile(path.c_str(), 6, true));
    m_started.push_back(path);
    // Read before any message is logged: the old contents go at the start, not at the first line,
    // and no separating line feeds are added.
    EXPECT_EQ(read(path), "");
    OVLog(2, "new");
    EXPECT_EQ(messages(path), std::vector<std::string>{"new"});
    EXPECT_NE(read(path).front(), '\n');
}

// Starts of one path are counted, so each needs its own stop. While both are active the file
// admits what either start admits, and "error", which both admit, still appears once.
TEST_F(OVLogTest, StartingAFileTwiceWritesEachLineOnceUntilBothStartsAreStopped) {
    const std::string path = (m_dir / "twice.log").string();
    ASSERT_TRUE(OVLogStartWritingToFile(path.c_str(), 1, true));
    ASSERT_TRUE(OVLogStartWritingToFile(path.c_str(), 5, true));
    OVLog(1, "error");
    OVLog(5, "debug");
    OVLogStopWritingToFile(path.c_str()); // ends the level-5 start
    // One start at level 1 is left: it takes this message but not the level-5 one that follows.
    OVLog(1, "still open");
    OVLog(5, "no longer admitted");
    OVLogStopWritingToFile(path.c_str());
    OVLog(1, "closed");
    EXPECT_EQ(messages(path), (std::vector<std::string>{"error", "debug", "still open"}));
}

// The stop must neither end the file that is started nor create the one it names.
TEST_F(OVLogTest, StoppingAFileThatWasNeverStartedChangesNothing) {
    const std::string path = start("kept.log", 6);
    const std::string other = (m_dir / "other.log").string();
    OVLogStopWritingToFile(other.c_str());
    OVLog(2, "kept");
    EXPECT_EQ(messages(path), std::vector<std::string>{"kept"});
    EXPECT_FALSE(fs::exists(other));
}

// The parent folder does not exist and is not created, so the open fails. The failure has to show
// up both as a false result and as a single LOG_ERR message that contains the path.
TEST_F(OVLogTest, FileThatCannotBeOpenedIsReportedAndNotStarted) {
    const std::string path = (m_dir / "missing-folder" / "app.log").string();
    EXPECT_FALSE(OVLogStartWritingToFile(path.c_str(), 6, false));
    const auto reports = captured();
    // The checks below read reports[0], so the test must end here if nothing was captured.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, LOG_ERR);
    EXPECT_NE(reports[0].second.find(path), std::string::npos) << reports[0].second;
    OVLog(2, "goes nowhere"); // must not crash or create the file
    EXPECT_FALSE(fs::exists(path));
}

// Two threads log 500 lines each to one file. The lines may interleave in any order, but none may
// be lost, split or mixed with another.
TEST_F(OVLogTest, LinesOfTwoThreadsStayWhole) {
    const std::string path = start("threads.log", 6);
    // At 2000 characters, a line written in several pieces would be likely to show the other
    // thread's text in between.
    const std::string longText(2000, 'x');
    constexpr int kLines = 500;
    auto writer = [&](char tag) {
        for (int i = 0; i < kLines; ++i)
            OVLog(2, "%c %d %s", tag, i, longText.c_str());
    };
    std::thread a(writer, 'a');
    std::thread b(writer, 'b');
    a.join();
    b.join();

    // The next number expected from each thread, 'a' first. Within one thread the lines must keep
    // the order in which they were logged, so a line that is missing or out of place breaks the
    // comparison.
    int next[2] = {0, 0};
    const std::vector<std::string> written = messages(path);
    ASSERT_EQ(written.size(), 2u * kLines);
    for (const std::string& message : written) {
        const int which = message[0] == 'a' ? 0 : 1;
        EXPECT_EQ(message, std::string(1, message[0]) + " " + std::to_string(next[which]++) + " " +
                               longText);
    }
}

// Redaction keeps the kind of a value and, for arrays and dictionaries, its entry count. Strings
// become a hash, so equal strings can still be matched across log lines, and other values show
// their type name.
TEST_F(OVLogTest, UserDataIsRedactedUnlessAllowed) {
    const OVLogValue null{OVLogValueKindNull, nullptr, 0, nullptr};
    const OVLogValue array{OVLogValueKindArray, "(1, 2, 3)", 3, nullptr};
    const OVLogValue emptyArray{OVLogValueKindArray, "()", 0, nullptr};
    const OVLogValue dict{OVLogValueKindDictionary, "{a = 1}", 1, nullptr};
    const OVLogValue text{OVLogValueKindString, "hello", 0, nullptr};
    const OVLogValue number{OVLogValueKindOther, "42", 0, "NSNumber"};
    const std::vector<std::pair<const OVLogValue*, std::string>> cases = {
        {nullptr, "<nil>"},
        {&null, "<nil>"},
        {&array, "<private array 3 entries>"},
        {&emptyArray, "<private array 0 entries>"},
        {&dict, "<private dict 1 entries>"},
        {&text, "<private string 4f9f2cab>"}, // FNV-1a of "hello"
        {&number, "<private NSNumber>"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        char* result = OVLogUserData(cases[i].first);
        // Building a std::string from a null pointer is undefined, so a null result must end the
        // test first.
        ASSERT_NE(result, nullptr) << "case " << i;
        EXPECT_EQ(std::string(result), cases[i].second) << "case " << i;
        // The caller owns the returned text and releases it with free().
        std::free(result);
    }

    OVLogSetAllowUserData(true);
    EXPECT_TRUE(OVLogGetAllowUserData());
    // Once user data is allowed, a missing or null value gives a null pointer instead of "<nil>",
    // so callers must be ready for both forms.
    EXPECT_EQ(OVLogUserData(nullptr), nullptr);
    EXPECT_EQ(OVLogUserData(&null), nullptr);
    for (const OVLogValue* value : {&array, &dict, &text, &number}) {
        char* result = OVLogUserData(value);
        EXPECT_EQ(std::string(result), value->text);
        std::free(result);
    }
}

// The result is a separate error that keeps the domain, the code and the order of the entries.
// Only the values under listed keys are replaced, and a listed key that the error lacks, like
// "absent", adds no entry.
TEST_F(OVLogTest, UserDataErrorRedactsOnlyTheListedKeys) {
    const OVLogUserInfoEntry info[] = {
        {"path", {OVLogValueKindString, "/Users/someone/secret", 0, nullptr}},
        {"files", {OVLogValueKindArray, "(a, b)", 2, nullptr}},
        {"reason", {OVLogValueKindString, "disk full", 0, nullptr}},
    };
    const OVLogError error{"com.example.domain", 7, info, 3};
    const char* keys[] = {"path", "files", "absent"};

    OVLogError* result = OVLogUserDataError(&error, keys, 3);
    ASSERT_NE(result, nullptr);
    EXPECT_STREQ(result->domain, "com.example.domain");
    EXPECT_EQ(result->code, 7);
    ASSERT_EQ(result->userInfoCount, 3u);
    EXPECT_STREQ(result->userInfo[0].key, "path");
    // A redacted value keeps its original kind, although its text is now a placeholder.
    EXPECT_EQ(result->userInfo[0].value.kind, OVLogValueKindString);
    // rfind with position 0 tests for a prefix; the hash that follows is left open here, as its
    // algorithm is checked in the previous test.
    EXPECT_EQ(std::string(result->userInfo[0].value.text).rfind("<private string ", 0), 0u);
    EXPECT_STREQ(result->userInfo[1].value.text, "<private array 2 entries>");
    EXPECT_STREQ(result->userInfo[2].value.text, "disk full");
    EXPECT_STREQ(info[0].value.text, "/Users/someone/secret"); // the given error is unchanged
    OVLogErrorFree(result);

    // Allowed user data, or keys the error lacks, give the same values back.
    OVLogSetAllowUserData(true);
    result = OVLogUserDataError(&error, keys, 3);
    ASSERT_EQ(result->userInfoCount, 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_STREQ(result->userInfo[i].key, info[i].key);
        EXPECT_EQ(result->userInfo[i].value.kind, info[i].value.kind);
        EXPECT_STREQ(result->userInfo[i].value.text, info[i].value.text);
        EXPECT_EQ(result->userInfo[i].value.count, info[i].value.count);
    }
    OVLogErrorFree(result);

    // An error without entries gives a null list and a zero count, and OVLogErrorFree still has to
    // accept it.
    const OVLogError bare{"d", 1, nullptr, 0};
    result = OVLogUserDataError(&bare, keys, 3);
    EXPECT_EQ(result->userInfo, nullptr);
    EXPECT_EQ(result->userInfoCount, 0u);
    OVLogErrorFree(result);
}

// The level is stored as given, without clamping to the named range. INT64_MAX would come back
// changed if it passed through a narrower type.
TEST_F(OVLogTest, LevelSettingsAcceptEveryValue) {
    EXPECT_EQ(OVLogGetLevel(), 2);
    for (int64_t level : {int64_t{-7}, int64_t{0}, int64_t{6}, INT64_MAX}) {
        OVLogSetLevel(level);
        EXPECT_EQ(OVLogGetLevel(), level);
    }
}

TEST_F(OVLogTest, MeasureTimeRunsTheBlockAndReturnsItsDuration) {
    bool ran = false;
    const double seconds = OVLogMeasureTime([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ran = true;
    });
    EXPECT_TRUE(ran);
    // The result is in seconds and 20 ms is 0.02. There is no upper bound, because sleep_for may
    // last longer than asked on a busy machine.
    EXPECT_GE(seconds, 0.02);
}

} // namespace
