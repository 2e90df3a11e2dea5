// dpkg's status file: every package kept has a name, and no field it keeps
// holds a line break.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/host/DpkgPackages.h"

namespace {

void RequireOneLine(const std::string& text) {
    if (text.find('\n') != std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const platform::DpkgPackage& package : platform::ParseDpkgStatus(text)) {
        if (package.name.empty()) std::abort();
        for (const std::string* field : {&package.name, &package.architecture, &package.version, &package.maintainer})
            RequireOneLine(*field);
        RequireOneLine(platform::MaintainerName(package.maintainer));
    }
    return 0;
}
