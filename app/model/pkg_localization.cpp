/*
 * Parses a tab-separated table into localizations and keeps them twice: in a map by code for
 * lookups, and in a vector ordered by name. The constructor splits the text into lines and each
 * line into fields, then fills the map before copying it into the vector. The shared catalogue
 * runs this once on the compiled-in table. The two containers hold separate copies, so a change to
 * one does not reach the other.
 */
#include "app/model/pkg_localization.h"

#include "app/model/text_helpers.h"
#include "foundation/unicode_text.h"

#include <algorithm>
#include <cstdlib>

namespace cw {

std::string_view localizationsTableResource();

namespace {

// Splits at every line break the platform's line enumeration knows: LF, CR,
// CR LF, NEL (U+0085), LINE SEPARATOR (U+2028) and PARAGRAPH SEPARATOR (U+2029).
// A final line break does not start an empty line.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> result;
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        // The multi-byte comparisons use substr, which shortens at the end of the text, so a
        // truncated sequence simply does not match.
        size_t breakLength = 0;
        if (text[i] == '\n') {
            breakLength = 1;
        } else if (text[i] == '\r') {
            // CR LF is one break of two bytes; counting CR alone would make an extra empty line
            // out of the LF.
            breakLength = (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        } else if (text.substr(i, 2) == "\xC2\x85") {
            breakLength = 2;
        } else if (text.substr(i, 3) == "\xE2\x80\xA8" || text.substr(i, 3) == "\xE2\x80\xA9") {
            breakLength = 3;
        }
        if (breakLength == 0) {
            ++i;
            continue;
        }
        result.push_back(text.substr(start, i - start));
        i += breakLength;
        start = i;
    }
    if (start < text.size()) {
        result.push_back(text.substr(start));
    }
    return result;
}

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> result;
    size_t start = 0;
    while (true) {
        size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) {
            result.push_back(line.substr(start));
            return result;
        }
        // Empty fields are kept so that positions stay fixed: an entry with nothing between its
        // first two tabs still has its name in parts[2].
        result.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

} // namespace

std::string PkgLocalization::Localization::code() const {
    return region ? language + "_" + *region : language;
}

PkgLocalization::PkgLocalization(std::string_view table) {
    for (std::string_view line : lines(table)) {
        std::vector<std::string_view> parts = fields(line);
        if (parts.size() < 4) {
            continue;
        }
        Localization entry;
        entry.language = std::string(parts[0]);
        if (!parts[1].empty() && parts[1] != "__") {
            entry.region = std::string(parts[1]);
        }
        entry.name = std::string(parts[2]);
        entry.nativeName = std::string(parts[3]);
        // Taken before the entry is moved into the map, because code() reads its language and
        // region.
        std::string code = entry.code();
        localizationsByCode.insert_or_assign(std::move(code), std::move(entry));
    }
    // The map yields entries in code order, and the stable sort below keeps that order among equal
    // names.
    for (const auto& [code, entry] : localizationsByCode) {
        localizations.push_back(entry);
    }
    // UTF-8 byte order is code point order: plain, case-sensitive text order.
    std::stable_sort(localizations.begin(), localizations.end(),
                     [](const Localization& a, const Localization& b) { return a.name < b.name; });
}

const PkgLocalization& PkgLocalization::shared() {
    static const PkgLocalization kShared = [] {
        std::string_view table = localizationsTableResource();
        if (!ov::isValidUtf8(table)) {
            // The table is part of the program; a broken one is a build defect.
            std::abort();
        }
        return PkgLocalization(table);
    }();
    return kShared;
}

std::string PkgLocalization::name(const std::string& code) const {
    auto it = localizationsByCode.find(code);
    return it == localizationsByCode.end() ? code : it->second.name;
}

} // namespace cw
