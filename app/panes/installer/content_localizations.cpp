/*
 * Builds the sorted rows of the localizations table and checks the form of a typed code. The rows
 * come from merging the file's codes with the catalogue's, then sorting by display name; the check
 * splits the code at underscores and tests each part by its position. Neither function keeps any
 * state.
 */
#include "app/panes/installer/content_localizations.h"

#include <QCollator>
#include <QString>
#include <algorithm>
#include <set>

namespace cw {

std::vector<ContentLocalizationItem>
contentLocalizationItems(const PkgInstaller::LocalizedContentFile* contentFile,
                         const PkgLocalization& catalogue) {
    if (!contentFile)
        return {ContentLocalizationItem{}};
    // A copy, so the file's own set stays as it is; being a set, it drops codes that the catalogue
    // repeats.
    std::set<std::string> codes = contentFile->locales;
    for (const PkgLocalization::Localization& localization : catalogue.localizations)
        codes.insert(localization.code());

    // Holds the name beside its code so that the catalogue is asked once per code, not at each
    // comparison.
    struct Keyed {
        QString key;
        std::string code;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(codes.size());
    for (const std::string& code : codes)
        keyed.push_back({QString::fromStdString(catalogue.name(code)), code});
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Equal names (two codes the catalogue names alike) fall back on the codes, so the order
    // does not depend on the set's.
    std::stable_sort(keyed.begin(), keyed.end(), [&collator](const Keyed& a, const Keyed& b) {
        // The set yields codes in ascending order and the sort is stable, so equal names keep that
        // order.
        return collator.compare(a.key, b.key) < 0;
    });

    std::vector<ContentLocalizationItem> items;
    items.reserve(keyed.size());
    for (Keyed& entry : keyed)
        items.push_back({std::move(entry.code)});
    return items;
}

namespace {

bool allOf(std::string_view text, bool (*test)(char)) {
    return std::all_of(text.begin(), text.end(), test);
}
bool isLower(char c) {
    return c >= 'a' && c <= 'z';
}
bool isUpper(char c) {
    return c >= 'A' && c <= 'Z';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isScript(std::string_view part) {
    return part.size() == 4 && isUpper(part[0]) && allOf(part.substr(1), isLower);
}
bool isRegion(std::string_view part) {
    return (part.size() == 2 && allOf(part, isUpper)) || (part.size() == 3 && allOf(part, isDigit));
}

} // namespace

bool isValidLocalizationCode(std::string_view code) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = code.find('_', start);
        // Empty parts are kept, so "en_" splits into "en" and "", and the empty part then fails
        // both tests.
        parts.push_back(code.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    const std::string_view language = parts[0];
    if (language.size() < 2 || language.size() > 3 || !allOf(language, isLower))
        return false;
    switch (parts.size()) {
    case 1:
        return true;
    case 2:
        return isScript(parts[1]) || isRegion(parts[1]);
    case 3:
        // The order is fixed: "zh_Hant_TW" passes, while "zh_TW_Hant" fails because "TW" is not a
        // script.
        return isScript(parts[1]) && isRegion(parts[2]);
    default:
        return false;
    }
}

} // namespace cw
