// The heartbeat report of "/heartbeat": the product's service, the listed
// services, automatic services that are stopped, uptime, free space of the
// system drive and the listed drives, the SNMP answers and the applications
// installed since the last report, mailed as one plain-text message.
#include "modDHM.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "NTServiceControl.h"
#include "common/CommonModule.h"
#include "common/ErrorTrap.h"
#include "common/clsFSO.h"
#include "common/modRegistry.h"
#include "modEmail.h"
#include "net/frmSNMP.h"
#include "platform/api/Environment.h"
#include "platform/api/FileApi.h"
#include "platform/api/FileStatements.h"
#include "platform/api/Format.h"
#include "platform/api/Shell.h"
#include "platform/api/Strings.h"
#include "platform/api/Wmi.h"

namespace modDHM {

namespace {

using ErrorTrap::SkipErrors;

// Every line of the mail body and of the snapshot files is joined with this CRLF pair.
constexpr const char* kLineBreak = "\r\n";
constexpr const char* kShortRule = "-----------------------------";
constexpr const char* kLongRule = "------------------------------------------";

// Each uninstall key is paired with the snapshot file below it. The Wow6432Node key and its file
// are used only when the OS is 64-bit.
constexpr const char* kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr const char* kWowUninstallKey = "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr const char* kAppsFile = "InstalledApps.txt";
constexpr const char* kWowAppsFile = "InstalledAppsWow6432.txt";

// 2 × 1024³ = 2,147,483,648 bytes. FreeSpaceVerdict compares a drive's free bytes against this
// threshold.
constexpr double kTwoGigabytes = 2.0 * 1024 * 1024 * 1024;

// Builds the path of a list file kept in the Rules folder under the application path.
std::string RulesFile(const std::string& name) { return CommonModule::AppPath() + "Rules\\" + name; }

// The comparison is exact. A setting tested for "1" is on only for exactly "1", and a setting
// tested for "0" is off only for exactly "0", so any other text leaves it on.
bool SettingIs(const std::string& key, const std::string& value) {
    return CommonModule::ReadIniString(CommonModule::sINI, "Heartbeat", key) == value;
}

// The lines of a list file; none when it is missing.
std::vector<std::string> FileLines(const std::string& file) {
    std::vector<std::string> lines;
    // A missing list file yields an empty list, not an error, so its report section simply comes
    // out empty.
    if (!CommonModule::DoesFileExist(file)) return lines;
    clsFSO().FileToArray(file, lines);
    return lines;
}

// fEnumKey returns the subkey names separated by NUL characters, and this loop splits them. Empty
// pieces are dropped, so "A\0B\0\0" gives "A" and "B". When find returns npos, min clamps the end
// to the size, and start = end + 1 then ends the loop.
std::vector<std::string> SubkeyNames(const std::string& keyPath) {
    std::string keys;
    modRegistry::fEnumKey("HKLM", keyPath, keys);
    std::vector<std::string> names;
    for (size_t start = 0; start < keys.size();) {
        const size_t end = std::min(keys.find('\0', start), keys.size());
        if (end > start) names.push_back(keys.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// The value is read as a string ("S") with an empty default, then converted to text.
std::string TextValue(const std::string& keyPath, const std::string& valueName) {
    vb::Variant value;
    modRegistry::fReadValue("HKLM", keyPath, valueName, "S", "", value);
    return value.ToText();
}

// Windows updates ("KB...") and Office updates ("...0FF1CE...") are no applications.
bool IsUpdateName(const std::string& name) {
    // Only the first two characters are lowered, so both "KB123" and "kb123" match. The "0FF1CE"
    // test is case-sensitive.
    return vb::LCase(name.substr(0, 2)) == "kb" || name.find("0FF1CE") != std::string::npos;
}

// The numbers follow the Windows service current-state codes, from 1 (stopped) to 7 (paused). A
// state of 0, which is what a failed query leaves, falls to UNKNOWN.
std::string ServiceStateText(std::int32_t state) {
    switch (state) {
        case 1: return " is stopped.";
        case 2: return " is pending start.";
        case 3: return " is pending stop.";
        case 4: return " is running.";
        case 5: return " is pending continue.";
        case 6: return " is pending pause.";
        case 7: return " is paused.";
        default: return " is in an UNKNOWN state.";
    }
}

// Reads the Start DWORD of the service's registry key. Start types 0 and 1, a missing key and a
// failed read all leave text other than 2, 3 or 4, so they all report the service as not existing.
std::string StartTypeText(const std::string& serviceName) {
    std::string start;
    SkipErrors([&] {
        vb::Variant value;
        modRegistry::fReadValue("HKLM", "SYSTEM\\CurrentControlSet\\Services\\" + serviceName, "Start", "D", "", value);
        start = value.ToText();
    });
    if (start == "2") return "  (Service set to start automatically.)";
    if (start == "3") return "  (Service set to start manually.)";
    if (start == "4") return "  (Service is disabled!)";
    return "  (Service does not appear to exist!)";
}

std::string ServiceLine(const std::string& serviceName) {
    std::int32_t state = 0;
    // If the query throws, state stays 0 and the line reads "is in an UNKNOWN state".
    SkipErrors([&] { state = NTServiceControl::GetServiceState(serviceName); });
    // Each line starts with a line break, so the services section begins on a fresh line.
    return std::string(kLineBreak) + "Service:  " + serviceName + ServiceStateText(state) + StartTypeText(serviceName);
}

// Bytes are divided by 1024 three times, so 5,368,709,120 bytes is formatted as 5 GB.
std::string Gigabytes(std::uint64_t bytes) { return vb::Format(bytes / 1024.0 / 1024.0 / 1024.0, "#,###.##"); }

// The two tests are independent. With 100 GB total and 5 GB free, only the 10% warning appears.
// With 10 GB total and 1 GB free, 1 < 1 is false, so only the 2 GB warning appears. A failed query
// (0 and 0) gives the 2 GB warning, because 0 < 0 is false but 0 < 2 GB is true.
std::string FreeSpaceVerdict(double total, double free) {
    const bool belowTenth = free < total / 10;
    const bool belowTwoGigabytes = free < kTwoGigabytes;
    std::string verdict;
    if (belowTenth) verdict = "Partition has less than 10% free space available!!";
    if (belowTwoGigabytes) {
        if (belowTenth) verdict += kLineBreak;
        verdict += "Free up disk space and/or upgrade the hard drive ASAP!!";
    }
    return verdict.empty() ? "Free Space is OK" : verdict;
}

// Each of the three values is read on its own. A failed read still writes its label, with empty
// text.
std::string NewAppBlock(const std::string& keyPath, const std::string& name) {
    const std::string key = keyPath + "\\" + name;
    std::string block;
    for (const char* value : {"DisplayName", "Publisher", "InstallLocation"}) {
        std::string text;
        SkipErrors([&] { text = TextValue(key, value); });
        block += std::string(value) + ":  " + text + kLineBreak;
    }
    return block + "RegKey:  " + name + kLineBreak + kShortRule + kLineBreak;
}

// Appends the blocks of the names under the key that the snapshot file lacks;
// the snapshot's names, when it could be read.
std::optional<std::vector<std::string>> AppendNewApps(std::string& section, const std::string& snapshotFile,
                                                      const std::string& keyPath) {
    // oldApps stays unset only when reading the snapshot throws. If listing the key or comparing
    // throws afterwards, oldApps keeps the names read and newApps stays empty. The heading is
    // added once, before the first new name, so when both keys report they share one heading.
    std::optional<std::vector<std::string>> oldApps;
    std::vector<std::string> newApps;
    SkipErrors([&] {
        oldApps = FileLines(snapshotFile);
        newApps = FindNewApps(*oldApps, SubkeyNames(keyPath));
    });
    for (const std::string& name : newApps) {
        if (section.empty())
            section = std::string("Newly Installed Applications:") + kLineBreak + kShortRule + kLineBreak;
        section += NewAppBlock(keyPath, name);
    }
    return oldApps;
}

// The snapshot file holds the names that pass the filters, one per line; it
// is written even when there are none. It is replaced in one step, so that a
// report killed on the way leaves the last snapshot whole; a key that cannot
// be listed leaves it as it was, and so does a list the file already holds
// (`held`, its names as read before, when known).
void WriteSnapshot(const std::string& snapshotFile, const std::string& keyPath,
                   const std::optional<std::vector<std::string>>& held = std::nullopt) {
    // names stays unset when listing fails, and that is what makes the early return below leave
    // the file untouched.
    std::optional<std::vector<std::string>> names;
    SkipErrors([&] { names = SubkeyNames(keyPath); });
    if (!names) return;
    std::vector<std::string> kept;
    for (const std::string& name : *names)
        if (!IsUpdateName(name)) kept.push_back(name);
    // The comparison is order-sensitive, and it is made against the filtered list. A snapshot
    // holding the same names in a different order is therefore rewritten.
    if (held && *held == kept) return;
    std::string lines;
    // Names are joined with CRLF and no trailing break, matching how FileLines reads them back.
    for (const std::string& name : kept) lines += (lines.empty() ? "" : kLineBreak) + name;
    const auto save = [&] {
        // A non-empty list is saved as text. An empty one is written by opening the file for
        // output and closing it, which counts as saved only if neither step throws.
        if (!lines.empty()) return CommonModule::SaveTextToFile(snapshotFile, lines, true, false);
        bool saved = false;
        SkipErrors([&] {
            vb::TextFile(snapshotFile, vb::TextFile::Mode::Output).Close();
            saved = true;
        });
        return saved;
    };
    // What is in the file's place and takes no replacement (a FIFO) goes first.
    if (!save()) {
        // Only one retry follows the delete, and its result is not checked.
        SkipErrors([&] { win::DeleteFileA(snapshotFile); });
        save();
    }
}

// Both snapshot files, each left alone when it holds the names already.
void WriteSnapshots(const std::optional<std::vector<std::string>>& held,
                    const std::optional<std::vector<std::string>>& heldWow) {
    CommonModule::DPrint("modDHM\\SaveAppsSnapshot: ");
    WriteSnapshot(CommonModule::AppPath() + kAppsFile, kUninstallKey, held);
    // The 32-bit snapshot is written only on a 64-bit OS, matching where ReportNewApps reads it.
    if (CommonModule::Is64BitOS()) WriteSnapshot(CommonModule::AppPath() + kWowAppsFile, kWowUninstallKey, heldWow);
}

std::string ProductServiceLine() {
    std::int32_t state = 0;
    SkipErrors([&] { state = NTServiceControl::GetProductServiceState(); });
    // 4 is the running state. Any other value, including the 0 that a failed query leaves, gives
    // the warning.
    return state == 4 ? "Quarnel Service is running." : "WARNING:  Quarnel Service is NOT running!!!";
}

std::string SNMPBlock() {
    std::string results;
    // Only RuntimeError is caught and logged, which leaves the SNMP block empty. Other exceptions
    // propagate out of SendHeartbeat.
    try {
        results = CollectSNMPResults();
    } catch (const RuntimeError& error) {
        CommonModule::LogError("modDHM\\SendHeartbeat VB ERROR: ", error);
    }
    return results;
}

}  // namespace

std::string CollectSNMPResults() {
    // Without the SNMP list file, no query runs and the block is empty.
    if (!CommonModule::DoesFileExist(RulesFile("Heartbeat_SNMP_List.txt"))) return "";
    return frmSNMP::CollectResults();
}

void SendHeartbeat() {
    const std::string status = ProductServiceLine();
    const std::string snmp = SNMPBlock();
    std::string newApps;
    // Reporting new apps also rewrites the snapshots, before the mail is sent. An app is therefore
    // reported in one heartbeat only, even if sending fails.
    if (SettingIs("ReportNewlyInstalledApps", "1")) newApps = ReportNewApps();
    const std::string services = ReportServices();
    const std::string autoServices = ReportAutoServices();
    std::string uptime;
    // If uptime cannot be read, the line keeps its label with an empty value.
    SkipErrors([&] { uptime = CommonModule::GetSystemUptime(); });
    const std::string partitions = ReportPartitions();
    // The body order (status, services, stopped auto services, uptime, drives, SNMP, new apps)
    // differs from the order in which the parts are collected above.
    const std::string body = status + kLineBreak + services + kLineBreak + kLineBreak + autoServices +
                             "System Uptime:  " + uptime + kLineBreak + kLineBreak + partitions + kLineBreak +
                             kLineBreak + snmp + kLineBreak + kLineBreak + newApps;
    modEmail::SendAlertEmail("Heartbeat", body, "");
}

std::string ReportServices() {
    std::string section;
    // Blank lines in the list are skipped.
    for (const std::string& line : FileLines(RulesFile("Heartbeat_Services_List.txt")))
        if (!line.empty()) section += ServiceLine(line);
    return section;
}

std::string ReportAutoServices() {
    // When the setting disables this report, the section returns nothing, not even its trailing
    // blank lines.
    if (SettingIs("ReportAutoSvcsNotRunning", "0")) return "";
    std::string lines;
    bool answered = false;
    SkipErrors([&] {
        // Connects to WMI on the local machine in root\cimv2 with impersonation.
        const wmi::Services service = wmi::GetObject("winmgmts:{impersonationLevel=impersonate}!\\\\.\\root\\cimv2");
        const wmi::ObjectSet stopped =
            service.ExecQuery("Select * from Win32_Service Where StartMode='Auto' AND State<>'Running'");
        // answered is set once the query returns and before enumeration. An error on one service
        // skips only that service's line.
        answered = true;
        for (const wmi::Object& found : stopped)
            SkipErrors([&] {
                lines += found.Property("Name").ToText() + " - " + found.Property("State").ToText() + kLineBreak;
            });
    });
    // A query that failed tells nothing: only an answer without services means all run.
    std::string section = answered && lines.empty()
                              ? std::string("All automatic services are running.")
                              : std::string("Auto-start Services currently not running:  ") + kLineBreak +
                                    kLongRule + kLineBreak + lines;
    // Two line breaks always follow the section, separating it from the uptime line.
    return section + kLineBreak + kLineBreak;
}

std::string ReportPartitions() {
    std::string systemDrive;
    // The first two characters of SystemRoot give the drive, e.g. "C:". If the variable cannot be
    // read, the drive text is left empty.
    SkipErrors([&] { systemDrive = vb::Environ("systemroot").substr(0, 2); });
    std::string section = DriveSpaceText(systemDrive);
    for (const std::string& line : FileLines(RulesFile("Heartbeat_Partition_List.txt")))
        if (!line.empty()) section += kLineBreak + DriveSpaceText(line);
    return section;
}

std::string DriveSpaceText(const std::string& sDrive) {
    std::uint64_t availableToCaller = 0, total = 0, free = 0;
    SkipErrors([&] {
        // On failure both sizes become 0. The verdict uses the drive's total free bytes, not the
        // per-caller figure, which is not shown.
        if (!win::SHGetDiskFreeSpaceExA(sDrive, &availableToCaller, &total, &free)) total = free = 0;
    });
    return sDrive + " " + Gigabytes(total) + " GB, " + Gigabytes(free) + " GB available" + kLineBreak +
           FreeSpaceVerdict(static_cast<double>(total), static_cast<double>(free));
}

std::string ReportNewApps() {
    const std::string appsFile = CommonModule::AppPath() + kAppsFile;
    // On the first run, with no main snapshot, the current apps are recorded and nothing is
    // reported, so already installed apps never appear as new.
    if (!CommonModule::DoesFileExist(appsFile)) {
        SaveAppsSnapshot();
        return "";
    }
    std::string section;
    const auto held = AppendNewApps(section, appsFile, kUninstallKey);
    std::optional<std::vector<std::string>> heldWow;
    const std::string wowFile = CommonModule::AppPath() + kWowAppsFile;
    // With the main snapshot present but no 32-bit one, heldWow stays unset. WriteSnapshots then
    // creates the 32-bit file, and nothing is reported for that key this time.
    if (CommonModule::Is64BitOS() && CommonModule::DoesFileExist(wowFile))
        heldWow = AppendNewApps(section, wowFile, kWowUninstallKey);
    // The snapshots are refreshed after the comparison, so the next report compares against
    // today's list.
    WriteSnapshots(held, heldWow);
    return section;
}

std::vector<std::string> FindNewApps(const std::vector<std::string>& oldApps,
                                     const std::vector<std::string>& currentApps) {
    // The old names go into a hash set for constant-time lookups. Empty and update names are
    // skipped, and new names keep the key's order.
    const std::unordered_set<std::string> known(oldApps.begin(), oldApps.end());
    std::vector<std::string> newApps;
    for (const std::string& name : currentApps)
        if (!name.empty() && !IsUpdateName(name) && !known.count(name)) newApps.push_back(name);
    return newApps;
}

// Passing no held names forces both files to be written.
void SaveAppsSnapshot() { WriteSnapshots(std::nullopt, std::nullopt); }

}  // namespace modDHM
