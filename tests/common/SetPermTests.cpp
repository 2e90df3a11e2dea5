/*
 * These tests cover the registry permission helpers on keys whose access lists the tests write and
 * read back through the platform's Win32 security calls. PrepareKey builds a list from Entry
 * values, laying out each entry's raw bytes with AceBytes, and sets it on a created key with an
 * optional owner and control flags. ReadKeySecurity reads the list back into Entry values, mapping
 * SIDs to the account names the tests use. The fixture marks the host as 64-bit. The
 * RefusedDeleteTest cases add a script in the program folder that records each run, to check the
 * steps taken when a value delete is refused.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/CommonModule.h"
#include "common/SetPerm.h"
#include "common/modRegistry.h"
#include "platform/api/Environment.h"
#include "platform/api/Program.h"
#include "platform/api/Registry.h"
#include "platform/api/Security.h"
#include "support/StderrCapture.h"
#include "support/TempHost.h"

using testsupport::ReadHostFile;
using testsupport::StderrCapture;
using testsupport::TempHost;
using testsupport::WriteHostFile;

namespace fs = std::filesystem;

namespace {

constexpr win::BYTE kAllow = win::ACCESS_ALLOWED_ACE_TYPE;
constexpr win::BYTE kDeny = win::ACCESS_DENIED_ACE_TYPE;
// These two flags together mark an entry as coming from a parent. The expected lists keep such
// entries after the explicit ones.
constexpr win::BYTE kInherited = win::INHERITED_ACE | win::CONTAINER_INHERIT_ACE;

// One entry of an access list as the tests write and read it; "User" names the calling user.
struct Entry {
    win::BYTE type;
    win::BYTE flags;
    win::ACCESS_MASK mask;
    std::string account;
    // The defaulted comparison lets whole lists be checked with EXPECT_EQ, and operator<< prints
    // any mismatch.
    bool operator==(const Entry&) const = default;
};

// Type, flags and mask print in hex, so a failing comparison shows the raw bits.
std::ostream& operator<<(std::ostream& out, const Entry& e) {
    return out << "{" << int(e.type) << ", 0x" << std::hex << int(e.flags) << ", 0x" << e.mask << std::dec << ", "
               << e.account << "}";
}

// User maps to the calling user's SID, and every other name is looked up as a well-known account.
std::vector<win::BYTE> SidOf(const std::string& account) {
    return account == "User" ? platform::CallingUserSid() : platform::WellKnownSid(account);
}

// AccountOf falls back to the SID's string form, so an unknown account still shows up in a failing
// comparison.
std::string AccountOf(const void* sid) {
    for (const char* account : {"User", "System", "Administrators", "Power Users", "Users", "Everyone"})
        if (platform::SidToString(SidOf(account).data()) == platform::SidToString(sid)) return account;
    return platform::SidToString(sid);
}

// The entry is laid out by hand: type at byte 0, flags at 1, total size as a 16-bit value at 2,
// mask at 4 and the SID from 8. For example, a 12-byte SID gives a 20-byte entry.
std::vector<win::BYTE> AceBytes(const Entry& entry) {
    const std::vector<win::BYTE> sid = SidOf(entry.account);
    std::vector<win::BYTE> bytes(8 + sid.size(), 0);
    bytes[0] = entry.type;
    bytes[1] = entry.flags;
    const win::WORD size = static_cast<win::WORD>(bytes.size());
    std::memcpy(&bytes[2], &size, 2);
    std::memcpy(&bytes[4], &entry.mask, 4);
    std::memcpy(&bytes[8], sid.data(), sid.size());
    return bytes;
}

// The view flag is added to full access so that the key is made in the same view the test later
// reads. An existing key is opened rather than failing.
win::HKEY CreateKey(win::HKEY root, const std::string& path, win::REGSAM view) {
    win::HKEY key = 0;
    win::DWORD disposition = 0;
    EXPECT_EQ(win::RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, win::KEY_ALL_ACCESS | view, nullptr, &key,
                                   &disposition),
              0);
    return key;
}

// Replaces a key's access list (and, when asked, its owner and protection flag).
void PrepareKey(win::HKEY root, const std::string& path, win::REGSAM view, const std::vector<Entry>& entries,
                win::SECURITY_DESCRIPTOR_CONTROL control = 0, const std::string& owner = "") {
    // 256 four-byte words give the 1024 bytes InitializeAcl is told about, with the four-byte
    // alignment the list needs.
    std::vector<std::uint32_t> acl(256, 0);
    auto* list = reinterpret_cast<win::PACL>(acl.data());
    ASSERT_TRUE(win::InitializeAcl(list, 1024, win::ACL_REVISION));
    for (const Entry& entry : entries) {
        std::vector<win::BYTE> ace = AceBytes(entry);
        // MAXDWORD appends each entry at the end, so the list keeps the given order, including the
        // explicit entry that is out of place.
        ASSERT_TRUE(win::AddAce(list, win::ACL_REVISION, win::MAXDWORD, ace.data(), static_cast<win::DWORD>(ace.size())));
    }
    win::SECURITY_DESCRIPTOR descriptor{};
    ASSERT_TRUE(win::InitializeSecurityDescriptor(&descriptor, win::SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(win::SetSecurityDescriptorDacl(&descriptor, 1, list, 0));
    if (control) {
        // Setting the bits under a mask equal to themselves turns on exactly the requested control
        // flags, such as SE_DACL_PROTECTED.
        ASSERT_TRUE(win::SetSecurityDescriptorControl(&descriptor, control, control));
    }
    win::SECURITY_INFORMATION information = win::DACL_SECURITY_INFORMATION;
    // ownerSid is declared here so that it lives until RegSetKeySecurity, because the descriptor
    // only points at it.
    std::vector<win::BYTE> ownerSid;
    if (!owner.empty()) {
        ownerSid = SidOf(owner);
        ASSERT_TRUE(win::SetSecurityDescriptorOwner(&descriptor, ownerSid.data(), 0));
        information |= win::OWNER_SECURITY_INFORMATION;
    }
    const win::HKEY key = CreateKey(root, path, view);
    ASSERT_EQ(win::RegSetKeySecurity(key, information, &descriptor), 0);
    win::RegCloseKey(key);
}

struct KeySecurity {
    std::vector<Entry> entries;
    win::SECURITY_DESCRIPTOR_CONTROL control = 0;
};

KeySecurity ReadKeySecurity(win::HKEY root, const std::string& path, win::REGSAM view) {
    KeySecurity result;
    win::HKEY key = 0;
    EXPECT_EQ(win::RegOpenKeyExA(root, path.c_str(), 0, win::READ_CONTROL | view, &key), 0);
    win::DWORD size = 0;
    // This first call passes no buffer and only reports the size needed.
    win::RegGetKeySecurity(key, win::DACL_SECURITY_INFORMATION, nullptr, &size);
    // The size is rounded to whole 8-byte words plus one, so the descriptor fits and is aligned.
    // For example, 100 bytes takes 13 words, which is 104 bytes.
    std::vector<std::uint64_t> bytes(size / 8 + 1, 0);
    EXPECT_EQ(win::RegGetKeySecurity(key, win::DACL_SECURITY_INFORMATION, bytes.data(), &size), 0);
    win::RegCloseKey(key);
    win::BOOL present = 0;
    win::BOOL defaulted = 0;
    win::PACL acl = nullptr;
    win::DWORD revision = 0;
    EXPECT_TRUE(win::GetSecurityDescriptorDacl(bytes.data(), &present, &acl, &defaulted));
    EXPECT_TRUE(win::GetSecurityDescriptorControl(bytes.data(), &result.control, &revision));
    // A key with no list, or a null list, yields no entries, while control has already been filled
    // in.
    if (!present || !acl) return result;
    for (win::DWORD index = 0; index < acl->AceCount; ++index) {
        void* ace = nullptr;
        EXPECT_TRUE(win::GetAce(acl, index, &ace));
        // Denied entries share the allowed-entry layout, so every entry is read through it.
        auto* allowed = static_cast<win::ACCESS_ALLOWED_ACE*>(ace);
        result.entries.push_back(
            {allowed->Header.AceType, allowed->Header.AceFlags, allowed->Mask, AccountOf(&allowed->SidStart)});
    }
    return result;
}

class SetPermTest : public ::testing::Test {
protected:
    // The host reports a 64-bit machine for every test, which matches the KEY_WOW64_64KEY view
    // used to prepare and read keys.
    void SetUp() override { host.WriteHostIni("Machine", "Is64Bit", "1"); }

    testsupport::ProgramHost host;
};

// Old list: explicit entries (one of them the user's), inherited entries, and
// an explicit entry out of canonical place behind the inherited ones.
const std::vector<Entry> kOldList = {
    {kAllow, 0, win::KEY_READ, "Everyone"},
    {kAllow, 0, win::KEY_READ, "User"},
    {kDeny, 0, win::KEY_SET_VALUE, "Power Users"},
    {kAllow, kInherited, win::KEY_ALL_ACCESS, "System"},
    {kAllow, kInherited, win::KEY_ALL_ACCESS, "Administrators"},
    {kAllow, 0, win::KEY_READ, "Power Users"},
};

// Going by the result, the request fields are account, mask, inheritance and then 0 for allow and
// 1 for deny. Denied entries come first, then allowed ones in request order, then the old
// inherited entries. All three accounts with explicit entries ahead of the inherited ones are in
// the request, so those entries go. The explicit Power Users entry behind the inherited ones
// stays, and so does the protected flag.
TEST_F(SetPermTest, NewListIsInCanonicalOrder) {
    PrepareKey(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Guarded", win::KEY_WOW64_64KEY, kOldList, win::SE_DACL_PROTECTED);
    std::vector<SetPerm::PermissionEntry> request(4);
    request[0] = {"Users", win::KEY_READ, win::CONTAINER_INHERIT_ACE, 0, {}};
    request[1] = {"Power Users", win::KEY_WRITE, win::CONTAINER_INHERIT_ACE, 1, {}};
    // The name from USERNAME resolves to the same SID as the calling user, so it reads back as
    // User.
    request[2] = {vb::Environ("USERNAME"), win::KEY_ALL_ACCESS, win::CONTAINER_INHERIT_ACE, 0, {}};
    request[3] = {"Everyone", win::KEY_SET_VALUE, win::CONTAINER_INHERIT_ACE, 1, {}};

    win::HKEY key = 0;
    ASSERT_EQ(win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Guarded", 0,
                                 win::READ_CONTROL | win::WRITE_DAC | win::KEY_WOW64_64KEY, &key),
              0);
    EXPECT_TRUE(SetPerm::UpdatePermissionsOfRegistryKey(key, request));
    win::RegCloseKey(key);

    const KeySecurity result = ReadKeySecurity(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Guarded", win::KEY_WOW64_64KEY);
    const std::vector<Entry> expected = {
        {kDeny, win::CONTAINER_INHERIT_ACE, win::KEY_WRITE, "Power Users"},
        {kDeny, win::CONTAINER_INHERIT_ACE, win::KEY_SET_VALUE, "Everyone"},
        {kAllow, win::CONTAINER_INHERIT_ACE, win::KEY_READ, "Users"},
        {kAllow, win::CONTAINER_INHERIT_ACE, win::KEY_ALL_ACCESS, "User"},
        {kAllow, kInherited, win::KEY_ALL_ACCESS, "System"},
        {kAllow, kInherited, win::KEY_ALL_ACCESS, "Administrators"},
        {kAllow, 0, win::KEY_READ, "Power Users"},
    };
    EXPECT_EQ(result.entries, expected);
    EXPECT_EQ(result.control & win::SE_DACL_PROTECTED, win::SE_DACL_PROTECTED);
}

// Granting W to Power Users puts an allow entry with container inheritance where its deny entry
// stood. The explicit entry behind the inherited ones stays, and the unprotected list stays
// unprotected.
TEST_F(SetPermTest, GrantReplacesTheAccountsOldExplicitEntries) {
    PrepareKey(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Guarded", win::KEY_WOW64_64KEY, kOldList);
    std::string account = "Power Users";
    std::string allow = "Allow";
    EXPECT_TRUE(SetPerm::RegSetKeyPermission("HKLM", "SOFTWARE\\Guarded", account, allow, "W"));
    const std::vector<Entry> expected = {
        {kAllow, 0, win::KEY_READ, "Everyone"},
        {kAllow, 0, win::KEY_READ, "User"},
        {kAllow, win::CONTAINER_INHERIT_ACE, win::KEY_WRITE, "Power Users"},
        {kAllow, kInherited, win::KEY_ALL_ACCESS, "System"},
        {kAllow, kInherited, win::KEY_ALL_ACCESS, "Administrators"},
        {kAllow, 0, win::KEY_READ, "Power Users"},
    };
    const KeySecurity result = ReadKeySecurity(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Guarded", win::KEY_WOW64_64KEY);
    EXPECT_EQ(result.entries, expected);
    EXPECT_EQ(result.control & win::SE_DACL_PROTECTED, 0);
}

// Deny for Everyone replaces its allow entry and moves it to the front. The empty account and type
// are filled in through the references with the user's name and Allow, and X gives execute rights.
TEST_F(SetPermTest, DenyGoesFirstAndEmptyArgumentsTakeTheirDefaults) {
    PrepareKey(win::HKEY_CURRENT_USER, "Software\\Guarded", 0,
               {{kAllow, 0, win::KEY_READ, "Everyone"}, {kAllow, kInherited, win::KEY_ALL_ACCESS, "User"}});
    std::string account = "Everyone";
    std::string deny = "Deny";
    EXPECT_TRUE(SetPerm::RegSetKeyPermission("hkcu", "Software\\Guarded", account, deny, "Read"));
    std::string user;
    std::string empty;
    EXPECT_TRUE(SetPerm::RegSetKeyPermission("HKCU", "Software\\Guarded", user, empty, "X"));
    EXPECT_EQ(user, vb::Environ("USERNAME"));
    EXPECT_EQ(empty, "Allow");
    const std::vector<Entry> expected = {
        {kDeny, win::CONTAINER_INHERIT_ACE, win::KEY_READ, "Everyone"},
        {kAllow, win::CONTAINER_INHERIT_ACE, win::KEY_EXECUTE, "User"},
        {kAllow, kInherited, win::KEY_ALL_ACCESS, "User"},
    };
    EXPECT_EQ(ReadKeySecurity(win::HKEY_CURRENT_USER, "Software\\Guarded", 0).entries, expected);
}

// Only the exact texts R, Read, W, Write, X and Execute pick narrower rights. Lower case and empty
// text fall to full access, like ALL.
TEST_F(SetPermTest, AccessTextsAreComparedExactly) {
    struct Case {
        const char* text;
        win::ACCESS_MASK mask;
    };
    const Case cases[] = {
        {"R", win::KEY_READ},        {"Read", win::KEY_READ},      {"W", win::KEY_WRITE},
        {"Write", win::KEY_WRITE},   {"X", win::KEY_EXECUTE},      {"Execute", win::KEY_EXECUTE},
        {"ALL", win::KEY_ALL_ACCESS}, {"read", win::KEY_ALL_ACCESS}, {"w", win::KEY_ALL_ACCESS},
        {"", win::KEY_ALL_ACCESS},
    };
    int index = 0;
    for (const Case& c : cases) {
        // Each case gets a fresh key prepared with an empty list, so the result holds only the one
        // new entry.
        const std::string path = "SOFTWARE\\Texts\\" + std::to_string(++index);
        PrepareKey(win::HKEY_LOCAL_MACHINE, path, win::KEY_WOW64_64KEY, {});
        std::string account = "Users";
        std::string allow = "Allow";
        EXPECT_TRUE(SetPerm::RegSetKeyPermission("HKLM", path, account, allow, c.text)) << c.text;
        const std::vector<Entry> expected = {{kAllow, win::CONTAINER_INHERIT_ACE, c.mask, "Users"}};
        EXPECT_EQ(ReadKeySecurity(win::HKEY_LOCAL_MACHINE, path, win::KEY_WOW64_64KEY).entries, expected) << c.text;
    }
}

// A root the permission step cannot name is left alone: giving Users rights on the same path under
// HKLM would open a key nobody asked for.
TEST_F(SetPermTest, UnknownRootKeyIsRefusedWithoutTouchingLocalMachine) {
    PrepareKey(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Fallback", win::KEY_WOW64_64KEY,
               {{kAllow, 0, win::KEY_READ, "Everyone"}});
    StderrCapture capture;
    std::string account = "System";
    std::string allow = "";
    // The unknown root gives false and the bad-key line, and HKLM's list stays as prepared.
    EXPECT_FALSE(SetPerm::RegSetKeyPermission("HKXX", "SOFTWARE\\Fallback", account, allow, "ALL"));
    // GetRegKeyPermissions with an unknown root returns true, and neither call may write the line
    // about defaulting to HKLM.
    EXPECT_TRUE(SetPerm::GetRegKeyPermissions("HKCC", "SOFTWARE\\Fallback"));
    EXPECT_NE(capture.Text().find("\tSetPerm\\RegSetKeyPermission - Bad skey passed:  HKXX\n"), std::string::npos)
        << capture.Text();
    EXPECT_EQ(capture.Text().find("Defaulting to HKLM"), std::string::npos) << capture.Text();
    const std::vector<Entry> unchanged = {{kAllow, 0, win::KEY_READ, "Everyone"}};
    EXPECT_EQ(ReadKeySecurity(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Fallback", win::KEY_WOW64_64KEY).entries, unchanged);
}

// A missing key gives false from the setter but true from GetRegKeyPermissions. An account that
// resolves to nothing fails while the descriptor is built, and the existing list is left
// unchanged.
TEST_F(SetPermTest, FailuresGiveFalse) {
    std::string account = "System";
    std::string allow = "Allow";
    EXPECT_FALSE(SetPerm::RegSetKeyPermission("HKLM", "SOFTWARE\\Missing", account, allow, "ALL"));
    EXPECT_TRUE(SetPerm::GetRegKeyPermissions("HKLM", "SOFTWARE\\Missing"));

    PrepareKey(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Kept", win::KEY_WOW64_64KEY,
               {{kAllow, 0, win::KEY_READ, "Everyone"}});
    StderrCapture capture;
    std::string stranger = "No Such Account";
    EXPECT_FALSE(SetPerm::RegSetKeyPermission("HKLM", "SOFTWARE\\Kept", stranger, allow, "ALL"));
    EXPECT_NE(capture.Text().find("\tSetPerm\\CreateObjectSecurityDescriptor - VB ERROR: "), std::string::npos);
    const std::vector<Entry> unchanged = {{kAllow, 0, win::KEY_READ, "Everyone"}};
    EXPECT_EQ(ReadKeySecurity(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Kept", win::KEY_WOW64_64KEY).entries, unchanged);
}

// On this key GetRegKeyPermissions gives false. After it, full-control entries for the user and
// four groups, in that order, replace the explicit deny, ahead of the inherited entry.
TEST_F(SetPermTest, UsualAccountsGetFullControl) {
    PrepareKey(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Usual", win::KEY_WOW64_64KEY,
               {{kDeny, 0, win::KEY_SET_VALUE, "User"}, {kAllow, kInherited, win::KEY_READ, "Everyone"}});
    EXPECT_FALSE(SetPerm::GetRegKeyPermissions("HKLM", "SOFTWARE\\Usual"));
    const win::BYTE ci = win::CONTAINER_INHERIT_ACE;
    const std::vector<Entry> expected = {
        {kAllow, ci, win::KEY_ALL_ACCESS, "User"},  {kAllow, ci, win::KEY_ALL_ACCESS, "System"},
        {kAllow, ci, win::KEY_ALL_ACCESS, "Administrators"}, {kAllow, ci, win::KEY_ALL_ACCESS, "Power Users"},
        {kAllow, ci, win::KEY_ALL_ACCESS, "Users"}, {kAllow, kInherited, win::KEY_READ, "Everyone"},
    };
    EXPECT_EQ(ReadKeySecurity(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Usual", win::KEY_WOW64_64KEY).entries, expected);
}

// A value the user may not delete, in the 64-bit view, with a twin in the 32-bit view.
class RefusedDeleteTest : public SetPermTest {
protected:
    // The tool is a shell script that appends the value of the variable it reads to record, one
    // line per run.
    void SetUp() override {
        SetPermTest::SetUp();
        const std::string script = "#!/bin/sh\nprintf '%s\\n' \"$QUARNEL_CMDLINE\" >> '" + record.string() + "'\n";
        WriteHostFile(tool, script);
        chmod(tool.c_str(), 0755);
        // The same value goes under both paths in the 64-bit view, so the twin under Wow6432Node
        // can show that only the named key is touched.
        for (const char* path : {"SOFTWARE\\Quarnel", "SOFTWARE\\Wow6432Node\\Quarnel"}) {
            const win::HKEY key = CreateKey(win::HKEY_LOCAL_MACHINE, path, win::KEY_WOW64_64KEY);
            ASSERT_EQ(win::RegSetValueExA(key, "Stale", 0, win::REG_SZ, reinterpret_cast<const win::BYTE*>("x"), 2), 0);
            win::RegCloseKey(key);
        }
    }

    // The key is opened through CreateKey, which would create a missing key, so only the value's
    // presence is tested.
    bool ValueExists(const char* path) {
        win::HKEY key = CreateKey(win::HKEY_LOCAL_MACHINE, path, win::KEY_WOW64_64KEY);
        win::DWORD size = 0;
        const win::LONG result = win::RegQueryValueExA(key, "Stale", nullptr, nullptr, nullptr, &size);
        win::RegCloseKey(key);
        return result == 0;
    }

    // Three runs are expected on the key: setting the owner, then two grants of full control, each
    // for COMPUTERNAME\USERNAME.
    std::string ExpectedToolRuns() const {
        const std::string account = vb::Environ("COMPUTERNAME") + "\\" + vb::Environ("USERNAME");
        const std::string key = "/subkeyreg \"hkey_local_machine\\SOFTWARE\\Quarnel\"";
        return key + " /setowner=" + account + "\n" + key + " /sgrant=" + account + "=F\n" + key +
               " /grant=" + account + "=F\n";
    }

    fs::path record = host.Folder() / "subinacl-runs.txt";
    // The tool sits in the program folder. Once it is removed, the delete makes no tool runs.
    fs::path tool = host.HostOf("C:\\Program Files\\Quarnel\\subinacl.exe");
};

// The refused delete is retried after the permission fix and the tool runs, and it succeeds. The
// result is 0, the value is gone, and the twin keeps both its value and its list.
TEST_F(RefusedDeleteTest, SecondPassDeletesAfterThePermissionFix) {
    const std::vector<Entry> twinList = {{kAllow, 0, win::KEY_ALL_ACCESS, "Everyone"}};
    PrepareKey(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Wow6432Node\\Quarnel", win::KEY_WOW64_64KEY, twinList);
    PrepareKey(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Quarnel", win::KEY_WOW64_64KEY,
               {{kDeny, 0, win::KEY_SET_VALUE, "User"}, {kAllow, kInherited, win::KEY_ALL_ACCESS, "Administrators"}});

    StderrCapture capture;
    bool notFound = false;
    EXPECT_EQ(modRegistry::fDeleteValue("HKLM", "SOFTWARE\\Quarnel", "Stale", notFound), 0);
    EXPECT_FALSE(notFound);
    EXPECT_FALSE(ValueExists("SOFTWARE\\Quarnel"));
    EXPECT_TRUE(ValueExists("SOFTWARE\\Wow6432Node\\Quarnel"));
    EXPECT_EQ(ReadKeySecurity(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Wow6432Node\\Quarnel", win::KEY_WOW64_64KEY).entries,
              twinList);
    EXPECT_EQ(ReadHostFile(record), ExpectedToolRuns());
    EXPECT_NE(capture.Text().find("\t\t- lResult: 0 SUCCESS\n"), std::string::npos) << capture.Text();
}

// With full denial and another owner, the value stays refused after the fix. The call returns 5
// and logs it, and the tool still ran its three steps.
TEST_F(RefusedDeleteTest, RefusedTwiceReportsTheCode) {
    PrepareKey(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Quarnel", win::KEY_WOW64_64KEY,
               {{kDeny, 0, win::KEY_ALL_ACCESS, "User"}, {kAllow, 0, win::KEY_ALL_ACCESS, "Administrators"}}, 0,
               "Power Users");
    StderrCapture capture;
    bool notFound = false;
    EXPECT_EQ(modRegistry::fDeleteValue("HKLM", "SOFTWARE\\Quarnel", "Stale", notFound), 5);
    EXPECT_FALSE(notFound);
    EXPECT_TRUE(ValueExists("SOFTWARE\\Wow6432Node\\Quarnel"));
    EXPECT_EQ(ReadHostFile(record), ExpectedToolRuns());
    EXPECT_NE(capture.Text().find("\t\t- lResult (0=Success 2=Not Found): 5\n"), std::string::npos) << capture.Text();
}

// Without the tool the record file is never created, yet the delete succeeds after the permission
// change alone.
TEST_F(RefusedDeleteTest, WithoutTheToolOnlyThePermissionFixRuns) {
    fs::remove(tool);
    PrepareKey(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Quarnel", win::KEY_WOW64_64KEY,
               {{kDeny, 0, win::KEY_SET_VALUE, "User"}, {kAllow, 0, win::KEY_ALL_ACCESS, "Everyone"}});
    bool notFound = false;
    EXPECT_EQ(modRegistry::fDeleteValue("HKLM", "SOFTWARE\\Quarnel", "Stale", notFound), 0);
    EXPECT_FALSE(ValueExists("SOFTWARE\\Quarnel"));
    EXPECT_FALSE(fs::exists(record));
}

}  // namespace
