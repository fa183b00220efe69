/*
 * Builds a profile of the computer from text files under /proc, /sys and /etc plus values the
 * caller supplies, and writes it out as JSON or as plain lines. systemProfile() gathers the live
 * inputs (screens, language, kernel names) and hands them to collect(), which does the parsing and
 * depends on nothing but its arguments. Small helpers turn unreadable files and placeholder values
 * into empty results, so one missing source costs only its own fields. The screen provider is the
 * only state shared between threads and has its own mutex.
 */
#include "update/update_system_profile.h"

#include "foundation/file_contents.h"
#include "update/update_host.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/utsname.h>

namespace ov {

namespace {

namespace fs = std::filesystem;

// Guards gScreenProvider, which one thread may install while another is collecting a profile.
std::mutex gScreenProviderMutex;
OVUpdateSystemProfile::ScreenProvider gScreenProvider;

// A read that fails gives empty text, so callers need no error path: parsing an empty text simply
// finds no fields.
std::string readText(const fs::path& file) {
    try {
        return ov::readFileContents(file, ov::kSmallTextFileSizeLimit);
    } catch (const ov::OVError&) {
        return {};
    }
}

std::string trimmed(std::string_view text) {
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos)
        return {};
    const auto end = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(begin, end - begin + 1));
}

// A file of one line, as sysfs holds them; none when missing, empty or a placeholder.
std::optional<std::string> sysfsValue(const fs::path& file) {
    std::string value = trimmed(readText(file));
    if (value.empty() || value == "None" || value == "To be filled by O.E.M." ||
        value == "Default string")
        return std::nullopt;
    return value;
}

// "key : value" lines of /proc/cpuinfo and /proc/meminfo.
std::vector<std::pair<std::string, std::string>> fields(std::string_view text) {
    // A list and not a map, because /proc/cpuinfo repeats its keys for each processor and
    // collect() counts the repeats.
    std::vector<std::pair<std::string, std::string>> result;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        // Splits at the first colon, so a value may contain colons itself. Lines without one, such
        // as the blank lines between processors, are dropped.
        const auto colon = line.find(':');
        if (colon != std::string::npos)
            result.emplace_back(trimmed(std::string_view(line).substr(0, colon)),
                                trimmed(std::string_view(line).substr(colon + 1)));
    }
    return result;
}

// The language of the locale environment, as "de-DE"; none for the C locale.
std::optional<std::string> environmentLanguage() {
    // The first variable that is set and not empty decides; the later ones are then not consulted.
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value)
            continue;
        std::string text = value;
        // LANGUAGE may hold a list: "de_DE:en" is cut to "de_DE". The next cut drops encoding and
        // modifier, so "de_DE.UTF-8" ends as "de-DE" and "C.UTF-8" is recognised as the C locale.
        text = text.substr(0, text.find(':'));
        text = text.substr(0, text.find_first_of(".@"));
        if (text.empty() || text == "C" || text == "POSIX")
            return std::nullopt;
        std::replace(text.begin(), text.end(), '_', '-');
        return text;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::uint64_t> OVUpdateScaledQuantity(std::string_view text, unsigned factor) {
    // strtod() needs a terminated text, which a string_view does not promise.
    const std::string copy(text);
    const char* start = copy.c_str();
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    // An unmoved end pointer means that no number was read. strtod() also accepts "inf" and "nan",
    // which have no integer value, and a negative one would not fit the unsigned result.
    if (end == start || !std::isfinite(value) || value < 0)
        return std::nullopt;
    std::string unit = trimmed(end);
    for (char& c : unit)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Only the unit's first letter counts: "2.30GHz" with factor 1000 gives 2300, while "1800.000"
    // and "16318480 kB" pass unscaled.
    const double scaled = unit.starts_with("g") ? value * factor : value;
    return static_cast<std::uint64_t>(std::llround(scaled));
}

std::string OVUpdateResolutionsText(const std::vector<OVUpdateScreen>& screens) {
    std::string text;
    for (const OVUpdateScreen& screen : screens) {
        char entry[96];
        std::snprintf(entry, sizeof entry, "%s{%d, %d} (%.1f)", text.empty() ? "" : ", ",
                      screen.width, screen.height, screen.scale);
        text += entry;
    }
    return text;
}

void OVUpdateSystemProfile::setScreenProvider(ScreenProvider provider) {
    std::lock_guard lock(gScreenProviderMutex);
    gScreenProvider = std::move(provider);
}

std::shared_ptr<OVUpdateSystemProfile> OVUpdateSystemProfile::systemProfile() {
    // The provider is copied under the lock but called after its release. It may wait for the GUI
    // thread, and the two would block each other if that thread were in setScreenProvider()
    // waiting for the same lock.
    ScreenProvider provider;
    {
        std::lock_guard lock(gScreenProviderMutex);
        provider = gScreenProvider;
    }
    std::vector<OVUpdateScreen> screens;
    if (provider)
        screens = provider();
    // Zero-filled, so a failing uname() leaves empty texts and collect() then leaves OSBuild out.
    utsname names{};
    ::uname(&names);
    return std::make_shared<OVUpdateSystemProfile>(
        collect("/", screens, environmentLanguage(), names.release, names.machine));
}

OVUpdateSystemProfile OVUpdateSystemProfile::collect(const fs::path& root,
                                                     const std::vector<OVUpdateScreen>& screens,
                                                     const std::optional<std::string>& language,
                                                     const std::string& kernelRelease,
                                                     const std::string& machine) {
    OVUpdateSystemProfile profile;
    const std::string osRelease = readText(root / "etc/os-release");
    const OVUpdateSystemVersion version = OVUpdateSystemVersionFromOSRelease(osRelease);
    // Tests the raw value first, so that a system without VERSION_ID gets no version at all
    // instead of one put together from defaults.
    if (!OVUpdateOSReleaseValue(osRelease, "VERSION_ID").empty())
        profile.OSVersion = std::to_string(version.major) + "." + std::to_string(version.minor) +
                            "." + std::to_string(version.patch);
    if (!kernelRelease.empty())
        profile.OSBuild = kernelRelease;
    profile.language = language;

    // Two sources for the speed. The rated speed in the brand text is preferred, since "cpu MHz"
    // can vary with load; the latter serves processors whose name carries no "@" part.
    std::optional<std::uint64_t> modelSpeed;
    std::optional<std::uint64_t> reportedSpeed;
    bool longMode = false;
    for (const auto& [key, value] : fields(readText(root / "proc/cpuinfo"))) {
        if (key == "processor") {
            ++profile.CPUCount;
        } else if (key == "model name" && !profile.CPUType) {
            profile.CPUType = value;
            // "Intel(R) Core(TM) i5-8259U CPU @ 2.30GHz" names the rated speed.
            if (const auto at = value.rfind('@'); at != std::string::npos)
                modelSpeed = OVUpdateScaledQuantity(value.substr(at + 1), 1000);
        } else if (key == "cpu MHz" && !reportedSpeed) {
            reportedSpeed = OVUpdateScaledQuantity(value, 1000);
        } else if (key == "flags" && !longMode) {
            // The added spaces make "lm" match as a whole word, also at either end of the list;
            // "lahf_lm" alone does not count.
            longMode = (" " + value + " ").find(" lm ") != std::string::npos;
        }
    }
    profile.CPUSpeed = modelSpeed.value_or(reportedSpeed.value_or(0));
    // The machine name covers processors whose cpuinfo has no "flags" line, such as "aarch64".
    profile.is64bit = longMode || machine.find("64") != std::string::npos;

    for (const auto& [key, value] : fields(readText(root / "proc/meminfo"))) {
        // The kB figure is divided by 1024 and rounded down: 16318480 kB gives 15936 MB.
        if (key == "MemTotal") {
            // "16318480 kB"
            if (const auto kilobytes = OVUpdateScaledQuantity(value, 1))
                profile.RAM = *kilobytes / 1024;
            break;
        }
    }

    const fs::path dmi = root / "sys/class/dmi/id";
    profile.machineName = sysfsValue(dmi / "product_name");
    profile.machineModel = sysfsValue(dmi / "product_version");

    // Graphics devices: every DRM card (not its connectors), in name order.
    std::vector<fs::path> cards;
    // With an error code a missing folder does not throw; the iterator starts at its end and the
    // loop body never runs.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(root / "sys/class/drm", error)) {
        const std::string name = entry.path().filename().string();
        // Connectors are named after their card, as "card0-HDMI-A-1", so the dash tells them
        // apart.
        if (name.starts_with("card") && name.find('-') == std::string::npos)
            cards.push_back(entry.path());
    }
    // Directory order is unspecified, and a later card with a type replaces GPUType, so sorting
    // keeps the result the same from run to run.
    std::sort(cards.begin(), cards.end());
    for (const fs::path& card : cards) {
        const fs::path device = card / "device";
        // The link's last path part is the driver's name. An unreadable link gives an empty path,
        // and the type is then just the ids: "(0x8086:0x3ea5)" instead of "i915 (0x8086:0x3ea5)".
        std::string type = fs::read_symlink(device / "driver", error).filename().string();
        const auto vendor = sysfsValue(device / "vendor");
        const auto model = sysfsValue(device / "device");
        if (vendor && model)
            type += (type.empty() ? "" : " ") + ("(" + *vendor + ":" + *model + ")");
        if (!type.empty())
            profile.GPUType = type;
        // Added up over the cards, each rounded down to whole MB: 8589934592 bytes add 8192. A
        // card without this file adds nothing.
        if (const auto bytes = sysfsValue(device / "mem_info_vram_total"))
            profile.VRAM += std::strtoull(bytes->c_str(), nullptr, 10) / (1024 * 1024);
    }

    profile.numberOfDisplays = screens.size();
    if (!screens.empty())
        profile.resolutions = OVUpdateResolutionsText(screens);
    return profile;
}

// Every value must stay a text: stringValue() reads them back as strings and would throw on a raw
// number or boolean.
nlohmann::ordered_json OVUpdateSystemProfile::JSONDictionary() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    const auto text = [&](const char* key, const std::optional<std::string>& value) {
        if (value)
            json[key] = *value;
    };
    const auto number = [&](const char* key, std::uint64_t value) {
        json[key] = std::to_string(value);
    };
    text("OSVersion", OSVersion);
    text("OSBuild", OSBuild);
    text("language", language);
    text("machineName", machineName);
    text("machineModel", machineModel);
    json["is64bit"] = is64bit ? "1" : "0";
    text("CPUType", CPUType);
    number("CPUCount", CPUCount);
    number("CPUSpeed", CPUSpeed);
    number("RAM", RAM);
    text("GPUType", GPUType);
    number("VRAM", VRAM);
    number("numberOfDisplays", numberOfDisplays);
    text("resolutions", resolutions);
    return json;
}

std::string OVUpdateSystemProfile::stringValue() const {
    // Must name the same keys as JSONDictionary(). A key added only there would not show up here,
    // and one added only here would always read "(null)".
    static constexpr const char* kKeys[] = {
        "OSVersion", "OSBuild", "language",         "machineName", "machineModel",
        "is64bit",   "CPUType", "CPUCount",         "CPUSpeed",    "RAM",
        "GPUType",   "VRAM",    "numberOfDisplays", "resolutions"};
    const nlohmann::ordered_json json = JSONDictionary();
    std::string text;
    for (const char* key : kKeys) {
        const auto found = json.find(key);
        text += std::string(key) + " = " +
                (found == json.end() ? std::string("(null)") : found->get<std::string>()) + "\n";
    }
    return text;
}

std::string OVUpdateSystemProfile::CPUFamily() const {
    return CPUFamily(CPUType.value_or(""));
}

// Reads the running system, not a tree given to collect(), and answers the first processor's
// entry.
std::optional<std::string> OVUpdateSystemProfile::CPUBrandString() {
    for (const auto& [key, value] : fields(readText("/proc/cpuinfo"))) {
        if (key == "model name")
            return value;
    }
    return std::nullopt;
}

std::string OVUpdateSystemProfile::CPUFamily(std::string_view brand) {
    if (brand.find("Intel") != std::string_view::npos) {
        // The first name found in this order wins: "Intel(R) Core(TM) i5-8259U CPU @ 2.30GHz"
        // gives "i5".
        for (const char* family : {"Core Duo", "Core 2 Duo", "i3", "i5", "i7", "i9", "Xeon"}) {
            if (brand.find(family) != std::string_view::npos)
                return family;
        }
        return "Unknown";
    }
    // Drops the six characters of "Apple ", so "Apple M1" gives "M1".
    if (brand.starts_with("Apple "))
        return std::string(brand.substr(6));
    return "Unknown";
}

} // namespace ov
