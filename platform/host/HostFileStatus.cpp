/*
 * Turns stat, lstat and statx results into the platform's own status and date types, and sets
 * times and permission bits through utimensat and chmod. StatusOf is the one place a struct stat
 * is mapped; KindOf reduces the mode to five kinds, devices and sockets falling under Other.
 * DiskSizesOfHostPath turns statvfs block counts into bytes.
 */
#include "platform/host/HostFileStatus.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace platform {

namespace {

HostFileKind KindOf(mode_t mode) {
    if (S_ISREG(mode)) return HostFileKind::File;
    if (S_ISDIR(mode)) return HostFileKind::Folder;
    if (S_ISLNK(mode)) return HostFileKind::Link;
    if (S_ISFIFO(mode)) return HostFileKind::Fifo;
    return HostFileKind::Other;
}

HostFileTime TimeOf(const timespec& time) { return HostFileTime{time.tv_sec, time.tv_nsec}; }

timespec TimespecOf(std::optional<HostFileTime> time) {
    timespec t{};
    if (!time) {
        // UTIME_OMIT in tv_nsec makes utimensat leave that time as it is, which is how an absent
        // time is kept.
        t.tv_nsec = UTIME_OMIT;
        return t;
    }
    t.tv_sec = static_cast<time_t>(time->seconds);
    t.tv_nsec = static_cast<long>(time->nanoseconds);
    return t;
}

HostFileStatus StatusOf(const struct stat& st) {
    HostFileStatus status;
    status.kind = KindOf(st.st_mode);
    status.size = static_cast<std::uint64_t>(st.st_size);
    // 07777 keeps the permission bits with setuid, setgid and sticky, dropping the file type bits.
    status.permissions = static_cast<std::uint32_t>(st.st_mode & 07777);
    status.links = static_cast<std::uint64_t>(st.st_nlink);
    status.device = static_cast<std::uint64_t>(st.st_dev);
    status.fileNumber = static_cast<std::uint64_t>(st.st_ino);
    status.owner = static_cast<std::uint32_t>(st.st_uid);
    status.accessed = TimeOf(st.st_atim);
    status.modified = TimeOf(st.st_mtim);
    status.changed = TimeOf(st.st_ctim);
    return status;
}

}  // namespace

std::optional<HostFileStatus> StatusOfHostFile(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return StatusOf(st);
}

std::optional<HostFileStatus> StatusOfHostLink(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return StatusOf(st);
}

std::optional<HostFileDates> DatesOfHostFile(const std::filesystem::path& path) {
    struct statx info {};
    // STATX_BTIME is only asked for; a file system may not report it, so the returned mask is
    // checked before born is set.
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) return std::nullopt;
    HostFileDates dates;
    dates.accessed = info.stx_atime.tv_sec;
    dates.modified = info.stx_mtime.tv_sec;
    if (info.stx_mask & STATX_BTIME) dates.born = info.stx_btime.tv_sec;
    return dates;
}

bool SetHostFileTimes(const std::filesystem::path& path, std::optional<HostFileTime> accessed,
                      std::optional<HostFileTime> modified) {
    // utimensat takes the access time first, then the modification time; flags 0 follows a link.
    const timespec times[2] = {TimespecOf(accessed), TimespecOf(modified)};
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

bool SetHostPermissions(const std::filesystem::path& path, std::uint32_t permissions) {
    return ::chmod(path.c_str(), static_cast<mode_t>(permissions)) == 0;
}

std::optional<HostDiskSizes> DiskSizesOfHostPath(const std::filesystem::path& path) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0) return std::nullopt;
    // Block counts are in f_frsize units, with f_bsize used when it is 0: 1000 blocks of 4096
    // bytes give a total of 4,096,000.
    const std::uint64_t unit = info.f_frsize ? info.f_frsize : info.f_bsize;
    return HostDiskSizes{info.f_blocks * unit, info.f_bfree * unit, info.f_bavail * unit, unit};
}

bool SetHostOwnerWritable(const std::filesystem::path& path, const HostFileStatus& status, bool writable) {
    const std::uint32_t permissions = writable ? (status.permissions | 0200) : (status.permissions & ~0200u);
    // When the bit already is as asked, no chmod is made; this goes by the status passed in, not a
    // fresh look at the file.
    if (permissions == status.permissions) return true;
    return SetHostPermissions(path, permissions);
}

}  // namespace platform
