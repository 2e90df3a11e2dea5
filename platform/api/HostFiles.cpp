/*
 * Maps Windows-style paths and attributes onto host files. Paths go through ToHostPath, and
 * read-only follows the owner write bit of a HostFileStatus. The remaining attribute bits
 * round-trip as a hex string in the user.dosattrib extended attribute: StoreDosAttributes writes
 * what AttributesOf reads back through StoredDosAttributes.
 */
#include "platform/api/HostFiles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/api/FileApi.h"
#include "platform/host/ExtendedAttributes.h"
#include "platform/host/Text.h"
#include "platform/host/WinPath.h"

namespace platform::files {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDosAttributes = "user.dosattrib";

// Hidden, system and archive live in an extended attribute where the file
// system has them; a file without one is reported as archive.
win::DWORD StoredDosAttributes(const fs::path& path, bool isFolder) {
    // strtoul with base 0 reads the "0x..." form StoreDosAttributes writes, and plain decimal too.
    // Masking with 0x26 keeps directory and read-only from ever coming from the attribute.
    if (const auto value = ReadExtendedAttribute(path, kDosAttributes))
        return static_cast<win::DWORD>(std::strtoul(value->c_str(), nullptr, 0)) & 0x26;
    return isFolder ? 0 : win::FILE_ATTRIBUTE_ARCHIVE;
}

}  // namespace

std::optional<fs::path> Host(const std::string& windowsPath) { return ToHostPath(windowsPath); }

bool StoreDosAttributes(const fs::path& path, win::DWORD attributes) {
    char value[16];
    // The value is masked the same way as on reading, so "0x%x" never needs more than four
    // characters of the buffer.
    std::snprintf(value, sizeof value, "0x%x", static_cast<unsigned>(attributes & 0x26));
    return WriteExtendedAttribute(path, kDosAttributes, value);
}

bool SetOwnerWritable(const fs::path& path, const HostFileStatus& st, bool writable) {
    return SetHostOwnerWritable(path, st, writable);
}

win::DWORD AttributesOf(const fs::path& path, const HostFileStatus& st) {
    const bool isFolder = st.IsFolder();
    win::DWORD attributes = StoredDosAttributes(path, isFolder);
    // Directory and read-only are always taken from the live status and never from the stored
    // number.
    if (isFolder) attributes |= win::FILE_ATTRIBUTE_DIRECTORY;
    if (!st.OwnerWritable()) attributes |= win::FILE_ATTRIBUTE_READONLY;
    return attributes;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    // Keeps the separator and accepts either slash, so "C:\a\b.txt" gives "C:\a\".
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool Exists(const fs::path& path) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link still counts as existing. On error
    // the returned status fails exists().
    return fs::exists(fs::symlink_status(path, ec));
}

bool StatOf(const std::optional<fs::path>& path, HostFileStatus& st) {
    if (!path) return false;
    const auto status = StatusOfHostFile(*path);
    if (status) st = *status;
    return status.has_value();
}

const DriveMapping* DriveOf(const std::vector<DriveMapping>& drives, const std::string& path) {
    if (path.size() < 2 || path[1] != ':') return nullptr;
    // Only the first character is upper-cased before it is compared with each mapping's letter.
    const char letter = TextUpper(path.substr(0, 1))[0];
    for (const DriveMapping& drive : drives)
        if (drive.letter == letter) return &drive;
    return nullptr;
}

bool IsFolder(const fs::path& path) {
    const auto status = StatusOfHostFile(path);
    return status && status->IsFolder();
}

}  // namespace platform::files
