#pragma once
// The machine's services as systemd's manager (org.freedesktop.systemd1 on
// D-Bus) tells them, read only: every "*.service" unit that has a unit file.
// host.ini [Services] Bus names the bus by its D-Bus address (the system bus
// by default). Every call on the bus has a bound, so a manager that stalls
// costs the caller a moment, never its thread.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

inline constexpr std::chrono::milliseconds kSystemdCallBound{2000};

struct SystemdUnit {
    std::string name;           // without ".service"
    std::string description;
    std::string activeState;    // active, reloading, inactive, failed, activating, deactivating
    std::string unitFileState;  // enabled, disabled, static, masked, ...
    // Not running by design: a oneshot unit that finished its work, or one
    // that a socket or timer starts when it is needed.
    bool idleByDesign = false;
};

// 2 automatic, 3 manual, 4 disabled; nothing for a unit without a unit file.
std::optional<std::uint32_t> SystemdStartType(const std::string& unitFileState);
// The service manager's state: 1 stopped, 2 start pending, 3 stop pending, 4 running.
std::uint32_t SystemdCurrentState(const std::string& activeState);

// The bus the manager is asked on: host.ini [Services] Bus, else the system bus.
std::string SystemdBusAddress();
// Whether services come from systemd: host.ini [Services] Source "systemd"
// or "host"; without it, whether the manager answers.
bool SystemdServicesInUse();

using SystemdUnitList = std::shared_ptr<const std::vector<SystemdUnit>>;
// The services in case-insensitive name order, as the manager told them at
// most a second ago; null when it does not answer.
SystemdUnitList ListSystemdServices();
// The service of a name in any letter case or of an alias ("sshd" finds
// "ssh"); a name without ".service" is taken with it.
std::optional<SystemdUnit> FindSystemdService(const std::string& name);

}  // namespace platform
