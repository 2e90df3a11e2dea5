#pragma once
// Access lists in the Windows layout: checked, taken apart into entries and
// built from them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/api/SecurityAccounts.h"

namespace platform {

// Bounds-checked view of the binary layout (for the registry store).
bool AclIsValidIn(const void* acl, std::size_t available);
// Walks entries from `offset` up to `end`: each must fit, and an allowing or
// denying entry must hold a whole SID. Gives the offset after the last one.
std::optional<std::size_t> WalkEntries(const std::uint8_t* p, std::size_t offset, std::size_t end,
                                       std::optional<std::uint16_t> count);
std::size_t AclBytesInUse(const std::uint8_t* acl);  // the header and its entries

// One entry of an access list.
struct AceEntry {
    std::uint8_t type = 0;
    std::uint8_t flags = 0;
    std::uint32_t mask = 0;
    SidBytes sid;   // empty for entry types without a SID at their start
    std::vector<std::uint8_t> raw;  // the whole entry as it was read
};
std::vector<AceEntry> AclEntries(const void* acl);  // the acl must be valid
std::vector<std::uint8_t> BuildAcl(const std::vector<AceEntry>& entries);

}  // namespace platform
