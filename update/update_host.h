// The running host application as the update framework sees it: its bundle, the name and versions
// that go into the feed request and the relevance tests, the running system's version, and where
// and how the host runs.
//
// Any thread: the shared instance is made once (thread-safely) and its values never change; the
// three questions are answered anew on every call. Nothing throws: a missing value reads as empty
// or zero.
#pragma once

#include "foundation/bundle.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ov {

class OVUpdateHost {
public:
    // The main bundle and the system described by /etc/os-release.
    [[nodiscard]] static const OVUpdateHost& host();
    [[nodiscard]] static const OVUpdateHost& currentHost() { return host(); }

    // A host for `bundle` on the system `osRelease` describes (the text of an os-release file).
    OVUpdateHost(Bundle bundle, std::string_view osRelease);

    [[nodiscard]] const Bundle& bundle() const { return m_bundle; }
    // "major.minor.patch" of the running system ("0.0.0" when unknown).
    [[nodiscard]] const std::string& systemVersionString() const { return m_systemVersionString; }
    // "CFBundleDisplayName", else "CFBundleName", else the bundle folder's name without ".app".
    [[nodiscard]] const std::string& name() const { return m_name; }
    // "CFBundleVersion": the build, compared against the builds of updates.
    [[nodiscard]] const std::string& version() const { return m_version; }
    // "CFBundleShortVersionString", else the build.
    [[nodiscard]] const std::string& displayVersion() const { return m_displayVersion; }

    // The file system holding the bundle is mounted read-only.
    [[nodiscard]] bool isRunningOnReadOnlyVolume() const;
    // Hosts are never moved to a random read-only location on this system.
    [[nodiscard]] bool isRunningTranslocated() const { return false; }
    // The bundle declares itself a background or agent application ("LSBackgroundOnly",
    // "LSUIElement").
    [[nodiscard]] bool isBackgroundApplication() const;

private:
    Bundle m_bundle;
    std::string m_systemVersionString;
    std::string m_name;
    std::string m_version;
    std::string m_displayVersion;
};

// The version of an os-release text (VERSION_ID) as three numbers: "22.04" → {22, 4, 0}.
struct OVUpdateSystemVersion {
    long major = 0;
    long minor = 0;
    long patch = 0;
};
[[nodiscard]] OVUpdateSystemVersion OVUpdateSystemVersionFromOSRelease(std::string_view osRelease);
// A value of an os-release text, unquoted; empty when absent.
[[nodiscard]] std::string OVUpdateOSReleaseValue(std::string_view osRelease, std::string_view key);

// (major & 0xFF) << 16 | (minor & 0xFF) << 8 | (patch & 0xFF).
[[nodiscard]] unsigned OVUpdatePackSystemVersion(const OVUpdateSystemVersion& version);
// The running system's version, packed.
[[nodiscard]] unsigned OVUpdateOSVersion();

} // namespace ov
