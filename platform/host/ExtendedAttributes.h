#pragma once
// Named values a file system keeps beside a file (extended attributes in the
// "user." space), where it has them.
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// The value, when the file has one that is not empty.
std::optional<std::string> ReadExtendedAttribute(const std::filesystem::path& file, const char* name);
// True once written, and on a file system without extended attributes, which
// has nowhere to keep them.
bool WriteExtendedAttribute(const std::filesystem::path& file, const char* name, const std::string& value);

}  // namespace platform
