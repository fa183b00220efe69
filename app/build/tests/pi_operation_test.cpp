/*
 * Checks how PIOperation runs tools, writes its log, cancels and turns errors into text. Tests
 * that need an operation build it with operationFor over a one-component installer and a fresh
 * temporary folder; most then compare the text gathered by its quiet log. The command-line and
 * error-description tests call static functions and need no operation. Expected log text is
 * compared closely, frames of "###" included, so a change to the log's wording or spacing shows up
 * here.
 */
#include "app/build/build_error.h"
#include "app/build/build_file_operations.h"
#include "build_test_support.h"
#include "platform/keychain/keychain_error.h"
#include "platform/pkg/pkg_error.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <stdexcept>
#include <system_error>

namespace cw {
namespace {

using namespace testing_support;

// The logged form is for reading, not for pasting into a shell. An argument is quoted only if it
// holds a space, and inner quotes are escaped only within such quoting, so say"hi" passes through
// unchanged.
TEST(PIOperation, LogsCommandLinesWithPasswordsMaskedAndSpacesQuoted) {
    struct Case {
        std::vector<std::string> arguments;
        std::string logged;
    };
    // The argument after --password is replaced by eight X's whatever its length. With --password
    // last there is nothing to mask. In "--password --password visible" the second flag is taken
    // as the first one's value, so "visible" is logged in clear. An empty list still leaves the
    // space after the path.
    const std::vector<Case> cases = {
        {{"--apple-id", "a b", "--password", "p w"}, "/t --apple-id \"a b\" --password XXXXXXXX"},
        {{"x", "--password"}, "/t x --password"},
        {{"say\"hi\""}, "/t say\"hi\""},
        {{"a \"b\""}, "/t \"a \\\"b\\\"\""},
        {{"--password", "--password", "visible"}, "/t --password XXXXXXXX visible"},
        {{}, "/t "},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(PIOperation::loggedCommandLine("/t", cases[i].arguments), cases[i].logged)
            << "case " << i;
    }
}

TEST(PIOperation, RunsToolsFromTheToolsFolderAndLogsThePathRun) {
    TempDir tools;
    // Standard output, standard error and the exit status each get a distinct value, so a mix-up
    // between them cannot go unnoticed.
    writeScript(tools / "pkgbuild", "echo \"args: $*\"; echo warn >&2; exit 2");
    // Set before execute, which then runs the pkgbuild in this folder in place of the /usr/bin one
    // it is given.
    ScopedEnvironment toolsDir("CRATEWRIGHT_TOOLS_DIR", tools.path().string());
    TempDir tmp;
    auto log = quietLog();
    auto operation =
        operationFor(installerWith({component("abcdefghij", "Tool")}), tmp.path(), log);

    auto apart =
        operation->execute("/usr/bin/pkgbuild", {"--identifier", "a b", "--password", "secret"},
                           {.outputIncludesStandardError = false, .log = log.get()});
    EXPECT_EQ(apart.status, 2);
    // The tool receives the real password; masking concerns the log alone. The quotes around "a b"
    // are missing because $* joins the arguments with plain spaces.
    EXPECT_EQ(apart.output, "args: --identifier a b --password secret\n");
    EXPECT_EQ(apart.stdErr, "warn\n");
    // The logged path is the one actually run, not the one requested, and a blank line follows the
    // command.
    const std::string commandLine =
        (tools / "pkgbuild").string() + " --identifier \"a b\" --password XXXXXXXX\n\n";
    // rfind with position 0 can match only at the start, so this is a "starts with" check.
    EXPECT_EQ(log->output().rfind(commandLine, 0), 0u) << log->output();

    // With outputIncludesStandardError left at its default, both streams land in output and stdErr
    // stays empty.
    auto joined = operation->execute("/usr/bin/pkgbuild", {}, {.logOutput = false});
    EXPECT_EQ(joined.stdErr, "");
    EXPECT_NE(joined.output.find("warn\n"), std::string::npos);
}

// With no tool running, cancel() has nothing to stop, but the mark it leaves makes the next
// finishStep throw.
TEST(PIOperation, CancellingWithoutAToolOnlyMarksAndLogs) {
    TempDir tmp;
    auto log = quietLog();
    auto operation =
        operationFor(installerWith({component("abcdefghij", "Tool")}), tmp.path(), log);
    operation->cancel();
    EXPECT_TRUE(operation->isCancelled());
    EXPECT_EQ(log->output(), "###\n### Cancelling\u2026\n###\n");
    try {
        operation->finishStep();
        FAIL() << "no error";
    } catch (const BuildError& error) {
        EXPECT_EQ(error.kind(), BuildError::Kind::cancelled);
    }
    // finishStep writes its "Done" line even though it throws for the cancellation.
    EXPECT_EQ(log->output(), "###\n### Cancelling\u2026\n###\nDone\n");
}

TEST(PIOperation, ExplainsErrorsInANotice) {
    // Takes the error by value, applies the setters in order to that copy and wraps the result, so
    // a shared error such as underlying is never changed.
    auto with = [](ov::OVError error, auto... setters) {
        (setters(error), ...);
        return std::make_exception_ptr(error);
    };
    ov::OVError underlying("U", 1, "underlying description");
    underlying.setFailureReason("underlying reason");
    struct Case {
        std::exception_ptr error;
        std::string notice;
    };
    // The description comes first, then reason and suggestion on one line. "The disk is full"
    // gains a full stop before the suggestion, while "Ends with." gets no second one. An
    // underlying error adds its reason, not its description, after a blank line. An empty message
    // or a thrown non-exception such as 42 falls back to the generic sentence.
    const std::vector<Case> cases = {
        {with(
             ov::OVError("D", 5, "Could not copy."),
             [](auto& e) { e.setFailureReason("The disk is full"); },
             [](auto& e) { e.setRecoverySuggestion("Free some space."); }),
         "Could not copy.\nThe disk is full. Free some space."},
        {with(ov::OVError("D", 5, "X"), [](auto& e) { e.setFailureReason("Ends with."); }),
         "X\nEnds with."},
        {with(ov::OVError("D", 5, "X"), [](auto& e) { e.setRecoverySuggestion("Try again."); }),
         "X\nTry again."},
        {with(ov::OVError("D", 5, "X", "/some/file")), "'/some/file': X"},
        {with(ov::OVError("D", 5, "X"), [&](auto& e) { e.addUnderlyingError(underlying); }),
         "X\n\nunderlying reason"},
        {std::make_exception_ptr(std::runtime_error("boom")), "boom"},
        {std::make_exception_ptr(std::runtime_error("")), "An unknown error occurred."},
        {std::make_exception_ptr(42), "An unknown error occurred."},
        {std::make_exception_ptr(BuildError::fileDoesNotExist("a.txt", "extra file")),
         "The build failed.\nThe extra file named \"a.txt\" could not be found."},
    };
    // A new log for each case lets the whole output be compared, with nothing left from the case
    // before.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        TempDir tmp;
        auto log = quietLog();
        auto operation =
            operationFor(installerWith({component("abcdefghij", "Tool")}), tmp.path(), log);
        operation->logError(cases[i].error);
        std::string expected = "###\n";
        std::size_t start = 0;
        // Prefixes each notice line with "### ". For "X\nTry again." the first pass takes "X"
        // (start 0, end 1) and the second starts at 2 and finds no newline; the huge length is
        // then cut by substr to the rest of the text. An empty line becomes "### " with its
        // trailing space.
        while (true) {
            std::size_t end = cases[i].notice.find('\n', start);
            expected += "### " + cases[i].notice.substr(start, end - start) + "\n";
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
        }
        expected += "###\n";
        EXPECT_EQ(log->output(), expected) << "case " << i;
    }
}

TEST(PIOperation, AddsAHintLineOnlyForAnOperationNotPermitted) {
    // However the refusal reached the operation (the engine's own file operations, another
    // area's POSIX error, a bare system error), an EPERM earns the hint and nothing else does.
    auto systemError = [](std::errc code) {
        return std::make_exception_ptr(
            std::system_error(std::make_error_code(code), "'/locked': refused"));
    };
    struct Case {
        std::exception_ptr error;
        bool hinted;
    };
    // EPERM counts but the similar EACCES (permission_denied) does not. The number alone is not
    // enough either: the same code under the domain "Other" earns no hint.
    const std::vector<Case> cases = {
        {std::make_exception_ptr(
             fileSystemError(std::make_error_code(std::errc::operation_not_permitted), "/locked")),
         true},
        {std::make_exception_ptr(
             fileSystemError(std::make_error_code(std::errc::permission_denied), "/locked")),
         false},
        {std::make_exception_ptr(
             ov::OVError(ov::kPOSIXErrorDomain, EPERM, "Operation not permitted", "/locked")),
         true},
        {std::make_exception_ptr(ov::OVError("Other", EPERM, "Not a system refusal")), false},
        {systemError(std::errc::operation_not_permitted), true},
        {systemError(std::errc::no_such_file_or_directory), false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        TempDir tmp;
        auto log = quietLog();
        auto operation =
            operationFor(installerWith({component("abcdefghij", "Tool")}), tmp.path(), log);
        operation->logError(cases[i].error);
        const bool hinted =
            log->output().find("The system refused access to a file.") != std::string::npos;
        EXPECT_EQ(hinted, cases[i].hinted) << "case " << i << ": " << log->output();
        // Each names what failed; no generic sentence follows it.
        EXPECT_TRUE(log->output().ends_with("###\n")) << "case " << i << ": " << log->output();
        EXPECT_EQ(log->output().find("An unknown error occurred."), std::string::npos)
            << "case " << i << ": " << log->output();
    }
}

// Errors from the pkg and keychain areas become an OVError with their own domain and numeric code,
// so callers can still tell them apart after the conversion.
TEST(PIOperation, DescribesOtherAreasErrorsKeepingTheirCodeAndSubject) {
    const ov::OVError pkgError = PIOperation::describedError(std::make_exception_ptr(
        pkg::PkgError(pkg::PkgErrorCode::corruptArchive, "bad magic", "/in/a.pkg")));
    EXPECT_EQ(pkgError.domain(), pkg::kPkgErrorDomain);
    EXPECT_EQ(pkgError.code(), static_cast<int>(pkg::PkgErrorCode::corruptArchive));
    EXPECT_EQ(pkgError.description(), "bad magic");
    EXPECT_EQ(pkgError.subject(), "/in/a.pkg");
    // what() puts the quoted subject before the description; the keychain error below has no
    // subject and shows its message alone.
    EXPECT_STREQ(pkgError.what(), "'/in/a.pkg': bad magic");

    const ov::OVError keychainError = PIOperation::describedError(std::make_exception_ptr(
        keychain::KeychainError(keychain::KeychainErrorCode::serviceUnavailable, "no keyring")));
    EXPECT_EQ(keychainError.domain(), keychain::kKeychainErrorDomain);
    EXPECT_EQ(keychainError.code(),
              static_cast<int>(keychain::KeychainErrorCode::serviceUnavailable));
    EXPECT_STREQ(keychainError.what(), "no keyring");
}

TEST(PIOperation, NamesTheUnsignedProductAfterTheDestination) {
    TempDir tmp;
    auto operation = operationFor(installerWith({component("abcdefghij", "Tool")}), tmp.path(),
                                  quietLog(), "/out/My App.pkg");
    operation->createTemporaryFolders();
    // Only the destination's base name is used: "/out/My App.pkg" gives "My App-temp.pkg" in the
    // temporary folder, not in /out.
    EXPECT_EQ(operation->temporaryPackageURL(),
              operation->temporaryFolderURL() / "My App-temp.pkg");
}

} // namespace
} // namespace cw
