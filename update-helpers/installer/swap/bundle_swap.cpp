#include "update-helpers/installer/swap/bundle_swap.h"

#include "update/signature/archive_signature.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <plist/plist.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace cw::update_helpers {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> stringValue(plist_t dictionary, const char* key) {
    plist_t node = plist_dict_get_item(dictionary, key);
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return std::nullopt;
    char* value = nullptr;
    plist_get_string_val(node, &value);
    if (!value)
        return std::nullopt;
    std::string text(value);
    std::free(value);
    return text;
}

bool keptInVersion(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '(' ||
           c == ')';
}

// A plain copy of a regular file that this process owns from then on.
void copyRegularFile(const fs::path& from, const fs::path& to) {
    std::error_code error;
    if (!fs::is_regular_file(from, error))
        throw SwapError("Couldn't read " + from.string() + ".");
    fs::copy_file(from, to, error);
    if (error)
        throw SwapError("Couldn't copy " + from.string() + " to " + to.string() + ". " +
                        error.message());
}

// Unpacks with bsdtar from its fixed place: no owners, modes under the umask (no set-id bits),
// no absolute paths or "..", nothing written through a symbolic link.
void unpack(const fs::path& archive, const fs::path& destination) {
    fs::create_directory(destination);
    const std::vector<std::string> arguments{"bsdtar",
                                             "-x",
                                             "-f",
                                             archive.string(),
                                             "-C",
                                             destination.string(),
                                             "--no-same-owner",
                                             "--no-same-permissions",
                                             "--no-acls",
                                             "--no-xattrs",
                                             "--no-fflags"};
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        throw SwapError(std::string("Couldn't start bsdtar. ") + std::strerror(errno));
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        char* const environment[] = {const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
        ::execve("/usr/bin/bsdtar", argv.data(), environment);
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw SwapError("Couldn't unpack " + archive.filename().string() + ".");
}

// The first application bundle directly in `folder` (in name order) with `identifier`.
std::optional<fs::path> findApplication(const fs::path& folder, const std::string& identifier) {
    std::vector<fs::path> items;
    for (const auto& entry : fs::directory_iterator(folder))
        items.push_back(entry.path());
    std::sort(items.begin(), items.end());
    for (const auto& item : items) {
        std::error_code error;
        if (item.extension() != ".app" || !fs::is_directory(fs::symlink_status(item, error)))
            continue;
        try {
            if (readBundleInfo(item).identifier == identifier)
                return item;
        } catch (const SwapError&) {
        }
    }
    return std::nullopt;
}

} // namespace

PrivateFolder::PrivateFolder(const fs::path& beside) {
    std::string pattern =
        (beside.parent_path() / ("." + beside.filename().string() + ".update-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw SwapError("Couldn't make a folder beside " + beside.string() + ". " +
                        std::strerror(errno));
    m_path = pattern;
}

PrivateFolder::~PrivateFolder() {
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

BundleInfo readBundleInfo(const fs::path& bundle) {
    const fs::path file = bundle / "Contents" / "Info.plist";
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    plist_t root = nullptr;
    if (in.bad() || bytes.empty())
        throw SwapError("Couldn't read " + file.string() + ".");
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    std::unique_ptr<void, decltype(&plist_free)> owner(root, plist_free);
    if (!root || plist_get_node_type(root) != PLIST_DICT)
        throw SwapError(file.string() + " is not a property list dictionary.");
    BundleInfo info;
    info.identifier = stringValue(root, "CFBundleIdentifier").value_or("");
    info.version = stringValue(root, "CFBundleVersion");
    info.publicKey = stringValue(root, "OVUpdatePublicKey").value_or("");
    info.executable = stringValue(root, "CFBundleExecutable").value_or("");
    return info;
}

fs::path oldCopyPath(const fs::path& oldBundle, const std::optional<std::string>& version) {
    std::string text = version.value_or("");
    const auto first = std::find_if(text.begin(), text.end(), keptInVersion);
    const auto last = std::find_if(text.rbegin(), text.rend(), keptInVersion).base();
    text = first < last ? std::string(first, last) : std::string();
    if (!version)
        text = "old";
    const std::string extension = oldBundle.extension().string();
    const std::string base =
        (oldBundle.parent_path() / oldBundle.stem()).string() + " (" + text + ")";
    fs::path candidate = base + extension;
    std::error_code error;
    for (int n = 2; fs::exists(fs::symlink_status(candidate, error)) && n <= 999999; ++n)
        candidate = base + " " + std::to_string(n) + extension;
    return candidate;
}

void swapIntoPlace(const fs::path& oldBundle, const fs::path& newBundle, const fs::path& oldCopy) {
    std::error_code error;
    if (fs::exists(fs::symlink_status(oldCopy, error)))
        fs::remove_all(oldCopy, error); // a leftover of an earlier update; failing is harmless
    fs::rename(oldBundle, oldCopy, error);
    if (error)
        throw SwapError("Couldn't move " + oldBundle.string() + " to " + oldCopy.string() + ". " +
                        error.message());
    fs::rename(newBundle, oldBundle, error);
    if (!error)
        return;
    std::string message = "Couldn't copy " + newBundle.string() + " to " + oldBundle.string() +
                          ". " + error.message();
    std::error_code back;
    fs::rename(oldCopy, oldBundle, back);
    if (back)
        message += " The old version stays at " + oldCopy.string() + ".";
    throw SwapError(message);
}

SwapResult swapBundle(const fs::path& oldBundle, const fs::path& archive,
                      const fs::path& signature) {
    const BundleInfo old = readBundleInfo(oldBundle);
    PrivateFolder folder(oldBundle);
    const fs::path archiveCopy = folder.path() / ("archive" + archive.extension().string());
    const fs::path signatureCopy = folder.path() / "archive.sig";
    // Tar reads the type from the bytes; the name only matters to the zip reader's seeking.
    copyRegularFile(archive, archiveCopy);
    copyRegularFile(signature, signatureCopy);
    const auto check = update::checkArchiveSignature(archiveCopy, signatureCopy, old.publicKey);
    if (check != update::ArchiveSignatureCheck::valid)
        throw SwapError(update::describe(check));
    const fs::path unpacked = folder.path() / "unpacked";
    unpack(archiveCopy, unpacked);
    const auto found = findApplication(unpacked, old.identifier);
    if (!found)
        throw SwapError("The update holds no application with the identifier " + old.identifier +
                        ".");
    // The private folder is closed to others; the bundle itself opens like any application.
    fs::permissions(*found, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    SwapResult result;
    result.oldVersion = old.version.value_or("");
    result.newVersion = readBundleInfo(*found).version.value_or("");
    result.oldCopy = oldCopyPath(oldBundle, old.version);
    swapIntoPlace(oldBundle, *found, result.oldCopy);
    return result;
}

} // namespace cw::update_helpers
