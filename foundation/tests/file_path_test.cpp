/*
 * Pins how a path is normalised when built and how it is written relative to a base folder. Built
 * from plain text, a path loses repeated and trailing slashes but keeps its dot components. Built
 * with a base, dots are resolved on both sides and the leading components they share are dropped.
 * When only one side is absolute there is no common root, so the target comes back as it was.
 */
#include "foundation/file_path.h"

#include <gtest/gtest.h>

namespace {

TEST(FilePath, BuiltFromTextCollapsesSeparatorsAndKeepsDots) {
    const std::pair<const char*, const char*> cases[] = {
        {"/a//b/", "/a/b"}, {"a/./b/../c", "a/./b/../c"}, {"/", "/"}, {"", ""}, {"x", "x"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ov::FilePath(text).string(), expected) << text;
    EXPECT_TRUE(ov::FilePath("/a").isAbsolute());
    EXPECT_FALSE(ov::FilePath("a").isAbsolute());
    EXPECT_EQ(ov::FilePath("/a/b").components(), (std::vector<std::string>{"a", "b"}));
}

TEST(FilePath, RelativeToABaseFolder) {
    struct Case {
        const char* url;
        const char* base;
        const char* expected;
    };
    // Each base component left after the shared ones costs one "..": for /Volumes/Disk/a.txt
    // against /Users/me/Project only the root is shared, so three come before the whole target. An
    // equal path gives an empty string, not a dot, and ".." directly below the root is dropped.
    const Case cases[] = {
        {"/Users/me/Project/Payload/App.app", "/Users/me/Project", "Payload/App.app"},
        {"/Users/me/Other/b", "/Users/me/Project", "../Other/b"},
        {"/Users/me/Project", "/Users/me/Project", ""},
        {"/Users/me/Project/", "/Users/me/Project", ""},
        {"/Users", "/Users/me/Project", "../.."},
        {"/Volumes/Disk/a.txt", "/Users/me/Project", "../../../Volumes/Disk/a.txt"},
        {"/Users/me/Project/x/../y", "/Users/me/Project", "y"},
        {"/Users/me/Project/./z", "/Users/me/./Project/", "z"},
        {"/../etc/hosts", "/", "etc/hosts"},
        // Letter case matters: on Linux these name different folders.
        {"/Users/Me/project/a", "/users/me/Project", "../../../Users/Me/project/a"},
        {"/home/me/Project/A.txt", "/home/me/project", "../Project/A.txt"},
        // Both relative: the roots match (both absent).
        {"docs/a.txt", "docs", "a.txt"},
        {"../shared/x", "work", "../../shared/x"},
        // One absolute, one relative: the target stays as it is.
        {"/abs/file", "relative/base", "/abs/file"},
        {"relative/file", "/abs/base", "relative/file"},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ov::FilePath(std::filesystem::path(cases[i].url), cases[i].base).string(),
                  cases[i].expected)
            << "case " << i << ": " << cases[i].url << " against " << cases[i].base;
}

} // namespace
