/*
 * Emulates Windows security calls on the host: SID lookup and comparison, building and reading
 * ACLs, building and reading security descriptors, file owners, and process token privileges.
 * Every call reports its outcome through SetLastError by way of Fail or Succeed, and returns
 * FALSE_ or TRUE_. Account names resolve first against the well-known account list, then against
 * host accounts on this computer. File descriptors are built from host file status on each
 * request, and only the owner part of SetFileSecurityA changes anything on the host. Privileges
 * live in a mutex-guarded process-wide table: OpenProcessToken issues handles into it,
 * AdjustTokenPrivileges edits it, and MayAssignOwner reads it.
 */
#include "platform/api/Security.h"
#include "platform/api/WinError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <set>

#include "platform/host/HostAccounts.h"
#include "platform/host/HostFileOperations.h"
#include "platform/host/HostFileStatus.h"
#include "platform/host/HostFolder.h"
#include "platform/host/TextFile.h"
#include "platform/host/WinPath.h"
#include "platform/host/Text.h"

#include "platform/api/AccessLists.h"
#include "platform/api/SecurityAccounts.h"
#include "platform/api/SecurityDescriptors.h"
#include "platform/api/SecurityLayout.h"

// ---- the Windows calls --------------------------------------------------

namespace win {
namespace {

// Records the Windows error code for GetLastError and returns FALSE_, so each failing path is a
// single return.
BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE_;
}
// Clears the last error so callers never see a stale code after success.
BOOL Succeed() {
    SetLastError(ERROR_SUCCESS);
    return TRUE_;
}

std::uint8_t* Bytes(void* p) { return static_cast<std::uint8_t*>(p); }

// One resolved account: its SID bytes, display name, domain and kind.
struct AccountMatch {
    platform::SidBytes sid;
    std::string name;
    std::string domain;
    SID_NAME_USE use = SidTypeInvalid;
};

// Tries the name as given and then lowercased, so a mixed-case name can still match a host
// account; host users always report the computer name as domain and SidTypeUser.
std::optional<AccountMatch> HostUserByName(const std::string& name) {
    auto entry = platform::HostAccountNamed(name);
    if (!entry) entry = platform::HostAccountNamed(platform::TextLower(name));
    if (!entry) return std::nullopt;
    return AccountMatch{platform::SidOfHostUser(entry->userId), entry->name, platform::ComputerName(), SidTypeUser};
}

std::optional<AccountMatch> FindAccountByName(const std::string& fullName) {
    std::string domain;
    std::string name = fullName;
    const std::size_t slash = fullName.find('\\');
    const bool domainGiven = slash != std::string::npos;
    if (domainGiven) {
        domain = fullName.substr(0, slash);
        name = fullName.substr(slash + 1);
    }
    // Empty input, or nothing after the backslash as in "PC1\\", matches nothing.
    if (name.empty()) return std::nullopt;
    // Well-known accounts are searched first, so they shadow a host user of the same name; a given
    // domain must match as well.
    for (const auto& account : platform::WellKnownAccounts()) {
        if (!platform::TextCompareEqual(account.name, name)) continue;
        if (domainGiven && !platform::TextCompareEqual(account.domain, domain)) continue;
        return AccountMatch{platform::MakeSid(account.authority, account.subs), account.name, account.domain,
                            account.use};
    }
    // Host users are tried only when no domain is given or the domain is this computer's name.
    if (domainGiven && !platform::TextCompareEqual(domain, platform::ComputerName())) return std::nullopt;
    return HostUserByName(name);
}

// Rebuilds each well-known SID and compares the bytes; otherwise maps the SID to a host uid, and a
// uid with no account entry resolves to nothing.
std::optional<AccountMatch> FindAccountBySid(const void* sid) {
    for (const auto& account : platform::WellKnownAccounts()) {
        const platform::SidBytes known = platform::MakeSid(account.authority, account.subs);
        if (EqualSid(const_cast<void*>(sid), const_cast<std::uint8_t*>(known.data())))
            return AccountMatch{known, account.name, account.domain, account.use};
    }
    const auto uid = platform::HostUidOfSid(sid);
    if (!uid) return std::nullopt;
    const auto entry = platform::HostAccountOfUser(*uid);
    if (!entry) return std::nullopt;
    return AccountMatch{platform::SidOfHostUser(*uid), entry->name, platform::ComputerName(), SidTypeUser};
}

// A null or empty system name means this machine; any other name makes the lookups fail.
bool LocalSystem(const char* systemName) { return systemName == nullptr || systemName[0] == '\0'; }

// Copies a text with its NUL into a buffer of *length characters; on success
// *length becomes the count without the NUL.
bool FitText(const std::string& text, char* buffer, DWORD* length) {
    // Room is needed for the NUL too: a 5-character text needs *length of at least 6.
    if (buffer == nullptr || *length < text.size() + 1) return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

}  // namespace

// Checks only the revision byte and the sub-authority count in the second byte.
BOOL IsValidSid(PSID sid) {
    if (sid == nullptr) return FALSE_;
    const auto* p = static_cast<const std::uint8_t*>(sid);
    return (p[0] == SID_REVISION && p[1] <= SID_MAX_SUB_AUTHORITIES) ? TRUE_ : FALSE_;
}

// Null or invalid SIDs report length 0.
DWORD GetLengthSid(PSID sid) { return IsValidSid(sid) ? static_cast<DWORD>(platform::SidLength(sid)) : 0; }

BOOL EqualSid(PSID sid1, PSID sid2) {
    if (!IsValidSid(sid1) || !IsValidSid(sid2)) return Fail(ERROR_INVALID_SID);
    // A TRUE_ or FALSE_ result both come with ERROR_SUCCESS; the error code only marks invalid
    // input.
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetLengthSid(sid1);
    // Lengths are compared first, so memcmp never reads past the shorter SID.
    return (length == GetLengthSid(sid2) && std::memcmp(sid1, sid2, length) == 0) ? TRUE_ : FALSE_;
}

BOOL CopySid(DWORD destinationLength, PSID destination, PSID source) {
    if (!IsValidSid(source)) return Fail(ERROR_INVALID_SID);
    const DWORD length = GetLengthSid(source);
    // The copy uses memmove, so source and destination may overlap.
    if (destination == nullptr || destinationLength < length) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memmove(destination, source, length);
    return Succeed();
}

BOOL LookupAccountNameA(const char* systemName, const char* accountName, PSID sid, DWORD* sidLength,
                        char* referencedDomainName, DWORD* domainLength, SID_NAME_USE* use) {
    // The SID and domain buffers may be null for a size query, but the length pointers may not.
    if (accountName == nullptr || sidLength == nullptr || domainLength == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    if (!LocalSystem(systemName)) return Fail(ERROR_NONE_MAPPED);
    const auto match = FindAccountByName(accountName);
    if (!match) return Fail(ERROR_NONE_MAPPED);
    const DWORD sidNeeded = static_cast<DWORD>(match->sid.size());
    const DWORD domainNeeded = static_cast<DWORD>(match->domain.size() + 1);
    // When either buffer is missing or too short, both lengths are set to the sizes needed (the
    // domain including its NUL) and nothing is copied, so the caller can allocate and call again.
    if (sid == nullptr || *sidLength < sidNeeded || referencedDomainName == nullptr || *domainLength < domainNeeded) {
        *sidLength = sidNeeded;
        *domainLength = domainNeeded;
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(sid, match->sid.data(), sidNeeded);
    FitText(match->domain, referencedDomainName, domainLength);
    *sidLength = sidNeeded;
    *domainLength = domainNeeded - 1;
    if (use) *use = match->use;
    return Succeed();
}

BOOL LookupAccountSidA(const char* systemName, PSID sid, char* name, DWORD* nameLength,
                       char* referencedDomainName, DWORD* domainLength, SID_NAME_USE* use) {
    if (nameLength == nullptr || domainLength == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    // The SID is validated before the system name is checked.
    if (!IsValidSid(sid)) return Fail(ERROR_INVALID_SID);
    if (!LocalSystem(systemName)) return Fail(ERROR_NONE_MAPPED);
    const auto match = FindAccountBySid(sid);
    if (!match) return Fail(ERROR_NONE_MAPPED);
    const DWORD nameNeeded = static_cast<DWORD>(match->name.size() + 1);
    const DWORD domainNeeded = static_cast<DWORD>(match->domain.size() + 1);
    // Uses the same two-call sizing as LookupAccountNameA, applied to both the name and the
    // domain.
    if (name == nullptr || *nameLength < nameNeeded || referencedDomainName == nullptr ||
        *domainLength < domainNeeded) {
        *nameLength = nameNeeded;
        *domainLength = domainNeeded;
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    FitText(match->name, name, nameLength);
    FitText(match->domain, referencedDomainName, domainLength);
    *nameLength = nameNeeded - 1;
    *domainLength = domainNeeded - 1;
    if (use) *use = match->use;
    return Succeed();
}

// ---- access lists ----

BOOL InitializeAcl(PACL acl, DWORD aclLength, DWORD aclRevision) {
    // AclSize is a WORD, so lengths below sizeof(ACL) or above 0xFFFF are rejected.
    if (acl == nullptr || aclLength < sizeof(ACL) || aclLength > 0xFFFF) return Fail(ERROR_INSUFFICIENT_BUFFER);
    if (aclRevision < ACL_REVISION || aclRevision > ACL_REVISION_DS) return Fail(ERROR_INVALID_PARAMETER);
    acl->AclRevision = static_cast<BYTE>(aclRevision);
    acl->Sbz1 = 0;
    // Rounds the size down to a multiple of 4; a length of 30 gives an AclSize of 28.
    acl->AclSize = static_cast<WORD>(aclLength & ~3u);
    acl->AceCount = 0;
    acl->Sbz2 = 0;
    return Succeed();
}

BOOL IsValidAcl(PACL acl) {
    // Validation is bounded by the ACL's own AclSize field.
    return (acl != nullptr && platform::AclIsValidIn(acl, acl->AclSize)) ? TRUE_ : FALSE_;
}

BOOL AddAce(PACL acl, DWORD aceRevision, DWORD startingAceIndex, void* aceList, DWORD aceListLength) {
    if (!IsValidAcl(acl) || aceRevision < ACL_REVISION || aceRevision > ACL_REVISION_DS)
        return Fail(ERROR_INVALID_PARAMETER);
    if (aceList == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    const auto* list = static_cast<const std::uint8_t*>(aceList);
    // The supplied entry bytes are checked with WalkEntries before their size fields are read for
    // counting.
    if (!platform::WalkEntries(list, 0, aceListLength, std::nullopt)) return Fail(ERROR_INVALID_PARAMETER);
    WORD count = 0;
    // Each entry's size is the WORD at offset 2 of its header; two entries of 20 and 24 bytes in a
    // 44-byte list give count 2.
    for (DWORD offset = 0; offset < aceListLength; offset += platform::ReadWord(list + offset + 2)) ++count;
    auto* bytes = Bytes(acl);
    const std::size_t inUse = platform::AclBytesInUse(bytes);
    // The ACL never grows past AclSize, so the caller must have allotted room for the new entries.
    if (inUse + aceListLength > acl->AclSize) return Fail(ERROR_ALLOTTED_SPACE_EXCEEDED);
    std::size_t insertAt = inUse;
    // An index at or past AceCount, such as MAXDWORD, appends the entries; any other index is
    // reached by walking entry sizes from the header.
    if (startingAceIndex < acl->AceCount) {
        insertAt = platform::kAclHeader;
        for (DWORD i = 0; i < startingAceIndex; ++i) insertAt += platform::ReadWord(bytes + insertAt + 2);
    }
    // Shifts the tail right to open a gap, then copies the new entries into it; memmove covers the
    // overlap.
    std::memmove(bytes + insertAt + aceListLength, bytes + insertAt, inUse - insertAt);
    std::memmove(bytes + insertAt, list, aceListLength);
    acl->AceCount = static_cast<WORD>(acl->AceCount + count);
    // The ACL revision only rises, to the highest revision added.
    acl->AclRevision = static_cast<BYTE>(std::max<DWORD>(acl->AclRevision, aceRevision));
    return Succeed();
}

namespace {
// Builds a one-entry ACL with BuildAcl, strips its header to leave the raw entry bytes, and
// appends them through AddAce.
BOOL AddSimpleAce(PACL acl, DWORD aceRevision, BYTE type, DWORD aceFlags, ACCESS_MASK accessMask, PSID sid) {
    if (!IsValidSid(sid)) return Fail(ERROR_INVALID_SID);
    // Only the low five flag bits are accepted.
    if (aceFlags & ~0x1Fu) return Fail(ERROR_INVALID_PARAMETER);
    platform::AceEntry entry;
    entry.type = type;
    entry.flags = static_cast<BYTE>(aceFlags);
    entry.mask = accessMask;
    entry.sid = platform::SidCopy(sid);
    std::vector<std::uint8_t> ace = platform::BuildAcl({entry});
    ace.erase(ace.begin(), ace.begin() + platform::kAclHeader);
    return AddAce(acl, aceRevision, MAXDWORD, ace.data(), static_cast<DWORD>(ace.size()));
}
}  // namespace

BOOL AddAccessAllowedAceEx(PACL acl, DWORD aceRevision, DWORD aceFlags, ACCESS_MASK accessMask, PSID sid) {
    return AddSimpleAce(acl, aceRevision, ACCESS_ALLOWED_ACE_TYPE, aceFlags, accessMask, sid);
}
BOOL AddAccessDeniedAceEx(PACL acl, DWORD aceRevision, DWORD aceFlags, ACCESS_MASK accessMask, PSID sid) {
    return AddSimpleAce(acl, aceRevision, ACCESS_DENIED_ACE_TYPE, aceFlags, accessMask, sid);
}

BOOL GetAce(PACL acl, DWORD aceIndex, void** ace) {
    if (ace == nullptr || !IsValidAcl(acl) || aceIndex >= acl->AceCount) return Fail(ERROR_INVALID_PARAMETER);
    std::size_t offset = platform::kAclHeader;
    // Entries vary in length, so reaching index n means walking n size fields from the header.
    for (DWORD i = 0; i < aceIndex; ++i) offset += platform::ReadWord(Bytes(acl) + offset + 2);
    *ace = Bytes(acl) + offset;
    return Succeed();
}

BOOL GetAclInformation(PACL acl, void* aclInformation, DWORD aclInformationLength,
                       ACL_INFORMATION_CLASS aclInformationClass) {
    if (!IsValidAcl(acl) || aclInformation == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (aclInformationClass == AclRevisionInformation) {
        if (aclInformationLength < sizeof(ACL_REVISION_INFORMATION)) return Fail(ERROR_INSUFFICIENT_BUFFER);
        static_cast<ACL_REVISION_INFORMATION*>(aclInformation)->AclRevision = acl->AclRevision;
        return Succeed();
    }
    if (aclInformationClass == AclSizeInformation) {
        if (aclInformationLength < sizeof(ACL_SIZE_INFORMATION)) return Fail(ERROR_INSUFFICIENT_BUFFER);
        auto* info = static_cast<ACL_SIZE_INFORMATION*>(aclInformation);
        const auto inUse = static_cast<DWORD>(platform::AclBytesInUse(Bytes(acl)));
        info->AceCount = acl->AceCount;
        info->AclBytesInUse = inUse;
        // Free bytes are AclSize minus the bytes in use; AclSize 100 with 52 in use gives 48.
        info->AclBytesFree = acl->AclSize - inUse;
        return Succeed();
    }
    return Fail(ERROR_INVALID_PARAMETER);
}

// ---- descriptors ----

namespace {
// Accepts only an absolute descriptor of the expected revision; otherwise it returns null and
// leaves the reason in error.
SECURITY_DESCRIPTOR* Absolute(PSECURITY_DESCRIPTOR descriptor, DWORD& error) {
    auto* sd = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
    error = ERROR_SUCCESS;
    if (sd == nullptr) error = ERROR_INVALID_PARAMETER;
    else if (sd->Revision != SECURITY_DESCRIPTOR_REVISION) error = ERROR_UNKNOWN_REVISION;
    else if (sd->Control & SE_SELF_RELATIVE) error = ERROR_INVALID_SECURITY_DESCR;
    return error == ERROR_SUCCESS ? sd : nullptr;
}
void SetFlag(SECURITY_DESCRIPTOR* sd, SECURITY_DESCRIPTOR_CONTROL flag, bool on) {
    // Sets or clears one control bit and leaves the other bits unchanged.
    sd->Control = static_cast<SECURITY_DESCRIPTOR_CONTROL>(on ? (sd->Control | flag) : (sd->Control & ~flag));
}
// A block of a self-relative descriptor by its offset field; null when absent.
void* RelativeBlock(PSECURITY_DESCRIPTOR descriptor, std::size_t field) {
    // Offsets count from the start of the descriptor, and 0 marks an absent block.
    const DWORD offset = platform::ReadDword(Bytes(descriptor) + field);
    return offset == 0 ? nullptr : Bytes(descriptor) + offset;
}
}  // namespace

BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision) {
    if (descriptor == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (revision != SECURITY_DESCRIPTOR_REVISION) return Fail(ERROR_UNKNOWN_REVISION);
    // Zeroing the whole struct leaves the owner, group, ACL pointers and control bits all empty.
    std::memset(descriptor, 0, sizeof(SECURITY_DESCRIPTOR));
    static_cast<SECURITY_DESCRIPTOR*>(descriptor)->Revision = SECURITY_DESCRIPTOR_REVISION;
    return Succeed();
}

BOOL IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor) {
    return platform::ParseDescriptor(descriptor, platform::kUnbounded) ? TRUE_ : FALSE_;
}

BOOL IsValidRelativeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD length,
                                       SECURITY_INFORMATION requiredInformation) {
    // Rejects absolute descriptors and buffers shorter than the self-relative header, then parses
    // within the given length.
    if (descriptor == nullptr || length < platform::kRelativeHeader || !platform::IsSelfRelative(descriptor))
        return FALSE_;
    const auto parts = platform::ParseDescriptor(descriptor, length);
    if (!parts) return FALSE_;
    // Each required part must be present: an empty owner or group, or a missing DACL-present flag,
    // fails.
    if ((requiredInformation & OWNER_SECURITY_INFORMATION) && parts->owner.empty()) return FALSE_;
    if ((requiredInformation & GROUP_SECURITY_INFORMATION) && parts->group.empty()) return FALSE_;
    if ((requiredInformation & DACL_SECURITY_INFORMATION) && !parts->daclPresent) return FALSE_;
    return TRUE_;
}

DWORD GetSecurityDescriptorLength(PSECURITY_DESCRIPTOR descriptor) {
    const auto parts = platform::ParseDescriptor(descriptor, platform::kUnbounded);
    if (!parts) return 0;
    if (platform::IsSelfRelative(descriptor)) {
        // The end of the last block, wherever the writer put the blocks.
        std::size_t end = platform::kRelativeHeader;
        const std::size_t sizes[4] = {parts->owner.size(), parts->group.size(), parts->sacl.size(),
                                      parts->dacl.size()};
        for (int i = 0; i < 4; ++i) {
            // Offset fields sit at bytes 4, 8, 12 and 16 in owner, group, SACL, DACL order,
            // matching sizes[]; a 28-byte DACL at offset 60 ends at 88 unless another block
            // reaches further.
            const DWORD offset = platform::ReadDword(Bytes(descriptor) + 4 + 4 * i);
            if (offset != 0 && sizes[i] != 0) end = std::max(end, offset + sizes[i]);
        }
        return static_cast<DWORD>(end);
    }
    // An absolute descriptor counts the struct plus the size of each referenced block.
    return static_cast<DWORD>(sizeof(SECURITY_DESCRIPTOR) + parts->owner.size() + parts->group.size() +
                              parts->sacl.size() + parts->dacl.size());
}

BOOL SetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR descriptor, PSID owner, BOOL ownerDefaulted) {
    DWORD error;
    SECURITY_DESCRIPTOR* sd = Absolute(descriptor, error);
    if (!sd) return Fail(error);
    // A null owner is allowed and clears the owner.
    if (owner != nullptr && !IsValidSid(owner)) return Fail(ERROR_INVALID_SID);
    // Only the pointer is stored, so the SID must stay alive while the descriptor is in use.
    sd->Owner = owner;
    SetFlag(sd, SE_OWNER_DEFAULTED, ownerDefaulted != FALSE_);
    return Succeed();
}

BOOL GetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR descriptor, PSID* owner, BOOL* ownerDefaulted) {
    if (owner == nullptr || ownerDefaulted == nullptr || !platform::ParseDescriptor(descriptor, platform::kUnbounded))
        return Fail(ERROR_INVALID_SECURITY_DESCR);
    // A self-relative descriptor holds offsets, so its owner comes from the offset at byte 4; an
    // absolute one holds the pointer itself.
    const auto* sd = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
    *owner = platform::IsSelfRelative(descriptor) ? RelativeBlock(descriptor, 4) : sd->Owner;
    *ownerDefaulted = (sd->Control & SE_OWNER_DEFAULTED) ? TRUE_ : FALSE_;
    return Succeed();
}

BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL daclPresent, PACL dacl, BOOL daclDefaulted) {
    DWORD error;
    SECURITY_DESCRIPTOR* sd = Absolute(descriptor, error);
    if (!sd) return Fail(error);
    // A null DACL pointer is accepted even when daclPresent is set.
    if (daclPresent && dacl != nullptr && !IsValidAcl(dacl)) return Fail(ERROR_INVALID_ACL);
    SetFlag(sd, SE_DACL_PRESENT, daclPresent != FALSE_);
    // Without daclPresent the pointer is dropped and the defaulted flag is cleared too.
    sd->Dacl = daclPresent ? dacl : nullptr;
    SetFlag(sd, SE_DACL_DEFAULTED, daclPresent && daclDefaulted);
    return Succeed();
}

BOOL GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL* daclPresent, PACL* dacl, BOOL* daclDefaulted) {
    if (daclPresent == nullptr || dacl == nullptr || daclDefaulted == nullptr ||
        !platform::ParseDescriptor(descriptor, platform::kUnbounded))
        return Fail(ERROR_INVALID_SECURITY_DESCR);
    const auto* sd = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
    *daclPresent = (sd->Control & SE_DACL_PRESENT) ? TRUE_ : FALSE_;
    *dacl = nullptr;
    *daclDefaulted = FALSE_;
    // With no DACL present the outputs stay null and FALSE_; a self-relative descriptor keeps its
    // DACL offset at byte 16.
    if (*daclPresent) {
        *dacl = static_cast<PACL>(platform::IsSelfRelative(descriptor) ? RelativeBlock(descriptor, 16) : sd->Dacl);
        *daclDefaulted = (sd->Control & SE_DACL_DEFAULTED) ? TRUE_ : FALSE_;
    }
    return Succeed();
}

BOOL GetSecurityDescriptorControl(PSECURITY_DESCRIPTOR descriptor, SECURITY_DESCRIPTOR_CONTROL* control,
                                  DWORD* revision) {
    if (descriptor == nullptr || control == nullptr || revision == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    const auto* sd = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
    if (sd->Revision != SECURITY_DESCRIPTOR_REVISION) return Fail(ERROR_UNKNOWN_REVISION);
    *control = sd->Control;
    *revision = sd->Revision;
    return Succeed();
}

BOOL SetSecurityDescriptorControl(PSECURITY_DESCRIPTOR descriptor, SECURITY_DESCRIPTOR_CONTROL bitsOfInterest,
                                  SECURITY_DESCRIPTOR_CONTROL bitsToSet) {
    constexpr SECURITY_DESCRIPTOR_CONTROL changeable = 0x3F00;
    // Any bit outside the changeable mask, in either argument, fails the whole call.
    if (descriptor == nullptr || (bitsOfInterest & ~changeable) || (bitsToSet & ~changeable))
        return Fail(ERROR_INVALID_PARAMETER);
    auto* sd = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
    if (sd->Revision != SECURITY_DESCRIPTOR_REVISION) return Fail(ERROR_UNKNOWN_REVISION);
    // Bits outside bitsOfInterest keep their value; interest 0x0300 with set 0x0100 sets 0x0100
    // and clears 0x0200.
    sd->Control = static_cast<SECURITY_DESCRIPTOR_CONTROL>((sd->Control & ~bitsOfInterest) |
                                                           (bitsToSet & bitsOfInterest));
    return Succeed();
}

BOOL MakeSelfRelativeSD(PSECURITY_DESCRIPTOR absolute, PSECURITY_DESCRIPTOR selfRelative, DWORD* bufferLength) {
    DWORD error;
    if (bufferLength == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    // An input that is already self-relative fails with a different code from other bad inputs.
    if (!Absolute(absolute, error)) return Fail(error == ERROR_INVALID_SECURITY_DESCR ? 1361u : error);
    const auto parts = platform::ParseDescriptor(absolute, platform::kUnbounded);
    if (!parts) return Fail(ERROR_INVALID_SECURITY_DESCR);
    const std::vector<std::uint8_t> bytes = platform::BuildSelfRelative(*parts);
    // The needed size is written only on failure; on success *bufferLength keeps the value passed
    // in.
    if (selfRelative == nullptr || *bufferLength < bytes.size()) {
        *bufferLength = static_cast<DWORD>(bytes.size());
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(selfRelative, bytes.data(), bytes.size());
    return Succeed();
}

// ---- file owners ----

namespace {
// Maps an owner SID to a host uid: a host-user SID needs an existing account, and the well-known
// System and Administrators SIDs both map to uid 0.
std::optional<std::uint32_t> HostOwnerOf(const void* sid) {
    if (const auto uid = platform::HostUidOfSid(sid)) {
        if (!platform::HostAccountOfUser(*uid)) return std::nullopt;
        return static_cast<std::uint32_t>(*uid);
    }
    for (const char* name : {"System", "Administrators"}) {
        const platform::SidBytes known = platform::WellKnownSid(name);
        // A match needs equal bytes over the shorter length and equal lengths.
        if (std::memcmp(sid, known.data(), std::min<std::size_t>(known.size(), GetLengthSid(const_cast<void*>(sid)))) == 0 &&
            GetLengthSid(const_cast<void*>(sid)) == known.size())
            return 0;
    }
    return std::nullopt;
}

// Declared ahead because MayAssignOwner calls it before the token table is defined.
bool PrivilegeEnabled(DWORD luid);
constexpr DWORD kRestorePrivilegeLuid = 18;

bool SameSid(const void* a, const platform::SidBytes& b) {
    return GetLengthSid(const_cast<void*>(a)) == b.size() && std::memcmp(a, b.data(), b.size()) == 0;
}

// The caller may name itself, or Administrators while it is one; any other
// owner takes the restore privilege, switched on.
bool MayAssignOwner(const void* sid) {
    if (SameSid(sid, platform::CallingUserSid())) return true;
    if (platform::CallerIsAdministrator() && SameSid(sid, platform::WellKnownSid("Administrators"))) return true;
    // The restore privilege counts only after AdjustTokenPrivileges has enabled it in this
    // process.
    return PrivilegeEnabled(kRestorePrivilegeLuid);
}

// Builds the DACL reported for a file: the owner gets full access when OwnerWritable() holds,
// otherwise read and execute, and Everyone gets read and execute when the others-read bit 0004 is
// set.
std::vector<std::uint8_t> OwnerOnlyAcl(const platform::HostFileStatus& info) {
    constexpr DWORD fileAllAccess = 0x1F01FF;
    constexpr DWORD fileReadExecute = 0x1200A9;
    std::vector<platform::AceEntry> entries;
    platform::AceEntry owner;
    owner.mask = info.OwnerWritable() ? fileAllAccess : fileReadExecute;
    owner.sid = platform::SidOfHostUser(info.owner);
    entries.push_back(owner);
    if (info.permissions & 0004) {
        platform::AceEntry everyone;
        everyone.mask = fileReadExecute;
        everyone.sid = platform::WellKnownSid("Everyone");
        entries.push_back(everyone);
    }
    return platform::BuildAcl(entries);
}
}  // namespace

BOOL SetFileSecurityA(const char* fileName, SECURITY_INFORMATION securityInformation,
                      PSECURITY_DESCRIPTOR descriptor) {
    if (fileName == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    const auto parts = platform::ParseDescriptor(descriptor, platform::kUnbounded);
    if (!parts) return Fail(ERROR_INVALID_SECURITY_DESCR);
    const auto host = platform::ToHostPath(fileName);
    // The path must convert to a host path and have a status, or the call fails with
    // file-not-found.
    if (!host || !platform::StatusOfHostLink(*host)) return Fail(ERROR_FILE_NOT_FOUND);
    // Requests without the owner part succeed without changing anything.
    if (!(securityInformation & OWNER_SECURITY_INFORMATION)) return Succeed();
    if (parts->owner.empty()) return Fail(ERROR_INVALID_OWNER);
    const auto uid = HostOwnerOf(parts->owner.data());
    // An owner is refused when it maps to no host uid or the caller may not assign it.
    if (!uid || !MayAssignOwner(parts->owner.data())) return Fail(ERROR_INVALID_OWNER);
    // A host errno value is translated to a Windows error code.
    if (const int error = platform::ChangeHostOwner(*host, *uid); error != 0) return Fail(platform::ErrorOfErrno(error));
    return Succeed();
}

BOOL GetFileSecurityA(const char* fileName, SECURITY_INFORMATION requestedInformation,
                      PSECURITY_DESCRIPTOR descriptor, DWORD length, DWORD* lengthNeeded) {
    if (fileName == nullptr || lengthNeeded == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    const auto host = platform::ToHostPath(fileName);
    const auto info = host ? platform::StatusOfHostLink(*host) : std::nullopt;
    if (!info) return Fail(ERROR_FILE_NOT_FOUND);
    platform::DescriptorParts parts;
    // The owner comes from the file's uid, and the group is always the well-known Users SID.
    if (requestedInformation & OWNER_SECURITY_INFORMATION) parts.owner = platform::SidOfHostUser(info->owner);
    if (requestedInformation & GROUP_SECURITY_INFORMATION) parts.group = platform::WellKnownSid("Users");
    if (requestedInformation & DACL_SECURITY_INFORMATION) {
        parts.daclPresent = true;
        parts.dacl = OwnerOnlyAcl(*info);
    }
    const std::vector<std::uint8_t> bytes = platform::BuildSelfRelative(parts);
    *lengthNeeded = static_cast<DWORD>(bytes.size());
    if (descriptor == nullptr || length < bytes.size()) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(descriptor, bytes.data(), bytes.size());
    return Succeed();
}

// ---- tokens and privileges ----

namespace {
// One privilege: its name, its fixed LUID low part, and whether non-administrators hold it.
struct Privilege {
    const char* name;
    DWORD luid;
    bool everyone;  // held without being an administrator
};
const std::vector<Privilege>& Privileges() {
    static const std::vector<Privilege> list = {
        {"SeCreateTokenPrivilege", 2, false},        {"SeAssignPrimaryTokenPrivilege", 3, false},
        {"SeLockMemoryPrivilege", 4, false},         {"SeIncreaseQuotaPrivilege", 5, false},
        {"SeMachineAccountPrivilege", 6, false},     {"SeTcbPrivilege", 7, false},
        {"SeSecurityPrivilege", 8, false},           {"SeTakeOwnershipPrivilege", 9, false},
        {"SeLoadDriverPrivilege", 10, false},        {"SeSystemProfilePrivilege", 11, false},
        {"SeSystemtimePrivilege", 12, false},        {"SeProfileSingleProcessPrivilege", 13, false},
        {"SeIncreaseBasePriorityPrivilege", 14, false}, {"SeCreatePagefilePrivilege", 15, false},
        {"SeCreatePermanentPrivilege", 16, false},   {"SeBackupPrivilege", 17, false},
        {"SeRestorePrivilege", 18, false},           {"SeShutdownPrivilege", 19, true},
        {"SeDebugPrivilege", 20, false},             {"SeAuditPrivilege", 21, false},
        {"SeSystemEnvironmentPrivilege", 22, false}, {"SeChangeNotifyPrivilege", 23, true},
        {"SeRemoteShutdownPrivilege", 24, false},    {"SeUndockPrivilege", 25, true},
        {"SeSyncAgentPrivilege", 26, false},         {"SeEnableDelegationPrivilege", 27, false},
        {"SeManageVolumePrivilege", 28, false},      {"SeImpersonatePrivilege", 29, false},
        {"SeCreateGlobalPrivilege", 30, false},      {"SeTrustedCredManAccessPrivilege", 31, false},
        {"SeRelabelPrivilege", 32, false},           {"SeIncreaseWorkingSetPrivilege", 33, true},
        {"SeTimeZonePrivilege", 34, true},           {"SeCreateSymbolicLinkPrivilege", 35, false},
    };
    return list;
}

const Privilege* PrivilegeByLuid(const LUID& luid) {
    // Every LUID in the table has HighPart 0, so any other high part is unknown.
    if (luid.HighPart != 0) return nullptr;
    for (const auto& privilege : Privileges())
        if (privilege.luid == luid.LowPart) return &privilege;
    return nullptr;
}

// Holding a privilege allows enabling it; it does not mean the privilege is enabled.
bool Holds(const Privilege& privilege) { return privilege.everyone || platform::CallerIsAdministrator(); }

// Process-wide token state: handles are only keys in access, and one enabled set is shared by all
// handles.
struct TokenTable {
    std::mutex mutex;
    std::map<HANDLE, DWORD> access;  // open token handles and their rights
    std::set<DWORD> enabled;         // privileges switched on in this process
    // Each open takes the next value from this counter, 4 apart.
    HANDLE next = 0x7E000000;
};
TokenTable& Tokens() {
    static TokenTable table;
    return table;
}
constexpr DWORD kMaxPrivilegeEntries = 64;

bool PrivilegeEnabled(DWORD luid) {
    TokenTable& table = Tokens();
    std::lock_guard lock(table.mutex);
    return table.enabled.count(luid) != 0;
}
}  // namespace

// A pseudo handle for the current process; OpenProcessToken accepts only this value.
HANDLE GetCurrentProcess() { return static_cast<HANDLE>(-1); }

BOOL OpenProcessToken(HANDLE processHandle, DWORD desiredAccess, HANDLE* tokenHandle) {
    if (tokenHandle == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (processHandle != GetCurrentProcess()) return Fail(ERROR_INVALID_HANDLE);
    TokenTable& table = Tokens();
    std::lock_guard lock(table.mutex);
    *tokenHandle = table.next;
    table.next += 4;
    // The requested rights are recorded for AdjustTokenPrivileges to check.
    table.access[*tokenHandle] = desiredAccess;
    return Succeed();
}

BOOL CloseTokenHandle(HANDLE tokenHandle) {
    TokenTable& table = Tokens();
    std::lock_guard lock(table.mutex);
    // Closing an unknown or already-closed handle fails.
    if (table.access.erase(tokenHandle) == 0) return Fail(ERROR_INVALID_HANDLE);
    return Succeed();
}

BOOL LookupPrivilegeValueA(const char* systemName, const char* name, LUID* luid) {
    if (name == nullptr || luid == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    // A remote system name finds no privilege.
    if (!LocalSystem(systemName)) return Fail(ERROR_NO_SUCH_PRIVILEGE);
    for (const auto& privilege : Privileges()) {
        if (platform::TextCompareEqual(privilege.name, name)) {
            luid->LowPart = privilege.luid;
            luid->HighPart = 0;
            return Succeed();
        }
    }
    return Fail(ERROR_NO_SUCH_PRIVILEGE);
}

BOOL AdjustTokenPrivileges(HANDLE tokenHandle, BOOL disableAllPrivileges, TOKEN_PRIVILEGES* newState,
                           DWORD bufferLength, TOKEN_PRIVILEGES* previousState, DWORD* returnLength) {
    TokenTable& table = Tokens();
    std::lock_guard lock(table.mutex);
    const auto token = table.access.find(tokenHandle);
    if (token == table.access.end()) return Fail(ERROR_INVALID_HANDLE);
    // The handle must have been opened with TOKEN_ADJUST_PRIVILEGES.
    if (!(token->second & TOKEN_ADJUST_PRIVILEGES)) return Fail(ERROR_ACCESS_DENIED);
    if (!disableAllPrivileges && newState == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    // The entry count is capped at kMaxPrivilegeEntries before any entry is read.
    if (newState && newState->PrivilegeCount > kMaxPrivilegeEntries) return Fail(ERROR_INVALID_PARAMETER);
    const DWORD count = newState ? newState->PrivilegeCount : 0;
    if (previousState != nullptr) {
        // The size is one DWORD plus one LUID_AND_ATTRIBUTES per entry, at least one; with 12-byte
        // entries, 3 entries need 40 bytes.
        const DWORD needed = static_cast<DWORD>(sizeof(DWORD) + sizeof(LUID_AND_ATTRIBUTES) * std::max<DWORD>(count, 1));
        if (returnLength == nullptr) return Fail(ERROR_INVALID_PARAMETER);
        *returnLength = needed;
        if (bufferLength < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
        previousState->PrivilegeCount = count;
        // Records whether each requested LUID was enabled before this call, so the result can be
        // passed back later to undo the change.
        for (DWORD i = 0; i < count; ++i) {
            previousState->Privileges[i].Luid = newState->Privileges[i].Luid;
            previousState->Privileges[i].Attributes =
                table.enabled.count(newState->Privileges[i].Luid.LowPart) ? SE_PRIVILEGE_ENABLED : 0;
        }
    }
    // Disabling all clears every enabled privilege and ignores the entries in newState.
    if (disableAllPrivileges) {
        table.enabled.clear();
        return Succeed();
    }
    bool allAssigned = true;
    for (DWORD i = 0; i < count; ++i) {
        const LUID_AND_ATTRIBUTES& entry = newState->Privileges[i];
        const Privilege* privilege = PrivilegeByLuid(entry.Luid);
        // Unknown or unheld privileges are skipped: the call still returns TRUE_, with
        // ERROR_NOT_ALL_ASSIGNED, so callers must check GetLastError.
        if (privilege == nullptr || !Holds(*privilege)) {
            allAssigned = false;
            continue;
        }
        // Any attributes without SE_PRIVILEGE_ENABLED disable the privilege.
        if (entry.Attributes & SE_PRIVILEGE_ENABLED) table.enabled.insert(privilege->luid);
        else table.enabled.erase(privilege->luid);
    }
    SetLastError(allAssigned ? ERROR_SUCCESS : ERROR_NOT_ALL_ASSIGNED);
    return TRUE_;
}

}  // namespace win
