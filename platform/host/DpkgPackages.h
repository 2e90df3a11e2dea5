#pragma once
// The Debian packages this machine has installed, as dpkg's status file
// lists them. The file is read when first asked for and again only when its
// stamp moved (dpkg replaces it by rename), so asking is cheap.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct DpkgPackage {
    std::string name;
    std::string architecture;  // "all", "amd64", ...
    std::string version;
    std::string maintainer;    // as written, "Name <address>"
};

// The packages of a status file's text whose status is "install ok
// installed" or "hold ok installed", in the file's order. Any bytes give a
// list: a paragraph without a name or with another status is left out.
std::vector<DpkgPackage> ParseDpkgStatus(std::string_view text);

// The architecture dpkg has on this machine ("amd64" on x86-64).
const std::string& NativeDpkgArchitecture();
// Neither "all" nor the native one: a package of another machine kind (":i386").
bool IsForeignArchitecture(const std::string& architecture);
// "Jane Doe <jane@example.org>" gives "Jane Doe".
std::string MaintainerName(std::string_view maintainer);

using DpkgPackageList = std::shared_ptr<const std::vector<DpkgPackage>>;
// The installed packages of the status file, read again only when it has
// changed since the last read; null when the file cannot be read.
DpkgPackageList InstalledDpkgPackages(const std::filesystem::path& statusFile);

// The folder directly under /opt that the package ships, from its file list
// in the "info" folder beside the status file; empty when it ships none.
std::filesystem::path DpkgOptFolder(const std::filesystem::path& statusFile, const DpkgPackage& package);

}  // namespace platform
