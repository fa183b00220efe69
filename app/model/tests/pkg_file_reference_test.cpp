/*
 * Checks a file reference made of an optional path text and an optional root folder. A relative
 * path leads to a location only with a root, while an absolute one stands on its own. The tests
 * follow a reference through resolving, conversion between the two forms, comparison and its JSON
 * record. Apart from the last test, the paths need not exist on disk.
 */
#include "app/model/pkg_file_reference.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

namespace {

using cw::PkgFileReference;
using std::filesystem::path;

TEST(PkgFileReference, ResolvesAgainstItsRoot) {
    struct Case {
        std::optional<std::string> stored;
        std::optional<path> root;
        std::optional<path> url;
    };
    // With the root /Users/me/Project, ../Shared/Read Me.rtf steps out of Project and gives
    // /Users/me/Shared/Read Me.rtf. Doubled and trailing slashes vanish in relative paths, an
    // empty path means the root itself, and ~ is an ordinary folder name. Without a path there is
    // no location, even with a root.
    const Case cases[] = {
        {"Payload/App.app", path("/Users/me/Project"), path("/Users/me/Project/Payload/App.app")},
        {"Payload/App.app", std::nullopt, std::nullopt},
        {"../Shared/Read Me.rtf", path("/Users/me/Project"), path("/Users/me/Shared/Read Me.rtf")},
        {"/Applications/Tool.app", std::nullopt, path("/Applications/Tool.app")},
        // Absolute paths are taken as they stand: parent steps stay.
        {"/Users/me/Project/../Other/a.txt", path("/x"), path("/Users/me/Project/../Other/a.txt")},
        {"Payload//App.app/", path("/Users/me/Project"), path("/Users/me/Project/Payload/App.app")},
        {"", path("/Users/me/Project"), path("/Users/me/Project")},
        {"~/x", path("/r"), path("/r/~/x")},
        {std::nullopt, path("/r"), std::nullopt},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        PkgFileReference reference(cases[i].stored, cases[i].root);
        EXPECT_EQ(reference.url(), cases[i].url) << "case " << i;
    }
}

TEST(PkgFileReference, ConvertsBetweenAbsoluteAndRelativeForms) {
    PkgFileReference relative("Payload/App.app");
    EXPECT_EQ(relative.absoluteReference(), relative) << "no root: unchanged";
    EXPECT_FALSE(relative.fileExists());

    PkgFileReference tool("/Applications/Tool.app");
    EXPECT_EQ(tool.relativeReference(), std::nullopt) << "no root";
    // The argument picks the target form: false asks for relative, true for absolute.
    tool.convert(false);
    EXPECT_EQ(tool.path, "/Applications/Tool.app") << "stays when conversion is impossible";

    tool.rootURL = path("/Users/me/Project");
    ASSERT_TRUE(tool.relativeReference());
    // Three steps up from /Users/me/Project reach /, and Applications/Tool.app follows from there.
    EXPECT_EQ(tool.relativeReference()->path, "../../../Applications/Tool.app");
    tool.convert(false);
    EXPECT_EQ(tool.path, "../../../Applications/Tool.app");
    tool.convert(true);
    EXPECT_EQ(tool.path, "/Applications/Tool.app");

    PkgFileReference steps("/Users/me/Project/../Other/a.txt", path("/Users/me/Project"));
    // A path that is already absolute is returned as stored, with its parent step.
    EXPECT_EQ(steps.absoluteReference()->path, "/Users/me/Project/../Other/a.txt");

    PkgFileReference empty;
    EXPECT_EQ(empty.absoluteReference(), std::nullopt);
    EXPECT_EQ(empty.relativeReference(), std::nullopt);
}

TEST(PkgFileReference, MakesReferencesRelativeToARoot) {
    auto root = path("/Users/me/Project");
    EXPECT_EQ(PkgFileReference::relativeTo(path("/Users/me/Project/Payload/App.app"), root).path,
              "Payload/App.app");
    EXPECT_EQ(PkgFileReference::relativeTo(path("/Users/me/Other/b"), root).path, "../Other/b");
    // The parent step is resolved before the root is taken off: Project/x/../y becomes Project/y,
    // which leaves y.
    EXPECT_EQ(PkgFileReference::relativeTo(path("/Users/me/Project/x/../y"), root).path, "y");
    auto self = PkgFileReference::relativeTo(root, root);
    ASSERT_TRUE(self.path.has_value()) << "the root itself gives a present, empty path";
    EXPECT_EQ(*self.path, "");
    EXPECT_FALSE(self.isAbsolute());
    // Without a root the result falls back to the absolute path, with the dot step removed.
    EXPECT_EQ(PkgFileReference::relativeTo(path("/a/./b"), std::nullopt).path, "/a/b");
    EXPECT_EQ(PkgFileReference::relativeTo(std::nullopt, root).path, std::nullopt);
    // The root is normalised here, from /r/./s to /r/s, whereas the absolute form below keeps it
    // as given.
    EXPECT_EQ(PkgFileReference::relativeTo(path("/a"), path("/r/./s")).rootURL, path("/r/s"));

    auto absolute = PkgFileReference::absolute(path("/a/../b"), path("/r/./s"));
    EXPECT_EQ(absolute.path, "/b");
    EXPECT_EQ(absolute.rootURL, path("/r/./s")) << "root kept unchanged";
}

TEST(PkgFileReference, EqualityLooksAtThePathAlone) {
    PkgFileReference a("x/y", path("/one"));
    PkgFileReference b("x/y", path("/two"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<PkgFileReference>{}(a), std::hash<PkgFileReference>{}(b));
    EXPECT_NE(a, PkgFileReference("x/Y"));
    EXPECT_EQ(PkgFileReference(), PkgFileReference(std::nullopt, path("/r")));
    // No path and an empty path are different values: the first leads nowhere, the second to the
    // root itself.
    EXPECT_NE(PkgFileReference(), PkgFileReference(""));
}

TEST(PkgFileReference, RecordHoldsOneMemberNamedAfterTheForm) {
    using nlohmann::json;
    EXPECT_EQ(PkgFileReference().dictionaryRepresentation(), json::object());
    EXPECT_EQ(PkgFileReference("/a").dictionaryRepresentation(),
              json({{"absoluteFilePath", "/a"}}));
    // The record keeps the text exactly as stored, doubled and trailing slashes included; tidying
    // is left to resolving.
    EXPECT_EQ(PkgFileReference("Payload//App.app/").dictionaryRepresentation(),
              json({{"relativeFilePath", "Payload//App.app/"}}));

    EXPECT_EQ(PkgFileReference::fromDictionary(json::object(), std::nullopt).path, std::nullopt);
    // When both members are present, absoluteFilePath wins. Its name does not make the path
    // absolute: the text a has no leading slash, so it resolves against /r.
    auto both = PkgFileReference::fromDictionary(
        json({{"absoluteFilePath", "a"}, {"relativeFilePath", "b"}}), path("/r"));
    EXPECT_EQ(both.path, "a");
    EXPECT_EQ(both.rootURL, path("/r"));
    EXPECT_EQ(both.url(), path("/r/a")) << "a root-less path resolves as relative";
    // A member of the wrong kind is passed over as if it were missing, so the relative path is
    // used.
    EXPECT_EQ(PkgFileReference::fromDictionary(
                  json({{"absoluteFilePath", 3}, {"relativeFilePath", "b"}}), std::nullopt)
                  .path,
              "b");
}

TEST(PkgFileReference, FileExistsForFilesAndFolders) {
    cw::test::TempFolder folder;
    // Writing the file also makes its parent folder, which the check on Payload relies on.
    folder.write("Payload/file.txt", "x");
    EXPECT_TRUE(PkgFileReference("Payload/file.txt", folder.path()).fileExists());
    EXPECT_TRUE(PkgFileReference("Payload", folder.path()).fileExists());
    EXPECT_TRUE(PkgFileReference("Payload//file.txt", folder.path()).fileExists());
    EXPECT_FALSE(PkgFileReference("Payload/missing", folder.path()).fileExists());
    // The path is absolute here, so no root is needed.
    EXPECT_TRUE(PkgFileReference((folder.path() / "Payload").string()).fileExists());
}

} // namespace
