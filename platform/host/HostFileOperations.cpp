/*
 * Each change is one POSIX call whose result goes through ErrorOf: 0 on success, else errno read
 * straight after the failing call, before anything else can overwrite it.
 */
#include "platform/host/HostFileOperations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {
int ErrorOf(int result) { return result == 0 ? 0 : errno; }
}  // namespace

int RemoveHostFile(const std::filesystem::path& file) { return ErrorOf(::unlink(file.c_str())); }

int RemoveHostFolder(const std::filesystem::path& folder) { return ErrorOf(::rmdir(folder.c_str())); }

int MakeHostFolder(const std::filesystem::path& folder) { return ErrorOf(::mkdir(folder.c_str(), 0777)); }

int RenameHostFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    return ErrorOf(::rename(from.c_str(), to.c_str()));
}

int LinkHostFile(const std::filesystem::path& existing, const std::filesystem::path& newName) {
    return ErrorOf(::link(existing.c_str(), newName.c_str()));
}

int ChangeHostOwner(const std::filesystem::path& file, std::uint32_t userId) {
    // A group of -1 leaves the group unchanged; lchown changes the link itself, not what it names.
    return ErrorOf(::lchown(file.c_str(), static_cast<uid_t>(userId), static_cast<gid_t>(-1)));
}

int CreateNewHostFile(const std::filesystem::path& file) {
    // The descriptor is closed at once, since only the new name matters; O_EXCL makes an existing
    // name fail with EEXIST.
    const int fd = ::open(file.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

// access checks against the process's real user and group, not its effective ones.
bool HostFileWritable(const std::filesystem::path& file) { return ::access(file.c_str(), W_OK) == 0; }

bool HostFileRunnable(const std::filesystem::path& file) { return ::access(file.c_str(), X_OK) == 0; }

}  // namespace platform
