/*
 * Turns entries into a stream of odc headers, names and data, passed to the sink piece by piece so
 * that the archive is never held in memory. The entry calls and finish() share one State and go
 * through runGuarded(), which refuses calls after finish() and repeats an earlier failure. A
 * file's data must come between beginFile() and endFile() and match the announced size exactly,
 * because the header holding that size has already gone out. writeCpioTree() walks a folder
 * through open descriptors, feeds what it finds to the writer and ends with finish().
 */
#include "platform/pkg/cpio_writer.h"

#include "foundation/file_descriptor.h"
#include "platform/pkg/failure_guard.h"
#include "platform/pkg/pkg_error.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace cw::pkg {

namespace {

// odc fields are fixed-width octal; inodes wrap within their six digits (entries are not hard
// links, so a repeated inode number with nlink 1 means nothing to extractors).
constexpr std::uint64_t kMaxSixDigits = 0777777;
constexpr std::uint64_t kMaxElevenDigits = 077777777777;
constexpr std::size_t kMaxNameLength = 4096;
constexpr std::size_t kBlock = 512;

// Throws before appending if `value` needs more than `width` octal digits. `width` must be 6 or
// 11: the limits cover just these two, and the buffer holds 11 digits. For 420 and width 6 the
// loop fills from the right with 4, 4, 6 and then zeros, giving "000644".
void appendOctal(std::string& out, std::uint64_t value, int width, const char* field,
                 std::string_view path) {
    std::uint64_t limit = width == 6 ? kMaxSixDigits : kMaxElevenDigits;
    if (value > limit)
        throw PkgError(PkgErrorCode::tooLarge,
                       std::string("the ") + field + " does not fit the cpio header",
                       std::string(path));
    // By hand: a header has eleven fields, and a payload may have hundreds of thousands.
    char buffer[11];
    for (int i = width - 1; i >= 0; --i) {
        buffer[i] = static_cast<char>('0' + (value & 7));
        value >>= 3;
    }
    out.append(buffer, static_cast<std::size_t>(width));
}

} // namespace

struct CpioWriter::State {
    ByteSink sink;
    std::uint64_t written = 0;
    std::uint64_t nextInode = 1;
    FailureGuard guard;
    bool finished = false;
    bool inFile = false;
    // A copy, since write() and endFile() get no path but name the file when the size does not
    // match.
    std::string currentPath;
    std::uint64_t remaining = 0;

    // `written` must count all bytes sent, as finish() derives the padding from it; it grows only
    // after the sink has returned.
    void emit(std::string_view bytes) {
        sink(bytes);
        written += bytes.size();
    }

    // Builds the whole header in `out` and emits it last, so a refused entry sends nothing to the
    // sink. The order and widths are the format itself: six characters of magic, seven six-digit
    // fields, then 11, 6 and 11 digits, 76 bytes before the name.
    void header(std::string_view path, unsigned fullMode, std::uint32_t nlink,
                std::int64_t modificationTime, std::uint64_t size) {
        if (inFile)
            throw PkgError(PkgErrorCode::invalidArgument, "a file is still being written",
                           std::string(path));
        if (path.empty() || path.size() > kMaxNameLength ||
            path.find('\0') != std::string_view::npos)
            throw PkgError(PkgErrorCode::invalidArgument, "bad cpio entry name", std::string(path));
        std::string out = "070707";
        appendOctal(out, 0, 6, "device", path);
        appendOctal(out, nextInode, 6, "inode", path);
        // After 262143 (0777777) comes 1, so the number always fits its field; 0 is left to the
        // trailer.
        nextInode = nextInode >= kMaxSixDigits ? 1 : nextInode + 1;
        appendOctal(out, fullMode, 6, "mode", path);
        appendOctal(out, 0, 6, "owner", path);
        appendOctal(out, 0, 6, "group", path);
        appendOctal(out, nlink, 6, "link count", path);
        appendOctal(out, 0, 6, "device", path);
        // The field has no sign: a time before 1970 is stored as 0 instead of wrapping to a huge
        // unsigned value.
        appendOctal(out, static_cast<std::uint64_t>(std::max<std::int64_t>(modificationTime, 0)),
                    11, "modification time", path);
        // Counts the NUL added below: "." gives 2, and the longest allowed name gives 4097, which
        // still fits.
        appendOctal(out, path.size() + 1, 6, "name size", path);
        if (size > kCpioMaxFileSize)
            throw PkgError(PkgErrorCode::tooLarge,
                           "a file of 8 GiB or more cannot be stored in a cpio (odc) archive",
                           std::string(path));
        appendOctal(out, size, 11, "file size", path);
        out.append(path);
        out.push_back('\0');
        emit(out);
    }
};

CpioWriter::CpioWriter(ByteSink sink) : m_state(std::make_unique<State>()) {
    m_state->sink = std::move(sink);
}

CpioWriter::~CpioWriter() = default;

namespace {

template <typename Function>
void runGuarded(FailureGuard& guard, bool finished, Function&& function) {
    // After a failure the guard's stored error takes precedence over this one. This one is thrown
    // outside guard.run(), so a stray call after finish() is not recorded as a failure of the
    // writer.
    if (finished && !guard.hasFailed())
        throw PkgError(PkgErrorCode::invalidArgument, "the cpio archive is already finished");
    guard.run(std::forward<Function>(function));
}

} // namespace

void CpioWriter::addDirectory(std::string_view path, unsigned mode, std::int64_t modificationTime) {
    runGuarded(m_state->guard, m_state->finished,
               [&] { m_state->header(path, S_IFDIR | (mode & 07777), 2, modificationTime, 0); });
}

void CpioWriter::addSymlink(std::string_view path, std::string_view target, unsigned mode,
                            std::int64_t modificationTime) {
    runGuarded(m_state->guard, m_state->finished, [&] {
        if (target.empty() || target.size() > kMaxNameLength)
            throw PkgError(PkgErrorCode::invalidArgument, "bad symlink target", std::string(path));
        // The target is the entry's data, so its length goes in as the file size, and it is stored
        // without a closing NUL.
        m_state->header(path, S_IFLNK | (mode & 07777), 1, modificationTime, target.size());
        m_state->emit(target);
    });
}

void CpioWriter::beginFile(std::string_view path, unsigned mode, std::int64_t modificationTime,
                           std::uint64_t size) {
    runGuarded(m_state->guard, m_state->finished, [&] {
        m_state->header(path, S_IFREG | (mode & 07777), 1, modificationTime, size);
        m_state->inFile = true;
        m_state->currentPath = path;
        m_state->remaining = size;
    });
}

void CpioWriter::write(std::string_view bytes) {
    runGuarded(m_state->guard, m_state->finished, [&] {
        if (!m_state->inFile)
            throw PkgError(PkgErrorCode::invalidArgument, "write outside beginFile/endFile");
        // Tested before anything is subtracted or emitted, so `remaining` cannot wrap below zero
        // and no surplus bytes go out, which a reader would take for the next header.
        if (bytes.size() > m_state->remaining)
            throw PkgError(PkgErrorCode::invalidArgument, "more data than the file's size",
                           m_state->currentPath);
        m_state->remaining -= bytes.size();
        m_state->emit(bytes);
    });
}

void CpioWriter::endFile() {
    runGuarded(m_state->guard, m_state->finished, [&] {
        if (!m_state->inFile)
            throw PkgError(PkgErrorCode::invalidArgument, "endFile without beginFile");
        // With data missing, a reader would swallow the start of the next header as file content.
        if (m_state->remaining != 0)
            throw PkgError(PkgErrorCode::invalidArgument, "less data than the file's size",
                           m_state->currentPath);
        m_state->inFile = false;
    });
}

void CpioWriter::addFile(std::string_view path, unsigned mode, std::int64_t modificationTime,
                         std::string_view bytes) {
    beginFile(path, mode, modificationTime, bytes.size());
    write(bytes);
    endFile();
}

void CpioWriter::finish() {
    runGuarded(m_state->guard, m_state->finished, [&] {
        State& s = *m_state;
        if (s.inFile)
            throw PkgError(PkgErrorCode::invalidArgument, "a file is still being written",
                           s.currentPath);
        // dev, ino, mode, uid, gid zero; nlink 1; rdev, mtime zero; name size 11; no data.
        const std::string out = "070707" + std::string(6 * 5, '0') + "000001" +
                                std::string(6, '0') + std::string(11, '0') + "000013" +
                                std::string(11, '0') + "TRAILER!!!" + '\0';
        s.emit(out);
        // The trailer is emitted first so that `written` includes it. An archive of nothing but
        // the trailer has 87 bytes and gets 512 - 87 = 425 zeros. The outer modulo gives 0 instead
        // of 512 when the length is already a multiple.
        std::size_t padding = (kBlock - s.written % kBlock) % kBlock;
        s.emit(std::string(padding, '\0'));
        s.finished = true;
    });
}

std::uint64_t CpioWriter::bytesWritten() const {
    return m_state->written;
}

namespace {

struct TreeWalk {
    CpioWriter& writer;
    const CpioTreeOptions& options;

    // The cap applies to a fixed time as well: modificationTime 2000 with latestModificationTime
    // 1500 gives 1500.
    std::int64_t timeOf(const struct stat& info) const {
        const auto time =
            options.modificationTime.value_or(static_cast<std::int64_t>(info.st_mtime));
        return options.latestModificationTime ? std::min(time, *options.latestModificationTime)
                                              : time;
    }

    // The header announces the size found by the earlier fstatat(), so exactly that many bytes are
    // copied: later growth is left out, and shrinkage is an error because the announced size
    // cannot be taken back.
    void addFile(int dirFd, const std::string& name, const std::string& path,
                 const struct stat& info) {
        const ov::FileDescriptor file(
            ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!file.isOpen())
            throwSystemError(errno, "cannot open", path);
        const int fd = file.get();
        const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
        writer.beginFile(path, info.st_mode & 07777, timeOf(info), size);
        std::string buffer(1u << 20, '\0');
        std::uint64_t done = 0;
        while (done < size) {
            std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - done));
            ssize_t got = ::read(fd, buffer.data(), want);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throwSystemError(errno, "cannot read", path);
            if (got == 0)
                throw PkgError(PkgErrorCode::ioFailure, "file shrank while being archived", path);
            writer.write(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
            done += static_cast<std::uint64_t>(got);
        }
        writer.endFile();
    }

    void addFolder(int dirFd, const std::string& path) {
        // closedir() also closes the descriptor beneath the stream, so the stream gets a
        // duplicate: `dirFd` must stay open for the lookups below.
        DIR* dir = ::fdopendir(::dup(dirFd));
        if (dir == nullptr)
            throwSystemError(errno, "cannot read folder", path);
        std::vector<std::string> names;
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(std::move(name));
        }
        ::closedir(dir);
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const std::string childPath = path + "/" + name;
            struct stat info {};
            if (::fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
                throwSystemError(errno, "cannot read", childPath);
            if (S_ISREG(info.st_mode)) {
                addFile(dirFd, name, childPath, info);
            } else if (S_ISLNK(info.st_mode)) {
                // One byte more than addSymlink() accepts: readlinkat() cuts long targets
                // silently, and a cut one then has 4097 bytes and is refused instead of being
                // stored wrong.
                std::string target(4097, '\0');
                ssize_t length = ::readlinkat(dirFd, name.c_str(), target.data(), target.size());
                if (length < 0)
                    throwSystemError(errno, "cannot read symlink", childPath);
                target.resize(static_cast<std::size_t>(length));
                writer.addSymlink(childPath, target, info.st_mode & 07777, timeOf(info));
            } else if (S_ISDIR(info.st_mode)) {
                writer.addDirectory(childPath, info.st_mode & 07777, timeOf(info));
                const ov::FileDescriptor child(
                    ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (!child.isOpen())
                    throwSystemError(errno, "cannot open folder", childPath);
                addFolder(child.get(), childPath);
            } else {
                throw PkgError(PkgErrorCode::invalidArgument,
                               "only files, folders and symlinks can be archived", childPath);
            }
        }
    }
};

} // namespace

void writeCpioTree(const std::filesystem::path& root, CpioWriter& writer,
                   const CpioTreeOptions& options) {
    // No O_NOFOLLOW here: the root itself may be a symlink to a folder, unlike the entries below
    // it.
    const ov::FileDescriptor folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen())
        throwSystemError(errno, "cannot open folder", root.string());
    const int fd = folder.get();
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        throwSystemError(errno, "cannot read", root.string());
    TreeWalk walk{writer, options};
    writer.addDirectory(".", info.st_mode & 07777, walk.timeOf(info));
    // With the root /tmp/p, an error about "./usr/x" is thrown again naming /tmp/p/usr/x; other
    // subjects pass unchanged.
    try {
        walk.addFolder(fd, ".");
    } catch (const PkgError& error) {
        // Name the file inside the tree being archived, not just the relative entry.
        if (error.subject().rfind("./", 0) == 0)
            throw error.withSubject((root / error.subject().substr(2)).string());
        throw;
    }
    // Reached only when the whole walk succeeded, so a failed one leaves the archive without its
    // trailer.
    writer.finish();
}

} // namespace cw::pkg
