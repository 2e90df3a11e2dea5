/*
 * Whole milliseconds of CLOCK_BOOTTIME: 5 s and 2,500,000 ns give 5002.
 */
#include "platform/host/HostClock.h"

#include <time.h>

namespace platform {

std::uint64_t MillisecondsSinceBoot() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

}  // namespace platform
