/*
 * Looks up host accounts in the password database by login name or by user number through the
 * reentrant getpw*_r calls, each wrapped in a lambda that AccountBy runs against one local entry
 * and buffer, and copies a found entry into a HostAccount.
 */
#include "platform/host/HostAccounts.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace platform {

namespace {

template <typename Lookup>
std::optional<HostAccount> AccountBy(Lookup lookup) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // A nonzero return (an error, ERANGE when the entry does not fit in the 16384 bytes) and a
    // zero return with no match both give nothing.
    if (lookup(entry, buffer, found) != 0 || !found) return std::nullopt;
    return HostAccount{static_cast<std::uint32_t>(found->pw_uid), found->pw_name, found->pw_dir};
}

}  // namespace

std::optional<HostAccount> HostAccountNamed(const std::string& name) {
    return AccountBy([&](passwd& entry, std::vector<char>& buffer, passwd*& found) {
        return ::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
    });
}

std::optional<HostAccount> HostAccountOfUser(std::uint32_t userId) {
    return AccountBy([&](passwd& entry, std::vector<char>& buffer, passwd*& found) {
        return ::getpwuid_r(static_cast<uid_t>(userId), &entry, buffer.data(), buffer.size(), &found);
    });
}

std::string HomeFolderOfUser(std::uint32_t userId) {
    const auto account = HostAccountOfUser(userId);
    return account ? account->home : "/tmp";
}

std::uint32_t EffectiveUserId() { return static_cast<std::uint32_t>(::geteuid()); }

}  // namespace platform
