/*
 * Builds SIDs in the Windows byte layout for the host's users and the well-known accounts,
 * converts them to and from "S-1-..." text, and maps a SID of this machine back to a host uid. A
 * host user's SID is S-1-5-21, then three machine parts computed once per process, then 1000 plus
 * the uid. The calling process's token is a list of SIDs, and CallerIsAdministrator decides
 * whether it includes the administrator entries.
 */
#include "platform/api/SecurityAccounts.h"

#include <algorithm>
#include <cstring>

#include "platform/api/Security.h"
#include "platform/api/SecurityLayout.h"
#include "platform/host/HostAccounts.h"
#include "platform/host/HostFileStatus.h"
#include "platform/host/HostFolder.h"
#include "platform/host/Text.h"

namespace platform {

// Revision 1 and the count come first, then the 48-bit authority as six bytes, most significant
// first, then each sub-authority through AppendDword; authority 5 with {18} gives 12 bytes.
SidBytes MakeSid(std::uint64_t authority, const std::vector<std::uint32_t>& subAuthorities) {
    SidBytes sid{1, static_cast<std::uint8_t>(subAuthorities.size())};
    for (int shift = 40; shift >= 0; shift -= 8) sid.push_back(static_cast<std::uint8_t>(authority >> shift));
    for (std::uint32_t sub : subAuthorities) AppendDword(sid, sub);
    return sid;
}

namespace {

// A 32-bit xor-then-multiply hash whose start value is mixed with the seed, so seeds 0, 1 and 2
// give three different parts from one name.
std::uint32_t HashText(const std::string& text, std::uint32_t seed) {
    std::uint32_t h = 2166136261u ^ seed;
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    return h;
}

// Three sub-authorities that name this machine, as a Windows machine SID has.
const std::vector<std::uint32_t>& MachineParts() {
    // Computed on first use and kept for the process's life, so every host user's SID carries the
    // same three parts.
    static const std::vector<std::uint32_t> parts = [] {
        const std::string id = MachineId();
        std::vector<std::uint32_t> result;
        if (id.size() >= 24 && std::all_of(id.begin(), id.begin() + 24, ::isxdigit)) {
            for (int i = 0; i < 3; ++i)
                result.push_back(static_cast<std::uint32_t>(std::stoul(id.substr(i * 8, 8), nullptr, 16)));
        } else {
            // Used when the machine id is shorter than 24 characters or not all hex there: the
            // computer name hashed with seeds 0, 1 and 2.
            const std::string name = ComputerName();
            for (std::uint32_t i = 0; i < 3; ++i) result.push_back(HashText(name, i));
        }
        return result;
    }();
    return parts;
}

}  // namespace

const std::vector<WellKnownAccount>& WellKnownAccounts() {
    static const std::vector<WellKnownAccount> accounts = {
        {"SYSTEM", "NT AUTHORITY", 5, {18}, win::SidTypeWellKnownGroup},
        {"Administrators", "BUILTIN", 5, {32, 544}, win::SidTypeAlias},
        {"Users", "BUILTIN", 5, {32, 545}, win::SidTypeAlias},
        {"Power Users", "BUILTIN", 5, {32, 547}, win::SidTypeAlias},
        {"Everyone", "", 1, {0}, win::SidTypeWellKnownGroup},
    };
    return accounts;
}

SidBytes SidOfHostUser(unsigned uid) {
    std::vector<std::uint32_t> subs{21};
    for (std::uint32_t part : MachineParts()) subs.push_back(part);
    // The relative id is offset by 1000, so uid 0 gives ...-1000 and uid 1001 gives ...-2001.
    subs.push_back(1000u + uid);
    return MakeSid(5, subs);
}

SidBytes CallingUserSid() { return SidOfHostUser(static_cast<unsigned>(EffectiveUserId())); }

SidBytes WellKnownSid(const std::string& accountName) {
    for (const auto& account : WellKnownAccounts())
        if (platform::TextCompareEqual(account.name, accountName)) return MakeSid(account.authority, account.subs);
    return {};
}

bool SidIsValidIn(const void* sid, std::size_t available) {
    // Needs the 8-byte header, revision 1, at most 15 sub-authorities, and 4 bytes per
    // sub-authority; a count of 2 needs 16 bytes.
    if (sid == nullptr || available < kSidHeader) return false;
    const auto* p = static_cast<const std::uint8_t*>(sid);
    if (p[0] != win::SID_REVISION || p[1] > win::SID_MAX_SUB_AUTHORITIES) return false;
    return available >= kSidHeader + 4u * p[1];
}

std::size_t SidLength(const void* sid) {
    // Reads the count byte unchecked, so the caller must have validated the SID.
    return kSidHeader + 4u * static_cast<const std::uint8_t*>(sid)[1];
}
SidBytes SidCopy(const void* sid) {
    const auto* p = static_cast<const std::uint8_t*>(sid);
    return SidBytes(p, p + SidLength(sid));
}

SidBytes SidFromString(const std::string& text) {
    if (text.size() < 4 || (text.compare(0, 2, "S-") != 0 && text.compare(0, 2, "s-") != 0)) return {};
    std::vector<std::uint64_t> numbers;
    std::size_t pos = 2;
    // Splits at each '-'; a trailing or doubled '-' yields an empty part and fails, and at most 15
    // digits keep stoull within 64 bits.
    while (pos <= text.size()) {
        const std::size_t end = std::min(text.find('-', pos), text.size());
        const std::string part = text.substr(pos, end - pos);
        if (part.empty() || part.size() > 15 || !std::all_of(part.begin(), part.end(), ::isdigit)) return {};
        numbers.push_back(std::stoull(part));
        pos = end + 1;
    }
    // The first number is the revision and must be 1, the second the authority, the rest up to 15
    // sub-authorities; "S-1-5-18" gives {1, 5, 18} and MakeSid(5, {18}).
    if (numbers.size() < 2 || numbers[0] != 1 || numbers.size() - 2 > win::SID_MAX_SUB_AUTHORITIES) return {};
    if (numbers[1] >= (1ull << 48)) return {};
    std::vector<std::uint32_t> subs;
    for (std::size_t i = 2; i < numbers.size(); ++i) {
        if (numbers[i] > std::numeric_limits<std::uint32_t>::max()) return {};
        subs.push_back(static_cast<std::uint32_t>(numbers[i]));
    }
    return MakeSid(numbers[1], subs);
}

std::string SidToString(const void* sid) {
    if (!win::IsValidSid(const_cast<void*>(sid))) return "";
    const auto* p = static_cast<const std::uint8_t*>(sid);
    std::uint64_t authority = 0;
    for (int i = 2; i < 8; ++i) authority = (authority << 8) | p[i];
    std::string text = "S-1-" + std::to_string(authority);
    for (int i = 0; i < p[1]; ++i) text += "-" + std::to_string(ReadDword(p + 8 + 4 * i));
    return text;
}

std::optional<unsigned> HostUidOfSid(const void* sid) {
    if (!win::IsValidSid(const_cast<void*>(sid))) return std::nullopt;
    const auto* p = static_cast<const std::uint8_t*>(sid);
    // Compared byte for byte with this machine's uid-0 SID up to its last sub-authority, which
    // checks revision, count, authority, 21 and the machine parts at once.
    const SidBytes machine = SidOfHostUser(0);
    if (p[1] != machine[1] || std::memcmp(p, machine.data(), machine.size() - 4) != 0) return std::nullopt;
    const std::uint32_t rid = ReadDword(p + machine.size() - 4);
    // A relative id of 1005 gives uid 5; ids below 1000 belong to no host user.
    if (rid < 1000) return std::nullopt;
    return rid - 1000;
}

bool CallerIsAdministrator() {
    // The setting defaults to 1; 0 refuses even root.
    if (HostSettingNumber("Machine", "Administrator", 1) == 0) return false;
    if (EffectiveUserId() == 0) return true;
    const auto info = StatusOfHostFile(HostFolder());
    // Otherwise only the owner of the host folder counts; a failed status read counts as not
    // owning it.
    return info && info->owner == EffectiveUserId();
}

std::vector<SidBytes> CallingTokenSids() {
    std::vector<SidBytes> sids{CallingUserSid(), WellKnownSid("Everyone"), WellKnownSid("Users")};
    // host.ini's Administrator=0 takes the rights away from root too.
    if (!CallerIsAdministrator()) return sids;
    sids.push_back(WellKnownSid("Administrators"));
    if (EffectiveUserId() == 0) sids.push_back(WellKnownSid("System"));
    return sids;
}

}  // namespace platform
