/*
 * Gives registry keys new access rights by rebuilding their access list. RegSetKeyPermission
 * resolves the root and fills in a default account and "Allow". It then opens the key for
 * READ_CONTROL and WRITE_DAC and passes one PermissionEntry to UpdatePermissionsOfRegistryKey.
 * That member reads the key's current descriptor, has CreateObjectSecurityDescriptor look up each
 * account's SID and build a fresh list in canonical order, and writes it back. Only the access
 * list is read and written, so owner, group and audit list stay as they were. Inner failures
 * travel as RuntimeError and are logged at the two outer members, which answer false.
 */
#include "SetPerm.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "CommonModule.h"
#include "modRegistry.h"
#include "platform/api/Environment.h"
#include "platform/api/RuntimeError.h"
#include "platform/api/Strings.h"
#include "platform/api/SystemInfo.h"

namespace SetPerm {

namespace {

using CommonModule::DPrint;

// Only these two bits move from the old descriptor to the new one, so the key keeps whether it
// blocks inherited entries and whether it was marked auto-inherited.
constexpr win::SECURITY_DESCRIPTOR_CONTROL kCarriedControlBits = win::SE_DACL_PROTECTED | win::SE_DACL_AUTO_INHERITED;

// The system error code rides in the RuntimeError number; callers that have no system code pass 0.
[[noreturn]] void RaiseStepFailure(const std::string& step, long code) {
    throw RuntimeError(code, "SetPerm", step + " failed");
}

// Turns a FALSE answer from a Windows call into a RuntimeError carrying GetLastError, so each step
// reads as one line.
void Require(win::BOOL answer, const std::string& step) {
    if (!answer) RaiseStepFailure(step, static_cast<long>(win::GetLastError()));
}

// Null for a root text it does not know: the caller then leaves every key alone.
win::HKEY PermissionRootOf(const std::string& sTopKey) {
    // Upper-casing first lets "hkcu" or "Hklm" match as well.
    const std::string root = vb::UCase(sTopKey);
    if (root == "HKCU") return win::HKEY_CURRENT_USER;
    if (root == "HKLM") return win::HKEY_LOCAL_MACHINE;
    if (root == "HKU") return win::HKEY_USERS;
    if (root == "HKCR") return win::HKEY_CLASSES_ROOT;
    DPrint("SetPerm\\RegSetKeyPermission - Bad skey passed:  " + sTopKey);
    return 0;
}

// First call with null buffers only learns the sizes; a SID length still 0 means the account could
// not be resolved at all, so the step fails with that call's error.
std::vector<win::BYTE> SidOfAccount(const std::string& accountName) {
    win::DWORD sidLength = 0;
    win::DWORD domainLength = 0;
    win::SID_NAME_USE use{};
    win::LookupAccountNameA(nullptr, accountName.c_str(), nullptr, &sidLength, nullptr, &domainLength, &use);
    if (sidLength == 0) RaiseStepFailure("LookupAccountName of " + accountName, static_cast<long>(win::GetLastError()));
    std::vector<win::BYTE> sid(sidLength, 0);
    // At least one byte, so the domain buffer passed to the second call is never empty.
    std::string domain(std::max<win::DWORD>(domainLength, 1), '\0');
    Require(win::LookupAccountNameA(nullptr, accountName.c_str(), sid.data(), &sidLength, domain.data(), &domainLength,
                                    &use),
            "LookupAccountName of " + accountName);
    return sid;
}

// Major version 5 or higher; only then are the control bits copied in
// CreateObjectSecurityDescriptor.
bool IsWindows2000OrLater() {
    win::OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    return win::GetVersionExA(&version) && version.dwMajorVersion >= 5;
}

// The entries of an access list, as pointers into it.
std::vector<win::ACE_HEADER*> EntriesOf(win::PACL acl) {
    // The pointers point into the old descriptor's buffer, so they are valid only while that
    // buffer lives (the oldDescriptor vector in UpdatePermissionsOfRegistryKey). A null list gives
    // no entries.
    std::vector<win::ACE_HEADER*> entries;
    if (!acl) return entries;
    win::ACL_SIZE_INFORMATION size{};
    Require(win::GetAclInformation(acl, &size, sizeof size, win::AclSizeInformation), "GetAclInformation");
    for (win::DWORD index = 0; index < size.AceCount; ++index) {
        void* ace = nullptr;
        Require(win::GetAce(acl, index, &ace), "GetAce");
        entries.push_back(static_cast<win::ACE_HEADER*>(ace));
    }
    return entries;
}

win::DWORD BytesInUse(win::PACL acl) {
    // A missing list counts as just an ACL header, so the new list is sized for the header plus
    // the new entries.
    if (!acl) return sizeof(win::ACL);
    win::ACL_SIZE_INFORMATION size{};
    Require(win::GetAclInformation(acl, &size, sizeof size, win::AclSizeInformation), "GetAclInformation");
    return size.AclBytesInUse;
}

// The account SID of an allowing, denying, audit or alarm entry; null for other kinds.
win::PSID SidOfEntry(win::ACE_HEADER* ace) {
    // Kinds above 3 are left out, as are entries too small to hold an allowing-entry layout, so
    // SidStart is inside the entry when read.
    if (ace->AceType > 3 || ace->AceSize < sizeof(win::ACCESS_ALLOWED_ACE)) return nullptr;
    return &reinterpret_cast<win::ACCESS_ALLOWED_ACE*>(ace)->SidStart;
}

void AddExistingEntry(win::PACL acl, win::ACE_HEADER* ace) {
    // MAXDWORD appends at the end; the entry is copied byte for byte with its own size and flags.
    Require(win::AddAce(acl, win::ACL_REVISION, win::MAXDWORD, ace, ace->AceSize), "AddAce");
}

// Adds only the requested entries whose Deny equals deny, so two calls split them into the denying
// and allowing parts; a failed add raises with that account's name.
void AddRequestedEntries(win::PACL acl, std::vector<PermissionEntry>& entries, std::uint8_t deny) {
    for (PermissionEntry& entry : entries)
        if (entry.Deny == deny && !ConstructAndAddAce(acl, entry.Deny, entry.InheritanceFlags, entry.AccessMask,
                                                      entry.Sid.data()))
            RaiseStepFailure("AddAce for " + entry.AccountName, static_cast<long>(win::GetLastError()));
}

// Builds the list as requested denies, then old explicit entries, then requested allows, then old
// inherited entries. Old explicit entries whose SID matches any requested account are dropped,
// whether they allowed or denied. Old [allow Users, deny Guests, inherited allow System] with a
// request to allow Users gives [deny Guests, allow Users, inherited allow System].
void FillCanonicalList(win::PACL acl, const std::vector<win::ACE_HEADER*>& oldEntries,
                       std::vector<PermissionEntry>& entries) {
    // Everything from the first entry marked inherited onward is treated as the inherited part.
    const auto firstInherited = std::find_if(oldEntries.begin(), oldEntries.end(),
                                             [](win::ACE_HEADER* ace) { return ace->AceFlags & win::INHERITED_ACE; });
    AddRequestedEntries(acl, entries, 1);
    for (auto ace = oldEntries.begin(); ace != firstInherited; ++ace) {
        const win::PSID sid = SidOfEntry(*ace);
        // Entries of other kinds, or with an invalid SID, are kept as they were.
        if (!sid || !win::IsValidSid(sid) || !IsEqual(entries, sid)) AddExistingEntry(acl, *ace);
    }
    AddRequestedEntries(acl, entries, 0);
    for (auto ace = firstInherited; ace != oldEntries.end(); ++ace) AddExistingEntry(acl, *ace);
}

}  // namespace

// The comparison is case-sensitive and exact: "r", "READ" or "ALL" all fall through to full
// access.
std::uint32_t AccessMaskOf(const std::string& sAccess) {
    if (sAccess == "R" || sAccess == "Read") return win::KEY_READ;
    if (sAccess == "W" || sAccess == "Write") return win::KEY_WRITE;
    if (sAccess == "X" || sAccess == "Execute") return win::KEY_EXECUTE;
    return win::KEY_ALL_ACCESS;
}

// sAccount and sAllowDeny are in-out: blank ones are filled with the USERNAME variable and
// "Allow", and the caller sees the filled values. An unknown root or a key that will not open
// gives false before anything is changed.
bool RegSetKeyPermission(const std::string& sTopKey, const std::string& sKeyPath, std::string& sAccount,
                         std::string& sAllowDeny, const std::string& sAccess) {
    const win::HKEY root = PermissionRootOf(sTopKey);
    if (!root) return false;
    if (sAccount.empty()) sAccount = vb::Environ("USERNAME");
    if (sAllowDeny.empty()) sAllowDeny = "Allow";
    // The view fDeleteValue opened the key in, so that the fix lands on the same key.
    const modRegistry::KeyView view = modRegistry::ReadingView(sKeyPath);
    win::HKEY key = 0;
    if (win::RegOpenKeyExA(root, view.path.c_str(), 0, win::READ_CONTROL | win::WRITE_DAC | view.viewFlag, &key) != 0)
        return false;
    std::vector<PermissionEntry> entries(1);
    entries[0].AccountName = sAccount;
    entries[0].AccessMask = AccessMaskOf(sAccess);
    // Container inheritance carries the new right down to subkeys.
    entries[0].InheritanceFlags = win::CONTAINER_INHERIT_ACE;
    // Only the exact text "Deny" makes a denying entry; anything else allows.
    entries[0].Deny = sAllowDeny == "Deny" ? 1 : 0;
    const bool result = UpdatePermissionsOfRegistryKey(key, entries);
    // Closed whatever the update answered.
    win::RegCloseKey(key);
    return result;
}

bool GetRegKeyPermissions(const std::string& sTopKey, const std::string& sKeyPath) {
    bool anyFailed = false;
    // The empty name becomes the current user through RegSetKeyPermission's default. Fresh account
    // and allow strings are made each time because that call may rewrite them.
    for (const char* name : {"", "System", "Administrators", "Power Users", "Users"}) {
        std::string account = name;
        std::string allow = "Allow";
        if (!RegSetKeyPermission(sTopKey, sKeyPath, account, allow, "ALL")) anyFailed = true;
    }
    return anyFailed;
}

// The first RegGetKeySecurity call only learns the size; a 0 or insufficient-buffer answer is
// expected, and any other code raises.
bool UpdatePermissionsOfRegistryKey(win::HKEY hKey, std::vector<PermissionEntry>& entries) {
    try {
        win::DWORD size = 0;
        const win::LONG sized = win::RegGetKeySecurity(hKey, win::DACL_SECURITY_INFORMATION, nullptr, &size);
        if (sized != static_cast<win::LONG>(win::ERROR_INSUFFICIENT_BUFFER) && sized != 0)
            RaiseStepFailure("RegGetKeySecurity", sized);
        // Whole 64-bit words keep the descriptor buffer 8-byte aligned: a size of 20 bytes becomes
        // 3 words, 24 bytes.
        std::vector<std::uint64_t> oldDescriptor((size + 7) / 8, 0);
        const win::LONG read = win::RegGetKeySecurity(hKey, win::DACL_SECURITY_INFORMATION, oldDescriptor.data(), &size);
        if (read != 0) RaiseStepFailure("RegGetKeySecurity", read);
        ObjectSecurityDescriptor newDescriptor;
        if (!CreateObjectSecurityDescriptor(oldDescriptor.data(), entries, newDescriptor))
            RaiseStepFailure("CreateObjectSecurityDescriptor", 0);
        const win::LONG set = win::RegSetKeySecurity(hKey, win::DACL_SECURITY_INFORMATION, &newDescriptor.Descriptor);
        if (set != 0) RaiseStepFailure("RegSetKeySecurity", set);
        return true;
    } catch (const RuntimeError& e) {
        CommonModule::LogError("SetPerm\\UpdatePermissionsOfRegistryKey - VB ERROR: ", e);
        return false;
    }
}

// newDescriptor is reset and comes back absolute, with its Descriptor pointing into its own
// AclStorage, so that storage must not be reassigned while the descriptor is in use. Each entry's
// Sid is filled here and stays filled in the caller's vector.
bool CreateObjectSecurityDescriptor(win::PSECURITY_DESCRIPTOR oldDescriptor, std::vector<PermissionEntry>& entries,
                                    ObjectSecurityDescriptor& newDescriptor) {
    try {
        const bool carryControl = IsWindows2000OrLater();
        newDescriptor = ObjectSecurityDescriptor{};
        Require(win::InitializeSecurityDescriptor(&newDescriptor.Descriptor, win::SECURITY_DESCRIPTOR_REVISION),
                "InitializeSecurityDescriptor");
        win::BOOL present = 0;
        win::BOOL defaulted = 0;
        win::PACL oldAcl = nullptr;
        Require(win::GetSecurityDescriptorDacl(oldDescriptor, &present, &oldAcl, &defaulted),
                "GetSecurityDescriptorDacl");
        // A descriptor without an access list is treated as an empty list.
        if (!present) oldAcl = nullptr;
        win::DWORD aclSize = BytesInUse(oldAcl);
        // SIDs are looked up before the list is allocated, because their lengths decide its size.
        for (PermissionEntry& entry : entries) {
            entry.Sid = SidOfAccount(entry.AccountName);
            // Each new entry costs an allowing-entry layout minus the DWORD SidStart, plus the SID
            // it actually carries.
            aclSize += sizeof(win::ACCESS_ALLOWED_ACE) - sizeof(win::DWORD) + win::GetLengthSid(entry.Sid.data());
        }
        // Rounded up to a multiple of 4 bytes, as ACL sizes must be, so 83 becomes 84; storage is
        // then allocated in 32-bit words.
        aclSize = (aclSize + 3) & ~3u;
        newDescriptor.AclStorage.assign(aclSize / 4, 0);
        Require(win::InitializeAcl(newDescriptor.Acl(), aclSize, win::ACL_REVISION), "InitializeAcl");
        FillCanonicalList(newDescriptor.Acl(), EntriesOf(oldAcl), entries);
        if (carryControl) {
            win::SECURITY_DESCRIPTOR_CONTROL control = 0;
            win::DWORD revision = 0;
            Require(win::GetSecurityDescriptorControl(oldDescriptor, &control, &revision),
                    "GetSecurityDescriptorControl");
            // Only the two carried bits are touched, and they take the old descriptor's values.
            Require(win::SetSecurityDescriptorControl(&newDescriptor.Descriptor, kCarriedControlBits,
                                                      control & kCarriedControlBits),
                    "SetSecurityDescriptorControl");
        }
        // The list is marked present and not defaulted.
        Require(win::SetSecurityDescriptorDacl(&newDescriptor.Descriptor, 1, newDescriptor.Acl(), 0),
                "SetSecurityDescriptorDacl");
        return true;
    } catch (const RuntimeError& e) {
        CommonModule::LogError("SetPerm\\CreateObjectSecurityDescriptor - VB ERROR: ", e);
        return false;
    }
}

// The entry is assembled in 32-bit words for alignment: header, mask, then the SID. A 12-byte SID
// makes a 4 + 4 + 12 = 20-byte entry. A deny of 1 makes a denying entry; any other value makes an
// allowing one. Failure is returned, not raised; AddRequestedEntries raises it.
bool ConstructAndAddAce(win::PACL acl, std::uint8_t deny, std::uint8_t inheritanceFlags, std::uint32_t accessMask,
                        win::PSID sid) {
    const win::DWORD sidLength = win::GetLengthSid(sid);
    const win::DWORD size = sizeof(win::ACE_HEADER) + sizeof(win::ACCESS_MASK) + sidLength;
    std::vector<std::uint32_t> block((size + 3) / 4, 0);
    auto* ace = reinterpret_cast<win::ACCESS_ALLOWED_ACE*>(block.data());
    ace->Header.AceType = deny == 1 ? win::ACCESS_DENIED_ACE_TYPE : win::ACCESS_ALLOWED_ACE_TYPE;
    ace->Header.AceFlags = inheritanceFlags;
    ace->Header.AceSize = static_cast<win::WORD>(size);
    ace->Mask = accessMask;
    std::memcpy(&ace->SidStart, sid, sidLength);
    return win::AddAce(acl, win::ACL_REVISION, win::MAXDWORD, ace, size) != 0;
}

// True when any requested entry whose SID has been looked up equals sid; entries not yet looked up
// never match.
bool IsEqual(const std::vector<PermissionEntry>& entries, win::PSID sid) {
    return std::any_of(entries.begin(), entries.end(), [sid](const PermissionEntry& entry) {
        return !entry.Sid.empty() && win::EqualSid(const_cast<std::uint8_t*>(entry.Sid.data()), sid);
    });
}

}  // namespace SetPerm
