/*
 * Fixes each Windows scalar to an exact-width standard type, so DWORD is always 32 bits and
 * handles are pointer-sized integers able to hold -1. BOOL is a plain int compared against TRUE_
 * and FALSE_, and failing calls report their code through SetLastError and GetLastError.
 */
#pragma once
// The Windows scalar types and result codes that the host layer's calls use.
#include <cstdint>

namespace win {

using BYTE = std::uint8_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = std::uint32_t;
using BOOL = int;
using HANDLE = std::intptr_t;
using HWND = std::intptr_t;
using HINSTANCE = std::intptr_t;
using HFILE = int;

// 100-nanosecond intervals since 1601-01-01 UTC.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;

    // The defaulted equality compares both halves, so two times are equal only when their full
    // 64-bit tick counts match.
    bool operator==(const FILETIME&) const = default;
};

constexpr BOOL TRUE_ = 1;
constexpr BOOL FALSE_ = 0;
constexpr HANDLE INVALID_HANDLE_VALUE = -1;
constexpr HFILE HFILE_ERROR = -1;

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_BAD_LENGTH = 24;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_BAD_PATHNAME = 161;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
// STILL_ACTIVE has the same value, 259, as ERROR_NO_MORE_ITEMS, so its meaning depends on which
// call returned it.
constexpr DWORD STILL_ACTIVE = 259;

DWORD GetLastError();
void SetLastError(DWORD code);

}  // namespace win
