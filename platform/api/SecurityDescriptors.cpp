/*
 * Takes a security descriptor in absolute or self-relative form apart into owned copies of its
 * owner, group and access lists, builds a self-relative descriptor from such parts, and runs an
 * access check over them. ParseDescriptor bounds every offset of a self-relative descriptor by the
 * bytes available, and BuildSelfRelative packs the blocks after a 20-byte header. AccessGranted
 * and MaximumAllowed share one walk of the DACL in which each right is settled by the first entry
 * naming it.
 */
#include "platform/api/SecurityDescriptors.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/api/Security.h"
#include "platform/api/SecurityLayout.h"

namespace platform {

bool IsSelfRelative(const void* descriptor) {
    // Both layouts keep Control at byte 2, so the flag can be read before the form is known.
    return (static_cast<const win::SECURITY_DESCRIPTOR*>(descriptor)->Control & win::SE_SELF_RELATIVE) != 0;
}

namespace {

// A block at an offset of a self-relative descriptor: the bytes left after it.
std::optional<std::size_t> RoomAt(std::uint32_t offset, std::size_t available) {
    // An offset inside the 20-byte header, or at or past the end, is rejected; offset 20 of 60
    // available bytes leaves 40.
    if (offset < kRelativeHeader || offset >= available) return std::nullopt;
    return available - offset;
}

bool ReadSidBlock(const void* sid, std::size_t room, SidBytes& out) {
    if (!SidIsValidIn(sid, room)) return false;
    out = SidCopy(sid);
    return true;
}
bool ReadAclBlock(const void* acl, std::size_t room, std::vector<std::uint8_t>& out) {
    if (!AclIsValidIn(acl, room)) return false;
    const auto* p = static_cast<const std::uint8_t*>(acl);
    // Copies as many bytes as the list's size field at byte 2 gives.
    out.assign(p, p + ReadWord(p + 2));
    return true;
}
}  // namespace

std::optional<DescriptorParts> ParseDescriptor(const void* descriptor, std::size_t available) {
    if (descriptor == nullptr || available < kRelativeHeader) return std::nullopt;
    const auto* p = static_cast<const std::uint8_t*>(descriptor);
    if (p[0] != win::SECURITY_DESCRIPTOR_REVISION) return std::nullopt;
    DescriptorParts parts;
    const std::uint16_t control = ReadWord(p + 2);
    // The form flag is dropped because the parts have no form; the present flags are kept
    // separately.
    parts.control = control & ~win::SE_SELF_RELATIVE;
    parts.daclPresent = (control & win::SE_DACL_PRESENT) != 0;
    parts.saclPresent = (control & win::SE_SACL_PRESENT) != 0;
    if (control & win::SE_SELF_RELATIVE) {
        // Owner, group, SACL and DACL offsets in that order; an offset of 0 means the block is
        // absent.
        const std::uint32_t offsets[4] = {ReadDword(p + 4), ReadDword(p + 8), ReadDword(p + 12),
                                          ReadDword(p + 16)};
        auto block = [&](int i) -> std::optional<std::pair<const std::uint8_t*, std::size_t>> {
            auto room = RoomAt(offsets[i], available);
            if (!room) return std::nullopt;
            return std::make_pair(p + offsets[i], *room);
        };
        if (offsets[0] != 0) {
            auto at = block(0);
            if (!at || !ReadSidBlock(at->first, at->second, parts.owner)) return std::nullopt;
        }
        if (offsets[1] != 0) {
            auto at = block(1);
            if (!at || !ReadSidBlock(at->first, at->second, parts.group)) return std::nullopt;
        }
        // A list is read only when its present bit is set; a present DACL at offset 0 leaves dacl
        // empty, which is a NULL DACL.
        if (parts.saclPresent && offsets[2] != 0) {
            auto at = block(2);
            if (!at || !ReadAclBlock(at->first, at->second, parts.sacl)) return std::nullopt;
        }
        if (parts.daclPresent && offsets[3] != 0) {
            auto at = block(3);
            if (!at || !ReadAclBlock(at->first, at->second, parts.dacl)) return std::nullopt;
        }
        return parts;
    }
    // The absolute form points at blocks of unknown size, so each is checked against kUnbounded.
    if (available < sizeof(win::SECURITY_DESCRIPTOR)) return std::nullopt;
    const auto* sd = static_cast<const win::SECURITY_DESCRIPTOR*>(descriptor);
    if (sd->Owner && !ReadSidBlock(sd->Owner, kUnbounded, parts.owner)) return std::nullopt;
    if (sd->Group && !ReadSidBlock(sd->Group, kUnbounded, parts.group)) return std::nullopt;
    if (parts.saclPresent && sd->Sacl && !ReadAclBlock(sd->Sacl, kUnbounded, parts.sacl)) return std::nullopt;
    if (parts.daclPresent && sd->Dacl && !ReadAclBlock(sd->Dacl, kUnbounded, parts.dacl)) return std::nullopt;
    return parts;
}

std::vector<std::uint8_t> BuildSelfRelative(const DescriptorParts& parts) {
    std::vector<std::uint8_t> out(kRelativeHeader, 0);
    out[0] = win::SECURITY_DESCRIPTOR_REVISION;
    std::uint16_t control = parts.control | win::SE_SELF_RELATIVE;
    // The present bits follow the flags in parts, not whatever the stored control holds.
    control = parts.daclPresent ? (control | win::SE_DACL_PRESENT) : (control & ~win::SE_DACL_PRESENT);
    control = parts.saclPresent ? (control | win::SE_SACL_PRESENT) : (control & ~win::SE_SACL_PRESENT);
    WriteWord(out.data() + 2, control);
    // Each non-empty block gets the current size as its offset and is appended; a 28-byte DACL and
    // a 16-byte owner land at 20 and 48, giving 64 bytes.
    auto place = [&out](const std::vector<std::uint8_t>& block, std::size_t field) {
        // An empty block keeps offset 0, so a present but empty DACL parses back as a NULL DACL.
        if (block.empty()) return;
        WriteDword(out.data() + field, static_cast<std::uint32_t>(out.size()));
        out.insert(out.end(), block.begin(), block.end());
    };
    if (parts.saclPresent) place(parts.sacl, 12);
    if (parts.daclPresent) place(parts.dacl, 16);
    place(parts.owner, 4);
    place(parts.group, 8);
    return out;
}

namespace {
std::uint32_t MapGeneric(std::uint32_t mask, const GenericMapping& mapping) {
    // Keeps the low 28 bits and replaces each generic bit by its mapping; GENERIC_READ | DELETE
    // with read 0x1 gives 0x10001.
    std::uint32_t mapped = mask & 0x0FFFFFFFu;
    if (mask & win::GENERIC_READ) mapped |= mapping.read;
    if (mask & win::GENERIC_WRITE) mapped |= mapping.write;
    if (mask & win::GENERIC_EXECUTE) mapped |= mapping.execute;
    if (mask & win::GENERIC_ALL) mapped |= mapping.all;
    return mapped;
}

bool TokenHas(const std::vector<SidBytes>& tokenSids, const SidBytes& sid) {
    // An empty SID, as for a descriptor without an owner, never matches.
    return !sid.empty() && std::find(tokenSids.begin(), tokenSids.end(), sid) != tokenSids.end();
}

// Walks the entries once: the rights granted before any denial, and the
// rights denied before any grant.
std::pair<std::uint32_t, std::uint32_t> GrantedAndDenied(const DescriptorParts& descriptor,
                                                         const std::vector<SidBytes>& tokenSids,
                                                         const GenericMapping& mapping) {
    std::uint32_t granted = 0;
    std::uint32_t denied = 0;
    // The owner's rights go in before any entry, so no denying entry can remove them.
    if (TokenHas(tokenSids, descriptor.owner)) granted |= win::READ_CONTROL | win::WRITE_DAC;
    for (const AceEntry& entry : AclEntries(descriptor.dacl.data())) {
        if ((entry.flags & win::INHERIT_ONLY_ACE) || !TokenHas(tokenSids, entry.sid)) continue;
        const std::uint32_t mask = MapGeneric(entry.mask, mapping);
        // A right is granted only if no earlier entry denied it, and denied only if none granted
        // it; deny WRITE_DAC then allow all leaves WRITE_DAC out.
        if (entry.type == win::ACCESS_ALLOWED_ACE_TYPE) granted |= mask & ~denied;
        if (entry.type == win::ACCESS_DENIED_ACE_TYPE) denied |= mask & ~granted;
    }
    return {granted, denied};
}
}  // namespace

bool AccessGranted(const DescriptorParts& descriptor, const std::vector<SidBytes>& tokenSids,
                   std::uint32_t wanted, const GenericMapping& genericMapping) {
    // No DACL, or a NULL DACL, grants every right.
    if (!descriptor.daclPresent || descriptor.dacl.empty()) return true;
    const auto [granted, denied] = GrantedAndDenied(descriptor, tokenSids, genericMapping);
    (void)denied;
    // Every wanted bit must be among the granted ones; the denied set is not needed here.
    return (wanted & ~granted) == 0;
}

std::uint32_t MaximumAllowed(const DescriptorParts& descriptor, const std::vector<SidBytes>& tokenSids,
                             const GenericMapping& genericMapping) {
    // Without a DACL, whatever the mapping's all value holds is allowed.
    if (!descriptor.daclPresent || descriptor.dacl.empty()) return genericMapping.all;
    return GrantedAndDenied(descriptor, tokenSids, genericMapping).first;
}

}  // namespace platform
