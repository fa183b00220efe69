/*
 * Writes and reads a package's PackageInfo XML, and counts the files and blocks behind its size
 * figures. xml() builds the text by hand, passing the values of its fields through one escaping
 * helper. fromXml() parses with libxml2 and reads back just part of what xml() writes: the
 * bundles, the script flags and the minimum system version keep their defaults.
 */
#include "platform/pkg/package_info.h"

#include "foundation/markup_text.h"
#include "platform/pkg/pkg_error.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <memory>

namespace cw::pkg {

namespace {

// The value is escaped but the name is not, so `name` must already be valid XML. The leading space
// lets calls follow an element name directly.
std::string attribute(std::string_view name, std::string_view value) {
    return " " + std::string(name) + "=\"" + ov::escapedMarkupText(value) + "\"";
}

// An element listing the identifiers of the bundles chosen by `pick`, or an empty element.
template <typename Pick>
std::string bundleList(const std::vector<PackageBundle>& bundles, std::string_view element,
                       Pick pick) {
    std::string body;
    for (const PackageBundle& b : bundles)
        if (pick(b))
            body += "        <bundle" + attribute("id", b.identifier) + "/>\n";
    if (body.empty())
        return "    <" + std::string(element) + "/>\n";
    return "    <" + std::string(element) + ">\n" + body + "    </" + std::string(element) + ">\n";
}

std::string property(xmlNode* node, const char* name) {
    // xmlGetProp() returns a copy that the caller must free, or null for a missing attribute,
    // which thus reads the same as an empty one.
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string text = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
}

std::uint64_t number(xmlNode* node, const char* name) {
    const std::string text = property(node, name);
    // Digits alone are let through because std::stoull would accept "-1" and wrap it round. 18
    // digits give at most 999999999999999999, which fits in 64 bits, so the conversion cannot
    // overflow. A missing attribute reads as empty and is refused.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        text.size() > 18)
        throw PkgError(PkgErrorCode::corruptArchive, std::string("the PackageInfo's ") + name +
                                                         " is not a number: \"" + text + "\"");
    return std::stoull(text);
}

} // namespace

PackageInfo PackageInfo::fromXml(std::string_view text) {
    // The pointer frees the tree on every way out, including a throw from number().
    // XML_PARSE_NONET keeps the parser off the network.
    const std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(text.data(), static_cast<int>(text.size()), "PackageInfo", nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        &xmlFreeDoc);
    xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root || xmlStrcmp(root->name, reinterpret_cast<const xmlChar*>("pkg-info")) != 0)
        throw PkgError(PkgErrorCode::corruptArchive,
                       "the PackageInfo is not a <pkg-info> document");
    PackageInfo info;
    info.identifier = property(root, "identifier");
    info.version = property(root, "version");
    info.installLocation = property(root, "install-location");
    // Without a payload child both figures stay 0; with several, the last one counts.
    for (xmlNode* n = root->children; n; n = n->next) {
        if (n->type == XML_ELEMENT_NODE &&
            xmlStrcmp(n->name, reinterpret_cast<const xmlChar*>("payload")) == 0) {
            info.numberOfFiles = number(n, "numberOfFiles");
            info.installKBytes = number(n, "installKBytes");
        }
    }
    return info;
}

void PayloadTally::add(BomEntryType type, std::uint64_t size, bool isRoot) {
    // The root folder, one subfolder and a 1300-byte file make 3 files and 0 + 1 + 3 = 4 blocks,
    // as (1300 + 511) / 512 is 3; installKBytes() is then (4 + 1) / 2 = 2. An empty file adds no
    // block.
    ++m_files;
    switch (type) {
    case BomEntryType::file:
    case BomEntryType::symlink:
        m_blocks += (size + 511) / 512;
        break;
    case BomEntryType::directory:
        if (!isRoot)
            ++m_blocks;
        break;
    case BomEntryType::device:
        break;
    }
}

std::string PackageInfo::xml() const {
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<pkg-info";
    out += attribute("format-version", "2");
    out += attribute("identifier", identifier);
    out += attribute("version", version);
    out += attribute("install-location", installLocation);
    out += attribute("auth", "root");
    out += attribute("overwrite-permissions", "false");
    out += attribute("relocatable", "false");
    out += attribute("postinstall-action", "none");
    out += attribute("generator-version", generatorVersion);
    // Left out when unset; a value that is set but empty is still written.
    if (minimumSystemVersion)
        out += attribute("minimumSystemVersion", *minimumSystemVersion);
    out += ">\n";
    out += "    <payload" + attribute("numberOfFiles", std::to_string(numberOfFiles)) +
           attribute("installKBytes", std::to_string(installKBytes)) + "/>\n";
    out += bundleList(bundles, "bundle-version",
                      [](const PackageBundle& b) { return b.versionChecked; });
    for (const PackageBundle& b : bundles) {
        out += "    <bundle" + attribute("path", b.path) + attribute("id", b.identifier);
        if (!b.shortVersion.empty())
            out += attribute("CFBundleShortVersionString", b.shortVersion);
        if (!b.version.empty())
            out += attribute("CFBundleVersion", b.version);
        out += "/>\n";
    }
    // A bundle whose overwriteAction is neither "upgrade" nor "update" appears in neither list.
    out += bundleList(bundles, "upgrade-bundle",
                      [](const PackageBundle& b) { return b.overwriteAction == "upgrade"; });
    out += bundleList(bundles, "update-bundle",
                      [](const PackageBundle& b) { return b.overwriteAction == "update"; });
    out += "    <atomic-update-bundle/>\n";
    out += bundleList(bundles, "strict-identifier",
                      [](const PackageBundle& b) { return b.strictIdentifier; });
    out += bundleList(bundles, "relocate", [](const PackageBundle& b) { return b.relocatable; });
    // With neither script the element is left out, unlike the bundle lists, which are written even
    // when empty.
    if (hasPreinstall || hasPostinstall) {
        out += "    <scripts>\n";
        if (hasPreinstall)
            out += "        <preinstall file=\"./preinstall\"/>\n";
        if (hasPostinstall)
            out += "        <postinstall file=\"./postinstall\"/>\n";
        out += "    </scripts>\n";
    }
    out += "</pkg-info>\n";
    return out;
}

} // namespace cw::pkg
