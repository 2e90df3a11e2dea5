// Wall time of "/heartbeat" on the real Quarnel.exe with the machine's own
// services and packages: 200 units of a scripted systemd manager on a private
// bus and a status file of 950 installed packages, 10 of the units listed,
// the automatic services and the new applications reported, mailed to the
// real SMTP server. Beside it the same report with the host's own services
// and applications only, and the floor: a plain process that lists the same
// units over the same bus with sd-bus and parses the same status file. The
// target: what the machine's sources add to a report is at most twice the
// floor. A run whose work failed (a report missing, a unit or a package
// not seen) exits non-zero.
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
#include <sstream>
#include <string>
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

constexpr int kRuns = 5;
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

// The floor's work: the units over the bus, the packages from the status file. False when it saw too few.
bool PlainListing(const std::string& address, const fs::path& statusFile) {
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0 || sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
        sd_bus_start(bus) < 0)
        return false;
    int units = 0;
    for (const char* method : {"ListUnits", "ListUnitFiles"}) {
        sd_bus_message* reply = nullptr;
        if (sd_bus_call_method(bus, "org.freedesktop.systemd1", "/org/freedesktop/systemd1",
                               "org.freedesktop.systemd1.Manager", method, nullptr, &reply, "") < 0)
            return false;
        const bool listUnits = std::strcmp(method, "ListUnits") == 0;
        const char* type = listUnits ? "(ssssssouso)" : "(ss)";
        sd_bus_message_enter_container(reply, 'a', type);
        while (sd_bus_message_at_end(reply, 0) == 0 && sd_bus_message_skip(reply, type) >= 0) units += listUnits;
        sd_bus_message_unref(reply);
    }
    sd_bus_flush_close_unref(bus);
    std::ifstream in(statusFile, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int packages = 0;
    for (size_t at = text.find("\nStatus: install ok installed"); at != std::string::npos;
         at = text.find("\nStatus: install ok installed", at + 1))
        ++packages;
    // The reports' lookups of names the manager does not know leave it a not-found unit each, as systemd does.
    if (units < kUnits || packages != kPackages) std::fprintf(stderr, "%d units, %d packages\n", units, packages);
    return units >= kUnits && packages == kPackages;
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

// The platform's part of a report, in a fresh process: the services listed
// with their states and start types, both Uninstall keys listed.
bool PlatformListing() {
    const auto services = platform::ListServices();
    const int packages = SubKeyCount("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", win::KEY_WOW64_64KEY) +
                         SubKeyCount("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", 0);
    if (services.size() < kUnits * 4 / 5 || packages != kPackages)
        std::fprintf(stderr, "%zu services, %d packages\n", services.size(), packages);
    return services.size() >= kUnits * 4 / 5 && packages == kPackages;
}

template <typename Work>
double InChild(Work work, bool& failed) {
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) _exit(work() ? 0 : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    failed = failed || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    return Millis(Clock::now() - start);
}

}  // namespace

int main() {
    testsupport::TempHost host;
    const fs::path programFolder = testsupport::InstallProgram(host);
    testsupport::SmtpPeer smtp(host.Folder() / "smtp");
    testsupport::SystemdPeer manager(host.Folder() / "systemd", Units());
    if (!smtp.Ready() || !manager.Ready()) {
        std::fprintf(stderr, "the SMTP server or the scripted systemd manager did not start\n");
        return 1;
    }
    const fs::path statusFile = host.Folder() / "dpkg" / "status";
    WriteStatusFile(statusFile);
    const fs::path ini = testsupport::InstalledIni(host);
    platform::WriteIniValue(ini, "EmailConfig", "FromEmail", "quarnel@example.test");
    platform::WriteIniValue(ini, "EmailConfig", "ToEmail", "tech@example.test");
    platform::WriteIniValue(ini, "EmailConfig", "SMTPServer", "127.0.0.1");
    platform::WriteIniValue(ini, "EmailConfig", "SMTPPort", smtp.Port());
    platform::WriteIniValue(ini, "Heartbeat", "ReportNewlyInstalledApps", "1");
    std::string listed;
    for (int i = 0; i < 10; ++i) listed += UnitName(i * 20) + "\r\n";
    testsupport::WriteHostFile(programFolder / "Rules" / "Heartbeat_Services_List.txt", listed);
    host.WriteHostIni("Services", "Bus", manager.Address());
    host.WriteHostIni("Applications", "StatusFile", statusFile.string());

    const auto reports = [&](const char* source, const char* applications) {
        host.WriteHostIni("Services", "Source", source);
        host.WriteHostIni("Applications", "Source", applications);
        std::vector<double> times;
        testsupport::RunInstalled(host, "Quarnel.exe", "/heartbeat");  // takes the applications' baseline
        for (int run = 0; run < kRuns; ++run) {
            const auto start = Clock::now();
            testsupport::RunInstalled(host, "Quarnel.exe", "/heartbeat");
            times.push_back(Millis(Clock::now() - start));
        }
        return Median(times);
    };
    const double hostOnly = reports("host", "host");
    const double machine = reports("systemd", "dpkg");
    const auto mails = smtp.Received();
    const std::string last = mails.empty() ? "" : testsupport::MailPart(mails.back().raw, "text/plain");
    if (mails.size() != 2u * (kRuns + 1) || last.find("Service:  bench000 is running.") == std::string::npos ||
        last.find("bench001 - Stopped") == std::string::npos) {
        std::fprintf(stderr, "%zu of %d reports arrived; the last:\n%s\n", mails.size(), 2 * (kRuns + 1),
                     last.c_str());
        return 1;
    }
    if (testsupport::ReadHostFile(programFolder / "InstalledApps.txt").find("dpkg:benchpkg949\r\n") == std::string::npos) {
        std::fprintf(stderr, "the applications' snapshot lacks the packages\n");
        return 1;
    }

    bool failed = false;
    std::vector<double> floors;
    std::vector<double> platformParts;
    for (int run = 0; run < kRuns; ++run) {
        floors.push_back(InChild([&] { return PlainListing(manager.Address(), statusFile); }, failed));
        platformParts.push_back(InChild(PlatformListing, failed));
    }
    if (failed) {
        std::fprintf(stderr, "a listing did not see %d units and %d packages\n", kUnits, kPackages);
        return 1;
    }
    const double floor = Median(floors), added = machine - hostOnly, platformPart = Median(platformParts);
    std::printf("/heartbeat with %d systemd units and %d packages: median %.1f ms of %d runs; with the host's own "
                "services and applications %.1f ms; the machine's sources add %.1f ms\n",
                kUnits, kPackages, machine, kRuns, hostOnly, added);
    std::printf("floor %.1f ms (a plain process: ListUnits and ListUnitFiles by sd-bus over the same bus, and the "
                "same status file parsed); ratio of what they add to the floor %.2f; target at most 2: %s\n",
                floor, added / floor, added <= 2 * floor ? "met" : "MISSED");
    std::printf("the platform's part in a fresh process (every service with its state and start type, both "
                "Uninstall keys listed): median %.1f ms; ratio to the floor %.2f; target at most 2: %s\n",
                platformPart, platformPart / floor, platformPart <= 2 * floor ? "met" : "MISSED");
    return 0;
}
