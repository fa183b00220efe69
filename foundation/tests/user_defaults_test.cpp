/*
 * Exercises UserDefaults against real files: storage as a plist, the layer of registered defaults,
 * typed reads, recovery from damage, updates from two processes and change observers. The fixture
 * points XDG_CONFIG_HOME at its own temporary folder before a test creates a handle, and gathers
 * reported problems in m_problems. Several tests also look directly into the folder, so a value
 * merely held in memory doesn't pass as stored. Observer tests must run the main queue themselves,
 * since callbacks are delivered there and not inside set().
 */
#include "foundation/main_queue.h"
#include "foundation/tests/temp_folder.h"
#include "foundation/user_defaults.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ov::PlistValue;
using ov::UserDefaults;

namespace {

class UserDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", m_dir.c_str(), 1);
        // The handler is shared by all handles and holds this fixture's address, so TearDown()
        // must take it out before the fixture dies.
        UserDefaults::setProblemHandler(
            [this](const ov::OVError& error) { m_problems.push_back(error.what()); });
    }
    void TearDown() override { UserDefaults::setProblemHandler(nullptr); }

    ov::test::TempFolder m_folder{"user-defaults"};
    // Initialized from m_folder, so it must stay declared after it.
    fs::path m_dir = m_folder.path();
    std::vector<std::string> m_problems;
};

TEST_F(UserDefaultsTest, StoresEachDomainAsAnXmlPlistInTheConfigFolder) {
    UserDefaults defaults("com.example.Store");
    EXPECT_EQ(defaults.filePath(), m_dir / "com.example.Store.plist");
    EXPECT_FALSE(defaults.object("name"));

    defaults.set("name", "Cratewright");
    defaults.set("count", 3);
    EXPECT_EQ(defaults.string("name"), "Cratewright");
    EXPECT_TRUE(ov::test::readFile(defaults.filePath()).starts_with("<?xml"));
    // Parsing the file itself shows that the value reached the disk as an integer, not just the
    // handle's memory.
    EXPECT_EQ(ov::readPlistFile(defaults.filePath()).find("count")->asInteger(), 3);

    // Another handle, and a value written behind our back by another writer, are both seen.
    PlistValue::Dictionary outside = defaults.persistentDomain();
    outside["name"] = "Changed";
    // The outside writer builds a complete file first and renames it over the old one, so a reader
    // meets either the old or the new contents, not half of one.
    std::ofstream(m_dir / "tmp.plist") << ov::writeXmlPlist(PlistValue(outside));
    fs::rename(m_dir / "tmp.plist", defaults.filePath());
    EXPECT_EQ(UserDefaults("com.example.Store").string("name"), "Changed");

    defaults.remove("name");
    EXPECT_FALSE(defaults.object("name"));
    EXPECT_EQ(defaults.integer("count"), 3);
}

// The file each write leaves: an atomic write replaces it, so a new inode means a write.
ino_t fileIdentity(const fs::path& file) {
    struct stat info {};
    // A failed stat gives 0, which lets the test below prove that its first set() made a file.
    return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST_F(UserDefaultsTest, SettingWhatTheFileHoldsWritesNothing) {
    UserDefaults defaults("com.example.Unchanged");
    defaults.set("version", "1.0");
    const ino_t written = fileIdentity(defaults.filePath());
    ASSERT_NE(written, 0u);

    defaults.set("version", "1.0");
    defaults.remove("never-set");
    EXPECT_EQ(fileIdentity(defaults.filePath()), written);

    defaults.set("version", "1.1");
    // Old and new file exist side by side until the rename, so they can't share an inode.
    EXPECT_NE(fileIdentity(defaults.filePath()), written);
    EXPECT_EQ(UserDefaults("com.example.Unchanged").string("version"), "1.1");
    // Held by the registered defaults only: still written, so it outlives a changed default.
    defaults.registerDefaults({{"shown", true}});
    const ino_t before = fileIdentity(defaults.filePath());
    defaults.set("shown", true);
    EXPECT_NE(fileIdentity(defaults.filePath()), before);
    EXPECT_NE(ov::readPlistFile(defaults.filePath()).find("shown"), nullptr);
}

TEST_F(UserDefaultsTest, RegisteredDefaultsAnswerOnlyForKeysWithoutAValue) {
    UserDefaults defaults("com.example.Registered");
    defaults.registerDefaults({{"UDT.registered", 10}});
    EXPECT_EQ(defaults.integer("UDT.registered"), 10);
    // The layer lies beneath every domain.
    EXPECT_EQ(UserDefaults("com.example.Other").integer("UDT.registered"), 10);

    defaults.set("UDT.registered", 11);
    EXPECT_EQ(defaults.integer("UDT.registered"), 11);
    defaults.remove("UDT.registered");
    EXPECT_EQ(defaults.integer("UDT.registered"), 10);
    // Registered values never reach the file.
    EXPECT_EQ(defaults.persistentDomain().count("UDT.registered"), 0u);
}

TEST_F(UserDefaultsTest, TypedGettersConvertLikeTheirNames) {
    UserDefaults defaults("com.example.Typed");
    // Text gives the number it begins with, after white space: " -7 apples" reads as -7 and "YES"
    // as 0. Fractions are cut off (2.5 gives 2) and a value beyond the range is clamped (-1e300
    // gives INT64_MIN). As a boolean, the text "0.5" is false although its real value isn't 0.
    struct Case {
        PlistValue stored;
        std::optional<std::string> text;
        std::int64_t integer;
        double real;
        bool boolean;
    } cases[] = {
        {PlistValue("42"), "42", 42, 42.0, true},
        {PlistValue(" -7 apples"), " -7 apples", -7, -7.0, true},
        {PlistValue("YES"), "YES", 0, 0.0, true},
        {PlistValue("false"), "false", 0, 0.0, false},
        {PlistValue("0.5"), "0.5", 0, 0.5, false},
        {PlistValue(5), "5", 5, 5.0, true},
        {PlistValue(2.5), "2.5", 2, 2.5, true},
        {PlistValue(-1e300), "-1e+300", INT64_MIN, -1e300, true},
        {PlistValue(true), "1", 1, 1.0, true},
        {PlistValue(PlistValue::Array{1}), std::nullopt, 0, 0.0, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        defaults.set("v", c.stored);
        EXPECT_EQ(defaults.string("v"), c.text) << "case " << i;
        EXPECT_EQ(defaults.integer("v"), c.integer) << "case " << i;
        EXPECT_DOUBLE_EQ(defaults.real("v"), c.real) << "case " << i;
        EXPECT_EQ(defaults.boolean("v"), c.boolean) << "case " << i;
    }
    EXPECT_FALSE(defaults.data("v"));
    EXPECT_TRUE(defaults.array("v"));
    EXPECT_EQ(defaults.integer("absent"), 0);
    EXPECT_FALSE(defaults.boolean("absent"));
}

TEST_F(UserDefaultsTest, DamagedFileIsReportedOnceReadAsEmptyAndKeptBeforeOverwrite) {
    UserDefaults defaults("com.example.Damaged");
    const std::string damaged = "<plist><dict><key>precious</key><string>da";
    std::ofstream(defaults.filePath()) << damaged;
    // The handler may use the same domain: it is not called with the domain locked.
    UserDefaults::setProblemHandler([&](const ov::OVError& error) {
        m_problems.push_back(error.what());
        (void)defaults.object("other");
    });

    // The first read finds the damage and reports it; the second, and the read inside the handler,
    // must not report it again.
    EXPECT_FALSE(defaults.object("precious"));
    EXPECT_FALSE(defaults.object("other"));
    ASSERT_EQ(m_problems.size(), 1u);
    EXPECT_NE(m_problems[0].find(defaults.filePath().string()), std::string::npos);

    // The first write must set the damaged bytes aside before replacing them, since they are the
    // user's only copy.
    defaults.set("fresh", 1);
    EXPECT_EQ(defaults.integer("fresh"), 1);
    EXPECT_EQ(m_problems.size(), 1u);

    std::vector<fs::path> copies;
    for (const auto& entry : fs::directory_iterator(m_dir))
        if (entry.path().filename().string().starts_with("com.example.Damaged.plist.corrupt-"))
            copies.push_back(entry.path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(ov::test::readFile(copies[0]), damaged);

    // Once replaced, further writes keep no more copies.
    defaults.set("fresh", 2);
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(m_dir))
        files += entry.path().filename().string().find(".corrupt-") != std::string::npos;
    EXPECT_EQ(files, 1u);
}

TEST_F(UserDefaultsTest, RefusesUnwritableValuesAndUnsafeDomainNames) {
    UserDefaults defaults("com.example.Refuse");
    defaults.set("kept", 1);
    // The explicit length keeps the embedded null, which XML can't represent. The refusal must
    // leave the stored values as they were.
    EXPECT_THROW(defaults.set("bad", PlistValue(std::string("a\0b", 3))), ov::OVError);
    EXPECT_EQ(defaults.integer("kept"), 1);
    // A domain name becomes a file name, so one that is a folder reference or contains a slash
    // could lead outside the config folder.
    for (const char* domain : {"", ".", "..", "../escape", "a/b"})
        EXPECT_THROW(UserDefaults{domain}, ov::OVError) << domain;
}

// Separate processes share no ordinary mutex, so the read and the write of an update must be held
// together by something that works across them.
TEST_F(UserDefaultsTest, TwoProcessesIncrementingOneKeyLoseNothing) {
    constexpr int kIncrements = 200;
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child must leave by _exit and let no exception out; otherwise it would go on running
        // the parent's tests. Its outcome travels back in the exit status.
        if (pid == 0) {
            int status = 0;
            try {
                UserDefaults defaults("com.example.Counter");
                for (int i = 0; i < kIncrements; ++i)
                    defaults.update("counter", [](const std::optional<PlistValue>& current) {
                        return PlistValue(current ? current->asInteger() + 1 : 1);
                    });
            } catch (...) {
                status = 1;
            }
            ::_exit(status);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Two children times 200 increments make 400; a lost update would leave fewer.
    EXPECT_EQ(UserDefaults("com.example.Counter").integer("counter"), 2 * kIncrements);
}

TEST_F(UserDefaultsTest, ObserversRunOnTheMainQueueAfterTheChange) {
    UserDefaults defaults("com.example.Observed");
    defaults.set("watched", 1);
    std::vector<UserDefaults::Change> seen;
    auto observation =
        defaults.addObserver("watched", UserDefaults::kObserveOld | UserDefaults::kObserveNew,
                             [&](const UserDefaults::Change& change) {
                                 EXPECT_TRUE(ov::MainQueue::isMainThread());
                                 seen.push_back(change);
                             });
    // With no option flags the callback learns that the key changed, but gets neither value.
    auto plain = defaults.addObserver("watched", 0, [&](const UserDefaults::Change& change) {
        EXPECT_FALSE(change.oldValue);
        EXPECT_FALSE(change.newValue);
        seen.push_back(change);
    });

    defaults.set("watched", 2);
    defaults.set("other", 5);
    EXPECT_TRUE(seen.empty()); // not before the changing code has returned
    ov::MainQueue::runFor(10ms);
    // One change of the watched key reaches two observers; the set of "other" reaches none.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].key, "watched");
    EXPECT_EQ(seen[0].oldValue, PlistValue(1));
    EXPECT_EQ(seen[0].newValue, PlistValue(2));

    // An ended observation gets nothing, even for a change already queued.
    defaults.set("watched", 2);
    // Assigning an empty observation ends this one while its callback is still waiting in the
    // queue.
    plain = {};
    ov::MainQueue::runFor(10ms);
    // Only the first observer adds an entry, and it does so although the value was 2 before and
    // after.
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(UserDefaultsTest, InitialOptionCallsOnceAtRegistration) {
    UserDefaults defaults("com.example.Initial");
    defaults.set("k", "v");
    int calls = 0;
    auto observation =
        defaults.addObserver("k", UserDefaults::kObserveInitial | UserDefaults::kObserveNew,
                             [&](const UserDefaults::Change& change) {
                                 ++calls;
                                 EXPECT_EQ(change.newValue, PlistValue("v"));
                             });
    // Even the initial call goes through the main queue, so it doesn't arrive before addObserver()
    // has returned.
    EXPECT_EQ(calls, 0);
    ov::MainQueue::runFor(10ms);
    EXPECT_EQ(calls, 1);
}

} // namespace
