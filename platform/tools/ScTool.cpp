/*
 * Implements a command-line service tool in the style of the Windows sc command, on top of the
 * service-control functions. RunScTool dispatches on the lower-cased first word. create and config
 * turn "option= value" words into a ServiceConfigChange through Options and ChangeOf, while query,
 * start, stop and delete take exactly one service name. Output copies the "[SC] ..." format, and
 * the return value is a Windows error code: 0 on success, the failing call's code, or
 * ERROR_INVALID_PARAMETER for bad usage. ScToolMain passes that code out through an exit-code
 * channel.
 */
#include "platform/tools/ScTool.h"

#include <iostream>
#include <map>
#include <optional>
#include <ostream>

#include "platform/api/Process.h"
#include "platform/api/Program.h"
#include "platform/api/ServiceControl.h"
#include "platform/api/WinError.h"
#include "platform/host/Text.h"

namespace platform {
namespace {

using win::DWORD;

std::string Lower(const std::string& text) { return TextLower(text); }

// Returns the code so callers can return it directly as the tool's exit status.
int Failed(std::ostream& out, const std::string& call, DWORD code) {
    out << "[SC] " << call << " FAILED " << code << ":\n\n" << SystemErrorText(code) << "\n\n";
    return static_cast<int>(code);
}

// The state number indexes the table, so 1 is STOPPED and 4 is RUNNING. Anything above 7 prints as
// UNKNOWN.
const char* StateName(DWORD state) {
    static const char* const names[] = {"UNKNOWN",          "STOPPED",       "START_PENDING", "STOP_PENDING",
                                        "RUNNING",          "CONTINUE_PENDING", "PAUSE_PENDING", "PAUSED"};
    return state <= 7 ? names[state] : names[0];
}

const char* TypeName(DWORD type) {
    // When the share-process bit is set it wins; every other type is reported as own-process.
    if (type & win::SERVICE_WIN32_SHARE_PROCESS) return "WIN32_SHARE_PROCESS";
    return "WIN32_OWN_PROCESS";
}

void PrintStatus(std::ostream& out, const ServiceRecord& service, bool withDisplayName = false) {
    out << "\nSERVICE_NAME: " << service.name << "\n";
    if (withDisplayName) out << "DISPLAY_NAME: " << service.displayName << "\n";
    // Type is printed in hex, and std::dec is restored at once so the state prints in decimal. The
    // controls line depends only on whether the service is running. The exit-code, checkpoint and
    // wait-hint lines are fixed text.
    out << "        TYPE               : " << std::hex << service.type << std::dec << "  " << TypeName(service.type)
        << "\n"
        << "        STATE              : " << service.state << "  " << StateName(service.state) << "\n"
        << "                                "
        << (service.state == win::SERVICE_RUNNING ? "(STOPPABLE, NOT_PAUSABLE, ACCEPTS_SHUTDOWN)"
                                                  : "(NOT_STOPPABLE, NOT_PAUSABLE, IGNORES_SHUTDOWN)")
        << "\n"
        << "        WIN32_EXIT_CODE    : 0  (0x0)\n"
        << "        SERVICE_EXIT_CODE  : 0  (0x0)\n"
        << "        CHECKPOINT         : 0x0\n"
        << "        WAIT_HINT          : 0x0\n";
}

// "option= value" pairs after the service name; "option=value" is taken too.
std::optional<std::map<std::string, std::string>> Options(const std::vector<std::string>& arguments) {
    // Keys are lower-cased and keep their '=' ("start="), which is how ChangeOf matches them. Only
    // the first '=' splits, so "a=b=c" gives key "a=" and value "b=c". A word with no '=', or a
    // bare "name=" with no following word, fails the whole list. A repeated option keeps its last
    // value.
    std::map<std::string, std::string> options;
    for (std::size_t i = 2; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        const auto equals = word.find('=');
        if (equals == std::string::npos) return std::nullopt;
        const std::string name = Lower(word.substr(0, equals + 1));
        if (equals + 1 < word.size()) {
            options[name] = word.substr(equals + 1);
        } else {
            if (++i >= arguments.size()) return std::nullopt;
            options[name] = arguments[i];
        }
    }
    return options;
}

std::optional<DWORD> StartTypeOf(const std::string& text) {
    static const std::map<std::string, DWORD> types = {{"boot", 0}, {"system", 1}, {"auto", 2},
                                                       {"delayed-auto", 2}, {"demand", 3}, {"disabled", 4}};
    // Case does not matter. "delayed-auto" maps to the same number as "auto".
    const auto found = types.find(Lower(text));
    if (found == types.end()) return std::nullopt;
    return found->second;
}

std::optional<DWORD> ServiceTypeOf(const std::string& text) {
    const std::string type = Lower(text);
    if (type == "own") return win::SERVICE_WIN32_OWN_PROCESS;
    if (type == "share") return win::SERVICE_WIN32_SHARE_PROCESS;
    return std::nullopt;
}

int Usage(std::ostream& out) {
    out << "DESCRIPTION:\n        SC is a command line program used for communicating with the\n"
           "        Service Control Manager and services.\nUSAGE:\n"
           "        sc <server> [command] [service name] <option1> <option2>...\n";
    // Usage errors report ERROR_INVALID_PARAMETER as the exit code.
    return static_cast<int>(win::ERROR_INVALID_PARAMETER);
}

std::optional<DWORD> ErrorControlOf(const std::string& text) {
    static const std::map<std::string, DWORD> controls = {{"ignore", win::SERVICE_ERROR_IGNORE},
                                                          {"normal", win::SERVICE_ERROR_NORMAL},
                                                          {"severe", win::SERVICE_ERROR_SEVERE},
                                                          {"critical", win::SERVICE_ERROR_CRITICAL}};
    const auto found = controls.find(Lower(text));
    if (found == controls.end()) return std::nullopt;
    return found->second;
}

// The change the options ask for; nothing when one is unknown or has a bad value.
std::optional<ServiceConfigChange> ChangeOf(const std::map<std::string, std::string>& options) {
    // Options left out stay empty optionals, so only the settings given are changed. One unknown
    // name or bad value rejects the whole change.
    ServiceConfigChange change;
    for (const auto& [name, value] : options) {
        if (name == "binpath=") {
            change.imagePath = value;
        } else if (name == "displayname=") {
            change.displayName = value;
        } else if (name == "obj=") {
            change.objectName = value;
        } else if (name == "password=") {
            // The account's password is the service manager's own business; nothing keeps it here.
        } else if (name == "start=") {
            // Assigns and tests in one step; an unparsable start type leaves it empty and fails
            // the change.
            if (!(change.startType = StartTypeOf(value))) return std::nullopt;
        } else if (name == "type=") {
            if (!(change.type = ServiceTypeOf(value))) return std::nullopt;
        } else if (name == "error=") {
            if (!(change.errorControl = ErrorControlOf(value))) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    return change;
}

// Fills only the fields the options set, and keeps ServiceRecord's defaults for the rest.
ServiceRecord NewService(const std::string& name, const ServiceConfigChange& change) {
    ServiceRecord record;
    record.name = name;
    record.type = change.type.value_or(record.type);
    record.startType = change.startType.value_or(record.startType);
    record.errorControl = change.errorControl.value_or(record.errorControl);
    record.imagePath = change.imagePath.value_or(record.imagePath);
    record.displayName = change.displayName.value_or(record.displayName);
    record.objectName = change.objectName.value_or(record.objectName);
    return record;
}

int Create(const std::vector<std::string>& arguments, std::ostream& out) {
    const auto change = ScOptionsChange(arguments);
    if (!change) return Usage(out);
    // A nonzero result from CreateService is the error code to report.
    if (const DWORD code = CreateService(NewService(arguments[1], *change))) return Failed(out, "CreateService", code);
    out << "[SC] CreateService SUCCESS\n";
    return 0;
}

int Config(const std::vector<std::string>& arguments, std::ostream& out) {
    const auto change = ScOptionsChange(arguments);
    if (!change) return Usage(out);
    // Existence is checked before the change, so a missing service is reported as an OpenService
    // failure rather than a ChangeServiceConfig one.
    if (!FindService(arguments[1])) return Failed(out, "OpenService", win::ERROR_SERVICE_DOES_NOT_EXIST);
    if (const DWORD code = ChangeServiceConfig(arguments[1], *change)) return Failed(out, "ChangeServiceConfig", code);
    out << "[SC] ChangeServiceConfig SUCCESS\n";
    return 0;
}

int Query(const std::string& name, std::ostream& out) {
    const auto service = FindService(name);
    if (!service) return Failed(out, "EnumQueryServicesStatus:OpenService", win::ERROR_SERVICE_DOES_NOT_EXIST);
    PrintStatus(out, *service);
    return 0;
}

// "sc query" without a name: the services in the state asked for with
// "state= active" (the default), "inactive" or "all", as the service
// manager enumerates them.
int QueryAll(const std::vector<std::string>& arguments, std::ostream& out) {
    // Accepts "state= x" as two words or "state=x" as one; any other word is a usage error. The
    // loop starts at 1 to skip the command word.
    std::string state = "active";
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string option = Lower(arguments[i]);
        if (option == "state=" && i + 1 < arguments.size())
            state = Lower(arguments[++i]);
        else if (option.rfind("state=", 0) == 0 && option.size() > 6)
            state = option.substr(6);
        else
            return Usage(out);
    }
    if (state != "active" && state != "inactive" && state != "all") return Usage(out);
    for (const ServiceRecord& service : ListServices()) {
        // Every state except stopped counts as active, including pending and paused.
        const bool active = service.state != win::SERVICE_STOPPED;
        if (state == "all" || active == (state == "active")) PrintStatus(out, service, true);
    }
    return 0;
}

int Control(const std::string& command, const std::string& name, std::ostream& out) {
    const bool start = command == "start";
    // Any command other than "start" stops the service.
    const DWORD code = start ? StartService(name) : StopService(name);
    if (code) return Failed(out, start ? "StartService" : "ControlService", code);
    // Status is printed only if the service can still be found after the call.
    if (const auto service = FindService(name)) PrintStatus(out, *service);
    return 0;
}

}  // namespace

std::optional<ServiceConfigChange> ScOptionsChange(const std::vector<std::string>& arguments) {
    const auto options = Options(arguments);
    if (!options) return std::nullopt;
    return ChangeOf(*options);
}

int RunScTool(const std::vector<std::string>& arguments, std::ostream& out) {
    if (arguments.empty()) return Usage(out);
    const std::string command = Lower(arguments[0]);
    // "query" or "queryex" with no name, or with a state= option in the name's place, lists
    // services instead of querying one.
    const bool queryOfAll = (command == "query" || command == "queryex") &&
                            (arguments.size() == 1 || Lower(arguments[1]).rfind("state=", 0) == 0);
    if (queryOfAll) return QueryAll(arguments, out);
    if (arguments.size() < 2) return Usage(out);
    const std::string& name = arguments[1];
    // create and config take options after the name, so they are dispatched before the check that
    // requires exactly two arguments.
    if (command == "create") return Create(arguments, out);
    if (command == "config") return Config(arguments, out);
    if (arguments.size() != 2) return Usage(out);
    if (command == "delete") {
        if (const DWORD code = DeleteService(name)) return Failed(out, "DeleteService", code);
        out << "[SC] DeleteService SUCCESS\n";
        return 0;
    }
    if (command == "query" || command == "queryex") return Query(name, out);
    if (command == "start" || command == "stop") return Control(command, name, out);
    return Usage(out);
}

// Its Windows exit codes (1060, 1056, 1062, 1073) reach a starter of this
// machine whole through the exit-code channel.
int ScToolMain(int argc, char** argv) {
    // Obtained before anything else runs, and used at the end to hand over the exit code.
    const int exitCodeChannel = TakeExitCodeChannel();
    InitProgram(argc, argv);
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const int code = RunScTool(arguments, std::cout);
    // Flushed so all output is written before the exit code is handed over.
    std::cout.flush();
    return HandOverExitCode(exitCodeChannel, static_cast<win::DWORD>(code));
}

}  // namespace platform
