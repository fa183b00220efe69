// The PackageInfo document of a component package, and the payload figures it carries.
//
// Plain values; any thread. Writing never fails; reading throws PkgError.
#pragma once

#include "platform/pkg/bom_entry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cw::pkg {

// Counts the paths of a payload as Installer's size estimate expects:
// every path (the root included) is one file; each regular file takes
// ceil(size / 512) blocks, each folder but the root one block, a symbolic
// link the blocks of its target text; the kilobytes are the blocks halved,
// rounded up.
class PayloadTally {
public:
    void add(BomEntryType type, std::uint64_t size, bool isRoot = false);

    [[nodiscard]] std::uint64_t numberOfFiles() const { return m_files; }
    [[nodiscard]] std::uint64_t installKBytes() const { return (m_blocks + 1) / 2; }

private:
    std::uint64_t m_files = 0;
    std::uint64_t m_blocks = 0;
};

// A bundle inside the payload and how Installer should treat it on upgrade.
struct PackageBundle {
    std::string path; // "./Applications/Tool.app"
    std::string identifier;
    std::string shortVersion; // CFBundleShortVersionString, may be empty
    std::string version;      // CFBundleVersion, may be empty
    bool versionChecked = false;
    bool strictIdentifier = false;
    bool relocatable = false;
    std::string overwriteAction; // "upgrade", "update" or empty
};

struct PackageInfo {
    std::string identifier;
    std::string version;
    std::string installLocation = "/";
    std::string generatorVersion;
    std::optional<std::string> minimumSystemVersion;
    std::uint64_t numberOfFiles = 0;
    std::uint64_t installKBytes = 0;
    std::vector<PackageBundle> bundles;
    bool hasPreinstall = false;
    bool hasPostinstall = false;

    // The XML document. Existing folders keep their permissions on install
    // (overwrite-permissions is false): a staged root is often private (0700)
    // and must not be stamped onto "/" or "/Applications".
    [[nodiscard]] std::string xml() const;

    // Reads the figures a product needs from a component's PackageInfo:
    // identifier, version, install location, numberOfFiles and installKBytes.
    // Throws PkgError (corruptArchive) when the text is not a <pkg-info> document.
    [[nodiscard]] static PackageInfo fromXml(std::string_view xml);
};

} // namespace cw::pkg
