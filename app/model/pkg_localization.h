// The catalogue of localization codes that the installer's documents can come
// in, each with a readable name, loaded once from the table compiled into the
// library ("Localizations.tab").
//
// shared() is made once, also when several threads ask at once; afterwards it
// is only read, so any thread may read it. Loading cannot fail: the table is
// part of the program (a table that is not UTF-8 is a build defect and stops
// the program).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cw {

class PkgLocalization {
public:
    struct Localization {
        // ISO 639-1 language code.
        std::string language;
        // ISO 3166-1 region code; absent for a language without region.
        std::optional<std::string> region;
        // The name shown to the user.
        std::string name;
        // The name in the localization's own language.
        std::string nativeName;
        // Never filled by the loader.
        std::optional<std::string> defaultCountry;

        // "en", or "en_US" with a region.
        [[nodiscard]] std::string code() const;

        friend bool operator==(const Localization&, const Localization&) = default;
    };

    // The catalogue of the compiled-in table.
    [[nodiscard]] static const PkgLocalization& shared();

    // A catalogue loaded from `table`: one entry per line, tab-separated fields
    // language, region ("" or "__" for none), name, native name; later fields are
    // ignored, lines with fewer than four fields skipped, and a later line with
    // the same code replaces an earlier one.
    explicit PkgLocalization(std::string_view table);

    // The name of the entry stored under exactly `code`, or `code` itself.
    [[nodiscard]] std::string name(const std::string& code) const;

    // Every entry under its code.
    std::map<std::string, Localization> localizationsByCode;
    // The same entries sorted by name (plain, case-sensitive text order; stable).
    std::vector<Localization> localizations;
};

} // namespace cw
