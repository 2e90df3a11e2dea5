// Wall time of "/heartbeat" on the real Quarnel.exe with the machine's own
// services and packages: 200 units of a scripted systemd manager on a private
// bus and a status file of 950 installed packages, 10 of the units listed,
// the automatic services and the new applications reported, mailed to the
// real SMTP server. Beside it, in turns, the same report of a host folder
// with the host's own services and applications only; what the machine's
// sources add is the difference of the two medians. The floor: a plain
// process that reads every service unit's name and states over the same bus
// with sd-bus and every installed package's name and architecture from the
// same status file, timed inside the process. The platform's part (every
// service with its state and start type, both Uninstall keys listed) is
// timed the same way, after the platform's own start. The target: both at
// most twice the floor. A run whose work failed (a report missing, a unit or
// a package not seen) exits non-zero; a missed target does not.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/api/ProfileIni.h"
#include "platform/api/Registry.h"
#include "platform/api/ServiceControl.h"
#include "support/ProgramRun.h"
#include "support/SmtpPeer.h"
#include "support/SystemdPeer.h"
#include "support/TempHost.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 12;  // even: each host folder reports first as often as the other
constexpr int kUnits = 200;
constexpr int kPackages = 950;

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string UnitName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "bench%03d", i);
    return name;
}

std::vector<testsupport::ScriptedUnit> Units() {
    static const char* const fileStates[] = {"enabled", "enabled", "disabled", "static", "masked"};
    static const char* const activeStates[] = {"active", "failed", "inactive", "active", "inactive"};
    std::vector<testsupport::ScriptedUnit> units;
    for (int i = 0; i < kUnits; ++i)
        units.push_back(testsupport::Unit(UnitName(i) + ".service", "Bench unit " + std::to_string(i),
                                          fileStates[i % 5], activeStates[i % 5], i % 7 ? "simple" : "oneshot"));
    return units;
}

// A status file of installed packages, saved well before the reports read it.
void WriteStatusFile(const fs::path& file) {
    std::ostringstream text;
    for (int i = 0; i < kPackages; ++i)
        text << "Package: benchpkg" << i << "\nStatus: install ok installed\nPriority: optional\nSection: misc\n"
             << "Installed-Size: " << 100 + i << "\nMaintainer: Bench Team <bench@example.test>\nArchitecture: all\n"
             << "Version: 1." << i << "-1\nDepends: libc6 (>= 2.36)\nDescription: bench package " << i
             << "\n a longer description\n of the package.\n\n";
    testsupport::WriteHostFile(file, text.str());
    const timespec past{::time(nullptr) - 60, 0};
    const timespec times[2] = {past, past};
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

// The least a plain program does for the same facts: every service unit's
// name with its state and its unit file's state over the bus, and the name
// and architecture of every installed package of the status file.
struct PlainFacts {
    std::map<std::string, std::string> activeStates;  // by unit name
    std::map<std::string, std::string> fileStates;
    std::vector<std::pair<std::string, std::string>> packages;  // name, architecture
};

bool ReadUnits(sd_bus* bus, PlainFacts& facts) {
    sd_bus_message* reply = nullptr;
    if (sd_bus_call_method(bus, "org.freedesktop.systemd1", "/org/freedesktop/systemd1",
                           "org.freedesktop.systemd1.Manager", "ListUnits", nullptr, &reply, "") < 0)
        return false;
    const char *name, *description, *load, *active, *sub, *follower, *path, *jobType, *jobPath;
    uint32_t job = 0;
    sd_bus_message_enter_container(reply, 'a', "(ssssssouso)");
    while (sd_bus_message_read(reply, "(ssssssouso)", &name, &description, &load, &active, &sub, &follower, &path,
                               &job, &jobType, &jobPath) > 0)
        if (std::string_view(name).ends_with(".service")) facts.activeStates[name] = active;
    sd_bus_message_unref(reply);
    return true;
}

bool ReadUnitFiles(sd_bus* bus, PlainFacts& facts) {
    sd_bus_message* reply = nullptr;
    if (sd_bus_call_method(bus, "org.freedesktop.systemd1", "/org/freedesktop/systemd1",
                           "org.freedesktop.systemd1.Manager", "ListUnitFiles", nullptr, &reply, "") < 0)
        return false;
    const char *path, *state;
    sd_bus_message_enter_container(reply, 'a', "(ss)");
    while (sd_bus_message_read(reply, "(ss)", &path, &state) > 0) {
        const std::string_view file(path);
        const std::string_view name = file.substr(file.rfind('/') + 1);
        if (name.ends_with(".service")) facts.fileStates[std::string(name)] = state;
    }
    sd_bus_message_unref(reply);
    return true;
}

void ReadPackages(const fs::path& statusFile, PlainFacts& facts) {
    std::ifstream in(statusFile, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string_view rest = text, name, status, architecture;
    const auto keep = [&] {
        if (!name.empty() && (status == "install ok installed" || status == "hold ok installed"))
            facts.packages.emplace_back(name, architecture);
        name = status = architecture = {};
    };
    while (!rest.empty()) {
        const size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (line.empty()) keep();
        else if (line.starts_with("Package: ")) name = line.substr(9);
        else if (line.starts_with("Status: ")) status = line.substr(8);
        else if (line.starts_with("Architecture: ")) architecture = line.substr(14);
    }
    keep();
}

// The floor's work. False when it saw too few.
bool PlainListing(const std::string& address, const fs::path& statusFile) {
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0 || sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
        sd_bus_start(bus) < 0)
        return false;
    PlainFacts facts;
    const bool asked = ReadUnits(bus, facts) && ReadUnitFiles(bus, facts);
    sd_bus_flush_close_unref(bus);
    ReadPackages(statusFile, facts);
    const auto units = facts.fileStates.size();
    if (!asked || units < kUnits || facts.packages.size() != kPackages)
        std::fprintf(stderr, "%zu units, %zu packages\n", units, facts.packages.size());
    return asked && units >= kUnits && facts.packages.size() == kPackages;
}

int SubKeyCount(const char* path, win::REGSAM view) {
    win::HKEY key = 0;
    if (win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, path, 0, win::KEY_READ | view, &key) != 0) return 0;
    char name[256];
    win::DWORD index = 0;
    while (win::RegEnumKeyA(key, index, name, sizeof name) == 0) ++index;
    win::RegCloseKey(key);
    return static_cast<int>(index);
}

// What every program of the platform does first, whatever it asks for: its
// host folder and registry store opened (a key of the store's own).
void PlatformStart() {
    win::HKEY key = 0;
    if (win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes", 0, win::KEY_READ, &key) == 0)
        win::RegCloseKey(key);
}

// The platform's part of a report: the services listed with their states and
// start types, both Uninstall keys listed.
bool PlatformListing() {
    const auto services = platform::ListServices();
    const int packages = SubKeyCount("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", win::KEY_WOW64_64KEY) +
                         SubKeyCount("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", 0);
    if (services.size() < kUnits * 4 / 5 || packages != kPackages)
        std::fprintf(stderr, "%zu services, %d packages\n", services.size(), packages);
    return services.size() >= kUnits * 4 / 5 && packages == kPackages;
}

struct ChildTimes {
    double whole = 0;  // from fork to the end of the child
    double work = 0;   // the work alone, as the child timed it
};

// The work in a fresh process after its start; the child sends back how long the work took.
template <typename Start, typename Work>
ChildTimes InChild(Start start, Work work, bool& failed) {
    int times[2];
    if (::pipe(times) != 0) {
        failed = true;
        return {};
    }
    const auto forked = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(times[0]);
        start();
        const auto begun = Clock::now();
        const bool done = work();
        const double millis = Millis(Clock::now() - begun);
        const bool sent = ::write(times[1], &millis, sizeof millis) == static_cast<ssize_t>(sizeof millis);
        _exit(done && sent ? 0 : 1);
    }
    ::close(times[1]);
    ChildTimes result;
    const bool read = ::read(times[0], &result.work, sizeof result.work) == static_cast<ssize_t>(sizeof result.work);
    ::close(times[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.whole = Millis(Clock::now() - forked);
    failed = failed || !read || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    return result;
}

// The installed program of a host folder, mailing its reports to the server.
fs::path InstallReporter(testsupport::TempHost& host, const std::string& smtpPort) {
    const fs::path programFolder = testsupport::InstallProgram(host);
    const fs::path ini = testsupport::InstalledIni(host);
    platform::WriteIniValue(ini, "EmailConfig", "FromEmail", "quarnel@example.test");
    platform::WriteIniValue(ini, "EmailConfig", "ToEmail", "tech@example.test");
    platform::WriteIniValue(ini, "EmailConfig", "SMTPServer", "127.0.0.1");
    platform::WriteIniValue(ini, "EmailConfig", "SMTPPort", smtpPort);
    platform::WriteIniValue(ini, "Heartbeat", "ReportNewlyInstalledApps", "1");
    std::string listed;
    for (int i = 0; i < 10; ++i) listed += UnitName(i * 20) + "\r\n";
    testsupport::WriteHostFile(programFolder / "Rules" / "Heartbeat_Services_List.txt", listed);
    return programFolder;
}

double TimedReport(const testsupport::TempHost& host) {
    const auto start = Clock::now();
    testsupport::RunInstalled(host, "Quarnel.exe", "/heartbeat");
    return Millis(Clock::now() - start);
}

}  // namespace

int main() {
    // One host folder with the host's own services and applications, one with
    // the machine's; their reports run in turns, so that whatever else loads
    // the machine falls on both alike.
    testsupport::TempHost hostOnly;
    testsupport::TempHost host;  // the machine's; QUARNEL_HOST names it from here on
    testsupport::SmtpPeer smtp(host.Folder() / "smtp");
    testsupport::SystemdPeer manager(host.Folder() / "systemd", Units());
    if (!smtp.Ready() || !manager.Ready()) {
        std::fprintf(stderr, "the SMTP server or the scripted systemd manager did not start\n");
        return 1;
    }
    const fs::path statusFile = host.Folder() / "dpkg" / "status";
    WriteStatusFile(statusFile);
    InstallReporter(hostOnly, smtp.Port());
    const fs::path programFolder = InstallReporter(host, smtp.Port());
    manager.ServeServicesOf(host);
    host.WriteHostIni("Applications", "Source", "dpkg");
    host.WriteHostIni("Applications", "StatusFile", statusFile.string());

    // The first report of each takes the applications' baseline.
    testsupport::RunInstalled(hostOnly, "Quarnel.exe", "/heartbeat");
    testsupport::RunInstalled(host, "Quarnel.exe", "/heartbeat");
    // In turns, each first as often as the other: a report run right after
    // another pays for the end of that one.
    std::vector<double> hostOnlyTimes, machineTimes;
    for (int run = 0; run < kRuns; ++run) {
        const double first = TimedReport(run % 2 ? host : hostOnly);
        const double second = TimedReport(run % 2 ? hostOnly : host);
        hostOnlyTimes.push_back(run % 2 ? second : first);
        machineTimes.push_back(run % 2 ? first : second);
    }
    const double hostOnlyTime = Median(hostOnlyTimes), machine = Median(machineTimes);
    const auto mails = smtp.Received();
    int machineReports = 0;
    for (const auto& mail : mails) {
        const std::string text = testsupport::MailPart(mail.raw, "text/plain");
        machineReports += text.find("Service:  bench000 is running.") != std::string::npos &&
                          text.find("bench001 - Stopped") != std::string::npos;
    }
    if (mails.size() != 2u * (kRuns + 1) || machineReports != kRuns + 1) {
        std::fprintf(stderr, "%zu of %d reports arrived, %d of %d with the machine's services\n", mails.size(),
                     2 * (kRuns + 1), machineReports, kRuns + 1);
        return 1;
    }
    if (testsupport::ReadHostFile(programFolder / "InstalledApps.txt").find("dpkg:benchpkg949\r\n") == std::string::npos) {
        std::fprintf(stderr, "the applications' snapshot lacks the packages\n");
        return 1;
    }

    bool failed = false;
    std::vector<double> floors, floorWholes, platformParts, platformWholes;
    for (int run = 0; run < kRuns; ++run) {
        const ChildTimes plain = InChild([] {}, [&] { return PlainListing(manager.Address(), statusFile); }, failed);
        const ChildTimes platform = InChild(PlatformStart, PlatformListing, failed);
        floors.push_back(plain.work);
        floorWholes.push_back(plain.whole);
        platformParts.push_back(platform.work);
        platformWholes.push_back(platform.whole);
    }
    if (failed) {
        std::fprintf(stderr, "a listing did not see %d units and %d packages\n", kUnits, kPackages);
        return 1;
    }
    const double floor = Median(floors), added = machine - hostOnlyTime, platformPart = Median(platformParts);
    std::printf("/heartbeat with %d systemd units and %d packages: median %.1f ms of %d runs; with the host's own "
                "services and applications %.1f ms, run in turns; the machine's sources add %.1f ms\n",
                kUnits, kPackages, machine, kRuns, hostOnlyTime, added);
    std::printf("floor %.1f ms (a plain process: every service unit's name, state and file state by sd-bus over the "
                "same bus, and every installed package's name and architecture from the same status file; %.1f ms "
                "from fork to exit); ratio of what they add to the floor %.2f; target at most 2: %s\n",
                floor, Median(floorWholes), added / floor, added <= 2 * floor ? "met" : "MISSED");
    std::printf("the platform's part in a fresh process after its start (every service with its state and start "
                "type, both Uninstall keys listed): median %.1f ms (%.1f ms from fork to exit, the host folder's "
                "set-up and its change watch's end included); ratio to the floor %.2f; target at most 2: %s\n",
                platformPart, Median(platformWholes), platformPart / floor, platformPart <= 2 * floor ? "met" : "MISSED");
    return 0;
}
