// The rows of a content document's localizations table and the check of a localization code the
// user types: pure functions of the content file and the catalogue of localizations.
//
// Thread rules: any thread; nothing throws.
#pragma once

#include "app/model/pkg_installer.h"
#include "app/model/pkg_localization.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cw {

// One row: a localization code, or the placeholder shown when there is no content file.
struct ContentLocalizationItem {
    // None for the placeholder.
    std::optional<std::string> code;

    [[nodiscard]] bool isPlaceholder() const { return !code; }
    friend bool operator==(const ContentLocalizationItem&,
                           const ContentLocalizationItem&) = default;
};

// The rows for `contentFile`: every catalogue code and every code in use, each once, sorted by the
// catalogue's name for the code (the code itself when the catalogue does not know it), compared
// case-insensitively in the user's locale. No content file gives the single placeholder row.
[[nodiscard]] std::vector<ContentLocalizationItem>
contentLocalizationItems(const PkgInstaller::LocalizedContentFile* contentFile,
                         const PkgLocalization& catalogue);

// True for a localization code: a language of two or three lower-case letters, then optionally
// a script ("_" and four letters, the first upper-case) and a region ("_" and two upper-case
// letters or three digits): "en", "en_US", "zh_Hant", "zh_Hant_TW", "es_419".
[[nodiscard]] bool isValidLocalizationCode(std::string_view code);

} // namespace cw
