/*
 * Reads and writes one short named value kept beside a file, through getxattr and setxattr on the
 * path.
 */
#include "platform/host/ExtendedAttributes.h"

#include <sys/xattr.h>

#include <cerrno>

namespace platform {

std::optional<std::string> ReadExtendedAttribute(const std::filesystem::path& file, const char* name) {
    // One byte is left as room, so a value of 32 bytes or more fails getxattr and reads as
    // nothing.
    char value[32] = {};
    const ssize_t n = ::getxattr(file.c_str(), name, value, sizeof value - 1);
    if (n <= 0) return std::nullopt;
    return std::string(value, static_cast<std::size_t>(n));
}

bool WriteExtendedAttribute(const std::filesystem::path& file, const char* name, const std::string& value) {
    if (::setxattr(file.c_str(), name, value.data(), value.size(), 0) == 0) return true;
    return errno == ENOTSUP || errno == EOPNOTSUPP;
}

}  // namespace platform
