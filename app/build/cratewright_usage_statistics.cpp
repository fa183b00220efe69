#include "app/build/cratewright_usage_statistics.h"

#include "foundation/json_parsing.h"
#include "foundation/plist_value.h"
#include "foundation/user_defaults.h"

#include <charconv>
#include <ctime>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

namespace cw {

namespace {

// The statistics a stored value holds: a missing value, a value that is not data, or data that
// is not an object of week keys (decimal text) to records with a count gives none at all.
CratewrightUsageStatistics::WeeklyStats decode(const std::optional<ov::PlistValue>& value) {
    if (!value || !value->isData()) {
        return {};
    }
    const ov::PlistValue::Data& bytes = value->asData();
    const nlohmann::json document = ov::parseJsonOrDiscarded(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!document.is_object()) {
        return {};
    }
    CratewrightUsageStatistics::WeeklyStats stats;
    for (const auto& [key, record] : document.items()) {
        std::int64_t week = 0;
        const char* end = key.data() + key.size();
        auto [stop, error] = std::from_chars(key.data(), end, week);
        if (key.empty() || error != std::errc() || stop != end || !record.is_object()) {
            return {};
        }
        auto count = record.find("numberOfPackagesBuilt");
        if (count == record.end() || !count->is_number_unsigned()) {
            return {};
        }
        stats[week].numberOfPackagesBuilt = count->get<std::uint64_t>();
    }
    return stats;
}

std::string encodeText(const CratewrightUsageStatistics::WeeklyStats& stats) {
    nlohmann::json document = nlohmann::json::object();
    for (const auto& [week, record] : stats) {
        document[std::to_string(week)] = {{"numberOfPackagesBuilt", record.numberOfPackagesBuilt}};
    }
    return document.dump();
}

ov::PlistValue encode(const CratewrightUsageStatistics::WeeklyStats& stats) {
    const std::string text = encodeText(stats);
    return ov::PlistValue(ov::PlistValue::Data(text.begin(), text.end()));
}

// The application's domain; none when it cannot be opened.
std::unique_ptr<ov::UserDefaults> applicationDefaults() {
    try {
        return std::make_unique<ov::UserDefaults>(CratewrightUsageStatistics::kDefaultsDomain);
    } catch (...) {
        return nullptr;
    }
}

} // namespace

std::int64_t CratewrightUsageStatistics::weekKey(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    // %G is the year the ISO week belongs to, not the calendar year: pairing the calendar year
    // with the week number would put the last days of December into week 1 of the year ending.
    char text[16];
    std::strftime(text, sizeof text, "%G%V", &local);
    std::int64_t key = 0;
    std::from_chars(text, text + std::char_traits<char>::length(text), key);
    return key;
}

std::int64_t CratewrightUsageStatistics::currentWeekKey() {
    return weekKey(std::chrono::system_clock::now());
}

CratewrightUsageStatistics::WeeklyStats CratewrightUsageStatistics::loadWeeklyStats() {
    auto defaults = applicationDefaults();
    if (!defaults) {
        return {};
    }
    return decode(defaults->object(kWeeklyStatsKey));
}

void CratewrightUsageStatistics::saveWeeklyStats(const WeeklyStats& stats) {
    auto defaults = applicationDefaults();
    if (!defaults) {
        return;
    }
    try {
        defaults->set(kWeeklyStatsKey, encode(stats));
    } catch (...) {
        // A count that cannot be stored is not worth failing a finished build for.
    }
}

void CratewrightUsageStatistics::recordPackageBuilt() {
    auto defaults = applicationDefaults();
    if (!defaults) {
        return;
    }
    const std::int64_t week = currentWeekKey();
    try {
        defaults->update(kWeeklyStatsKey, [week](const std::optional<ov::PlistValue>& current) {
            WeeklyStats stats = decode(current);
            stats[week].numberOfPackagesBuilt += 1;
            return encode(stats);
        });
    } catch (...) {
        // As in saveWeeklyStats.
    }
}

std::optional<std::string> CratewrightUsageStatistics::weeklyStatsFeedParameter() {
    const std::int64_t week = currentWeekKey();
    WeeklyStats past = loadWeeklyStats();
    // The current week is not over yet.
    past.erase(past.lower_bound(week), past.end());
    try {
        return encodeText(past);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace cw
