/*
 * Reads the identity of a component package by running xar twice: first to list the archive, then
 * to extract PackageInfo into a temporary folder, where libxml2 parses it. inspect drives that
 * path and puts the checks that need no child process first. runTool runs both xar and lipo,
 * collects their output and enforces the time limit, but leaves the exit status to its caller. The
 * xar callers turn a nonzero status into a PkgInspectionError, while the lipo caller goes by the
 * printed text alone.
 */
#include "app/model/pkg_inspector.h"

#include "app/model/text_helpers.h"
#include "foundation/child_process.h"
#include "foundation/file_contents.h"
#include "foundation/ov_error.h"
#include "foundation/plist_value.h"
#include "foundation/private_temporary_folder.h"
#include "foundation/standard_paths.h"
#include "foundation/tool_locator.h"
#include "foundation/unicode_text.h"

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <system_error>
#include <thread>

namespace cw {
namespace {

using Code = PkgInspectionError::Code;

// PackageInfo documents are a few kilobytes; anything this large is not one.
constexpr std::uintmax_t kMaxPackageInfoSize = 16 * 1024 * 1024;

// The number is the enumerator's position in Code, so fileNotFound reads "error 1". Reordering the
// enumerators changes both this text and the stored error code.
std::string descriptionOf(Code code) {
    return "The operation couldn\u2019t be completed. (" +
           std::string(PkgInspectionError::kDomain) + " error " +
           std::to_string(static_cast<int>(code)) + ".)";
}

ov::OVError systemError(const std::error_code& error, const std::filesystem::path& subject) {
    return ov::OVError(ov::kPOSIXErrorDomain, error.value(), error.message(), subject.string());
}

// Reads the extracted PackageInfo. Only a regular file of sensible size is read:
// the archive decides what lies there, and a link or a pipe must not be followed.
std::string readExtractedFile(const std::filesystem::path& file) {
    std::error_code error;
    // symlink_status describes the entry itself. With status, a link to a regular file would pass
    // the check below.
    auto status = std::filesystem::symlink_status(file, error);
    if (error) {
        throw systemError(error, file);
    }
    if (!std::filesystem::is_regular_file(status)) {
        throw PkgInspectionError(Code::invalidPackageInfoXML, file.string());
    }
    auto size = std::filesystem::file_size(file, error);
    if (error) {
        throw systemError(error, file);
    }
    // The limit is inclusive: 16777216 bytes pass, one more is refused before anything is loaded.
    if (size > kMaxPackageInfoSize) {
        throw PkgInspectionError(Code::invalidPackageInfoXML, file.string());
    }
    // A POSIX error naming the file, as the checks above throw.
    return ov::readFileContents(file, kMaxPackageInfoSize);
}

} // namespace

PkgInspectionError::PkgInspectionError(Code code, std::string subject)
    : ov::OVError(kDomain, static_cast<int>(code), descriptionOf(code), std::move(subject)),
      m_code(code) {}

PkgInspectionError::PkgInspectionError(int exitCode, std::string standardError, std::string subject)
    : PkgInspectionError(Code::xarFailed, std::move(subject)) {
    m_exitCode = exitCode;
    m_stderr = std::move(standardError);
    // Uses m_stderr because the parameter has just been moved from.
    setFailureReason("xar exited with status " + std::to_string(exitCode) + ": " + m_stderr);
}

// Blocks in wait while a second thread watches the clock. A nonzero exit status is returned, not
// thrown.
PkgInspector::ToolOutput PkgInspector::runTool(const std::filesystem::path& executable,
                                               const std::vector<std::string>& arguments,
                                               std::chrono::milliseconds timeLimit) {
    ov::ProcessOptions options;
    options.executable = executable.string();
    options.arguments = arguments;
    // Both strings are declared before the process, so they are destroyed after it and its
    // handlers do not outlive them.
    std::string output;
    std::string errorOutput;
    ov::ChildProcess process;
    process.start(
        options, [&output](std::string_view chunk) { output.append(chunk); },
        [&errorOutput](std::string_view chunk) { errorOutput.append(chunk); });

    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool timedOut = false;
    // The predicate is tested before the first sleep and after each wake-up, so a tool that ended
    // early or a spurious wake-up does not count as a timeout.
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!finished.wait_for(lock, timeLimit, [&] { return done; })) {
            timedOut = true;
            // Released first, so that the calling thread can take the mutex and set done while
            // terminate is still at work.
            lock.unlock();
            process.terminate(std::chrono::seconds(1));
        }
    });
    int status = process.wait();
    {
        // Setting done under the mutex keeps the watchdog from testing it, missing the
        // notification and then sleeping out the whole limit.
        std::lock_guard lock(mutex);
        done = true;
    }
    finished.notify_one();
    // The join makes timedOut readable without the lock, and must come before the locals the
    // thread refers to go away.
    watchdog.join();
    if (timedOut) {
        throw ov::OVError(
            "Cratewright.PkgInspector", 1,
            "The command did not finish within " +
                std::to_string(
                    std::chrono::duration_cast<std::chrono::seconds>(timeLimit).count()) +
                " seconds and was stopped.",
            executable.string());
    }
    // Decoding waits for the complete text because a chunk may end in the middle of a multi-byte
    // character.
    return {ov::decodeUtf8Lossy(output), ov::decodeUtf8Lossy(errorOutput), status};
}

std::vector<std::string> PkgInspector::listArchive(const std::filesystem::path& archive) {
    ToolOutput result = runTool(ov::locateTool("/usr/bin/xar"), {"-tf", archive.string()});
    if (result.exitStatus != 0) {
        throw PkgInspectionError(result.exitStatus, result.errorOutput, archive.string());
    }
    std::vector<std::string> entries;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) {
            entries.push_back(line);
        }
    }
    return entries;
}

void PkgInspector::extractFiles(const std::vector<std::string>& names,
                                const std::filesystem::path& archive,
                                const std::filesystem::path& folder) {
    std::vector<std::string> arguments{"-xf", archive.string(), "-C", folder.string()};
    arguments.insert(arguments.end(), names.begin(), names.end());
    ToolOutput result = runTool(ov::locateTool("/usr/bin/xar"), arguments);
    if (result.exitStatus != 0) {
        throw PkgInspectionError(result.exitStatus, result.errorOutput, archive.string());
    }
}

std::pair<std::string, std::string> PkgInspector::parsePackageInfo(std::string_view bytes) {
    // No network, no external DTD, no entity substitution, and no messages on
    // the terminal: the document comes from whoever made the package.
    constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    // The parser's global state must be set up once before threads use it.
    static std::once_flag initialised;
    std::call_once(initialised, [] { xmlInitParser(); });
    // xmlReadMemory takes the length as an int, so a larger size would not survive the cast below.
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
        throw PkgInspectionError(Code::invalidPackageInfoXML);
    }
    // Text that is not well-formed gives a null document, since recovery is not asked for. The
    // deleter frees the tree on the throwing paths too.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> document(
        xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "PackageInfo", nullptr,
                      kOptions),
        &xmlFreeDoc);
    if (!document) {
        throw PkgInspectionError(Code::invalidPackageInfoXML);
    }
    xmlNode* root = xmlDocGetRootElement(document.get());
    // A prefixed root such as "x:pkg-info" is refused; a default namespace has no prefix and
    // passes.
    if (!root || (root->ns && root->ns->prefix) ||
        xmlStrcmp(root->name, reinterpret_cast<const xmlChar*>("pkg-info")) != 0) {
        throw PkgInspectionError(Code::invalidPackageInfoXML);
    }
    // xmlGetNoNsProp hands over an allocated copy, which is freed once the string holds the text.
    // A missing attribute gives the same empty text as an empty one, so one test below covers
    // both.
    auto attribute = [root](const char* name) {
        xmlChar* value = xmlGetNoNsProp(root, reinterpret_cast<const xmlChar*>(name));
        std::string text = value ? reinterpret_cast<const char*>(value) : "";
        xmlFree(value);
        return text;
    };
    std::string identifier = attribute("identifier");
    std::string version = attribute("version");
    if (identifier.empty() || version.empty()) {
        throw PkgInspectionError(Code::invalidPackageInfoXML);
    }
    return {identifier, version};
}

ComponentPkgInfo PkgInspector::inspect(const std::filesystem::path& url) {
    std::error_code error;
    // With the error_code form, a path that cannot be examined also counts as absent and reports
    // fileNotFound.
    if (!std::filesystem::exists(url, error)) {
        throw PkgInspectionError(Code::fileNotFound, url.string());
    }
    std::string extension = url.extension().string();
    if (lowercasedASCII(extension) != ".pkg") {
        throw PkgInspectionError(Code::notAPkgFile, url.string());
    }
    std::vector<std::string> entries = listArchive(url);
    // Names are compared whole, so "Sub.pkg/PackageInfo" does not count as a top-level entry.
    auto has = [&entries](const char* name) {
        return std::find(entries.begin(), entries.end(), name) != entries.end();
    };
    // Tested before PackageInfo, so an archive with a Distribution and no PackageInfo reports
    // notComponentPackage.
    if (has("Distribution")) {
        throw PkgInspectionError(Code::notComponentPackage, url.string());
    }
    if (!has("PackageInfo")) {
        throw PkgInspectionError(Code::missingPackageInfo, url.string());
    }
    // Removed with everything in it when the inspection ends, however it ends.
    ov::PrivateTemporaryFolder folder("inspection-");
    extractFiles({"PackageInfo"}, url, folder.path());
    std::string bytes = readExtractedFile(folder.path() / "PackageInfo");
    std::pair<std::string, std::string> identity;
    try {
        identity = parsePackageInfo(bytes);
    } catch (PkgInspectionError& failure) {
        // The parser sees bytes without a path, so the package is named here; the bare throw
        // passes on the same, changed object.
        failure.setSubject(url.string());
        throw;
    }
    return {url, identity.first, identity.second, url.stem().string()};
}

std::vector<std::string> executableArchitectures(const ov::Bundle& bundle) {
    const ov::PlistValue* name = bundle.objectForInfoDictionaryKey("CFBundleExecutable");
    if (!name || !name->isString() || name->asString().empty()) {
        return {};
    }
    std::filesystem::path executable =
        bundle.bundlePath() / "Contents" / "MacOS" / name->asString();
    // The exit status is not consulted: a tool that fails without printing gives an empty list,
    // and a timeout throws.
    PkgInspector::ToolOutput result =
        PkgInspector::runTool(ov::locateTool("/usr/bin/lipo"), {"-archs", executable.string()});
    std::vector<std::string> names;
    std::string text = trimmed(result.output);
    size_t start = 0;
    // "x86_64 arm64" splits at index 6, continues at 7 and stops when no further space is found.
    // Repeated spaces and empty output give empty pieces, which are dropped.
    while (start <= text.size()) {
        size_t space = text.find(' ', start);
        std::string piece =
            text.substr(start, space == std::string::npos ? std::string::npos : space - start);
        if (!piece.empty()) {
            names.push_back(piece);
        }
        if (space == std::string::npos) {
            break;
        }
        start = space + 1;
    }
    return names;
}

} // namespace cw
