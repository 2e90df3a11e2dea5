/*
 * Hands out handles to existing files and folders that carry only a snapshot of their metadata,
 * never a way to read or write. CreateFileA checks its arguments and the path, builds a
 * BY_HANDLE_FILE_INFORMATION from the file's stamp and attributes, and records it under a new
 * handle. GetFileInformationByHandle copies that record back, so changes to the file after opening
 * are not seen. CloseFileHandle drops the record. All three share one map guarded by one mutex.
 */
#include "platform/api/FileHandles.h"

#include <map>
#include <mutex>

#include "platform/api/FileApi.h"
#include "platform/api/FileStamp.h"

namespace win {

namespace {

// The files opened, by handle, with what they told when opened.
std::mutex openFilesMutex;
std::map<HANDLE, BY_HANDLE_FILE_INFORMATION> openFiles;
// Each open takes this value and raises it by 4, so the first handle is 0x7B000000, the second
// 0x7B000004, and a closed handle's number is not given out again.
HANDLE nextOpenFile = 0x7B000000;

}  // namespace

HANDLE CreateFileA(const std::string& fileName, DWORD desiredAccess, DWORD, void*, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE) {
    const platform::FileStamp stamp = platform::StampOfFile(fileName);
    // Attributes are fetched only when the stamp says the path exists; otherwise
    // INVALID_FILE_ATTRIBUTES leads to ERROR_FILE_NOT_FOUND below.
    const DWORD attributes = stamp.exists ? GetFileAttributesA(fileName) : INVALID_FILE_ATTRIBUTES;
    const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    DWORD error = 0;
    // Order of checks: a bad access or disposition wins over a missing path, which wins over a
    // folder opened without backup semantics.
    if (desiredAccess != 0 || creationDisposition != OPEN_EXISTING)
        error = ERROR_INVALID_PARAMETER;
    else if (attributes == INVALID_FILE_ATTRIBUTES)
        error = ERROR_FILE_NOT_FOUND;
    else if (folder && (flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) == 0)
        error = ERROR_ACCESS_DENIED;
    if (error != 0) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    information.dwFileAttributes = attributes;
    information.ftLastWriteTime = stamp.ftLastWriteTime;
    information.dwVolumeSerialNumber = stamp.dwVolumeSerialNumber;
    // Splits the 64-bit size into halves: 5 GiB (0x140000000) gives high 1 and low 0x40000000.
    information.nFileSizeHigh = static_cast<DWORD>(static_cast<std::uint64_t>(stamp.size) >> 32);
    information.nFileSizeLow = static_cast<DWORD>(stamp.size);
    information.nFileIndexHigh = stamp.nFileIndexHigh;
    information.nFileIndexLow = stamp.nFileIndexLow;
    // The lock covers only the counter and the map; the stamp and attributes are read before it.
    std::lock_guard lock(openFilesMutex);
    const HANDLE handle = nextOpenFile;
    nextOpenFile += 4;
    openFiles.emplace(handle, information);
    return handle;
}

BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) {
    std::lock_guard lock(openFilesMutex);
    const auto found = openFiles.find(file);
    // A null output pointer is reported as ERROR_INVALID_HANDLE, like an unknown handle.
    if (found == openFiles.end() || information == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE_;
    }
    *information = found->second;
    return TRUE_;
}

bool CloseFileHandle(HANDLE file) {
    std::lock_guard lock(openFilesMutex);
    // Closing the same handle a second time finds nothing to erase and returns false.
    return openFiles.erase(file) > 0;
}

}  // namespace win
