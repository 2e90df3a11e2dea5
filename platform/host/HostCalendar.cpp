/*
 * Breaks moments into parts with the reentrant gmtime_r and localtime_r and joins UTC parts with
 * timegm.
 */
#include "platform/host/HostCalendar.h"

namespace platform {

std::tm UtcParts(std::time_t when) {
    std::tm parts{};
    if (!gmtime_r(&when, &parts)) return std::tm{};
    return parts;
}

std::tm LocalParts(std::time_t when) {
    std::tm parts{};
    if (!localtime_r(&when, &parts)) return std::tm{};
    return parts;
}

std::time_t FromUtcParts(std::tm parts) { return timegm(&parts); }

std::optional<long> LocalOffsetSeconds(std::time_t when) {
    std::tm parts{};
    if (!localtime_r(&when, &parts)) return std::nullopt;
    // tm_gmtoff holds the offset localtime_r found for that very moment, daylight saving included.
    return parts.tm_gmtoff;
}

}  // namespace platform
