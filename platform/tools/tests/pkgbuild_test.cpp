/*
 * Runs the built pkgbuild tool on a throwaway folder tree and checks the package it writes, both
 * with outside programs (bsdtar, 7zz, gzip, cpio, cksum) and with the cw::pkg readers. A Fixture
 * lays out the root, the scripts and the component plist; build() then runs the tool, entry()
 * copies one archive entry to a file beside the package, and expand() unpacks that file. So the
 * order is build, entry, expand, and expand() for a name relies on an earlier entry() for the same
 * name. Every Fixture has its own folder, so tests and table cases share no files.
 */
#include "platform/pkg/bom_reader.h"
#include "platform/pkg/gzip_parallel.h"
#include "platform/pkg/package_info.h"
#include "platform/pkg/pbzx.h"
#include "platform/pkg/xar_reader.h"
#include "platform/tools/tests/tool_test_support.h"

#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace cw::tools::testing;

// The versions 2.5 and 250 differ from each other and from the package version 3 that build()
// passes, so a mix-up between them shows in the PackageInfo checks.
const char* const kInfoPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>CFBundleIdentifier</key><string>com.example.tool</string>
<key>CFBundleShortVersionString</key><string>2.5</string>
<key>CFBundleVersion</key><string>250</string>
</dict></plist>
)";

// The path starts with a slash here, while the tool's messages print it without one and
// PackageInfo with "./". The false BundleIsRelocatable is what makes the expected relocate element
// empty, and the upgrade action is what puts the bundle under upgrade-bundle.
const char* const kComponentPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><array><dict>
<key>BundleHasStrictIdentifier</key><false/>
<key>BundleIsRelocatable</key><false/>
<key>BundleIsVersionChecked</key><false/>
<key>BundleOverwriteAction</key><string>upgrade</string>
<key>RootRelativeBundlePath</key><string>/Applications/Tool.app</string>
</dict></array></plist>
)";

// Spelled as UTF-8 bytes, so the name doesn't depend on the source file's encoding. A hex escape
// swallows every hex digit after it, so a letter from a to f must not directly follow one.
const std::string kUtf8Name = "R\xC3\xA9sum\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.txt";

// A root holding every kind of path a payload must carry.
struct Fixture {
    // Must stay the first member: the paths below are built from it, and members are initialized
    // in the order they are declared.
    TemporaryFolder folder;
    fs::path root = folder.path() / "Root";
    fs::path scripts = folder.path() / "Scripts";
    fs::path plist = folder.path() / "component.plist";

    Fixture() {
        // create_directories is subject to the umask, so the root's mode is set outright
        // afterwards.
        fs::create_directories(root);
        ::chmod(root.c_str(), 0755);
        writeFile(root / "Applications/Tool.app/Contents/Info.plist", kInfoPlist);
        writeFile(root / "Applications/Tool.app/Contents/MacOS/tool", "#!/bin/sh\necho tool\n",
                  0755);
        // 300003 bytes in all. The different last three bytes make a cut or shortened copy
        // visible.
        writeFile(root / "Applications/Tool.app/Contents/Resources/big.bin",
                  std::string(300000, 'x') + "end");
        // The target is relative to the link's own folder, Contents, and must come through as this
        // text, not as the file it points to.
        fs::create_symlink("MacOS/tool", root / "Applications/Tool.app/Contents/current");
        writeFile(root / "usr/local/share/.dotfile", "hidden\n", 0600);
        writeFile(root / "usr/local/share" / kUtf8Name, "utf-8\n");
        // Counts as a file but takes no block under the size rule. Other tests also change this
        // file's time, mode or length.
        writeFile(root / "usr/local/share/empty", "");
        // The setuid bit checks that modes above 0777 survive; the masks of 07777 in the tests
        // keep it in the comparison.
        writeFile(root / "usr/local/bin/setuid-tool", "x", 04755);
        // Nothing is put inside, so the folder reaches the package only if folders are recorded in
        // their own right. Its mode of 0700 reappears as 040700 in the Bom test.
        fs::create_directories(root / "Library/Empty Folder");
        ::chmod((root / "Library/Empty Folder").c_str(), 0700);
        writeFile(scripts / "preinstall", "#!/bin/sh\nexit 0\n", 0755);
        // 0750 differs from preinstall's 0755, so giving all scripts one fixed mode would be
        // noticed.
        writeFile(scripts / "postinstall", "#!/bin/sh\nexit 0\n", 0750);
        writeFile(plist, kComponentPlist);
    }

    // Lies in the same folder as the inputs, so tests that look for leftovers have to allow for
    // those.
    fs::path pkg() const { return folder.path() / "Out.pkg"; }

    // `environment`: NAME=value settings the tool runs with.
    CommandResult build(std::vector<std::string> extra = {},
                        std::vector<std::string> environment = {}) const {
        // The options shared by most tests. Extra options go after them and the package path goes
        // last, as the tool's final argument.
        std::vector<std::string> args = {toolPath("pkgbuild"),
                                         "--identifier",
                                         "com.example.tool",
                                         "--version",
                                         "3",
                                         "--root",
                                         root.string(),
                                         "--component-plist",
                                         plist.string(),
                                         "--scripts",
                                         scripts.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(pkg().string());
        // Runs the tool through env, so the settings reach only that process and not the test
        // itself. With {"SOURCE_DATE_EPOCH=1500000000"} the command becomes env
        // SOURCE_DATE_EPOCH=1500000000 pkgbuild --identifier and so on.
        if (!environment.empty()) {
            environment.insert(environment.begin(), "env");
            args.insert(args.begin(), environment.begin(), environment.end());
        }
        return runCommand(args);
    }

    // An entry of the package, decoded by bsdtar.
    std::string entry(const std::string& name) const {
        // The file stays in the folder after the call, since expand() reads it. Some tests call
        // entry() only for this effect and drop the returned bytes.
        const fs::path out = folder.path() / ("entry-" + name);
        // EXPECT and not ASSERT, because a fatal GoogleTest assertion returns without a value and
        // can't be used in a function that returns one.
        EXPECT_EQ(runCommand({"bsdtar", "-xOf", pkg().string(), name}, {.outputFile = out}).status,
                  0)
            << name;
        return readFile(out);
    }

    // Expands a gzip'd cpio entry with GNU cpio into `dir` and returns cpio's listing.
    std::vector<std::string> expand(const std::string& name, const fs::path& dir) const {
        // Reads the "entry-" file left by entry(), so that call must come first.
        const fs::path archive = folder.path() / (name + ".cpio");
        EXPECT_EQ(runCommand({"gzip", "-dc", (folder.path() / ("entry-" + name)).string()},
                             {.outputFile = archive})
                      .status,
                  0);
        fs::create_directories(dir);
        const CommandResult listed = runCommand({"cpio", "-it", "--quiet", "-F", archive.string()});
        EXPECT_EQ(listed.status, 0) << listed.errorText;
        // -d creates the parent folders and -m keeps the recorded modification times, which the
        // SOURCE_DATE_EPOCH test compares. --no-absolute-filenames keeps the output inside `dir`.
        EXPECT_EQ(runCommand({"cpio", "-idm", "--quiet", "--no-absolute-filenames", "-D",
                              dir.string(), "-F", archive.string()})
                      .status,
                  0);
        // One path per line, in archive order; the caller checks that "." is the first.
        std::vector<std::string> lines;
        std::istringstream in(listed.outputText);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
};

// The CRC as the cksum command prints it: an independent check of the Bom's figures.
std::string cksumOf(const fs::path& path) {
    const CommandResult result = runCommand({"cksum", path.string()});
    EXPECT_EQ(result.status, 0) << result.errorText;
    // cksum prints the CRC, the size and the name with spaces between them. For an empty file the
    // line starts "4294967295 0", and 4294967295 is kept.
    return result.outputText.substr(0, result.outputText.find(' '));
}

TEST(Pkgbuild, WritesAPackageThatIndependentReadersAccept) {
    Fixture f;
    const CommandResult result = f.build();
    // Stops the test here on failure, since all later checks need the package.
    ASSERT_EQ(result.status, 0) << result.errorText;
    EXPECT_NE(result.outputText.find("pkgbuild: Reading components from " + f.plist.string()),
              std::string::npos);
    EXPECT_NE(result.outputText.find("pkgbuild: Adding component at Applications/Tool.app"),
              std::string::npos);
    EXPECT_NE(result.outputText.find("pkgbuild: Wrote package to " + f.pkg().string()),
              std::string::npos);

    const CommandResult listing = runCommand({"bsdtar", "-tf", f.pkg().string()});
    ASSERT_EQ(listing.status, 0) << listing.errorText;
    for (const char* name : {"Bom", "Payload", "Scripts", "PackageInfo"})
        EXPECT_NE(listing.outputText.find(name), std::string::npos) << name;
    // A second reader besides bsdtar. 7zz has to be installed for this test, with no check that
    // skips it.
    const CommandResult sevenZip = runCommand({"7zz", "l", f.pkg().string()});
    EXPECT_EQ(sevenZip.status, 0) << sevenZip.outputText;
    EXPECT_NE(sevenZip.outputText.find("Payload"), std::string::npos);
    // Nothing but the package is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(f.folder.path()), fs::directory_iterator()), 4);
}

TEST(Pkgbuild, PayloadAndBomCarryEveryPathWithModesAndCrcs) {
    Fixture f;
    ASSERT_EQ(f.build().status, 0);
    // Called for the file it leaves, which expand() unpacks two lines below.
    f.entry("Payload");
    const fs::path expanded = f.folder.path() / "expanded";
    const std::vector<std::string> cpioPaths = f.expand("Payload", expanded);

    const cw::pkg::BomReader bom(f.entry("Bom"));
    std::vector<std::string> bomPaths;
    for (const cw::pkg::BomEntry& e : bom.entries())
        bomPaths.push_back(e.path);
    // Compared as sets because the Bom and the archive may list paths in different orders. The
    // size check further down catches a path listed twice in just one of them.
    EXPECT_EQ(std::set<std::string>(bomPaths.begin(), bomPaths.end()),
              std::set<std::string>(cpioPaths.begin(), cpioPaths.end()));
    EXPECT_EQ(cpioPaths.front(), ".");
    EXPECT_EQ(bomPaths.size(), cpioPaths.size());

    // Modes, CRCs (equal to what cksum computes), symlinks, owners, contents.
    for (const cw::pkg::BomEntry& e : bom.entries()) {
        // Bom paths are "." or start with "./", so appending one to the root still names the
        // source file.
        const fs::path source = f.root / e.path;
        struct stat st {};
        // lstat describes a symlink itself; stat would give the mode of its target.
        ASSERT_EQ(::lstat(source.c_str(), &st), 0) << e.path;
        // The mask keeps the file type along with the permission bits, so a folder recorded as a
        // file fails here too.
        EXPECT_EQ(e.mode, st.st_mode & 0177777) << e.path;
        // Owner and group are expected as 0 whoever owns the tree on disk.
        EXPECT_EQ(e.uid, 0u);
        EXPECT_EQ(e.gid, 0u);
        if (e.type == cw::pkg::BomEntryType::file) {
            EXPECT_EQ(std::to_string(e.checksum), cksumOf(source)) << e.path;
            EXPECT_EQ(e.size, static_cast<std::uint64_t>(st.st_size)) << e.path;
            EXPECT_EQ(readFile(expanded / e.path), readFile(source)) << e.path;
            struct stat copied {};
            ASSERT_EQ(::lstat((expanded / e.path).c_str(), &copied), 0);
            EXPECT_EQ(copied.st_mode & 07777, st.st_mode & 07777) << e.path;
        }
    }
    // Built in a lambda so that the map can be const; at() then throws if an expected path is
    // absent.
    const std::map<std::string, cw::pkg::BomEntry> byPath = [&] {
        std::map<std::string, cw::pkg::BomEntry> m;
        for (const auto& e : bom.entries())
            m[e.path] = e;
        return m;
    }();
    EXPECT_EQ(byPath.at("./Applications/Tool.app/Contents/current").linkTarget, "MacOS/tool");
    EXPECT_EQ(fs::read_symlink(expanded / "Applications/Tool.app/Contents/current"), "MacOS/tool");
    // 040000 is the folder type and 0700 the permissions set by the Fixture.
    EXPECT_EQ(byPath.at("./Library/Empty Folder").mode, 040700);
    EXPECT_TRUE(byPath.count("./usr/local/share/" + kUtf8Name));
    EXPECT_TRUE(fs::is_directory(expanded / "Library/Empty Folder"));
    EXPECT_TRUE(fs::exists(expanded / "usr/local/share/.dotfile"));
}

TEST(Pkgbuild, PackageInfoFollowsTheSizeRuleAndListsBundlesAndScripts) {
    Fixture f;
    ASSERT_EQ(f.build({"--min-os-version", "10.13.0"}).status, 0);
    const std::string xml = f.entry("PackageInfo");
    const cw::pkg::PackageInfo info = cw::pkg::PackageInfo::fromXml(xml);

    // The rule, computed here from the tree itself.
    std::uint64_t files = 1, blocks = 0;
    // The iterator doesn't yield the root itself, which is why the file count starts at 1. The
    // root adds no block.
    for (auto it = fs::recursive_directory_iterator(f.root);
         it != fs::recursive_directory_iterator(); ++it) {
        ++files;
        // Symlinks are tested first because is_directory and file_size follow them. Sizes round up
        // to 512-byte blocks: the link's 10-character target takes 1, the 300003 bytes of big.bin
        // take 586, and an empty file takes 0.
        if (it->is_symlink())
            blocks += (fs::read_symlink(it->path()).string().size() + 511) / 512;
        else if (it->is_directory())
            blocks += 1;
        else
            blocks += (it->file_size() + 511) / 512;
    }
    EXPECT_EQ(info.numberOfFiles, files);
    // Two blocks make a kilobyte, and an odd block rounds up: 3 blocks give 2.
    EXPECT_EQ(info.installKBytes, (blocks + 1) / 2);
    EXPECT_EQ(info.identifier, "com.example.tool");
    EXPECT_EQ(info.version, "3");
    EXPECT_NE(xml.find(R"(minimumSystemVersion="10.13.0")"), std::string::npos) << xml;
    EXPECT_NE(
        xml.find(
            R"(<bundle path="./Applications/Tool.app" id="com.example.tool" CFBundleShortVersionString="2.5" CFBundleVersion="250"/>)"),
        std::string::npos)
        << xml;
    // The line break and spaces are part of the match, so a change in the XML's indentation fails
    // this check.
    EXPECT_NE(xml.find("<upgrade-bundle>\n        <bundle id=\"com.example.tool\"/>"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<relocate/>"), std::string::npos) << xml;
    EXPECT_NE(xml.find(R"(<preinstall file="./preinstall"/>)"), std::string::npos) << xml;
    EXPECT_NE(xml.find(R"(<postinstall file="./postinstall"/>)"), std::string::npos) << xml;

    // Scripts keep their modes.
    f.entry("Scripts");
    // "Scripts" in this folder is already the Fixture's input, so the unpacked copy needs another
    // name.
    const fs::path scripts = f.folder.path() / "scripts-out";
    f.expand("Scripts", scripts);
    struct stat st {};
    ASSERT_EQ(::stat((scripts / "postinstall").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
}

// A component plist may name a bundle that the root lacks: the build still succeeds, reports it,
// and writes no bundle element, neither a description nor a reference by id.
TEST(Pkgbuild, LeavesOutComponentsTheRootDoesNotHold) {
    Fixture f;
    fs::remove_all(f.root / "Applications/Tool.app");
    const CommandResult result = f.build();
    ASSERT_EQ(result.status, 0) << result.errorText;
    EXPECT_NE(result.outputText.find("No bundle at Applications/Tool.app in the root"),
              std::string::npos)
        << result.outputText;
    EXPECT_EQ(f.entry("PackageInfo").find("<bundle "), std::string::npos);
}

TEST(Pkgbuild, InfersBundlesWithoutAComponentPlist) {
    Fixture f;
    // Calls the tool directly because build() always passes a component plist and scripts. With no
    // plist the bundle is expected to be relocatable, unlike the one kComponentPlist describes.
    const CommandResult result = runCommand(
        {toolPath("pkgbuild"), "--identifier", "x", "--root", f.root.string(), f.pkg().string()});
    ASSERT_EQ(result.status, 0) << result.errorText;
    EXPECT_NE(result.outputText.find("pkgbuild: Inferring bundle components from contents of " +
                                     f.root.string()),
              std::string::npos);
    const std::string xml = f.entry("PackageInfo");
    EXPECT_NE(xml.find("<relocate>\n        <bundle id=\"com.example.tool\"/>"), std::string::npos)
        << xml;
    EXPECT_EQ(xml.find("<scripts>"), std::string::npos) << xml;
    EXPECT_EQ(runCommand({"bsdtar", "-tf", f.pkg().string()}).outputText.find("Scripts"),
              std::string::npos);
}

TEST(Pkgbuild, ChoosesPbzxOnlyForLatestCompressionFromTenTen) {
    // 1f 8b opens a gzip stream. The 10.9.0 and 10.10.0 rows stand on either side of the limit and
    // also catch versions compared as text, where "10.9" would sort after "10.10".
    const struct {
        std::vector<std::string> options;
        std::string magic;
    } cases[] = {
        {{}, "\x1f\x8b"},
        {{"--compression", "latest"}, "\x1f\x8b"},
        {{"--compression", "latest", "--min-os-version", "10.9.0"}, "\x1f\x8b"},
        {{"--compression", "legacy", "--min-os-version", "11.0.0"}, "\x1f\x8b"},
        {{"--compression", "latest", "--min-os-version", "10.10.0"}, "pbzx"},
        {{"--compression", "latest", "--min-os-version", "14.0.0"}, "pbzx"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // A new Fixture for each case, so no package from the case before can be read by mistake.
        Fixture f;
        const CommandResult result = f.build(cases[i].options);
        ASSERT_EQ(result.status, 0) << "case " << i << ": " << result.errorText;
        EXPECT_EQ(f.entry("Payload").substr(0, cases[i].magic.size()), cases[i].magic)
            << "case " << i;
    }
}

// A reproducible build: the same tree gives the same bytes, times later than SOURCE_DATE_EPOCH
// are recorded as it, earlier ones as they are.
TEST(Pkgbuild, SourceDateEpochFixesTheCreationTimeAndClampsLaterFileTimes) {
    Fixture f;
    // 2017-07-14T02:40:00 in UTC, the creation time expected below.
    const std::int64_t epoch = 1500000000;
    // One time before the epoch, which must be kept, and one after it, which must be lowered to
    // it. The paths start with "./" so that they also serve as keys for the Bom.
    const struct {
        std::string path;
        std::int64_t mtime;
        std::int64_t recorded;
    } files[] = {
        {"./usr/local/share/empty", 1000000000, 1000000000},
        {"./usr/local/bin/setuid-tool", 2000000000, epoch},
    };
    for (const auto& file : files) {
        const struct timespec times[2] = {{file.mtime, 0}, {file.mtime, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (f.root / file.path).c_str(), times, 0), 0);
    }
    const std::vector<std::string> environment = {"SOURCE_DATE_EPOCH=" + std::to_string(epoch)};
    ASSERT_EQ(f.build({}, environment).status, 0);
    // Read before the second build, which writes to the same path.
    const std::string first = readFile(f.pkg());
    ASSERT_EQ(f.build({}, environment).status, 0);
    // EXPECT_TRUE with == rather than EXPECT_EQ, so that a failure doesn't print two whole
    // packages.
    EXPECT_TRUE(readFile(f.pkg()) == first);

    const auto reader = cw::pkg::XarReader::open(f.pkg());
    EXPECT_NE(reader.tocXml().find("<creation-time>2017-07-14T02:40:00</creation-time>"),
              std::string::npos);
    const cw::pkg::BomReader bom(f.entry("Bom"));
    std::map<std::string, std::uint32_t> bomTimes;
    for (const cw::pkg::BomEntry& e : bom.entries())
        bomTimes[e.path] = e.mtime;
    f.entry("Payload");
    const fs::path expanded = f.folder.path() / "expanded";
    f.expand("Payload", expanded);
    for (const auto& file : files) {
        EXPECT_EQ(bomTimes.at(file.path), file.recorded) << file.path;
        // Checks the time stored in the Payload as well as the one in the Bom; cpio's -m has put
        // it on the unpacked file.
        struct stat st {};
        ASSERT_EQ(::lstat((expanded / file.path).c_str(), &st), 0) << file.path;
        EXPECT_EQ(st.st_mtime, file.recorded) << file.path;
    }

    // "12x" fails only if the whole text is checked, as its leading digits alone form a number;
    // "-5" is a number but below zero. The package from the earlier builds is still there, so its
    // absence isn't tested here.
    for (const char* bad : {"soon", "-5", "12x"}) {
        const CommandResult result = f.build({}, {std::string("SOURCE_DATE_EPOCH=") + bad});
        EXPECT_NE(result.status, 0) << bad;
        EXPECT_NE(result.errorText.find("SOURCE_DATE_EPOCH"), std::string::npos)
            << result.errorText;
    }
}

TEST(Pkgbuild, BadInputFailsClearlyAndLeavesNoPackage) {
    const bool root = ::geteuid() == 0;
    // Each case spoils a new Fixture or adds bad options, then names a piece of text the error
    // must contain, so the message has to point at the actual cause.
    const struct {
        const char* name;
        std::function<void(Fixture&)> spoil;
        std::vector<std::string> options;
        std::string message;
    } cases[] = {
        {"missing root", [](Fixture& f) { fs::remove_all(f.root); }, {}, "Root': the root folder"},
        {"unreadable file",
         [](Fixture& f) { ::chmod((f.root / "usr/local/share/empty").c_str(), 0); },
         {},
         "usr/local/share/empty"},
        {"file of 8 GiB",
         [](Fixture& f) {
             // 1 shifted by 33 bits is 8 GiB; here 8 is shifted by 30, in 64 bits because the
             // result doesn't fit in 32. Growing the file this way writes no data, so on file
             // systems with sparse files it takes almost no space.
             fs::resize_file(f.root / "usr/local/share/empty", std::uint64_t{8} << 30);
         },
         {},
         "8 GiB"},
        {"component plist that is not a plist",
         [](Fixture& f) { writeFile(f.plist, "nonsense"); },
         {},
         "component.plist"},
        {"missing scripts folder", [](Fixture& f) { fs::remove_all(f.scripts); }, {}, "Scripts"},
        {"unknown compression", [](Fixture&) {}, {"--compression", "best"}, "--compression"},
        {"bad minimum system", [](Fixture&) {}, {"--min-os-version", "ten"}, "--min-os-version"},
    };
    for (const auto& c : cases) {
        if (root && std::string(c.name) == "unreadable file")
            continue; // root reads anything
        Fixture f;
        c.spoil(f);
        const CommandResult result = f.build(c.options);
        EXPECT_NE(result.status, 0) << c.name;
        EXPECT_NE(result.errorText.find("pkgbuild: "), std::string::npos)
            << c.name << ": " << result.errorText;
        EXPECT_NE(result.errorText.find(c.message), std::string::npos)
            << c.name << ": " << result.errorText;
        EXPECT_FALSE(fs::exists(f.pkg())) << c.name;
        // Looks for the package's name anywhere in a file name, so a temporary file with something
        // added before or after "Out.pkg" is caught too.
        for (const auto& entry : fs::directory_iterator(f.folder.path()))
            EXPECT_EQ(entry.path().filename().string().find("Out.pkg"), std::string::npos)
                << c.name << ": " << entry.path();
    }
}

} // namespace
