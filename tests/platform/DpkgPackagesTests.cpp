// The Debian packages behind the Uninstall keys: the status file's parser,
// the keys and values the registry calls see beside the store's own, the
// keys being read only, and a status file that dpkg replaces between reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/api/Registry.h"
#include "platform/host/DpkgPackages.h"
#include "platform/host/MachineKeys.h"
#include "support/SubKeyListing.h"
#include "support/TempHost.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempHost;

// The Uninstall key as the 64-bit view names it; keys of this machine's architecture and of "all"
// list here.
constexpr const char* kUninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// Its Wow6432Node twin, where the foreign architecture's packages list.
constexpr const char* kWowUninstall = "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// An architecture that is not this machine's.
std::string Foreign() { return platform::NativeDpkgArchitecture() == "i386" ? "amd64" : "i386"; }

// One status paragraph: the Description continues on lines that start with a space, including a "
// ." line, and the blank line at the end closes the paragraph. The defaults give a version and a
// maintainer with an address.
std::string Paragraph(const std::string& name, const std::string& status, const std::string& architecture,
                      const std::string& version = "1.0-1",
                      const std::string& maintainer = "Jane Doe <jane@example.org>") {
    return "Package: " + name + "\nStatus: " + status + "\nPriority: optional\nArchitecture: " + architecture +
           "\nMaintainer: " + maintainer + "\nVersion: " + version + "\nDescription: a package\n more text\n .\n\n";
}

// Five packages, of which three count as installed: kbd native, libfoo1 foreign, and pinned held
// in "all". gone keeps only its config files and broken is half-installed.
std::string Fixture() {
    const std::string native = platform::NativeDpkgArchitecture();
    return Paragraph("kbd", "install ok installed", native, "2.6.4-2", "Debian Console Team <kbd@example.org>") +
           Paragraph("libfoo1", "install ok installed", Foreign(), "3.1-4") +
           Paragraph("pinned", "hold ok installed", "all", "0.9") +
           Paragraph("gone", "deinstall ok config-files", native) +
           Paragraph("broken", "install reinstreq half-installed", native);
}

// Returns no names when the key does not open. Enumeration runs until RegEnumKeyA returns anything
// but 0, so the list ends at the first failing index. view defaults to the 64-bit view; 0 leaves
// the view to the call's default.
std::vector<std::string> SubKeys(const char* path, win::REGSAM view = win::KEY_WOW64_64KEY) {
    std::vector<std::string> names;
    win::HKEY key = 0;
    if (win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, path, 0, win::KEY_READ | view, &key) != 0) return names;
    char name[256];
    for (win::DWORD index = 0; win::RegEnumKeyA(key, index, name, sizeof name) == 0; ++index) names.emplace_back(name);
    win::RegCloseKey(key);
    return names;
}

// Three outcomes: the text of a REG_SZ value, "<no value>" when the read fails or the type is not
// REG_SZ, and "<no key>" when the key does not open. The text ends at the first NUL in the zeroed
// 512-byte buffer.
std::string TextValue(const std::string& path, const char* value) {
    char data[512] = {};
    win::DWORD size = sizeof data, type = 0;
    win::HKEY key = 0;
    if (win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, path.c_str(), 0, win::KEY_READ | win::KEY_WOW64_64KEY, &key) != 0)
        return "<no key>";
    const win::LONG read = win::RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<win::BYTE*>(data), &size);
    win::RegCloseKey(key);
    return read == 0 && type == win::REG_SZ ? std::string(data) : "<no value>";
}

class DpkgKeys : public testing::Test {
protected:
    // Each test writes the fixture status file into the temporary host and sets the Applications
    // section of host.ini to read packages from dpkg through that file.
    void SetUp() override {
        status_ = host_.Folder() / "dpkg" / "status";
        testsupport::WriteHostFile(status_, Fixture());
        host_.WriteHostIni("Applications", "Source", "dpkg");
        host_.WriteHostIni("Applications", "StatusFile", status_.string());
    }
    // The new bytes in a file of their own renamed over the status file, as dpkg saves it.
    void ReplaceStatus(const std::string& bytes) {
        // The new file sits beside the status file, so the POSIX rename replaces it in one step on
        // the same file system, and the status path then names a new file.
        const fs::path fresh = status_.string() + "-new";
        testsupport::WriteHostFile(fresh, bytes);
        fs::rename(fresh, status_);
    }
    TempHost host_;
    fs::path status_;
};

}  // namespace

// Packages come out in status-file order; gone and broken are dropped.
TEST(DpkgStatus, KeepsInstalledAndHeldPackagesOnly) {
    const auto packages = platform::ParseDpkgStatus(Fixture());
    ASSERT_EQ(packages.size(), 3u);
    EXPECT_EQ(packages[0].name, "kbd");
    EXPECT_EQ(packages[0].version, "2.6.4-2");
    EXPECT_EQ(packages[0].maintainer, "Debian Console Team <kbd@example.org>");
    EXPECT_EQ(packages[1].name, "libfoo1");
    EXPECT_EQ(packages[1].architecture, Foreign());
    EXPECT_EQ(packages[2].name, "pinned");
}

// Odd input, case by case: empty text gives nothing; CRLF line ends and runs of spaces in Status
// still parse; a Status on a continuation line does not count; a paragraph without Package is
// skipped; a second Package line in the same paragraph takes over from the first, so d is lost and
// e kept; a missing final newline, extra blank lines, no space after the colon and a line without
// a colon do not stop the parse.
TEST(DpkgStatus, ReadsOddTextWithoutLosingItsWay) {
    struct Case {
        const char* text;
        std::vector<std::string> names;
    } cases[] = {
        {"", {}},
        {"Package: a\r\nStatus: install ok installed\r\n\r\nPackage: b\r\nStatus: install  ok   installed", {"a", "b"}},
        {"Package: a\nDescription: x\n Status: install ok installed\n", {}},
        {"Status: install ok installed\n\nPackage: c\nStatus: install ok installed\n", {"c"}},
        {"Package: d\nStatus: install ok installed\nPackage: e\n", {"e"}},
        {"\n\n\nPackage: f\nStatus:install ok installed\n\n\n", {"f"}},
        {"no colon here\nPackage: g\nStatus: install ok installed\n", {"g"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names;
        for (const auto& package : platform::ParseDpkgStatus(c.text)) names.push_back(package.name);
        EXPECT_EQ(names, c.names) << c.text;
    }
}

// Spaces around the name are trimmed and the angle-bracketed address is dropped; an address alone
// gives an empty name, and a name without an address stays whole.
TEST(DpkgStatus, PublisherIsTheMaintainersNameWithoutTheAddress) {
    EXPECT_EQ(platform::MaintainerName("Jane Doe <jane@example.org>"), "Jane Doe");
    EXPECT_EQ(platform::MaintainerName("  Jürgen Müller   <jm@example.de>"), "Jürgen Müller");
    EXPECT_EQ(platform::MaintainerName("<only@example.org>"), "");
    EXPECT_EQ(platform::MaintainerName("No Address"), "No Address");
}

TEST_F(DpkgKeys, UninstallListsTheStoresKeysThenOneKeyPerInstalledPackage) {
    // A key the store itself holds, created in the 64-bit view, so it lists beside the packages.
    win::HKEY editor = 0;
    ASSERT_EQ(win::RegCreateKeyExA(win::HKEY_LOCAL_MACHINE, (std::string(kUninstall) + "\\Editor").c_str(), 0, nullptr,
                                   0, win::KEY_ALL_ACCESS | win::KEY_WOW64_64KEY, nullptr, &editor, nullptr),
              0);
    win::RegCloseKey(editor);
    // Store keys come first, then one dpkg:<name> key per native or "all" package, in status-file
    // order.
    EXPECT_EQ(SubKeys(kUninstall), (std::vector<std::string>{"Editor", "dpkg:kbd", "dpkg:pinned"}));
    // A foreign package's key name carries its architecture after a second colon.
    EXPECT_EQ(SubKeys(kWowUninstall), (std::vector<std::string>{"dpkg:libfoo1:" + Foreign()}));
    // A 32-bit program's view of the Uninstall key is the Wow6432Node one.
    EXPECT_EQ(SubKeys(kUninstall, 0), (std::vector<std::string>{"dpkg:libfoo1:" + Foreign()}));
    // The keys on the way list the machine's names too.
    const auto software = SubKeys("SOFTWARE");
    EXPECT_NE(std::find(software.begin(), software.end(), "Microsoft"), software.end());
}

TEST_F(DpkgKeys, APackagesKeyHasItsNameVersionAndMaintainerAndNoKbAtItsStart) {
    // Written in upper case, the key still opens, because the name match ignores case.
    const std::string key = std::string(kUninstall) + "\\DPKG:KBD";
    // DisplayName is the name and version separated by a space; Publisher is MaintainerName
    // applied to the Maintainer field.
    EXPECT_EQ(TextValue(key, "DisplayName"), "kbd 2.6.4-2");
    EXPECT_EQ(TextValue(key, "DisplayVersion"), "2.6.4-2");
    EXPECT_EQ(TextValue(key, "Publisher"), "Debian Console Team");
    // InstallLocation exists but is empty when the package ships no folder under /opt.
    EXPECT_EQ(TextValue(key, "InstallLocation"), "");
    EXPECT_EQ(TextValue(key, "Missing"), "<no value>");
    // A package left with only its config files has no key.
    EXPECT_EQ(TextValue(std::string(kUninstall) + "\\dpkg:gone", "DisplayName"), "<no key>");
    EXPECT_EQ(TextValue(std::string(kWowUninstall) + "\\dpkg:libfoo1:" + Foreign(), "DisplayName"), "libfoo1 3.1-4");
    // No listed name begins with kb, so kbd appears only under its dpkg: prefix.
    for (const auto& name : SubKeys(kUninstall)) EXPECT_NE(name.substr(0, 2), "kb") << name;
}

TEST_F(DpkgKeys, APackageThatShipsAFolderUnderOptHasItAsInstallLocation) {
    // A package's file list goes to info/<name>.list beside the status file.
    testsupport::WriteHostFile(status_.parent_path() / "info" / "pinned.list",
                               "/.\n/opt\n/opt/pinned\n/opt/pinned/bin\n/opt/pinned/bin/tool\n");
    // kbd ships /opt and a file in it, but no folder of its own under /opt.
    testsupport::WriteHostFile(status_.parent_path() / "info" / "kbd.list", "/.\n/opt\n/opt/README\n/usr/bin/kbd\n");
    // The /opt folder shows as a Z: path with backslashes.
    EXPECT_EQ(TextValue(std::string(kUninstall) + "\\dpkg:pinned", "InstallLocation"), "Z:\\opt\\pinned");
    EXPECT_EQ(TextValue(std::string(kUninstall) + "\\dpkg:kbd", "InstallLocation"), "");
}

TEST_F(DpkgKeys, PackageKeysAreReadOnlyAndTheStoreGetsNoneOfThem) {
    win::HKEY key = 0;
    const std::string path = std::string(kUninstall) + "\\dpkg:kbd";
    // 5 is the Win32 ERROR_ACCESS_DENIED: opening the key for writing is refused, and so is
    // creating it in the store.
    EXPECT_EQ(win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, path.c_str(), 0, win::KEY_SET_VALUE | win::KEY_WOW64_64KEY, &key), 5);
    EXPECT_EQ(win::RegCreateKeyExA(win::HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0,
                                   win::KEY_ALL_ACCESS | win::KEY_WOW64_64KEY, nullptr, &key, nullptr),
              5);
    ASSERT_EQ(win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, path.c_str(), 0, win::KEY_READ | win::KEY_WOW64_64KEY, &key), 0);
    // A handle opened for reading is marked as coming from the machine.
    EXPECT_TRUE(platform::RegistryKeyFromMachine(key));
    const char text[] = "x";
    // Writing a value through the read handle is refused as well.
    EXPECT_EQ(win::RegSetValueExA(key, "DisplayName", 0, win::REG_SZ, reinterpret_cast<const win::BYTE*>(text), 2), 5);
    // subKeys starts at 7, so a call that leaves it untouched fails the check for 0.
    win::DWORD values = 0, subKeys = 7;
    EXPECT_EQ(win::RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                                    nullptr, nullptr, nullptr),
              0);
    // Four values, and no subkeys under a package key.
    EXPECT_EQ(values, 4u);
    EXPECT_EQ(subKeys, 0u);
    win::RegCloseKey(key);
    // With the source switched to host, package keys are no longer listed; since the store got
    // none of them, the key then lists nothing.
    host_.WriteHostIni("Applications", "Source", "host");
    EXPECT_TRUE(SubKeys(kUninstall).empty());
}

// ListSubKeys lists a key twice, by enumeration and with buffers sized from the key's info. The
// two lists must agree, the info's count and longest name must match the enumerated names, and a
// name starting with the case's machineName must be among them.
TEST_F(DpkgKeys, KeyInfoCountsThePackagesSoACallerThatSizesFromItListsEveryKey) {
    struct Case {
        const char* path;
        win::REGSAM view;
        std::vector<std::string> expected;  // empty: whatever the enumeration gives, with the machine's name
        const char* machineName;
    } cases[] = {
        {kUninstall, win::KEY_WOW64_64KEY, {"Ed", "dpkg:kbd", "dpkg:pinned"}, "dpkg:pinned"},
        {kWowUninstall, win::KEY_WOW64_64KEY, {"dpkg:libfoo1:" + Foreign()}, "dpkg:libfoo1"},
        {kUninstall, 0, {"dpkg:libfoo1:" + Foreign()}, "dpkg:libfoo1"},
        {"SOFTWARE\\Microsoft\\Windows", win::KEY_WOW64_64KEY, {"CurrentVersion"}, "CurrentVersion"},
        {"SOFTWARE\\Wow6432Node", win::KEY_WOW64_64KEY, {}, "Microsoft"},
    };
    // A store key of a name shorter than the packages' beside them.
    win::HKEY editor = 0;
    // "Ed" is shorter than any package key's name, so the longest name must come from a package.
    ASSERT_EQ(win::RegCreateKeyExA(win::HKEY_LOCAL_MACHINE, (std::string(kUninstall) + "\\Ed").c_str(), 0, nullptr, 0,
                                   win::KEY_ALL_ACCESS | win::KEY_WOW64_64KEY, nullptr, &editor, nullptr),
              0);
    win::RegCloseKey(editor);
    for (const Case& c : cases) {
        const auto listing = testsupport::ListSubKeys(c.path, c.view);
        ASSERT_TRUE(listing) << c.path;
        // An empty expected list checks only the agreement, not the names.
        if (!c.expected.empty()) {
            EXPECT_EQ(listing->enumerated, c.expected) << c.path;
        }
        EXPECT_EQ(listing->sized, listing->enumerated) << c.path;
        EXPECT_EQ(listing->count, listing->enumerated.size()) << c.path;
        std::size_t longest = 0;
        for (const std::string& name : listing->enumerated) longest = std::max(longest, name.size());
        EXPECT_EQ(listing->longest, longest) << c.path;
        // Each case needs a machine name in the sized list; for the foreign package only the part
        // before its architecture is given.
        EXPECT_NE(std::find_if(listing->sized.begin(), listing->sized.end(),
                               [&](const std::string& name) { return name.rfind(c.machineName, 0) == 0; }),
                  listing->sized.end())
            << c.path;
    }
}

// Package keys, the Uninstall keys and the keys on the way to them, in any letter case, refuse
// deletion, new subkeys and value changes alike.
TEST_F(DpkgKeys, AMachinesKeyIsRefusedDeletionAndChangeAndStaysListed) {
    const std::string kbd = std::string(kUninstall) + "\\dpkg:kbd";
    const std::string foo = "dpkg:libfoo1:" + Foreign();
    const std::string wowFoo = std::string(kWowUninstall) + "\\" + foo;
    // Paths in the 64-bit view; the Wow6432Node ones are the same in both.
    const std::string cases[] = {
        kbd,
        std::string(kUninstall) + "\\DPKG:KBD",
        wowFoo,
        kUninstall,
        kWowUninstall,
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
        "SOFTWARE\\Wow6432Node\\Microsoft",
    };
    const char text[] = "x";
    for (const std::string& path : cases) {
        EXPECT_EQ(win::RegDeleteKeyExA(win::HKEY_LOCAL_MACHINE, path.c_str(), win::KEY_WOW64_64KEY, 0), 5) << path;
        // RegDeleteTreeA takes no view, so it is tried only on Wow6432Node paths, which name the
        // same key in both views.
        if (path.find("Wow6432Node") != std::string::npos) {
            EXPECT_EQ(win::RegDeleteTreeA(win::HKEY_LOCAL_MACHINE, path.c_str()), 5) << path;
        }
        win::HKEY key = 0;
        // Each key still opens for reading after the refused delete.
        ASSERT_EQ(win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, path.c_str(), 0, win::KEY_READ | win::KEY_WOW64_64KEY, &key), 0)
            << path;
        win::HKEY sub = 0;
        EXPECT_EQ(win::RegCreateKeyExA(key, "Sub", 0, nullptr, 0, win::KEY_ALL_ACCESS | win::KEY_WOW64_64KEY, nullptr,
                                       &sub, nullptr),
                  5)
            << path;
        EXPECT_EQ(win::RegSetValueExA(key, "Note", 0, win::REG_SZ, reinterpret_cast<const win::BYTE*>(text), 2), 5)
            << path;
        EXPECT_EQ(win::RegDeleteValueA(key, "DisplayName"), 5) << path;
        win::RegCloseKey(key);
    }
    // Through the handle of the key that holds them.
    win::HKEY wow = 0;
    // Opened without a view flag; kWowUninstall names the same key in either view.
    ASSERT_EQ(win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, kWowUninstall, 0, win::KEY_READ, &wow), 0);
    EXPECT_EQ(win::RegDeleteKeyA(wow, foo.c_str()), 5);
    EXPECT_EQ(win::RegDeleteTreeA(wow, foo.c_str()), 5);
    // With no subkey name, RegDeleteTreeA targets the opened key's own contents, and that is
    // refused as well.
    EXPECT_EQ(win::RegDeleteTreeA(wow, nullptr), 5);
    win::RegCloseKey(wow);
    // Nothing changed: both listings, kbd's DisplayName and the absence of Note are as before.
    EXPECT_EQ(SubKeys(kUninstall), (std::vector<std::string>{"dpkg:kbd", "dpkg:pinned"}));
    EXPECT_EQ(SubKeys(kWowUninstall), (std::vector<std::string>{foo}));
    EXPECT_EQ(TextValue(kbd, "DisplayName"), "kbd 2.6.4-2");
    EXPECT_EQ(TextValue(kbd, "Note"), "<no value>");
    // A package key that does not exist gives 2, ERROR_FILE_NOT_FOUND, rather than a refusal.
    EXPECT_EQ(win::RegDeleteKeyExA(win::HKEY_LOCAL_MACHINE, (std::string(kUninstall) + "\\dpkg:gone").c_str(),
                                   win::KEY_WOW64_64KEY, 0),
              2);
}

TEST_F(DpkgKeys, TheStoresOwnKeysBesideThePackagesAreDeletedAsBefore) {
    const std::string editor = std::string(kWowUninstall) + "\\Editor";
    // The store key Editor gets two subkeys, created with no view flag under the Wow6432Node
    // Uninstall key.
    for (const char* part : {"\\Part", "\\Other"}) {
        win::HKEY key = 0;
        ASSERT_EQ(win::RegCreateKeyExA(win::HKEY_LOCAL_MACHINE, (editor + part).c_str(), 0, nullptr, 0,
                                       win::KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  0);
        win::RegCloseKey(key);
    }
    // The store refuses RegDeleteKeyA on a key that still has subkeys.
    EXPECT_EQ(win::RegDeleteKeyA(win::HKEY_LOCAL_MACHINE, editor.c_str()), 5);
    // A store key without subkeys is deleted.
    EXPECT_EQ(win::RegDeleteKeyA(win::HKEY_LOCAL_MACHINE, (editor + "\\Part").c_str()), 0);
    // RegDeleteTreeA removes Editor together with its remaining subkey Other.
    EXPECT_EQ(win::RegDeleteTreeA(win::HKEY_LOCAL_MACHINE, editor.c_str()), 0);
    // Only the package key stays.
    EXPECT_EQ(SubKeys(kWowUninstall), (std::vector<std::string>{"dpkg:libfoo1:" + Foreign()}));
    // The store's Uninstall key holds the packages' too: it is never empty enough to go.
    EXPECT_EQ(win::RegDeleteKeyA(win::HKEY_LOCAL_MACHINE, kWowUninstall), 5);
    EXPECT_EQ(win::RegDeleteTreeA(win::HKEY_LOCAL_MACHINE, kWowUninstall), 5);
    EXPECT_EQ(SubKeys(kWowUninstall), (std::vector<std::string>{"dpkg:libfoo1:" + Foreign()}));
}

TEST_F(DpkgKeys, AStatusFileReplacedByRenameIsReadAgain) {
    EXPECT_EQ(SubKeys(kUninstall), (std::vector<std::string>{"dpkg:kbd", "dpkg:pinned"}));
    // Same size, and the same time to the second: only the file number tells.
    std::string next = Fixture();
    // "Package: pinned" is 15 characters and is replaced by 15, so the file keeps its size.
    const std::size_t at = next.find("Package: pinned");
    next.replace(at, 15, "Package: pinnex");
    // The rename gives the status path a new file number, while the size and the time stay alike.
    ReplaceStatus(next);
    EXPECT_EQ(SubKeys(kUninstall), (std::vector<std::string>{"dpkg:kbd", "dpkg:pinnex"}));
    // A paragraph put ahead of the others lists first, since keys follow status-file order.
    ReplaceStatus(Paragraph("newtool", "install ok installed", "all") + Fixture());
    EXPECT_EQ(SubKeys(kUninstall), (std::vector<std::string>{"dpkg:newtool", "dpkg:kbd", "dpkg:pinned"}));
}

TEST_F(DpkgKeys, AMissingStatusFileListsNoPackagesAndNoError) {
    // Without a status file, the Uninstall key lists no subkeys.
    fs::remove(status_);
    EXPECT_TRUE(SubKeys(kUninstall).empty());
    // A status file that holds no paragraph the parser keeps lists none either.
    testsupport::WriteHostFile(status_, "\xff\xfe\x00garbage\n\n:::\n");
    EXPECT_TRUE(SubKeys(kUninstall).empty());
}
