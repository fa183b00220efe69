#include "app/build/build_log.h"
#include "foundation/notification_center.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace cw {
namespace {

const std::string kSectionRule(79, '=');
const std::string kStepRule(55, '-');

// A log that keeps its text to itself, so the tests' own output stays readable.
struct QuietLog : BuildLog {
    QuietLog() { setOutputToConsole(false); }
};

TEST(BuildLog, EntriesHaveTheirExactShapes) {
    struct Case {
        const char* name;
        void (*append)(BuildLog&);
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"section into an empty log starts with its rule",
         [](BuildLog& log) { log.logSection("Building"); },
         kSectionRule + "\n== Building\n" + kSectionRule + "\n"},
        {"section after a line follows two empty lines",
         [](BuildLog& log) {
             log.log("first");
             log.logSection("Building");
         },
         "first\n\n\n" + kSectionRule + "\n== Building\n" + kSectionRule + "\n"},
        {"two steps in a row are two empty lines apart, not four",
         [](BuildLog& log) {
             log.logStep("One");
             log.logStep("Two");
         },
         kStepRule + "\n- One\n" + kStepRule + "\n\n\n" + kStepRule + "\n- Two\n" + kStepRule +
             "\n"},
        {"notice of one line is marker, prefixed line, marker",
         [](BuildLog& log) {
             log.log("x");
             log.logNotice("Build Failed");
         },
         "x\n\n\n###\n### Build Failed\n###\n"},
        {"notice ending with a line feed has a line of the prefix alone",
         [](BuildLog& log) { log.logNotice("a\n"); }, "###\n### a\n### \n###\n"},
        {"notice of the empty text has one prefixed empty line",
         [](BuildLog& log) { log.logNotice(""); }, "###\n### \n###\n"},
        {"output of three lines and a line feed adds six lines",
         [](BuildLog& log) { log.logOutput("a\nb\nc\n"); },
         ">\t\n>\t a\n>\t b\n>\t c\n>\t \n>\t\n"},
        {"raw text keeps no line feed; a padded entry then adds three",
         [](BuildLog& log) {
             log.logRaw("partial");
             log.logStep("Next");
         },
         "partial\n\n\n" + kStepRule + "\n- Next\n" + kStepRule + "\n"},
        {"a log already ending in more than three line feeds gets none",
         [](BuildLog& log) {
             log.logRaw("x\n\n\n\n");
             log.appendLine("padded", true);
         },
         "x\n\n\n\npadded\n"},
        {"plain lines are not padded",
         [](BuildLog& log) {
             log.log("a");
             log.appendLine("b", false);
         },
         "a\nb\n"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        QuietLog log;
        cases[i].append(log);
        EXPECT_EQ(log.output(), cases[i].expected) << "case " << i << ": " << cases[i].name;
    }
}

TEST(BuildLog, ConsoleGetsTwoEmptyLinesBeforeEveryPaddedEntry) {
    BuildLog log;
    testing::internal::CaptureStdout();
    log.logStep("One");
    log.log("line");
    log.logRaw("raw");
    std::string console = testing::internal::GetCapturedStdout();

    // Unlike the log, the console gets the line feeds also before the first entry.
    EXPECT_EQ(console, "\n\n\n" + kStepRule + "\n- One\n" + kStepRule + "\nline\nraw");
    EXPECT_EQ(log.output(), kStepRule + "\n- One\n" + kStepRule + "\nline\nraw");
}

TEST(BuildLog, WritesNothingToTheConsoleWhenEchoIsOff) {
    QuietLog log;
    testing::internal::CaptureStdout();
    log.logSection("Quiet");
    log.logNotice("note");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(BuildLog, AnnouncesEveryAdditionOnTheAppendingThread) {
    QuietLog log;
    std::vector<std::string> seen;
    std::vector<std::thread::id> threads;
    auto observation = ov::NotificationCenter::defaultCenter().addObserver(
        BuildLog::BuildLogDidChange, &log, std::nullopt, [&](const ov::Notification&) {
            // Posted after the change: the text already holds the addition.
            seen.push_back(log.output());
            threads.push_back(std::this_thread::get_id());
        });
    std::thread appender([&log] {
        log.log("one");
        log.logRaw("two");
        log.logNotice("n");
    });
    std::thread::id appenderId = appender.get_id();
    appender.join();

    // A notice is three additions: its marker, its line and its closing marker.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0], "one\n");
    EXPECT_EQ(seen[1], "one\ntwo");
    EXPECT_EQ(seen[4], log.output());
    for (const auto& id : threads) {
        EXPECT_EQ(id, appenderId);
    }
}

TEST(BuildLog, KeepsBlocksWholeWhenThreadsAppendAtOnce) {
    QuietLog log;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&log] {
            for (int i = 0; i < 200; ++i) {
                log.logNotice("one\ntwo");
                log.logRaw("raw\n");
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Every notice's marker is directly followed by its two lines and its closing marker.
    const std::string text = log.output();
    std::size_t notices = 0;
    for (std::size_t at = text.find("###\n"); at != std::string::npos;
         at = text.find("###\n", at)) {
        ASSERT_EQ(text.compare(at, 24, "###\n### one\n### two\n###\n"), 0) << "at " << at;
        at += 24;
        ++notices;
    }
    EXPECT_EQ(notices, 800u);
}

TEST(BuildLog, ReadsFromAnOffsetWithoutSplittingACharacter) {
    QuietLog log;
    log.logRaw("ab\xC3\xA9\xE2\x82\xAC"); // "ab", é (2 bytes), € (3 bytes)
    struct Case {
        std::size_t offset;
        std::size_t limit;
        std::string text;
        std::size_t end;
        bool more;
    };
    const Case cases[] = {
        {0, std::string::npos, "ab\xC3\xA9\xE2\x82\xAC", 7, false},
        {2, std::string::npos, "\xC3\xA9\xE2\x82\xAC", 7, false},
        {7, std::string::npos, "", 7, false},
        {9, std::string::npos, "", 7, false},
        {0, 2, "ab", 2, true},
        {0, 3, "ab", 2, true}, // é would be cut
        {0, 4, "ab\xC3\xA9", 4, true},
        {0, 6, "ab\xC3\xA9", 4, true}, // € would be cut
    };
    for (const Case& c : cases) {
        const BuildLog::Tail tail = log.textFrom(c.offset, c.limit);
        EXPECT_EQ(tail.text, c.text) << c.offset << "+" << c.limit;
        EXPECT_EQ(tail.end, c.end) << c.offset << "+" << c.limit;
        EXPECT_EQ(tail.more, c.more) << c.offset << "+" << c.limit;
    }

    // A character a tool has only half written yet is left for the next read.
    log.logRaw("\xC3");
    EXPECT_EQ(log.textFrom(7).text, "");
    log.logRaw("\xA9!");
    EXPECT_EQ(log.textFrom(7).text, "\xC3\xA9!");
}

TEST(BuildLog, ReadsWholeLinesInPieces) {
    QuietLog log;
    log.logRaw("one\ntwo\nthree\n" + std::string(10, 'x') + "\nunfinished");
    struct Case {
        std::size_t offset;
        std::size_t limit;
        std::string text;
        bool more;
    };
    const Case cases[] = {
        {0, 10, "one\ntwo\n", true},    // the limit falls inside "three"
        {0, 8, "one\ntwo\n", true},     // the limit falls just after a line feed
        {4, 6, "two\n", true},          // from an offset
        {14, 5, "xxxxx", true},         // a line longer than the limit comes in pieces
        {14, 11, "xxxxxxxxxx\n", true}, // a line exactly as long as the limit (with its feed)
        {25, 100, "unfinished", false}, // the log's unfinished end comes whole
        {0, 100, log.output(), false},  // all of it, where the limit is no limit
        {35, 10, "", false},            // nothing more
    };
    for (const Case& c : cases) {
        const BuildLog::Tail tail = log.linesFrom(c.offset, c.limit);
        EXPECT_EQ(tail.text, c.text) << c.offset << "+" << c.limit;
        EXPECT_EQ(tail.end, c.offset + c.text.size()) << c.offset << "+" << c.limit;
        EXPECT_EQ(tail.more, c.more) << c.offset << "+" << c.limit;
    }

    // Read piece by piece, the log comes whole and in order, every piece but the last ending a
    // line.
    std::string read;
    std::size_t offset = 0;
    while (true) {
        const BuildLog::Tail piece = log.linesFrom(offset, 7);
        if (piece.text.empty())
            break;
        if (piece.more && piece.text.size() < 7) {
            EXPECT_EQ(piece.text.back(), '\n') << offset;
        }
        read += piece.text;
        offset = piece.end;
    }
    EXPECT_EQ(read, log.output());
}

TEST(BuildLog, ObserversMayAppendFromTheirNotification) {
    // The notification is posted with the lock released, so an observer may read and append.
    QuietLog log;
    bool echoed = false;
    auto observation = ov::NotificationCenter::defaultCenter().addObserver(
        BuildLog::BuildLogDidChange, &log, std::nullopt, [&](const ov::Notification&) {
            if (!echoed && log.size() > 0) {
                echoed = true;
                log.log("echo of " + std::to_string(log.size()));
            }
        });
    log.logNotice("n");
    EXPECT_EQ(log.output(), "###\n### n\n###\necho of 14\n");
}

} // namespace
} // namespace cw
