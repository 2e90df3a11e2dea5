#pragma once
// Accounts as SIDs: the host's users, the well-known accounts, this
// process's user and token, and SIDs as text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace win {
enum SID_NAME_USE : int;
}  // namespace win

namespace platform {

// A SID as bytes in the Windows layout.
using SidBytes = std::vector<std::uint8_t>;

SidBytes SidOfHostUser(unsigned uid);
SidBytes CallingUserSid();  // the effective user of this process
SidBytes WellKnownSid(const std::string& accountName);  // "System", ...; empty when unknown
SidBytes SidFromString(const std::string& text);        // "S-1-5-18"; empty when malformed
std::string SidToString(const void* sid);               // "" for an invalid SID
// The host user of a SID of this machine, if any.
std::optional<unsigned> HostUidOfSid(const void* sid);
// The SIDs a token of this process carries: the user, Everyone, Users, and
// and, while the process counts as an administrator, Administrators (and
// System for root).
std::vector<SidBytes> CallingTokenSids();
// Root or the owner of the host folder, unless host.ini [Machine] Administrator=0.
bool CallerIsAdministrator();

// Bounds-checked view of the binary layout (for the registry store).
bool SidIsValidIn(const void* sid, std::size_t available);
std::size_t SidLength(const void* sid);  // the sid must be valid
SidBytes SidCopy(const void* sid);
SidBytes MakeSid(std::uint64_t authority, const std::vector<std::uint32_t>& subAuthorities);

struct WellKnownAccount {
    const char* name;
    const char* domain;
    std::uint64_t authority;
    std::vector<std::uint32_t> subs;
    win::SID_NAME_USE use;
};
const std::vector<WellKnownAccount>& WellKnownAccounts();

}  // namespace platform
