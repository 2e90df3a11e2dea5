/*
 * Keeps a process-wide list of byte blocks registered by type and name, and finds a block by
 * comparing both with TextCompareEqual. LoadResData copies a found block into a string.
 * PutBytesToFile writes bytes over the start of a file.
 */
#include "platform/api/Resources.h"

#include <algorithm>
#include <vector>

#include "platform/api/RuntimeError.h"
#include "platform/host/Text.h"
#include "platform/host/WholeFile.h"
#include "platform/host/WinPath.h"

namespace platform {

namespace {

struct Resource {
    std::string type;
    std::string name;
    // Views the registrant's bytes without owning them, so those bytes must outlive the list.
    std::string_view bytes;
};

std::vector<Resource>& Registered() {
    // A function-local static, so registrations built during static initialization in other files
    // find the list already constructed.
    static std::vector<Resource> resources;
    return resources;
}

}  // namespace

ResourceRegistration::ResourceRegistration(const char* type, const char* name, const unsigned char* bytes,
                                           std::size_t size) {
    Registered().push_back({type, name, std::string_view(reinterpret_cast<const char*>(bytes), size)});
}

std::optional<std::string_view> FindResource(const std::string& type, const std::string& name) {
    for (const Resource& r : Registered())
        if (TextCompareEqual(r.type, type) && TextCompareEqual(r.name, name)) return r.bytes;
    return std::nullopt;
}

}  // namespace platform

namespace vb {

std::string LoadResData(const std::string& name, const std::string& type) {
    const auto bytes = platform::FindResource(type, name);
    if (!bytes) throw RuntimeError(326, "Quarnel", "Resource with identifier '" + name + "' not found");
    return std::string(*bytes);
}

void PutBytesToFile(const std::string& windowsPath, std::string_view bytes) {
    const auto host = platform::ToHostPath(windowsPath);
    if (!host || !std::filesystem::is_directory(host->parent_path())) throw RuntimeError::PathNotFound();
    // Put writes over the start of the file and leaves the rest of it.
    std::string whole = platform::ReadFileToReplace(*host).value_or(std::string());
    // Example: 4 bytes written over a 10-byte file keep bytes 4 to 9; 12 bytes over a 10-byte file
    // replace min(10,12)=10 bytes, giving a 12-byte file.
    whole.replace(0, std::min(whole.size(), bytes.size()), bytes);
    if (platform::ReplaceWholeFile(*host, whole, 0644) != 0) throw RuntimeError::PathFileAccessError();
}

}  // namespace vb
