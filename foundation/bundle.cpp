/*
 * Finds a bundle's folders and answers questions from its information property list. The main
 * bundle is built from the executable's location and the registered bytes, another bundle from the
 * files under its path; both also take one localized dictionary, chosen by the user's languages.
 * Registration has to come before the first request for the main bundle, which is built once and
 * kept.
 */
#include "foundation/bundle.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace ov {

namespace fs = std::filesystem;

namespace {

struct EmbeddedInfoPlist {
    // Only a view: the registered storage must stay alive until the main bundle has been built
    // from it.
    std::string_view bytes;
    const char* sourcePath = nullptr;
};

EmbeddedInfoPlist& embedded() {
    // Being local to the function, it is constructed on first use, so a registration made during
    // static initialisation works in whatever order the files are initialised.
    static EmbeddedInfoPlist plist;
    return plist;
}

fs::path executablePath() {
    std::error_code error;
    fs::path path = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : path;
}

// The user's languages, most preferred first, from the locale variables ("de_CH.UTF-8" gives
// "de_CH" and "de"); English last, as the development language.
std::vector<std::string> preferredLanguages() {
    std::vector<std::string> languages;
    auto add = [&](std::string language) {
        if (language.empty() || language == "C" || language == "POSIX")
            return;
        // A locale without a territory, such as "de", is offered twice by the caller; the repeat
        // is dropped here.
        for (const auto& known : languages)
            if (known == language)
                return;
        languages.push_back(std::move(language));
    };
    // The first variable that is set and not empty decides alone. With LC_ALL=fr_FR.UTF-8 and
    // LANG=de_DE the result is fr_FR, fr, en, and German is not considered.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value)
            continue;
        std::string locale = value;
        locale = locale.substr(0, locale.find_first_of(".@"));
        add(locale);
        add(locale.substr(0, locale.find('_')));
        break;
    }
    add("en");
    return languages;
}

// The first language whose file reads as a dictionary supplies all localized texts; languages are
// not merged key by key. A file that fails to parse or holds something else passes the turn to the
// next language.
PlistValue readLocalizedInfo(const fs::path& resources) {
    for (const auto& language : preferredLanguages()) {
        const fs::path strings = resources / (language + ".lproj") / "InfoPlist.strings";
        std::error_code error;
        if (!fs::is_regular_file(strings, error))
            continue;
        try {
            PlistValue value = readPlistFile(strings);
            if (value.isDictionary())
                return value;
        } catch (const OVError&) {
            // Localized texts are optional: an unreadable file leaves the plain ones in force.
        }
    }
    return {};
}

std::optional<std::string> textOf(const PlistValue* value) {
    if (value && value->isString())
        return value->asString();
    return std::nullopt;
}

Bundle makeMainBundle() {
    const fs::path executable = executablePath();
    const fs::path folder = executable.parent_path();
    fs::path bundlePath = folder;
    fs::path resources = folder / "Resources";
    // /opt/App.app/Contents/MacOS/tool gives the bundle /opt/App.app with resources in its
    // Contents/Resources; /usr/bin/tool gives /usr/bin and /usr/bin/Resources.
    if (folder.filename() == "MacOS" && folder.parent_path().filename() == "Contents") {
        bundlePath = folder.parent_path().parent_path();
        resources = folder.parent_path() / "Resources";
    }
    // With nothing registered this stays an empty dictionary, so a plain executable still gets a
    // bundle instead of an error.
    PlistValue info = PlistValue::Dictionary{};
    const EmbeddedInfoPlist& source = embedded();
    if (!source.bytes.empty()) {
        try {
            info = readPlist(source.bytes);
        } catch (OVError& error) {
            // The parser sees only bytes, so the source's path is added before the same exception
            // travels on.
            error.setSubject(source.sourcePath);
            throw;
        }
        if (!info.isDictionary())
            throw OVError(kBundleErrorDomain, 1, "information property list is not a dictionary",
                          source.sourcePath);
    }
    return Bundle(bundlePath, resources, std::move(info), readLocalizedInfo(resources));
}

} // namespace

Bundle::Bundle(fs::path bundlePath, fs::path resourcesPath, PlistValue info,
               PlistValue localizedInfo)
    : m_bundlePath(std::move(bundlePath)), m_resourcesPath(std::move(resourcesPath)),
      m_info(std::move(info)), m_localizedInfo(std::move(localizedInfo)) {
    if (!m_info.isDictionary())
        m_info = PlistValue::Dictionary{};
}

bool Bundle::registerEmbeddedInfoPlist(std::string_view bytes, const char* sourcePath) {
    embedded() = {bytes, sourcePath};
    // The constant result lets a registration serve as the initialiser of a variable. A later
    // registration replaces an earlier one.
    return true;
}

const Bundle& Bundle::main() {
    // Initialised once even when threads race here; if building throws, the next call tries again.
    static const Bundle bundle = makeMainBundle();
    return bundle;
}

Bundle Bundle::atPath(const fs::path& path) {
    const fs::path infoPath = path / "Contents" / "Info.plist";
    PlistValue info = readPlistFile(infoPath);
    if (!info.isDictionary())
        throw OVError(kBundleErrorDomain, 1, "information property list is not a dictionary",
                      infoPath.string());
    const fs::path resources = path / "Contents" / "Resources";
    return Bundle(path, resources, std::move(info), readLocalizedInfo(resources));
}

const PlistValue* Bundle::objectForInfoDictionaryKey(const std::string& key) const {
    // The localized value wins whenever its key is present, whatever its type.
    if (const PlistValue* localized = m_localizedInfo.find(key))
        return localized;
    return m_info.find(key);
}

std::optional<std::string> Bundle::bundleIdentifier() const {
    // Read from the plain dictionary alone, so a translation cannot change the identifier.
    return textOf(m_info.find("CFBundleIdentifier"));
}

std::optional<fs::path> Bundle::pathForResource(std::string_view name,
                                                std::string_view type) const {
    std::string file(name);
    // The type is given without its dot: "icon" and "png" look for "icon.png", while an empty type
    // uses the name as it stands.
    if (!type.empty())
        file += "." + std::string(type);
    const fs::path path = m_resourcesPath / file;
    std::error_code error;
    // With the error code, a path that cannot be examined counts as absent instead of throwing.
    if (fs::exists(path, error))
        return path;
    return std::nullopt;
}

// A key present in the first dictionary ends the search even when its value is not text.
std::optional<std::string> Bundle::bundleShortVersion() const {
    const std::string key = "CFBundleShortVersionString";
    if (const PlistValue* localized = m_localizedInfo.find(key))
        return textOf(localized);
    return textOf(m_info.find(key));
}

std::optional<std::string> Bundle::bundleVersion() const {
    return textOf(m_info.find("CFBundleVersion"));
}

std::optional<std::string> Bundle::bundleDisplayName() const {
    // The fallback depends on the key being absent: a display name that is present but not text
    // gives no value.
    if (const PlistValue* display = m_info.find("CFBundleDisplayName"))
        return textOf(display);
    return textOf(m_info.find("CFBundleName"));
}

bool isBundleExtension(std::string_view extension) {
    static constexpr std::array<std::string_view, 16> kBundleExtensions = {
        "app",       "framework",    "plugin",   "xpc",
        "prefPane",  "qlgenerator",  "qlplugin", "mdimporter",
        "webplugin", "widget",       "action",   "shortcut",
        "kext",      "sysextension", "cifilter", "speechRecognitionExtension"};
    // Matches exactly, without a dot and with case: "app" is found, ".app" and "APP" are not.
    return std::find(kBundleExtensions.begin(), kBundleExtensions.end(), extension) !=
           kBundleExtensions.end();
}

} // namespace ov
