/*
 * Simulates module loading with a fixed table of modules, each with a handle number and a set of
 * exported names. LoadLibraryA counts loads per handle and FreeLibrary counts them down.
 * GetModuleHandleA and GetProcAddress see a module only while it is marked always loaded or its
 * count is above zero. A procedure address is a number made from the module handle plus a hash of
 * the name.
 */
#include "platform/api/LibraryLoader.h"

#include <functional>
#include <map>
#include <set>

#include "platform/host/Text.h"

namespace {

struct Module {
    win::HMODULE handle;
    bool alwaysLoaded;
    std::set<std::string> exports;
};

// Keys are lower-case and without ".dll", the form ModuleNamed reduces any name to before looking
// it up.
std::map<std::string, Module>& Modules() {
    static std::map<std::string, Module> modules{
        {"user32", {0x7E410000, true, {"TrackMouseEvent", "CallWindowProcA", "SetWindowLongA", "DrawTextA",
                                       "GetSysColor", "GetModuleHandleA"}}},
        {"kernel32", {0x7C800000, true, {"GetModuleHandleA", "LoadLibraryA", "GetProcAddress", "FreeLibrary"}}},
        {"gdi32", {0x77F10000, true, {}}},
        {"uxtheme", {0x5AD70000, true, {"OpenThemeData", "DrawThemeBackground", "CloseThemeData"}}},
        {"comctl32", {0x773D0000, false, {"_TrackMouseEvent"}}},
        {"wininet", {0x7A000000, true, {"InternetOpenA", "InternetConnectA", "FtpOpenFileA"}}},
    };
    return modules;
}

std::map<win::HMODULE, int>& LoadCounts() {
    static std::map<win::HMODULE, int> counts;
    return counts;
}

const Module* ModuleNamed(const std::string& name) {
    // For example, " User32.DLL " trims and lowers to "user32".
    std::string key = platform::TextLower(platform::TextTrim(name));
    if (key.ends_with(".dll")) key.resize(key.size() - 4);
    auto found = Modules().find(key);
    return found == Modules().end() ? nullptr : &found->second;
}

const Module* ModuleOf(win::HMODULE handle) {
    for (const auto& [name, module] : Modules())
        if (module.handle == handle) return &module;
    return nullptr;
}

// operator[] adds a zero entry for a module never loaded, which reads as not loaded.
bool IsLoaded(const Module& module) { return module.alwaysLoaded || LoadCounts()[module.handle] > 0; }

}  // namespace

namespace win {

HMODULE GetModuleHandleA(const std::string& name) {
    const Module* module = ModuleNamed(name);
    return module && IsLoaded(*module) ? module->handle : 0;
}

HMODULE LoadLibraryA(const std::string& name) {
    const Module* module = ModuleNamed(name);
    if (!module) return 0;
    // An always-loaded module is counted too, so FreeLibrary calls matching these loads succeed. A
    // name outside the table returns 0 and counts nothing.
    ++LoadCounts()[module->handle];
    return module->handle;
}

FARPROC GetProcAddress(HMODULE handle, const std::string& name) {
    const Module* module = ModuleOf(handle);
    if (!module || !IsLoaded(*module) || !module->exports.contains(name)) return 0;
    // The result is the handle plus 0x1000 plus the low 16 bits of the name's hash. It is
    // therefore nonzero and lies 0x1000 to 0x10FFF above the handle.
    return handle + 0x1000 + static_cast<FARPROC>(std::hash<std::string>{}(name) & 0xFFFF);
}

BOOL FreeLibrary(HMODULE handle) {
    auto count = LoadCounts().find(handle);
    // An unknown handle fails. A known module without outstanding loads still succeeds, and the
    // count never goes below zero.
    if (count == LoadCounts().end() || count->second == 0) return ModuleOf(handle) ? TRUE_ : FALSE_;
    --count->second;
    return TRUE_;
}

}  // namespace win
