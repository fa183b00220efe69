/*
 * Checks a package component: its JSON record, defaults, equality, removal of files and the shared
 * default value. Reading demands a uid and a name, while optional members of the wrong kind
 * quietly take their defaults. An array of payload objects is different: a broken object in it
 * fails the whole read. Root folders are given to the file references from outside and count
 * neither in the record nor in equality or hashing.
 */
#include "app/model/pkg_component.h"
#include "app/model/pkg_installer_reading_error.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

using cw::AfterInstallBehavior;
using cw::PkgComponent;
using cw::PkgComponentFile;
using cw::PkgFileReference;
using nlohmann::json;
using std::filesystem::path;

// The values differ from the defaults, so a field lost in a round trip would show. The paths are a
// mix of relative and absolute, version is present but empty, and the last extra file has no path
// at all.
PkgComponent fullComponent() {
    PkgComponent c;
    c.uid = "qwertyuiop";
    c.name = "Tools";
    c.identifier = "com.example.tools";
    c.version = "";
    c.description = "Command-line tools";
    c.files = {PkgComponentFile("aaaaaaaaaa", PkgFileReference("Payload/A.app"), "/Applications"),
               PkgComponentFile("bbbbbbbbbb", PkgFileReference("/abs/b.ttf"), "/Library/Fonts")};
    c.builtPackageFile = PkgFileReference("Built/Tools.pkg");
    c.requireAdminPassword = true;
    c.requireAppsNotRunning = {"com.example.app", "com.example.helper"};
    c.requireAfterInstall = AfterInstallBehavior::restart;
    c.selectedByDefault = false;
    c.preInstallScript = PkgFileReference("Scripts/pre.sh");
    c.postInstallScript = PkgFileReference("/abs/post.sh");
    c.extraFiles = {PkgFileReference("Scripts/lib.sh"), PkgFileReference()};
    return c;
}

TEST(PkgComponent, ARecordWithOnlyUidAndNameReadsWithDefaults) {
    auto c =
        PkgComponent::fromDictionary(json({{"uid", "abcdefghij"}, {"name", "P"}}), std::nullopt);
    EXPECT_TRUE(c.selectedByDefault);
    EXPECT_EQ(c.requireAfterInstall, AfterInstallBehavior::none);
    EXPECT_FALSE(c.requireAdminPassword);
    EXPECT_TRUE(c.files.empty());
    EXPECT_TRUE(c.extraFiles.empty());
    EXPECT_TRUE(c.requireAppsNotRunning.empty());
    // These members are optionals, so the test is for presence: an empty text would count as
    // present and fail here.
    EXPECT_FALSE(c.identifier || c.version || c.description || c.builtPackageFile ||
                 c.preInstallScript || c.postInstallScript);
}

TEST(PkgComponent, MembersOfTheWrongKindFallBackToTheirDefaults) {
    // Restart fails because the stored text is restart, and 1 is not accepted as a Boolean. In
    // each array one bad element sits next to a good one, so the good one must be dropped too.
    json record = {
        {"uid", "abcdefghij"},
        {"name", "P"},
        {"identifier", 7},
        {"requireAfterInstall", "Restart"},
        {"requireAppsNotRunning", json::array({"com.a", 1})},
        {"files",
         json::array(
             {{{"uid", "cccccccccc"}, {"source", json::object()}, {"destination", "/"}}, 1})},
        {"extraFiles", json::array({json::object(), "x"})},
        {"selectedByDefault", "no"},
        {"requireAdminPassword", 1},
        {"preInstallScript", "pre.sh"}};
    auto c = PkgComponent::fromDictionary(record, std::nullopt);
    EXPECT_EQ(c.identifier, std::nullopt);
    EXPECT_EQ(c.requireAfterInstall, AfterInstallBehavior::none);
    EXPECT_TRUE(c.requireAppsNotRunning.empty());
    EXPECT_TRUE(c.files.empty()) << "arrays are taken whole or not at all";
    EXPECT_TRUE(c.extraFiles.empty());
    EXPECT_TRUE(c.selectedByDefault);
    EXPECT_FALSE(c.requireAdminPassword);
    EXPECT_EQ(c.preInstallScript, std::nullopt);

    // A number is not taken as a menu tag or a position in the enum; it falls back like an unknown
    // text.
    record["requireAfterInstall"] = 2;
    EXPECT_EQ(PkgComponent::fromDictionary(record, std::nullopt).requireAfterInstall,
              AfterInstallBehavior::none);
}

TEST(PkgComponent, MissingRequiredMembersAndBadPayloadItemsAreCorrupted) {
    // The last case differs from the test above: its files array holds nothing but objects, so it
    // is read element by element, and the one without a source is an error instead of a reason to
    // drop the array.
    const json cases[] = {
        json::object(),
        {{"uid", "abcdefghij"}},
        {{"name", "P"}},
        {{"uid", 1}, {"name", "P"}},
        {{"uid", "abcdefghij"},
         {"name", "P"},
         {"files", json::array({{{"uid", "cccccccccc"}, {"destination", "/"}}})}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_THROW((void)PkgComponent::fromDictionary(cases[i], std::nullopt),
                     cw::PkgInstallerReadingError)
            << "case " << i;
    }
}

TEST(PkgComponent, ReadsAnyUidAndNamesTheKeyPathOfAPayloadError) {
    EXPECT_EQ(
        PkgComponent::fromDictionary(json({{"uid", "component1"}, {"name", "P"}}), std::nullopt)
            .uid,
        "component1");
    // The first file lacks its destination and the second its source. Reading stops at the first
    // fault, so the error names files[0] and the second is not reported.
    const json record = {{"uid", "component1"},
                         {"name", "P"},
                         {"files", json::array({{{"uid", "a"}, {"source", json::object()}},
                                                {{"uid", "b"}, {"destination", "/"}}})}};
    try {
        (void)PkgComponent::fromDictionary(record, std::nullopt,
                                           cw::ReadingContext(nullptr).element("components", 1));
        ADD_FAILURE() << "read";
    } catch (const cw::PkgInstallerReadingError& error) {
        // The path is joined from the outside in: the context gives components[1], the component
        // adds files[0], and the file adds destination.
        EXPECT_EQ(error.keyPath(), "components[1].files[0].destination");
        EXPECT_EQ(error.failureReason(), "\"components[1].files[0].destination\" is missing.");
    }
}

TEST(PkgComponent, RecordRoundTripsEveryField) {
    PkgComponent c = fullComponent();
    json record = c.dictionaryRepresentation();
    EXPECT_EQ(record["identifier"], "com.example.tools");
    EXPECT_EQ(record["version"], "") << "an empty text is written";
    EXPECT_EQ(record["selectedByDefault"], false);
    EXPECT_EQ(record["requireAfterInstall"], "restart");
    PkgComponent read = PkgComponent::fromDictionary(record, path("/root"));
    EXPECT_EQ(read, c);
    // Equality leaves roots out, so the comparison above would pass without them; they need checks
    // of their own.
    EXPECT_EQ(read.files[0].source.rootURL, path("/root"));
    EXPECT_EQ(read.builtPackageFile->rootURL, path("/root"));

    PkgComponent bare;
    bare.uid = "abcdefghij";
    bare.name = "P";
    // Empty lists are written as empty arrays, while absent optionals are left out. That keeps a
    // missing identifier distinct from an empty one.
    json bareRecord = bare.dictionaryRepresentation();
    EXPECT_EQ(bareRecord["files"], json::array());
    EXPECT_EQ(bareRecord["extraFiles"], json::array());
    EXPECT_EQ(bareRecord["requireAppsNotRunning"], json::array());
    EXPECT_FALSE(bareRecord.contains("identifier"));
    EXPECT_FALSE(bareRecord.contains("builtPackageFile"));
}

TEST(PkgComponent, RootsDoNotTakePartInEqualityOrHashing) {
    PkgComponent a = fullComponent();
    PkgComponent b = fullComponent();
    // The new root goes to references of differing forms: the checks below look at a relative
    // script path, an extra file without a path, and a payload file with an absolute path.
    b.updateRootURL(path("/elsewhere"));
    EXPECT_EQ(b.preInstallScript->rootURL, path("/elsewhere"));
    EXPECT_EQ(b.extraFiles[1].rootURL, path("/elsewhere"));
    EXPECT_EQ(b.files[1].source.rootURL, path("/elsewhere"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<PkgComponent>{}(a), std::hash<PkgComponent>{}(b));
    // A change to a field that does count must break equality; otherwise a comparison that is
    // always true would pass this test.
    b.requireAppsNotRunning.pop_back();
    EXPECT_NE(a, b);
}

TEST(PkgComponent, RemoveFileRemovesOnlyTheFirstMatch) {
    PkgComponent c = fullComponent();
    // Two files now share a uid, so removing the first match can be told from removing all
    // matches.
    c.files[1].uid = c.files[0].uid;
    c.removeFile(c.files[0].uid);
    ASSERT_EQ(c.files.size(), 1u);
    // The survivor is the former second file, which shows that the search runs from the front.
    EXPECT_EQ(c.files[0].destination, "/Library/Fonts");
    // A uid that no file has leaves the list as it is.
    c.removeFile("zzzzzzzzzz");
    EXPECT_EQ(c.files.size(), 1u);
}

TEST(PkgComponent, DefaultComponentIsOneSharedValue) {
    const PkgComponent* seen[2] = {};
    // Each thread writes its own slot, and both are joined before the slots are read, so the test
    // needs no lock. It compares addresses, because two equal copies would not be one shared
    // value.
    std::thread first([&] { seen[0] = &PkgComponent::defaultComponent(); });
    std::thread second([&] { seen[1] = &PkgComponent::defaultComponent(); });
    first.join();
    second.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(PkgComponent::defaultComponent().name, "Package");
    EXPECT_EQ(PkgComponent::defaultComponent().uid.size(), 10u);
}

} // namespace
