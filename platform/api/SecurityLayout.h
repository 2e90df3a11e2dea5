#pragma once
// The little-endian fields of the binary layouts of SIDs, access lists and
// descriptors, and the sizes of their fixed parts.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace platform {

constexpr std::size_t kSidHeader = 8;
constexpr std::size_t kAclHeader = 8;
constexpr std::size_t kAceHeader = 4;
constexpr std::size_t kRelativeHeader = 20;

inline std::uint16_t ReadWord(const std::uint8_t* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline std::uint32_t ReadDword(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void WriteWord(std::uint8_t* p, std::uint16_t v) { std::memcpy(p, &v, 2); }
inline void WriteDword(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }
inline void AppendDword(std::vector<std::uint8_t>& out, std::uint32_t v) {
    std::uint8_t b[4];
    WriteDword(b, v);
    out.insert(out.end(), b, b + 4);
}

}  // namespace platform
