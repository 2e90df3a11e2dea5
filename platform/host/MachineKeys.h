#pragma once
// Keys that the machine itself supplies under HKEY_LOCAL_MACHINE, beside the
// registry store's: read only, asked for when they are opened or listed and
// never copied into the store.
//   SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall: one key per Debian
//   package of the machine's architecture that dpkg's status file says is
//   installed; SOFTWARE\Wow6432Node\...\Uninstall the same for packages of
//   another architecture (host.ini [Applications] Source, StatusFile).
//   SYSTEM\CurrentControlSet\Services: one key per systemd service (host.ini
//   [Services] Source, Bus).
// The keys on the way to them are the store's too: a key of the store and
// one of the machine at the same path are one key, whose subkeys are the
// store's followed by the machine's.
#include <optional>
#include <string>
#include <vector>

#include "platform/host/RegistryStore.h"

namespace platform {

struct MachineKey {
    std::vector<std::string> names;  // the path as the machine spells it
    std::vector<std::string> subKeys;
    std::vector<RegistryValue> values;
    // A package's or a service's own key, not one on the way to them: the
    // store must not get a key of its own there.
    bool owned = false;
};

// The key at the path of names below HKLM, names in any letter case; nothing
// when the machine supplies none there.
std::optional<MachineKey> MachineKeyAt(const std::vector<std::string>& path);

// An Uninstall subkey's name for a package: never taken for a Windows
// update (names beginning "KB"), as a package named "kbd" would be.
std::string PackageKeyName(const std::string& package, const std::string& architecture);

// Whether the Uninstall keys list dpkg's packages: host.ini [Applications]
// Source "dpkg" or "host"; without it, whether the status file exists.
bool DpkgApplicationsInUse();
// host.ini [Applications] StatusFile, else dpkg's own.
std::string DpkgStatusFile();

}  // namespace platform
