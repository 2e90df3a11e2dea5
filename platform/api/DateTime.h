#pragma once
// Dates and times in the regional formats of the emulated machine
// (host.ini [International] ShortDate and TimeFormat).
#include <ctime>
#include <string>

#include "platform/api/WinTypes.h"

namespace platform {
// Formats with the pattern letters of the Windows regional settings:
// d dd M MM yy yyyy h hh H HH m mm s ss t tt; other characters stand as they are.
std::string FormatDateTime(std::time_t when, const std::string& pattern);
std::string ShortDatePattern();   // default M/d/yyyy
std::string TimePattern();        // default h:mm:ss tt
}  // namespace platform

namespace vb {
std::time_t Now();                        // whole seconds
std::string FormatGeneralDate(std::time_t when);  // short date and time; the date alone at midnight
std::string FormatTime(std::time_t when);
}  // namespace vb

namespace win {
using LCID = DWORD;
using LCTYPE = DWORD;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCTYPE LOCALE_SSHORTDATE = 0x001F;
constexpr LCTYPE LOCALE_STIMEFORMAT = 0x1003;

// The locale's short date or time pattern into data, its ending NUL
// included; returns the bytes written, or the size needed when size is 0.
// 0 with ERROR_INSUFFICIENT_BUFFER when it does not fit, ERROR_INVALID_PARAMETER
// for another kind of information.
int GetLocaleInfoA(LCID locale, LCTYPE lcType, char* data, int size);
}  // namespace win
