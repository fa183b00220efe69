// Version texts: cutting them into runs of digits, letters and separators, comparing two of them,
// a major.minor.patch version number with pre-release suffixes, and a throttle for progress
// reports.
//
// Any thread; nothing here fails. The comparison and the relevance, skip and sort rules built on
// it are members of OVUpdater (updater.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

// -1, 0 or 1, as the system's comparison results.
enum OVComparisonResult : int {
    OVOrderedAscending = -1,
    OVOrderedSame = 0,
    OVOrderedDescending = 1,
};

enum OVUpdateVersionCharacterKind : int {
    OVUpdateVersionCharacterDigit = 0,
    OVUpdateVersionCharacterLetter = 1,
    OVUpdateVersionCharacterSeparator = 2,
};

// The kind of the first character of `character` (one UTF-8 character); an empty text is a
// letter. White space, line breaks and every Unicode punctuation character ("-", "–", "·"…) are
// separators.
[[nodiscard]] OVUpdateVersionCharacterKind
OVUpdateTypeOfVersionCharacter(std::string_view character);

// Runs of digits, runs of letters, and every separator on its own ("1..2" gives 1, ".", ".", 2).
[[nodiscard]] std::vector<std::string> OVUpdateSplitVersionString(std::string_view version);

// 1 when `a` is newer than `b`, -1 when older, 0 when alike. Digit runs of any length compare
// by their value (leading zeros ignored); letter runs compare as text; a letter run is older
// than anything else at the same place (1.0b1 is older than 1.0).
[[nodiscard]] OVComparisonResult OVUpdateCompareVersions(std::string_view a, std::string_view b);

// Runs `block` only when more than `interval` has passed since `*lastRun`, then stores the current
// time there. `*lastRun` starts at zero, so the first call always runs. The caller owns the stored
// time and keeps it under its own lock when several threads share it.
void OVUpdateAllowOnceEvery(const std::function<void()>& block,
                            std::chrono::steady_clock::time_point* lastRun,
                            std::chrono::steady_clock::duration interval);

// A version number: either major.minor.patch with an optional pre-release suffix, or free text.
class OVVersionNumber {
public:
    enum Format : unsigned { majorMinorPatch = 0, freeText = 1 };
    // In order of maturity.
    enum Suffix : unsigned {
        unrecognised = 0,
        development = 1,
        alpha = 2,
        beta = 3,
        releaseCandidate = 4,
        final = 5,
    };

    // The parsed number, else free text (lower-cased) of final maturity.
    [[nodiscard]] static OVVersionNumber versionNumberWithString(std::string_view text);
    // Only texts of the form "1", "1.2", "1.2.3" followed by an optional suffix ("b", "beta",
    // "rc", any other word) and an optional suffix number.
    [[nodiscard]] static std::optional<OVVersionNumber>
    parseAsMajorMinorPatch(std::string_view text);

    [[nodiscard]] Format format() const { return m_format; }
    [[nodiscard]] const std::string& stringValue() const { return m_stringValue; }
    [[nodiscard]] std::uint64_t majorVersion() const { return m_major; }
    [[nodiscard]] std::uint64_t minorVersion() const { return m_minor; }
    [[nodiscard]] std::uint64_t patchVersion() const { return m_patch; }
    [[nodiscard]] Suffix suffix() const { return m_suffix; }
    [[nodiscard]] const std::optional<std::string>& suffixString() const { return m_suffixString; }
    [[nodiscard]] std::uint64_t suffixVersion() const { return m_suffixVersion; }

    [[nodiscard]] OVComparisonResult compare(const OVVersionNumber& other) const;
    [[nodiscard]] std::size_t hash() const;
    friend bool operator==(const OVVersionNumber& a, const OVVersionNumber& b) {
        return a.m_stringValue == b.m_stringValue;
    }

private:
    Format m_format = freeText;
    std::string m_stringValue;
    std::uint64_t m_major = 0;
    std::uint64_t m_minor = 0;
    std::uint64_t m_patch = 0;
    Suffix m_suffix = final;
    std::optional<std::string> m_suffixString;
    std::uint64_t m_suffixVersion = 0;
};

} // namespace ov
