/*
 * Lists the machine's service units by asking systemd's manager over D-Bus with sd-bus, and finds
 * one by name or alias. Each thread keeps its own lazily opened Connection. Call runs every method
 * call on it and marks it lost when the manager never answered; after that, further calls fail
 * until the connection is reopened. AskManager merges ListUnits with ListUnitFiles, asks for unit
 * properties where the listing lacks a file state or an idle check is needed, and sorts the
 * result. CurrentSnapshot caches that listing, with a folded-name index and an alias map, behind a
 * mutex; FindSystemdService reads the snapshot before asking the manager to resolve an alias.
 */
#include "platform/host/SystemdServices.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/host/HostFolder.h"
#include "platform/host/SessionBus.h"
#include "platform/host/Text.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kManager = "org.freedesktop.systemd1";
constexpr const char* kManagerPath = "/org/freedesktop/systemd1";
constexpr const char* kManagerInterface = "org.freedesktop.systemd1.Manager";
constexpr const char* kUnitInterface = "org.freedesktop.systemd1.Unit";
constexpr const char* kServiceInterface = "org.freedesktop.systemd1.Service";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
// Its 8 characters are the literal 8 that ServiceNameOf and IsServiceUnit use.
constexpr const char* kSuffix = ".service";
// How long a listing the manager gave is reused before the manager is asked again.
constexpr auto kSnapshotLife = std::chrono::seconds(1);
// A manager that did not answer is not asked again for a while: each try may cost a bound.
constexpr auto kSilenceLife = std::chrono::seconds(10);

// The size check keeps substr in range; the tail is compared with TextCompareEqual, so its rules
// on letter case apply here.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && TextCompareEqual(std::string_view(text).substr(text.size() - end.size()), end);
}

// Drops the last 8 characters, so the name must already end in ".service": "ssh.service" gives
// "ssh".
std::string ServiceNameOf(const std::string& unitName) { return unitName.substr(0, unitName.size() - 8); }

// "foo@.service" is a template: its instances are the services.
bool IsServiceUnit(const std::string& unitName) {
    return EndsWith(unitName, kSuffix) && unitName.size() > 8 && unitName[unitName.size() - 9] != '@';
}

// Owns one reply message: sd-bus fills it through Out(), and it is unreferenced when the Message
// goes out of scope.
class Message {
public:
    Message() = default;
    ~Message() { sd_bus_message_unref(message_); }
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;
    sd_bus_message** Out() { return &message_; }
    sd_bus_message* get() const { return message_; }

private:
    sd_bus_message* message_ = nullptr;
};

// One connection per thread and process, as sd-bus objects are neither
// shared between threads nor carried over fork().
class Connection {
public:
    ~Connection() { Drop(); }
    // Reuses the bus only while it is not lost, still belongs to this process and was opened for
    // the same address; otherwise it is dropped and opened again. Returns null when it cannot be
    // opened, and both callers check for that.
    sd_bus* For(const std::string& address) {
        if (bus_ && (lost_ || pid_ != ::getpid() || address_ != address)) Drop();
        if (!bus_) Open(address);
        return bus_;
    }
    // In a child after fork() the inherited bus object is only forgotten, never closed. Resetting
    // lost lets the next For open afresh.
    void Drop() {
        if (bus_ && pid_ == ::getpid()) sd_bus_close_unref(bus_);
        bus_ = nullptr;
        lost_ = false;
    }
    // A call went unanswered: the connection goes before its next use.
    void Lose() { lost_ = true; }
    bool Lost() const { return lost_; }

private:
    // Any failed step leaves bus_ null, so For returns null and tries again on its next use.
    void Open(const std::string& address) {
        // sd-bus bounds the calls but not the authentication of a bus that accepts and then stays silent.
        if (!SessionBusAnswers(address, kSystemdCallBound)) return;
        sd_bus* bus = nullptr;
        if (sd_bus_new(&bus) < 0) return;
        // sd-bus takes the timeout in microseconds, so 2000 ms becomes 2,000,000.
        const auto bound = std::chrono::duration_cast<std::chrono::microseconds>(kSystemdCallBound).count();
        if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
            sd_bus_set_method_call_timeout(bus, static_cast<uint64_t>(bound)) < 0 || sd_bus_start(bus) < 0) {
            sd_bus_unref(bus);
            return;
        }
        bus_ = bus;
        pid_ = ::getpid();
        address_ = address;
    }

    sd_bus* bus_ = nullptr;
    bool lost_ = false;
    pid_t pid_ = 0;
    std::string address_;
};

// Each thread has its own Connection, destroyed when the thread ends.
thread_local Connection connection;

// A call on the manager's bus. After a call that failed without an answer
// (the bus went away, or the bound passed) no more calls are made on the
// connection, and it is let go before its next use.
bool Call(sd_bus* bus, const char* path, const char* interface, const char* member, Message& reply,
          const char* argument = nullptr) {
    // A connection lost in this thread refuses every further call until For drops it.
    if (connection.Lost()) return false;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // With an argument the call carries one string ("s"); otherwise it carries none.
    const int result = argument ? sd_bus_call_method(bus, kManager, path, interface, member, &error, reply.Out(),
                                                     "s", argument)
                                : sd_bus_call_method(bus, kManager, path, interface, member, &error, reply.Out(), "");
    // sd-bus names a local failure too; only these mean that the manager never answered.
    const bool answered = result >= 0 || (sd_bus_error_is_set(&error) && result != -ETIMEDOUT &&
                                          result != -ECONNRESET && result != -ENOTCONN && result != -EPIPE &&
                                          result != -ESHUTDOWN);
    sd_bus_error_free(&error);
    // An error reply from the manager sets the error and counts as answered unless its errno is
    // one of these five. In that case the call fails but the connection stays. A failure that sets
    // no error is taken as unanswered.
    if (!answered) connection.Lose();
    return result >= 0;
}

// What ListUnits tells of one unit that AskManager uses; path is the unit's object path for
// property calls.
struct Listed {
    std::string description, loadState, activeState, path;
};

// Each array entry is a ten-field struct; only service units are kept, keyed by full unit name.
// sd_bus_message_read returns 0 at the array's end, so true means the whole array was read, while
// a negative value means a malformed reply.
bool ReadListUnits(sd_bus_message* reply, std::map<std::string, Listed>& units) {
    if (sd_bus_message_enter_container(reply, 'a', "(ssssssouso)") < 0) return false;
    const char *name, *description, *load, *active, *sub, *following, *path, *jobType, *jobPath;
    uint32_t jobId;
    int read;
    while ((read = sd_bus_message_read(reply, "(ssssssouso)", &name, &description, &load, &active, &sub, &following,
                                       &path, &jobId, &jobType, &jobPath)) > 0)
        if (IsServiceUnit(name)) units[name] = Listed{description, load, active, path};
    return read == 0;
}

using Aliases = std::map<std::string, std::string>;  // folded name to the name as the manager spells it

bool ReadListUnitFiles(sd_bus_message* reply, std::map<std::string, std::string>& files, Aliases& aliases) {
    if (sd_bus_message_enter_container(reply, 'a', "(ss)") < 0) return false;
    const char *path, *state;
    int read;
    while ((read = sd_bus_message_read(reply, "(ss)", &path, &state)) > 0) {
        const std::string file(path);
        // rfind gives npos when there is no '/', and npos + 1 wraps to 0, so the whole text is
        // taken.
        const std::string name = file.substr(file.rfind('/') + 1);
        if (!IsServiceUnit(name)) continue;
        // Alias files go only to aliases, keyed by folded name, so an alias never becomes a listed
        // service of its own.
        if (std::string(state) == "alias") aliases[TextFoldCase(name)] = name;
        else files[name] = state;
    }
    return read == 0;
}

struct UnitProperties {
    std::string id, description, loadState, activeState, unitFileState;
    std::vector<std::string> triggeredBy;
    std::string type, result;
    bool remainAfterExit = false;
};

// Reads the properties of a{sv} that are wanted; the rest are skipped.
bool ReadProperties(sd_bus_message* reply, UnitProperties& properties) {
    // Maps each wanted text property to the field it fills.
    const std::map<std::string, std::string*> texts = {
        {"Id", &properties.id},           {"Description", &properties.description},
        {"LoadState", &properties.loadState}, {"ActiveState", &properties.activeState},
        {"UnitFileState", &properties.unitFileState}, {"Type", &properties.type},
        {"Result", &properties.result}};
    // A property of an unexpected type is skipped like one not wanted.
    const auto holds = [reply](const char* signature) {
        // Peeks without consuming, so an entry whose type does not match can still be skipped.
        char type = 0;
        const char* contents = nullptr;
        return sd_bus_message_peek_type(reply, &type, &contents) > 0 && type == 'v' && contents &&
               std::string(contents) == signature;
    };
    if (sd_bus_message_enter_container(reply, 'a', "{sv}") < 0) return false;
    int entered;
    // Each dict entry is entered, its key read, its variant read or skipped, and the entry exited;
    // enter returns 0 past the last entry.
    while ((entered = sd_bus_message_enter_container(reply, 'e', "sv")) > 0) {
        const char* key = nullptr;
        if (sd_bus_message_read(reply, "s", &key) < 0) return false;
        const std::string name(key);
        int read = 0;
        if (const auto text = texts.find(name); text != texts.end() && holds("s")) {
            const char* value = nullptr;
            read = sd_bus_message_read(reply, "v", "s", &value);
            if (read >= 0) *text->second = value;
        } else if (name == "RemainAfterExit" && holds("b")) {
            int value = 0;
            read = sd_bus_message_read(reply, "v", "b", &value);
            properties.remainAfterExit = value != 0;
        } else if (name == "TriggeredBy" && holds("as")) {
            // sd_bus_message_read_strv allocates the array and each string; they are copied into
            // triggeredBy and freed here.
            char** values = nullptr;
            read = sd_bus_message_enter_container(reply, 'v', "as");
            if (read >= 0) read = sd_bus_message_read_strv(reply, &values);
            if (read >= 0) read = sd_bus_message_exit_container(reply);
            for (char** value = values; value && *value; ++value) {
                properties.triggeredBy.emplace_back(*value);
                std::free(*value);
            }
            std::free(values);
        } else {
            read = sd_bus_message_skip(reply, "v");
        }
        if (read < 0 || sd_bus_message_exit_container(reply) < 0) return false;
    }
    // entered of 0 means the array ended cleanly rather than on an error.
    return entered == 0 && sd_bus_message_exit_container(reply) >= 0;
}

// GetAll on the unit's object path, with the interface as its one argument. Calling it again on
// the same properties adds the second interface's values, with TriggeredBy appended; AskManager
// does this for Unit and then Service.
bool GetProperties(sd_bus* bus, const std::string& path, const char* interface, UnitProperties& properties) {
    Message reply;
    return Call(bus, path.c_str(), kProperties, "GetAll", reply, interface) &&
           ReadProperties(reply.get(), properties);
}

// Socket or timer triggers count only for an inactive unit; otherwise the unit must be a oneshot
// without RemainAfterExit whose last result was success, so a failed oneshot is not idle by
// design.
bool IdleByDesign(const UnitProperties& properties) {
    if (properties.activeState != "inactive") return false;
    for (const std::string& trigger : properties.triggeredBy)
        if (EndsWith(trigger, ".socket") || EndsWith(trigger, ".timer")) return true;
    return properties.type == "oneshot" && !properties.remainAfterExit && properties.result == "success";
}

// The unit's path from the manager: GetUnit for a loaded unit, else LoadUnit (which follows aliases).
std::optional<std::string> UnitPath(sd_bus* bus, const std::string& unitName, const char* member) {
    Message reply;
    const char* path = nullptr;
    if (!Call(bus, kManagerPath, kManagerInterface, member, reply, unitName.c_str()) ||
        sd_bus_message_read(reply.get(), "o", &path) < 0)
        return std::nullopt;
    return std::string(path);
}

// The whole listing stays within a few bounds of one call, however slowly the manager answers.
std::optional<std::vector<SystemdUnit>> AskManager(sd_bus* bus, Aliases& aliases) {
    // With the 2000 ms bound, no property call starts after 6 s. Later units get no file state
    // from properties, so they are skipped if the listing gave none, and they get no idle check.
    const auto giveUp = Clock::now() + 3 * kSystemdCallBound;
    Message unitsReply, filesReply;
    std::map<std::string, Listed> listed;
    std::map<std::string, std::string> files;
    if (!Call(bus, kManagerPath, kManagerInterface, "ListUnits", unitsReply) ||
        !ReadListUnits(unitsReply.get(), listed) ||
        !Call(bus, kManagerPath, kManagerInterface, "ListUnitFiles", filesReply) ||
        !ReadListUnitFiles(filesReply.get(), files, aliases))
        return std::nullopt;
    std::map<std::string, SystemdUnit> units;
    // Every unit file is first taken as an inactive service with no description; a loaded unit of
    // the same name overwrites it below.
    for (const auto& [unitName, state] : files) units[unitName] = {ServiceNameOf(unitName), "", "inactive", state, false};
    for (const auto& [unitName, unit] : listed) {
        auto found = units.find(unitName);
        // A unit with its own file takes that file's state from ListUnitFiles. Others ask the Unit
        // interface, except a not-found unit, which has no file.
        std::string fileState = found != units.end() ? found->second.unitFileState : "";
        UnitProperties properties;
        // An instance of a template, or a unit made at run time, has no file of its own listed.
        if (fileState.empty() && unit.loadState != "not-found" && Clock::now() < giveUp &&
            GetProperties(bus, unit.path, kUnitInterface, properties))
            fileState = properties.unitFileState;
        // A unit with no start type (an empty or unknown state) is left out of the list.
        if (!SystemdStartType(fileState)) continue;
        SystemdUnit& entry = units[unitName];
        entry = {ServiceNameOf(unitName), unit.description, unit.activeState, fileState, false};
        // A property call that lost the connection ends the listing with nothing rather than a
        // partial list.
        if (connection.Lost()) return std::nullopt;
        // Only an automatic unit that is not running is checked for being idle by design.
        if (SystemdStartType(fileState) == 2u && unit.activeState == "inactive" && Clock::now() < giveUp) {
            UnitProperties details;
            if (GetProperties(bus, unit.path, kUnitInterface, details) &&
                GetProperties(bus, unit.path, kServiceInterface, details))
                entry.idleByDesign = IdleByDesign(details);
        }
    }
    // Catches a loss during the idle check of the last unit.
    if (connection.Lost()) return std::nullopt;
    std::vector<SystemdUnit> list;
    // Entries seeded from unit files whose state maps to no start type are dropped here.
    for (auto& [unitName, unit] : units)
        if (SystemdStartType(unit.unitFileState)) list.push_back(std::move(unit));
    std::sort(list.begin(), list.end(),
              [](const SystemdUnit& a, const SystemdUnit& b) { return TextCompareLess(a.name, b.name); });
    return list;
}

using UnitIndex = std::shared_ptr<const std::map<std::string, std::size_t>>;

// One listing: the address it came from, when it was taken, the units (null when the manager
// failed), their index by folded name and the alias map.
struct Snapshot {
    std::string address;
    Clock::time_point taken;
    SystemdUnitList units;
    UnitIndex byFoldedName;
    std::shared_ptr<const Aliases> aliases;
};

// Maps each folded name to its position in units. emplace keeps the first position on a duplicate,
// and null units give an empty index.
UnitIndex IndexOf(const SystemdUnitList& units) {
    auto index = std::make_shared<std::map<std::string, std::size_t>>();
    if (units)
        for (std::size_t i = 0; i < units->size(); ++i) index->emplace(TextFoldCase((*units)[i].name), i);
    return index;
}

// Guards snapshot. A renewal happens while it is held, so concurrent callers wait for one listing
// instead of each asking the manager.
std::mutex snapshotMutex;
// Shared with the callers, who keep what they were given however it is renewed.
std::shared_ptr<const Snapshot> snapshot = std::make_shared<const Snapshot>();

}  // namespace

// "enabled" gives 2, "static" 3, "masked-runtime" 4, and "" or "bad" nothing.
std::optional<std::uint32_t> SystemdStartType(const std::string& unitFileState) {
    if (unitFileState == "enabled" || unitFileState == "enabled-runtime") return 2u;
    for (const char* manual : {"disabled", "static", "indirect", "linked", "linked-runtime", "generated", "transient"})
        if (unitFileState == manual) return 3u;
    if (unitFileState == "masked" || unitFileState == "masked-runtime") return 4u;
    return std::nullopt;
}

// Any other state, inactive and failed included, counts as stopped (1).
std::uint32_t SystemdCurrentState(const std::string& activeState) {
    if (activeState == "active" || activeState == "reloading") return 4;
    if (activeState == "activating") return 2;
    if (activeState == "deactivating") return 3;
    return 1;
}

// Tries the host.ini setting, then DBUS_SYSTEM_BUS_ADDRESS if set and non-empty, then the system
// bus socket, so the result is never empty.
std::string SystemdBusAddress() {
    std::string address = HostSetting("Services", "Bus", "");
    if (!address.empty()) return address;
    if (const char* given = std::getenv("DBUS_SYSTEM_BUS_ADDRESS"); given && *given) return given;
    return "unix:path=/run/dbus/system_bus_socket";
}

// Source is lowercased, so "Systemd" counts too. Any other value falls back to asking the manager,
// which renews the snapshot.
bool SystemdServicesInUse() {
    const std::string source = TextLower(HostSetting("Services", "Source", ""));
    if (source == "systemd") return true;
    if (source == "host") return false;
    return ListSystemdServices() != nullptr;
}

namespace {

std::shared_ptr<const Snapshot> CurrentSnapshot() {
    const std::string address = SystemdBusAddress();
    const std::lock_guard lock(snapshotMutex);
    // A failed listing (null units) is kept for 10 s, so an unresponsive manager is not asked on
    // every call; a good listing is kept for 1 s.
    const auto life = snapshot->units ? kSnapshotLife : std::chrono::duration_cast<Clock::duration>(kSilenceLife);
    // The initial snapshot has an empty address, which SystemdBusAddress never returns, so the
    // first call always asks the manager.
    if (snapshot->address == address && Clock::now() - snapshot->taken < life) return snapshot;
    SystemdUnitList units;
    auto aliases = std::make_shared<Aliases>();
    if (sd_bus* bus = connection.For(address))
        if (auto asked = AskManager(bus, *aliases)) units = std::make_shared<const std::vector<SystemdUnit>>(std::move(*asked));
    // A failure is stored too, with its time, so that the silence life applies to it.
    snapshot = std::make_shared<const Snapshot>(Snapshot{address, Clock::now(), units, IndexOf(units), aliases});
    return snapshot;
}

}  // namespace

// Null when the manager did not answer at the last renewal, which can be up to 10 s ago.
SystemdUnitList ListSystemdServices() { return CurrentSnapshot()->units; }

// Returns a copy of the unit, taken from the snapshot the call started with.
std::optional<SystemdUnit> FindSystemdService(const std::string& name) {
    if (name.empty()) return std::nullopt;
    const std::shared_ptr<const Snapshot> shared = CurrentSnapshot();
    const Snapshot& known = *shared;
    if (!known.units) return std::nullopt;
    // "ssh.service" and "ssh" both look up "ssh".
    const std::string wanted = EndsWith(name, kSuffix) ? ServiceNameOf(name) : name;
    const auto byName = [&known](const std::string& serviceName) -> std::optional<SystemdUnit> {
        const auto found = known.byFoldedName->find(TextFoldCase(serviceName));
        if (found == known.byFoldedName->end()) return std::nullopt;
        return (*known.units)[found->second];
    };
    // A name found in the index needs no bus call.
    if (auto unit = byName(wanted)) return unit;
    // An alias: the manager knows the unit it names, or loads it.
    sd_bus* bus = connection.For(SystemdBusAddress());
    if (!bus) return std::nullopt;
    // An alias's unit file names it as the manager spells it; other names are taken as given.
    const auto spelled = known.aliases->find(TextFoldCase(wanted + kSuffix));
    const std::string unitName = spelled != known.aliases->end() ? spelled->second : wanted + kSuffix;
    // GetUnit fails for a unit that is not loaded; LoadUnit then loads it.
    auto path = UnitPath(bus, unitName, "GetUnit");
    if (!path) path = UnitPath(bus, unitName, "LoadUnit");
    UnitProperties properties;
    // The Id property is the unit's own name, so "sshd.service" resolves to "ssh.service"; only a
    // service unit is accepted.
    if (!path || !GetProperties(bus, *path, kUnitInterface, properties) || !IsServiceUnit(properties.id))
        return std::nullopt;
    // The resolved unit must still be in the snapshot, so one without a start type is not found.
    return byName(ServiceNameOf(properties.id));
}

}  // namespace platform
