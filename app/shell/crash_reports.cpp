/*
 * Installs a crash report writer for the running process and, at a later launch, turns pending
 * report files into an alert whose button opens a support mail. The files themselves are the
 * state: a report is pending while it keeps the crash extension, and presenting one renames it.
 * The application's own reports and the command-line tool's go through the same lookup and alert,
 * but the tool's pass two extra checks first: a stored date must already exist, and the report
 * must not name the running version.
 */
#include "app/shell/crash_reports.h"

#include "app/shell/error_rewrite.h"
#include "app/shell/system_profile.h"
#include "app/shell/update_hookup.h"
#include "appkit/dialogs.h"
#include "appkit/workspace.h"
#include "foundation/bundle.h"
#include "foundation/crash_report_writer.h"
#include "foundation/user_defaults.h"
#include "logging/ov_log.h"

#include <QString>
#include <chrono>
#include <fstream>
#include <iterator>
#include <regex>
#include <vector>

namespace cw {

namespace fs = std::filesystem;

namespace {

constexpr const char* kApplicationName = "Cratewright";
// A mail link carries the start of a long report; the file's path tells where the rest is.
constexpr std::size_t kMailedReportLength = 6000;

// Binary mode keeps the bytes as written. A file that cannot be opened gives an empty string, not
// an error.
std::string readReport(const fs::path& report) {
    std::ifstream in(report, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Not offered again, whatever the user does with the mail.
void markOffered(const fs::path& folder) {
    // Every pending report in the folder is renamed, not just the one presented, so older ones are
    // not offered one by one at later launches: with a.crash and b.crash present, both become
    // .offered. An error while listing ends the loop; a failed rename is ignored, and that file
    // stays pending.
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (entry->path().extension() != ov::kCrashReportExtension)
            continue;
        fs::path offered = entry->path();
        offered.replace_extension(".offered");
        std::error_code ignored;
        fs::rename(entry->path(), offered, ignored);
    }
}

void presentCrashReport(const fs::path& report, const QString& who) {
    // The text must be read before markOffered, which renames the file away from this path.
    // Marking comes before the alert, so quitting while it is open does not bring the report back.
    const std::string text = readReport(report);
    markOffered(report.parent_path());
    ov::Alert alert;
    alert.style = ov::AlertStyle::warning;
    alert.text = QStringLiteral("%1 quit unexpectedly.").arg(who);
    alert.informativeText =
        QStringLiteral(
            "A crash report was saved in \u201C%1\u201D. Email it to support so that the "
            "problem can be fixed.")
            .arg(QString::fromStdString(report.string()));
    alert.buttons = {QStringLiteral("Email Support")};
    ov::OVError crash("Crash", 0, (who + QStringLiteral(" quit unexpectedly.")).toStdString(),
                      report.string());
    // The excerpt travels as the failure reason, which rewriteErrorTexts folds into the recovery
    // suggestion, and so into the mail's body.
    crash.setFailureReason(text.substr(0, kMailedReportLength));
    ov::Dialogs::shared().runAlert(nullptr, alert, [crash](int) {
        const QUrl url = supportEmailURL(ov::Bundle::main(), crash);
        if (!url.isEmpty())
            ov::Workspace::shared().openURL(url);
    });
}

void checkCommandLineToolCrash() {
    ov::UserDefaults& defaults = ov::UserDefaults::standard();
    // The first check only sets the starting point.
    if (!defaults.object(CrashReports::kToolCrashCheckDateKey)) {
        defaults.set(CrashReports::kToolCrashCheckDateKey,
                     ov::PlistValue(std::chrono::system_clock::now()));
        // Reports already there at this first check are neither shown nor renamed, so the next
        // launch can still find them.
        return;
    }
    const std::optional<fs::path> report =
        CrashReports::latestCrashReport(ov::crashReportsFolder(CrashReports::kToolIdentifier));
    if (!report)
        return;
    // A crash of the tool of this very version is already known to this version's support.
    const std::optional<std::string> version = ov::Bundle::main().bundleVersion();
    // Returning here leaves the report pending, so it is looked at again at each launch and can be
    // offered once the application's version differs. Without a bundle version the comparison is
    // skipped and the report is offered.
    if (version && CrashReports::isFromVersion(readReport(*report), *version))
        return;
    presentCrashReport(*report, QStringLiteral("The cratewright command-line tool"));
}

} // namespace

void CrashReports::installWriter() {
    const ov::Bundle& bundle = ov::Bundle::main();
    const std::string identifier =
        bundle.bundleIdentifier().value_or("com.orvanegroup.cratewright");
    const std::string header = std::string("Process: ") + kApplicationName +
                               "\nIdentifier: " + identifier +
                               "\nVersion: " + bundle.bundleVersion().value_or("?") +
                               "\nShort Version: " + bundle.bundleShortVersion().value_or("?") +
                               "\n" + systemProfileText() + "\n";
    if (!ov::installCrashReportWriter(ov::crashReportsFolder(identifier), kApplicationName, header))
        OVLog(2, "Crash reports cannot be written into %s",
              ov::crashReportsFolder(identifier).c_str());
}

void CrashReports::offerPendingReports() {
    if (ov::UserDefaults::standard().boolean(kShouldSubmitCrashesKey)) {
        if (const auto identifier = ov::Bundle::main().bundleIdentifier()) {
            if (const auto report = latestCrashReport(ov::crashReportsFolder(*identifier)))
                presentCrashReport(*report, QString::fromLatin1(kApplicationName));
        }
    }
    checkCommandLineToolCrash();
}

std::optional<fs::path> CrashReports::latestCrashReport(const fs::path& folder) {
    std::vector<fs::path> reports = UpdateHookup::pendingCrashReports(folder);
    if (reports.empty())
        return std::nullopt;
    // Taking the last entry relies on pendingCrashReports listing the oldest first.
    return reports.back();
}

bool CrashReports::isFromVersion(const std::string& crashLog, const std::string& bundleVersion) {
    // Multiline lets ^ and $ match at each line, so "Short Version: 7" is passed over while
    // "Version: 412" captures 412. The value must be word characters up to the line's end:
    // "Version: 4.1" does not match.
    static const std::regex versionLine(R"(^Version:\s+(\w+)$)", std::regex::multiline);
    std::smatch match;
    if (!std::regex_search(crashLog, match, versionLine))
        return false;
    return match[1].str() == bundleVersion;
}

} // namespace cw
