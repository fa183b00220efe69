// The rows of a document window's sidebar: one value per row, compared by kind and payload, and
// the list of rows built from an installer (and the window's build, when it has one).
//
// The list always holds exactly one installer heading, installer row, packages heading and
// appearance heading, one package row per component, and at most one build-log row, which is
// then the first row.
//
// Plain values; any thread, one at a time. Nothing fails.
#pragma once

#include "app/model/pkg_component.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace cw {

class PkgInstaller;

namespace sidebar {

#define CW_SIDEBAR_PLAIN_ROW(Name)                                                                 \
    struct Name {                                                                                  \
        friend bool operator==(const Name&, const Name&) = default;                                \
    }

CW_SIDEBAR_PLAIN_ROW(InstallerGroup);
CW_SIDEBAR_PLAIN_ROW(Installer);
CW_SIDEBAR_PLAIN_ROW(BuildLog);
CW_SIDEBAR_PLAIN_ROW(Choices);
CW_SIDEBAR_PLAIN_ROW(InstallerScript);
CW_SIDEBAR_PLAIN_ROW(PackagesGroup);
CW_SIDEBAR_PLAIN_ROW(AppearanceGroup);
CW_SIDEBAR_PLAIN_ROW(Window);
CW_SIDEBAR_PLAIN_ROW(Introduction);
CW_SIDEBAR_PLAIN_ROW(ReadMe);
CW_SIDEBAR_PLAIN_ROW(License);
CW_SIDEBAR_PLAIN_ROW(Summary);
CW_SIDEBAR_PLAIN_ROW(TinyGap);

#undef CW_SIDEBAR_PLAIN_ROW

// One payload file of a component.
struct File {
    std::string componentUID;
    std::string fileUID;
    friend bool operator==(const File&, const File&) = default;
};

// One component.
struct Package {
    std::string componentUID;
    friend bool operator==(const Package&, const Package&) = default;
};

// The placeholder under a component that has no files.
struct NoPackageFiles {
    std::string componentUID;
    friend bool operator==(const NoPackageFiles&, const NoPackageFiles&) = default;
};

using ListItem = std::variant<InstallerGroup, Installer, BuildLog, Choices, InstallerScript, File,
                              PackagesGroup, Package, NoPackageFiles, AppearanceGroup, Window,
                              Introduction, ReadMe, License, Summary, TinyGap>;

// The rows, and how many components they were built from.
struct ListItems {
    std::vector<ListItem> items;
    std::size_t componentCount = 0;
};

// Headings and spacers can never be selected.
[[nodiscard]] bool isSelectable(const ListItem& item);
// The three headings.
[[nodiscard]] bool isGroupRow(const ListItem& item);
// The row's height in pixels.
[[nodiscard]] int rowHeight(const ListItem& item);
// The component a file, package or "No Files" row names; none for the other rows.
[[nodiscard]] std::optional<std::string> componentUID(const ListItem& item);

// The rows of one component: its package row, then its files, or "No Files", or nothing for a
// built package.
[[nodiscard]] std::vector<ListItem> componentItems(const PkgComponent& component);
// The rows for `installer`: with a build, "Build Log" and a spacer first; then the installer's
// rows, each component (a spacer between components) with its files, or "No Files", or nothing
// under a component that is a built package; then the appearance rows.
[[nodiscard]] ListItems makeListItems(const PkgInstaller& installer, bool hasBuildProcess);

} // namespace sidebar
} // namespace cw
