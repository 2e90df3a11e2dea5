#pragma once
// Security descriptors in either Windows form taken apart and built, and
// Windows' access check over them.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "platform/api/AccessLists.h"
#include "platform/api/SecurityAccounts.h"

namespace platform {

// The bound of a self-relative descriptor whose size is not known.
constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max() / 2;
bool IsSelfRelative(const void* descriptor);

struct DescriptorParts {
    std::uint16_t control = 0;   // without SE_SELF_RELATIVE
    SidBytes owner;
    SidBytes group;
    bool daclPresent = false;
    std::vector<std::uint8_t> dacl;  // empty while present: a NULL DACL
    bool saclPresent = false;
    std::vector<std::uint8_t> sacl;
};
// Either form; `available` bounds a self-relative one (SIZE_MAX when unknown).
std::optional<DescriptorParts> ParseDescriptor(const void* descriptor, std::size_t available);
std::vector<std::uint8_t> BuildSelfRelative(const DescriptorParts& parts);

// Windows' access check: entries in order, a denying entry that names a
// wanted right ends the check; the owner has READ_CONTROL and WRITE_DAC.
// `wanted` must be mapped already (no generic bits); entries' generic bits are
// mapped with `genericMapping` {read, write, execute, all}.
struct GenericMapping {
    std::uint32_t read, write, execute, all;
};
bool AccessGranted(const DescriptorParts& descriptor, const std::vector<SidBytes>& tokenSids,
                   std::uint32_t wanted, const GenericMapping& genericMapping);
std::uint32_t MaximumAllowed(const DescriptorParts& descriptor, const std::vector<SidBytes>& tokenSids,
                             const GenericMapping& genericMapping);

}  // namespace platform
