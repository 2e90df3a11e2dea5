#pragma once
// This process as the host knows it: its number, its executable, its
// environment, its end.
#include <filesystem>
#include <string_view>
#include <vector>

namespace platform {

int OwnProcessId();
// The executable this process runs; empty when the host does not tell.
std::filesystem::path OwnExecutableFile();
// The "NAME=value" entries of this process's environment, in their order.
std::vector<std::string_view> OwnEnvironmentEntries();
void RemoveOwnEnvironmentVariable(const char* name);
// Ends the process at once with the exit code, without running exit handlers.
[[noreturn]] void EndOwnProcessNow(int exitCode);

}  // namespace platform
