/*
 * Exercises reading and writing installer projects, both as whole documents on disk and as bare
 * JSON records. Many cases take a small valid record, spoil one part of it and check the error,
 * the warnings or the fallback value that results. PkgInstaller::read starts from a path and has
 * the file checks, the parsing and the version to get through, while fromDictionary starts at the
 * record itself, so the key paths it reports begin there. The closing tests fill an installer,
 * write it, and compare what comes back in values, roots and bytes.
 */
#include "app/model/pkg_installer.h"
#include "app/model/pkg_installer_reading_error.h"
#include "temp_folder.h"
#include "testing/special_files.h"

#include <gtest/gtest.h>

namespace {

using cw::PkgInstaller;
using cw::PkgInstallerReadingError;
using Code = PkgInstallerReadingError::Code;
using nlohmann::json;
using std::filesystem::path;

// A minimal valid installer record.
json installerRecord() {
    // The content and option objects may be empty, but their keys have to be there: the cases that
    // erase windowOptions, readmeContent or licenseContent expect "is missing". There is no
    // "components" key, which leaves the default component in place.
    return {{"uid", "abcdefghij"},
            {"name", "Demo"},
            {"options", json::object()},
            {"windowOptions", json::object()},
            {"welcomeContent", json::object()},
            {"readmeContent", json::object()},
            {"licenseContent", json::object()},
            {"conclusionContent", json::object()}};
}

// Each inner pair starts with a string, so the JSON library builds an object from the list and not
// an array. Version 1 is the one the reader accepts; tests of other versions build their document
// by hand.
std::string documentWith(const json& installer) {
    return json({{"installer", installer}, {"version", 1}}).dump();
}

// Gives no value when the read succeeds. Only the reading error is caught, so any other exception
// leaves the helper and fails the calling test instead of passing for a missing code.
std::optional<Code> readingCode(const path& url) {
    try {
        (void)PkgInstaller::read(url);
        return std::nullopt;
    } catch (const PkgInstallerReadingError& error) {
        return error.readingCode();
    }
}

// The same valid text goes into the files written here, so the outcome depends on the name alone.
// The extension matches in any letter case, as the upper-case file shows. A missing file with the
// right extension gets the same code as a file with a wrong extension or none.
TEST(ProjectFile, ChecksTheExtensionAndTheFileFirst) {
    cw::test::TempFolder folder;
    std::string valid = documentWith(installerRecord());
    auto upper = folder.write("Upper.CRATEWRIGHT", valid);
    EXPECT_EQ(PkgInstaller::read(upper)->name(), "Demo");
    EXPECT_EQ(readingCode(folder.write("Other.json", valid)), Code::unknownFileType);
    EXPECT_EQ(readingCode(folder.path() / "Missing.cratewright"), Code::unknownFileType);
    EXPECT_EQ(readingCode(folder.write("Plain", valid)), Code::unknownFileType);
}

// A path that names no regular file fails at once with an error that says what is there,
// rather than blocking on a FIFO or reading a device until memory runs out.
TEST(ProjectFile, SpecialFilesUnderAProjectNameAreRefused) {
    cw::test::TempFolder folder;
    cw::testing::makeFifo(folder.path() / "Pipe.cratewright");
    // A symbolic link is judged by what it leads to: this one has a project name but is expected
    // to be reported as a device.
    std::filesystem::create_symlink("/dev/zero", folder.path() / "Zero.cratewright");
    // The directory has to exist before the FIFO can be made inside it. A directory under a
    // project name is a package, whose document is the member called Package, so the check must be
    // repeated for that member.
    std::filesystem::create_directory(folder.path() / "Package.cratewright");
    cw::testing::makeFifo(folder.path() / "Package.cratewright/Package");
    const struct {
        path file;
        // The path the error must name. It differs from `file` for the package, where the fault
        // lies in the inner Package member and not in the folder that was opened.
        path subject;
        std::string description;
    } cases[] = {
        {folder.path() / "Pipe.cratewright", folder.path() / "Pipe.cratewright", "is a FIFO"},
        {folder.path() / "Zero.cratewright", folder.path() / "Zero.cratewright", "is a device"},
        {folder.path() / "Package.cratewright", folder.path() / "Package.cratewright/Package",
         "is a FIFO"},
    };
    for (const auto& c : cases) {
        try {
            (void)PkgInstaller::read(c.file);
            // Reached only when the read returned, which means that the special file was not
            // refused.
            ADD_FAILURE() << c.file << " read";
        } catch (const ov::OVError& error) {
            EXPECT_EQ(error.subject(), c.subject.string());
            EXPECT_EQ(error.description(), c.description) << c.file;
        }
    }
}

// The same relative reference resolves against two roots. In a package the root is the package
// folder itself, giving Demo.cratewright/Scripts/check.js; for a flat file it is the folder that
// holds the file, giving Scripts/check.js beside it. The script does not exist in either place, so
// reading a reference does not require its target.
TEST(ProjectFile, ReadsAProjectPackageAndRootsReferencesInsideIt) {
    cw::test::TempFolder folder;
    json installer = installerRecord();
    installer["options"] = {{"installScript", {{"relativeFilePath", "Scripts/check.js"}}}};
    folder.write("Demo.cratewright/Package", documentWith(installer));
    auto read = PkgInstaller::read(folder.path() / "Demo.cratewright");
    EXPECT_EQ(read->options.installScript->url(),
              folder.path() / "Demo.cratewright/Scripts/check.js");

    auto file = folder.write("Flat.cratewright", documentWith(installer));
    EXPECT_EQ(PkgInstaller::read(file)->options.installScript->url(),
              folder.path() / "Scripts/check.js");

    // The folder has a valid project name, so the failure comes from the absent Package member and
    // not from the extension check.
    std::filesystem::create_directory(folder.path() / "Empty.cratewright");
    EXPECT_THROW((void)PkgInstaller::read(folder.path() / "Empty.cratewright"), ov::OVError)
        << "a package without its member is a file-reading error";
}

// Separates faults in a well-formed document, which carry a reading code, from text that is not
// JSON at all, which is reported as another OVError without one. In both kinds the subject is the
// path of the file that was read.
TEST(ProjectFile, TopLevelErrors) {
    struct Case {
        std::string text;
        std::optional<Code> code; // none: a JSON error
    };
    json record = installerRecord();
    // The version's type counts before its value: the number 2 is an unsupported version, but "1"
    // as text and true are a corrupted document. A top level that is no object, an installer that
    // is no object and a missing key are corrupted too. The last three texts, one cut short, one
    // empty and one that is not UTF-8, fail in the parser and so expect no code.
    const Case cases[] = {
        {json({{"installer", record}, {"version", 2}}).dump(), Code::unsupportedVersion},
        {json({{"installer", record}, {"version", "1"}}).dump(), Code::corrupted},
        {json({{"installer", record}, {"version", true}}).dump(), Code::corrupted},
        {json({{"installer", record}}).dump(), Code::corrupted},
        {json::array({1}).dump(), Code::corrupted},
        {json({{"installer", json::array()}, {"version", 1}}).dump(), Code::corrupted},
        {json({{"version", 1}}).dump(), Code::corrupted},
        {"{\"installer\": ", std::nullopt},
        {"", std::nullopt},
        {"\xff\xfe", std::nullopt},
    };
    cw::test::TempFolder folder;
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto file = folder.write("Case" + std::to_string(i) + ".cratewright", cases[i].text);
        // PkgInstallerReadingError is itself an OVError, so its handler has to come first; the
        // other way round the general handler would take both and the codes would go unchecked. A
        // case that lands in the wrong handler fails there, because each compares the expected
        // code: a real code in the first, none in the second.
        try {
            (void)PkgInstaller::read(file);
            ADD_FAILURE() << "case " << i << " read";
        } catch (const PkgInstallerReadingError& error) {
            EXPECT_EQ(error.readingCode(), cases[i].code) << "case " << i;
            EXPECT_EQ(error.subject(), file.string());
        } catch (const ov::OVError& error) {
            EXPECT_EQ(cases[i].code, std::nullopt) << "case " << i << ": " << error.what();
            EXPECT_EQ(error.subject(), file.string());
        }
    }
    // JSON text 1.0 parses as a floating-point number, yet it is accepted as version 1. The
    // version check therefore has to compare numeric values and must not insist on an integer
    // type.
    auto floatVersion = folder.write("Float.cratewright",
                                     R"({"installer": )" + record.dump() + R"(, "version": 1.0})");
    EXPECT_EQ(PkgInstaller::read(floatVersion)->uid(), "abcdefghij");
}

TEST(ProjectFile, InstallerRecordsWithoutRequiredMembersNameTheKeyAtFault) {
    // Each helper starts from a fresh valid record and changes one key, so a case has a single
    // cause and cannot affect the next.
    auto without = [](const char* key) {
        json r = installerRecord();
        r.erase(key);
        return r;
    };
    auto with = [](const char* key, json value) {
        json r = installerRecord();
        r[key] = std::move(value);
        return r;
    };
    struct Case {
        json record;
        std::string keyPath;
        std::string problem;
    };
    // Key paths start at the record because fromDictionary is given no surrounding document; there
    // is no "installer." in front. Nested faults add a member name or an index, as in
    // "welcomeContent.en". In the last case both components lack a uid, and the error names index
    // 0, the first one met.
    const Case cases[] = {
        {without("uid"), "uid", "is missing"},
        {without("name"), "name", "is missing"},
        {with("name", 5), "name", "must be a string, not a number"},
        {with("options", "x"), "options", "must be an object, not a string"},
        {without("windowOptions"), "windowOptions", "is missing"},
        {with("welcomeContent", json::array()), "welcomeContent",
         "must be an object, not an array"},
        {without("readmeContent"), "readmeContent", "is missing"},
        {without("licenseContent"), "licenseContent", "is missing"},
        {with("conclusionContent", 1), "conclusionContent", "must be an object, not a number"},
        {with("welcomeContent", {{"en", "Welcome.rtf"}}), "welcomeContent.en",
         "must be a file reference (an object), not a string"},
        {with("components", json::array({json::object(), {{"name", "no uid"}}})),
         "components[0].uid", "is missing"},
    };
    // The case number goes into each message because the loop shares its expectations between the
    // cases, and a failure would not otherwise show which record caused it.
    for (size_t i = 0; i < std::size(cases); ++i) {
        try {
            (void)PkgInstaller::fromDictionary(cases[i].record, std::nullopt);
            ADD_FAILURE() << "case " << i << ": " << cases[i].record.dump();
        } catch (const PkgInstallerReadingError& error) {
            EXPECT_EQ(error.readingCode(), Code::corrupted) << "case " << i;
            EXPECT_EQ(error.keyPath(), cases[i].keyPath) << "case " << i;
            EXPECT_EQ(error.problem(), cases[i].problem) << "case " << i;
        }
    }
}

TEST(ProjectFile, DocumentErrorsNameTheFileAndWhereInItTheFaultIs) {
    cw::test::TempFolder folder;
    json record = installerRecord();
    // Component 0 has no files and is valid. Component 1 has one file whose source is an empty
    // object and whose destination is absent; the expected error is about the destination, so an
    // empty source object is not the fault reported. The path has to carry both indexes:
    // components[1].files[0].
    record["components"] =
        json::array({{{"uid", "a"}, {"name", "A"}},
                     {{"uid", "b"},
                      {"name", "B"},
                      {"files", json::array({{{"uid", "f"}, {"source", json::object()}}})}}});
    struct Case {
        std::string text;
        std::string reason;
    };
    const Case cases[] = {
        {documentWith(record), "\"installer.components[1].files[0].destination\" is missing."},
        {json({{"installer", installerRecord()}, {"version", 2}}).dump(),
         "\"version\" is 2, but only version 1 can be read."},
        {json({{"installer", installerRecord()}, {"version", "1"}}).dump(),
         "\"version\" must be the number 1, not \"1\"."},
        {json({{"installer", installerRecord()}}).dump(), "\"version\" is missing."},
        {"[1]", "The document must be a JSON object, not an array."},
        {"{\n  \"version\": 1,\n  \"installer\": {,}\n}",
         "Invalid JSON at line 3, column 17: syntax error while parsing object key - unexpected "
         "','; expected string literal"},
        {std::string("\0{\"version\": 1}", 15),
         "The document is not a text document: it holds NUL bytes."},
        {"{\"version\": 1, \"installer\": " + std::string(300, '[') + std::string(300, ']') + "}",
         "The document nests deeper than 256 levels."},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto file = folder.write("Case" + std::to_string(i) + ".cratewright", cases[i].text);
        try {
            (void)PkgInstaller::read(file);
            ADD_FAILURE() << "case " << i << " read";
        } catch (const ov::OVError& error) {
            EXPECT_EQ(error.subject(), file.string()) << "case " << i;
            EXPECT_EQ(error.failureReason(), cases[i].reason) << "case " << i;
        }
    }
    // The second line is a space followed by "tru}", so t is at column 2 and the closing brace at
    // column 5. That brace is where the parser finds that the word is not "true", and so it is the
    // position reported.
    try {
        (void)PkgInstaller::read(folder.write("Syntax.cratewright", "{\"a\":\n tru}"));
        ADD_FAILURE() << "read";
    } catch (const cw::PkgDocumentSyntaxError& error) {
        EXPECT_EQ(error.line(), 2u);
        EXPECT_EQ(error.column(), 5u);
        EXPECT_EQ(error.code(), 3840);
    }
}

// Reading succeeds in these cases: a bad optional value is dropped or replaced and leaves a
// warning that quotes the value and says what is done about it. The texts are compared whole, so
// rewording a message or adding an accepted name to its list means changing the expectation here.
TEST(ProjectFile, ReadingReportsValuesItDropsOrReplacesAndUnknownKeys) {
    struct Case {
        std::string key; // a member of the installer record, or "options.<member>" and so on
        json value;
        // In the order in which the reader reports them; an empty list means that the value must
        // pass in silence.
        std::vector<std::string> warnings;
    };
    // Set values are split at commas without trimming, so the second piece of "userFolder,
    // anyDisk" is " anyDisk" with its space, which matches no destination. One piece that matches
    // nothing is dropped alone, but one element of the wrong type discards the entire component
    // list. In the case with two warnings, the one from the file's source comes before the one
    // from the component that holds it.
    const Case cases[] = {
        {"options.architectures",
         "arm64,x86_64",
         {"installer.options.architectures: \"x86_64\" is not an architecture (all, intel, arm64, "
          "separated by \",\" without spaces); it is ignored"}},
        {"options.allowedDestinations",
         "userFolder, anyDisk",
         {"installer.options.allowedDestinations: \" anyDisk\" is not an install destination "
          "(startupDiskOnly, userFolder, startUpDisk, anyDisk, separated by \",\" without "
          "spaces); it is ignored"}},
        {"windowOptions.backgroundImagePosition",
         "bottomleft",
         {"installer.windowOptions.backgroundImagePosition: \"bottomleft\" is not one of center, "
          "top, topLeft, topRight, left, bottom, bottomLeft, bottomRight, right; \"left\" is used "
          "instead"}},
        {"gatekeeperScheme",
         3,
         {"installer.gatekeeperScheme: 3 is not one of none, codeSignOnly, codeSignAndNotarize; "
          "\"none\" is used instead"}},
        {"options.minOsVersion",
         "10.15",
         {"installer.options.minOsVersion: unknown key, ignored (its value: \"10.15\")"}},
        {"options.minOSVersion",
         "13,2",
         {"installer.options.minOSVersion: \"13,2\" is not a system version such as \"13.2\"; "
          "it reads as 0.0.0"}},
        {"options.minMemoryGB",
         "8",
         {"installer.options.minMemoryGB: \"8\" is not a whole number; it is ignored"}},
        {"windowOptions.backgroundImageFile",
         "Background.png",
         {"installer.windowOptions.backgroundImageFile: \"Background.png\" is not an object; it "
          "is ignored"}},
        {"components",
         json::array({{{"uid", "a"}, {"name", "A"}}, 1}),
         {"installer.components: element 1 is a number, but all must be objects; the whole list "
          "is ignored"}},
        {"components",
         json::array({{{"uid", "a"},
                       {"name", "A"},
                       {"requireAfterInstall", "reboot"},
                       {"files", json::array({{{"uid", "f"},
                                               {"source", {{"relativeFilePath", "x"}, {"y", 1}}},
                                               {"destination", "/"}}})}}}),
         {"installer.components[0].files[0].source.y: unknown key, ignored (its value: 1)",
          "installer.components[0].requireAfterInstall: \"reboot\" is not one of none, restart, "
          "shutdown, logout; \"none\" is used instead"}},
        // Values the format allows raise nothing: null for an optional member, the older key of
        // the installer script, blank set pieces.
        {"identifier", nullptr, {}},
        {"options.installCheckScript", {{"relativeFilePath", "check.js"}}, {}},
        {"options.architectures", "", {}},
        {"options.allowedDestinations", "", {}},
    };
    cw::test::TempFolder folder;
    for (size_t i = 0; i < std::size(cases); ++i) {
        json record = installerRecord();
        const std::string& key = cases[i].key;
        // Only the first dot splits the key. "options.architectures" has it at index 7, which
        // gives the member "options" and, from index 8 on, the key "architectures".
        // "gatekeeperScheme" has no dot and goes straight into the record.
        if (std::size_t dot = key.find('.'); dot != std::string::npos) {
            // The outer member already exists in the record as an empty object, so this adds a key
            // to it and leaves the other required members alone.
            record[key.substr(0, dot)][key.substr(dot + 1)] = cases[i].value;
        } else {
            record[key] = cases[i].value;
        }
        json document = {{"installer", record}, {"version", 1}};
        auto file = folder.write("Case" + std::to_string(i) + ".cratewright", document.dump());
        // A new list for each case, so warnings from an earlier file cannot appear in the
        // comparison.
        std::vector<cw::ReadingWarning> warnings;
        (void)PkgInstaller::read(file, &warnings);
        std::vector<std::string> texts;
        for (const auto& warning : warnings) {
            texts.push_back(warning.text());
        }
        EXPECT_EQ(texts, cases[i].warnings) << "case " << i << ": " << key;
    }
    std::vector<cw::ReadingWarning> warnings;
    // Unknown keys beside "installer" are reported too, and without the "installer." prefix. The
    // second key contains a dot and an escape character: written bare, the dot would look like a
    // step in the path.
    const json top = {{"installer", installerRecord()},
                      {"version", 1},
                      {"comment", "mine"},
                      {"odd.\u001b[31m", "x"}};
    (void)PkgInstaller::read(folder.write("Top.cratewright", top.dump()), &warnings);
    // An assertion that ends the test, because the next lines index the list and would read past
    // its end if a warning were absent.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].keyPath, "comment");
    // A key that is no plain name is quoted, its control characters escaped.
    EXPECT_EQ(warnings[1].keyPath, "[\"odd.\\u001b[31m\"]");
}

// Neither uid here has the ten-letter form used elsewhere in these tests, and both must survive
// reading unchanged.
TEST(ProjectFile, AnyTextIsAUidAndAPackageMayEndInASeparator) {
    cw::test::TempFolder folder;
    json record = installerRecord();
    record["uid"] = "My-Project";
    record["components"] = json::array({{{"uid", "component1"}, {"name", "A"}}});
    folder.write("Folder.cratewright/Package", documentWith(record));
    // A std::filesystem path that ends in a separator has an empty file name, and therefore no
    // extension. The reader has to see past one or more trailing separators, or it would refuse
    // the package as an unknown file type.
    for (const char* name : {"Folder.cratewright/", "Folder.cratewright//"}) {
        auto installer = PkgInstaller::read(folder.path().string() + "/" + name);
        EXPECT_EQ(installer->uid(), "My-Project") << name;
        EXPECT_EQ(installer->components().front().uid, "component1") << name;
    }
}

TEST(ProjectFile, OptionalInstallerMembersFallBackToTheirDefaults) {
    json record = installerRecord();
    // Differs from the stored spelling only in its first letter. Scheme names match exactly, so
    // this one falls back to none; the same record with "codeSignOnly" is read correctly at the
    // end of the test.
    record["gatekeeperScheme"] = "CodeSignOnly";
    // A number, a null and an array stand where text is expected. For these optional members each
    // gives no value and does not make the read fail.
    record["suggestedFilePath"] = 3;
    record["identifier"] = nullptr;
    record["codeSigningIdentity"] = json::array();
    record["unknownKey"] = "ignored";
    auto installer = PkgInstaller::fromDictionary(record, std::nullopt);
    EXPECT_EQ(installer->gatekeeperScheme, cw::GatekeeperScheme::none);
    EXPECT_EQ(installer->suggestedFilePath, std::nullopt);
    EXPECT_EQ(installer->identifier, std::nullopt);
    EXPECT_EQ(installer->codeSigningIdentity, std::nullopt);
    // Writing starts from the fields and not from the record that was read, so an unknown key is
    // lost and an unset member gets no key. The fallback scheme is written out as "none", which
    // means that saving replaces the unreadable text.
    json written = installer->dictionaryRepresentation();
    EXPECT_FALSE(written.contains("unknownKey"));
    EXPECT_FALSE(written.contains("identifier"));
    EXPECT_EQ(written["gatekeeperScheme"], "none");

    record["gatekeeperScheme"] = "codeSignOnly";
    EXPECT_EQ(PkgInstaller::fromDictionary(record, std::nullopt)->gatekeeperScheme,
              cw::GatekeeperScheme::codeSignOnly);
}

TEST(ProjectFile, OptionsReadingDefaultsAndSets) {
    using cw::AllowedDestination;
    using cw::ProcessorArchitecture;
    using Options = PkgInstaller::Options;
    struct Case {
        json record;
        cw::StoredSet<ProcessorArchitecture> architectures;
        cw::StoredSet<AllowedDestination> destinations;
    };
    // What the two sets hold when their key is absent or has a value of the wrong type.
    // startupDiskOnly is not among the default destinations.
    const cw::StoredSet<ProcessorArchitecture> all{ProcessorArchitecture::all};
    const cw::StoredSet<AllowedDestination> defaults{AllowedDestination::userFolder,
                                                     AllowedDestination::startUpDisk,
                                                     AllowedDestination::anyDisk};
    // Empty text means something different for each set: all architectures, but no destinations. A
    // lone comma is not empty text; it splits into blank pieces, none of which counts, and leaves
    // the architectures empty. Unknown pieces and pieces with a leading space are dropped, so
    // "intel, arm64" keeps intel only. The stored name of ProcessorArchitecture::apple is "arm64".
    const Case cases[] = {
        {json::object(), all, defaults},
        {{{"architectures", ""}, {"allowedDestinations", ""}}, all, {}},
        {{{"architectures", "intel,powerpc"}}, {ProcessorArchitecture::intel}, defaults},
        {{{"architectures", "intel, arm64"}}, {ProcessorArchitecture::intel}, defaults},
        {{{"architectures", ","}}, {}, defaults},
        {{{"architectures", "arm64,intel"}, {"allowedDestinations", "startUpDisk,startupDiskOnly"}},
         {ProcessorArchitecture::apple, ProcessorArchitecture::intel},
         {AllowedDestination::startUpDisk, AllowedDestination::startupDiskOnly}},
        {{{"architectures", 3}, {"allowedDestinations", json::array()}}, all, defaults},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        Options options = Options::fromDictionary(cases[i].record, std::nullopt);
        EXPECT_EQ(options.architectures, cases[i].architectures) << "case " << i;
        EXPECT_EQ(options.allowedDestinations, cases[i].destinations) << "case " << i;
    }

    // Values of the wrong type or form are not converted. The text "8" does not become the number
    // 8 but leaves 0, "yes" does not become true, and a version made of blanks is the same as
    // none.
    Options odd = Options::fromDictionary({{"installChoiceCustomization", "Always"},
                                           {"minOSVersion", "13.2"},
                                           {"maxOSVersion", "  "},
                                           {"minMemoryGB", "8"},
                                           {"installScriptAllowsExternalScripts", "yes"},
                                           {"installCheckExpression", 1}},
                                          std::nullopt);
    EXPECT_EQ(odd.installChoiceCustomization, cw::InstallChoiceCustomization::always);
    // Ends the test if there is no version, since the next line dereferences it.
    ASSERT_TRUE(odd.minOSVersion);
    EXPECT_EQ(odd.minOSVersion->string(), "13.2.0");
    EXPECT_EQ(odd.maxOSVersion, std::nullopt);
    EXPECT_EQ(odd.minMemoryGB, 0);
    EXPECT_FALSE(odd.installScriptAllowsExternalScripts);
    EXPECT_EQ(odd.installCheckExpression, std::nullopt);

    // A version is written with three parts whatever it was read from, so "13.2" becomes "13.2.0"
    // the first time a project is saved.
    json record = odd.dictionaryRepresentation();
    EXPECT_EQ(record["minOSVersion"], "13.2.0");
    EXPECT_FALSE(record.contains("minMemoryGB")) << "0 is not written";
    EXPECT_FALSE(record.contains("maxOSVersion"));
}

TEST(ProjectFile, InstallScriptPrefersTheOlderKeyAndIsWrittenUnderTheNewOne) {
    using Options = PkgInstaller::Options;
    // With both keys usable, the older installCheckScript wins over installScript.
    Options both =
        Options::fromDictionary({{"installCheckScript", {{"relativeFilePath", "old.js"}}},
                                 {"installScript", {{"relativeFilePath", "new.js"}}}},
                                std::nullopt);
    EXPECT_EQ(both.installScript->path, "old.js");
    // Here the older key holds text and not a reference object. It gives no script, so the reader
    // goes on to the newer key and does not stop at the first key it finds.
    Options one = Options::fromDictionary(
        {{"installCheckScript", "old.js"}, {"installScript", {{"relativeFilePath", "new.js"}}}},
        std::nullopt);
    EXPECT_EQ(one.installScript->path, "new.js");
    // Only the newer key is written. If the older one were written as well, it would win at the
    // next read and hide later changes to the script.
    json record = both.dictionaryRepresentation();
    EXPECT_TRUE(record.contains("installScript"));
    EXPECT_FALSE(record.contains("installCheckScript"));
}

// The order of the written names comes from their text and not from the order in which the sets
// were filled: userFolder goes in first here but is written after anyDisk. A fixed order keeps the
// file's bytes the same for equal sets.
TEST(ProjectFile, DestinationsAndArchitecturesAreWrittenSorted) {
    PkgInstaller::Options options;
    options.allowedDestinations = {cw::AllowedDestination::userFolder,
                                   cw::AllowedDestination::anyDisk};
    options.architectures = {cw::ProcessorArchitecture::intel, cw::ProcessorArchitecture::apple};
    json record = options.dictionaryRepresentation();
    EXPECT_EQ(record["allowedDestinations"], "anyDisk,userFolder");
    EXPECT_EQ(record["architectures"], "arm64,intel");
}

TEST(ProjectFile, WindowOptionsWithoutMembersReadAsNotDimmed) {
    // The stored text "toFit" reads as proportional and not as the enumerator of that name, so C++
    // names cannot be taken for the file's spellings. A plain text in place of the image reference
    // object gives no file.
    auto options = PkgInstaller::WindowOptions::fromDictionary({{"backgroundImagePosition", "Left"},
                                                                {"backgroundImageScaling", "toFit"},
                                                                {"backgroundImageFile", "x.png"}});
    EXPECT_EQ(options.backgroundImagePosition, cw::WindowBackgroundPosition::left);
    EXPECT_EQ(options.backgroundImageScaling, cw::WindowBackgroundScaling::proportional);
    EXPECT_FALSE(options.backgroundImageDimmed);
    EXPECT_EQ(options.backgroundImageFile, std::nullopt);
}

TEST(ProjectFile, ComponentListFallsBackToTheDefaultComponent) {
    // An empty list, a list with an element that is no object, and a value that is no list. When
    // read from a file, each of them ends as exactly one default component.
    const json cases[] = {json::array(), json::array({1}), json("x")};
    cw::test::TempFolder folder;
    for (size_t i = 0; i < std::size(cases); ++i) {
        json installer = installerRecord();
        installer["components"] = cases[i];
        auto file = folder.write("C" + std::to_string(i) + ".cratewright", documentWith(installer));
        auto read = PkgInstaller::read(file);
        ASSERT_EQ(read->components().size(), 1u) << "case " << i;
        EXPECT_EQ(read->components()[0], cw::PkgComponent::defaultComponent()) << "case " << i;
    }
    auto bare = PkgInstaller::fromDictionary(installerRecord(), std::nullopt);
    EXPECT_EQ(bare->components().size(), 1u) << "no key keeps the default component";
    // The same empty list stays empty here because no document URL is passed. Code that calls
    // fromDictionary directly must therefore be ready for an installer without components.
    json empty = installerRecord();
    empty["components"] = json::array();
    EXPECT_TRUE(PkgInstaller::fromDictionary(empty, std::nullopt)->components().empty())
        << "without a document URL an empty list stays empty";
}

TEST(ProjectFile, LocalizedContentKeepsOnlyLocalesWithFiles) {
    using Content = PkgInstaller::LocalizedContentFile;
    // The identifier is passed in because the dictionary holds only the locales and their files;
    // it has to be passed again when the content is read back below.
    Content read = Content::fromDictionary(
        cw::LocalizedContentFileIdentifier::readme,
        {{"en", {{"relativeFilePath", "en.rtf"}}}, {"de", {{"relativeFilePath", "de.rtf"}}}});
    EXPECT_EQ(read.locales, (std::set<std::string>{"de", "en"}));
    EXPECT_EQ(read.identifier, cw::LocalizedContentFileIdentifier::readme);
    // `locales` and `fileByLocale` are separate, so a locale can be listed without a file. "fr"
    // gets no file here, is left out of the written dictionary, and is gone after the second read.
    read.locales.insert("fr");
    Content again = Content::fromDictionary(read.identifier, read.dictionaryRepresentation());
    EXPECT_EQ(again.locales, (std::set<std::string>{"de", "en"}));
}

TEST(ProjectFile, AcceptsEscapedSlashes) {
    cw::test::TempFolder folder;
    json installer = installerRecord();
    installer["options"] = {{"installScript", {{"absoluteFilePath", "/Scripts/check.js"}}}};
    std::string text = documentWith(installer);
    // JSON allows a slash to be written with a backslash before it. The insertion at `pos` moves
    // the slash to pos + 1, so the search goes on from pos + 2; from pos + 1 it would find the
    // same slash again and never end. "/Scripts/check.js" becomes "\/Scripts\/check.js" in the
    // file and must read back without the backslashes.
    for (size_t pos = text.find('/'); pos != std::string::npos; pos = text.find('/', pos + 2)) {
        text.insert(pos, "\\");
    }
    auto file = folder.write("Escaped.cratewright", text);
    EXPECT_EQ(PkgInstaller::read(file)->options.installScript->path, "/Scripts/check.js");
}

// An installer with every field set to something other than its default.
std::unique_ptr<PkgInstaller> fullInstaller() {
    // A field left at its default could be lost in writing or reading without the round trip
    // noticing, so a new stored field needs a value here and a comparison in the test below.
    auto installer = std::make_unique<PkgInstaller>();
    installer->setUid("zyxwvutsrq");
    // Quotes, letters outside ASCII and a slash, so that the name also exercises the escaping and
    // the encoding of the JSON text.
    installer->setName("Full \"Project\" é/ü");
    installer->suggestedFilePath = "/Users/me/Desktop/Full.pkg";
    installer->identifier = "com.example.full";
    installer->version = "2.1";
    installer->gatekeeperScheme = cw::GatekeeperScheme::codeSignAndNotarize;
    installer->codeSigningIdentity = std::string(40, 'A');
    installer->notarizationIdentity = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    auto& o = installer->options;
    o.installChoiceCustomization = cw::InstallChoiceCustomization::allow;
    o.minOSVersion = ov::OperatingSystemVersion::fromString("12.6");
    o.maxOSVersion = ov::OperatingSystemVersion::fromString("15.1.2");
    o.architectures = {cw::ProcessorArchitecture::intel, cw::ProcessorArchitecture::apple};
    o.installScript = cw::PkgFileReference("Scripts/install.js");
    o.installScriptAllowsExternalScripts = true;
    o.installCheckExpression = "true";
    o.enableUserFolderDestinationExpression = "a";
    o.enableStartupDiskDestinationExpression = "b";
    o.enableAnyDiskDestinationExpression = "c";
    o.allowedDestinations = {cw::AllowedDestination::startupDiskOnly};
    o.minMemoryGB = 16;
    auto& w = installer->windowOptions;
    // One relative and one absolute reference, since the two are stored under different keys.
    w.backgroundImageFile = cw::PkgFileReference("Images/bg.png");
    w.darkBackgroundImageFile = cw::PkgFileReference("/abs/dark.png");
    w.backgroundImagePosition = cw::WindowBackgroundPosition::bottomRight;
    w.backgroundImageScaling = cw::WindowBackgroundScaling::toFit;
    w.backgroundImageDimmed = false;
    for (auto* content : {&installer->welcomeContent, &installer->readmeContent,
                          &installer->licenseContent, &installer->conclusionContent}) {
        // Both `locales` and `fileByLocale` are filled: a locale without a file would not be
        // written, and the content read back would not be equal.
        for (const char* locale : {"en", "de_CH"}) {
            content->locales.insert(locale);
            content->fileByLocale[locale] = cw::PkgFileReference(
                std::string("Docs/") + std::string(cw::rawValue(content->identifier)) + "." +
                locale + ".rtf");
        }
    }
    cw::PkgComponent component;
    component.uid = "mnbvcxzlkj";
    component.name = "Main";
    component.identifier = "com.example.full.main";
    component.version = "2.1";
    component.description = "Main";
    component.files = {cw::PkgComponentFile("poiuytrewq", cw::PkgFileReference("Payload/App.app"),
                                            "/Applications")};
    component.builtPackageFile = cw::PkgFileReference("Built/x.pkg");
    component.requireAdminPassword = true;
    component.requireAppsNotRunning = {"com.example.app"};
    component.requireAfterInstall = cw::AfterInstallBehavior::logout;
    component.selectedByDefault = false;
    component.preInstallScript = cw::PkgFileReference("Scripts/pre");
    component.postInstallScript = cw::PkgFileReference("Scripts/post");
    component.extraFiles = {cw::PkgFileReference("Scripts/extra")};
    // A full copy under its own uid and name, so that the list has two entries to keep in order
    // and the later one is as complete as the first.
    cw::PkgComponent second = component;
    second.uid = "asdfghjklq";
    second.name = "Second";
    installer->setComponents({component, second});
    return installer;
}

TEST(ProjectFile, AFullProjectRoundTripsEqualAndByteIdentical) {
    cw::test::TempFolder folder;
    auto installer = fullInstaller();
    auto first = folder.path() / "Full.cratewright";
    // Writing also roots this installer's references at the folder of the file. The installer read
    // back has the same root, so the comparisons below set like against like.
    installer->write(first);
    auto read = PkgInstaller::read(first);

    EXPECT_EQ(read->uid(), installer->uid());
    EXPECT_EQ(read->name(), installer->name());
    EXPECT_EQ(read->suggestedFilePath, installer->suggestedFilePath);
    EXPECT_EQ(read->identifier, installer->identifier);
    EXPECT_EQ(read->version, installer->version);
    EXPECT_EQ(read->gatekeeperScheme, installer->gatekeeperScheme);
    EXPECT_EQ(read->codeSigningIdentity, installer->codeSigningIdentity);
    EXPECT_EQ(read->notarizationIdentity, installer->notarizationIdentity);
    EXPECT_EQ(read->options, installer->options);
    // Compared through the written form, so this covers what is stored and not state that exists
    // only in memory.
    EXPECT_EQ(read->windowOptions.dictionaryRepresentation(),
              installer->windowOptions.dictionaryRepresentation());
    EXPECT_EQ(read->welcomeContent, installer->welcomeContent);
    EXPECT_EQ(read->readmeContent, installer->readmeContent);
    EXPECT_EQ(read->licenseContent, installer->licenseContent);
    EXPECT_EQ(read->conclusionContent, installer->conclusionContent);
    EXPECT_EQ(read->components(), installer->components());
    EXPECT_EQ(read->components()[0].files[0].source.url(), folder.path() / "Payload/App.app");

    // Written into the same folder as the first file, so the relative references keep their root.
    // Equal bytes show that reading and writing again neither drops, adds nor reorders anything.
    auto second = folder.path() / "Again.cratewright";
    read->write(second);
    EXPECT_EQ(cw::test::readFile(first), cw::test::readFile(second));

    json document = json::parse(cw::test::readFile(first));
    EXPECT_EQ(document["version"], 1);
    EXPECT_EQ(document["installer"]["options"]["maxOSVersion"], "15.1.2");
}

TEST(ProjectFile, WritingRootsTheInstallerAtTheWrittenFile) {
    cw::test::TempFolder folder;
    auto installer = fullInstaller();
    std::filesystem::create_directory(folder.path() / "Sub");
    // The extra "." is deliberate. std::filesystem compares paths part by part, so a root taken
    // straight from this path, "Sub/.", would not equal "Sub"; the path has to be normalized
    // before the root is stored.
    installer->write(folder.path() / "Sub/./P.cratewright");
    // The three checks reach references in the options, in the localized content and in the
    // components, since each is held in a different part of the installer.
    EXPECT_EQ(installer->options.installScript->rootURL, folder.path() / "Sub");
    EXPECT_EQ(installer->welcomeContent.fileByLocale.at("en").rootURL, folder.path() / "Sub");
    EXPECT_EQ(installer->components()[1].extraFiles[0].rootURL, folder.path() / "Sub");
}

TEST(ProjectFile, AFailedWriteLeavesTheOldFile) {
    cw::test::TempFolder folder;
    auto installer = fullInstaller();
    auto file = folder.path() / "P.cratewright";
    installer->write(file);
    std::string before = cw::test::readFile(file);
    // The byte 0xFF never occurs in valid UTF-8, so the JSON text cannot be produced. The write
    // has to fail before the file is replaced, which the comparison with the earlier bytes
    // confirms.
    installer->setName("bad \xff bytes");
    EXPECT_THROW(installer->write(file), ov::OVError);
    EXPECT_EQ(cw::test::readFile(file), before);
}

} // namespace
