// The account a privileged swap or move is made for (PKEXEC_UID under pkexec): what it could
// write, and its file-system identity for opening what it hands over, so root never reads for it
// what it could not read itself.
//
// Single-threaded: ActingAsUser changes the process's file-system identity while it lives.
// Nothing throws; the lookups fall back to the strictest answer.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace cw::update_helpers {

class RequestingUser {
public:
    explicit RequestingUser(uid_t uid);

    [[nodiscard]] uid_t uid() const { return m_uid; }
    [[nodiscard]] gid_t gid() const { return m_gid; }
    [[nodiscard]] const std::vector<gid_t>& groups() const { return m_groups; }
    [[nodiscard]] bool isRoot() const { return m_uid == 0; }

    // Whether the account may change the item (rename or replace what a folder holds, or write a
    // file) by its mode bits. An account without a group list counts as in every group.
    [[nodiscard]] bool canWrite(const struct stat& status) const;

private:
    uid_t m_uid;
    gid_t m_gid = static_cast<gid_t>(-1);
    std::vector<gid_t> m_groups;
    bool m_known = false;
};

// While it lives, files are opened with the account's rights (fsuid, fsgid and groups); does
// nothing unless this process runs as root for another account.
class ActingAsUser {
public:
    explicit ActingAsUser(const RequestingUser& user);
    ~ActingAsUser();
    ActingAsUser(const ActingAsUser&) = delete;
    ActingAsUser& operator=(const ActingAsUser&) = delete;

private:
    bool m_active = false;
    std::vector<gid_t> m_savedGroups;
};

} // namespace cw::update_helpers
