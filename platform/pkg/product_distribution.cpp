/*
 * Parses a Distribution XML text into a libxml tree, edits that tree in place and serializes it as
 * UTF-8. The constructor either leaves a parsed tree with an accepted root or throws, so later
 * calls use both without checking. Listing and resolving packages share one recursive walk over
 * the pkg-ref elements and one rule for turning their text into a file name, so a listed name can
 * be passed back to be resolved. Edits gather in the tree until it is written out.
 */
#include "platform/pkg/product_distribution.h"

#include "foundation/hex_encoding.h"
#include "platform/pkg/digest.h"
#include "platform/pkg/pkg_error.h"

#include <algorithm>
#include <functional>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

namespace cw::pkg {

namespace {

const xmlChar* X(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

std::string trimmed(std::string text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// xmlNodeGetContent joins the text of all descendants into a newly allocated string, which has to
// be released with xmlFree. Trimming lets a name set on its own indented line equal the bare one.
std::string contentOf(xmlNode* node) {
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return trimmed(std::move(text));
}

// An escape is decoded only when two characters follow the percent sign and they parse as hex;
// otherwise the sign is copied as it stands. "A%20B" gives "A B", while "100%" and a trailing "%2"
// stay unchanged.
std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::optional<std::string> byte = text[i] == '%' && i + 2 < text.size()
                                                    ? ov::hexDecodedBytes(text.substr(i + 1, 2))
                                                    : std::nullopt;
        if (byte) {
            out += *byte;
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// The file name a pkg-ref's text names: plain, or "#"-prefixed and percent-encoded.
std::string referencedName(const std::string& text) {
    if (!text.empty() && text.front() == '#')
        return percentDecoded(std::string_view(text).substr(1));
    return text;
}

// The children are read after visit returns, so a visitor may replace the node's content. It must
// not free the node, because n->next is still needed.
void forEachElement(xmlNode* node, const char* name, const std::function<void(xmlNode*)>& visit) {
    for (xmlNode* n = node; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        if (xmlStrcmp(n->name, X(name)) == 0)
            visit(n);
        forEachElement(n->children, name, visit);
    }
}

} // namespace

// Owns the libxml tree. The member is complete before parsing starts, so a tree whose root is
// refused is still freed when the constructor throws.
struct ProductDistribution::Document {
    xmlDocPtr doc = nullptr;
    ~Document() { xmlFreeDoc(doc); }
};

ProductDistribution::ProductDistribution(std::string_view text)
    : m_document(std::make_unique<Document>()) {
    // libxml remembers the last error between parses; without the reset a stale one could end up
    // in the message below.
    xmlResetLastError();
    m_document->doc =
        xmlReadMemory(text.data(), static_cast<int>(text.size()), "Distribution", nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!m_document->doc) {
        const xmlError* error = xmlGetLastError();
        std::string message = error && error->message ? trimmed(error->message) : "unreadable";
        if (error)
            message += " (line " + std::to_string(error->line) + ")";
        throw PkgError(PkgErrorCode::invalidArgument,
                       "the Distribution is not well-formed XML: " + message);
    }
    const xmlNode* root = xmlDocGetRootElement(m_document->doc);
    if (!root || (xmlStrcmp(root->name, X("installer-gui-script")) != 0 &&
                  xmlStrcmp(root->name, X("installer-script")) != 0))
        throw PkgError(PkgErrorCode::invalidArgument,
                       "the Distribution's root element is not <installer-gui-script>");
}

// Defaulted here because unique_ptr needs the complete Document type to delete it.
ProductDistribution::~ProductDistribution() = default;

std::vector<std::string> ProductDistribution::packageFileNames() const {
    std::vector<std::string> names;
    forEachElement(xmlDocGetRootElement(m_document->doc), "pkg-ref", [&](xmlNode* node) {
        const std::string text = contentOf(node);
        if (text.empty())
            return;
        // Duplicates are judged on the decoded name, so "A B.pkg" and "#A%20B.pkg" count as one.
        std::string name = referencedName(text);
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    });
    return names;
}

// Matching on the decoded name lets a repeated call find references it already rewrote.
// installKBytes is then overwritten, while an existing version attribute, even an empty one, is
// kept.
void ProductDistribution::resolvePackage(const std::string& fileName, std::uint64_t installKBytes,
                                         const std::string& version) {
    const std::string reference = "#" + percentEncoded(fileName);
    forEachElement(xmlDocGetRootElement(m_document->doc), "pkg-ref", [&](xmlNode* node) {
        const std::string text = contentOf(node);
        if (text.empty() || referencedName(text) != fileName)
            return;
        xmlNodeSetContent(node, X(reference.c_str()));
        xmlSetProp(node, X("installKBytes"), X(std::to_string(installKBytes).c_str()));
        if (!xmlHasProp(node, X("version")))
            xmlSetProp(node, X("version"), X(version.c_str()));
    });
}

// Considers only direct children of the root; if there are several product elements, the last one
// is changed.
void ProductDistribution::setProduct(const std::string& identifier, const std::string& version) {
    xmlNode* root = xmlDocGetRootElement(m_document->doc);
    xmlNode* product = nullptr;
    for (xmlNode* n = root->children; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, X("product")) == 0)
            product = n;
    if (!product) {
        xmlAddChild(root, xmlNewText(X("    ")));
        product = xmlNewChild(root, nullptr, X("product"), nullptr);
        xmlAddChild(root, xmlNewText(X("\n")));
    }
    xmlSetProp(product, X("id"), X(identifier.c_str()));
    xmlSetProp(product, X("version"), X(version.c_str()));
}

std::string ProductDistribution::xml() const {
    xmlChar* buffer = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(m_document->doc, &buffer, &size, "utf-8");
    std::string out(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(size));
    xmlFree(buffer);
    return out;
}

std::string ProductDistribution::percentEncoded(std::string_view name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : name) {
        // A plain char may be negative. As an unsigned byte, 0xC3 splits into the indexes 12 and 3
        // and becomes "%C3".
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
            b == '-' || b == '.' || b == '_' || b == '~') {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 15]);
        }
    }
    return out;
}

} // namespace cw::pkg
