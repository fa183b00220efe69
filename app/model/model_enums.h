// The stored enumerations of the project model and the one rule they share:
// every case has exactly one stored text, which is what the project file holds
// and what values compare and hash by.
//
// Everything here is a plain value or a pure function: any thread may use it.
// Nothing fails; a text that is no stored text simply gives no case.
#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cw {

// The table of cases and stored texts of one enumeration, in declaration order.
// Each enumeration of the model specialises it.
template <class E> struct StoredTexts;

// The stored text of a case.
template <class E> [[nodiscard]] constexpr std::string_view rawValue(E value) {
    for (const auto& [c, text] : StoredTexts<E>::kCases) {
        if (c == value) {
            return text;
        }
    }
    return {};
}

// The case whose stored text equals `text` exactly (same letters, same case,
// nothing trimmed); none for any other text.
template <class E> [[nodiscard]] constexpr std::optional<E> fromRawValue(std::string_view text) {
    for (const auto& [c, stored] : StoredTexts<E>::kCases) {
        if (stored == text) {
            return c;
        }
    }
    return std::nullopt;
}

// Every case, in declaration order.
template <class E> [[nodiscard]] std::vector<E> allCases() {
    std::vector<E> result;
    for (const auto& entry : StoredTexts<E>::kCases) {
        result.push_back(entry.first);
    }
    return result;
}

// Orders cases by their stored texts, so that sets of cases iterate, and are
// written, in one stable order whatever order they were built in.
struct ByStoredText {
    template <class E> bool operator()(E a, E b) const { return rawValue(a) < rawValue(b); }
};

// A set of cases of one enumeration, iterated in ascending order of stored texts.
template <class E> using StoredSet = std::set<E, ByStoredText>;

// The stored texts of the members of a set, in the set's order.
template <class E> [[nodiscard]] std::vector<std::string> rawValues(const StoredSet<E>& set) {
    std::vector<std::string> result;
    for (E value : set) {
        result.emplace_back(rawValue(value));
    }
    return result;
}

// How the built product is protected.
enum class GatekeeperScheme { none, codeSignOnly, codeSignAndNotarize };

// An architecture the installer accepts; `apple` is stored as "arm64".
enum class ProcessorArchitecture { all, intel, apple };

// Where the installer window's background image sits.
enum class WindowBackgroundPosition {
    center,
    top,
    topLeft,
    topRight,
    left,
    bottom,
    bottomLeft,
    bottomRight,
    right
};

// How the installer window's background image is scaled; `toFit` is stored as "tofit".
enum class WindowBackgroundScaling { none, toFit, proportional };

// What a component asks for after installation.
enum class AfterInstallBehavior { none, restart, shutdown, logout };

// Whether the installer lets the user customise the choice of components.
enum class InstallChoiceCustomization { never, allow, always };

// An install destination the installer offers. Note the letter case:
// "startupDiskOnly" and "startUpDisk" are different destinations.
enum class AllowedDestination { startupDiskOnly, userFolder, startUpDisk, anyDisk };

// Which installer document a localized content set is.
enum class LocalizedContentFileIdentifier { welcome, readme, license, conclusion };

template <> struct StoredTexts<InstallChoiceCustomization> {
    using E = InstallChoiceCustomization;
    static constexpr std::array<std::pair<E, std::string_view>, 3> kCases{{
        {E::never, "never"},
        {E::allow, "allow"},
        {E::always, "always"},
    }};
};

template <> struct StoredTexts<AllowedDestination> {
    using E = AllowedDestination;
    static constexpr std::array<std::pair<E, std::string_view>, 4> kCases{{
        {E::startupDiskOnly, "startupDiskOnly"},
        {E::userFolder, "userFolder"},
        {E::startUpDisk, "startUpDisk"},
        {E::anyDisk, "anyDisk"},
    }};
};

template <> struct StoredTexts<LocalizedContentFileIdentifier> {
    using E = LocalizedContentFileIdentifier;
    static constexpr std::array<std::pair<E, std::string_view>, 4> kCases{{
        {E::welcome, "welcome"},
        {E::readme, "readme"},
        {E::license, "license"},
        {E::conclusion, "conclusion"},
    }};
};

template <> struct StoredTexts<GatekeeperScheme> {
    static constexpr std::array<std::pair<GatekeeperScheme, std::string_view>, 3> kCases{{
        {GatekeeperScheme::none, "none"},
        {GatekeeperScheme::codeSignOnly, "codeSignOnly"},
        {GatekeeperScheme::codeSignAndNotarize, "codeSignAndNotarize"},
    }};
};

template <> struct StoredTexts<ProcessorArchitecture> {
    static constexpr std::array<std::pair<ProcessorArchitecture, std::string_view>, 3> kCases{{
        {ProcessorArchitecture::all, "all"},
        {ProcessorArchitecture::intel, "intel"},
        {ProcessorArchitecture::apple, "arm64"},
    }};
};

template <> struct StoredTexts<WindowBackgroundPosition> {
    static constexpr std::array<std::pair<WindowBackgroundPosition, std::string_view>, 9> kCases{{
        {WindowBackgroundPosition::center, "center"},
        {WindowBackgroundPosition::top, "top"},
        {WindowBackgroundPosition::topLeft, "topLeft"},
        {WindowBackgroundPosition::topRight, "topRight"},
        {WindowBackgroundPosition::left, "left"},
        {WindowBackgroundPosition::bottom, "bottom"},
        {WindowBackgroundPosition::bottomLeft, "bottomLeft"},
        {WindowBackgroundPosition::bottomRight, "bottomRight"},
        {WindowBackgroundPosition::right, "right"},
    }};
};

template <> struct StoredTexts<WindowBackgroundScaling> {
    static constexpr std::array<std::pair<WindowBackgroundScaling, std::string_view>, 3> kCases{{
        {WindowBackgroundScaling::none, "none"},
        {WindowBackgroundScaling::toFit, "tofit"},
        {WindowBackgroundScaling::proportional, "proportional"},
    }};
};

template <> struct StoredTexts<AfterInstallBehavior> {
    static constexpr std::array<std::pair<AfterInstallBehavior, std::string_view>, 4> kCases{{
        {AfterInstallBehavior::none, "none"},
        {AfterInstallBehavior::restart, "restart"},
        {AfterInstallBehavior::shutdown, "shutdown"},
        {AfterInstallBehavior::logout, "logout"},
    }};
};

// The value of the "alignment" attribute of the Distribution file's background
// elements: the stored text in lower case ("bottomright").
[[nodiscard]] std::string distributionAlignment(WindowBackgroundPosition position);

// The pop-up menu tag that shows a behaviour: -1, 1, 2, 3.
[[nodiscard]] int menuItemTag(AfterInstallBehavior behavior);

// The behaviour a menu item tag stands for; none for any other tag, 0 included.
[[nodiscard]] std::optional<AfterInstallBehavior> afterInstallBehaviorForTag(int tag);

// `text` itself (untrimmed) when it holds anything besides white space and line
// breaks; otherwise, or when absent, `fallback`.
[[nodiscard]] std::string nonBlank(const std::optional<std::string>& text,
                                   std::string_view fallback);

// `text` itself (untrimmed) unless it is absent, empty or only white space and
// line breaks, which give none.
[[nodiscard]] std::optional<std::string> nilIfBlank(const std::optional<std::string>& text);

} // namespace cw
