// A short description of the computer (system version and build, language, machine, processor,
// memory, graphics, displays) sent with the feed request as a JSON object of texts.
//
// Thread rules: systemProfile() blocks while it reads /proc and /sys, and asks the screen provider
// (which may wait for the GUI thread), so it runs on a background thread; a made profile never
// changes and any thread may read it. Nothing is reported: what cannot be found is left out
// (texts) or 0 (numbers).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

struct OVUpdateScreen {
    int width = 0; // in points
    int height = 0;
    double scale = 1;
};

class OVUpdateSystemProfile {
public:
    // Gives the screens of the running application; installed by a host with a display.
    using ScreenProvider = std::function<std::vector<OVUpdateScreen>()>;
    static void setScreenProvider(ScreenProvider provider);

    // Collects everything now, from the running system.
    [[nodiscard]] static std::shared_ptr<OVUpdateSystemProfile> systemProfile();
    // Collects from a file-system tree laid out as / is (proc/, sys/, etc/os-release), with the
    // given screens, language and kernel: how tests feed canned text.
    [[nodiscard]] static OVUpdateSystemProfile collect(const std::filesystem::path& root,
                                                       const std::vector<OVUpdateScreen>& screens,
                                                       const std::optional<std::string>& language,
                                                       const std::string& kernelRelease,
                                                       const std::string& machine);

    std::optional<std::string> OSVersion;
    std::optional<std::string> OSBuild;
    std::optional<std::string> language;
    std::optional<std::string> machineName;
    std::optional<std::string> machineModel;
    bool is64bit = false;
    std::optional<std::string> CPUType;
    std::uint64_t CPUCount = 0;
    std::uint64_t CPUSpeed = 0; // MHz
    std::uint64_t RAM = 0;      // MB
    std::optional<std::string> GPUType;
    std::uint64_t VRAM = 0; // MB
    std::uint64_t numberOfDisplays = 0;
    std::optional<std::string> resolutions;

    // The fourteen keys in order, every value a text; absent texts are left out.
    [[nodiscard]] nlohmann::ordered_json JSONDictionary() const;
    // "key = value\n" per key; an absent value reads "(null)".
    [[nodiscard]] std::string stringValue() const;
    [[nodiscard]] bool isAppleSilicon() const { return false; }
    [[nodiscard]] std::string CPUFamily() const;
    // The processor's brand text ("model name" of /proc/cpuinfo).
    [[nodiscard]] static std::optional<std::string> CPUBrandString();
    // "i5", "Xeon", … of an Intel brand text; the rest after "Apple "; else "Unknown".
    [[nodiscard]] static std::string CPUFamily(std::string_view brand);
};

// A quantity with a unit, scaled to the smaller unit: "2.4 GHz" with 1000 → 2400, "16 GB" with
// 1024 → 16384, "2400 MHz" → 2400. None when the text does not start with a number.
[[nodiscard]] std::optional<std::uint64_t> OVUpdateScaledQuantity(std::string_view text,
                                                                  unsigned factor);

// "{1440, 900} (2.0), {1920, 1080} (1.0)".
[[nodiscard]] std::string OVUpdateResolutionsText(const std::vector<OVUpdateScreen>& screens);

} // namespace ov
