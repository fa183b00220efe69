#include "update/version_comparison.h"

#include "foundation/unicode_text.h"

#include <algorithm>
#include <cctype>

namespace ov {

namespace {

std::size_t utf8Length(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if ((lead & 0xe0) == 0xc0)
        return 2;
    if ((lead & 0xf0) == 0xe0)
        return 3;
    if ((lead & 0xf8) == 0xf0)
        return 4;
    return 1;
}

// Characters, one UTF-8 sequence each (a broken sequence counts byte by byte).
std::vector<std::string_view> characters(std::string_view text) {
    std::vector<std::string_view> result;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length =
            std::min(utf8Length(static_cast<unsigned char>(text[at])), text.size() - at);
        result.push_back(text.substr(at, length));
        at += length;
    }
    return result;
}

int compareDigitRuns(std::string_view a, std::string_view b) {
    const auto strip = [](std::string_view run) {
        const auto first = run.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view() : run.substr(first);
    };
    a = strip(a);
    b = strip(b);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A scanner over lower-cased text that skips white space before each item, as the parse needs.
struct Scanner {
    std::string_view text;
    std::size_t at = 0;

    void skipSpace() {
        while (at < text.size() && isSpace(text[at]))
            ++at;
    }
    std::optional<std::uint64_t> integer() {
        skipSpace();
        const std::size_t start = at;
        std::uint64_t value = 0;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
            const std::uint64_t digit = static_cast<std::uint64_t>(text[at] - '0');
            value = value > (UINT64_MAX - digit) / 10 ? UINT64_MAX : value * 10 + digit;
            ++at;
        }
        if (at == start)
            return std::nullopt;
        return value;
    }
    bool literal(char c) {
        skipSpace();
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    std::string upToDigit() {
        skipSpace();
        const std::size_t start = at;
        while (at < text.size() && !std::isdigit(static_cast<unsigned char>(text[at])))
            ++at;
        return std::string(text.substr(start, at - start));
    }
    bool atEnd() {
        skipSpace();
        return at == text.size();
    }
};

std::string trimmed(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::string lowered(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

} // namespace

OVUpdateVersionCharacterKind OVUpdateTypeOfVersionCharacter(std::string_view character) {
    if (character.empty())
        return OVUpdateVersionCharacterLetter;
    const unsigned char c = static_cast<unsigned char>(character[0]);
    if (c >= '0' && c <= '9')
        return OVUpdateVersionCharacterDigit;
    if (startsWithPunctuationOrWhiteSpace(character))
        return OVUpdateVersionCharacterSeparator;
    return OVUpdateVersionCharacterLetter;
}

std::vector<std::string> OVUpdateSplitVersionString(std::string_view version) {
    std::vector<std::string> parts;
    OVUpdateVersionCharacterKind previous = OVUpdateVersionCharacterLetter;
    for (std::string_view character : characters(version)) {
        const OVUpdateVersionCharacterKind kind = OVUpdateTypeOfVersionCharacter(character);
        if (parts.empty() || kind != previous || previous == OVUpdateVersionCharacterSeparator)
            parts.emplace_back(character);
        else
            parts.back() += character;
        previous = kind;
    }
    return parts;
}

OVComparisonResult OVUpdateCompareVersions(std::string_view a, std::string_view b) {
    const std::vector<std::string> partsA = OVUpdateSplitVersionString(a);
    const std::vector<std::string> partsB = OVUpdateSplitVersionString(b);
    const std::size_t n = std::min(partsA.size(), partsB.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto kindA = OVUpdateTypeOfVersionCharacter(partsA[i]);
        const auto kindB = OVUpdateTypeOfVersionCharacter(partsB[i]);
        if (kindA != kindB) {
            if (kindB == OVUpdateVersionCharacterLetter)
                return OVOrderedDescending;
            if (kindA == OVUpdateVersionCharacterLetter)
                return OVOrderedAscending;
            return kindA == OVUpdateVersionCharacterDigit ? OVOrderedDescending
                                                          : OVOrderedAscending;
        }
        int order = 0;
        if (kindA == OVUpdateVersionCharacterLetter) {
            const int text = partsA[i].compare(partsB[i]);
            order = text < 0 ? -1 : (text > 0 ? 1 : 0);
        } else if (kindA == OVUpdateVersionCharacterDigit) {
            order = compareDigitRuns(partsA[i], partsB[i]);
        }
        if (order != 0)
            return static_cast<OVComparisonResult>(order);
    }
    if (partsA.size() == partsB.size())
        return OVOrderedSame;
    if (partsA.size() > partsB.size())
        return OVUpdateTypeOfVersionCharacter(partsA[n]) == OVUpdateVersionCharacterLetter
                   ? OVOrderedAscending
                   : OVOrderedDescending;
    return OVUpdateTypeOfVersionCharacter(partsB[n]) == OVUpdateVersionCharacterLetter
               ? OVOrderedDescending
               : OVOrderedAscending;
}

void OVUpdateAllowOnceEvery(const std::function<void()>& block,
                            std::chrono::steady_clock::time_point* lastRun,
                            std::chrono::steady_clock::duration interval) {
    const auto now = std::chrono::steady_clock::now();
    if (lastRun->time_since_epoch().count() != 0 && now - *lastRun <= interval)
        return;
    *lastRun = now;
    block();
}

std::optional<OVVersionNumber> OVVersionNumber::parseAsMajorMinorPatch(std::string_view text) {
    const std::string lower = lowered(text);
    Scanner scanner{lower};
    OVVersionNumber number;
    number.m_format = majorMinorPatch;
    const auto major = scanner.integer();
    if (!major)
        return std::nullopt;
    number.m_major = *major;
    if (scanner.literal('.')) {
        const auto minor = scanner.integer();
        if (!minor)
            return std::nullopt;
        number.m_minor = *minor;
        if (scanner.literal('.')) {
            const auto patch = scanner.integer();
            if (!patch)
                return std::nullopt;
            number.m_patch = *patch;
        }
    }
    const std::string suffixText = scanner.upToDigit();
    bool hasSuffixVersion = false;
    if (!suffixText.empty()) {
        const std::string suffix = trimmed(suffixText);
        if (suffix == "d" || suffix == "dev") {
            number.m_suffix = development;
            number.m_suffixString = "d";
        } else if (suffix == "a" || suffix == "alpha") {
            number.m_suffix = alpha;
            number.m_suffixString = "a";
        } else if (suffix == "b" || suffix == "beta") {
            number.m_suffix = beta;
            number.m_suffixString = "b";
        } else if (suffix == "fc" || suffix == "rc") {
            number.m_suffix = releaseCandidate;
            number.m_suffixString = "fc";
        } else {
            number.m_suffix = unrecognised;
            number.m_suffixString = suffix;
        }
        if (const auto suffixVersion = scanner.integer()) {
            number.m_suffixVersion = *suffixVersion;
            hasSuffixVersion = true;
        }
    } else {
        number.m_suffix = final;
    }
    if (!scanner.atEnd())
        return std::nullopt;
    number.m_stringValue = std::to_string(number.m_major) + "." + std::to_string(number.m_minor);
    if (number.m_patch != 0)
        number.m_stringValue += "." + std::to_string(number.m_patch);
    if (number.m_suffixString)
        number.m_stringValue += *number.m_suffixString;
    // The suffix number is part of the text whenever there is one, so 1.2b3 and 1.2b4 differ.
    if (hasSuffixVersion)
        number.m_stringValue += std::to_string(number.m_suffixVersion);
    return number;
}

OVVersionNumber OVVersionNumber::versionNumberWithString(std::string_view text) {
    if (auto parsed = parseAsMajorMinorPatch(text))
        return *parsed;
    OVVersionNumber number;
    number.m_format = freeText;
    number.m_stringValue = lowered(text);
    number.m_suffix = final;
    return number;
}

OVComparisonResult OVVersionNumber::compare(const OVVersionNumber& other) const {
    const auto order = [](auto a, auto b) {
        return a < b ? OVOrderedAscending : (a > b ? OVOrderedDescending : OVOrderedSame);
    };
    if (m_format != other.m_format)
        return m_format < other.m_format ? OVOrderedAscending : OVOrderedDescending;
    if (m_format == freeText)
        return order(m_stringValue.compare(other.m_stringValue), 0);
    for (const auto& [a, b] : {std::pair{m_major, other.m_major},
                               {m_minor, other.m_minor},
                               {m_patch, other.m_patch},
                               {std::uint64_t(m_suffix), std::uint64_t(other.m_suffix)}}) {
        if (a != b)
            return order(a, b);
    }
    if (m_suffix == unrecognised) {
        const int text = m_suffixString.value_or("").compare(other.m_suffixString.value_or(""));
        if (text != 0)
            return order(text, 0);
    }
    if (m_suffixVersion != other.m_suffixVersion)
        return order(m_suffixVersion, other.m_suffixVersion);
    return order(m_stringValue.compare(other.m_stringValue), 0);
}

std::size_t OVVersionNumber::hash() const {
    const std::hash<std::string> text;
    if (m_format == freeText)
        return text(m_stringValue);
    return static_cast<std::size_t>(m_major ^ m_minor ^ m_patch ^ m_suffix ^ m_suffixVersion) ^
           text(m_suffixString.value_or("")) ^ 0x5555;
}

} // namespace ov
