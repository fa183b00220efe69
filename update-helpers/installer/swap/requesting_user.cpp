/*
 * Looks up an account's groups once, judges from mode bits whether that account could write an
 * item, and lets a root process open files with its rights for the length of a scope.
 * RequestingUser gathers the ids that canWrite and ActingAsUser both use; ActingAsUser saves the
 * process's groups before switching and puts them back when destroyed.
 */
#include "update-helpers/installer/swap/requesting_user.h"

#include <algorithm>
#include <cstdlib>
#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <unistd.h>

namespace cw::update_helpers {

RequestingUser::RequestingUser(uid_t uid) : m_uid(uid) {
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return;
    m_gid = found->pw_gid;
    int count = 64;
    m_groups.resize(static_cast<std::size_t>(count));
    // When the list is too short, getgrouplist fails but writes the needed count, so an account in
    // 100 groups gets a second call with room for 100.
    if (::getgrouplist(found->pw_name, m_gid, m_groups.data(), &count) < 0) {
        m_groups.resize(static_cast<std::size_t>(count));
        if (::getgrouplist(found->pw_name, m_gid, m_groups.data(), &count) < 0)
            return;
    }
    m_groups.resize(static_cast<std::size_t>(count));
    m_known = true;
}

bool RequestingUser::canWrite(const struct stat& status) const {
    if (m_uid == 0 || status.st_uid == m_uid)
        return m_uid == 0 || (status.st_mode & S_IWUSR);
    // With an unknown group list, mode 0775 counts as writable and 0755 does not, whatever the
    // item's group.
    const bool inGroup =
        !m_known || status.st_gid == m_gid ||
        std::find(m_groups.begin(), m_groups.end(), status.st_gid) != m_groups.end();
    return (inGroup && (status.st_mode & S_IWGRP)) || (status.st_mode & S_IWOTH);
}

ActingAsUser::ActingAsUser(const RequestingUser& user) {
    if (::geteuid() != 0 || user.isRoot())
        return;
    const int count = ::getgroups(0, nullptr);
    m_savedGroups.resize(static_cast<std::size_t>(std::max(count, 0)));
    if (count > 0 && ::getgroups(count, m_savedGroups.data()) < 0)
        std::abort(); // a half-changed identity must never go on
    const gid_t gid = user.gid() == static_cast<gid_t>(-1) ? 65534 : user.gid();
    // Without its real groups the account gets none beyond its own: never root's.
    const std::vector<gid_t> groups =
        user.groups().empty() ? std::vector<gid_t>{gid} : user.groups();
    if (::setgroups(groups.size(), groups.data()) != 0)
        std::abort();
    ::setfsgid(gid);
    ::setfsuid(user.uid());
    // setfsuid reports no error; given the invalid id -1 it changes nothing and returns the
    // current id, which shows whether the switch took.
    if (static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))) != user.uid())
        std::abort();
    m_active = true;
}

ActingAsUser::~ActingAsUser() {
    if (!m_active)
        return;
    ::setfsuid(::geteuid());
    ::setfsgid(::getegid());
    if (::setgroups(m_savedGroups.size(), m_savedGroups.data()) != 0)
        std::abort();
}

} // namespace cw::update_helpers
