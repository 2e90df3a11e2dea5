#pragma once
// Single changes to the host's file system, each one call of the host, each
// giving 0 when done or the host's error number (errno) of its failure.
#include <cstdint>
#include <filesystem>

namespace platform {

int RemoveHostFile(const std::filesystem::path& file);  // a file or a link, never a folder
int RemoveHostFolder(const std::filesystem::path& folder);  // an empty folder
int MakeHostFolder(const std::filesystem::path& folder);  // one folder, its parent there
int RenameHostFile(const std::filesystem::path& from, const std::filesystem::path& to);
int LinkHostFile(const std::filesystem::path& existing, const std::filesystem::path& newName);
// Gives a file (a link itself, not what it names) to another user.
int ChangeHostOwner(const std::filesystem::path& file, std::uint32_t userId);
// Creates a new empty file, failing when the name is taken.
int CreateNewHostFile(const std::filesystem::path& file);
// Whether this process may write, or run, the file.
bool HostFileWritable(const std::filesystem::path& file);
bool HostFileRunnable(const std::filesystem::path& file);

}  // namespace platform
