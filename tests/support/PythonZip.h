#pragma once
// Archives made by Python's zipfile (the system's /usr/bin/python3), for
// names and layouts our own writer and Info-ZIP's zip do not make.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Members by their stored name (bytes as given, "/" or "\" kept), with their content.
using ZipMembers = std::vector<std::pair<std::string, std::string>>;

// Writes the archive with each member deflated; true when Python succeeded.
bool WritePythonZip(const std::filesystem::path& archive, const ZipMembers& members);
// Members named by UTF-8 text, which Python stores its own way: UTF-8 with
// the UTF-8 flag when the name is not plain ASCII.
bool WritePythonZipTextNames(const std::filesystem::path& archive, const ZipMembers& members);

// A member whose name is stored as the given bytes with no UTF-8 flag, as an
// archiver that knows nothing of the flag writes it, with the given extra
// field in both headers.
struct RawNameMember {
    std::string name;
    std::string content;
    std::string extra;
};
bool WritePythonZipRawNames(const std::filesystem::path& archive, const std::vector<RawNameMember>& members);

// An archive of count members of one byte each, named 0 to count - 1: more
// than 65535 of them make Python write a zip64 end record.
bool WritePythonZipOfManyMembers(const std::filesystem::path& archive, int count);

}  // namespace testsupport
