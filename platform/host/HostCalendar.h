#pragma once
// The host's calendar: a moment's parts in UTC or in the host's local time
// (its time zone), a moment from UTC parts, and the local offset from UTC.
#include <ctime>
#include <optional>

namespace platform {

// All zero where the moment cannot be broken down.
std::tm UtcParts(std::time_t when);
std::tm LocalParts(std::time_t when);
std::time_t FromUtcParts(std::tm parts);
// Seconds east of UTC at that moment in the host's time zone.
std::optional<long> LocalOffsetSeconds(std::time_t when);

}  // namespace platform
