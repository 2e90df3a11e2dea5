#pragma once
// The host's user accounts: a user's number, login name and home folder, and
// the user this process acts as.
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

struct HostAccount {
    std::uint32_t userId = 0;
    std::string name;
    std::string home;
};

std::optional<HostAccount> HostAccountNamed(const std::string& name);
std::optional<HostAccount> HostAccountOfUser(std::uint32_t userId);
// The user's home folder; /tmp for a user without an entry.
std::string HomeFolderOfUser(std::uint32_t userId);
// The user this process acts as (its effective user).
std::uint32_t EffectiveUserId();

}  // namespace platform
