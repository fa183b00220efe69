/*
 * Checks how a system profile is collected and written out. Most tests avoid the real machine:
 * they build a small proc, sys and etc tree under the test home and pass its root, the screens,
 * language, kernel release and architecture to collect(). The last test uses real Qt screens, read
 * through the installed screen provider from both the GUI thread and a worker.
 */
#include "update/screens/qt_screen_provider.h"
#include "update/tests/update_test_environment.h"
#include "update/update_system_profile.h"

#include <QGuiApplication>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace {

namespace fs = std::filesystem;

// The MHz lines differ from the 2.30GHz in the model name on purpose, so a test can tell which of
// them gives the speed.
constexpr const char* kCpuInfo = R"(processor	: 0
vendor_id	: GenuineIntel
model name	: Intel(R) Core(TM) i5-8259U CPU @ 2.30GHz
cpu MHz		: 1600.000
flags		: fpu vme de pse lm constant_tsc

processor	: 1
vendor_id	: GenuineIntel
model name	: Intel(R) Core(TM) i5-8259U CPU @ 2.30GHz
cpu MHz		: 3800.000
flags		: fpu vme de pse lm constant_tsc
)";

TEST(SystemProfile, ScalesQuantitiesWithUnits) {
    const struct {
        const char* text;
        // The factor is the step between the two units: 2.4 GHz with 1000 gives 2400, and 16 GB
        // with 1024 gives 16384. Amounts already in the smaller unit stay as they are, case and
        // leading spaces do not matter, and text without a number gives no value.
        unsigned factor;
        std::optional<std::uint64_t> expected;
    } cases[] = {
        {"2.4 GHz", 1000, 2400}, {"2 GHz", 1000, 2000},   {"2400 MHz", 1000, 2400},
        {"16 GB", 1024, 16384},  {"1536 MB", 1024, 1536}, {" 3.5ghz", 1000, 3500},
        {"GHz", 1000, {}},       {"", 1000, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ov::OVUpdateScaledQuantity(c.text, c.factor), c.expected) << c.text;
}

TEST(SystemProfile, ReadsCannedProcAndSysText) {
    const fs::path root = ov::test::testHome() / "profile-root";
    fs::remove_all(root);
    ov::test::writeFile(root / "proc/cpuinfo", kCpuInfo);
    ov::test::writeFile(root / "proc/meminfo", "MemTotal:       16318480 kB\nMemFree: 1 kB\n");
    ov::test::writeFile(root / "etc/os-release", "VERSION_ID=\"12\"\n");
    ov::test::writeFile(root / "sys/class/dmi/id/product_name", "ThinkPad X1\n");
    // "None" is a placeholder and not a model, so machineModel must stay unset.
    ov::test::writeFile(root / "sys/class/dmi/id/product_version", "None\n");
    for (const auto& [card, vram] : {std::pair{"card0", "1610612736"}, {"card1", "4294967296"}}) {
        const fs::path device = root / "sys/class/drm" / card / "device";
        ov::test::writeFile(device / "vendor", "0x1002\n");
        ov::test::writeFile(device / "device", "0x73bf\n");
        ov::test::writeFile(device / "mem_info_vram_total", vram);
        fs::create_directories(root / "drivers/amdgpu");
        fs::create_directory_symlink(root / "drivers/amdgpu", device / "driver");
    }
    // A connector entry beside the cards, without a device folder; it must add nothing to the
    // graphics values.
    fs::create_directories(root / "sys/class/drm/card0-DP-1");

    const auto profile = ov::OVUpdateSystemProfile::collect(
        root, {{1440, 900, 2.0}, {1920, 1080, 1.0}}, "de-DE", "6.1.0-28-amd64", "x86_64");
    EXPECT_EQ(profile.CPUType, "Intel(R) Core(TM) i5-8259U CPU @ 2.30GHz");
    EXPECT_EQ(profile.CPUFamily(), "i5");
    EXPECT_EQ(profile.CPUCount, 2u);
    // Taken from the model name: 2.30 GHz times 1000, not 1600 or 3800 from the MHz lines.
    EXPECT_EQ(profile.CPUSpeed, 2300u);
    // 16318480 kB / 1024 is 15936.02, cut to whole megabytes.
    EXPECT_EQ(profile.RAM, 15936u);
    EXPECT_TRUE(profile.is64bit);
    EXPECT_EQ(profile.machineName, "ThinkPad X1");
    EXPECT_FALSE(profile.machineModel);
    // The driver name is the last part of the link's target. Two identical cards are named once,
    // while their memory is added: 1536 + 4096 = 5632 MB.
    EXPECT_EQ(profile.GPUType, "amdgpu (0x1002:0x73bf)");
    EXPECT_EQ(profile.VRAM, 5632u);
    EXPECT_EQ(profile.numberOfDisplays, 2u);
    EXPECT_EQ(profile.resolutions, "{1440, 900} (2.0), {1920, 1080} (1.0)");

    const auto json = profile.JSONDictionary();
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items()) {
        keys.push_back(key);
        EXPECT_TRUE(value.is_string()) << key;
    }
    // The order is compared too, so the JSON must keep insertion order. machineModel has no value
    // and is left out here, though stringValue() still lists it as (null).
    EXPECT_EQ(keys,
              (std::vector<std::string>{"OSVersion", "OSBuild", "language", "machineName",
                                        "is64bit", "CPUType", "CPUCount", "CPUSpeed", "RAM",
                                        "GPUType", "VRAM", "numberOfDisplays", "resolutions"}));
    EXPECT_EQ(json["OSVersion"], "12.0.0");
    EXPECT_EQ(json["OSBuild"], "6.1.0-28-amd64");
    EXPECT_EQ(json["is64bit"], "1");
    EXPECT_NE(profile.stringValue().find("machineModel = (null)\n"), std::string::npos);
}

TEST(SystemProfile, AnEmptySystemGivesZerosAndLeavesTextsOut) {
    const auto profile = ov::OVUpdateSystemProfile::collect(ov::test::testHome() / "nothing-here",
                                                            {}, std::nullopt, "", "armv7l");
    const auto json = profile.JSONDictionary();
    EXPECT_FALSE(json.contains("language"));
    EXPECT_FALSE(json.contains("resolutions"));
    // Unknown numbers are written as "0", unlike unknown texts, whose keys are missing.
    EXPECT_EQ(json["CPUSpeed"], "0");
    EXPECT_EQ(json["is64bit"], "0");
    EXPECT_EQ(ov::OVUpdateSystemProfile::CPUFamily("Apple M2 Pro"), "M2 Pro");
    EXPECT_EQ(ov::OVUpdateSystemProfile::CPUFamily("AMD Ryzen 7"), "Unknown");
}

TEST(SystemProfile, QtScreensAreReadOnTheGuiThread) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QGuiApplication keeps references to argc and argv, so both must outlive it.
    int argc = 1;
    char name[] = "update_tests";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    ov::installQtScreenProvider();
    const auto here = ov::qtScreens();
    ASSERT_FALSE(here.empty());
    EXPECT_GT(here[0].width, 0);
    // From another thread the read waits for the GUI thread's event loop.
    auto fromWorker = std::async(std::launch::async, [] {
        return ov::OVUpdateSystemProfile::systemProfile()->numberOfDisplays;
    });
    // Calling get() at once would deadlock: the worker waits for this thread, which must keep
    // processing events until the result is ready.
    while (fromWorker.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
    EXPECT_EQ(fromWorker.get(), here.size());
    // The provider is shared by the process and needs the application, which ends with this scope.
    ov::OVUpdateSystemProfile::setScreenProvider(nullptr);
}

} // namespace
