#include "update/update_unarchiver.h"

#include "foundation/bundle.h"
#include "foundation/file_descriptor.h"
#include "foundation/localized.h"
#include "foundation/main_queue.h"
#include "logging/ov_log.h"
#include "update/update_error.h"
#include "update/update_host.h"
#include "update/version_comparison.h"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ov {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kChunkSize = 32768;

enum class Format { zip, tar };

struct ArchiveType {
    Format format;
};

std::string lowered(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::optional<ArchiveType> typeOf(const fs::path& archive) {
    const std::string name = lowered(archive.filename().string());
    if (name.ends_with(".zip"))
        return ArchiveType{Format::zip};
    for (const char* suffix : {".tgz", ".tar.gz", ".tbz", ".tar.bz", ".tar"}) {
        if (name.ends_with(suffix))
            return ArchiveType{Format::tar};
    }
    return std::nullopt;
}

OVError unarchivingError(const std::string& reason) {
    return OVUpdateMakeError(
        localized("The update could not be unarchived.", "unarchive error"), reason,
        localized("You can always download the latest version from the website, but try "
                  "quitting and relaunching the application first.",
                  "unarchive error"));
}

// A relative path whose every component stays inside the folder it is unpacked into.
bool isContainedRelativePath(const std::string& path) {
    if (path.empty() || path.front() == '/')
        return false;
    for (const auto& component : fs::path(path)) {
        if (component == "..")
            return false;
    }
    return true;
}

// A symbolic link at `entryPath` whose target, read from the link's own folder, stays inside the
// destination.
bool isContainedLinkTarget(const std::string& entryPath, const std::string& target) {
    if (target.empty() || target.front() == '/')
        return false;
    int depth = 0;
    for (const auto& component : fs::path(entryPath).parent_path()) {
        if (component != "." && !component.empty())
            ++depth;
    }
    for (const auto& component : fs::path(target)) {
        if (component == "..") {
            if (--depth < 0)
                return false;
        } else if (component != "." && !component.empty()) {
            ++depth;
        }
    }
    return true;
}

struct ReadState {
    int fd = -1;
    std::vector<char> buffer = std::vector<char>(kChunkSize);
    OVUpdateUnarchiver::ProgressHandler progress;
};

std::mutex gProgressMutex;
std::chrono::steady_clock::time_point gLastUnarchiveProgress; // shared by all unarchivings

la_ssize_t readChunk(struct archive* archive, void* user, const void** block) {
    auto* state = static_cast<ReadState*>(user);
    ssize_t count;
    do {
        count = ::read(state->fd, state->buffer.data(), state->buffer.size());
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        archive_set_error(archive, errno, "Reading the archive failed");
        return -1;
    }
    *block = state->buffer.data();
    if (state->progress) {
        std::lock_guard lock(gProgressMutex);
        OVUpdateAllowOnceEvery([&] { MainQueue::post(state->progress); }, &gLastUnarchiveProgress,
                               std::chrono::milliseconds(100));
    }
    return count;
}

la_int64_t seekTo(struct archive*, void* user, la_int64_t offset, int whence) {
    auto* state = static_cast<ReadState*>(user);
    const off_t position = ::lseek(state->fd, static_cast<off_t>(offset), whence);
    return position < 0 ? ARCHIVE_FATAL : static_cast<la_int64_t>(position);
}

struct ReaderCloser {
    void operator()(struct archive* archive) const { archive_read_free(archive); }
};
struct WriterCloser {
    void operator()(struct archive* archive) const { archive_write_free(archive); }
};

// Unpacks every entry below `staging`; a failure reason, or none.
std::optional<std::string> extract(const fs::path& archivePath, ArchiveType type,
                                   const fs::path& staging,
                                   OVUpdateUnarchiver::ProgressHandler progress) {
    ReadState state;
    state.progress = std::move(progress);
    OVLog(5, "%s", "OVUpdate: Unarchiving: opening the file");
    state.fd = ::open(archivePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (state.fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return localized("Could not open the archive. File does not exist at path %s",
                             "unarchive error", archivePath.c_str());
        return localized("Could not open the archive. %s (%d)", "unarchive error",
                         std::strerror(error), error);
    }
    const FileDescriptor closer(state.fd);

    std::unique_ptr<struct archive, ReaderCloser> reader(archive_read_new());
    std::unique_ptr<struct archive, WriterCloser> writer(archive_write_disk_new());
    if (!reader || !writer)
        return localized("The archive reader could not be started.", "unarchive error");
    if (type.format == Format::zip) {
        // The central directory holds the modes and links; the entries' own headers do not.
        archive_read_support_format_zip_seekable(reader.get());
    } else {
        archive_read_support_format_tar(reader.get());
        archive_read_support_filter_gzip(reader.get());
        archive_read_support_filter_bzip2(reader.get());
    }
    // Entry paths are rewritten below the staging folder, so they are absolute by the time they
    // are written; they were checked for absolute paths and ".." before that.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                     ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                     ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    archive_read_set_read_callback(reader.get(), readChunk);
    archive_read_set_seek_callback(reader.get(), seekTo);
    archive_read_set_callback_data(reader.get(), &state);
    if (archive_read_open1(reader.get()) != ARCHIVE_OK)
        return localized("An error occurred while reading from the archive %s.", "unarchive error",
                         archive_error_string(reader.get()));

    for (;;) {
        struct archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_WARN)
            return localized("An error occurred while reading from the archive %s.",
                             "unarchive error", archive_error_string(reader.get()));
        const char* name = archive_entry_pathname(entry);
        const std::string path = name ? name : "";
        if (!isContainedRelativePath(path))
            return localized("The archive holds an item outside its folder: %s", "unarchive error",
                             path.c_str());
        if (archive_entry_filetype(entry) == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            if (!target || !isContainedLinkTarget(path, target))
                return localized("The archive holds a link that points outside its folder: %s",
                                 "unarchive error", path.c_str());
        }
        if (const char* hardlink = archive_entry_hardlink(entry)) {
            if (!isContainedRelativePath(hardlink))
                return localized("The archive holds a link that points outside its folder: %s",
                                 "unarchive error", path.c_str());
            archive_entry_set_hardlink(entry, (staging / hardlink).c_str());
        }
        const auto filetype = archive_entry_filetype(entry);
        if (filetype != AE_IFREG && filetype != AE_IFDIR && filetype != AE_IFLNK)
            return localized("The archive holds an item that is not a file, folder or link: %s",
                             "unarchive error", path.c_str());
        archive_entry_set_pathname(entry, (staging / path).c_str());
        // No set-id bits and nothing writable by others in what will be run.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
        if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN)
            return localized("The item %s could not be unpacked: %s", "unarchive error",
                             path.c_str(), archive_error_string(writer.get()));
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int data;
        while ((data = archive_read_data_block(reader.get(), &block, &size, &offset)) ==
               ARCHIVE_OK) {
            if (archive_write_data_block(writer.get(), block, size, offset) < ARCHIVE_WARN)
                return localized("The item %s could not be unpacked: %s", "unarchive error",
                                 path.c_str(), archive_error_string(writer.get()));
        }
        if (data != ARCHIVE_EOF)
            return localized("An error occurred while reading from the archive %s.",
                             "unarchive error", archive_error_string(reader.get()));
        if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN)
            return localized("The item %s could not be unpacked: %s", "unarchive error",
                             path.c_str(), archive_error_string(writer.get()));
    }
    if (archive_write_close(writer.get()) < ARCHIVE_WARN)
        return localized("The unpacked items could not be finished: %s", "unarchive error",
                         archive_error_string(writer.get()));
    return std::nullopt;
}

// Unpacks, moves the items into the destination and finds the application; on failure removes
// everything it made.
void run(const fs::path& archive, const std::string& bundleIdentifier,
         const OVUpdateUnarchiver::ProgressHandler& progress,
         const OVUpdateUnarchiver::CompletionHandler& completion, ArchiveType type) {
    std::optional<fs::path> application;
    std::optional<std::string> reason;
    std::error_code error;
    const fs::path destination = fs::canonical(archive.parent_path(), error);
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
        reason = extract(archive, type, staging, progress);
    }
    std::vector<fs::path> moved;
    if (!reason) {
        for (const auto& entry : fs::directory_iterator(staging, error)) {
            const fs::path target = destination / entry.path().filename();
            if (target == destination / archive.filename() ||
                target == fs::path(destination / archive.filename()).string() + ".sha256") {
                reason = localized("The archive holds an item named like the archive itself.",
                                   "unarchive error");
                break;
            }
            fs::remove_all(target, error);
            fs::rename(entry.path(), target, error);
            if (error) {
                reason = localized("The unpacked item %s could not be moved: %s", "unarchive error",
                                   target.c_str(), error.message().c_str());
                break;
            }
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
    const auto type = typeOf(archive);
    if (!type) {
        OVLog(5, "%s", "OVUpdate: Unarchiving could not happen. Unknown type.");
        const OVError error = unarchivingError(
            localized("The archive is not of a known type (zip, tar, tar.gz, tgz, tar.bz or tbz).",
                      "unarchive error"));
        MainQueue::post([completion, error] { completion(std::nullopt, error); });
        return;
    }
    std::thread([archive, bundleIdentifier = std::move(bundleIdentifier),
                 progress = std::move(progress), completion = std::move(completion), type] {
        run(archive, bundleIdentifier, progress, completion, *type);
    }).detach();
}

std::optional<fs::path>
OVUpdateUnarchiver::findUnarchivedApplicationInDirectory(const fs::path& folder,
                                                         const std::string& bundleIdentifier) {
    std::vector<fs::path> items;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        items.push_back(entry.path());
    std::sort(items.begin(), items.end());
    for (const fs::path& item : items) {
        if (!fs::is_directory(fs::symlink_status(item, error)) ||
            !fs::is_regular_file(item / "Contents/Info.plist", error))
            continue;
        try {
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
