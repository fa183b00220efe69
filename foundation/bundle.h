// Bundles: the information property list compiled into the running executable, and the
// Contents/Info.plist of other bundle folders (X.app).
//
// Any thread: a Bundle is read-only once made. Reading another bundle throws OVError naming the
// Info.plist that is missing, unreadable or not a dictionary. An executable supplies its own
// Info.plist with the CMake helper cw_embed_info_plist(target path/to/Info.plist); a malformed one
// makes Bundle::main() throw naming that source file.
//
// Folder layout: an application is X.app/Contents/{Info.plist, MacOS/<executable>, Resources/}.
// The main bundle of an executable that lies in X.app/Contents/MacOS is X.app; for any other
// executable it is the executable's folder, with resources in its Resources subfolder.
#pragma once

#include "foundation/plist_value.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ov {

inline constexpr const char* kBundleErrorDomain = "ov.Bundle";

class Bundle {
public:
    // The running executable's bundle; made once, on first use.
    [[nodiscard]] static const Bundle& main();
    // Reads `path`/Contents/Info.plist (XML or binary).
    [[nodiscard]] static Bundle atPath(const std::filesystem::path& path);

    // A bundle from its parts; `localizedInfo` may be null (no localized dictionary).
    Bundle(std::filesystem::path bundlePath, std::filesystem::path resourcesPath, PlistValue info,
           PlistValue localizedInfo = {});

    [[nodiscard]] const std::filesystem::path& bundlePath() const { return m_bundlePath; }
    [[nodiscard]] const std::filesystem::path& resourcesPath() const { return m_resourcesPath; }
    // Always a dictionary, empty when the bundle has no information property list.
    [[nodiscard]] const PlistValue& infoDictionary() const { return m_info; }
    // The dictionary of the user's language from Resources/<language>.lproj/InfoPlist.strings
    // (read as a property list); null when there is none.
    [[nodiscard]] const PlistValue& localizedInfoDictionary() const { return m_localizedInfo; }

    // The member of the localized dictionary, else of the information dictionary; null if neither.
    [[nodiscard]] const PlistValue* objectForInfoDictionaryKey(const std::string& key) const;
    // "CFBundleIdentifier" when it is text.
    [[nodiscard]] std::optional<std::string> bundleIdentifier() const;
    // resourcesPath()/<name>.<type> when that file exists.
    [[nodiscard]] std::optional<std::filesystem::path> pathForResource(std::string_view name,
                                                                       std::string_view type) const;

    // "CFBundleShortVersionString" of the localized dictionary; when that lacks the key, of the
    // information dictionary. Absent when the value found is not text.
    [[nodiscard]] std::optional<std::string> bundleShortVersion() const;
    // "CFBundleVersion" of the information dictionary when it is text.
    [[nodiscard]] std::optional<std::string> bundleVersion() const;
    // "CFBundleDisplayName" of the information dictionary; when that lacks the key,
    // "CFBundleName". Absent when the value found is not text.
    [[nodiscard]] std::optional<std::string> bundleDisplayName() const;

    // Used by the code cw_embed_info_plist generates; runs before main().
    static bool registerEmbeddedInfoPlist(std::string_view bytes, const char* sourcePath);

private:
    std::filesystem::path m_bundlePath;
    std::filesystem::path m_resourcesPath;
    PlistValue m_info;
    PlistValue m_localizedInfo;
};

// Whether a folder name extension (without the dot, case-sensitive: "app", "framework", "kext",
// "prefPane"…) is that of a bundle kind whose version an installer checks before replacing it.
[[nodiscard]] bool isBundleExtension(std::string_view extension);

} // namespace ov
