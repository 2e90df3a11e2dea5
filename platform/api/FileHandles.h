#pragma once
// Handles of files and folders opened for what the file system tells of them,
// not for reading or writing: CreateFileA opens an existing file (a folder
// with FILE_FLAG_BACKUP_SEMANTICS), GetFileInformationByHandle tells its
// identity (volume serial number and file index), attributes, size and last
// write time as they were when it was opened. The creation and access times
// and the number of links are not kept (0). CloseHandle (Process.h) closes one.
#include <string>

#include "platform/api/WinTypes.h"

namespace win {

constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;

struct BY_HANDLE_FILE_INFORMATION {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD dwVolumeSerialNumber;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD nNumberOfLinks;
    DWORD nFileIndexHigh;
    DWORD nFileIndexLow;
};

// INVALID_HANDLE_VALUE with the last error set: ERROR_FILE_NOT_FOUND for a
// path that names nothing, ERROR_ACCESS_DENIED for a folder without
// FILE_FLAG_BACKUP_SEMANTICS, ERROR_INVALID_PARAMETER for an access other
// than 0 or a disposition other than OPEN_EXISTING.
HANDLE CreateFileA(const std::string& fileName, DWORD desiredAccess, DWORD shareMode, void* securityAttributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information);

// For CloseHandle: false for a handle that is no open file.
bool CloseFileHandle(HANDLE file);

}  // namespace win
