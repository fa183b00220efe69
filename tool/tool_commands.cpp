/*
 * Takes the tool's arguments, chooses the command by the first word and turns the outcome into
 * printed lines and an exit code. Words that name no command fall through to a build, with the
 * word itself as the document path. Info and create are carried out here and both take their last
 * argument as the document; problems with the command line return a code directly, while thrown
 * failures all meet in one handler in runTool. Results go to standard output, warnings and reasons
 * to standard error.
 */
#include "tool/tool_commands.h"

#include "app/build/build_failure_text.h"
#include "app/model/pkg_installer.h"
#include "foundation/ov_error.h"
#include "tool/build_command.h"
#include "tool/interruption.h"

#include <cstdio>
#include <filesystem>
#include <string_view>

namespace cw {

namespace {

std::string rule() {
    return std::string(85, '=');
}

// Builds the text from one entry for each line. Adjacent literals without a comma between them
// form a single entry, so a lost comma silently joins two lines. The tests fix the count at 72
// lines and compare some of them to the last blank and tab.
std::string makeUsageText() {
    const std::string_view lines[] = {
        "",
        "    The cratewright command line tool allows you to build installer packages (.pkg files)",
        "    from Cratewright documents using the command line. With scripting, you can use",
        "    cratewright to automate your workflow. cratewright also integrates with Diskloom.",
        "    ",
        "=",
        "Building Installer Packages",
        "=",
        "",
        "Usage:",
        "    cratewright <pathToCratewrightDocument> <pathToDestinationPKG> [options]",
        "    ",
        "    Code Signing and Notarization Options:",
        "        Specifying any of the options below will override the settings saved in the",
        "        document, if present.",
        "",
        "        When specifying notarization settings, supply either:",
        "          a) -notarizationAppleID, -notarizationPassword, -notarizationTeamID",
        "          b) -notarizationIssuerID, -notarizationKeyID, -notarizationKeyFilePath",
        "\t\t  c) -notarizationKeychainProfileName, -notarizationKeychainPath",
        "",
        "        -skipSigningAndNotarization",
        "            If provided, the identity and notarization options are all ignored, and",
        "            neither code signing or notarization takes place.",
        "        -identity <code signing identity>",
        "            The disk image will be code signed with a certificate with the given "
        "identity.",
        "            Note that macOS 10.15 Catalina requires the dmg also be notarized to open.",
        "        -notarizationAppleID <appleid>",
        "            When provided, the disk image will be uploaded to Apple for Notarization.",
        "            Note that notarization requires the disk image be code signed.",
        "        -notarizationPassword <password>",
        "            The App-Specific Password that can be used for Notarization with the Apple "
        "ID.",
        "            See https://support.apple.com/en-us/102654 ",
        "        -notarizationTeamID <teamid>",
        "            A Team ID that the Apple ID belongs to. All Apple IDs are associated with at",
        "            least one team. This can be found in the Membership Details in your account.",
        "        -notarizationIssuerID <value>",
        "            The ID of the notarization key's issuer. This can be found in App Store "
        "Connect.",
        "        -notarizationKeyID <value>",
        "            The ID of the notarization key being used. This can be found in App Store "
        "Connect.",
        "        -notarizationKeyFilePath <filepath>",
        "            An absolute file path to the p8 file containing the API key created and "
        "downloaded",
        "            from App Store Connect \u2014> Users and Access \u2014> Keys \u2014> App "
        "Store "
        "Connect API.",
        "\t\t-notarizationKeychainProfileName <profileName>",
        "\t\t\tAuthenticate using credentials stored in the Keychain that you previously",
        "\t\t\tstored via the `notarytool store-credentials` command.",
        "\t\t-notarizationKeychainPath <filepath>",
        "\t\t\tPass the path to a keychain file to use for reading the keychain item specified",
        "\t\t\tby notarizationKeychainProfileName. If the specified keychain file is locked,",
        "\t\t\tyou will be prompted to unlock it. Optional. Uses the the default keychain",
        "\t\t\tif not specified.",
        "",
        "",
        "=",
        "Other Commands",
        "=",
        "",
        "Usage:",
        "    cratewright <command> [options]",
        "    ",
        "    create <pathToCratewrightDocument> [options]",
        "        Creates an empty Cratewright document. Used by Diskloom.",
        "        --package-name",
        "            The name of the package to create.",
        "    ",
        "    identities",
        "        Lists the identities available for code signing and exits.",
        "    ",
        "    info <pathToCratewrightDocument> [options]",
        "        Displays some information about the Cratewright document. Used by Diskloom.",
        "        --package-name",
        "            Display the name of the package.",
    };
    std::string text;
    for (std::string_view line : lines) {
        // A lone "=" stands for the full-width rule.
        text += line == "=" ? rule() : std::string(line);
        // Every entry ends with a newline, the last one too. printLine adds its own, so the
        // printed usage ends with an empty line.
        text += '\n';
    }
    return text;
}

// Resolves a relative path against the current directory; an absolute one keeps its place. The
// file need not exist. This is why messages about "Tools.json" show its full path.
std::filesystem::path fileURL(const std::string& path) {
    return std::filesystem::absolute(path);
}

} // namespace

void printLine(std::string_view text) {
    // Written by length, because a string_view need not end with a null character.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    // Flushing after each line lets a reader at the other end of a pipe see it at once, and keeps
    // it ahead of what is written to standard error later.
    std::fflush(stdout);
}

void printErrorLine(std::string_view text) {
    // Standard output may hold build log lines not yet flushed by another thread; they come first.
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// Reads the document and hands it to the caller, who owns it. Warnings do not stop the reading and
// go to standard error, so that standard output holds only the result. If the read throws, the
// exception passes through to the caller and no warnings are printed.
std::unique_ptr<PkgInstaller> readProject(const std::string& path) {
    std::vector<ReadingWarning> warnings;
    std::unique_ptr<PkgInstaller> installer = PkgInstaller::read(fileURL(path), &warnings);
    for (const ReadingWarning& warning : warnings) {
        printErrorLine("warning: " + warning.text());
    }
    return installer;
}

const std::string& usageText() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::string text = makeUsageText();
    return text;
}

// Expects the program's own name as the first argument, so fewer than two means that no command
// was given; that prints the usage and counts as success.
int runTool(const std::vector<std::string>& arguments) {
    if (arguments.size() < 2) {
        printLine(usageText());
        return kExitSuccess;
    }
    const std::string& word = arguments[1];
    // The size check above guarantees two arguments, so this range is valid, though it may be
    // empty.
    const std::vector<std::string> afterWord(arguments.begin() + 2, arguments.end());
    // Only a build handles interruptions; every other command ends on them as usual.
    if (word == "info" || word == "identities" || word == "help" || word == "--help" ||
        word == "create") {
        // Comes before any of the command's work. A command added to the dispatch below belongs in
        // this condition too, unless it deals with interruptions itself.
        releaseInterruptions();
    }
    try {
        if (word == "info") {
            return runInfoCommand(afterWord);
        }
        if (word == "identities") {
            return runIdentitiesCommand();
        }
        if (word == "help" || word == "--help") {
            printLine(usageText());
            return kExitSuccess;
        }
        if (word == "create") {
            return runCreateCommand(afterWord);
        }
        // The word "build" is dropped, whereas any other word is passed on as the first argument.
        // So "build a.cratewright b.pkg" and "a.cratewright b.pkg" reach the build with the same
        // two arguments, and "Help" alone reaches it with one.
        if (word == "build") {
            return runBuildCommand(afterWord);
        }
        // Any other word is the document path of a build.
        return runBuildCommand(std::vector<std::string>(arguments.begin() + 1, arguments.end()));
    } catch (...) {
        // Scripts match on this line and the exit code; what went wrong follows on standard error.
        printLine("An error occurred.");
        // The exception can be fetched only while it is being handled, so this has to stay inside
        // the catch block.
        for (const std::string& line : failureDescription(std::current_exception())) {
            printErrorLine(line);
        }
        return kExitError;
    }
}

// The document is read before the options are looked at, so an unreadable one fails whatever else
// was given. Without options nothing is printed, and success only says that the document could be
// read.
int runInfoCommand(std::vector<std::string> arguments) {
    if (arguments.empty()) {
        printLine("Not enough arguments.");
        return kExitMissingArguments;
    }
    std::unique_ptr<PkgInstaller> installer = readProject(arguments.back());
    // Stops before the last argument, which is the document. With "--package-name -x
    // --package-name Tools.cratewright" it visits indexes 0 to 2 and prints the name twice. Adding
    // one to the index, instead of subtracting from the unsigned size, cannot wrap around.
    for (std::size_t index = 0; index + 1 < arguments.size(); ++index) {
        if (arguments[index] == "--package-name") {
            // The extension is added whatever the name is: "Tools.pkg" is shown as
            // "Tools.pkg.pkg".
            printLine(installer->name() + ".pkg");
        }
    }
    return kExitSuccess;
}

// All options are worked through before anything is written, so a bad command line leaves no file
// behind.
int runCreateCommand(std::vector<std::string> arguments) {
    if (arguments.empty()) {
        printLine("Not enough arguments.");
        return kExitMissingArguments;
    }
    const std::filesystem::path documentURL = fileURL(arguments.back());
    // With the document gone, the loop below sees only options and cannot take the path for a
    // value.
    arguments.pop_back();

    // Starts out with the default contents, which are written as they are when no name is given.
    PkgInstaller installer;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        if (arguments[index] != "--package-name") {
            continue;
        }
        // For "New.cratewright --package-name Name" the document was Name, leaving two arguments.
        // At index 1 the option is the last of them, so its value is missing.
        if (index + 1 == arguments.size()) {
            printLine("Missing value for --package-name");
            return kExitMissingArguments;
        }
        // Moving the index on uses up the value, so a value that looks like an option is still
        // taken as the name. A later option overwrites an earlier name.
        installer.setName(arguments[++index]);
    }
    // Roots the file references at the document's folder and writes the JSON atomically.
    installer.write(documentURL);
    // Reached only when the write succeeded; an exception from it goes up to runTool, which
    // reports it and returns the error code.
    return kExitSuccess;
}

} // namespace cw
