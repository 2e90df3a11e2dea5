/*
 * Carries out the Windows file, drive, temporary-name and version-resource calls on the host file
 * system. Each call first maps its Windows path to a host path through Host or HostOfNewName,
 * checks the item's status, then acts and reports failure through SetLastError with a Windows
 * code, mostly via Fail. Drive letters, types, volume names and fixed sizes come from the drive
 * map and host settings. Creation times the host lacks are kept in an extended attribute, and a
 * file named .exe is made runnable after it is copied or moved.
 */
#include "platform/api/FileApi.h"
#include "platform/api/WinError.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "platform/api/Environment.h"
#include "platform/api/HostFiles.h"
#include "platform/host/ExtendedAttributes.h"
#include "platform/host/HostFileOperations.h"
#include "platform/host/HostFileStatus.h"
#include "platform/host/HostFolder.h"
#include "platform/host/OwnProcess.h"
#include "platform/api/RuntimeError.h"
#include "platform/api/SystemInfo.h"
#include "platform/host/WinPath.h"
#include "platform/host/Text.h"
#include "platform/host/TextFile.h"
#include "platform/host/WholeFile.h"

namespace fs = std::filesystem;
using namespace platform::files;

namespace {

// Holds a creation time set through SetFileTimes, as decimal seconds; GetFileTimes prefers it over
// the host's birth time.
constexpr const char* kCreationTime = "user.dosctime";

// Creates every missing level; success is judged by the folder existing afterwards, so a folder
// that was already there counts as made.
bool MakeFolders(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    return fs::is_directory(folder, ec);
}

// Renames when it can; only a cross-device failure falls back to a recursive copy that overwrites,
// then removes the source. If that removal fails the copy stays and false is returned.
bool MoveAcross(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec) return true;
    if (ec != std::errc::cross_device_link) return false;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing | fs::copy_options::copy_symlinks, ec);
    if (ec) return false;
    fs::remove_all(from, ec);
    return !ec;
}

// The host path of a target name: its folder resolved as any path, its last
// component exactly as given (a new name keeps the case it is given).
std::optional<fs::path> HostOfNewName(const std::string& windowsPath) {
    const std::string normal = platform::NormalizeWindowsPath(windowsPath);
    if (normal.empty() || platform::IsDriveRoot(normal)) return Host(normal);
    const size_t slash = normal.rfind('\\');
    const auto folder = Host(normal.substr(0, slash + 1));
    // A folder that does not resolve leaves the whole name unresolved.
    if (!folder) return std::nullopt;
    return *folder / normal.substr(slash + 1);
}

constexpr win::DWORD kErrorInvalidName = 123;

bool EndsInSeparator(const std::string& name) { return !name.empty() && (name.back() == '\\' || name.back() == '/'); }

// Sets the thread's last error and returns FALSE_, so each failure is a single return statement.
win::BOOL Fail(win::DWORD code) {
    win::SetLastError(code);
    return win::FALSE_;
}

// Checks no size: the caller must have room for the text and its terminating null.
void CopyToBuffer(const std::string& text, char* buffer) {
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
}

// Tries name (2), name (3) and so on until one is free, so report.txt becomes report (2).txt; a
// dangling link counts as taken, since symlink_status is used.
fs::path CollisionName(const fs::path& target) {
    const std::string stem = target.stem().string(), extension = target.extension().string();
    for (int n = 2;; ++n) {
        fs::path candidate = target.parent_path() / (stem + " (" + std::to_string(n) + ")" + extension);
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
    }
}

}  // namespace

namespace win {

HFILE OpenFile(const std::string& fileName, UINT style) {
    // A name that ends in a separator names no file, whatever is on the disk.
    if (EndsInSeparator(fileName)) {
        SetLastError(kErrorInvalidName);
        return HFILE_ERROR;
    }
    platform::HostFileStatus st;
    // A folder, or a name that does not resolve, is reported as not found.
    if (!StatOf(Host(fileName), st) || !st.IsFile()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return HFILE_ERROR;
    }
    // With OF_EXIST set an existing file gives 1; without it the result is HFILE_ERROR.
    return (style & OF_EXIST) ? 1 : HFILE_ERROR;
}

DWORD GetFileAttributesA(const std::string& fileName) {
    const auto path = Host(fileName);
    platform::HostFileStatus st;
    if (!StatOf(path, st)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    // A trailing separator is accepted only on a folder or a drive root; on a file, as in
    // C:\a.txt\, the name is invalid.
    if (EndsInSeparator(fileName) && !st.IsFolder() && !platform::IsDriveRoot(fileName)) {
        SetLastError(kErrorInvalidName);
        return INVALID_FILE_ATTRIBUTES;
    }
    const DWORD attributes = AttributesOf(*path, st);
    // An item with no attribute bits reports FILE_ATTRIBUTE_NORMAL instead of 0.
    return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

BOOL SetFileAttributesA(const std::string& fileName, DWORD attributes) {
    const auto path = Host(fileName);
    platform::HostFileStatus st;
    if (!StatOf(path, st)) return Fail(ERROR_FILE_NOT_FOUND);
    // FILE_ATTRIBUTE_NORMAL clears every stored bit; any other value keeps only the bits in the
    // mask 0x27.
    const DWORD wanted = attributes == FILE_ATTRIBUTE_NORMAL ? 0 : (attributes & 0x27);
    const bool readOnly = (wanted & FILE_ATTRIBUTE_READONLY) != 0;
    // The extended attribute needs write access, so it goes first when the
    // item becomes read-only and last when it stops being read-only.
    if (readOnly) {
        if (!StoreDosAttributes(*path, wanted)) return Fail(ERROR_ACCESS_DENIED);
        return SetOwnerWritable(*path, st, false) ? TRUE_ : Fail(ERROR_ACCESS_DENIED);
    }
    if (!SetOwnerWritable(*path, st, true)) return Fail(ERROR_ACCESS_DENIED);
    return StoreDosAttributes(*path, wanted) ? TRUE_ : Fail(ERROR_ACCESS_DENIED);
}

BOOL CreateDirectoryA(const std::string& path) {
    const auto host = Host(path);
    // A path that maps to no host path has no folder to create in.
    if (!host) return SetLastError(ERROR_PATH_NOT_FOUND), FALSE_;
    const int error = platform::MakeHostFolder(*host);
    if (error == 0) return TRUE_;
    // ENOENT means a missing parent, reported as path not found; other errno values go through
    // ErrorOfErrno.
    SetLastError(error == ENOENT ? ERROR_PATH_NOT_FOUND : platform::ErrorOfErrno(error));
    return FALSE_;
}

BOOL RemoveDirectoryA(const std::string& path) {
    const auto host = Host(path);
    // A drive root is never removed.
    if (!host || platform::IsDriveRoot(path)) return SetLastError(ERROR_ACCESS_DENIED), FALSE_;
    const int error = platform::RemoveHostFolder(*host);
    if (error == 0) return TRUE_;
    // A folder that is not empty is reported as access denied.
    SetLastError(error == ENOTEMPTY ? ERROR_ACCESS_DENIED : platform::ErrorOfErrno(error));
    return FALSE_;
}

BOOL DeleteFileA(const std::string& path) {
    const auto host = Host(path);
    // Link status, so a link is judged and removed itself rather than what it points to.
    const auto st = host ? platform::StatusOfHostLink(*host) : std::nullopt;
    if (!st) return SetLastError(ERROR_FILE_NOT_FOUND), FALSE_;
    // Folders and files their owner cannot write are refused; a link is deleted whatever its
    // permissions.
    if (st->IsFolder() || (!st->IsLink() && !st->OwnerWritable())) return SetLastError(ERROR_ACCESS_DENIED), FALSE_;
    // Any removal failure is reported as access denied.
    if (platform::RemoveHostFile(*host) == 0) return TRUE_;
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE_;
}

BOOL MakeSureDirectoryPathExists(const std::string& path) {
    const std::string folder = FolderOf(path);
    // A path with no folder part needs nothing made and succeeds.
    if (folder.empty()) return TRUE_;
    const auto host = Host(folder);
    if (!host) return SetLastError(ERROR_PATH_NOT_FOUND), FALSE_;
    return MakeFolders(*host) ? TRUE_ : (SetLastError(ERROR_ACCESS_DENIED), FALSE_);
}

int SHCreateDirectoryExA(HWND, const std::string& path) {
    // Only a drive-letter path of at least three characters, such as C:\x, is accepted.
    if (path.size() < 3 || path[1] != ':') return static_cast<int>(ERROR_BAD_PATHNAME);
    const auto host = Host(path);
    if (!host) return static_cast<int>(ERROR_PATH_NOT_FOUND);
    std::error_code ec;
    // An existing item of any kind under that name fails rather than being reused.
    if (fs::exists(*host, ec)) return static_cast<int>(ERROR_ALREADY_EXISTS);
    return MakeFolders(*host) ? 0 : static_cast<int>(ERROR_ACCESS_DENIED);
}

// Returns 0 on success and a nonzero code otherwise, not a BOOL.
int SHFileOperationMove(const std::string& from, const std::string& to, UINT flags) {
    const auto source = Host(from), target = Host(to);
    std::error_code ec;
    if (!source || !target || !fs::exists(fs::symlink_status(*source, ec))) return 2;
    // Into a folder: the name is looked up there as Windows does, ignoring case.
    fs::path destination = *target;
    if (fs::is_directory(*target, ec)) {
        // Host resolves the name inside the folder, so an item there that differs only in case is
        // matched; otherwise the source's own name is appended.
        const auto named = Host(platform::ToWindowsPath(*target) + "\\" + source->filename().string());
        destination = named ? *named : *target / source->filename();
    }
    // Moving an item onto itself succeeds with nothing done.
    if (fs::equivalent(*source, destination, ec)) return 0;
    if (fs::exists(fs::symlink_status(destination, ec))) {
        // With FOF_RENAMEONCOLLISION the move takes a fresh numbered name; without it an existing
        // file is removed first, and an existing folder is left for the move to meet.
        if (flags & FOF_RENAMEONCOLLISION)
            destination = CollisionName(destination);
        else if (!fs::is_directory(destination, ec))
            fs::remove(destination, ec);
    }
    if (!MakeFolders(destination.parent_path())) return 0x7C;
    if (!MoveAcross(*source, destination)) return 0x7C;
    // An .exe gains its run permission at its new place.
    platform::MakeExeRunnable(destination);
    return 0;
}

BOOL CopyFileA(const std::string& existingFileName, const std::string& newFileName, BOOL failIfExists) {
    const auto source = Host(existingFileName);
    platform::HostFileStatus sourceStat;
    if (!StatOf(source, sourceStat)) return Fail(ERROR_FILE_NOT_FOUND);
    if (sourceStat.IsFolder()) return Fail(ERROR_ACCESS_DENIED);
    // Checked before any target is touched, so a file copied onto itself is left as it was.
    if (platform::IsSameFile(existingFileName, newFileName)) return Fail(32);  // ERROR_SHARING_VIOLATION
    const auto target = HostOfNewName(newFileName);
    if (!target) return Fail(ERROR_PATH_NOT_FOUND);
    const auto existing = Host(newFileName);
    platform::HostFileStatus targetStat;
    // An existing target fails when failIfExists is set, and is refused when it is a folder or not
    // writable by its owner.
    if (StatOf(existing, targetStat)) {
        if (failIfExists) return Fail(ERROR_FILE_EXISTS);
        if (targetStat.IsFolder() || !targetStat.OwnerWritable()) return Fail(ERROR_ACCESS_DENIED);
    }
    // An existing target keeps its own spelling on disk; a new one takes the name as given.
    const fs::path destination = StatOf(existing, targetStat) ? *existing : *target;
    // The target's folder must already exist; none is created.
    if (!IsFolder(destination.parent_path())) return Fail(ERROR_PATH_NOT_FOUND);
    // Replaced whole, and a link in the destination's place replaced rather than written through.
    if (const int error = platform::CopyToWholeFile(*source, destination); error != 0)
        return Fail(platform::ErrorOfErrno(error));
    // Access and modification times follow the source.
    platform::SetHostFileTimes(destination, sourceStat.accessed, sourceStat.modified);
    platform::MakeExeRunnable(destination);
    const std::string destinationWindows = platform::ToWindowsPath(destination);
    // The source's attributes carry over with the archive bit added, and setting them decides the
    // call's result.
    const DWORD attributes = GetFileAttributesA(existingFileName);
    return SetFileAttributesA(destinationWindows, (attributes & 0x27) | FILE_ATTRIBUTE_ARCHIVE);
}

BOOL MoveFileA(const std::string& existingFileName, const std::string& newFileName) {
    // No flags: an existing target fails, and so does a move across devices.
    return MoveFileExA(existingFileName, newFileName, 0);
}

BOOL MoveFileExA(const std::string& existingFileName, const std::string& newFileName, DWORD flags) {
    const auto source = Host(existingFileName);
    const auto sourceStat = source ? platform::StatusOfHostLink(*source) : std::nullopt;
    if (!sourceStat) return Fail(ERROR_FILE_NOT_FOUND);
    const auto target = HostOfNewName(newFileName);
    if (!target) return Fail(ERROR_PATH_NOT_FOUND);
    // Looked up once: a new name costs a listing of its folder.
    const auto existing = Host(newFileName);
    std::error_code sameError;
    // The new name resolves to the source itself, as in renaming a.txt to A.TXT, so the item is
    // renamed straight to the spelling given.
    if (existing && fs::equivalent(*source, *existing, sameError)) {
        const int error = platform::RenameHostFile(*source, *target);
        return error == 0 ? TRUE_ : Fail(platform::ErrorOfErrno(error));
    }
    fs::path destination = *target;
    if (const auto targetStat = existing ? platform::StatusOfHostLink(*existing) : std::nullopt) {
        // Replacing needs MOVEFILE_REPLACE_EXISTING, neither side may be a folder, and a target
        // its owner cannot write is refused.
        if (!(flags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS);
        if (targetStat->IsFolder() || sourceStat->IsFolder() || !targetStat->OwnerWritable())
            return Fail(ERROR_ACCESS_DENIED);
        destination = *existing;
    }
    if (!IsFolder(destination.parent_path())) return Fail(ERROR_PATH_NOT_FOUND);
    // Runnable before it takes the name: a program's name never holds a file that cannot run.
    platform::MakeExeRunnable(*source);
    // A rename across devices gives EXDEV; only then, and only with MOVEFILE_COPY_ALLOWED, is the
    // item copied and the source removed.
    if (const int error = platform::RenameHostFile(*source, destination); error != 0) {
        if (error != EXDEV) return Fail(platform::ErrorOfErrno(error));
        if (!(flags & MOVEFILE_COPY_ALLOWED)) return Fail(17);  // ERROR_NOT_SAME_DEVICE
        if (!MoveAcross(*source, destination)) return Fail(ERROR_ACCESS_DENIED);
    }
    // Repeated at the destination, for a file that gains the .exe name only there.
    platform::MakeExeRunnable(destination);
    return TRUE_;
}

BOOL CreateHardLinkA(const std::string& fileName, const std::string& existingFileName, void*) {
    const auto source = Host(existingFileName);
    const auto sourceStat = source ? platform::StatusOfHostLink(*source) : std::nullopt;
    if (!sourceStat) return Fail(ERROR_FILE_NOT_FOUND);
    // Only regular files are linked; folders and links are refused.
    if (!sourceStat->IsFile()) return Fail(ERROR_ACCESS_DENIED);
    const auto target = HostOfNewName(fileName);
    if (!target) return Fail(ERROR_PATH_NOT_FOUND);
    // A name already taken in any letter case fails, since Host matches it regardless of case.
    if (const auto existing = Host(fileName); existing && Exists(*existing)) return Fail(ERROR_ALREADY_EXISTS);
    if (!IsFolder(target->parent_path())) return Fail(ERROR_PATH_NOT_FOUND);
    const int error = platform::LinkHostFile(*source, *target);
    if (error == 0) return TRUE_;
    // EXDEV means the new name is on another device than the file.
    return Fail(error == EXDEV ? 17 : platform::ErrorOfErrno(error));  // ERROR_NOT_SAME_DEVICE
}

DWORD GetTempPathA(DWORD bufferLength, char* buffer) {
    std::string folder;
    // The first nonempty of TMP, TEMP and USERPROFILE, then SystemRoot, then C:\Windows; a missing
    // final backslash is added.
    for (const char* name : {"TMP", "TEMP", "USERPROFILE"}) {
        folder = vb::Environ(name);
        if (!folder.empty()) break;
    }
    if (folder.empty()) folder = vb::Environ("SystemRoot");
    if (folder.empty()) folder = "C:\\Windows";
    if (folder.back() != '\\') folder += '\\';
    // Too small a buffer gets back the size needed with the null; success returns the length
    // without it, 9 and 8 for C:\Temp\.
    if (!buffer || bufferLength < folder.size() + 1) return static_cast<DWORD>(folder.size() + 1);
    CopyToBuffer(folder, buffer);
    return static_cast<DWORD>(folder.size());
}

UINT GetTempFileNameA(const std::string& pathName, const std::string& prefixString, UINT unique, char* tempFileName) {
    // An empty folder means the current one.
    std::string folder = pathName.empty() ? std::string(".") : pathName;
    if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
    // At most the first three characters of the prefix are used.
    const std::string prefix = prefixString.substr(0, 3);
    if (folder.size() + prefix.size() + 9 > MAX_PATH - 1) return SetLastError(ERROR_BUFFER_OVERFLOW), 0;
    const auto NameOf = [&](UINT number) {
        char digits[8];
        // Uppercase hex of the low 16 bits without padding, so 0x1A gives a name ending in 1A.tmp.
        std::snprintf(digits, sizeof digits, "%X", number & 0xFFFF);
        return prefix + digits + ".tmp";
    };
    // With a nonzero unique no file is made or checked: 0x12345 gives a name ending in 2345.tmp
    // and returns 0x2345.
    if (unique != 0) {
        if (tempFileName) CopyToBuffer(folder + NameOf(unique), tempFileName);
        return unique & 0xFFFF;
    }
    const auto hostFolder = Host(folder);
    if (!hostFolder || !IsFolder(*hostFolder)) return SetLastError(ERROR_DIRECTORY), 0;
    // The search starts at a value mixed from the tick count and the process id, so processes
    // sharing a folder tend to start apart; each of the 65536 values is tried once, wrapping
    // around.
    const UINT start = static_cast<UINT>(GetTickCount() ^ static_cast<DWORD>(platform::OwnProcessId()));
    for (UINT step = 0; step < 0x10000; ++step) {
        const UINT number = (start + step) & 0xFFFF;
        // Zero is skipped because a zero return means failure.
        if (number == 0) continue;
        const std::string name = NameOf(number);
        const auto taken = Host(folder + name);
        if (!taken || Exists(*taken)) continue;  // also taken in another letter case
        if (const int error = platform::CreateNewHostFile(*hostFolder / name); error != 0) {
            // Made by another process between the check and the creation, so the next number is
            // tried.
            if (error == EEXIST) continue;
            return SetLastError(platform::ErrorOfErrno(error)), 0;
        }
        if (tempFileName) CopyToBuffer(folder + name, tempFileName);
        return number;
    }
    // Every number was taken.
    return SetLastError(ERROR_FILE_EXISTS), 0;
}

DWORD GetLogicalDriveStringsA(DWORD bufferLength, char* buffer) {
    std::string roots;
    // Each drive adds its root and a null, so C: and D: give C:\, null, D:\, null and a final
    // null: 9 bytes, returned as 8 on success.
    for (const platform::DriveMapping& drive : *platform::DriveMap()) {
        roots += drive.letter;
        roots += std::string(":\\") + '\0';
    }
    roots += '\0';
    // Too small a buffer gets back the full size including the final null.
    if (!buffer || bufferLength < roots.size()) return static_cast<DWORD>(roots.size());
    std::memcpy(buffer, roots.data(), roots.size());
    return static_cast<DWORD>(roots.size() - 1);
}

namespace {

std::string DriveRootText(const std::string& rootPathName) {
    // An empty root means drive C.
    return rootPathName.empty() ? std::string("C:\\") : rootPathName;
}

bool NamesOnlyARoot(const std::string& root) {
    return root.size() == 2 || (root.size() == 3 && (root[2] == '\\' || root[2] == '/'));
}

UINT DriveTypeSetting(char letter) {
    // Read from host setting [DriveTypes] by letter; empty, fixed or anything unrecognised gives
    // DRIVE_FIXED, and a number from 2 to 6 is returned as is.
    const std::string value = platform::TextLower(platform::HostSetting("DriveTypes", std::string(1, letter), ""));
    if (value.empty() || value == "fixed") return DRIVE_FIXED;
    if (value == "removable") return DRIVE_REMOVABLE;
    if (value == "remote") return DRIVE_REMOTE;
    if (value == "cdrom") return DRIVE_CDROM;
    if (value == "ramdisk") return DRIVE_RAMDISK;
    const long number = std::strtol(value.c_str(), nullptr, 10);
    return number >= 2 && number <= 6 ? static_cast<UINT>(number) : DRIVE_FIXED;
}

void CopyLimited(const std::string& text, char* buffer, DWORD size) {
    if (!buffer || size == 0) return;
    // Truncates to fit with room for the null; a null buffer or a size of 0 writes nothing.
    const size_t count = std::min<size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
}

}  // namespace

UINT GetDriveTypeA(const std::string& rootPathName) {
    const std::string root = DriveRootText(rootPathName);
    const platform::DriveMapList drives = platform::DriveMap();
    const platform::DriveMapping* drive = DriveOf(*drives, root);
    // An unmapped letter, or a path below the root, gives DRIVE_NO_ROOT_DIR.
    if (!drive || !NamesOnlyARoot(root)) return DRIVE_NO_ROOT_DIR;
    return DriveTypeSetting(drive->letter);
}

BOOL GetVolumeInformationA(const std::string& rootPathName, char* volumeNameBuffer, DWORD volumeNameSize,
                           DWORD* volumeSerialNumber, DWORD* maximumComponentLength, DWORD* fileSystemFlags,
                           char* fileSystemNameBuffer, DWORD fileSystemNameSize) {
    const std::string root = DriveRootText(rootPathName);
    const platform::DriveMapList drives = platform::DriveMap();
    const platform::DriveMapping* drive = DriveOf(*drives, root);
    if (!drive || !NamesOnlyARoot(root)) return Fail(ERROR_PATH_NOT_FOUND);
    // A mapped drive whose host folder is missing is not ready.
    if (!IsFolder(drive->folder)) return Fail(ERROR_NOT_READY);
    // The volume name comes from host setting [Volumes] by letter, empty when unset.
    CopyLimited(platform::HostSetting("Volumes", std::string(1, drive->letter), ""), volumeNameBuffer, volumeNameSize);
    if (volumeSerialNumber)
        *volumeSerialNumber = static_cast<DWORD>(std::hash<std::string>{}(drive->folder.string()));
    if (maximumComponentLength) *maximumComponentLength = 255;
    if (fileSystemFlags) *fileSystemFlags = 0x3;  // case-sensitive search, case-preserved names
    CopyLimited("NTFS", fileSystemNameBuffer, fileSystemNameSize);
    return TRUE_;
}

namespace {

struct DiskSizes {
    std::uint64_t total = 0;
    std::uint64_t free = 0;
    std::uint64_t availableToCaller = 0;
    std::uint64_t unit = 4096;  // the file system's block size
};

// host.ini [DriveSpace] D=<total bytes>,<free bytes> fixes a drive's sizes;
// anything else there leaves the file system's own.
std::optional<DiskSizes> FixedDriveSizes(const std::string& path) {
    const platform::DriveMapList drives = platform::DriveMap();
    const platform::DriveMapping* drive = DriveOf(*drives, path);
    if (!drive) return std::nullopt;
    const std::string value = platform::HostSetting("DriveSpace", std::string(1, drive->letter), "");
    const size_t comma = value.find(',');
    if (comma == std::string::npos) return std::nullopt;
    const auto number = [](const std::string& text) -> std::optional<std::uint64_t> {
        const std::string digits = platform::TextTrimSpaces(text);
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
        errno = 0;
        const unsigned long long parsed = std::strtoull(digits.c_str(), nullptr, 10);
        if (errno == ERANGE) return std::nullopt;
        return parsed;
    };
    // D=1000000,250000 gives total 1000000 with free and available 250000 and a 4096-byte unit;
    // free above total, a non-digit or an overflow discards the setting.
    const auto total = number(value.substr(0, comma));
    const auto free = number(value.substr(comma + 1));
    if (!total || !free || *free > *total) return std::nullopt;
    return DiskSizes{*total, *free, *free, 4096};
}

// The sizes of the file system that holds the path, or the fixed ones of its drive.
std::optional<DiskSizes> DiskSizesOf(const std::string& path) {
    const auto host = Host(path);
    // The host file system is asked first, so a path that does not exist fails even when its drive
    // has fixed sizes.
    const auto sizes = host ? platform::DiskSizesOfHostPath(*host) : std::nullopt;
    if (!sizes) {
        // A drive root that cannot be measured is not ready; any other path is not found.
        SetLastError(platform::IsDriveRoot(path) ? ERROR_NOT_READY : ERROR_PATH_NOT_FOUND);
        return std::nullopt;
    }
    if (auto fixed = FixedDriveSizes(path)) return fixed;
    return DiskSizes{sizes->total, sizes->free, sizes->available, sizes->unit};
}

// Clamps to 32 bits: a count above 0xFFFFFFFF reads as 0xFFFFFFFF.
DWORD Capped(std::uint64_t value) { return static_cast<DWORD>(std::min<std::uint64_t>(value, 0xFFFFFFFFu)); }

}  // namespace

BOOL GetDiskFreeSpaceExA(const std::string& directoryName, std::uint64_t* freeBytesAvailableToCaller,
                         std::uint64_t* totalNumberOfBytes, std::uint64_t* totalNumberOfFreeBytes) {
    // An empty name measures drive C.
    const auto sizes = DiskSizesOf(directoryName.empty() ? std::string("C:\\") : directoryName);
    if (!sizes) return FALSE_;
    if (freeBytesAvailableToCaller) *freeBytesAvailableToCaller = sizes->availableToCaller;
    if (totalNumberOfBytes) *totalNumberOfBytes = sizes->total;
    if (totalNumberOfFreeBytes) *totalNumberOfFreeBytes = sizes->free;
    return TRUE_;
}

BOOL GetDiskFreeSpaceA(const std::string& rootPathName, DWORD* sectorsPerCluster, DWORD* bytesPerSector,
                       DWORD* numberOfFreeClusters, DWORD* totalNumberOfClusters) {
    const auto sizes = DiskSizesOf(DriveRootText(rootPathName));
    if (!sizes) return FALSE_;
    // Sectors are 512 bytes and a cluster is one block: a 4096-byte block gives 8 sectors per
    // cluster, and a block under 512 bytes still counts as one sector.
    const std::uint64_t sectors = std::max<std::uint64_t>(1, sizes->unit / 512);
    const std::uint64_t cluster = sectors * 512;
    if (sectorsPerCluster) *sectorsPerCluster = static_cast<DWORD>(sectors);
    if (bytesPerSector) *bytesPerSector = 512;
    // Counts are clamped to 32 bits; 10 GiB free over 4096-byte clusters gives 2621440.
    if (numberOfFreeClusters) *numberOfFreeClusters = Capped(sizes->free / cluster);
    if (totalNumberOfClusters) *totalNumberOfClusters = Capped(sizes->total / cluster);
    return TRUE_;
}

namespace {

// A bounds-checked view of the file's bytes.
struct Bytes {
    const std::string& data;
    // Written as a subtraction so a huge offset or count cannot wrap around and pass.
    bool Has(size_t offset, size_t count) const { return offset <= data.size() && count <= data.size() - offset; }
    // Little-endian reads; callers check Has first.
    std::uint32_t U16(size_t offset) const {
        return static_cast<unsigned char>(data[offset]) | (static_cast<unsigned char>(data[offset + 1]) << 8);
    }
    std::uint32_t U32(size_t offset) const { return U16(offset) | (U16(offset + 2) << 16); }
};

// Walks count 40-byte section headers; the section whose span, the larger of its two sizes, holds
// the RVA maps it to its stored offset plus the distance in, so a section at 0x2000 stored at
// 0x400 maps 0x2010 to 0x410.
std::optional<size_t> FileOffsetOfRva(const Bytes& pe, size_t sections, size_t count, std::uint32_t rva) {
    for (size_t i = 0; i < count; ++i) {
        const size_t at = sections + i * 40;
        if (!pe.Has(at, 40)) return std::nullopt;
        const std::uint32_t start = pe.U32(at + 12), size = std::max(pe.U32(at + 8), pe.U32(at + 16));
        if (rva >= start && rva - start < size) return static_cast<size_t>(pe.U32(at + 20)) + (rva - start);
    }
    return std::nullopt;
}

// The entry of a resource directory with the given id (or the first one when
// id is 0): its offset field, relative to the resource section.
std::optional<std::uint32_t> ResourceEntry(const Bytes& pe, size_t base, size_t directory, std::uint32_t id) {
    if (!pe.Has(base + directory, 16)) return std::nullopt;
    // Named and id entries both follow the 16-byte header, 8 bytes each.
    const size_t count = pe.U16(base + directory + 12) + pe.U16(base + directory + 14);
    for (size_t i = 0; i < count; ++i) {
        const size_t at = base + directory + 16 + i * 8;
        if (!pe.Has(at, 8)) return std::nullopt;
        // Returns the entry's second field: with the high bit set it leads to a subdirectory,
        // otherwise to a data entry.
        if (id == 0 || pe.U32(at) == id) return pe.U32(at + 4);
    }
    return std::nullopt;
}

// The VS_VERSION_INFO block of a PE file, if it has one.
std::optional<std::string> VersionResource(const std::string& fileName) {
    const auto host = Host(fileName);
    if (!host || !fs::is_regular_file(*host)) return std::nullopt;
    std::ifstream in(*host, std::ios::binary);
    // The whole file is read into memory.
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Bytes pe{data};
    if (!pe.Has(0, 64) || data.compare(0, 2, "MZ") != 0) return std::nullopt;
    // The offset stored at 0x3C leads to the PE signature.
    const size_t header = pe.U32(0x3C);
    if (!pe.Has(header, 24) || data.compare(header, 4, std::string("PE\0\0", 4)) != 0) return std::nullopt;
    const size_t sectionCount = pe.U16(header + 6), optional = header + 24, optionalSize = pe.U16(header + 20);
    if (!pe.Has(optional, 2)) return std::nullopt;
    const std::uint32_t magic = pe.U16(optional);
    // The data directories follow fields whose size differs between the 64-bit optional header
    // (magic 0x20b) and the 32-bit one.
    const size_t directories = optional + (magic == 0x20b ? 112 : 96);
    if (!pe.Has(directories + 2 * 8, 8)) return std::nullopt;
    // The third data directory entry is the resource table.
    const std::uint32_t resourceRva = pe.U32(directories + 16);
    const auto base = FileOffsetOfRva(pe, sectionCount ? optional + optionalSize : 0, sectionCount, resourceRva);
    if (!resourceRva || !base) return std::nullopt;
    // The type level picks RT_VERSION; the two levels below take their first entry, name then
    // language, and each step must lead to a subdirectory.
    std::optional<std::uint32_t> entry = ResourceEntry(pe, *base, 0, 16);  // RT_VERSION
    for (int level = 0; level < 2 && entry; ++level) {
        if (!(*entry & 0x80000000u)) return std::nullopt;
        entry = ResourceEntry(pe, *base, *entry & 0x7FFFFFFFu, 0);
    }
    // The last entry must be a data entry, whose RVA and size locate the block.
    if (!entry || (*entry & 0x80000000u) || !pe.Has(*base + *entry, 8)) return std::nullopt;
    const auto block = FileOffsetOfRva(pe, optional + optionalSize, sectionCount, pe.U32(*base + *entry));
    const size_t size = pe.U32(*base + *entry + 4);
    // A block too small to hold the fixed info after its header is rejected.
    if (!block || !pe.Has(*block, size) || size < 40 + sizeof(VS_FIXEDFILEINFO)) return std::nullopt;
    return data.substr(*block, size);
}

constexpr DWORD kFixedFileInfoSignature = 0xFEEF04BD;
constexpr size_t kFixedFileInfoOffset = 40;  // after the header and the key "VS_VERSION_INFO"

}  // namespace

DWORD GetFileVersionInfoSizeA(const std::string& fileName, DWORD* handle) {
    // The handle is always set to 0.
    if (handle) *handle = 0;
    const auto block = VersionResource(fileName);
    if (!block) return SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND), 0;
    return static_cast<DWORD>(block->size());
}

BOOL GetFileVersionInfoA(const std::string& fileName, DWORD, DWORD length, void* data) {
    const auto block = VersionResource(fileName);
    if (!block) return Fail(ERROR_RESOURCE_TYPE_NOT_FOUND);
    if (!data) return Fail(ERROR_INVALID_PARAMETER);
    // Copies at most length bytes, so a shorter buffer gets a truncated block.
    std::memcpy(data, block->data(), std::min<size_t>(length, block->size()));
    return TRUE_;
}

BOOL VerQueryValueA(const void* block, const std::string& subBlock, const void** buffer, UINT* length) {
    if (!block || !buffer || subBlock != "\\") return FALSE_;
    const auto* bytes = static_cast<const unsigned char*>(block);
    // The block's first two 16-bit little-endian fields are its length and its value's length;
    // both must cover the fixed info.
    const DWORD blockLength = bytes[0] | (bytes[1] << 8), valueLength = bytes[2] | (bytes[3] << 8);
    if (blockLength < kFixedFileInfoOffset + sizeof(VS_FIXEDFILEINFO) || valueLength < sizeof(VS_FIXEDFILEINFO))
        return FALSE_;
    VS_FIXEDFILEINFO info{};
    std::memcpy(&info, bytes + kFixedFileInfoOffset, sizeof info);
    // The signature rejects a block that is not version info.
    if (info.dwSignature != kFixedFileInfoSignature) return FALSE_;
    *buffer = bytes + kFixedFileInfoOffset;
    if (length) *length = sizeof info;
    return TRUE_;
}

}  // namespace win

namespace platform {

bool IsSameFile(const std::string& a, const std::string& b) {
    const auto first = Host(a), second = Host(b);
    // A name that does not resolve, or a failed comparison, counts as a different file.
    if (!first || !second) return false;
    std::error_code ec;
    return fs::equivalent(*first, *second, ec);
}

bool GetFileTimes(const std::string& path, FileTimes& times) {
    const auto host = Host(path);
    const auto dates = host ? DatesOfHostFile(*host) : std::nullopt;
    if (!dates) return false;
    times.accessed = static_cast<std::time_t>(dates->accessed);
    times.modified = static_cast<std::time_t>(dates->modified);
    // Creation time is the stored attribute when present, else the host's birth time, else the
    // modification time.
    times.created = static_cast<std::time_t>(dates->born.value_or(dates->modified));
    if (const auto value = ReadExtendedAttribute(*host, kCreationTime))
        times.created = static_cast<std::time_t>(std::strtoll(value->c_str(), nullptr, 10));
    return true;
}

bool SetFileTimes(const std::string& path, const FileTimes& times) {
    const auto host = Host(path);
    if (!host || !Exists(*host)) return false;
    const auto Field = [](std::time_t when) {
        // A zero time leaves that field unchanged.
        return when == 0 ? std::nullopt : std::optional(HostFileTime{static_cast<std::int64_t>(when), 0});
    };
    if (!SetHostFileTimes(*host, Field(times.accessed), Field(times.modified))) return false;
    // A creation time of 0 stores nothing.
    if (times.created == 0) return true;
    return WriteExtendedAttribute(*host, kCreationTime, std::to_string(static_cast<long long>(times.created)));
}

}  // namespace platform

namespace platform {

void MakeExeRunnable(const fs::path& hostPath) {
    // Only names ending in .exe in any case, not yet runnable, are changed.
    if (!TextLower(hostPath.filename().string()).ends_with(".exe") || HostFileRunnable(hostPath)) return;
    const auto status = StatusOfHostFile(hostPath);
    if (!status || !status->IsFile()) return;
    const std::uint32_t readBits = status->permissions & 0444;
    // Each read bit becomes the execute bit of the same class: 0644 has read bits 0444, shifted to
    // 0111, giving 0755.
    SetHostPermissions(hostPath, status->permissions | (readBits >> 2));
}

}  // namespace platform
