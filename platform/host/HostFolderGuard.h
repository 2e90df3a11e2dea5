#pragma once
// What another local user may change of a host folder decides what the
// programs run: the drive map, the tools in System32, the tools they point
// at. Before a host folder is used, what the user owns of it loses group and
// other write; a part owned by another user (root's is fine), or one that
// another user may write, ends the process with one line naming it on
// standard error, as ssh refuses loose files.
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// The exit code of a process that refuses its host folder.
inline constexpr int kRefusedHostExitCode = 1;

// Tightens a file or folder of the user's (a link is judged by its owner and
// by what it names; a sticky folder such as /tmp is left open and refused);
// the refusal line when another user owns it or may write it, nothing when
// it is sound or missing.
std::optional<std::string> TightenOrRefuse(const std::filesystem::path& path);

// The same, ending the process with the line on a refusal.
void GuardHostPath(const std::filesystem::path& path);

// Ends the process with "Refused: <what>; the host folder is not used."
[[noreturn]] void RefuseHost(const std::string& what);

// The host root, host.ini and the folder of the running program's tools.
void GuardHostFolder(const std::filesystem::path& host);

}  // namespace platform
