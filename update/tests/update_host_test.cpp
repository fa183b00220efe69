/*
 * Checks how OVUpdateHost derives names, versions and the system version. Two tests pass hand-made
 * Info dictionaries and os-release text through one helper, so their results do not depend on the
 * machine. The last test reads the shared main host instead, so it holds only while the test
 * executable's own bundle carries the expected name and versions.
 */
#include "update/update_host.h"

#include <gtest/gtest.h>

namespace {

ov::OVUpdateHost hostWith(ov::PlistValue::Dictionary info, const std::string& osRelease = "") {
    return ov::OVUpdateHost(
        ov::Bundle("/opt/Sample Host.app", "/opt/Sample Host.app/Contents/Resources", info),
        osRelease);
}

TEST(UpdateHost, NamesAndVersionsComeFromTheBundle) {
    const auto display = hostWith({{"CFBundleDisplayName", "Shown"},
                                   {"CFBundleName", "Plain"},
                                   {"CFBundleVersion", "77"},
                                   {"CFBundleShortVersionString", "1.4"}});
    EXPECT_EQ(display.name(), "Shown");
    EXPECT_EQ(display.version(), "77");
    EXPECT_EQ(display.displayVersion(), "1.4");
    EXPECT_EQ(hostWith({{"CFBundleName", "Plain"}}).name(), "Plain");
    const auto bare = hostWith({{"CFBundleVersion", "12"}});
    // Without either name key, the name comes from the bundle's folder, less its .app ending; the
    // display version falls back to CFBundleVersion.
    EXPECT_EQ(bare.name(), "Sample Host");
    EXPECT_EQ(bare.displayVersion(), "12");
    EXPECT_FALSE(bare.isRunningTranslocated());
    EXPECT_FALSE(bare.isBackgroundApplication());
    EXPECT_TRUE(hostWith({{"LSUIElement", true}}).isBackgroundApplication());
}

TEST(UpdateHost, TheSystemVersionComesFromOsRelease) {
    // Quotes of both kinds are dropped and missing parts become zero. Parts are numbers, so 22.04
    // reads as 22.4.0.
    const std::pair<const char*, const char*> cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n", "12.0.0"},
        {"VERSION_ID=22.04\n", "22.4.0"},
        {"VERSION_ID='3.19.1'\nVERSION_ID_LIKE=x\n", "3.19.1"},
        {"ID=arch\n", "0.0.0"},
        {"", "0.0.0"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(hostWith({}, text).systemVersionString(), expected) << text;
}

TEST(UpdateHost, TheMainHostIsTheRunningExecutablesBundle) {
    const auto& host = ov::OVUpdateHost::host();
    EXPECT_EQ(&host, &ov::OVUpdateHost::currentHost());
    EXPECT_EQ(host.name(), "Update Tests");
    EXPECT_EQ(host.version(), "200");
    EXPECT_EQ(host.displayVersion(), "2.0");
    const auto version = ov::OVUpdateSystemVersionFromOSRelease("VERSION_ID=3.256.7\n");
    // 256 needs nine bits: parsing keeps it, while packing leaves a zero middle byte.
    EXPECT_EQ(version.minor, 256);
    // Only the low eight bits of each part are packed.
    EXPECT_EQ(ov::OVUpdatePackSystemVersion(version), 0x030007u);
    EXPECT_EQ(ov::OVUpdatePackSystemVersion({13, 2, 1}), 0x0D0201u);
}

} // namespace
