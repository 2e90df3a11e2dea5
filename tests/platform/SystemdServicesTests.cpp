// The machine's services from a scripted systemd manager on a private bus:
// names, aliases and letter case, start types and states through the service
// calls, sc.exe, Win32_Service and the Services keys, the units that are not
// running by design, read-only units, and a bus that never answers.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/api/Registry.h"
#include "platform/api/ServiceControl.h"
#include "platform/api/Wmi.h"
#include "platform/host/SystemdServices.h"
#include "platform/tools/ScTool.h"
#include "support/SystemdPeer.h"
#include "support/ScRun.h"
#include "support/SubKeyListing.h"
#include "support/TempHost.h"

namespace {

using testsupport::ScriptedUnit;

// Eleven units, each with its own mix of file state, active state and type; the expected start
// types and states below follow from these, e.g. masked nfs-common gives start type 4 while
// disabled rsync still gives 3.
std::vector<ScriptedUnit> Units() {
    std::vector<ScriptedUnit> units(11);
    units[0] = testsupport::Unit("ssh.service", "OpenBSD Secure Shell server", "enabled", "active");
    units[0].aliases = {"sshd.service"};
    units[1] = testsupport::Unit("cron.service", "Regular background program processing daemon", "enabled", "failed");
    units[1].result = "exit-code";
    // setup-once, a finished oneshot, is left out of the not-running list, while mounts-kept, the
    // oneshot scripted with the trailing true, is listed there as stopped.
    units[2] = testsupport::Unit("setup-once.service", "Finished set-up", "enabled", "inactive", "oneshot");
    units[3] = testsupport::Unit("mounts-kept.service", "Kept after exit", "enabled", "inactive", "oneshot", true);
    units[4] = testsupport::Unit("cups.service", "CUPS Scheduler", "enabled", "inactive");
    // cups is enabled and inactive but triggered by a socket and a path unit, so it counts as idle
    // by design.
    units[4].triggeredBy = {"cups.socket", "cups.path"};
    units[5] = testsupport::Unit("backup.service", "Nightly backup", "enabled", "inactive");
    units[6] = testsupport::Unit("nfs-common.service", "", "masked", "inactive");
    units[7] = testsupport::Unit("systemd-journald.service", "Journal Service", "static", "reloading");
    units[8] = testsupport::Unit("getty@tty1.service", "Getty on tty1", "static", "activating");
    units[9] = testsupport::Unit("rsync.service", "fast remote file copy program daemon", "disabled", "deactivating");
    // ghost has an empty file state and must be found neither as a service nor as a Services key.
    units[10] = testsupport::Unit("ghost.service", "A unit without a file", "", "inactive");
    return units;
}

using testsupport::Sc;
using testsupport::ScRun;

// Reads the Start value through the registry calls, so each check also proves the unit's key
// exists under Services; nullopt when the key cannot be opened, the read fails or the value is not
// a REG_DWORD.
std::optional<win::DWORD> StartValue(const std::string& name) {
    win::HKEY key = 0;
    const std::string path = "SYSTEM\\CurrentControlSet\\Services\\" + name;
    if (win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, path.c_str(), 0, win::KEY_READ, &key) != 0) return std::nullopt;
    win::DWORD value = 0, size = sizeof value, type = 0;
    const win::LONG read = win::RegQueryValueExA(key, "Start", nullptr, &type, reinterpret_cast<win::BYTE*>(&value), &size);
    win::RegCloseKey(key);
    if (read != 0 || type != win::REG_DWORD) return std::nullopt;
    return value;
}

// Every test of this fixture runs against a scripted manager holding Units().
class SystemdServices : public testsupport::ScriptedServicesTest {
protected:
    SystemdServices() : ScriptedServicesTest(Units()) {}
};

}  // namespace

// Codes follow Windows: state 1 stopped, 2 start pending, 3 stop pending, 4 running; start type 2
// automatic, 3 on demand, 4 disabled. So reloading journald counts as running, failed cron as
// stopped, and static units start on demand.
TEST_F(SystemdServices, StatesAndStartTypesFollowTheUnits) {
    struct Case {
        const char* name;
        win::DWORD state;
        win::DWORD startType;
    } cases[] = {
        {"ssh", 4, 2},           {"cron", 1, 2},          {"setup-once", 1, 2},   {"cups", 1, 2},
        {"nfs-common", 1, 4},    {"systemd-journald", 4, 3}, {"getty@tty1", 2, 3}, {"rsync", 3, 3},
    };
    for (const Case& c : cases) {
        const auto service = platform::FindService(c.name);
        ASSERT_TRUE(service) << c.name;
        EXPECT_EQ(service->state, c.state) << c.name;
        EXPECT_EQ(service->startType, c.startType) << c.name;
        EXPECT_TRUE(service->machine) << c.name;
        EXPECT_EQ(StartValue(c.name), c.startType) << c.name;
    }
    EXPECT_EQ(platform::FindService("ssh")->displayName, "OpenBSD Secure Shell server");
    // With an empty description the display name falls back to the service name.
    EXPECT_EQ(platform::FindService("nfs-common")->displayName, "nfs-common");
    EXPECT_FALSE(platform::FindService("ghost"));
    EXPECT_FALSE(StartValue("ghost"));
    // An empty name finds nothing.
    EXPECT_FALSE(platform::FindService(""));
}

TEST_F(SystemdServices, NamesAreFoundInAnyCaseAndThroughAliases) {
    // Case is ignored in both the name and the ".service" suffix, the alias resolves to its unit,
    // and the name reported is always the bare "ssh".
    for (const char* name : {"ssh", "SSH", "Ssh", "sshd", "SSHD", "sshd.Service", "ssh.service", "SSH.SERVICE"}) {
        const auto service = platform::FindService(name);
        ASSERT_TRUE(service) << name;
        EXPECT_EQ(service->name, "ssh") << name;
        EXPECT_EQ(StartValue(name), 2u) << name;
    }
    // Only .service units are services; a socket unit with the same stem is not found.
    EXPECT_FALSE(platform::FindService("ssh.socket"));
    EXPECT_FALSE(platform::FindService("nosuch"));
}

// 5 is access denied: every change to a unit is refused, through sc.exe, SetServiceStatus or
// opening its key for writing, while creating a service under a unit's name gives 1073, the name
// already in use.
TEST_F(SystemdServices, ScQueriesAUnitAndIsRefusedEveryChange) {
    const ScRun query = Sc({"query", "ssh"});
    EXPECT_EQ(query.exitCode, 0);
    EXPECT_NE(query.out.find("SERVICE_NAME: ssh\n"), std::string::npos) << query.out;
    EXPECT_NE(query.out.find("        STATE              : 4  RUNNING\n"), std::string::npos) << query.out;
    // sc.exe also finds a unit under a name in any case.
    EXPECT_NE(Sc({"query", "CRON"}).out.find(": 1  STOPPED"), std::string::npos);
    EXPECT_EQ(Sc({"start", "cron"}).exitCode, 5);
    EXPECT_EQ(Sc({"stop", "ssh"}).exitCode, 5);
    EXPECT_EQ(Sc({"config", "ssh", "start=", "disabled"}).exitCode, 5);
    EXPECT_EQ(Sc({"delete", "ssh"}).exitCode, 5);
    EXPECT_EQ(Sc({"create", "ssh", "binPath=", "x"}).exitCode, 1073);
    EXPECT_EQ(platform::SetServiceStatus("ssh", win::SERVICE_STOPPED), 5u);
    // The refused status change must leave the unit's reported state as it was.
    EXPECT_EQ(Sc({"query", "ssh"}).out.find("STOPPED"), std::string::npos);
    win::HKEY key = 0;
    EXPECT_EQ(win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\ssh", 0,
                                 win::KEY_SET_VALUE, &key),
              5);
}

TEST_F(SystemdServices, HostServicesAreListedBesideTheUnits) {
    // Spooler is created in the host's own store, not on the bus, so unlike a unit it can be
    // started.
    ASSERT_EQ(Sc({"create", "Spooler", "start=", "auto"}).exitCode, 0);
    std::vector<std::string> names;
    for (const auto& service : platform::ListServices()) names.push_back(service.name);
    for (const char* name : {"Spooler", "ssh", "cron", "rsync", "getty@tty1", "systemd-journald"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    // The alias sshd must not list ssh a second time.
    EXPECT_EQ(std::count(names.begin(), names.end(), "ssh"), 1);
    EXPECT_EQ(std::find(names.begin(), names.end(), "ghost"), names.end());
    // Host services are also found in any case, and machine is false for them.
    EXPECT_EQ(platform::FindService("spooler")->machine, false);
    EXPECT_EQ(Sc({"start", "Spooler"}).exitCode, 0);
}

// The key info must agree with enumeration: its count with the subkeys found, its longest name
// with the longest found, so a listing sized from the info loses no key.
TEST_F(SystemdServices, KeyInfoCountsTheUnitsSoACallerThatSizesFromItListsEveryKey) {
    const auto check = [](const std::string& path, const std::vector<std::string>& mustHave) {
        const auto listing = testsupport::ListSubKeys(path);
        ASSERT_TRUE(listing) << path;
        EXPECT_EQ(listing->sized, listing->enumerated) << path;
        EXPECT_EQ(listing->count, listing->enumerated.size()) << path;
        std::size_t longest = 0;
        for (const std::string& name : listing->enumerated) longest = std::max(longest, name.size());
        EXPECT_EQ(listing->longest, longest) << path;
        for (const std::string& name : mustHave)
            EXPECT_NE(std::find(listing->sized.begin(), listing->sized.end(), name), listing->sized.end())
                << path << ": " << name;
    };
    check("SYSTEM\\CurrentControlSet", {"Services"});
    check("SYSTEM\\CurrentControlSet\\Services", {"ssh", "systemd-journald", "getty@tty1"});
    // A service of the store's own beside the units, with a name shorter than theirs.
    ASSERT_EQ(Sc({"create", "Sp", "start=", "auto"}).exitCode, 0);
    // With Sp added, count and longest must still cover the host's key and the units' keys
    // together.
    check("SYSTEM\\CurrentControlSet\\Services", {"Sp", "ssh", "systemd-journald", "getty@tty1"});
}

TEST_F(SystemdServices, AUnitsKeyIsRefusedDeletionAndStays) {
    ASSERT_EQ(Sc({"create", "Spooler", "start=", "auto"}).exitCode, 0);
    // Deletion is refused for a unit's key, for its alias in capitals, and for Services itself, by
    // RegDeleteKeyA and RegDeleteTreeA alike.
    for (const char* path : {"SYSTEM\\CurrentControlSet\\Services\\ssh", "SYSTEM\\CurrentControlSet\\Services\\SSHD",
                             "SYSTEM\\CurrentControlSet\\Services"}) {
        EXPECT_EQ(win::RegDeleteKeyA(win::HKEY_LOCAL_MACHINE, path), 5) << path;
        EXPECT_EQ(win::RegDeleteTreeA(win::HKEY_LOCAL_MACHINE, path), 5) << path;
    }
    EXPECT_EQ(StartValue("ssh"), 2u);
    // The refused tree deletion of Services must not have removed the host's own Spooler key
    // either.
    EXPECT_EQ(StartValue("Spooler"), 2u);
    // 2 is file not found: ghost has no key to delete.
    EXPECT_EQ(win::RegDeleteKeyA(win::HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\ghost"), 2);
    EXPECT_EQ(Sc({"delete", "Spooler"}).exitCode, 0);
    EXPECT_FALSE(StartValue("Spooler"));
}

TEST_F(SystemdServices, AutomaticServicesNotRunningLeaveOutTheIdleByDesign) {
    const wmi::Services wmi = wmi::GetObject("winmgmts:{impersonationLevel=impersonate}!\\\\.\\root\\cimv2");
    std::vector<std::string> lines;
    for (const auto& service : wmi.ExecQuery("Select * from Win32_Service Where StartMode='Auto' AND State<>'Running'"))
        lines.push_back(service.Property("Name").ToText() + " - " + service.Property("State").ToText());
    std::sort(lines.begin(), lines.end());
    // Only backup, cron and mounts-kept are enabled and not running once the idle-by-design units
    // are left out; sorting makes the comparison independent of result order.
    EXPECT_EQ(lines, (std::vector<std::string>{"backup - Stopped", "cron - Stopped", "mounts-kept - Stopped"}));
    const auto ssh = wmi.ExecQuery("Select * from Win32_Service Where Name='ssh'");
    ASSERT_EQ(ssh.size(), 1u);
    for (const auto& service : ssh) {
        EXPECT_EQ(service.Property("StartMode").ToText(), "Auto");
        EXPECT_EQ(service.Property("State").ToText(), "Running");
        EXPECT_EQ(service.Property("DisplayName").ToText(), "OpenBSD Secure Shell server");
    }
}

// The listener is bound and listening but never accepts, so nothing on the bus ever answers; the
// host ini is then pointed at its address with an empty Source.
TEST(SystemdServicesBus, ABusThatNeverAnswersGivesNoServicesAndTheHostsStay) {
    testsupport::TempHost host;
    const std::string path = (host.Folder() / "silent_bus").string();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    host.WriteHostIni("Services", "Source", "");
    host.WriteHostIni("Services", "Bus", "unix:path=" + path);
    ASSERT_EQ(Sc({"create", "Spooler", "start=", "auto"}).exitCode, 0);
    // With no answer the systemd source is reported unused and its units are not found, yet the
    // host's own Spooler still is.
    EXPECT_FALSE(platform::SystemdServicesInUse());
    EXPECT_FALSE(platform::FindService("ssh"));
    EXPECT_TRUE(platform::FindService("Spooler"));
    ::close(listener);
}

TEST(SystemdServicesBus, AManagerThatHangsInAUnitsPropertiesGivesNoServicesAndTheHostsStay) {
    testsupport::TempHost host;
    // An enabled unit that is not running is the one whose properties are asked for.
    testsupport::SystemdPeer manager(host.Folder() / "systemd",
                                     {testsupport::Unit("backup.service", "Nightly backup", "enabled", "inactive")},
                                     {"--stall-properties"});
    ASSERT_TRUE(manager.Ready());
    host.WriteHostIni("Services", "Source", "");
    host.WriteHostIni("Services", "Bus", manager.Address());
    ASSERT_EQ(Sc({"create", "Spooler", "start=", "auto"}).exitCode, 0);
    // The hanging property call must not keep the host's own services from being found.
    EXPECT_FALSE(platform::FindService("backup"));
    EXPECT_TRUE(platform::FindService("Spooler"));
}
