// The application's crash reports: its own report writer, installed at start-up, and at the next
// launch the offer of a pending report (of the application, or of the command-line tool) through
// "Email Support", which opens a mail to support holding the report.
//
// Reports live in $XDG_STATE_HOME/<bundle identifier>/crashes, one "<program>-….crash" file each;
// a report that has been offered is renamed to ".offered" and not offered again. The tool writes
// its reports the same way into its own identifier's folder.
//
// Thread rules: GUI thread only. Nothing throws: a folder that cannot be read offers nothing.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace cw {

class CrashReports {
public:
    // When false, the application's own pending report is not offered (the tool's still is).
    static constexpr const char* kShouldSubmitCrashesKey = "OVFeedbackShouldSubmitCrashes";
    // When the tool's reports were first looked for; none until the first launch has run.
    static constexpr const char* kToolCrashCheckDateKey =
        "OVFeedbackLatestCrashCheckDate.cratewright";
    static constexpr const char* kToolIdentifier = "com.orvanegroup.cratewright.tool";

    // Installs the report writer for this process, with the application's versions and the
    // system in each report's header.
    static void installWriter();

    // At launch: the application's newest pending report, then the tool's (see above).
    static void offerPendingReports();

    // The newest report in `folder` not offered yet, or none.
    [[nodiscard]] static std::optional<std::filesystem::path>
    latestCrashReport(const std::filesystem::path& folder);
    // Whether a crash log's first "Version: <word>" line names `bundleVersion`.
    [[nodiscard]] static bool isFromVersion(const std::string& crashLog,
                                            const std::string& bundleVersion);
};

} // namespace cw
