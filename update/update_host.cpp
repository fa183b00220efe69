/*
 * Turns the bundle's info dictionary and the os-release text into the strings and numbers that
 * describe the host. The constructor does this once and stores the results, while the volume and
 * background questions go back to the file system or the dictionary. A system version runs from
 * the text through VERSION_ID to three non-negative numbers, and from there to a dotted string or
 * one packed integer. The packed form does not come from the shared host: it reads os-release
 * afresh on each call.
 */
#include "update/update_host.h"

#include "foundation/file_contents.h"
#include "foundation/operating_system_version.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sys/statvfs.h>

namespace ov {

namespace {

// The first file that can be read wins. An OVError moves on to the next path, and if both fail the
// empty text leads to version 0.0.0.
std::string readOSRelease() {
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        try {
            return readFileContents(path, kSmallTextFileSizeLimit);
        } catch (const OVError&) {
        }
    }
    return {};
}

std::string textOf(const PlistValue* value) {
    return value && value->isString() ? value->asString() : std::string();
}

// Strings are compared exactly, so "yes" or "TRUE" counts as false.
bool isTrue(const PlistValue* value) {
    if (!value)
        return false;
    if (value->isBoolean())
        return value->asBoolean();
    if (value->isInteger())
        return value->asInteger() != 0;
    return value->isString() &&
           (value->asString() == "1" || value->asString() == "YES" || value->asString() == "true");
}

} // namespace

std::string OVUpdateOSReleaseValue(std::string_view osRelease, std::string_view key) {
    std::istringstream lines{std::string(osRelease)};
    std::string line;
    while (std::getline(lines, line)) {
        // The length test comes first so that the index behind the key stays inside the line. The
        // '=' must follow at once: the key VERSION does not match a line VERSION_ID="22.04",
        // because '_' stands there.
        if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0 ||
            line[key.size()] != '=')
            continue;
        std::string value = line.substr(key.size() + 1);
        // Only a matching outer pair of quotes is dropped; a lone quote stays part of the value.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

OVUpdateSystemVersion OVUpdateSystemVersionFromOSRelease(std::string_view osRelease) {
    const OperatingSystemVersion version =
        OperatingSystemVersion::fromString(OVUpdateOSReleaseValue(osRelease, "VERSION_ID"))
            .value_or(OperatingSystemVersion());
    // A negative part is no version number; it counts 0.
    auto part = [](std::int64_t value) {
        return static_cast<long>(std::max<std::int64_t>(value, 0));
    };
    return {part(version.majorVersion), part(version.minorVersion), part(version.patchVersion)};
}

const OVUpdateHost& OVUpdateHost::host() {
    // The object is never deleted, so the reference stays valid even while static objects are
    // destroyed at exit.
    static const OVUpdateHost* const shared = new OVUpdateHost(Bundle::main(), readOSRelease());
    return *shared;
}

OVUpdateHost::OVUpdateHost(Bundle bundle, std::string_view osRelease)
    : m_bundle(std::move(bundle)) {
    const OVUpdateSystemVersion system = OVUpdateSystemVersionFromOSRelease(osRelease);
    m_systemVersionString = std::to_string(system.major) + "." + std::to_string(system.minor) +
                            "." + std::to_string(system.patch);
    const PlistValue& info = m_bundle.infoDictionary();
    m_name = textOf(info.find("CFBundleDisplayName"));
    // The test is for empty text, so a key that is present but blank or not a string also falls
    // through to the next source.
    if (m_name.empty())
        m_name = textOf(info.find("CFBundleName"));
    if (m_name.empty())
        m_name = m_bundle.bundlePath().filename().replace_extension().string();
    m_version = m_bundle.bundleVersion().value_or("");
    m_displayVersion = textOf(info.find("CFBundleShortVersionString"));
    if (m_displayVersion.empty())
        m_displayVersion = m_version;
}

bool OVUpdateHost::isRunningOnReadOnlyVolume() const {
    struct statvfs status {};
    if (::statvfs(m_bundle.bundlePath().c_str(), &status) != 0)
        return false;
    return (status.f_flag & ST_RDONLY) != 0;
}

bool OVUpdateHost::isBackgroundApplication() const {
    const PlistValue& info = m_bundle.infoDictionary();
    return isTrue(info.find("LSBackgroundOnly")) || isTrue(info.find("LSUIElement"));
}

unsigned OVUpdateOSVersion() {
    return OVUpdatePackSystemVersion(OVUpdateSystemVersionFromOSRelease(readOSRelease()));
}

// {22, 4, 0} becomes 0x160400. A part above 255 loses its high bits (256 packs as 0), so packed
// values compare in version order only while each part fits in one byte.
unsigned OVUpdatePackSystemVersion(const OVUpdateSystemVersion& version) {
    return (static_cast<unsigned>(version.major) & 0xFF) << 16 |
           (static_cast<unsigned>(version.minor) & 0xFF) << 8 |
           (static_cast<unsigned>(version.patch) & 0xFF);
}

} // namespace ov
