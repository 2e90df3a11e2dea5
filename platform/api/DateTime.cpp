/*
 * Formats time_t values with the letters of the Windows regional patterns. FormatDateTime splits a
 * pattern into runs of one repeated character and passes each run of a known letter to Field,
 * which uses the run's length to choose padding or text; any other run is copied as it stands. The
 * short date and time patterns come from the host settings with fixed defaults, and the VB date
 * functions and GetLocaleInfoA both read them, so the dates shown and the patterns reported agree.
 */
#include "platform/api/DateTime.h"

#include <cstring>

#include "platform/host/HostFolder.h"
#include "platform/host/HostCalendar.h"

namespace platform {

namespace {

// Pads on the left with zeros only; a number already at least width digits long stays whole, so 7
// at width 2 gives "07" and 2024 at width 2 stays "2024".
std::string Padded(int value, size_t width) {
    std::string text = std::to_string(value);
    while (text.size() < width) text.insert(0, "0");
    return text;
}

std::string Field(const std::tm& tm, char letter, size_t count) {
    switch (letter) {
    case 'd': return Padded(tm.tm_mday, count >= 2 ? 2 : 1);
    case 'M': return Padded(tm.tm_mon + 1, count >= 2 ? 2 : 1);
    // Three or more y give the full year; one or two give the year mod 100, so 2009 is "09" with
    // "yy" and "9" with "y".
    case 'y': return count >= 3 ? Padded(tm.tm_year + 1900, 4) : Padded((tm.tm_year + 1900) % 100, count >= 2 ? 2 : 1);
    // Hours 0 and 12 both become 12, and 13 becomes 1.
    case 'h': return Padded(tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12, count >= 2 ? 2 : 1);
    case 'H': return Padded(tm.tm_hour, count >= 2 ? 2 : 1);
    case 'm': return Padded(tm.tm_min, count >= 2 ? 2 : 1);
    case 's': return Padded(tm.tm_sec, count >= 2 ? 2 : 1);
    case 't': return count >= 2 ? (tm.tm_hour < 12 ? "AM" : "PM") : (tm.tm_hour < 12 ? "A" : "P");
    default: return std::string(count, letter);
    }
}

}  // namespace

std::string FormatDateTime(std::time_t when, const std::string& pattern) {
    const std::tm tm = platform::LocalParts(when);
    std::string text;
    // Each pass consumes one whole run: "M/d/yyyy" gives the runs M, /, d, /, yyyy, so Field sees
    // y with count 4; an overlong run such as "dddd" is handled like "dd".
    for (size_t i = 0; i < pattern.size();) {
        const char letter = pattern[i];
        size_t count = 1;
        while (i + count < pattern.size() && pattern[i + count] == letter) ++count;
        if (std::string("dMyhHmst").find(letter) != std::string::npos)
            text += Field(tm, letter, count);
        else
            text.append(count, letter);
        i += count;
    }
    return text;
}

std::string ShortDatePattern() { return HostSetting("International", "ShortDate", "M/d/yyyy"); }
std::string TimePattern() { return HostSetting("International", "TimeFormat", "h:mm:ss tt"); }

}  // namespace platform

namespace vb {

std::time_t Now() { return std::time(nullptr); }

std::string FormatGeneralDate(std::time_t when) {
    const std::tm tm = platform::LocalParts(when);
    const std::string date = platform::FormatDateTime(when, platform::ShortDatePattern());
    // A time of exactly 00:00:00 leaves out the time part.
    if (tm.tm_hour == 0 && tm.tm_min == 0 && tm.tm_sec == 0) return date;
    return date + " " + platform::FormatDateTime(when, platform::TimePattern());
}

std::string FormatTime(std::time_t when) { return platform::FormatDateTime(when, platform::TimePattern()); }

}  // namespace vb

namespace win {

// The locale argument is ignored. For "M/d/yyyy", a size of 0 returns 9, the pattern plus its NUL.
int GetLocaleInfoA(LCID, LCTYPE lcType, char* data, int size) {
    if (lcType != LOCALE_SSHORTDATE && lcType != LOCALE_STIMEFORMAT) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::string pattern = lcType == LOCALE_SSHORTDATE ? platform::ShortDatePattern() : platform::TimePattern();
    const int needed = static_cast<int>(pattern.size()) + 1;
    if (size == 0) return needed;
    if (size < needed || data == nullptr) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Copies needed bytes, so the NUL ending of c_str() is copied too.
    std::memcpy(data, pattern.c_str(), static_cast<std::size_t>(needed));
    return needed;
}

}  // namespace win
