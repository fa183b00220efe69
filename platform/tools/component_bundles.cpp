/*
 * Builds the PackageBundle records of a component package, taking each bundle's identity from its
 * own Info.plist through readInfo. bundlesFromComponentPlist is led by a property list: the list
 * names the folders and sets the upgrade flags, and results keep its order. inferBundles has no
 * list, so it walks the root depth first through inferUnder and gives each bundle it finds the
 * same fixed flags. Both paths store the location as "./" plus the root-relative path and report a
 * bundle just before appending it.
 */
#include "platform/tools/component_bundles.h"

#include "foundation/bundle.h"
#include "foundation/plist_value.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace cw::tools {

namespace fs = std::filesystem;

namespace {

// A missing key and a value of another type both give an empty string, so callers need just one
// empty() test.
std::string stringFor(const ov::PlistValue& dictionary, const std::string& key) {
    const ov::PlistValue* value = dictionary.find(key);
    return value && value->isString() ? value->asString() : std::string();
}

// A value of the wrong type counts as missing: a string "NO" under a key whose fallback is true
// yields true, not an error.
bool booleanFor(const ov::PlistValue& dictionary, const std::string& key, bool fallback) {
    const ov::PlistValue* value = dictionary.find(key);
    return value && value->isBoolean() ? value->asBoolean() : fallback;
}

// Reads the bundle's identity into `bundle`; false when it has none.
bool readInfo(const fs::path& bundlePath, pkg::PackageBundle& bundle) {
    // The first Info.plist that exists decides. If it is not a dictionary or lacks an identifier,
    // the second place is not tried.
    for (const fs::path& candidate :
         {bundlePath / "Contents" / "Info.plist", bundlePath / "Info.plist"}) {
        // With an error_code the test returns false instead of throwing, so a candidate that
        // cannot be examined is passed over like an absent one.
        std::error_code error;
        if (!fs::is_regular_file(candidate, error))
            continue;
        const ov::PlistValue info = ov::readPlistFile(candidate);
        if (!info.isDictionary())
            return false;
        // The fields are filled before the identifier is tested, so after a false return `bundle`
        // must be discarded. The two versions may stay empty; only the identifier is required.
        bundle.identifier = stringFor(info, "CFBundleIdentifier");
        bundle.shortVersion = stringFor(info, "CFBundleShortVersionString");
        bundle.version = stringFor(info, "CFBundleVersion");
        return !bundle.identifier.empty();
    }
    return false;
}

// "./Applications/Foo.app/" becomes "Applications/Foo.app", and "/" becomes empty. The leading
// slash has to go because `root / "/x"` in std::filesystem drops the root and yields "/x".
std::string rootRelative(std::string path) {
    while (path.starts_with("./"))
        path.erase(0, 2);
    while (path.starts_with("/"))
        path.erase(0, 1);
    while (path.ends_with("/"))
        path.pop_back();
    return path;
}

// An accepted bundle is not searched further, so bundles nested in it are not listed. A folder
// with a bundle extension but no usable identity is walked like a plain folder.
void inferUnder(const fs::path& root, const fs::path& folder, std::vector<pkg::PackageBundle>& out,
                const BundleReporter& report) {
    std::vector<fs::path> children;
    // is_directory follows symbolic links, so links are excluded explicitly; otherwise the walk
    // could leave the root or loop forever.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.is_directory() && !entry.is_symlink())
            children.push_back(entry.path());
    // directory_iterator gives no fixed order; sorting makes the result the same from run to run.
    std::sort(children.begin(), children.end());
    for (const fs::path& child : children) {
        const std::string extension = child.extension().string();
        // extension() keeps the dot, so ".app" is looked up as "app". The size test drops names
        // without an extension and names that just end in a dot.
        const bool bundleKind =
            extension.size() > 1 && ov::isBundleExtension(std::string_view(extension).substr(1));
        pkg::PackageBundle bundle;
        if (bundleKind && readInfo(child, bundle)) {
            const std::string relative = fs::relative(child, root).string();
            bundle.path = "./" + relative;
            // These are the values bundlesFromComponentPlist falls back to when a list item omits
            // its keys; change both together.
            bundle.versionChecked = true;
            bundle.strictIdentifier = true;
            bundle.relocatable = true;
            bundle.overwriteAction = "upgrade";
            report("Adding component at " + relative);
            out.push_back(std::move(bundle));
        } else {
            inferUnder(root, child, out, report);
        }
    }
}

} // namespace

std::vector<pkg::PackageBundle> bundlesFromComponentPlist(const fs::path& root,
                                                          const fs::path& plist,
                                                          const BundleReporter& report) {
    const ov::PlistValue list = ov::readPlistFile(plist);
    if (!list.isArray())
        throw std::runtime_error("'" + plist.string() +
                                 "': the component property list is not an array");
    std::vector<pkg::PackageBundle> bundles;
    for (const ov::PlistValue& item : list.asArray()) {
        if (!item.isDictionary())
            throw std::runtime_error(
                "'" + plist.string() +
                "': an item of the component property list is not a dictionary");
        const std::string relative = rootRelative(stringFor(item, "RootRelativeBundlePath"));
        // Also catches a path of the wrong type and one made only of slashes. Without this, the
        // root itself would be taken for the bundle.
        if (relative.empty())
            throw std::runtime_error("'" + plist.string() +
                                     "': a component has no RootRelativeBundlePath");
        const fs::path bundlePath = root / relative;
        std::error_code error;
        if (!fs::is_directory(bundlePath, error)) {
            // The list only tunes how Installer upgrades bundles; a stale entry must not stop
            // the package from being built.
            report("No bundle at " + relative + " in the root; not listing it as a component");
            continue;
        }
        pkg::PackageBundle bundle;
        if (!readInfo(bundlePath, bundle)) {
            report("Bundle at " + relative +
                   " has no CFBundleIdentifier; not listing it as a component");
            continue;
        }
        bundle.path = "./" + relative;
        bundle.versionChecked = booleanFor(item, "BundleIsVersionChecked", true);
        bundle.strictIdentifier = booleanFor(item, "BundleHasStrictIdentifier", true);
        bundle.relocatable = booleanFor(item, "BundleIsRelocatable", true);
        // No action, or one that is not a string, means "upgrade". A string other than "update" or
        // "upgrade", such as "skip", is recorded as an empty action.
        const ov::PlistValue* action = item.find("BundleOverwriteAction");
        const std::string actionText =
            action && action->isString() ? action->asString() : "upgrade";
        bundle.overwriteAction =
            actionText == "update" || actionText == "upgrade" ? actionText : "";
        report("Adding component at " + relative);
        bundles.push_back(std::move(bundle));
    }
    return bundles;
}

std::vector<pkg::PackageBundle> inferBundles(const fs::path& root, const BundleReporter& report) {
    std::vector<pkg::PackageBundle> bundles;
    // The root is passed twice: first as the fixed base for relative paths, then as the folder to
    // search. The root itself is not tested as a bundle, only what lies below it.
    inferUnder(root, root, bundles, report);
    return bundles;
}

} // namespace cw::tools
