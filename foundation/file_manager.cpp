/*
 * Answers questions about items on disk (existence, size, content type, containment), finds free
 * or valid file names, and moves items to the Trash. The methods keep no state between calls, so
 * each answer describes the file system at the moment it was asked. trashItem() and
 * isFileInTrash() are tied together by the same "Trash" folder with its "files" subfolder, so what
 * one moves the other recognises. These two report a failed system call as an OVError carrying the
 * errno value, while the existence and size queries fold failures into their result.
 */
#include "foundation/file_manager.h"

#include "foundation/file_descriptor.h"
#include "foundation/file_path.h"
#include "foundation/standard_paths.h"
#include "foundation/unicode_text.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ov {

namespace {

// Judges by the name alone, without touching the disk.
bool isPackageFolderName(const std::string& name) {
    const std::filesystem::path path(name);
    std::string extension = path.extension().string();
    // extension() includes the dot, so this rejects both no extension and a lone dot, as in
    // "Name."; substr(1) below then always has something to return.
    if (extension.size() < 2)
        return false;
    const auto type = ContentType::withFilenameExtension(extension.substr(1));
    return type && type->isDirectoryType() &&
           (type->conforms(ContentType::package()) || type->conforms(ContentType::bundle()));
}

// Adds the sizes of everything below the open folder.
void addFolderSizes(FileDescriptor folder, std::int64_t& total) {
    // On success the stream owns the descriptor, which is why it is released just after. On
    // failure `folder` still owns it and closes it on return, and the total stays as it was.
    DIR* dir = ::fdopendir(folder.get());
    if (!dir)
        return;
    (void)folder.release(); // closedir() closes it now
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat info {};
        // Looked up relative to the open folder, without following links: a link counts with its
        // own size, and one that points back up the tree cannot cause an endless walk. An entry
        // that cannot be examined is left out of the sum.
        if (::fstatat(::dirfd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISDIR(info.st_mode)) {
            total += info.st_size;
            continue;
        }
        // A bundle counts as one item, and a folder has no size of its own.
        if (isPackageFolderName(name))
            continue;
        // O_NOFOLLOW and O_DIRECTORY make this fail if the entry has been replaced by a link or a
        // file since it was examined. Each level of the recursion keeps one folder open.
        FileDescriptor child(
            ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (child.isOpen())
            addFolderSizes(std::move(child), total);
    }
    ::closedir(dir);
}

bool isInside(const std::filesystem::path& item, const std::filesystem::path& folder) {
    const FilePath itemPath(item.native());
    const FilePath folderPath(folder.native());
    const auto& a = itemPath.components();
    const auto& b = folderPath.components();
    // Compares whole components, so "/a/bc" is not inside "/a/b". The size test is strict, so a
    // folder is not inside itself, and it also keeps std::equal from reading past the end of the
    // shorter list.
    return a.size() > b.size() && std::equal(b.begin(), b.end(), a.begin());
}

std::filesystem::path canonicalOrSelf(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path result = std::filesystem::canonical(path, error);
    // canonical() needs an existing path; for a Trash folder that was never created, the path is
    // used as given.
    return error ? path : result;
}

} // namespace

FileManager::FileExistsType FileManager::fileExisting(std::string_view atPath) {
    struct stat info {};
    // stat follows links, so a dangling link counts as not existing, as does an item whose path
    // cannot be searched. Everything that exists and is not a folder, devices included, is
    // reported as regular.
    if (::stat(std::string(atPath).c_str(), &info) != 0)
        return FileExistsType::doesNotExist;
    return S_ISDIR(info.st_mode) ? FileExistsType::directory : FileExistsType::regular;
}

std::optional<std::int64_t> FileManager::totalFileSizeOfURL(const std::filesystem::path& url) {
    struct stat info {};
    // A missing item has size 0; nullopt is kept for a folder that exists but cannot be opened.
    if (::stat(url.c_str(), &info) != 0)
        return 0;
    if (!S_ISDIR(info.st_mode))
        return static_cast<std::int64_t>(info.st_size);
    FileDescriptor folder(::open(url.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen())
        return std::nullopt;
    std::int64_t total = 0;
    addFolderSizes(std::move(folder), total);
    return total;
}

std::filesystem::path
FileManager::uniqueURLForFileWithDesiredURL(const std::filesystem::path& url) {
    struct stat info {};
    // lstat: a dangling link is an item too, and writing through it would land elsewhere.
    auto exists = [&info](const std::filesystem::path& path) {
        return ::lstat(path.c_str(), &info) == 0;
    };
    if (!exists(url))
        return url;
    const std::filesystem::path folder = url.parent_path();
    const std::string last = url.filename().string();
    const size_t dot = last.rfind('.');
    // The dot must have text on both sides to start an extension, so ".profile" and "name." are
    // kept whole. "a.tar.gz" splits at its last dot and gives "a.tar 2.gz".
    const bool hasExtension = dot != std::string::npos && dot > 0 && dot + 1 < last.size();
    const std::string baseName = hasExtension ? last.substr(0, dot) : last;
    const std::string extension = hasExtension ? last.substr(dot + 1) : std::string();
    // Numbering starts at 2, since the unnumbered name counts as the first. The name is only
    // checked, not created.
    for (unsigned long long number = 2;; ++number) {
        std::string name = baseName + " " + std::to_string(number);
        if (!extension.empty())
            name += "." + extension;
        const std::filesystem::path candidate = folder / name;
        if (!exists(candidate))
            return candidate;
    }
}

std::string FileManager::uniquePathForFileWithDesiredPath(std::string_view path) {
    return uniqueURLForFileWithDesiredURL(std::filesystem::path(path)).string();
}

std::filesystem::path FileManager::trashItem(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    const fs::path absolute = fs::absolute(path);
    const fs::path trash = applicationSupportFolder("Trash");
    std::error_code error;
    // Errors are not examined here: if a folder is still missing, opening the record below fails
    // and reports the reason.
    fs::create_directories(trash / "files", error);
    fs::create_directories(trash / "info", error);
    const auto fail = [&](int code) -> OVError {
        return OVError(kFileManagerErrorDomain, code,
                       "'" + absolute.string() +
                           "' could not be moved to the Trash: " + std::strerror(code));
    };
    // The record is made first and exclusively: it reserves the name.
    std::string name = absolute.filename().string();
    fs::path info;
    FileDescriptor record;
    // O_EXCL makes creating the record the test for a free name, so two processes cannot both
    // obtain it. Only EEXIST leads to another try: "a.txt", then "a.txt.2", then "a.txt.3"; any
    // other error would repeat forever and is thrown.
    for (int n = 1; !record.isOpen(); ++n) {
        const std::string candidate = n == 1 ? name : name + "." + std::to_string(n);
        info = trash / "info" / (candidate + ".trashinfo");
        record =
            FileDescriptor(::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!record.isOpen() && errno != EEXIST)
            throw fail(errno);
        if (record.isOpen())
            name = candidate;
    }
    char date[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    std::string escaped;
    // Bytes are taken as unsigned because isalnum is undefined for negative values. Each byte
    // outside the plain set becomes a percent sign and two hex digits: a space gives %20, and the
    // two UTF-8 bytes of "é" give %C3%A9.
    for (unsigned char c : absolute.string()) {
        if (std::isalnum(c) || std::strchr("/-_.~", c)) {
            escaped += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            escaped += hex;
        }
    }
    const std::string text = "[Trash Info]\nPath=" + escaped + "\nDeletionDate=" + date + "\n";
    // A short write counts as failure, so an item is not moved without a complete record of where
    // it came from.
    const bool written =
        ::write(record.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
    record.reset();
    const fs::path destination = trash / "files" / name;
    // The move is a rename, which works only within one file system; elsewhere it fails and the
    // item stays where it was.
    if (!written || ::rename(absolute.c_str(), destination.c_str()) != 0) {
        // errno is read before the record is removed, because that removal may change it. A failed
        // or short write is reported as EIO.
        const int code = written ? errno : EIO;
        fs::remove(info, error);
        throw fail(code);
    }
    return destination;
}

bool FileManager::isFileInTrash(std::string_view path) {
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path));
    struct stat info {};
    if (::lstat(absolute.c_str(), &info) != 0) {
        // Saved first, since building the message may change errno.
        const int error = errno;
        throw OVError(kFileManagerErrorDomain, error,
                      std::string("cannot tell whether it is in the Trash: ") +
                          std::strerror(error),
                      absolute.string());
    }
    // The item's folder is resolved; the item itself is not, so a link in the Trash is in it.
    const std::filesystem::path item =
        canonicalOrSelf(absolute.parent_path()) / absolute.filename();

    std::vector<std::filesystem::path> trashes{applicationSupportFolder("Trash") / "files"};
    // The top of the item's volume: the highest folder above it on the same device.
    std::filesystem::path top = item.parent_path();
    // Climbs while the parent is on the item's device. For "/mnt/usb/a/b.txt" with a volume
    // mounted at "/mnt/usb", it moves from "/mnt/usb/a" to "/mnt/usb" and stops there, because
    // "/mnt" is on another device.
    for (std::filesystem::path up = top.parent_path(); up != top; up = up.parent_path()) {
        struct stat upInfo {};
        if (::stat(up.c_str(), &upInfo) != 0 || upInfo.st_dev != info.st_dev)
            break;
        top = up;
        if (up == up.root_path())
            break;
    }
    const std::string uid = std::to_string(::getuid());
    // A volume may hold one shared folder with a subfolder per user, or one folder per user; for
    // user 1000 these are ".Trash/1000" and ".Trash-1000".
    trashes.push_back(top / ".Trash" / uid / "files");
    trashes.push_back(top / (".Trash-" + uid) / "files");
    for (const std::filesystem::path& trash : trashes) {
        // The Trash path is resolved like the item's folder above; otherwise a link in either path
        // would make equal places look different.
        if (isInside(item, canonicalOrSelf(trash)))
            return true;
    }
    return false;
}

bool FileManager::fileURL(const std::filesystem::path& url,
                          const std::filesystem::path& descendsFrom) {
    std::error_code error;
    const FilePath item(std::filesystem::absolute(url, error).native());
    const FilePath folder(std::filesystem::absolute(descendsFrom, error).native());
    const auto& a = item.components();
    const auto& b = folder.components();
    // Unlike isInside(), this accepts equal paths, so a folder descends from itself. Links are not
    // resolved: the answer rests on the paths as written, once made absolute.
    return a.size() >= b.size() && std::equal(b.begin(), b.end(), a.begin());
}

std::optional<ContentType> FileManager::contentType(const std::filesystem::path& of) {
    // The qualifier is needed: without it the name would find this member and call itself.
    return ov::contentType(of);
}

std::optional<std::string> FileManager::validatedFileName(std::string_view name) {
    constexpr size_t kMaxBytes = 255;
    // Decomposed first, because decomposition can lengthen the text and the limit must apply to
    // the bytes of the final form.
    const std::string decomposed = decomposedCanonically(name);
    std::string result;
    const auto* bytes = reinterpret_cast<const uint8_t*>(decomposed.data());
    const int32_t length = static_cast<int32_t>(decomposed.size());
    int32_t offset = 0;
    while (offset < length) {
        UChar32 c = 0;
        U8_NEXT(bytes, offset, length, c);
        if (c < 0)
            c = 0xFFFD; // cannot happen after ICU has re-encoded the text
        const int8_t type = u_charType(c);
        // Drops invisible characters such as line breaks and zero-width joiners. A name made only
        // of these gives an empty string, not nullopt.
        if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR)
            continue;
        // A slash would split the name into two path components.
        if (c == '/')
            c = ':';
        const size_t width = static_cast<size_t>(U8_LENGTH(c));
        // Stops before a character that does not fit whole, so no UTF-8 sequence is cut: after 254
        // bytes a two-byte character would make 256, and the name ends at 254.
        if (result.size() + width > kMaxBytes)
            break;
        char encoded[4];
        int32_t used = 0;
        U8_APPEND_UNSAFE(encoded, used, c);
        result.append(encoded, static_cast<size_t>(used));
    }
    return result;
}

// Kept out of line and given a side effect the optimizer must respect, so it stays a real
// function a debugger can stop in.
__attribute__((noinline)) void breakpoint() {
    asm volatile("");
}

} // namespace ov
