/*
 * Checks how content types relate to each other, how they are looked up by name, and how entries
 * on disk are classified. Classification combines the filename extension with whether the entry is
 * a file or a folder, so the same extension can lead to different types. Lookups that find nothing
 * give an empty result.
 */
#include "foundation/content_type.h"
#include "foundation/tests/temp_folder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

TEST(ContentType, ConformsThroughItsParentsAtAnyDepth) {
    using T = ov::ContentType;
    struct Case {
        const T& type;
        const T& other;
        bool expected;
    };
    // Conformance goes from the special type to the general one: plain text is text, but text is
    // not plain text. A type conforms to itself. An rtfd is a package and so not data, while an
    // installer package does count as data.
    const Case cases[] = {
        {T::plainText(), T::text(), true},
        {T::plainText(), T::data(), true},
        {T::plainText(), T::item(), true},
        {T::shellScript(), T::plainText(), true},
        {T::javaScript(), T::sourceCode(), true},
        {T::png(), T::image(), true},
        {T::html(), T::plainText(), false},
        {T::rtf(), T::plainText(), false},
        {T::text(), T::plainText(), false},
        {T::rtfd(), T::package(), true},
        {T::rtfd(), T::data(), false},
        {T::applicationBundle(), T::bundle(), true},
        {T::applicationBundle(), T::directory(), true},
        {T::folder(), T::package(), false},
        {T::installerPackage(), T::data(), true},
        {T::jpeg(), T::jpeg(), true},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].type.conforms(cases[i].other), cases[i].expected)
            << "case " << i << ": " << cases[i].type.identifier() << " -> "
            << cases[i].other.identifier();
}

TEST(ContentType, LooksUpByIdentifierAndExtension) {
    EXPECT_EQ(ov::ContentType::withIdentifier("public.png"), ov::ContentType::png());
    EXPECT_FALSE(ov::ContentType::withIdentifier("public.nothing"));
    // Extensions match without regard to case, and one type can have several: "htm" finds HTML
    // although its preferred extension is "html".
    EXPECT_EQ(ov::ContentType::withFilenameExtension("JPG"), ov::ContentType::jpeg());
    EXPECT_EQ(ov::ContentType::withFilenameExtension("htm"), ov::ContentType::html());
    EXPECT_FALSE(ov::ContentType::withFilenameExtension(""));
    EXPECT_FALSE(ov::ContentType::withFilenameExtension("xyz"));
    EXPECT_EQ(ov::ContentType::html().preferredFilenameExtension(), "html");
    // A type without an extension answers an empty string here, not an absent value.
    EXPECT_EQ(ov::ContentType::item().preferredFilenameExtension(), "");
}

TEST(ContentType, TypeOfFilesAndFoldersOnDisk) {
    const ov::test::TempFolder folder("content-type");
    const fs::path& dir = folder.path();
    // The files have identical contents, so the expected types can come only from the name and the
    // kind of entry.
    for (const char* file : {"Welcome.rtf", "ReadMe.TXT", "License.html", "background.png",
                             "postinstall.sh", "notes", "fake.app", "Archive.pkg"})
        std::ofstream(dir / file) << "x";
    for (const char* folder : {"Release Notes.rtfd", "Tool.app", "Payload", "folder.png"})
        fs::create_directory(dir / folder);
    // The link's own name has no extension, so the rich text type has to come from the target's
    // name.
    fs::create_symlink(dir / "Welcome.rtf", dir / "link");

    // An extension counts only if its type fits the kind of entry: "folder.png" is a plain folder.
    // A file with no usable extension falls back to data.
    const std::pair<const char*, const ov::ContentType*> cases[] = {
        {"Welcome.rtf", &ov::ContentType::rtf()},
        {"ReadMe.TXT", &ov::ContentType::plainText()},
        {"License.html", &ov::ContentType::html()},
        {"background.png", &ov::ContentType::png()},
        {"postinstall.sh", &ov::ContentType::shellScript()},
        {"notes", &ov::ContentType::data()},
        {"fake.app", &ov::ContentType::data()}, // a file cannot be a bundle
        {"Archive.pkg", &ov::ContentType::installerPackage()},
        {"Release Notes.rtfd", &ov::ContentType::rtfd()},
        {"Tool.app", &ov::ContentType::applicationBundle()},
        {"Payload", &ov::ContentType::folder()},
        {"folder.png", &ov::ContentType::folder()},
        {"link", &ov::ContentType::rtf()}, // links are followed; the target's kind counts
    };
    for (const auto& [name, expected] : cases) {
        const auto type = ov::contentType(dir / name);
        // Stops here on an empty result, since the next line dereferences it.
        ASSERT_TRUE(type) << name;
        EXPECT_EQ(type->identifier(), expected->identifier()) << name;
    }
    EXPECT_FALSE(ov::contentType(dir / "missing.txt"));
}

} // namespace
