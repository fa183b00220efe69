// Uniform type identifiers: a built-in table of the file types the system names (the common
// document types among them: plain text, Markdown, RTF, RTFD, HTML, PDF), their conformance, and
// the type of a file on disk.
//
// Any thread; types are immutable values. Nothing here fails: an unknown identifier or extension
// gives no type, and a file that cannot be examined has no type.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

class ContentType {
public:
    // A type of the built-in table by identifier ("public.png"); none when the table lacks it.
    [[nodiscard]] static std::optional<ContentType> withIdentifier(std::string_view identifier);
    // The type whose extensions include `extension` (without the dot, any letter case); none when
    // no type of the table claims it.
    [[nodiscard]] static std::optional<ContentType>
    withFilenameExtension(std::string_view extension);

    static const ContentType& item();
    static const ContentType& content();
    static const ContentType& data();
    static const ContentType& directory();
    static const ContentType& folder();
    static const ContentType& package();
    static const ContentType& bundle();
    static const ContentType& application();
    static const ContentType& applicationBundle();
    static const ContentType& compositeContent();
    static const ContentType& text();
    static const ContentType& plainText();
    static const ContentType& rtf();
    static const ContentType& rtfd();
    static const ContentType& html();
    static const ContentType& image();
    static const ContentType& png();
    static const ContentType& jpeg();
    static const ContentType& tiff();
    static const ContentType& sourceCode();
    static const ContentType& script();
    static const ContentType& shellScript();
    static const ContentType& javaScript();
    static const ContentType& archive();
    static const ContentType& installerPackage();

    [[nodiscard]] const std::string& identifier() const;
    // The usual extension for files of this type; empty for abstract types.
    [[nodiscard]] const std::string& preferredFilenameExtension() const;
    [[nodiscard]] const std::string& localizedDescription() const;
    // Every extension the table gives this type, the preferred one first.
    [[nodiscard]] const std::vector<std::string>& filenameExtensions() const;
    // Whether `extension` (without the dot, any letter case) is one of filenameExtensions().
    [[nodiscard]] bool claimsFilenameExtension(std::string_view extension) const;
    // The types this one conforms to directly.
    [[nodiscard]] std::vector<ContentType> parents() const;

    // Whether this type is `other` or conforms to it through its parents, at any depth.
    [[nodiscard]] bool conforms(const ContentType& other) const;
    // Whether files of this type are folders on disk (bundles, packages, folders).
    [[nodiscard]] bool isDirectoryType() const;

    friend bool operator==(const ContentType& a, const ContentType& b) {
        return a.m_entry == b.m_entry;
    }

    struct Entry;

private:
    explicit ContentType(const Entry* entry) : m_entry(entry) {}
    const Entry* m_entry;
};

// The type of the file or folder at `path` (symbolic links followed): none when nothing is there.
// A folder is a folder unless its extension names a bundle or package type (an ".app", an
// ".rtfd"); a file takes the type its extension names, and plain data when the extension is
// unknown or names a folder type.
[[nodiscard]] std::optional<ContentType> contentType(const std::filesystem::path& path);

} // namespace ov
