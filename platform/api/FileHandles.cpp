#include "platform/api/FileHandles.h"

#include <map>
#include <mutex>

#include "platform/api/FileApi.h"
#include "platform/api/FileStamp.h"

namespace win {

namespace {

struct OpenFileTable {
    std::mutex mutex;
    std::map<HANDLE, BY_HANDLE_FILE_INFORMATION> files;
    HANDLE next = 0x7B000000;
};

OpenFileTable& OpenFiles() {
    static OpenFileTable table;
    return table;
}

HANDLE FailOpen(DWORD error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

}  // namespace

HANDLE CreateFileA(const std::string& fileName, DWORD desiredAccess, DWORD, void*, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE) {
    if (desiredAccess != 0 || creationDisposition != OPEN_EXISTING) return FailOpen(ERROR_INVALID_PARAMETER);
    const platform::FileStamp stamp = platform::StampOfFile(fileName);
    const DWORD attributes = stamp.exists ? GetFileAttributesA(fileName) : INVALID_FILE_ATTRIBUTES;
    if (attributes == INVALID_FILE_ATTRIBUTES) return FailOpen(ERROR_FILE_NOT_FOUND);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) == 0)
        return FailOpen(ERROR_ACCESS_DENIED);
    BY_HANDLE_FILE_INFORMATION information{};
    information.dwFileAttributes = attributes;
    information.ftLastWriteTime = stamp.ftLastWriteTime;
    information.dwVolumeSerialNumber = stamp.dwVolumeSerialNumber;
    information.nFileSizeHigh = static_cast<DWORD>(static_cast<std::uint64_t>(stamp.size) >> 32);
    information.nFileSizeLow = static_cast<DWORD>(stamp.size);
    information.nFileIndexHigh = stamp.nFileIndexHigh;
    information.nFileIndexLow = stamp.nFileIndexLow;
    std::lock_guard lock(OpenFiles().mutex);
    const HANDLE handle = OpenFiles().next;
    OpenFiles().next += 4;
    OpenFiles().files.emplace(handle, information);
    return handle;
}

BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) {
    std::lock_guard lock(OpenFiles().mutex);
    const auto found = OpenFiles().files.find(file);
    if (found == OpenFiles().files.end() || information == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE_;
    }
    *information = found->second;
    return TRUE_;
}

bool CloseFileHandle(HANDLE file) {
    std::lock_guard lock(OpenFiles().mutex);
    return OpenFiles().files.erase(file) > 0;
}

}  // namespace win
