// Private temporary folders: each one unique, made with mkdtemp inside this user's folder
// "com.orvane.cratewright-<uid>" (mode 0700, owned by the user) in the temporary folder, so no
// other account can read what is put there or plant files in it.
//
// Any thread; a PrivateTemporaryFolder belongs to one owner. Failures throw OVError of the POSIX
// domain naming the folder concerned; a parent folder that is not a real folder, belongs to another
// user or that others may enter is refused (EACCES) with a failure reason saying which.
#pragma once

#include <filesystem>
#include <string_view>

namespace ov {

// The folder, inside `temporaryFolder`, that holds this user's private temporary folders.
[[nodiscard]] std::filesystem::path
privateTemporaryParent(const std::filesystem::path& temporaryFolder);

// Makes `folder` with mode 0700 unless it exists, then checks that it is a real folder of this
// user that nobody else may enter.
void ensurePrivateFolder(const std::filesystem::path& folder);

// Makes a new folder named `prefix` and six random characters inside `parent` (mode 0700).
[[nodiscard]] std::filesystem::path makeUniqueFolder(const std::filesystem::path& parent,
                                                     std::string_view prefix);

// A new private folder, removed with everything in it when the object ends.
class PrivateTemporaryFolder {
public:
    // Made in privateTemporaryParent(temporaryFolder()), which is made or checked first.
    explicit PrivateTemporaryFolder(std::string_view prefix);
    ~PrivateTemporaryFolder();
    PrivateTemporaryFolder(const PrivateTemporaryFolder&) = delete;
    PrivateTemporaryFolder& operator=(const PrivateTemporaryFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace ov
