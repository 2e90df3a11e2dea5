/*
 * Handles access lists as raw bytes in the Windows layout. A header holds the revision at byte 0,
 * the total size at byte 2 and the entry count at byte 4. Each entry then holds its type at byte
 * 0, flags at byte 1, its own size at byte 2 and, for allow and deny entries, a mask at byte 4
 * with the SID from byte 8. AclIsValidIn checks the header and walks the entries through
 * WalkEntries. AclBytesInUse and AclEntries read without bounds checks and so need a list already
 * found valid. BuildAcl writes entries back into a new list.
 */
#include "platform/api/AccessLists.h"

#include <cstring>

#include "platform/api/Security.h"
#include "platform/api/SecurityLayout.h"

namespace platform {

// Walks entries from `offset` up to `end`: each must fit, and an allowing or
// denying entry must hold a whole SID. Gives the offset after the last one.
std::optional<std::size_t> WalkEntries(const std::uint8_t* p, std::size_t offset, std::size_t end,
                                       std::optional<std::uint16_t> count) {
    // With a count, exactly that many entries are walked; without one, the walk goes on until end.
    // For example, two entries of 20 and 24 bytes from offset 8 give 52.
    for (std::uint32_t i = 0; count ? i < *count : offset < end; ++i) {
        if (offset + kAceHeader > end) return std::nullopt;
        const std::uint16_t aceSize = ReadWord(p + offset + 2);
        // A size below the entry header would never move the offset forward, so it is refused
        // along with entries that run past end.
        if (aceSize < kAceHeader || offset + aceSize > end) return std::nullopt;
        const std::uint8_t type = p[offset];
        if (type == win::ACCESS_ALLOWED_ACE_TYPE || type == win::ACCESS_DENIED_ACE_TYPE) {
            // The SID gets the bytes left after the 8 bytes of header and mask.
            if (aceSize < 8 || !SidIsValidIn(p + offset + 8, aceSize - 8u)) return std::nullopt;
        }
        offset += aceSize;
    }
    return offset;
}

bool AclIsValidIn(const void* acl, std::size_t available) {
    if (acl == nullptr || available < kAclHeader) return false;
    const auto* p = static_cast<const std::uint8_t*>(acl);
    const std::uint16_t size = ReadWord(p + 2);
    const std::uint16_t count = ReadWord(p + 4);
    // The revision must be 2 to 4, and the declared size must lie within available and be a
    // multiple of 4. Entries may end before size, and the bytes after them are not checked.
    if (p[0] < 2 || p[0] > 4 || size < kAclHeader || size > available || size % 4 != 0) return false;
    return WalkEntries(p, kAclHeader, size, count).has_value();
}

std::size_t AclBytesInUse(const std::uint8_t* acl) {
    std::size_t offset = kAclHeader;
    // Sums the entry sizes the list declares; used only on a valid list.
    for (std::uint16_t i = 0; i < ReadWord(acl + 4); ++i) offset += ReadWord(acl + offset + 2);
    return offset;
}

std::vector<AceEntry> AclEntries(const void* acl) {
    std::vector<AceEntry> entries;
    const auto* p = static_cast<const std::uint8_t*>(acl);
    std::size_t offset = kAclHeader;
    for (std::uint16_t i = 0; i < ReadWord(p + 4); ++i) {
        const std::uint8_t* ace = p + offset;
        const std::uint16_t aceSize = ReadWord(ace + 2);
        AceEntry entry;
        entry.type = ace[0];
        entry.flags = ace[1];
        entry.raw.assign(ace, ace + aceSize);
        // The mask is read only when the entry is long enough to hold it; otherwise it stays 0.
        if (aceSize >= 8) entry.mask = ReadDword(ace + 4);
        if ((entry.type == win::ACCESS_ALLOWED_ACE_TYPE || entry.type == win::ACCESS_DENIED_ACE_TYPE) &&
            aceSize >= 16)
            entry.sid = SidCopy(ace + 8);
        entries.push_back(std::move(entry));
        offset += aceSize;
    }
    return entries;
}

std::vector<std::uint8_t> BuildAcl(const std::vector<AceEntry>& entries) {
    std::vector<std::uint8_t> acl(kAclHeader, 0);
    acl[0] = win::ACL_REVISION;
    for (const AceEntry& entry : entries) {
        std::vector<std::uint8_t> ace = entry.raw;
        // Entries with a SID, or with no raw bytes, are rebuilt. A SID of 12 bytes gives 4 + 4 +
        // 12 = 20. Other entries keep their raw bytes, and only their flags are replaced, so
        // changes to their type or mask are not written.
        if (!entry.sid.empty() || ace.empty()) {
            ace = {entry.type, entry.flags, 0, 0};
            AppendDword(ace, entry.mask);
            ace.insert(ace.end(), entry.sid.begin(), entry.sid.end());
            WriteWord(ace.data() + 2, static_cast<std::uint16_t>(ace.size()));
        } else {
            ace[1] = entry.flags;
        }
        acl.insert(acl.end(), ace.begin(), ace.end());
    }
    // Size and count go into the header only after all entries are appended.
    WriteWord(acl.data() + 2, static_cast<std::uint16_t>(acl.size()));
    WriteWord(acl.data() + 4, static_cast<std::uint16_t>(entries.size()));
    return acl;
}

}  // namespace platform
