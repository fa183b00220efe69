/*
 * Turns a downloaded archive into an application beside it. The public call picks the format from
 * the file name and hands the work to a background queue, where run() makes a staging folder,
 * unpacks through extract(), moves the items into the archive's folder, searches for the
 * application and clears up, in that order. A failing step fills one reason text; the later steps
 * then skip themselves and the clean-up deletes what was moved. The outcome goes to the main queue
 * as either an application path or an error.
 */
#include "update/update_unarchiver.h"

#include "foundation/bundle.h"
#include "foundation/file_descriptor.h"
#include "foundation/localized.h"
#include "foundation/main_queue.h"
#include "logging/ov_log.h"
#include "update/background_queues.h"
#include "update/unpack/archive_unpacker.h"
#include "update/update_error.h"
#include "update/update_host.h"
#include "update/version_comparison.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ov {

namespace {

namespace fs = std::filesystem;

using cw::update::ArchiveFormat;
using cw::update::UnpackError;

OVError unarchivingError(const std::string& reason) {
    return OVUpdateMakeError(
        localized("The update could not be unarchived.", "unarchive error"), reason,
        localized("You can always download the latest version from the website, but try "
                  "quitting and relaunching the application first.",
                  "unarchive error"));
}

// The unpacker's refusal in the user's language.
std::string describe(const UnpackError& error) {
    const char* subject = error.subject().c_str();
    switch (error.kind()) {
    case UnpackError::Kind::unreadable:
        return localized("An error occurred while reading from the archive %s.", "unarchive error",
                         subject);
    case UnpackError::Kind::outside:
        return localized("The archive holds an item outside its folder: %s", "unarchive error",
                         subject);
    case UnpackError::Kind::linkOutside:
        return localized("The archive holds a link that points outside its folder: %s",
                         "unarchive error", subject);
    case UnpackError::Kind::notAllowed:
        return localized("The archive holds an item that is not a file, folder or link: %s",
                         "unarchive error", subject);
    case UnpackError::Kind::reserved:
        return localized("The archive holds an item named like the archive itself.",
                         "unarchive error");
    // Kinds without a sentence of their own leave the switch for the general text below, which
    // adds the unpacker's own what().
    case UnpackError::Kind::unwritable:
    case UnpackError::Kind::stopped:
        break;
    }
    return localized("The item %s could not be unpacked: %s", "unarchive error", subject,
                     error.what());
}

std::mutex gProgressMutex;
std::chrono::steady_clock::time_point gLastUnarchiveProgress; // shared by all unarchivings

// Unpacks every entry below `staging`; a failure reason, or none.
std::optional<std::string> extract(const fs::path& archivePath, ArchiveFormat format,
                                   const fs::path& staging,
                                   const OVUpdateUnarchiver::ProgressHandler& progress) {
    OVLog(5, "%s", "OVUpdate: Unarchiving: opening the file");
    const FileDescriptor archive(::open(archivePath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!archive.isOpen()) {
        const int error = errno;
        if (error == ENOENT)
            return localized("Could not open the archive. File does not exist at path %s",
                             "unarchive error", archivePath.c_str());
        return localized("Could not open the archive. %s (%d)", "unarchive error",
                         std::strerror(error), error);
    }
    // The open fails if the staging path is a link or not a folder. The unpacker then works from
    // this descriptor, so replacing the path later does not redirect it.
    const FileDescriptor destination(
        ::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!destination.isOpen())
        return localized("The unpacking folder could not be made: %s", "unarchive error",
                         std::strerror(errno));
    const std::string name = archivePath.filename().string();
    cw::update::UnpackOptions options;
    // The unpacked items move next to the archive; none may take its place or its sidecars'.
    options.reservedNames = {name, name + ".sig", name + ".sha256"};
    if (progress) {
        // Posts the handler to the main queue with a spacing of 100 ms taken from the shared time,
        // so two archives unpacking together draw on one allowance. The handler can be captured by
        // reference because the unpacker is a temporary that is gone before extract() returns.
        options.progress = [&progress] {
            std::lock_guard lock(gProgressMutex);
            OVUpdateAllowOnceEvery([&] { MainQueue::post(progress); }, &gLastUnarchiveProgress,
                                   std::chrono::milliseconds(100));
        };
    }
    try {
        cw::update::ArchiveUnpacker(destination.get(), std::move(options))
            .unpackFile(archive.get(), format);
    } catch (const UnpackError& error) {
        return describe(error);
    }
    return std::nullopt;
}

// Unpacks, moves the items into the destination and finds the application; on failure removes
// everything it made.
void run(const fs::path& archive, const std::string& bundleIdentifier,
         const OVUpdateUnarchiver::ProgressHandler& progress,
         const OVUpdateUnarchiver::CompletionHandler& completion, ArchiveFormat format) {
    std::optional<fs::path> application;
    std::optional<std::string> reason;
    std::error_code error;
    const fs::path destination = fs::canonical(archive.parent_path(), error);
    // Staging lies inside the destination because rename cannot cross to another file system.
    // mkdtemp writes the final name over the X's in this string, which is why it is not const. If
    // canonical() failed, the first branch below is taken before this text is used.
    std::string stagingTemplate = (destination / ".unarchive-XXXXXX").string();
    fs::path staging;
    if (error) {
        reason = localized("Could not open the archive. File does not exist at path %s",
                           "unarchive error", archive.c_str());
    } else if (!::mkdtemp(stagingTemplate.data())) {
        reason = localized("The unpacking folder could not be made: %s", "unarchive error",
                           std::strerror(errno));
    } else {
        staging = stagingTemplate;
        reason = extract(archive, format, staging, progress);
    }
    std::vector<fs::path> moved;
    if (!reason) {
        for (const auto& entry : fs::directory_iterator(staging, error)) {
            const fs::path target = destination / entry.path().filename();
            // rename cannot replace a folder that has content, such as an Example.app left by an
            // earlier unpacking, so the old item goes first. This deletion is also why the
            // archive's own names are reserved: an item called like the archive would delete it
            // here.
            fs::remove_all(target, error);
            fs::rename(entry.path(), target, error);
            if (error) {
                reason = localized("The unpacked item %s could not be moved: %s", "unarchive error",
                                   target.c_str(), error.message().c_str());
                break;
            }
            // Listed after its rename succeeded: if the third of three items fails, the first two
            // are here and get deleted below.
            moved.push_back(target);
        }
    }
    if (!reason) {
        application =
            OVUpdateUnarchiver::findUnarchivedApplicationInDirectory(destination, bundleIdentifier);
        if (!application)
            reason = localized("Could not find the unarchived application.", "unarchive error");
    }
    if (!staging.empty())
        fs::remove_all(staging, error);
    std::optional<OVError> failure;
    if (reason) {
        for (const fs::path& item : moved)
            fs::remove_all(item, error);
        application.reset();
        OVLog(5, "OVUpdate: Unarchiving failed... %s", reason->c_str());
        failure = unarchivingError(*reason);
    }
    // Captures copies, since the references given to run() may end with the background task.
    // Exactly one of the two values is set. The handler is not tested first, so callers must pass
    // one; calling an empty std::function throws.
    MainQueue::post([completion, application, failure] { completion(application, failure); });
}

} // namespace

void OVUpdateUnarchiver::unarchive(const fs::path& archive, ProgressHandler progress,
                                   CompletionHandler completion) {
    unarchive(archive, OVUpdateHost::host().bundle().bundleIdentifier().value_or(""),
              std::move(progress), std::move(completion));
}

void OVUpdateUnarchiver::unarchive(const fs::path& archive, std::string bundleIdentifier,
                                   ProgressHandler progress, CompletionHandler completion) {
    OVLog(5, "OVUpdate: Unarchive %s", archive.c_str());
    // Judged by the file name alone, before anything is opened; a renamed archive is refused or
    // unpacked as what its name says.
    const auto format = cw::update::archiveFormatOf(archive.filename().string());
    if (!format) {
        OVLog(5, "%s", "OVUpdate: Unarchiving could not happen. Unknown type.");
        const OVError error = unarchivingError(
            localized("The archive is not of a known type (zip, tar, tar.gz, tgz, tar.bz or tbz).",
                      "unarchive error"));
        MainQueue::post([completion, error] { completion(std::nullopt, error); });
        return;
    }
    updateUnarchiveQueue().async(
        [archive, bundleIdentifier = std::move(bundleIdentifier), progress = std::move(progress),
         completion = std::move(completion),
         format] { run(archive, bundleIdentifier, progress, completion, *format); });
}

std::optional<fs::path>
OVUpdateUnarchiver::findUnarchivedApplicationInDirectory(const fs::path& folder,
                                                         const std::string& bundleIdentifier) {
    std::vector<fs::path> items;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        items.push_back(entry.path());
    // Directory order is unspecified; sorting makes the choice repeatable when two bundles carry
    // the same identifier.
    std::sort(items.begin(), items.end());
    for (const fs::path& item : items) {
        // symlink_status does not follow links, so a link to a bundle is passed over even when its
        // target would match.
        if (!fs::is_directory(fs::symlink_status(item, error)) ||
            !fs::is_regular_file(item / "Contents/Info.plist", error))
            continue;
        try {
            // A host without an identifier arrives as an empty string; the second test keeps it
            // from matching a bundle whose identifier is also empty, and the search ends with no
            // application.
            if (Bundle::atPath(item).bundleIdentifier() == bundleIdentifier &&
                !bundleIdentifier.empty())
                return item;
        } catch (const OVError&) {
            // Not a readable bundle: not the application.
        }
    }
    return std::nullopt;
}

} // namespace ov
