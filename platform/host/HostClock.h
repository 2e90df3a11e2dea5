#pragma once
// The host's clock since it started, suspended time included.
#include <cstdint>

namespace platform {

std::uint64_t MillisecondsSinceBoot();

}  // namespace platform
