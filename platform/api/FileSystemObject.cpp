/*
 * Carries out the file system object's operations (path splitting, existence tests, file and drive
 * descriptions, folder listings, sizes, create, delete, move, copy, version and text reading) on
 * Windows paths of the emulated machine. The path-splitting functions work on the text alone;
 * every other operation maps the Windows path to a host path with Host, reads its status with
 * StatOf, and reports failure by throwing a RuntimeError. Move and copy pass the destination
 * through DestinationOf, so a destination ending in a separator means "into that folder".
 * CopyFolder recurses through FilesOf and SubFoldersOf, making each target folder before filling
 * it.
 */
#include "platform/api/FileSystemObject.h"

#include <cstring>
#include <filesystem>
#include <optional>

#include "platform/api/FileApi.h"
#include "platform/api/FileStatements.h"
#include "platform/api/HostFiles.h"
#include "platform/api/RuntimeError.h"
#include "platform/host/HostFileOperations.h"
#include "platform/host/HostFolder.h"
#include "platform/host/Text.h"
#include "platform/host/TextFile.h"
#include "platform/host/WinPath.h"

namespace fs = std::filesystem;
using namespace platform::files;

namespace fso {

namespace {

// Strips trailing separators but stops at a drive root, so "C:\a\\" becomes "C:\a" while "C:\"
// stays whole; a lone "\" is also kept because the loop needs more than one character.
std::string WithoutTrailingSeparators(const std::string& path) {
    std::string text = path;
    while (text.size() > 1 && (text.back() == '\\' || text.back() == '/')) {
        if (text.size() == 3 && text[1] == ':') break;
        text.pop_back();
    }
    return text;
}

bool EndsWithSeparator(const std::string& path) {
    return !path.empty() && (path.back() == '\\' || path.back() == '/');
}

// Adds a backslash only when the folder lacks one: "C:\" and "x" give "C:\x", and "C:\a" and "x"
// give "C:\a\x".
std::string Joined(const std::string& folder, const std::string& name) {
    return EndsWithSeparator(folder) ? folder + name : folder + "\\" + name;
}

// The extension is compared case-insensitively; an unknown one is named by its upper-case text, so
// "dat" gives "DAT File", and no extension gives "File".
std::string FileTypeOf(const std::string& extension) {
    const std::string lower = platform::TextLower(extension);
    if (lower.empty()) return "File";
    if (lower == "txt" || lower == "log") return "Text Document";
    if (lower == "ini") return "Configuration settings";
    if (lower == "exe") return "Application";
    if (lower == "dll") return "Application extension";
    return platform::TextUpper(extension) + " File";
}

platform::HostFileStatus StatOrThrow(const std::string& path, const RuntimeError& missing) {
    platform::HostFileStatus st;
    if (!StatOf(Host(path), st)) throw missing;
    return st;
}

// The destination of a move or copy: into the folder when it ends in "\".
std::string DestinationOf(const std::string& source, const std::string& destination) {
    // With source "C:\a.txt", the destination "C:\dst\" becomes "C:\dst\a.txt"; PathNotFound is
    // thrown when that folder is missing.
    if (!EndsWithSeparator(destination)) return destination;
    if (!FolderExists(destination)) throw RuntimeError::PathNotFound();
    return destination + GetFileName(source);
}

// Deletes depth-first: each folder's entries go before the folder itself. With force, the folder
// is made owner-writable first so its entries can be removed. An entry whose status can no longer
// be read is skipped. A read-only file fails the whole call unless force can make it writable,
// while a link is removed without that check. The first removal that fails throws PermissionDenied
// and leaves the rest of the tree in place.
void DeleteTree(const fs::path& folder, bool force) {
    platform::HostFileStatus st;
    if (StatOf(folder, st) && force) SetOwnerWritable(folder, st, true);
    for (const std::string& name : platform::ListFolderNames(folder)) {
        const fs::path item = folder / name;
        const auto itemStat = platform::StatusOfHostLink(item);
        if (!itemStat) continue;
        if (itemStat->IsFolder()) {
            DeleteTree(item, force);
            continue;
        }
        if (!itemStat->IsLink() && !itemStat->OwnerWritable()) {
            if (!force || !SetOwnerWritable(item, *itemStat, true)) throw RuntimeError::PermissionDenied();
        }
        if (platform::RemoveHostFile(item) != 0) throw RuntimeError::PermissionDenied();
    }
    if (platform::RemoveHostFolder(folder) != 0) throw RuntimeError::PermissionDenied();
}

// Adds up the sizes of regular files at every depth; entries that are neither files nor folders
// add nothing, and a folder that cannot be opened throws PermissionDenied.
std::uint64_t TreeSize(const fs::path& folder) {
    std::uint64_t total = 0;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) throw RuntimeError::PermissionDenied();
    for (const fs::directory_entry& entry : it) {
        const auto st = platform::StatusOfHostLink(entry.path());
        if (!st) continue;
        if (st->IsFolder())
            total += TreeSize(entry.path());
        else if (st->IsFile())
            total += st->size;
    }
    return total;
}

// GetFolder throws PathNotFound for a missing folder; each result is the normalized folder path
// joined with the entry's name, and the flag picks folders or everything else. Entries whose
// status cannot be read are dropped.
std::vector<std::string> ItemsOf(const std::string& folder, bool folders) {
    const std::string path = GetFolder(folder);
    const auto host = Host(path);
    std::vector<std::string> items;
    for (const std::string& name : platform::ListFolderNames(*host)) {
        const auto st = platform::StatusOfHostFile(*host / name);
        if (!st) continue;
        if (st->IsFolder() == folders) items.push_back(Joined(path, name));
    }
    return items;
}

}  // namespace

// ':' counts as a cut point too, so "C:b" gives "b"; "C:\a\b.txt" gives "b.txt", and a drive root
// gives "".
std::string GetFileName(const std::string& path) {
    const std::string text = WithoutTrailingSeparators(path);
    if (text.size() == 3 && text[1] == ':') return "";
    const size_t cut = text.find_last_of("\\/:");
    return cut == std::string::npos ? text : text.substr(cut + 1);
}

// Only the last dot splits: "a.tar.gz" gives "a.tar", and ".ini" gives "".
std::string GetBaseName(const std::string& path) {
    const std::string name = GetFileName(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// "a.tar.gz" gives "gz"; a name without a dot gives "".
std::string GetExtensionName(const std::string& path) {
    const std::string name = GetFileName(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// "C:\a\b" gives "C:\a"; "C:\a" gives "C:\" because a bare drive gets its separator back; "\a"
// gives "\"; "C:a" gives "C:"; a plain "a" gives "".
std::string GetParentFolderName(const std::string& path) {
    const std::string text = WithoutTrailingSeparators(path);
    if (text.size() == 3 && text[1] == ':') return "";
    const size_t slash = text.find_last_of("\\/");
    if (slash == std::string::npos) return text.size() > 2 && text[1] == ':' ? text.substr(0, 2) : std::string();
    std::string parent = text.substr(0, slash);
    while (parent.size() > 1 && (parent.back() == '\\' || parent.back() == '/')) parent.pop_back();
    if (parent.empty()) return text.substr(0, 1);
    if (parent.size() == 2 && parent[1] == ':') return parent + "\\";
    return parent;
}

std::string GetDriveName(const std::string& path) {
    return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : std::string();
}

bool FileExists(const std::string& path) {
    platform::HostFileStatus st;
    return StatOf(Host(path), st) && !st.IsFolder();
}

bool FolderExists(const std::string& path) {
    platform::HostFileStatus st;
    return StatOf(Host(path), st) && st.IsFolder();
}

// Accepts "C", "C:" or a longer "C:..." form; anything whose second character is not ':' is
// rejected before the drive map is consulted.
bool DriveExists(const std::string& driveSpec) {
    const std::string letter = driveSpec.substr(0, 1);
    if (letter.empty() || !std::isalpha(static_cast<unsigned char>(letter[0]))) return false;
    if (driveSpec.size() > 1 && driveSpec[1] != ':') return false;
    const platform::DriveMapList drives = platform::DriveMap();
    return DriveOf(*drives, letter + ":") != nullptr;
}

// Name takes the spelling of the host file, while the parent and drive come from the normalized
// Windows path. The mask 0x37 keeps just the read-only, hidden, system, directory and archive bits
// (1+2+4+16+32).
File GetFile(const std::string& path) {
    const auto host = Host(path);
    platform::HostFileStatus st;
    if (!StatOf(host, st) || st.IsFolder()) throw RuntimeError::FileNotFound();
    File file;
    const std::string normal = platform::NormalizeWindowsPath(path);
    file.Name = host->filename().string();
    file.ParentFolder = GetParentFolderName(normal);
    file.Path = Joined(file.ParentFolder, file.Name);
    file.Drive = normal.substr(0, 2);
    file.Size = st.size;
    file.Type = FileTypeOf(GetExtensionName(file.Name));
    platform::FileTimes times;
    platform::GetFileTimes(path, times);
    file.DateCreated = times.created;
    file.DateLastAccessed = times.accessed;
    file.DateLastModified = times.modified;
    file.Attributes = static_cast<int>(AttributesOf(*host, st) & 0x37);
    return file;
}

// Windows drive types DRIVE_REMOVABLE through DRIVE_RAMDISK are shifted down by one, and any other
// type becomes UnknownType; the drive counts as ready when the volume information of its root can
// be read.
Drive GetDrive(const std::string& driveSpec) {
    if (!DriveExists(driveSpec)) throw RuntimeError(68, "Quarnel", "Device unavailable");
    Drive drive;
    drive.DriveLetter = platform::TextUpper(driveSpec.substr(0, 1));
    drive.Path = drive.DriveLetter + ":";
    drive.RootFolder = drive.Path + "\\";
    const win::UINT type = win::GetDriveTypeA(drive.RootFolder);
    drive.DriveType = type >= win::DRIVE_REMOVABLE && type <= win::DRIVE_RAMDISK ? static_cast<int>(type) - 1 : UnknownType;
    drive.IsReady = win::GetVolumeInformationA(drive.RootFolder, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0) != 0;
    return drive;
}

std::string GetFolder(const std::string& path) {
    if (!FolderExists(path)) throw RuntimeError::PathNotFound();
    return platform::NormalizeWindowsPath(path);
}

std::vector<std::string> FilesOf(const std::string& folder) { return ItemsOf(folder, false); }

std::vector<std::string> SubFoldersOf(const std::string& folder) { return ItemsOf(folder, true); }

std::uint64_t FolderSize(const std::string& folder) { return TreeSize(*Host(GetFolder(folder))); }

// Existence is checked first, so an existing file or folder reports FileAlreadyExists; a path that
// cannot be mapped, or whose parent is not a folder, reports PathNotFound.
void CreateFolder(const std::string& path) {
    const auto host = Host(path);
    if (host && Exists(*host)) throw RuntimeError::FileAlreadyExists();
    if (!host || !IsFolder(host->parent_path())) throw RuntimeError::PathNotFound();
    if (platform::MakeHostFolder(*host) != 0) throw RuntimeError::PermissionDenied();
}

// A folder is reported as FileNotFound; a read-only file is removed only when force can make it
// writable.
void DeleteFile(const std::string& path, bool force) {
    const auto host = Host(path);
    const platform::HostFileStatus st = StatOrThrow(path, RuntimeError::FileNotFound());
    if (st.IsFolder()) throw RuntimeError::FileNotFound();
    if (!st.OwnerWritable() && (!force || !SetOwnerWritable(*host, st, true)))
        throw RuntimeError::PermissionDenied();
    if (platform::RemoveHostFile(*host) != 0) throw RuntimeError::PermissionDenied();
}

// A drive root is refused even though it exists as a folder.
void DeleteFolder(const std::string& path, bool force) {
    const auto host = Host(path);
    if (!FolderExists(path)) throw RuntimeError::PathNotFound();
    if (platform::IsDriveRoot(path)) throw RuntimeError::PermissionDenied();
    DeleteTree(*host, force);
}

// A file or folder moved to a destination that must not hold another one.
static void MoveEntry(const std::string& source, const std::string& destination) {
    const std::string target = DestinationOf(source, destination);
    const auto existing = Host(target);
    if (existing && Exists(*existing) && !platform::IsSameFile(source, target)) throw RuntimeError::FileAlreadyExists();
    if (!win::MoveFileExA(source, target, win::MOVEFILE_COPY_ALLOWED)) {
        if (win::GetLastError() == win::ERROR_PATH_NOT_FOUND) throw RuntimeError::PathNotFound();
        throw RuntimeError::PermissionDenied();
    }
}

void MoveFile(const std::string& source, const std::string& destination) {
    if (!FileExists(source)) throw RuntimeError::FileNotFound();
    MoveEntry(source, destination);
}

// The order of checks decides the error: copying a file onto itself is PermissionDenied even when
// overwrite is set, and a folder in the target's place is PermissionDenied. CopyFileA is told not
// to fail on an existing file, because the overwrite rule has already been applied.
void CopyFile(const std::string& source, const std::string& destination, bool overwrite) {
    if (!FileExists(source)) throw RuntimeError::FileNotFound();
    const std::string target = DestinationOf(source, destination);
    if (platform::IsSameFile(source, target)) throw RuntimeError::PermissionDenied();
    if (FileExists(target) && !overwrite) throw RuntimeError::FileAlreadyExists();
    if (FolderExists(target)) throw RuntimeError::PermissionDenied();
    if (!win::CopyFileA(source, target, win::FALSE_)) {
        if (win::GetLastError() == win::ERROR_PATH_NOT_FOUND) throw RuntimeError::PathNotFound();
        throw RuntimeError::PermissionDenied();
    }
}

void MoveFolder(const std::string& source, const std::string& destination) {
    if (!FolderExists(source)) throw RuntimeError::PathNotFound();
    MoveEntry(source, destination);
}

// Merges into an existing target folder rather than failing. Files go first and then each
// subfolder recursively, so the overwrite flag applies at every depth.
void CopyFolder(const std::string& source, const std::string& destination, bool overwrite) {
    const std::string from = GetFolder(source);
    const std::string target = DestinationOf(source, destination);
    if (FileExists(target)) throw RuntimeError::FileAlreadyExists();
    if (!FolderExists(target)) CreateFolder(target);
    for (const std::string& file : FilesOf(from)) CopyFile(file, Joined(target, GetFileName(file)), overwrite);
    for (const std::string& folder : SubFoldersOf(from)) CopyFolder(folder, Joined(target, GetFileName(folder)), overwrite);
}

std::string GetFileVersion(const std::string& path) {
    win::DWORD handle = 0;
    const win::DWORD size = win::GetFileVersionInfoSizeA(path, &handle);
    if (size == 0) return "";
    std::vector<unsigned char> block(size);
    if (!win::GetFileVersionInfoA(path, handle, size, block.data())) return "";
    const void* value = nullptr;
    win::UINT length = 0;
    if (!win::VerQueryValueA(block.data(), "\\", &value, &length)) return "";
    win::VS_FIXEDFILEINFO info{};
    std::memcpy(&info, value, sizeof info);
    return std::to_string(info.dwFileVersionMS >> 16) + "." + std::to_string(info.dwFileVersionMS & 0xFFFF) + "." +
           std::to_string(info.dwFileVersionLS >> 16) + "." + std::to_string(info.dwFileVersionLS & 0xFFFF);
}

// A missing file or a folder gives FileNotFound, and a file that exists but cannot be read gives
// PermissionDenied.
std::string ReadAllText(const std::string& path) {
    const auto host = Host(path);
    if (!FileExists(path)) throw RuntimeError::FileNotFound();
    std::optional<std::string> text = platform::ReadTextFile(*host);
    if (!text) throw RuntimeError::PermissionDenied();
    return std::move(*text);
}

}  // namespace fso
