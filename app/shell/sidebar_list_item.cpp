/*
 * Builds the sidebar's rows as a flat vector and answers questions about a row from the kind its
 * variant holds. makeListItems lays the fixed rows around the components and hands each component
 * to appendComponentItems. componentItems uses the same helper, so a component rebuilt alone gets
 * the same rows as in the full list. A row carries at most uids, so renaming a component or file
 * leaves its row equal.
 */
#include "app/shell/sidebar_list_item.h"

#include "app/model/pkg_installer.h"
#include "foundation/overloaded.h"

namespace cw::sidebar {

bool isSelectable(const ListItem& item) {
    return !isGroupRow(item) && !std::holds_alternative<TinyGap>(item);
}

bool isGroupRow(const ListItem& item) {
    return std::holds_alternative<InstallerGroup>(item) ||
           std::holds_alternative<PackagesGroup>(item) ||
           std::holds_alternative<AppearanceGroup>(item);
}

// The typed lambdas win over the generic one, so a kind added to ListItem without its own line
// gets 26 and no compile error.
int rowHeight(const ListItem& item) {
    return std::visit(ov::Overloaded{
                          [](const InstallerGroup&) { return 28; },
                          [](const PackagesGroup&) { return 28; },
                          [](const AppearanceGroup&) { return 28; },
                          [](const Installer&) { return 40; },
                          [](const NoPackageFiles&) { return 28; },
                          [](const TinyGap&) { return 8; },
                          [](const auto&) { return 26; },
                      },
                      item);
}

std::optional<std::string> componentUID(const ListItem& item) {
    if (const auto* file = std::get_if<File>(&item))
        return file->componentUID;
    if (const auto* package = std::get_if<Package>(&item))
        return package->componentUID;
    if (const auto* none = std::get_if<NoPackageFiles>(&item))
        return none->componentUID;
    return std::nullopt;
}

namespace {

void appendComponentItems(const PkgComponent& component, std::vector<ListItem>& items) {
    items.emplace_back(Package{component.uid});
    // Returns before the empty check, so a built package gets no placeholder even when its file
    // list is empty.
    if (component.builtPackageFile)
        return;
    for (const PkgComponentFile& file : component.files)
        items.emplace_back(File{component.uid, file.uid});
    if (component.files.empty())
        items.emplace_back(NoPackageFiles{component.uid});
}

} // namespace

std::vector<ListItem> componentItems(const PkgComponent& component) {
    std::vector<ListItem> items;
    items.reserve(component.files.size() + 1);
    appendComponentItems(component, items);
    return items;
}

ListItems makeListItems(const PkgInstaller& installer, bool hasBuildProcess) {
    ListItems list;
    const std::vector<PkgComponent>& components = installer.components();
    list.componentCount = components.size();
    std::vector<ListItem>& items = list.items;
    if (hasBuildProcess) {
        items.emplace_back(BuildLog{});
        items.emplace_back(TinyGap{});
    }
    items.insert(items.end(),
                 {InstallerGroup{}, Installer{}, InstallerScript{}, Choices{}, PackagesGroup{}});
    bool first = true;
    for (const PkgComponent& component : components) {
        // Three components get two spacers, and none stands before the appearance heading. With a
        // build and one component of two files the list has 2 + 5 + 3 + 6 = 16 rows.
        if (!first)
            items.emplace_back(TinyGap{});
        first = false;
        appendComponentItems(component, items);
    }
    items.insert(items.end(),
                 {AppearanceGroup{}, Window{}, Introduction{}, ReadMe{}, License{}, Summary{}});
    return list;
}

} // namespace cw::sidebar
