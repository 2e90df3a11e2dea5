/*
 * Keeps services as registry keys under SYSTEM\CurrentControlSet\Services and their run state in
 * services.ini in the host folder, and exposes both through the service control manager calls.
 * Keys that RegistryKeyFromMachine reports are described from host systemd units and cannot be
 * changed: every change is refused with access denied. Creation and configuration changes write
 * through a registry transaction, while start, stop and status only rewrite the stored state. The
 * Win32 calls hand out numbered handles from a mutex-guarded map and look the service up again on
 * each query.
 */
#include "platform/api/ServiceControl.h"

#include <QString>
#include <algorithm>
#include <map>
#include <mutex>

#include "platform/api/ProfileIni.h"
#include "platform/api/Registry.h"
#include "platform/host/HostFolder.h"
#include "platform/host/SystemdServices.h"
#include "platform/host/Text.h"

namespace platform {
namespace {

using win::DWORD;
using win::HKEY;

constexpr const char* kServicesKey = "SYSTEM\\CurrentControlSet\\Services";
constexpr const char* kStateSection = "State";

std::filesystem::path StateFile() { return HostFolder() / "services.ini"; }

// State entries are keyed by TextFoldCase of the name, so spellings it folds alike share one
// entry.
std::string StateKey(const std::string& name) {
    return TextFoldCase(name);
}

// Owns one open key under HKEY_LOCAL_MACHINE and closes it on destruction; copying is deleted so
// it is closed once.
class Key {
public:
    explicit Key(const std::string& path, win::REGSAM access = win::KEY_READ, win::HANDLE transaction = 0) {
        result_ = transaction ? win::RegOpenKeyTransactedA(win::HKEY_LOCAL_MACHINE, path.c_str(), 0, access, &key_,
                                                           transaction, nullptr)
                              : win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, path.c_str(), 0, access, &key_);
        // Zeroed on failure so the destructor skips the close and the bool test fails, while
        // result_ keeps the error.
        if (result_ != 0) key_ = 0;
    }
    // Creates the key (and the missing ones above it) inside the transaction.
    struct CreatedIn {
        win::HANDLE transaction;
    };
    Key(const std::string& path, CreatedIn created) {
        result_ = win::RegCreateKeyTransactedA(win::HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0,
                                               win::KEY_ALL_ACCESS, nullptr, &key_, nullptr, created.transaction,
                                               nullptr);
        if (result_ != 0) key_ = 0;
    }
    ~Key() {
        if (key_) win::RegCloseKey(key_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    explicit operator bool() const { return key_ != 0; }
    HKEY get() const { return key_; }
    // 0, or the registry's code of the open or of the first failed write.
    DWORD Result() const { return static_cast<DWORD>(result_); }

    std::optional<DWORD> Dword(const char* value) const {
        // Only a REG_DWORD value counts; a missing one or any other type gives nullopt, and
        // callers fall back to a default.
        DWORD type = 0, data = 0, size = sizeof data;
        if (win::RegQueryValueExA(key_, value, nullptr, &type, reinterpret_cast<win::BYTE*>(&data), &size) != 0 ||
            type != win::REG_DWORD)
            return std::nullopt;
        return data;
    }
    std::string Text(const char* value) const {
        DWORD type = 0, size = 0;
        // The first call asks for the size and the second reads; a missing or zero-length value
        // gives "".
        if (win::RegQueryValueExA(key_, value, nullptr, &type, nullptr, &size) != 0 || size == 0) return {};
        std::string data(size, '\0');
        if (win::RegQueryValueExA(key_, value, nullptr, &type, reinterpret_cast<win::BYTE*>(data.data()), &size) != 0)
            return {};
        data.resize(size);
        while (!data.empty() && data.back() == '\0') data.pop_back();
        return data;
    }
    void SetDword(const char* value, DWORD data) {
        Keep(win::RegSetValueExA(key_, value, 0, win::REG_DWORD, reinterpret_cast<const win::BYTE*>(&data),
                                 sizeof data));
    }
    void SetText(const char* value, const std::string& data, DWORD type = win::REG_SZ) {
        Keep(win::RegSetValueExA(key_, value, 0, type, reinterpret_cast<const win::BYTE*>(data.c_str()),
                                 static_cast<DWORD>(data.size() + 1)));
    }

private:
    void Keep(win::LONG result) {
        // Only the first error is kept; after a failed open the writes report the open's code.
        if (result_ == 0) result_ = result;
    }
    HKEY key_ = 0;
    win::LONG result_ = 0;
};

std::string ServiceKeyPath(const std::string& name) { return std::string(kServicesKey) + "\\" + name; }

bool IsWin32Service(DWORD type) {
    return (type & (win::SERVICE_WIN32_OWN_PROCESS | win::SERVICE_WIN32_SHARE_PROCESS)) != 0;
}

DWORD StoredState(const std::string& name) {
    const auto text = ReadIniValue(StateFile(), kStateSection, StateKey(name));
    if (!text) return win::SERVICE_STOPPED;
    try {
        const long value = std::stol(*text);
        // A missing entry, text stol cannot read, or a value outside 1 to 7 all read as stopped.
        return value >= 1 && value <= 7 ? static_cast<DWORD>(value) : win::SERVICE_STOPPED;
    } catch (const std::exception&) {
        return win::SERVICE_STOPPED;
    }
}

std::optional<ServiceRecord> MachineService(const std::string& name) {
    const auto unit = FindSystemdService(name);
    if (!unit) return std::nullopt;
    ServiceRecord record;
    record.name = unit->name;
    // A unit without a description shows its name; a unit file state with no mapping counts as
    // demand start.
    record.displayName = unit->description.empty() ? unit->name : unit->description;
    record.startType = SystemdStartType(unit->unitFileState).value_or(win::SERVICE_DEMAND_START);
    record.state = SystemdCurrentState(unit->activeState);
    record.machine = true;
    record.idleByDesign = unit->idleByDesign;
    return record;
}

std::optional<ServiceRecord> ReadService(const std::string& subKeyName) {
    if (subKeyName.empty() || subKeyName.find('\\') != std::string::npos) return std::nullopt;
    const Key key(ServiceKeyPath(subKeyName));
    if (!key) return std::nullopt;
    // A key supplied by the machine is described from its systemd unit instead of registry values.
    if (RegistryKeyFromMachine(key.get())) return MachineService(subKeyName);
    const auto type = key.Dword("Type");
    // A key without a win32 process bit in Type is not a service here and is neither listed nor
    // found.
    if (!type || !IsWin32Service(*type)) return std::nullopt;
    ServiceRecord record;
    record.name = subKeyName;
    record.type = *type;
    record.startType = key.Dword("Start").value_or(win::SERVICE_DEMAND_START);
    record.displayName = key.Text("DisplayName");
    if (record.displayName.empty()) record.displayName = subKeyName;
    record.imagePath = key.Text("ImagePath");
    record.errorControl = key.Dword("ErrorControl").value_or(win::SERVICE_ERROR_NORMAL);
    record.objectName = key.Text("ObjectName");
    // The run state always comes from services.ini, never from the registry.
    record.state = StoredState(subKeyName);
    return record;
}

std::vector<std::string> ServiceKeyNames() {
    std::vector<std::string> names;
    const Key services(kServicesKey);
    if (!services) return names;
    char name[260];
    for (DWORD index = 0; win::RegEnumKeyA(services.get(), index, name, sizeof name) == 0; ++index)
        names.emplace_back(name);
    return names;
}

// The registered spelling of a name given in any case (or of a machine
// service's alias): the last name of its key's path.
std::optional<std::string> RegisteredName(const std::string& name) {
    if (name.empty() || name.find_first_of("\\/") != std::string::npos) return std::nullopt;
    const Key key(ServiceKeyPath(name));
    if (!key) return std::nullopt;
    // The key is opened with the name as given; the path the registry reports holds the stored
    // spelling, so "spooler" can yield "Spooler".
    const std::string path = RegistryKeyPath(key.get());
    return path.substr(path.rfind('\\') + 1);
}

// The service of a name for a change; 5 for a machine's own service.
std::optional<ServiceRecord> ChangeableService(const std::string& name, DWORD& refused) {
    auto service = FindService(name);
    // An absent service gives does-not-exist and a machine service access denied; refused stays 0
    // only for a service that may be changed.
    refused = !service ? win::ERROR_SERVICE_DOES_NOT_EXIST : service->machine ? win::ERROR_ACCESS_DENIED : 0;
    return refused ? std::nullopt : service;
}

void StoreState(const std::string& name, DWORD state) {
    WriteIniValue(StateFile(), kStateSection, StateKey(name), std::to_string(state));
}

}  // namespace

std::vector<ServiceRecord> ListServices() {
    std::vector<ServiceRecord> services;
    for (const std::string& name : ServiceKeyNames())
        if (auto record = ReadService(name)) services.push_back(std::move(*record));
    return services;
}

std::optional<ServiceRecord> FindService(const std::string& name) {
    if (name.empty()) return std::nullopt;
    const auto registered = RegisteredName(name);
    return registered ? ReadService(*registered) : std::nullopt;
}

DWORD CreateService(const ServiceRecord& record) {
    if (record.name.empty() || record.name.find_first_of("\\/") != std::string::npos) return win::ERROR_INVALID_NAME;
    // Looked up in any case, so a name differing only in case from an existing service counts as
    // existing.
    if (RegisteredName(record.name)) return win::ERROR_SERVICE_EXISTS;
    RegistryTransaction transaction;
    if (transaction.Error()) return transaction.Error();
    Key key(ServiceKeyPath(record.name), Key::CreatedIn{transaction.Handle()});
    key.SetDword("Type", record.type);
    key.SetDword("Start", record.startType);
    key.SetDword("ErrorControl", record.errorControl);
    key.SetText("ImagePath", record.imagePath, win::REG_EXPAND_SZ);
    key.SetText("DisplayName", record.displayName.empty() ? record.name : record.displayName);
    key.SetText("ObjectName", record.objectName);
    // Returns the first failed create or write before Commit is called.
    if (key.Result()) return key.Result();
    if (const DWORD committed = transaction.Commit()) return committed;
    // The stopped state is recorded only after the key is committed.
    StoreState(record.name, win::SERVICE_STOPPED);
    return 0;
}

DWORD DeleteService(const std::string& name) {
    DWORD refused = 0;
    const auto service = ChangeableService(name, refused);
    if (!service) return refused;
    // Uses the registered spelling; the state entry is removed only after the key tree is deleted.
    const win::LONG deleted = win::RegDeleteTreeA(win::HKEY_LOCAL_MACHINE, ServiceKeyPath(service->name).c_str());
    if (deleted != 0) return static_cast<DWORD>(deleted);
    WriteIniValue(StateFile(), kStateSection, StateKey(service->name), std::nullopt);
    return 0;
}

DWORD ChangeServiceConfig(const std::string& name, const ServiceConfigChange& change) {
    DWORD refused = 0;
    const auto service = ChangeableService(name, refused);
    if (!service) return refused;
    RegistryTransaction transaction;
    if (transaction.Error()) return transaction.Error();
    // Opens the existing key by its registered spelling inside the transaction; only the fields
    // set in change are written.
    Key key(ServiceKeyPath(service->name), win::KEY_QUERY_VALUE | win::KEY_SET_VALUE, transaction.Handle());
    if (change.type) key.SetDword("Type", *change.type);
    if (change.startType) key.SetDword("Start", *change.startType);
    if (change.errorControl) key.SetDword("ErrorControl", *change.errorControl);
    if (change.imagePath) key.SetText("ImagePath", *change.imagePath, win::REG_EXPAND_SZ);
    if (change.displayName) key.SetText("DisplayName", *change.displayName);
    if (change.objectName) key.SetText("ObjectName", *change.objectName);
    if (key.Result()) return key.Result();
    return transaction.Commit();
}

DWORD StartService(const std::string& name) {
    DWORD refused = 0;
    const auto service = ChangeableService(name, refused);
    if (!service) return refused;
    if (service->startType == win::SERVICE_DISABLED) return win::ERROR_SERVICE_DISABLED;
    // Any state but stopped, paused and pending ones included, counts as already running.
    if (service->state != win::SERVICE_STOPPED) return win::ERROR_SERVICE_ALREADY_RUNNING;
    // Starting only records the running state; nothing is launched here.
    StoreState(service->name, win::SERVICE_RUNNING);
    return 0;
}

DWORD StopService(const std::string& name) {
    DWORD refused = 0;
    const auto service = ChangeableService(name, refused);
    if (!service) return refused;
    // Every state other than stopped, paused included, can be stopped.
    if (service->state == win::SERVICE_STOPPED) return win::ERROR_SERVICE_NOT_ACTIVE;
    StoreState(service->name, win::SERVICE_STOPPED);
    return 0;
}

DWORD SetServiceStatus(const std::string& name, DWORD state) {
    DWORD refused = 0;
    const auto service = ChangeableService(name, refused);
    if (!service) return refused;
    // The same 1-to-7 range that StoredState reads back.
    if (state < win::SERVICE_STOPPED || state > win::SERVICE_PAUSED) return win::ERROR_INVALID_PARAMETER;
    StoreState(service->name, state);
    return 0;
}

}  // namespace platform

namespace win {
namespace {

// A handle names either the manager or one service by its registered spelling, with the access
// asked for when opened.
struct OpenHandle {
    bool manager = false;
    std::string serviceName;
    DWORD access = 0;
};

std::mutex handlesMutex;
std::map<SC_HANDLE, OpenHandle> handles;
// Incremented by 4 before use, so the first handle is 0x5C0004 and none is 0, the failure value.
SC_HANDLE nextHandle = 0x5C0000;

SC_HANDLE AddHandle(OpenHandle entry) {
    std::lock_guard lock(handlesMutex);
    const SC_HANDLE handle = nextHandle += 4;
    handles.emplace(handle, std::move(entry));
    return handle;
}

std::optional<OpenHandle> HandleOf(SC_HANDLE handle) {
    std::lock_guard lock(handlesMutex);
    const auto found = handles.find(handle);
    if (found == handles.end()) return std::nullopt;
    // A copy is returned, so the lock is released before the caller uses the entry.
    return found->second;
}

// Null gives an empty string; the W calls still pass null on so the A call can tell null from
// empty.
std::string Narrow(const wchar_t* text) { return text ? QString::fromWCharArray(text).toStdString() : std::string(); }

}  // namespace

SC_HANDLE OpenSCManagerA(const char* machineName, const char* databaseName, DWORD desiredAccess) {
    const std::string machine = machineName ? machineName : "";
    const std::string database = databaseName ? databaseName : "";
    // Null, empty, "." or the computer name with every backslash removed and case ignored; \\HOST
    // matches a computer named host.
    if (!machine.empty() && machine != "." && QString::fromStdString(machine).remove("\\").compare(
                                                  QString::fromStdString(platform::ComputerName()), Qt::CaseInsensitive) != 0) {
        SetLastError(1722);  // RPC_S_SERVER_UNAVAILABLE
        return 0;
    }
    if (!database.empty() && QString::fromStdString(database).compare("ServicesActive", Qt::CaseInsensitive) != 0) {
        SetLastError(1065);  // ERROR_DATABASE_DOES_NOT_EXIST
        return 0;
    }
    // The desired access is stored and not checked here.
    return AddHandle({true, {}, desiredAccess});
}

SC_HANDLE OpenSCManagerW(const wchar_t* machineName, const wchar_t* databaseName, DWORD desiredAccess) {
    const std::string machine = Narrow(machineName), database = Narrow(databaseName);
    return OpenSCManagerA(machineName ? machine.c_str() : nullptr, databaseName ? database.c_str() : nullptr,
                          desiredAccess);
}

SC_HANDLE OpenServiceA(SC_HANDLE manager, const char* serviceName, DWORD desiredAccess) {
    const auto owner = HandleOf(manager);
    // An unknown handle or a service handle given as the manager fails with invalid handle.
    if (!owner || !owner->manager) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!serviceName || !*serviceName) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    // Found in any case; the new handle keeps the registered spelling.
    const auto service = platform::FindService(serviceName);
    if (!service) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return 0;
    }
    return AddHandle({false, service->name, desiredAccess});
}

SC_HANDLE OpenServiceW(SC_HANDLE manager, const wchar_t* serviceName, DWORD desiredAccess) {
    const std::string name = Narrow(serviceName);
    return OpenServiceA(manager, serviceName ? name.c_str() : nullptr, desiredAccess);
}

BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status) {
    const auto handle = HandleOf(service);
    // A null status pointer also fails as an invalid handle.
    if (!handle || handle->manager || !status) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE_;
    }
    // Needs SERVICE_QUERY_STATUS in the access given to OpenService.
    if ((handle->access & SERVICE_QUERY_STATUS) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE_;
    }
    // Looked up again, so a service deleted after opening fails with does-not-exist.
    const auto record = platform::FindService(handle->serviceName);
    if (!record) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return FALSE_;
    }
    *status = SERVICE_STATUS{record->type, record->state, record->state == SERVICE_RUNNING ? 1u : 0u, 0, 0, 0, 0};
    return TRUE_;
}

std::wstring WideText(const std::string& utf8) { return QString::fromStdString(utf8).toStdWString(); }

BOOL CloseServiceHandle(SC_HANDLE handle) {
    std::lock_guard lock(handlesMutex);
    // Closing twice fails the second time; closing a manager leaves handles opened through it
    // open.
    if (handles.erase(handle) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE_;
    }
    return TRUE_;
}

}  // namespace win
