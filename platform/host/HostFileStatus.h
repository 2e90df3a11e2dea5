#pragma once
// What the host's file system says of a file without opening it: its kind,
// size, permission bits, number of names, identity, owner and times.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform {

enum class HostFileKind { File, Folder, Link, Fifo, Other };

// A time since 1970, UTC.
struct HostFileTime {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;  // 0 to 999,999,999

    std::int64_t Ns() const { return seconds * 1'000'000'000 + nanoseconds; }
    bool operator==(const HostFileTime&) const = default;
};

struct HostFileStatus {
    HostFileKind kind = HostFileKind::Other;
    std::uint64_t size = 0;
    std::uint32_t permissions = 0;  // the mode's permission bits (07777)
    std::uint64_t links = 0;
    std::uint64_t device = 0;
    std::uint64_t fileNumber = 0;
    std::uint32_t owner = 0;  // the owner's user id
    HostFileTime accessed;
    HostFileTime modified;
    HostFileTime changed;  // of the file or its attributes

    bool IsFile() const { return kind == HostFileKind::File; }
    bool IsFolder() const { return kind == HostFileKind::Folder; }
    bool IsLink() const { return kind == HostFileKind::Link; }
    bool OwnerWritable() const { return (permissions & 0200) != 0; }
};

// The status of what the path names, a link followed; nothing when it is not there.
std::optional<HostFileStatus> StatusOfHostFile(const std::filesystem::path& path);
// The same of a link itself, not followed.
std::optional<HostFileStatus> StatusOfHostLink(const std::filesystem::path& path);
// A file's times to the second, its birth where the file system keeps one.
struct HostFileDates {
    std::int64_t accessed = 0;  // seconds since 1970, UTC
    std::int64_t modified = 0;
    std::optional<std::int64_t> born;
};
std::optional<HostFileDates> DatesOfHostFile(const std::filesystem::path& path);
// Sets the times given and leaves the others; true when set.
bool SetHostFileTimes(const std::filesystem::path& path, std::optional<HostFileTime> accessed,
                      std::optional<HostFileTime> modified);

// Sets or clears the owner's write bit, keeping the other bits as the status
// has them; true when the bit is as asked.
bool SetHostOwnerWritable(const std::filesystem::path& path, const HostFileStatus& status, bool writable);
bool SetHostPermissions(const std::filesystem::path& path, std::uint32_t permissions);

// The sizes of the file system that holds the path, in bytes.
struct HostDiskSizes {
    std::uint64_t total = 0;
    std::uint64_t free = 0;
    std::uint64_t available = 0;  // free to this process's user
    std::uint64_t unit = 0;       // the block size
};
std::optional<HostDiskSizes> DiskSizesOfHostPath(const std::filesystem::path& path);

}  // namespace platform
