/*
 * Registers event log sources for the journal import. StartJournalImport passes
 * RegisterJournalSource to the host importer as the callback for each log and source it writes
 * under. Each registration first ensures the shared message file exists, which is done once per
 * process. It then skips a source that already has an EventMessageFile. Otherwise it creates the
 * key and both values in one registry transaction, which is committed only after both values were
 * written.
 */
#include "platform/api/JournalImport.h"

#include <mutex>

#include "platform/api/EventLog.h"
#include "platform/api/MessageTable.h"
#include "platform/api/Registry.h"
#include "platform/api/RuntimeError.h"
#include "platform/host/WinPath.h"

namespace platform {

namespace {

std::string SourceKeyPath(const std::string& log, const std::string& source) {
    return std::string(kEventLogKey) + "\\" + log + "\\" + source;
}

bool HasMessageFile(const std::string& log, const std::string& source) {
    win::HKEY key = 0;
    if (win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, SourceKeyPath(log, source).c_str(), 0, win::KEY_QUERY_VALUE,
                           &key) != 0)
        return false;
    // Null buffers ask only whether the value is present. Any nonzero status, a missing value
    // included, counts as not registered.
    const bool has = win::RegQueryValueExA(key, "EventMessageFile", nullptr, nullptr, nullptr, nullptr) == 0;
    win::RegCloseKey(key);
    return has;
}

win::LONG SetValue(win::HKEY key, const char* name, win::DWORD type, const std::string& bytes) {
    return win::RegSetValueExA(key, name, 0, type, reinterpret_cast<const win::BYTE*>(bytes.data()),
                               static_cast<win::DWORD>(bytes.size()));
}

RuntimeError RegistryFailure(win::LONG code, const std::string& what) {
    return RuntimeError(code, "EventLog", "cannot register " + what + ": error " + std::to_string(code));
}

// Every event ID, 0 included, gives the record's one string.
void KeepJournalMessageFile() {
    static std::once_flag written;
    // call_once runs the write at most once per process even when several threads register sources
    // at the same time.
    std::call_once(written, [] {
        const auto file = ToHostPath(ExpandEnvironmentStrings(kJournalMessageFile));
        // A path that does not map to the host skips the write. The single range gives every ID
        // from 0 to 65535 the text "%1", the record's first insertion string.
        if (file) KeepMessageFile(*file, std::string(kRangeTableHeader) + "\r\n0-65535=%1\r\n");
    });
}

}  // namespace

void RegisterJournalSource(const std::string& log, const std::string& source) {
    KeepJournalMessageFile();
    if (HasMessageFile(log, source)) return;
    RegistryTransaction transaction;
    // A transaction that failed to open throws before any key is created.
    if (transaction.Error()) throw RegistryFailure(static_cast<win::LONG>(transaction.Error()), source);
    win::HKEY key = 0;
    const win::LONG created =
        win::RegCreateKeyTransactedA(win::HKEY_LOCAL_MACHINE, SourceKeyPath(log, source).c_str(), 0, nullptr, 0,
                                     win::KEY_ALL_ACCESS, nullptr, &key, nullptr, transaction.Handle(), nullptr);
    if (created != 0) throw RegistryFailure(created, source);
    // Passed to SetValue below as its raw four bytes for a REG_DWORD.
    const win::DWORD types = 7;
    // REG_EXPAND_SZ data must include its terminating NUL, so one is appended. The %SystemRoot%
    // reference is stored unexpanded.
    win::LONG written = SetValue(key, "EventMessageFile", win::REG_EXPAND_SZ, std::string(kJournalMessageFile) + '\0');
    // The second value is attempted only if the first succeeded, so written keeps the first
    // failure code.
    if (written == 0)
        written = SetValue(key, "TypesSupported", win::REG_DWORD,
                           std::string(reinterpret_cast<const char*>(&types), sizeof types));
    // The key is closed before either throw below, so the handle is released on both paths.
    win::RegCloseKey(key);
    if (written != 0) throw RegistryFailure(written, source);
    // Commit returns nonzero on failure, and that code is reported like the other registry errors.
    if (const win::DWORD committed = transaction.Commit()) throw RegistryFailure(static_cast<win::LONG>(committed), source);
}

std::unique_ptr<JournalImporter> StartJournalImport() {
    return JournalImporter::Start([](const std::string& log, const std::string& source) {
        RegisterJournalSource(log, source);
    });
}

}  // namespace platform
