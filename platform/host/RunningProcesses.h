#pragma once
// The processes running on the host, as its process file system shows them:
// their numbers, executables, owners, environments and start times.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

std::vector<int> RunningProcessIds();  // in ascending order
// The executable a process runs (without the host's " (deleted)" mark).
std::optional<std::filesystem::path> ExecutableOfProcess(int pid);
// The user the process runs as; nothing when it is gone.
std::optional<std::uint32_t> OwnerOfProcess(int pid);
// Whether the process's environment can be read at all.
bool ProcessEnvironmentReadable(int pid);
// The process's environment; a process in the middle of an exec shows an
// empty one for a moment, so an empty one is read again a few times.
std::map<std::string, std::string> EnvironmentOfProcess(int pid);
// The process's working folder; empty when it cannot be read.
std::filesystem::path WorkingFolderOfProcess(int pid);

// The host folder a process's environment names, chosen as HostFolder()
// chooses it (a relative QUARNEL_HOST taken from the process's working
// folder); not made canonical.
std::filesystem::path HostFolderNamedByProcess(int pid, const std::map<std::string, std::string>& environment);

struct ProcessFacts {
    int parentPid = 0;
    int threadCount = 1;
    std::int64_t startMicroseconds = 0;  // since 1970, UTC
};
ProcessFacts FactsOfProcess(int pid);

}  // namespace platform
