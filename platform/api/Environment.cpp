/*
 * Answers environment-variable lookups for the emulated Windows process. Environ upper-cases the
 * name and looks first in the process's real environment; a path variable whose value there starts
 * with "/" is turned into its Windows form. A name missing from the real environment falls back to
 * a built-in table of Windows-style values, some of which come from the host user and machine.
 * GetEnvironmentVariableA wraps Environ and reports an empty result as not found.
 */
#include "platform/api/Environment.h"

#include "platform/api/WinTypes.h"

#include <optional>
#include <string_view>

#include "platform/host/HostFolder.h"
#include "platform/host/OwnProcess.h"
#include "platform/host/WinPath.h"
#include "platform/host/Text.h"

namespace platform {
namespace {

// Variables whose value is a path: a host-form value from the real
// environment is given in its Windows form.
bool IsPathVariable(const std::string& upperName) {
    static const char* const names[] = {"SYSTEMROOT", "WINDIR", "USERPROFILE", "ALLUSERSPROFILE", "PUBLIC",
                                        "PROGRAMFILES", "PROGRAMFILES(X86)", "PROGRAMW6432", "COMMONPROGRAMFILES",
                                        "COMMONPROGRAMFILES(X86)", "TEMP", "TMP", "APPDATA", "LOCALAPPDATA",
                                        "PROGRAMDATA", "HOMEPATH", "COMSPEC"};
    for (const char* name : names)
        if (upperName == name) return true;
    return false;
}

// One entry of the fallback table: an upper-case name, compared exactly, and the function that
// builds its value on demand.
struct Derived {
    const char* upperName;
    std::string (*make)();
};

// Each variable is made only when asked for: a short process that expands
// one of them does not look up the user or the machine for the others.
std::optional<std::string> DerivedVariable(const std::string& upperName) {
    // HOMEPATH's substr(2) drops the first two characters, so a profile of C:\Users\name gives
    // \Users\name.
    static const Derived always[] = {
        {"SYSTEMDRIVE", [] { return std::string("C:"); }},
        {"SYSTEMROOT", [] { return std::string("C:\\Windows"); }},
        {"WINDIR", [] { return std::string("C:\\Windows"); }},
        {"COMSPEC", [] { return std::string("C:\\Windows\\System32\\cmd.exe"); }},
        {"COMPUTERNAME", [] { return ComputerName(); }},
        {"USERNAME", [] { return LoginName(); }},
        {"USERDOMAIN", [] { return ComputerName(); }},
        {"USERPROFILE", [] { return HostUserProfileWindowsPath(); }},
        {"HOMEDRIVE", [] { return std::string("C:"); }},
        {"HOMEPATH", [] { return HostUserProfileWindowsPath().substr(2); }},
        {"APPDATA", [] { return HostUserProfileWindowsPath() + "\\AppData\\Roaming"; }},
        {"LOCALAPPDATA", [] { return HostUserProfileWindowsPath() + "\\AppData\\Local"; }},
        {"ALLUSERSPROFILE", [] { return std::string("C:\\ProgramData"); }},
        {"PROGRAMDATA", [] { return std::string("C:\\ProgramData"); }},
        {"PUBLIC", [] { return std::string("C:\\Users\\Public"); }},
        {"PROGRAMFILES", [] { return std::string("C:\\Program Files"); }},
        {"COMMONPROGRAMFILES", [] { return std::string("C:\\Program Files\\Common Files"); }},
        {"TEMP", [] { return HostUserProfileWindowsPath() + "\\AppData\\Local\\Temp"; }},
        {"TMP", [] { return HostUserProfileWindowsPath() + "\\AppData\\Local\\Temp"; }},
        {"OS", [] { return std::string("Windows_NT"); }},
        {"PROCESSOR_ARCHITECTURE", [] { return std::string("x86"); }},
    };
    static const Derived on64Bit[] = {
        {"PROGRAMFILES(X86)", [] { return std::string("C:\\Program Files (x86)"); }},
        {"PROGRAMW6432", [] { return std::string("C:\\Program Files"); }},
        {"COMMONPROGRAMFILES(X86)", [] { return std::string("C:\\Program Files (x86)\\Common Files"); }},
        {"PROCESSOR_ARCHITEW6432", [] { return std::string("AMD64"); }},
    };
    for (const Derived& variable : always)
        if (upperName == variable.upperName) return variable.make();
    for (const Derived& variable : on64Bit)
        if (upperName == variable.upperName) return HostIs64Bit() ? std::optional(variable.make()) : std::nullopt;
    return std::nullopt;
}

std::optional<std::string> RealVariable(const std::string& upperName) {
    // Entries have the form NAME=value, and the first match wins. An entry with no "=" or with an
    // empty name is skipped. The value is everything after the first "=", so "A=b=c" gives "b=c".
    for (const std::string_view text : OwnEnvironmentEntries()) {
        const size_t eq = text.find('=');
        if (eq == std::string_view::npos || eq == 0) continue;
        if (TextCompareEqual(text.substr(0, eq), upperName)) return std::string(text.substr(eq + 1));
    }
    return std::nullopt;
}

}  // namespace
}  // namespace platform

namespace vb {

std::string Environ(const std::string& name) {
    using namespace platform;
    const std::string upper = TextUpper(name);
    if (auto real = RealVariable(upper)) {
        // A real variable wins even when it is empty. Only values starting with "/" are converted,
        // so one already in Windows form, such as C:\Temp, passes unchanged.
        if (IsPathVariable(upper) && !real->empty() && real->front() == '/') return ToWindowsPath(*real);
        return *real;
    }
    // An unknown name gives an empty string, so callers cannot tell a missing variable from an
    // empty one.
    return DerivedVariable(upper).value_or(std::string());
}

}  // namespace vb

namespace win {

unsigned GetEnvironmentVariableA(const std::string& name, std::string& value) {
    value = vb::Environ(name);
    // A variable that exists but is empty is also reported as not found. The count returned leaves
    // out any NUL.
    if (value.empty()) SetLastError(203);  // ERROR_ENVVAR_NOT_FOUND
    return static_cast<unsigned>(value.size());
}

}  // namespace win
