/*
 * Keeps a fixed table of file types and answers questions about them. A ContentType is just a
 * pointer to one table entry, so copies are cheap and two types are equal when they point to the
 * same entry. Lookups by identifier or extension scan the table in order, while the named
 * accessors index it directly. Conformance is found by climbing the parent identifiers, each
 * looked up in the same table. contentType() combines what stat says about a path with the
 * extension lookup.
 */
#include "foundation/content_type.h"

#include <algorithm>
#include <array>
#include <sys/stat.h>

namespace ov {

// One row of the table. Parents are named by identifier rather than by pointer, so rows can refer
// to each other while the table is still being built.
struct ContentType::Entry {
    std::string identifier;
    std::vector<std::string> parents;
    std::vector<std::string> extensions; // preferred first
    std::string description;
    // Set by hand in each row, not derived from the parents; contentType() uses it to match an
    // extension against what is on disk.
    bool isDirectory;
};

namespace {

// Positions in table(), so the enumerators and the rows must stay in the same order; a type
// inserted in one place must go to the same place in the other. kCount comes last and is the
// array's size: with too few rows, the remaining entries would silently be empty.
enum Index {
    kItem,
    kContent,
    kData,
    kDirectory,
    kFolder,
    kPackage,
    kBundle,
    kApplication,
    kApplicationBundle,
    kCompositeContent,
    kText,
    kPlainText,
    kRtf,
    kRtfd,
    kHtml,
    kImage,
    kPng,
    kJpeg,
    kTiff,
    kSourceCode,
    kScript,
    kShellScript,
    kJavaScript,
    kArchive,
    kInstallerPackage,
    kPdf,
    kMarkdown,
    kCount
};

// Built on the first call and never changed, so entry addresses stay valid for the pointers held
// by ContentType. Rows must keep three rules: each parent is the identifier of a row, as parents()
// does not check the lookup; parents form no cycle, or conforms() would not end; and extensions
// are lower case, because lookups lower only the wanted text.
const std::array<ContentType::Entry, kCount>& table() {
    static const std::array<ContentType::Entry, kCount> entries = {{
        {"public.item", {}, {}, "item", false},
        {"public.content", {}, {}, "content", false},
        {"public.data", {"public.item"}, {}, "data", false},
        {"public.directory", {"public.item"}, {}, "directory", true},
        {"public.folder", {"public.directory"}, {}, "folder", true},
        {"com.apple.package", {"public.directory"}, {}, "package", true},
        {"com.apple.bundle", {"public.directory"}, {}, "bundle", true},
        {"com.apple.application", {"public.item"}, {}, "application", false},
        {"com.apple.application-bundle",
         {"com.apple.application", "com.apple.bundle", "com.apple.package"},
         {"app"},
         "application",
         true},
        {"public.composite-content", {"public.content"}, {}, "composite content", false},
        {"public.text", {"public.data", "public.content"}, {}, "text", false},
        {"public.plain-text", {"public.text"}, {"txt", "text"}, "plain text document", false},
        {"public.rtf", {"public.text"}, {"rtf"}, "rich text document", false},
        {"com.apple.rtfd",
         {"com.apple.package", "public.composite-content"},
         {"rtfd"},
         "rich text document with attachments",
         true},
        {"public.html", {"public.text"}, {"html", "htm"}, "HTML text", false},
        {"public.image", {"public.data", "public.content"}, {}, "image", false},
        {"public.png", {"public.image"}, {"png"}, "PNG image", false},
        {"public.jpeg", {"public.image"}, {"jpeg", "jpg"}, "JPEG image", false},
        {"public.tiff", {"public.image"}, {"tiff", "tif"}, "TIFF image", false},
        {"public.source-code", {"public.plain-text"}, {}, "source code", false},
        {"public.script", {"public.source-code"}, {}, "script", false},
        {"public.shell-script", {"public.script"}, {"sh", "command"}, "shell script", false},
        {"com.netscape.javascript-source", {"public.script"}, {"js"}, "JavaScript script", false},
        {"public.archive", {"public.data"}, {}, "archive", false},
        {"com.apple.installer-package-archive",
         {"public.archive"},
         {"pkg"},
         "installer package",
         false},
        {"com.adobe.pdf",
         {"public.data", "public.composite-content"},
         {"pdf"},
         "PDF document",
         false},
        {"net.daringfireball.markdown",
         {"public.plain-text"},
         {"md", "markdown"},
         "Markdown document",
         false},
    }};
    return entries;
}

const ContentType::Entry* findEntry(std::string_view identifier) {
    for (const ContentType::Entry& entry : table()) {
        if (entry.identifier == identifier)
            return &entry;
    }
    return nullptr;
}

// Changes only A-Z, whatever the locale: 'P' is 80 and becomes 112, 'p'. Other bytes, UTF-8
// sequences included, pass through.
std::string lowercased(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    });
    return result;
}

} // namespace

std::optional<ContentType> ContentType::withIdentifier(std::string_view identifier) {
    if (const Entry* entry = findEntry(identifier))
        return ContentType(entry);
    return std::nullopt;
}

std::optional<ContentType> ContentType::withFilenameExtension(std::string_view extension) {
    const std::string wanted = lowercased(extension);
    if (wanted.empty())
        return std::nullopt;
    // The first row that lists the extension wins, so an extension should stand in one row only.
    // "JPG" becomes "jpg" and finds public.jpeg, where it is the second choice.
    for (const Entry& entry : table()) {
        if (std::find(entry.extensions.begin(), entry.extensions.end(), wanted) !=
            entry.extensions.end())
            return ContentType(&entry);
    }
    return std::nullopt;
}

// Each accessor keeps one static value, made on its first call, so the returned reference stays
// valid after the call.
#define CW_CONTENT_TYPE(name, index)                                                               \
    const ContentType& ContentType::name() {                                                       \
        static const ContentType type(&table()[index]);                                            \
        return type;                                                                               \
    }
CW_CONTENT_TYPE(item, kItem)
CW_CONTENT_TYPE(content, kContent)
CW_CONTENT_TYPE(data, kData)
CW_CONTENT_TYPE(directory, kDirectory)
CW_CONTENT_TYPE(folder, kFolder)
CW_CONTENT_TYPE(package, kPackage)
CW_CONTENT_TYPE(bundle, kBundle)
CW_CONTENT_TYPE(application, kApplication)
CW_CONTENT_TYPE(applicationBundle, kApplicationBundle)
CW_CONTENT_TYPE(compositeContent, kCompositeContent)
CW_CONTENT_TYPE(text, kText)
CW_CONTENT_TYPE(plainText, kPlainText)
CW_CONTENT_TYPE(rtf, kRtf)
CW_CONTENT_TYPE(rtfd, kRtfd)
CW_CONTENT_TYPE(html, kHtml)
CW_CONTENT_TYPE(image, kImage)
CW_CONTENT_TYPE(png, kPng)
CW_CONTENT_TYPE(jpeg, kJpeg)
CW_CONTENT_TYPE(tiff, kTiff)
CW_CONTENT_TYPE(sourceCode, kSourceCode)
CW_CONTENT_TYPE(script, kScript)
CW_CONTENT_TYPE(shellScript, kShellScript)
CW_CONTENT_TYPE(javaScript, kJavaScript)
CW_CONTENT_TYPE(archive, kArchive)
CW_CONTENT_TYPE(installerPackage, kInstallerPackage)
#undef CW_CONTENT_TYPE

const std::string& ContentType::identifier() const {
    return m_entry->identifier;
}

const std::string& ContentType::preferredFilenameExtension() const {
    // The result is a reference, so the empty answer needs a string that outlives the call.
    static const std::string none;
    return m_entry->extensions.empty() ? none : m_entry->extensions.front();
}

const std::string& ContentType::localizedDescription() const {
    return m_entry->description;
}

const std::vector<std::string>& ContentType::filenameExtensions() const {
    return m_entry->extensions;
}

// Looks at this type's own list, not at its relatives: plain text does not claim "md", though
// Markdown conforms to it.
bool ContentType::claimsFilenameExtension(std::string_view extension) const {
    const std::string wanted = lowercased(extension);
    return std::find(m_entry->extensions.begin(), m_entry->extensions.end(), wanted) !=
           m_entry->extensions.end();
}

std::vector<ContentType> ContentType::parents() const {
    std::vector<ContentType> result;
    for (const std::string& parent : m_entry->parents)
        result.push_back(ContentType(findEntry(parent)));
    return result;
}

bool ContentType::conforms(const ContentType& other) const {
    if (*this == other)
        return true;
    for (const ContentType& parent : parents()) {
        if (parent.conforms(other))
            return true;
    }
    return false;
}

bool ContentType::isDirectoryType() const {
    return m_entry->isDirectory;
}

std::optional<ContentType> contentType(const std::filesystem::path& path) {
    struct stat info {};
    // stat follows links, so `info` describes the target, and a link to nothing has no type.
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    // A link takes the type of what it points to, name included.
    std::error_code error;
    // A link "latest" to "report.pdf" must be judged by "pdf", so the extension comes from the
    // fully resolved path.
    const std::filesystem::path target =
        std::filesystem::is_symlink(path, error) ? std::filesystem::canonical(path, error) : path;
    std::string extension = target.extension().string();
    // extension() includes the dot, which the table's extensions lack.
    if (!extension.empty())
        extension.erase(0, 1);
    const std::optional<ContentType> byExtension = ContentType::withFilenameExtension(extension);
    if (S_ISDIR(info.st_mode)) {
        // A folder "Notes.rtfd" is RTFD, but a folder "photos.png" stays a plain folder, since PNG
        // is not a directory type.
        if (byExtension && byExtension->isDirectoryType())
            return byExtension;
        return ContentType::folder();
    }
    // The reverse case: a regular file named "Tool.app" is plain data, because an application
    // bundle has to be a folder.
    if (byExtension && !byExtension->isDirectoryType())
        return byExtension;
    return ContentType::data();
}

} // namespace ov
