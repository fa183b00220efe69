#include "app/build/cratewright_usage_statistics.h"
#include "foundation/user_defaults.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace cw {
namespace {

std::chrono::system_clock::time_point localNoon(int year, int month, int day) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = 12;
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

TEST(CratewrightUsageStatistics, WeekKeyUsesTheYearTheWeekBelongsTo) {
    struct Case {
        int year, month, day;
        std::int64_t key;
    };
    const Case cases[] = {
        {2026, 12, 17, 202651},
        // Monday of the week that holds 1 January 2026: counted into 2026, not 2025.
        {2025, 12, 29, 202601},
        {2025, 12, 31, 202601},
        {2026, 1, 1, 202601},
        // 2026 has 53 weeks, and its last week runs into January 2027.
        {2026, 12, 31, 202653},
        {2027, 1, 3, 202653},
        {2027, 1, 4, 202701},
        // Early January can belong to the year before.
        {2021, 1, 1, 202053},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CratewrightUsageStatistics::weekKey(localNoon(c.year, c.month, c.day)), c.key)
            << c.year << "-" << c.month << "-" << c.day;
    }
}

// The statistics in a private configuration folder.
class StoredStatistics : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() /
                ("cw-usage-statistics-" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        if (const char* saved = std::getenv("XDG_CONFIG_HOME"))
            m_saved = saved;
        ::setenv("XDG_CONFIG_HOME", m_dir.c_str(), 1);
    }
    void TearDown() override {
        if (m_saved)
            ::setenv("XDG_CONFIG_HOME", m_saved->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(m_dir);
    }
    static void store(const std::string& json) {
        ov::UserDefaults defaults(CratewrightUsageStatistics::kDefaultsDomain);
        defaults.set(CratewrightUsageStatistics::kWeeklyStatsKey,
                     ov::PlistValue(ov::PlistValue::Data(json.begin(), json.end())));
    }
    static nlohmann::json feed() {
        const std::optional<std::string> text =
            CratewrightUsageStatistics::weeklyStatsFeedParameter();
        EXPECT_TRUE(text.has_value());
        return nlohmann::json::parse(text.value_or("null"));
    }

    std::filesystem::path m_dir;
    std::optional<std::string> m_saved;
};

TEST_F(StoredStatistics, TheFeedParameterLeavesTheCurrentWeekOut) {
    const std::string week = std::to_string(CratewrightUsageStatistics::currentWeekKey());
    // Nothing stored, and unreadable data: an empty object, which is still sent.
    EXPECT_EQ(feed(), nlohmann::json::object());
    store("not json");
    EXPECT_EQ(feed(), nlohmann::json::object());

    // The first week of use: only the current week is stored.
    CratewrightUsageStatistics::recordPackageBuilt();
    CratewrightUsageStatistics::recordPackageBuilt();
    EXPECT_EQ(
        CratewrightUsageStatistics::loadWeeklyStats().at(std::stoll(week)).numberOfPackagesBuilt,
        2u);
    EXPECT_EQ(feed(), nlohmann::json::object());

    // Earlier weeks travel; the current one does not.
    store(R"({"202001":{"numberOfPackagesBuilt":7},"202002":{"numberOfPackagesBuilt":1},")" + week +
          R"(":{"numberOfPackagesBuilt":4}})");
    EXPECT_EQ(feed(), nlohmann::json::parse(R"({"202001":{"numberOfPackagesBuilt":7},)"
                                            R"("202002":{"numberOfPackagesBuilt":1}})"));
}

TEST_F(StoredStatistics, CountingFromSeveralPlacesAtOnceLosesNothing) {
    // Each count opens the domain afresh, as the tool and the application do; a child process
    // counts at the same time as the threads of this one.
    constexpr int kPerCounter = 40;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (int count = 0; count < kPerCounter; ++count)
            CratewrightUsageStatistics::recordPackageBuilt();
        ::_exit(0);
    }
    std::vector<std::thread> counters;
    for (int thread = 0; thread < 3; ++thread) {
        counters.emplace_back([] {
            for (int count = 0; count < kPerCounter; ++count)
                CratewrightUsageStatistics::recordPackageBuilt();
        });
    }
    for (std::thread& counter : counters)
        counter.join();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const auto stats = CratewrightUsageStatistics::loadWeeklyStats();
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_EQ(stats.begin()->second.numberOfPackagesBuilt, 4u * kPerCounter);
}

} // namespace
} // namespace cw
