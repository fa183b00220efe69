// The swap program as pkexec runs it: as root with PKEXEC_UID naming an unprivileged account this
// test makes (and removes), against a root-owned folder standing in for /opt.
#include "update-helpers/installer/swap/bundle_swap.h"
#include "update-helpers/tests/helper_test_support.h"
#include "update/tests/support/archive_writer.h"

#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace cw::update_helpers;
using namespace cw::update_helpers::test;
using cw::update::test::ArchiveEntry;
using Type = ArchiveEntry::Type;
namespace fs = std::filesystem;

// Stays empty unless the suite runs as root. TearDownTestSuite() reads that as "no account was
// made, so none to remove".
std::string gAccount;
// 0 is root's own id, so SetUp() refuses to go on while this is still 0.
uid_t gUid = 0;

struct SwapRun {
    int status = -1; // exit status, or 128 + signal
    std::string output;
};

// Runs `program` with `arguments`, PKEXEC_UID set to the test account and `extra` in the
// environment; standard error and output together.
SwapRun runSwap(const std::string& program, const std::vector<std::string>& arguments,
                const std::vector<std::string>& extra = {}) {
    // Everything the child needs is made before fork(): another thread of this test (the
    // folder racer) may hold the allocator's lock at that moment, and the child would wait on
    // it for ever.
    std::vector<std::string> environment{"PATH=/usr/bin:/bin",
                                         "PKEXEC_UID=" + std::to_string(gUid)};
    environment.insert(environment.end(), extra.begin(), extra.end());
    // These pointers lead into the strings of `environment`, so nothing may be added to that
    // vector once the loop has run. The child gets exactly this list and inherits nothing from the
    // test's own environment.
    std::vector<char*> envp;
    for (auto& item : environment)
        envp.push_back(item.data());
    envp.push_back(nullptr);
    // By convention the program's own path comes first, as argv[0]; the arguments follow it.
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& item : all)
        argv.push_back(item.data());
    argv.push_back(nullptr);
    int pipe[2];
    EXPECT_EQ(::pipe(pipe), 0);
    // Between fork() and execve() the child makes only plain system calls and allocates nothing.
    // If the program can't be started, it leaves with 127, which no test here accepts as a result.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipe[1], STDOUT_FILENO);
        ::dup2(pipe[1], STDERR_FILENO);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(pipe[1]);
    SwapRun run;
    char buffer[4096];
    ssize_t count;
    // The output is drained before waitpid(), because a child that fills the pipe would block and
    // never exit. The loop ends at end of file, which comes only because the parent has closed its
    // own copy of the write end.
    while ((count = ::read(pipe[0], buffer, sizeof buffer)) > 0)
        run.output.append(buffer, static_cast<std::size_t>(count));
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by SIGKILL (9) gives 128 + 9 = 137, so a kill can't be mistaken for the exit
    // status 1 of a refusal.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

const std::string kSwap = std::string(CW_BIN_OUTPUT_DIR) + "/OVUpdateInstallerSwap";
const std::string kSwapTestVariant =
    std::string(CW_BIN_OUTPUT_DIR) + "/OVUpdateInstallerSwapTestVariant";

// Each test gets a root-owned `opt` holding App.app at version 100, and a `home` owned by the test
// account with a signed archive of version 200. The account is shared by the whole suite; the
// folders are made anew by SetUp().
class PrivilegedSwapTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (::geteuid() != 0)
            return;
        // The process id keeps two runs of this test on one machine from asking for the same
        // account name.
        gAccount = "cwswap" + std::to_string(::getpid());
        const std::string command = "useradd -M -N -s /usr/sbin/nologin " + gAccount;
        ASSERT_EQ(std::system(command.c_str()), 0);
        const passwd* entry = ::getpwnam(gAccount.c_str());
        ASSERT_NE(entry, nullptr);
        gUid = entry->pw_uid;
    }
    static void TearDownTestSuite() {
        if (!gAccount.empty())
            std::system(("userdel " + gAccount).c_str());
    }

    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "runs the swap as root for an unprivileged account";
        // With root as the asking user, the ownership checks would have nothing to tell apart, so
        // a failed account creation must stop the test here.
        ASSERT_NE(gUid, 0u);
        m_root = fs::canonical(m_folder.path());
        // The account has to pass through this folder to reach its archive under `home`, but must
        // not be able to write in it.
        ASSERT_EQ(::chmod(m_root.c_str(), 0755), 0);
        m_opt = m_root / "opt";
        m_home = m_root / "home";
        // Also run again by the table tests: each case starts afresh.
        for (const fs::path& folder : {m_opt, m_home, m_root / "build"})
            fs::remove_all(folder);
        fs::create_directories(m_opt);
        fs::create_directories(m_home);
        // A group of -1 leaves the group as it is; only the owner changes.
        ASSERT_EQ(::chown(m_home.c_str(), gUid, static_cast<gid_t>(-1)), 0);
        m_key = m_folder.makeKeyPair();
        // The installed bundle and the one to be packed are given the same key and differ in
        // version, 100 against 200.
        m_installed = m_folder.makeBundle(m_opt, "App", "100", m_key, m_marker);
        const fs::path built = m_folder.makeBundle(m_root / "build", "App", "200", m_key, m_marker);
        m_archive = m_folder.makeArchive(built, m_home / "App - 200.tar.gz");
        m_folder.sign(m_archive);
        giveToUser(m_archive);
        giveToUser(m_archive.string() + ".sig");
    }

    void giveToUser(const fs::path& path) {
        ASSERT_EQ(::chown(path.c_str(), gUid, static_cast<gid_t>(-1)), 0);
    }

    // A signed archive of the new version plus `extra` entries, in the user's folder.
    fs::path signedArchive(const std::vector<ArchiveEntry>& extra, const std::string& name) {
        // Info.plist is copied from the installed bundle, so an archive made here declares the
        // version already installed, 100. The tests that use it look at the refusal's text or at
        // file modes, not for a new version number.
        std::vector<ArchiveEntry> entries{
            {"App.app/", Type::folder, "", 0755},
            {"App.app/Contents/Info.plist", Type::file,
             readText(m_installed / "Contents/Info.plist")},
            {"App.app/Contents/MacOS/App", Type::file, "#!/bin/sh\n", 0755}};
        entries.insert(entries.end(), extra.begin(), extra.end());
        const fs::path archive = m_home / name;
        writeText(archive, cw::update::test::writeArchive(
                               entries, cw::update::test::TestArchiveFormat::tarGz));
        // Signing comes after the extra entries are written, so the signature covers them too. A
        // refusal is then due to what the archive holds and not to a signature that fails to
        // match.
        m_folder.sign(archive);
        giveToUser(archive);
        giveToUser(archive.string() + ".sig");
        return archive;
    }

    SwapRun swap(const fs::path& archive, const std::string& program = kSwap,
                 const std::vector<std::string>& extra = {}) {
        // The order is fixed: the bundle to replace, the archive, then the signature, which lies
        // next to the archive with ".sig" added to its name.
        return runSwap(program, {m_installed.string(), archive.string(), archive.string() + ".sig"},
                       extra);
    }

    [[nodiscard]] std::string installedVersion() const {
        // A bundle without a readable version gives "", which matches neither "100" nor "200" and
        // so fails the comparison.
        return readBundleInfo(m_installed).version.value_or("");
    }
    // Everything in the stand-in for /opt.
    [[nodiscard]] std::vector<std::string> optItems() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_opt))
            names.push_back(entry.path().filename().string());
        // A directory is listed in no particular order, so the names are sorted to compare with a
        // fixed list. Names that start with a dot are included, which is how a leftover working
        // folder shows up.
        std::sort(names.begin(), names.end());
        return names;
    }

    HelperTestFolder m_folder;
    fs::path m_root;
    fs::path m_opt;
    fs::path m_home;
    // The initializer reads m_folder, so m_folder must stay declared before this member.
    fs::path m_marker = m_folder.path() / "marker";
    std::string m_key;
    fs::path m_installed;
    fs::path m_archive;
};

TEST_F(PrivilegedSwapTest, SwapsARootOwnedApplicationForTheAskingUser) {
    const SwapRun run = swap(m_archive);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(installedVersion(), "200");
    // The replaced version stays beside the new one under a name with its version. It sorts first
    // because a space comes before a dot.
    EXPECT_EQ(optItems(), (std::vector<std::string>{"App (100).app", "App.app"}));
    struct stat status {};
    ASSERT_EQ(::stat(m_installed.c_str(), &status), 0);
    // The archive belonged to the user, yet what is unpacked from it must belong to root.
    EXPECT_EQ(status.st_uid, 0u);
    EXPECT_EQ(status.st_mode & 07777, 0755u);
}

TEST_F(PrivilegedSwapTest, RefusesEveryAttackAndLeavesTheInstalledApplicationRunnable) {
    struct Case {
        const char* name;
        // Called after SetUp() has rebuilt the folders, so it can change owners and modes freely
        // without touching the next case.
        std::function<fs::path()> prepare; // answers the archive to offer
        const char* reason;
    };
    const Case cases[] = {
        {"parent writable by the user",
         [&] {
             ::chown(m_opt.c_str(), gUid, static_cast<gid_t>(-1));
             return m_archive;
         },
         "can be changed by the user asking"},
        {"bundle not owned by root",
         [&] {
             ::chown(m_installed.c_str(), gUid, static_cast<gid_t>(-1));
             return m_archive;
         },
         "App.app can be changed by the user asking"},
        {"key from a bundle the user controls",
         [&] {
             ::chown((m_installed / "Contents").c_str(), gUid, static_cast<gid_t>(-1));
             // Only the folder inside the bundle changes hands here. A key found under it could
             // have been put there by the user, so it must count as no key.
             return m_archive;
         },
         "no key to check updates with"},
        {"character device",
         [&] {
             // Root may create device nodes, so such an entry would become a real one if it were
             // unpacked.
             return signedArchive({{"App.app/rng", Type::characterDevice}}, "dev.tar.gz");
         },
         "not a file, folder or link"},
        {"block device",
         [&] {
             return signedArchive({{"App.app/disk", Type::blockDevice}}, "blk.tar.gz");
         },
         "not a file, folder or link"},
        {"fifo",
         [&] {
             return signedArchive({{"App.app/pipe", Type::fifo}}, "fifo.tar.gz");
         },
         "not a file, folder or link"},
        {"textual escape",
         [&] {
             // Starting in App.app, the first ".." reaches the top of the archive and the next two
             // leave it, which shows from the text alone.
             return signedArchive({{"App.app/out", Type::link, "../../.."}}, "l1.tar.gz");
         },
         "points outside"},
        {"escape through another link",
         [&] {
             // Read as text, "a/../.." from App.app ends at the archive's top, which is still
             // inside. But `a` is a link to App.app itself, so following it and going up twice
             // ends one folder above the top.
             return signedArchive(
                 {{"App.app/a", Type::link, "."}, {"App.app/x", Type::link, "a/../.."}},
                 "l2.tar.gz");
         },
         "points outside"},
        {"named like the archive",
         [&] {
             return signedArchive({{"archive.gz", Type::file, "x"}}, "name.tar.gz");
         },
         "named like the archive"},
        {"named like its signature",
         [&] {
             return signedArchive({{"archive.sig", Type::file, "x"}}, "sig.tar.gz");
         },
         "named like the archive"},
        {"archive the user cannot read",
         [&] {
             ::chown(m_archive.c_str(), 0, 0);
             ::chmod(m_archive.c_str(), 0600);
             // Root could read this file whatever its mode, so the refusal shows that the user's
             // rights decide.
             return m_archive;
         },
         "Couldn't read"},
    };
    for (const Case& c : cases) {
        SetUp();
        const fs::path archive = c.prepare();
        const SwapRun run = swap(archive);
        EXPECT_EQ(run.status, 1) << c.name << ": " << run.output;
        // The text is compared too, so a case that is refused for some other reason does not pass.
        EXPECT_NE(run.output.find(c.reason), std::string::npos) << c.name << ": " << run.output;
        EXPECT_EQ(installedVersion(), "100") << c.name;
        // A lone App.app means that nothing was set aside and no working folder was left behind.
        EXPECT_EQ(optItems(), std::vector<std::string>{"App.app"}) << c.name;
        EXPECT_TRUE(fs::is_regular_file(m_installed / "Contents/MacOS/App")) << c.name;
    }
}

TEST_F(PrivilegedSwapTest, SetIdBitsFromTheArchiveAreDropped) {
    // Mode 06755 is 0755 plus the set-user-ID and set-group-ID bits. On a root-owned file they
    // would let any user run it as root, so 0755 must be all that remains.
    const fs::path archive =
        signedArchive({{"App.app/Contents/MacOS/tool", Type::file, "x", 06755}}, "setid.tar.gz");
    const SwapRun run = swap(archive);
    ASSERT_EQ(run.status, 0) << run.output;
    struct stat status {};
    ASSERT_EQ(::stat((m_installed / "Contents/MacOS/tool").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0755u);
}

TEST_F(PrivilegedSwapTest, AFolderRaceCannotRedirectWhatRootWrites) {
    // The racer swaps every private folder for a link to a folder of the user's. It runs with this
    // test's rights on the parent (more than the user has there), so only the descriptors keep
    // root's writes away from the link's target.
    const fs::path bait = m_home / "bait";
    // Anything written through the racer's link would land here, so this folder must be empty
    // after each round.
    fs::create_directory(bait);
    std::atomic<bool> done{false};
    std::thread racer([&] {
        while (!done) {
            for (const auto& entry : fs::directory_iterator(m_opt)) {
                const std::string name = entry.path().filename().string();
                if (name.starts_with(".App.app.update-")) {
                    // The swap may remove or rename the folder at the same moment, so failures
                    // here are expected and the racer just tries again.
                    std::error_code ignored;
                    fs::rename(entry.path(), m_home / (name + ".moved"), ignored);
                    fs::create_directory_symlink(bait, entry.path(), ignored);
                }
            }
        }
    });
    // Whether the racer wins depends on timing, hence the many rounds. The swap may succeed or
    // fail in each; only the empty bait and a runnable application are required.
    for (int i = 0; i < 20; ++i) {
        const SwapRun run = swap(m_archive);
        EXPECT_TRUE(fs::is_empty(bait)) << "iteration " << i;
        EXPECT_TRUE(fs::is_regular_file(m_installed / "Contents/MacOS/App")) << "iteration " << i;
        if (run.status == 0) {
            // Back to the first version for the next round.
            fs::remove_all(m_installed);
            fs::rename(m_opt / "App (100).app", m_installed);
        }
    }
    // The thread uses locals of this test and m_opt, so it has to end before they go away.
    done = true;
    racer.join();
}

TEST_F(PrivilegedSwapTest, KilledAtAnyStepLeavesARunnableApplicationAndTheNextRunCleansUp) {
    struct Case {
        const char* step;
        // Makes the test variant go without the atomic exchange and use two renames, which is the
        // only way to reach "movedAside".
        bool noExchange;
    };
    for (const Case& c :
         {Case{"unpacked", false}, Case{"beforeExchange", false}, Case{"exchanged", false},
          Case{"movedAside", true}, Case{"exchanged", true}}) {
        SetUp();
        std::vector<std::string> environment{std::string("CW_SWAP_TEST_KILL_AT=") + c.step};
        if (c.noExchange)
            environment.push_back("CW_SWAP_TEST_NO_EXCHANGE=1");
        const SwapRun killed = swap(m_archive, kSwapTestVariant, environment);
        EXPECT_EQ(killed.status, 128 + SIGKILL) << c.step << ": " << killed.output;
        // Killed between the two renames, the bundle is missing until the next run puts it back.
        if (std::string(c.step) != "movedAside") {
            EXPECT_TRUE(fs::is_regular_file(m_installed / "Contents/MacOS/App")) << c.step;
        }
        // The ordinary program does the second run, with no test variables set, so recovery can't
        // depend on the test variant.
        const SwapRun next = swap(m_archive);
        EXPECT_EQ(next.status, 0) << c.step << ": " << next.output;
        EXPECT_EQ(installedVersion(), "200") << c.step;
        const auto items = optItems();
        // Names starting with a dot are the swap's working folders. Which older bundles remain
        // beside App.app is not checked.
        EXPECT_TRUE(std::none_of(items.begin(), items.end(), [](const std::string& name) {
            return name.starts_with(".");
        })) << c.step;
    }
}

} // namespace
