/*
 * Checks how a component file travels over a pasteboard as a property list. An item wraps a file,
 * gives its record for its own pasteboard type, and is rebuilt from such a list on the other side.
 * The root folder is not carried, so a file that arrives has none. Lists that do not describe a
 * file give nullopt, not an exception.
 */
#include "app/model/pkg_component_file_pasteboard_item.h"

#include <gtest/gtest.h>

namespace {

using cw::componentFilePasteboardType;
using cw::PkgComponentFile;
using cw::PkgComponentFilePasteboardItem;
using cw::PkgFileReference;
using ov::PlistValue;

TEST(PkgComponentFilePasteboardItem, AFileComesBackEqualWithoutItsRoot) {
    PkgComponentFile file("abcdefghij",
                          PkgFileReference("Payload/A.app", std::filesystem::path("/root")),
                          "/Applications");
    PkgComponentFilePasteboardItem item(file);
    EXPECT_EQ(item.writableTypes(), std::vector<std::string>{"cratewright.componentFile"});
    auto list = item.pasteboardPropertyList(componentFilePasteboardType());
    // The check is fatal because the optional is dereferenced next; the pointers below are guarded
    // in the same way.
    ASSERT_TRUE(list);
    const PlistValue* source = list->find("source");
    ASSERT_TRUE(source);
    ASSERT_TRUE(source->find("relativeFilePath"));
    EXPECT_EQ(source->find("relativeFilePath")->asString(), "Payload/A.app");

    // Through the property-list bytes, as a pasteboard carries it.
    PlistValue carried = ov::readPlist(ov::writeBinaryPlist(*list));
    // The type given here is not the item's own, yet reading succeeds: the content of the list
    // decides.
    auto read = PkgComponentFilePasteboardItem::fromPasteboardPropertyList(carried, "any");
    ASSERT_TRUE(read);
    // Equality ignores the root, so this cannot show that the root was dropped; the rootURL check
    // below does.
    EXPECT_EQ(read->file(), file);
    EXPECT_EQ(read->file().uid, "abcdefghij");
    EXPECT_EQ(read->file().source.rootURL, std::nullopt);

    EXPECT_EQ(item.pasteboardPropertyList("public.utf8-plain-text"), std::nullopt);
}

TEST(PkgComponentFilePasteboardItem, ReadingOptionsAndTypes) {
    using Option = PkgComponentFilePasteboardItem::ReadingOption;
    EXPECT_EQ(PkgComponentFilePasteboardItem::readingOptions("cratewright.componentFile"),
              Option::asPropertyList);
    // A foreign type still gets an answer, asData, although it is not among the readable types.
    EXPECT_EQ(PkgComponentFilePasteboardItem::readingOptions("public.file-url"), Option::asData);
    EXPECT_EQ(PkgComponentFilePasteboardItem::readableTypes(),
              std::vector<std::string>{"cratewright.componentFile"});
}

TEST(PkgComponentFilePasteboardItem, PropertyListsThatAreNoRecordGiveNoItem) {
    PlistValue::Dictionary noSource{{"uid", PlistValue("abcdefghij")},
                                    {"destination", PlistValue("/")}};
    PlistValue::Dictionary badUid{{"uid", PlistValue(std::int64_t{3})},
                                  {"source", PlistValue(PlistValue::Dictionary{})},
                                  {"destination", PlistValue("/")}};
    // Property lists can hold dates, for which JSON has no type. One standing where a text is
    // required has to end in nullopt like the other cases.
    PlistValue::Dictionary withDate{{"uid", PlistValue("abcdefghij")},
                                    {"source", PlistValue(PlistValue::Dictionary{})},
                                    {"destination", PlistValue(std::chrono::system_clock::now())}};
    // The cases go from the outside in: a top-level value that is no dictionary, then a missing
    // source, a uid of the wrong kind, and a date as destination.
    const PlistValue cases[] = {PlistValue("text"), PlistValue(PlistValue::Array{}),
                                PlistValue(noSource), PlistValue(badUid), PlistValue(withDate)};
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(PkgComponentFilePasteboardItem::fromPasteboardPropertyList(
                      cases[i], componentFilePasteboardType()),
                  std::nullopt)
            << "case " << i;
    }
}

} // namespace
