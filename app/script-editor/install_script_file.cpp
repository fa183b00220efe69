/*
 * Turns a requested script name into a single path component and creates that file without ever
 * replacing an existing one. Both creation functions end in createScriptFile(), which filters the
 * name again, opens exclusively, sets the mode, writes and closes. A path that already exists
 * counts as success; other failures become an OVError carrying the errno value.
 */
#include "app/script-editor/install_script_file.h"

#include "foundation/error_builder.h"
#include "foundation/file_descriptor.h"
#include "foundation/ov_error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ov {

namespace {

constexpr mode_t kScriptMode = 0755;

std::string singleFileName(std::string name) {
    for (char& c : name) {
        if (c == '/' || c == '\0')
            c = '_';
    }
    // An empty name would leave the path at the folder, and the dot names mean the folder or its
    // parent: "" becomes "_" and ".." becomes "_..".
    if (name.empty() || name == "." || name == "..")
        name = "_" + name;
    return name;
}

OVError creationError(const std::filesystem::path& path, int error) {
    return OVError(kPOSIXErrorDomain, error,
                   "The script \u201C" + path.filename().string() +
                       "\u201D could not be created: " + std::strerror(error),
                   path.string());
}

} // namespace

std::string installScriptFileName(InstallScriptPhase phase, std::size_t componentCount,
                                  const std::string& componentName) {
    const std::string base = phase == InstallScriptPhase::preInstall ? "preinstall" : "postinstall";
    if (componentCount < 2)
        return base + ".sh";
    std::string name = componentName;
    for (char& c : name) {
        if (c == ' ')
            c = '_';
    }
    // With two components and the name "My App/Core", the pre-install file is
    // preinstall_My_App_Core.sh: the loop replaces the space, singleFileName() the slash.
    return singleFileName(base + "_" + name + ".sh");
}

std::filesystem::path createInstallScriptFile(const std::filesystem::path& folder,
                                              const std::string& name) {
    return createScriptFile(folder, name, {}, kScriptMode);
}

std::filesystem::path createScriptFile(const std::filesystem::path& folder, const std::string& name,
                                       std::string_view contents, mode_t mode) {
    const std::filesystem::path path = folder / singleFileName(name);
    // O_EXCL makes the existence test and the creation one step, so a file that appears in between
    // is not overwritten.
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!file.isOpen()) {
        const int error = errno;
        if (error == EEXIST)
            return path;
        throw creationError(path, error);
    }
    // The mode asked of open() passes through the umask; a script must keep its mode.
    bool written = ::fchmod(file.get(), mode) == 0;
    // write() may take only part: if 60 of 100 bytes go out, the next pass sends the other 40. An
    // interrupted call is repeated; a count of zero ends the loop as a failure.
    while (written && !contents.empty()) {
        const ssize_t count = ::write(file.get(), contents.data(), contents.size());
        if (count < 0 && errno == EINTR)
            continue;
        written = count > 0;
        if (written)
            contents.remove_prefix(static_cast<std::size_t>(count));
    }
    // Saved before closing and unlinking, because either may change errno.
    const int error = errno;
    file.reset();
    if (!written) {
        // Half a script is no script: the file goes again.
        ::unlink(path.c_str());
        throw creationError(path, error ? error : EIO);
    }
    return path;
}

} // namespace ov
