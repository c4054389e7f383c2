#pragma once

#include <grp.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace kv20::test {

// Root may open any node. A check of what a user without the grant sees runs, as root, with
// nobody's effective ids (and no supplementary groups) until back() or the end of the scope;
// the real and saved ids stay root's, so that become() and back() can switch to and fro. For a
// process that is not root it changes nothing: that user is already one without the grant.
class ActingAsUser {
public:
    static constexpr int kNobody = 65534;

    ActingAsUser() {
        if (::geteuid() != 0)
            return;
        m_groups.resize(std::size_t(std::max(::getgroups(0, nullptr), 0)));
        if (::getgroups(int(m_groups.size()), m_groups.data()) < 0)
            m_groups.clear();
        m_gid = ::getegid();
        m_root = true;
        become();
    }
    ~ActingAsUser() { back(); }
    ActingAsUser(const ActingAsUser &) = delete;
    ActingAsUser &operator=(const ActingAsUser &) = delete;

    // Whether the ids are those of a user without the grant now.
    bool active() const { return !m_root || m_acting; }

    void become() {
        if (!m_root || m_acting)
            return;
        m_acting = ::setgroups(0, nullptr) == 0 && ::setegid(kNobody) == 0 && ::seteuid(kNobody) == 0;
        if (!m_acting)
            restore();
    }
    void back() {
        if (!m_acting)
            return;
        restore();
        m_acting = false;
    }

private:
    void restore() {
        if (::seteuid(0) != 0 || ::setegid(m_gid) != 0 || ::setgroups(m_groups.size(), m_groups.data()) != 0)
            std::abort(); // the rest of the run would not be root's
    }

    std::vector<gid_t> m_groups;
    gid_t m_gid = 0;
    bool m_root = false;
    bool m_acting = false;
};

} // namespace kv20::test
