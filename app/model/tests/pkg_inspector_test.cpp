/*
 * Exercises the inspection of component packages, the running of external tools and the reading of
 * a bundle's architectures. Most cases put small shell scripts in the folder the tool locator is
 * pointed at, so a test can choose what xar or lipo prints and which status it ends with; two
 * cases use the real tools instead. Scripts, packages and the temporary folder lie under one
 * folder per test, which lets a case check that an inspection left nothing behind. A script has to
 * be written before the call that runs it, and writing the same name again replaces it.
 */
#include "app/model/pkg_inspector.h"
#include "foundation/private_temporary_folder.h"
#include "foundation/tool_locator.h"
#include "temp_folder.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using cw::PkgInspectionError;
using cw::PkgInspector;
using Code = PkgInspectionError::Code;
using std::filesystem::path;

// Points the tool locator and the temporary folder at folders of the test.
class PkgInspectorTest : public ::testing::Test {
protected:
    // The environment belongs to the whole process, so these settings would reach later tests if
    // TearDown did not remove them. The last argument of 1 overrides a value inherited from the
    // caller's shell.
    void SetUp() override {
        setenv("CRATEWRIGHT_TOOLS_DIR", (m_folder.path() / "tools").c_str(), 1);
        setenv("TMPDIR", (m_folder.path() / "tmp").c_str(), 1);
        // temporaryFolderIsEmpty iterates over this folder, and a directory_iterator throws when
        // its folder does not exist.
        std::filesystem::create_directories(m_folder.path() / "tmp");
        std::filesystem::create_directories(m_folder.path() / "tools");
    }
    void TearDown() override {
        unsetenv("CRATEWRIGHT_TOOLS_DIR");
        unsetenv("TMPDIR");
    }

    // A scripted stand-in for one of the tools.
    void fakeTool(const std::string& name, const std::string& script) {
        path file = m_folder.write("tools/" + name, "#!/bin/sh\n" + script);
        // The file is started as a program, so it needs the execute bits as well as the "#!" line
        // that names its interpreter.
        chmod(file.c_str(), 0755);
    }

    // A fake xar that lists `listing` and extracts `packageInfo` as PackageInfo.
    void fakeXar(const std::string& listing, const std::string& packageInfo) {
        // Both texts are kept in files so that their quotes and line breaks need no shell
        // escaping; the script only has to quote two paths.
        m_folder.write("listing", listing);
        m_folder.write("PackageInfo.source", packageInfo);
        // The extraction branch relies on the inspector passing the destination folder as the
        // fourth argument and the entry name as the fifth. Any other first argument matches no
        // branch, and the script then ends with status 0 without output.
        fakeTool("xar", "case \"$1\" in\n"
                        "-tf) cat '" +
                            (m_folder.path() / "listing").string() +
                            "' ;;\n"
                            "-xf) cp '" +
                            (m_folder.path() / "PackageInfo.source").string() +
                            "' \"$4/$5\" ;;\n"
                            "esac\n");
    }

    // Nothing of an inspection is left: the temporary folder holds at most the user's private
    // parent folder, and that is empty.
    [[nodiscard]] bool temporaryFolderIsEmpty() const {
        // An empty temporary folder skips the loop and counts as clean. is_empty runs only for an
        // entry that equals the parent, so it is not asked about a path that does not exist.
        const path parent = ov::privateTemporaryParent(m_folder.path() / "tmp");
        for (const auto& entry : std::filesystem::directory_iterator(m_folder.path() / "tmp")) {
            if (entry.path() != parent || !std::filesystem::is_empty(parent)) {
                return false;
            }
        }
        return true;
    }

    // Turns the outcome into a value that EXPECT_EQ can compare: no value when the inspection
    // succeeds, else the code. Exceptions of other types pass through and fail the test.
    std::optional<Code> inspectionCode(const path& url) {
        try {
            (void)PkgInspector::inspect(url);
            return std::nullopt;
        } catch (const PkgInspectionError& error) {
            return error.inspectionCode();
        }
    }

    cw::test::TempFolder m_folder;
};

// Carries both attributes the parser demands, so a case that uses it and still expects an error
// must get that error from something else.
constexpr const char* kPackageInfo =
    R"(<?xml version="1.0" encoding="utf-8"?><pkg-info identifier="com.example.tool" version="1.2"/>)";

// The name is the file name without its last extension, so "a.b.pkg" gives "a.b", and an
// upper-case ".PKG" is accepted too. The package can hold just "x" because the fake xar never
// reads it.
TEST_F(PkgInspectorTest, ReadsTheIdentityOfAComponentPackage) {
    fakeXar("Bom\nPayload\nPackageInfo\nScripts\n", kPackageInfo);
    path package = m_folder.write("My Tool-1.2.PKG", "x");
    cw::ComponentPkgInfo info = PkgInspector::inspect(package);
    EXPECT_EQ(info.identifier, "com.example.tool");
    EXPECT_EQ(info.version, "1.2");
    EXPECT_EQ(info.name, "My Tool-1.2");
    EXPECT_EQ(info.pkgURL, package);
    EXPECT_TRUE(temporaryFolderIsEmpty());
    EXPECT_EQ(PkgInspector::inspect(m_folder.write("a.b.pkg", "x")).name, "a.b");
}

// Several inputs break more than one rule, and the code reported shows which check comes first.
// "missing.txt" neither exists nor ends in .pkg and yields fileNotFound; "Product.pkg" lists a
// valid PackageInfo, but the Distribution beside it decides.
TEST_F(PkgInspectorTest, ChecksRunInOrder) {
    fakeXar("Distribution\nPackageInfo\n", kPackageInfo);
    EXPECT_EQ(inspectionCode(m_folder.path() / "missing.txt"), Code::fileNotFound);
    EXPECT_EQ(inspectionCode(m_folder.write("Tool.pkgx", "x")), Code::notAPkgFile);
    EXPECT_EQ(inspectionCode(m_folder.write("Product.pkg", "x")), Code::notComponentPackage);
    // A PackageInfo inside a subfolder does not count; the entry must be at the top level of the
    // archive.
    fakeXar("Payload\nsub/PackageInfo\n", kPackageInfo);
    EXPECT_EQ(inspectionCode(m_folder.write("Nested.pkg", "x")), Code::missingPackageInfo);
    fakeXar("PackageInfo\n", "<pkg-info identifier='a'/>");
    EXPECT_EQ(inspectionCode(m_folder.write("NoVersion.pkg", "x")), Code::invalidPackageInfoXML);
    // The failed inspections above must have cleaned up as well, including the last one, which got
    // as far as extracting a file.
    EXPECT_TRUE(temporaryFolderIsEmpty());
}

TEST_F(PkgInspectorTest, XarFailureKeepsStatusAndErrorText) {
    // The script ignores its arguments, so the first run of the tool already fails. Its error text
    // is expected unchanged, with the line break that echo adds.
    fakeTool("xar", "echo 'not an archive' >&2\nexit 3\n");
    try {
        (void)PkgInspector::inspect(m_folder.write("Broken.pkg", "x"));
        // Reached only when inspect returns normally; without it the test would pass with nothing
        // checked.
        ADD_FAILURE() << "inspected";
    } catch (const PkgInspectionError& error) {
        EXPECT_EQ(error.inspectionCode(), Code::xarFailed);
        EXPECT_EQ(error.exitCode(), 3);
        EXPECT_EQ(error.standardError(), "not an archive\n");
    }
}

TEST_F(PkgInspectorTest, AnExtractedLinkIsNotFollowed) {
    // The link's target is valid package info, so following the link would make the inspection
    // succeed. The expected error therefore shows that the target was not read.
    path secret = m_folder.write("secret.xml", kPackageInfo);
    m_folder.write("listing", "PackageInfo\n");
    fakeTool("xar", "case \"$1\" in\n-tf) cat '" + (m_folder.path() / "listing").string() +
                        "' ;;\n-xf) ln -s '" + secret.string() + "' \"$4/$5\" ;;\nesac\n");
    EXPECT_EQ(inspectionCode(m_folder.write("Link.pkg", "x")), Code::invalidPackageInfoXML);
    EXPECT_TRUE(temporaryFolderIsEmpty());
}

TEST_F(PkgInspectorTest, AToolThatHangsIsStopped) {
    // With exec the sleep takes the place of the shell, so the process that runTool started is the
    // one that hangs, not a child of it.
    fakeTool("xar", "exec sleep 30\n");
    auto start = std::chrono::steady_clock::now();
    EXPECT_THROW((void)PkgInspector::runTool(ov::locateTool("/usr/bin/xar"), {},
                                             std::chrono::milliseconds(200)),
                 ov::OVError);
    // Ten seconds leaves a slow machine ample room above the 200 ms limit, yet is well below the
    // 30 seconds the script would sleep.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(PkgInspectorTest, RunToolReplacesIllFormedOutput) {
    // The shell's printf turns \377 into the byte 0xFF, which cannot occur in UTF-8. Status 2 is
    // returned in the result and does not make runTool throw.
    fakeTool("xar", "printf 'a\\377b'\nprintf 'err' >&2\nexit 2\n");
    auto result = PkgInspector::runTool(ov::locateTool("/usr/bin/xar"), {"-tf", "x"});
    // The bad byte becomes U+FFFD, three bytes in UTF-8. The literal is split because a "b" right
    // after \xBD would be read as another hex digit.
    EXPECT_EQ(result.output, "a\xEF\xBF\xBD"
                             "b");
    EXPECT_EQ(result.errorOutput, "err");
    EXPECT_EQ(result.exitStatus, 2);
}

TEST_F(PkgInspectorTest, ExecutableArchitecturesOfABundle) {
    // Status 9 exposes a call without -archs. The blanks around ' x86_64 arm64 ' must not produce
    // empty names, and a path that matches neither pattern prints nothing while still succeeding.
    fakeTool("lipo", "test \"$1\" = -archs || exit 9\ncase \"$2\" in\n"
                     "*Universal) echo ' x86_64 arm64 ' ;;\n*Thin) echo 'arm64' ;;\nesac\n");
    // Writes only the property list. The executable it names is not created, since the fake lipo
    // looks at the path alone; an empty name leaves the key out.
    auto bundle = [&](const std::string& name, const std::string& executable) {
        path folder = m_folder.path() / (name + ".app");
        std::string plist = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)";
        if (!executable.empty()) {
            plist += "<key>CFBundleExecutable</key><string>" + executable + "</string>";
        }
        plist += "</dict></plist>";
        m_folder.write(name + ".app/Contents/Info.plist", plist);
        return ov::Bundle::atPath(folder);
    };
    EXPECT_EQ(cw::executableArchitectures(bundle("U", "Universal")),
              (std::vector<std::string>{"x86_64", "arm64"}));
    EXPECT_EQ(cw::executableArchitectures(bundle("T", "Thin")), std::vector<std::string>{"arm64"});
    EXPECT_TRUE(cw::executableArchitectures(bundle("F", "Other")).empty()) << "prints nothing";
    fakeTool("lipo", "exit 1\n");
    // A bundle that names no executable gives an empty list, not an exception.
    EXPECT_TRUE(cw::executableArchitectures(bundle("N", "")).empty());
}

// Works on strings and needs no tool or folder, hence no fixture; googletest does not allow TEST
// and TEST_F to share a suite name.
TEST(PkgInspector, ParsesOnlyWellFormedPackageInfo) {
    struct Case {
        std::string xml;
        bool valid;
    };
    // Attribute order and child elements do not matter, but a missing or empty version does. The
    // root's name is matched with its case, and a prefixed root in a namespace is refused.
    const Case cases[] = {
        {kPackageInfo, true},
        {R"(<pkg-info version="1" identifier="a"><payload/></pkg-info>)", true},
        {R"(<pkg-info identifier="a"/>)", false},
        {R"(<pkg-info identifier="a" version=""/>)", false},
        {R"(<PKG-INFO identifier="a" version="1"/>)", false},
        {R"(<x:pkg-info xmlns:x="urn:x" identifier="a" version="1"/>)", false},
        {R"(<pkg-info identifier="a" version="1">)", false},
        {"", false},
        {"not xml", false},
        // Entities are not substituted, and external ones are never fetched.
        {R"(<!DOCTYPE p [<!ENTITY e SYSTEM "file:///etc/hostname">]><pkg-info identifier="&e;" version="1"/>)",
         false},
        {R"(<!DOCTYPE p SYSTEM "http://127.0.0.1:9/x.dtd"><pkg-info identifier="a" version="1"/>)",
         true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        if (cases[i].valid) {
            EXPECT_NO_THROW((void)PkgInspector::parsePackageInfo(cases[i].xml)) << "case " << i;
        } else {
            EXPECT_THROW((void)PkgInspector::parsePackageInfo(cases[i].xml), PkgInspectionError)
                << "case " << i;
        }
    }
}

// With the real xar tool: archives made by the test.
TEST_F(PkgInspectorTest, InspectsArchivesMadeByXar) {
    path xar = path(CW_TOOLS_OUTPUT_DIR) / "xar";
    unsetenv("CRATEWRIGHT_TOOLS_DIR");
    // Replaces the folder from SetUp so that inspect itself finds the real xar, not only the
    // direct calls below.
    setenv("CRATEWRIGHT_TOOLS_DIR", CW_TOOLS_OUTPUT_DIR, 1);
    auto archive = [&](const std::string& name,
                       const std::vector<std::pair<std::string, std::string>>& files) {
        path source = m_folder.path() / ("src-" + name);
        std::vector<std::string> arguments{"-cf", (m_folder.path() / name).string(), "-C",
                                           source.string()};
        for (const auto& [file, contents] : files) {
            m_folder.write("src-" + name + "/" + file, contents);
            // Only the first path component is handed to xar: "sub/PackageInfo" gives "sub", which
            // is archived with its contents. For "Payload" find returns npos, and substr keeps the
            // whole name.
            arguments.push_back(file.substr(0, file.find('/')));
        }
        auto result = PkgInspector::runTool(xar, arguments);
        // An ASSERT macro cannot be used here because it returns without a value, and this lambda
        // returns a path.
        EXPECT_EQ(result.exitStatus, 0) << result.errorOutput;
        return m_folder.path() / name;
    };
    cw::ComponentPkgInfo info = PkgInspector::inspect(
        archive("Tool-1.2.pkg", {{"PackageInfo", kPackageInfo}, {"Payload", "x"}}));
    EXPECT_EQ(info.identifier, "com.example.tool");
    EXPECT_EQ(info.name, "Tool-1.2");
    EXPECT_EQ(inspectionCode(archive("Product.pkg",
                                     {{"Distribution", "<x/>"}, {"PackageInfo", kPackageInfo}})),
              Code::notComponentPackage);
    EXPECT_EQ(inspectionCode(archive("Nested.pkg", {{"sub/PackageInfo", kPackageInfo}})),
              Code::missingPackageInfo);
    EXPECT_EQ(inspectionCode(archive("Bad.pkg", {{"PackageInfo", "<pkg-info/>"}})),
              Code::invalidPackageInfoXML);
    EXPECT_EQ(inspectionCode(m_folder.write("Text.pkg", "not an archive")), Code::xarFailed);
    // A folder passes the checks for existence and extension, so it is xar that has to refuse it.
    std::filesystem::create_directory(m_folder.path() / "Folder.pkg");
    EXPECT_EQ(inspectionCode(m_folder.path() / "Folder.pkg"), Code::xarFailed);
    EXPECT_TRUE(temporaryFolderIsEmpty());
}

// A Mach-O header of one architecture (64-bit, little-endian).
std::string thinMachO(std::uint32_t cpuType, std::uint32_t cpuSubtype) {
    // 32 bytes is the size of a 64-bit Mach-O header. Fields not set below stay zero, so the
    // header announces no load commands.
    std::string bytes(32, '\0');
    // Stores the lowest byte first by shifting, whatever the host's byte order: 0xFEEDFACF becomes
    // CF FA ED FE.
    auto put = [&bytes](size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
        }
    };
    put(0, 0xFEEDFACF);
    put(4, cpuType);
    put(8, cpuSubtype);
    put(12, 2); // executable
    return bytes;
}

// A universal file holding the two headers, its fat header in big-endian order.
std::string universalMachO() {
    std::string intel = thinMachO(0x01000007, 3);
    std::string arm = thinMachO(0x0100000C, 0);
    // The second header starts at 8192 and ends the file, 8224 bytes in all.
    std::string bytes(8192 + arm.size(), '\0');
    // Stores the highest byte first, the reverse of thinMachO: 0xCAFEBABE becomes CA FE BA BE.
    auto put = [&bytes](size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * (3 - i))) & 0xFF);
        }
    };
    put(0, 0xCAFEBABE);
    put(4, 2);
    // Each row is type, subtype, offset, size and alignment as a power of two. The offsets must
    // match the replace calls below and be multiples of 2^12 = 4096.
    const std::uint32_t entries[2][5] = {{0x01000007, 3, 4096, 32, 12},
                                         {0x0100000C, 0, 8192, 32, 12}};
    for (size_t e = 0; e < 2; ++e) {
        for (size_t f = 0; f < 5; ++f) {
            // The entries follow an 8-byte header and take 20 bytes each, so the second entry's
            // offset field is at 8 + 20 + 8 = 36.
            put(8 + e * 20 + f * 4, entries[e][f]);
        }
    }
    bytes.replace(4096, intel.size(), intel);
    bytes.replace(8192, arm.size(), arm);
    return bytes;
}

// With the real lipo tool: executables made by the test.
TEST_F(PkgInspectorTest, ExecutableArchitecturesWithLipo) {
    setenv("CRATEWRIGHT_TOOLS_DIR", CW_TOOLS_OUTPUT_DIR, 1);
    // Unlike the scripted case, the executable has to exist at Contents/MacOS/Tool, because the
    // real lipo reads it.
    auto bundle = [&](const std::string& name, const std::string& executable) {
        m_folder.write(name + ".app/Contents/Info.plist",
                       R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
                       "<key>CFBundleExecutable</key><string>Tool</string></dict></plist>");
        m_folder.write(name + ".app/Contents/MacOS/Tool", executable);
        return ov::Bundle::atPath(m_folder.path() / (name + ".app"));
    };
    EXPECT_EQ(cw::executableArchitectures(bundle("Universal", universalMachO())),
              (std::vector<std::string>{"x86_64", "arm64"}));
    EXPECT_EQ(cw::executableArchitectures(bundle("Thin", thinMachO(0x0100000C, 0))),
              std::vector<std::string>{"arm64"});
    // A file that is no Mach-O yields an empty list instead of an exception.
    EXPECT_TRUE(cw::executableArchitectures(bundle("Text", "#!/bin/sh\n")).empty());
}

} // namespace
