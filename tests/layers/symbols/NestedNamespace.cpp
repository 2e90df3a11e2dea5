// Host data declared by hand in a nested namespace.
#include <cstdint>

namespace platform::text_tables {
extern const std::int32_t kCaseDeltas[];
}

std::int32_t FirstCaseDelta() { return platform::text_tables::kCaseDeltas[0]; }
