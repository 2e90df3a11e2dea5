/*
 * Builds the read-only keys that the machine supplies under HKLM from dpkg's installed packages
 * and systemd's services, each time one is asked for. MachineKeyAt sends a SOFTWARE path to the
 * Uninstall branch and a SYSTEM path to the Services branch. Each branch first checks, name by
 * name and in any letter case, that the path lies on or below its spelled-out root. A path short
 * of the root gets a key whose one subkey leads on, the root itself lists the packages or
 * services, and one name below it gives that package's or service's values.
 */
#include "platform/host/MachineKeys.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/host/DpkgPackages.h"
#include "platform/host/HostFolder.h"
#include "platform/host/SystemdServices.h"
#include "platform/host/Text.h"
#include "platform/host/WinPath.h"

namespace platform {
namespace {

// Windows registry value types: a zero-terminated string and a 32-bit number stored least
// significant byte first.
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegDword = 4;
// Windows service codes for a service in a process of its own and for normal error handling.
constexpr std::uint32_t kWin32OwnProcess = 0x10;
constexpr std::uint32_t kErrorNormal = 1;

const std::array<const char*, 5> kUninstallPath = {"SOFTWARE", "Microsoft", "Windows", "CurrentVersion", "Uninstall"};
const std::array<const char*, 3> kServicesPath = {"SYSTEM", "CurrentControlSet", "Services"};

RegistryValue Text(const std::string& name, const std::string& text) {
    // Holds the string's bytes unchanged and then one zero byte, so "ab" gives three bytes.
    RegistryValue value{name, kRegSz, std::vector<std::uint8_t>(text.begin(), text.end())};
    value.data.push_back(0);
    return value;
}

RegistryValue Dword(const std::string& name, std::uint32_t number) {
    // Least significant byte first: 0x10 gives the bytes 10 00 00 00.
    return {name, kRegDword,
            {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
             static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)}};
}

// How far the path follows the spelled-out one: the number of names that match, or -1 when one differs.
template <std::size_t N>
int Follows(const std::vector<std::string>& path, const std::array<const char*, N>& names, std::size_t from = 0) {
    std::size_t matched = 0;
    // Stops at the end of the path or after N names. Against the Uninstall path,
    // {"SOFTWARE","Microsoft"} gives 2, {"SOFTWARE","Other"} gives -1, and seven names whose first
    // five match give 5.
    while (from + matched < path.size() && matched < N) {
        if (!TextCompareEqual(path[from + matched], names[matched])) return -1;
        ++matched;
    }
    return static_cast<int>(matched);
}

// A key on the way to the machine's own: its one subkey is the next name.
MachineKey WayKey(const std::vector<std::string>& spelled, std::size_t depth) {
    MachineKey key;
    // Needs depth below spelled.size(). The names come from the spelled path, so a caller's
    // "software" comes back as "SOFTWARE". Depth 1 on the Uninstall path gives the names
    // {SOFTWARE} and the one subkey Microsoft.
    key.names.assign(spelled.begin(), spelled.begin() + static_cast<std::ptrdiff_t>(depth));
    key.subKeys.push_back(spelled[depth]);
    return key;
}

// The Uninstall subkeys' names of a list of packages, in its order: the
// machine's architecture's and the foreign ones.
struct PackageNames {
    // Kept so that a later call can tell whether it was given the same list.
    DpkgPackageList packages;
    std::vector<std::string> names[2];  // [foreign]
};

// Made once per read of the status file: every open of an Uninstall key asks.
std::shared_ptr<const PackageNames> NamesOf(const DpkgPackageList& packages) {
    // Shared by every caller; the mutex guards both the comparison and the replacement of the last
    // result.
    static std::mutex mutex;
    static std::shared_ptr<const PackageNames> last;
    const std::lock_guard lock(mutex);
    // An equal list reuses the names built before instead of building them again.
    if (last && last->packages == packages) return last;
    auto made = std::make_shared<PackageNames>();
    made->packages = packages;
    for (const DpkgPackage& package : *packages)
        made->names[IsForeignArchitecture(package.architecture)].push_back(
            PackageKeyName(package.name, package.architecture));
    last = std::move(made);
    return last;
}

std::optional<MachineKey> PackageKeys(const std::vector<std::string>& path, const std::vector<std::string>& spelled,
                                      bool foreign) {
    const std::string statusFile = DpkgStatusFile();
    const DpkgPackageList packages = InstalledDpkgPackages(statusFile);
    // Without a list, nothing is supplied at the Uninstall key or below it.
    if (!packages) return std::nullopt;
    const std::size_t depth = spelled.size();
    MachineKey key;
    key.names = spelled;
    // At the Uninstall key itself, the subkeys are the names of the packages on the same side of
    // the architecture split.
    if (path.size() == depth) {
        key.subKeys = NamesOf(packages)->names[foreign];
        return key;
    }
    for (const DpkgPackage& package : *packages) {
        if (IsForeignArchitecture(package.architecture) != foreign) continue;
        const std::string name = PackageKeyName(package.name, package.architecture);
        // Only a path exactly one name below Uninstall can match, so deeper paths end in nothing.
        if (path.size() == depth + 1 && TextCompareEqual(path[depth], name)) {
            key.names.push_back(name);
            key.owned = true;
            const std::string folder = DpkgOptFolder(statusFile, package).string();
            key.values = {Text("DisplayName", package.name + " " + package.version),
                          Text("DisplayVersion", package.version),
                          Text("Publisher", MaintainerName(package.maintainer)),
                          Text("InstallLocation", folder.empty() ? "" : ToWindowsPath(folder))};
            return key;
        }
    }
    return std::nullopt;
}

std::optional<MachineKey> Applications(const std::vector<std::string>& path) {
    const bool wow = path.size() >= 2 && TextCompareEqual(path[0], "SOFTWARE") && TextCompareEqual(path[1], "Wow6432Node");
    // A 32-bit host has no Wow6432Node branch.
    if (wow && !HostIs64Bit()) return std::nullopt;
    std::vector<std::string> spelled(kUninstallPath.begin(), kUninstallPath.end());
    std::vector<std::string> inner = path;
    // The spelled path gains the Wow6432Node name while the compared path loses it, so both
    // branches are checked against the same Uninstall names and still answer in the caller's
    // layout.
    if (wow) {
        spelled.insert(spelled.begin() + 1, "Wow6432Node");
        inner.erase(inner.begin() + 1);
    }
    const int matched = Follows(inner, kUninstallPath);
    // Below 1 means that a name differed from the Uninstall path.
    if (matched < 1 || (matched < static_cast<int>(kUninstallPath.size()) && static_cast<std::size_t>(matched) < inner.size()))
        return std::nullopt;
    // Comes after the path checks, so host.ini and the status file are consulted only for paths in
    // this branch.
    if (!DpkgApplicationsInUse()) return std::nullopt;
    if (matched < static_cast<int>(kUninstallPath.size())) {
        // SOFTWARE itself leads to Microsoft and to Wow6432Node's Microsoft alike.
        return WayKey(spelled, path.size());
    }
    // Passing wow selects the foreign-architecture packages for the Wow6432Node branch.
    return PackageKeys(path, spelled, wow);
}

std::optional<MachineKey> ServiceKeys(const std::vector<std::string>& path) {
    const int matched = Follows(path, kServicesPath);
    const auto depth = static_cast<int>(kServicesPath.size());
    // Paths longer than four names, which lie below a service's own key, get nothing.
    if (matched < 1 || (matched < depth && static_cast<std::size_t>(matched) < path.size()) || path.size() > 4)
        return std::nullopt;
    if (!SystemdServicesInUse()) return std::nullopt;
    const std::vector<std::string> spelled(kServicesPath.begin(), kServicesPath.end());
    // SYSTEM and SYSTEM\CurrentControlSet lead on to the next spelled name.
    if (matched < depth) return WayKey(spelled, path.size());
    MachineKey key;
    key.names = spelled;
    if (path.size() == kServicesPath.size()) {
        const SystemdUnitList units = ListSystemdServices();
        // A listing that cannot be had gives no key rather than an empty one.
        if (!units) return std::nullopt;
        for (const SystemdUnit& unit : *units) key.subKeys.push_back(unit.name);
        return key;
    }
    // The fourth name is looked up as a service, and the key takes the service's own spelling.
    const auto unit = FindSystemdService(path.back());
    if (!unit) return std::nullopt;
    key.names.push_back(unit->name);
    key.owned = true;
    key.values = {Dword("Type", kWin32OwnProcess), Dword("Start", *SystemdStartType(unit->unitFileState)),
                  Dword("ErrorControl", kErrorNormal),
                  Text("DisplayName", unit->description.empty() ? unit->name : unit->description),
                  Text("ObjectName", "LocalSystem")};
    return key;
}

}  // namespace

std::string PackageKeyName(const std::string& package, const std::string& architecture) {
    // Package "kbd" of the machine's architecture gives "dpkg:kbd"; of a foreign architecture
    // "i386" it gives "dpkg:kbd:i386".
    const std::string name = "dpkg:" + package;
    return IsForeignArchitecture(architecture) ? name + ":" + architecture : name;
}

std::string DpkgStatusFile() { return HostSetting("Applications", "StatusFile", "/var/lib/dpkg/status"); }

bool DpkgApplicationsInUse() {
    // Any other value, including none at all, falls back to whether the status file exists.
    const std::string source = TextLower(HostSetting("Applications", "Source", ""));
    if (source == "dpkg") return true;
    if (source == "host") return false;
    std::error_code error;
    // The error_code overload turns a failed check into false instead of an exception.
    return std::filesystem::is_regular_file(DpkgStatusFile(), error);
}

std::optional<MachineKey> MachineKeyAt(const std::vector<std::string>& path) {
    // An empty path is HKLM itself, which the machine does not supply.
    if (path.empty()) return std::nullopt;
    if (TextCompareEqual(path[0], "SOFTWARE")) return Applications(path);
    if (TextCompareEqual(path[0], "SYSTEM")) return ServiceKeys(path);
    return std::nullopt;
}

}  // namespace platform
