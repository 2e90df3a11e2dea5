#pragma once
// The modules and entry points a program may probe for before it calls a
// function that not every Windows version has.
#include <cstdint>
#include <string>

#include "platform/api/WinTypes.h"

namespace win {

using HMODULE = std::intptr_t;
using FARPROC = std::intptr_t;

// "user32", "gdi32", "kernel32" and "uxtheme" are loaded in every program;
// "comctl32" once LoadLibraryA loads it. Names are matched without case and
// with or without ".dll".
HMODULE GetModuleHandleA(const std::string& name);
HMODULE LoadLibraryA(const std::string& name);
FARPROC GetProcAddress(HMODULE module, const std::string& name);
BOOL FreeLibrary(HMODULE module);

}  // namespace win
