/*
 * Answers the version and system queries from the host folder's settings. ReadHostVersion fills a
 * HostVersion from the Version section, and each missing field falls back on the record's default.
 * GetVersionExA copies that record into the short or extended Windows record, and GetVersion packs
 * it into one DWORD. GetSystemMetrics answers only SM_CLEANBOOT, from the Machine section. The
 * tick counts come from the host clock.
 */
#include "platform/api/SystemInfo.h"

#include <algorithm>
#include <cstring>

#include "platform/host/HostClock.h"
#include "platform/host/HostFolder.h"

namespace platform {

namespace {
// Reads the setting as a long, with the field's default passed in as a long. The result is cast
// back to the field's own type.
template <typename T>
T VersionNumber(const char* key, T defaultValue) {
    return static_cast<T>(HostSettingNumber("Version", key, static_cast<long>(defaultValue)));
}
}  // namespace

HostVersion ReadHostVersion() {
    // A default-constructed record supplies the value that each missing setting falls back to.
    const HostVersion defaults;
    HostVersion v;
    v.major = VersionNumber("Major", defaults.major);
    v.minor = VersionNumber("Minor", defaults.minor);
    v.build = VersionNumber("Build", defaults.build);
    v.platformId = VersionNumber("PlatformId", defaults.platformId);
    v.csdVersion = HostSetting("Version", "CSDVersion", defaults.csdVersion);
    v.servicePackMajor = VersionNumber("ServicePackMajor", defaults.servicePackMajor);
    v.servicePackMinor = VersionNumber("ServicePackMinor", defaults.servicePackMinor);
    v.suiteMask = VersionNumber("SuiteMask", defaults.suiteMask);
    v.productType = VersionNumber("ProductType", defaults.productType);
    v.sku = VersionNumber("SKU", defaults.sku);
    return v;
}

}  // namespace platform

namespace win {

namespace {
// The error both GetVersionExA overloads leave as the last error when they refuse a record.
constexpr DWORD kErrorInsufficientBuffer = 122;

void FillShortRecord(OSVERSIONINFOA& info, const platform::HostVersion& v) {
    info.dwMajorVersion = v.major;
    info.dwMinorVersion = v.minor;
    info.dwBuildNumber = v.build;
    info.dwPlatformId = v.platformId;
    std::memset(info.szCSDVersion, 0, sizeof info.szCSDVersion);
    // Copies at most the field's size minus one bytes, so the zero left by the memset always ends
    // the text. A longer CSDVersion is cut.
    const std::size_t length = std::min(v.csdVersion.size(), sizeof info.szCSDVersion - 1);
    std::memcpy(info.szCSDVersion, v.csdVersion.data(), length);
}

BOOL RefuseSize() {
    SetLastError(kErrorInsufficientBuffer);
    return FALSE_;
}
}  // namespace

BOOL GetVersionExA(OSVERSIONINFOA* info) {
    // The short record needs exactly its own size in dwOSVersionInfoSize. A null pointer or any
    // other size fails with last error 122.
    if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) return RefuseSize();
    FillShortRecord(*info, platform::ReadHostVersion());
    return TRUE_;
}

BOOL GetVersionExA(OSVERSIONINFOEXA* info) {
    if (!info) return RefuseSize();
    const DWORD size = info->dwOSVersionInfoSize;
    // Only the short and the extended size pass. The check comes before anything is read or
    // written, so a refused record is left untouched.
    if (size != sizeof(OSVERSIONINFOA) && size != sizeof(OSVERSIONINFOEXA)) return RefuseSize();
    const platform::HostVersion v = platform::ReadHostVersion();
    // The extended record came with Windows NT 4.0 SP6; the other platforms refuse its size.
    if (size == sizeof(OSVERSIONINFOEXA) && v.platformId != VER_PLATFORM_WIN32_NT) return RefuseSize();
    // The size the caller gave is stored in the copy, so the memcpy below writes the caller's
    // dwOSVersionInfoSize back unchanged.
    OSVERSIONINFOA shortRecord{};
    shortRecord.dwOSVersionInfoSize = size;
    FillShortRecord(shortRecord, v);
    // The short record is the leading part of the extended one; a caller that
    // asked for 148 bytes gets nothing written past them.
    std::memcpy(info, &shortRecord, sizeof shortRecord);
    if (size == sizeof(OSVERSIONINFOEXA)) {
        info->wServicePackMajor = v.servicePackMajor;
        info->wServicePackMinor = v.servicePackMinor;
        info->wSuiteMask = v.suiteMask;
        info->wProductType = v.productType;
        info->wReserved = 0;
    }
    return TRUE_;
}

DWORD GetVersion() {
    const platform::HostVersion v = platform::ReadHostVersion();
    // Major is in the low byte, minor in the next byte and the build in bits 16 to 30. For
    // example, 5.1 build 2600 (0x0A28) gives 0x0A280105.
    DWORD result = (v.major & 0xFF) | ((v.minor & 0xFF) << 8) | ((v.build & 0x7FFF) << 16);
    // The top bit is set for any platform other than NT and stays clear for NT.
    if (v.platformId != VER_PLATFORM_WIN32_NT) result |= 0x80000000u;
    return result;
}

int GetSystemMetrics(int index) {
    // Every index other than SM_CLEANBOOT returns 0.
    if (index != SM_CLEANBOOT) return 0;
    const long mode = platform::HostSettingNumber("Machine", "BootMode", 0);
    // Only 0, 1 or 2 pass. Any other stored value, such as 7 or -1, reads as 0.
    return (mode >= 0 && mode <= 2) ? static_cast<int>(mode) : 0;
}

ULONGLONG GetTickCount64() {
    return static_cast<ULONGLONG>(platform::MillisecondsSinceBoot());
}

// Keeps the low 32 bits, so the count wraps to 0 after 2^32 ms, about 49.7 days.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

// timeGetTime returns the same tick count as GetTickCount.
DWORD timeGetTime() { return GetTickCount(); }

}  // namespace win
