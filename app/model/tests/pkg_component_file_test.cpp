/*
 * Checks a file placed in a component: the destination derived from its extension, its uid,
 * equality and its JSON record. Reading is strict about uid, source and destination, and an error
 * names the faulty place by a key path that grows from the reading context. The root folder is not
 * part of the record; the caller hands it in when reading, and it ends up in the source reference.
 */
#include "app/model/pkg_component_file.h"
#include "app/model/pkg_installer_reading_error.h"
#include "app/model/random_uid.h"

#include <gtest/gtest.h>

namespace {

using cw::PkgComponentFile;
using cw::PkgFileReference;
using nlohmann::json;

TEST(PkgComponentFile, DefaultDestinationFollowsTheExtensionExactly) {
    struct Case {
        std::optional<std::string> path;
        const char* destination;
    };
    // Case counts: prefPane matches, while prefpane and APP fall through to /. In Payload/.app the
    // dot leads the name, so there is no extension. A trailing slash is ignored, so App.app/ still
    // goes to /Applications.
    const Case cases[] = {
        {"/Apps/Tool.app", "/Applications"},
        {"Fonts/Sans.ttf", "/Library/Fonts"},
        {"Fonts/Sans.dfont", "/Library/Fonts"},
        {"Fonts/Sans.otf", "/"},
        {"X.component", "/Library/Components"},
        {"X.prefPane", "/Library/PreferencePanes"},
        {"X.prefpane", "/"},
        {"X.APP", "/"},
        {"X.saver", "/Library/Screen Savers"},
        {"X.mdimporter", "/Library/Spotlight"},
        {"X.qlgenerator", "/Library/QuickLook"},
        {"Payload/.app", "/"},
        {"Payload/App.app/", "/Applications"},
        {"noextension", "/"},
        {std::nullopt, "/"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Given just a source, the constructor derives the destination and draws a uid; the form
        // with three arguments takes both as passed.
        PkgComponentFile file{PkgFileReference(cases[i].path)};
        EXPECT_EQ(file.destination, cases[i].destination) << "case " << i;
        EXPECT_TRUE(cw::isWellFormedUID(file.uid));
    }
}

TEST(PkgComponentFile, EachNewFileDrawsItsOwnUid) {
    PkgFileReference source("a.app");
    // The source is the same, so it is the uid that makes the two unequal.
    EXPECT_NE(PkgComponentFile(source), PkgComponentFile(source));
}

TEST(PkgComponentFile, RecordRoundTripsAndIgnoresTheRoot) {
    PkgComponentFile file("abcdefghij",
                          PkgFileReference("Payload/A.app", std::filesystem::path("/one")),
                          "/Applications");
    json record = file.dictionaryRepresentation();
    EXPECT_EQ(record, json({{"uid", "abcdefghij"},
                            {"source", {{"relativeFilePath", "Payload/A.app"}}},
                            {"destination", "/Applications"}}));
    auto read = PkgComponentFile::fromDictionary(record, std::filesystem::path("/two"));
    EXPECT_EQ(read, file);
    EXPECT_EQ(read.source.rootURL, std::filesystem::path("/two"));
    // Equal files must hash alike although their roots are /one and /two, or unordered containers
    // would treat them as different keys.
    EXPECT_EQ(std::hash<PkgComponentFile>{}(read), std::hash<PkgComponentFile>{}(file));

    // An empty source object means a reference without a path, not an error, and the unknown
    // member x is passed over.
    auto empty = PkgComponentFile::fromDictionary(
        json({{"uid", "abcdefghij"}, {"source", json::object()}, {"destination", "/"}, {"x", 1}}),
        std::nullopt);
    EXPECT_EQ(empty.source.path, std::nullopt);
}

TEST(PkgComponentFile, RecordsWithoutRequiredMembersAreCorrupted) {
    const json good = {{"uid", "abcdefghij"}, {"source", json::object()}, {"destination", "/"}};
    auto without = [&](const char* key) {
        json record = good;
        record.erase(key);
        return record;
    };
    auto with = [&](const char* key, json value) {
        json record = good;
        record[key] = std::move(value);
        return record;
    };
    struct Case {
        json record;
        std::string keyPath;
        std::string problem;
    };
    const Case cases[] = {
        {without("source"), "files[2].source", "is missing"},
        {with("source", "Payload/A.app"), "files[2].source", "must be an object, not a string"},
        {without("destination"), "files[2].destination", "is missing"},
        {with("destination", 1), "files[2].destination", "must be a string, not a number"},
        {without("uid"), "files[2].uid", "is missing"},
        {with("uid", json::array()), "files[2].uid", "must be a string, not an array"},
        {json::array(), "files[2]", "must be an object, not an array"},
    };
    // The context supplies files[2] and a faulty member adds its own name, giving files[2].uid. In
    // the last case the record itself is of the wrong kind, so the path ends at files[2].
    const cw::ReadingContext context = cw::ReadingContext(nullptr).element("files", 2);
    for (size_t i = 0; i < std::size(cases); ++i) {
        try {
            (void)PkgComponentFile::fromDictionary(cases[i].record, std::nullopt, context);
            ADD_FAILURE() << "case " << i << ": " << cases[i].record.dump();
        } catch (const cw::PkgInstallerReadingError& error) {
            EXPECT_EQ(error.readingCode(), cw::PkgInstallerReadingError::Code::corrupted);
            EXPECT_EQ(error.keyPath(), cases[i].keyPath) << "case " << i;
            EXPECT_EQ(error.problem(), cases[i].problem) << "case " << i;
        }
    }
}

TEST(PkgComponentFile, AnyTextIsAUid) {
    // Reading does not apply isWellFormedUID, which would reject these texts. A uid that came from
    // a record may therefore be empty, hold other characters or have another length.
    for (const char* uid : {"ABCDEFGHIJ", "component1", "../../etc", "", "a"}) {
        const json record = {{"uid", uid}, {"source", json::object()}, {"destination", "/"}};
        EXPECT_EQ(PkgComponentFile::fromDictionary(record, std::nullopt).uid, uid);
    }
}

} // namespace
