/*
 * Builds the instances of the WMI classes this machine answers from host data: processes, the
 * operating system, event-log records and services. ClassTable pairs each class name with its
 * property names and a function that reads fresh instances on each call; only Win32_Process also
 * has methods. FindClass looks the entries up by name. The entries are function-local statics, so
 * references to them stay valid for the whole run. CimDateTime and LogEventObject are shared with
 * the event source, which builds log-event objects one record at a time under CreationEventClass.
 */
#include "platform/api/WmiProviders.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>

#include "platform/api/Environment.h"
#include "platform/api/EventLogStore.h"
#include "platform/api/MessageTable.h"
#include "platform/api/Process.h"
#include "platform/api/ServiceControl.h"
#include "platform/api/SystemInfo.h"
#include "platform/host/HostFolder.h"
#include "platform/host/Text.h"
#include "platform/host/HostCalendar.h"

namespace wmi {

namespace {

// --- Win32_Process ------------------------------------------------------------------
std::optional<platform::ProcessInfo> RunningProcess(long pid) {
    // Lists every process again on each call and searches by pid; gives nullopt when the process
    // has ended since the query.
    for (const platform::ProcessInfo& p : platform::ListProcesses())
        if (p.pid == pid) return p;
    return std::nullopt;
}

// Property raises 438 when the object's class has no ProcessId, so the methods below fit
// Win32_Process objects.
long ProcessIdOf(const Object& process) { return static_cast<long>(process.Property("ProcessId").ToNumber()); }

// The result both methods give on refusal or for a vanished process.
constexpr long kMethodAccessDenied = 2;

std::vector<Object> ProcessInstances(const ClassProvider& cls) {
    std::vector<Object> result;
    for (const platform::ProcessInfo& p : platform::ListProcesses()) {
        // An empty path is reported as Null, not as an empty string.
        vb::Variant path = p.executablePath.empty() ? vb::Variant(vb::Null{}) : vb::Variant(p.executablePath);
        result.emplace_back(cls, std::vector<PropertyValue>{
                                     {"Caption", p.imageName},
                                     {"CreationDate", CimDateTime(p.startMicroseconds / 1000000, p.startMicroseconds)},
                                     {"Description", p.imageName},
                                     {"ExecutablePath", path},
                                     {"Handle", std::to_string(p.pid)},
                                     {"Name", p.imageName},
                                     {"ProcessId", static_cast<long>(p.pid)},
                                 });
    }
    return result;
}

// GetOwner(User, Domain): the owner as the process has it now.
vb::Variant ProcessGetOwner(const Object& process, std::vector<vb::Variant>& arguments) {
    // Out arguments are written back into the list, so the list is grown to two slots when the
    // caller passed fewer.
    if (arguments.size() < 2) arguments.resize(2);
    const auto running = RunningProcess(ProcessIdOf(process));
    // A process gone since the query, or one whose owner is not known, gives 2 and leaves both out
    // arguments untouched.
    if (!running || running->ownerName.empty()) return kMethodAccessDenied;
    arguments[0] = running->ownerName;
    // The domain is the COMPUTERNAME environment value, not read from the process.
    arguments[1] = vb::Environ("COMPUTERNAME");
    return 0L;
}

// Terminate(Reason): the reason is the exit code.
vb::Variant ProcessTerminate(const Object& process, std::vector<vb::Variant>& arguments) {
    // With no argument the exit code is 0; otherwise the number is cut to a long and then passed
    // as unsigned.
    const long reason = arguments.empty() ? 0 : static_cast<long>(arguments[0].ToNumber());
    const bool ended = platform::TerminateProcessById(static_cast<int>(ProcessIdOf(process)),
                                                       static_cast<unsigned>(reason));
    // 2 covers both a refused and a missing process.
    return ended ? 0L : kMethodAccessDenied;
}

// --- Win32_OperatingSystem ------------------------------------------------------------
std::string ReleaseName(const platform::HostVersion& v) {
    // Any product type above 1 counts as a server release.
    const bool server = v.productType > 1;
    struct Release {
        std::uint32_t major, minor;
        const char* workstation;
        const char* server;
    };
    static const Release releases[] = {
        {5, 0, "Windows 2000", "Windows 2000 Server"},
        {5, 1, "Windows XP", "Windows XP"},
        {5, 2, "Windows XP Professional x64 Edition", "Windows Server 2003"},
        {6, 0, "Windows Vista", "Windows Server 2008"},
        {6, 1, "Windows 7", "Windows Server 2008 R2"},
        {6, 2, "Windows 8", "Windows Server 2012"},
        {6, 3, "Windows 8.1", "Windows Server 2012 R2"},
        {10, 0, "Windows 10", "Windows Server 2016"},
    };
    // Matched on major and minor only: 6.1 with product type 3 gives Windows Server 2008 R2, and
    // an unlisted pair gives plain Windows.
    for (const Release& r : releases)
        if (r.major == v.major && r.minor == v.minor) return server ? r.server : r.workstation;
    return "Windows";
}

std::string EditionName(std::int32_t sku) {
    switch (sku) {
        case 1: return "Ultimate";
        case 2: return "Home Basic";
        case 3: return "Home Premium";
        case 4: return "Enterprise";
        case 6: return "Business";
        case 7: return "Standard";
        case 8: return "Datacenter";
        case 11: return "Starter";
        case 48: return "Professional";
        // SKUs not listed give an empty edition, which the caption then leaves out.
        default: return "";
    }
}

std::string OperatingSystemCaption(const platform::HostVersion& v) {
    std::string caption = "Microsoft " + ReleaseName(v);
    // Editions are appended only from major version 6: 6.1 with SKU 48 gives Microsoft Windows 7
    // Professional, while 5.1 with any SKU gives Microsoft Windows XP.
    if (v.major >= 6 && !EditionName(v.sku).empty()) caption += " " + EditionName(v.sku);
    return caption;
}

std::vector<Object> OperatingSystemInstances(const ClassProvider& cls) {
    const platform::HostVersion v = platform::ReadHostVersion();
    const std::string build = std::to_string(v.build);
    // An empty service-pack text is reported as Null.
    vb::Variant csd = v.csdVersion.empty() ? vb::Variant(vb::Null{}) : vb::Variant(v.csdVersion);
    // Version joins major, minor and build, for example 10.0.19045.
    const std::string version = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + build;
    // One instance, read afresh on each query; the directories come from the SystemRoot and windir
    // environment values.
    return {Object(cls, {
                            {"BuildNumber", build},
                            {"Caption", OperatingSystemCaption(v)},
                            {"CSDVersion", csd},
                            {"CSName", vb::Environ("COMPUTERNAME")},
                            {"OperatingSystemSKU", static_cast<long>(v.sku)},
                            {"OSArchitecture", platform::HostIs64Bit() ? "64-bit" : "32-bit"},
                            {"OSType", 18L},
                            {"ProductType", static_cast<long>(v.productType)},
                            {"ServicePackMajorVersion", static_cast<long>(v.servicePackMajor)},
                            {"ServicePackMinorVersion", static_cast<long>(v.servicePackMinor)},
                            {"SuiteMask", static_cast<long>(v.suiteMask)},
                            {"SystemDirectory", vb::Environ("SystemRoot") + "\\system32"},
                            {"Version", version},
                            {"WindowsDirectory", vb::Environ("windir")},
                        })};
}

// --- Win32_NTLogEvent ------------------------------------------------------------------
// Type as the rules read it: the audit texts are the ones rule files name.
vb::Variant TypeText(int type) {
    // Both 0 and 4 read as Information; any other unlisted type gives Null.
    switch (type) {
        case 0:
        case 4: return "Information";
        case 1: return "Error";
        case 2: return "Warning";
        case 8: return "Success Audit";
        case 16: return "Failure Audit";
        default: return vb::Null{};
    }
}

// Maps the record type to EventType: 1 and 2 keep their value, 8 gives 4, 16 gives 5, and
// everything else, 0 and 4 included, gives 3.
long WmiEventType(int type) {
    switch (type) {
        case 1: return 1;
        case 2: return 2;
        case 8: return 4;
        case 16: return 5;
        default: return 3;
    }
}

// The date and time of a second in UTC, "yyyymmddHHMMSS"; a record's times
// are most often one second, and the next record's the same: the last one
// asked is kept.
const std::string& UtcDigits(std::int64_t seconds) {
    // Caches one second per thread: the string is reused while calls ask for the same second and
    // rewritten when they ask for another, so the returned reference changes with the next such
    // call; known keeps a first call for second 0 from returning the still-empty string.
    thread_local std::int64_t lastSeconds = 0;
    thread_local bool known = false;
    thread_local std::string digits;
    if (!known || seconds != lastSeconds) {
        const std::tm parts = platform::UtcParts(static_cast<std::time_t>(seconds));
        char text[32];
        // Fourteen digits and the terminator fit the buffer for four-digit years.
        std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &parts);
        digits = text;
        lastSeconds = seconds;
        known = true;
    }
    return digits;
}

}  // namespace

// CIM DATETIME, "yyyymmddHHMMSS.mmmmmm+UUU", in UTC.
std::string CimDateTime(std::int64_t seconds, std::int64_t microseconds) {
    char fraction[16];
    // Only the remainder below a million is used, so 1,500,000 microseconds gives .500000+000; the
    // offset is always +000.
    std::snprintf(fraction, sizeof fraction, ".%06lld+000", static_cast<long long>(microseconds % 1000000));
    // The text UtcDigits refers to is copied into the result here, before any later call can
    // rewrite it.
    return UtcDigits(seconds) + fraction;
}

// Used both by Win32_NTLogEvent queries and by the event source's creation events.
Object LogEventObject(const ClassProvider& cls, const platform::EventRecord& r) {
    const auto message = platform::EventRecordMessage(r);
    return Object(cls, {
                           {"Category", static_cast<long>(r.category)},
                           {"ComputerName", r.computerName},
                           {"EventCode", static_cast<long>(r.eventId & 0xFFFF)},
                           {"EventIdentifier", static_cast<long long>(r.eventId)},
                           {"EventType", WmiEventType(r.type)},
                           {"Logfile", r.log},
                           {"Message", message ? vb::Variant(*message) : vb::Variant(vb::Null{})},
                           {"RecordNumber", static_cast<long long>(r.recordNumber)},
                           {"SourceName", r.source},
                           {"TimeGenerated", CimDateTime(r.timeGenerated)},
                           {"TimeWritten", CimDateTime(r.timeWritten)},
                           {"Type", TypeText(r.type)},
                           {"User", vb::Null{}},
                       });
}

namespace {

std::vector<Object> LogEventInstances(const ClassProvider& cls) {
    // Opens the store for each query and returns every record in it.
    platform::EventLogStore store;
    std::vector<Object> result;
    for (const platform::EventRecord& r : store.AllRecords()) result.push_back(LogEventObject(cls, r));
    return result;
}

const char* ServiceStartMode(win::DWORD startType) {
    static const char* const modes[] = {"Boot", "System", "Auto", "Manual", "Disabled"};
    // Start types 0 to 4 index the table; larger values give Unknown.
    return startType <= 4 ? modes[startType] : "Unknown";
}

const char* ServiceStateText(win::DWORD state) {
    static const char* const states[] = {"Unknown",          "Stopped",       "Start Pending", "Stop Pending",
                                         "Running",          "Continue Pending", "Pause Pending", "Paused"};
    // States above 7 fall back to Unknown, the same text as state 0.
    return state <= 7 ? states[state] : states[0];
}

std::vector<Object> ServiceInstances(const ClassProvider& cls) {
    std::vector<Object> result;
    // ServiceType tests only the share-process bit, Started is true only for a running service,
    // and a service marked idle by design reports Manual whatever its start type.
    for (const platform::ServiceRecord& s : platform::ListServices())
        result.push_back(Object(cls, {
                                         {"Caption", s.displayName},
                                         {"DisplayName", s.displayName},
                                         {"Name", s.name},
                                         {"PathName", s.imagePath},
                                         {"ServiceType", std::string(s.type & win::SERVICE_WIN32_SHARE_PROCESS
                                                                         ? "Share Process"
                                                                         : "Own Process")},
                                         {"Started", s.state == win::SERVICE_RUNNING},
                                         // A service that a trigger starts when needed shows as Windows
                                         // shows its trigger-start services: on demand.
                                         {"StartMode", std::string(ServiceStartMode(
                                                           s.idleByDesign ? win::SERVICE_DEMAND_START : s.startType))},
                                         {"State", std::string(ServiceStateText(s.state))},
                                     }));
    return result;
}

}  // namespace

const ClassProvider& CreationEventClass() {
    // Has no instance function: objects of this class are built directly, as NextEvent does, and
    // the static keeps the reference valid for as long as those objects live.
    static const ClassProvider cls{"__InstanceCreationEvent", {"TargetInstance", "TIME_CREATED"}, nullptr, {}};
    return cls;
}

// The classes this machine answers.
const std::vector<ClassProvider>& ClassTable() {
    // Each property list names exactly what its instance function writes, so a new property needs
    // both; the event source looks up the Win32_NTLogEvent entry by name.
    static const std::vector<ClassProvider> table = {
        {"Win32_Process",
         {"Caption", "CreationDate", "Description", "ExecutablePath", "Handle", "Name", "ProcessId"},
         ProcessInstances,
         {{"GetOwner", ProcessGetOwner}, {"Terminate", ProcessTerminate}}},
        {"Win32_OperatingSystem",
         {"BuildNumber", "Caption", "CSDVersion", "CSName", "OperatingSystemSKU", "OSArchitecture", "OSType",
          "ProductType", "ServicePackMajorVersion", "ServicePackMinorVersion", "SuiteMask", "SystemDirectory",
          "Version", "WindowsDirectory"},
         OperatingSystemInstances,
         {}},
        {"Win32_NTLogEvent",
         {"Category", "ComputerName", "EventCode", "EventIdentifier", "EventType", "Logfile", "Message",
          "RecordNumber", "SourceName", "TimeGenerated", "TimeWritten", "Type", "User"},
         LogEventInstances,
         {}},
        {"Win32_Service",
         {"Caption", "DisplayName", "Name", "PathName", "ServiceType", "Started", "StartMode", "State"},
         ServiceInstances,
         {}},
    };
    return table;
}

bool ClassHasProperty(const ClassProvider& cls, const std::string& name) {
    // Compares property names with TextCompareEqual, the same comparison FindClass uses for class
    // names.
    return std::any_of(cls.properties.begin(), cls.properties.end(),
                       [&](const std::string& p) { return platform::TextCompareEqual(p, name); });
}

const ClassProvider* FindClass(const std::string& className) {
    // Searches the table in order; an unknown name gives nullptr.
    for (const ClassProvider& cls : ClassTable())
        if (platform::TextCompareEqual(cls.name, className)) return &cls;
    return nullptr;
}

}  // namespace wmi
