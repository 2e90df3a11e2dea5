/*
 * Emulates the Windows event-source calls. RegisterEventSourceA accepts only the local machine and
 * finds the log whose registry subkey under kEventLogKey holds a key named for the source, using
 * Application when none does. It then hands out a numbered handle mapped to that source and log.
 * ReportEventA resolves the handle, copies the strings and raw data into an EventRecord and
 * appends it through AppendToEventLog, turning a RuntimeError into a last-error code.
 * DeregisterEventSource drops the handle. The handle map and counter are shared by these calls and
 * guarded by handlesMutex.
 */
#include "platform/api/EventLog.h"

#include <map>
#include <mutex>

#include "platform/host/HostFolder.h"
#include "platform/api/Registry.h"
#include "platform/api/EventLogStore.h"
#include "platform/api/RuntimeError.h"
#include "platform/host/WinPath.h"
#include "platform/host/Text.h"

namespace platform {

namespace {

// --- registry ---------------------------------------------------------------------
class RegistryKey {
public:
    // A failed open leaves key_ at 0, so IsOpen is false and SubkeyNames returns an empty list.
    // Copying is deleted so the key is closed only once.
    explicit RegistryKey(const std::string& path) {
        if (win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, path.c_str(), 0, win::KEY_READ, &key_) != 0) key_ = 0;
    }
    ~RegistryKey() {
        if (key_) win::RegCloseKey(key_);
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    bool IsOpen() const { return key_ != 0; }

    std::vector<std::string> SubkeyNames() const {
        std::vector<std::string> names;
        char name[256];
        // Indices run from 0 until RegEnumKeyA returns nonzero; each name must fit the 256-byte
        // buffer, NUL included.
        for (win::DWORD i = 0; key_ && win::RegEnumKeyA(key_, i, name, sizeof name) == 0; ++i) names.push_back(name);
        return names;
    }

private:
    win::HKEY key_ = 0;
};

struct SourceHandle {
    std::string source;
    std::string log;  // looked up once, at registration
};

// Guards handles and nextHandle. Registrations take numbers upward from 0x4000.
std::mutex handlesMutex;
std::map<win::HANDLE, SourceHandle> handles;
win::HANDLE nextHandle = 0x4000;

}  // namespace

// --- sources ------------------------------------------------------------------------------
std::optional<std::string> RegisteredLogName(const std::string& log) {
    // Returns the registry's own spelling of the log name, which can differ from the caller's.
    RegistryKey logs(kEventLogKey);
    for (const std::string& name : logs.SubkeyNames())
        if (TextCompareEqual(name, log)) return name;
    return std::nullopt;
}

std::optional<std::string> RegisteredLogOfSource(const std::string& source) {
    RegistryKey logs(kEventLogKey);
    for (const std::string& log : logs.SubkeyNames())
        if (RegistryKey(std::string(kEventLogKey) + "\\" + log + "\\" + source).IsOpen()) return log;
    return std::nullopt;
}

std::string LogOfSource(const std::string& source) { return RegisteredLogOfSource(source).value_or("Application"); }

win::HANDLE RegisterEventSourceForLog(const char* sourceName, const std::string& log) {
    if (!sourceName || !*sourceName) {
        win::SetLastError(win::ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::mutex> lock(handlesMutex);
    // Taking the number and storing the entry under one lock gives concurrent registrations
    // distinct handles.
    const win::HANDLE handle = nextHandle++;
    handles[handle] = {sourceName, log};
    win::SetLastError(win::ERROR_SUCCESS);
    return handle;
}

}  // namespace platform

namespace win {

namespace {
bool IsLocalServer(const char* serverName) {
    if (!serverName || !*serverName) return true;
    std::string name = serverName;
    // A leading "\\" is stripped, so "\\.", ".", the computer name and "localhost" all count as
    // local.
    if (name.rfind("\\\\", 0) == 0) name.erase(0, 2);
    return name == "." || platform::TextCompareEqual(name, platform::ComputerName()) ||
           platform::TextCompareEqual(name, "localhost");
}
}  // namespace

HANDLE RegisterEventSourceA(const char* serverName, const char* sourceName) {
    if (!IsLocalServer(serverName)) {
        SetLastError(RPC_S_INVALID_NET_ADDR);
        return 0;
    }
    if (!sourceName || !*sourceName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return platform::RegisterEventSourceForLog(sourceName, platform::LogOfSource(sourceName));
}

BOOL ReportEventA(HANDLE eventLog, WORD type, WORD category, DWORD eventId, void* /*userSid*/, WORD numStrings,
                  DWORD dataSize, const char** strings, const void* rawData) {
    platform::EventRecord record;
    {
        // Only source and log are copied under the lock, so the append runs without holding
        // handlesMutex. An unknown handle is reported before any bad argument.
        std::lock_guard<std::mutex> lock(platform::handlesMutex);
        const auto found = platform::handles.find(eventLog);
        if (found == platform::handles.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE_;
        }
        record.source = found->second.source;
        record.log = found->second.log;
    }
    if ((numStrings > 0 && !strings) || (dataSize > 0 && !rawData)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
    record.type = type;
    record.category = category;
    record.eventId = eventId;
    // A null string pointer is stored as an empty string.
    for (WORD i = 0; i < numStrings; ++i) record.strings.emplace_back(strings[i] ? strings[i] : "");
    if (dataSize > 0) record.data.assign(static_cast<const char*>(rawData), dataSize);
    try {
        platform::AppendToEventLog(record);
    } catch (const RuntimeError& error) {
        // Error numbers of the form 0x8007xxxx carry a Win32 code in their low 16 bits, so
        // 0x80070005 gives 5; any other error becomes access denied.
        const bool fromWin32 = (static_cast<std::uint32_t>(error.Number()) & 0xFFFF0000U) == 0x80070000U;
        SetLastError(fromWin32 ? static_cast<DWORD>(error.Number() & 0xFFFF) : ERROR_ACCESS_DENIED);
        return FALSE_;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE_;
}

BOOL DeregisterEventSource(HANDLE eventLog) {
    std::lock_guard<std::mutex> lock(platform::handlesMutex);
    // erase returns 0 for a handle never issued or already deregistered. Success leaves the last
    // error as it was.
    if (platform::handles.erase(eventLog) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE_;
    }
    return TRUE_;
}

}  // namespace win
