// A desktop entry's text: a key's value comes from a line that starts with
// the key and "=", and undoing its escapes never makes it longer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/AutostartEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const std::string_view key : {"X-Quarnel-Host", "X-Quarnel-Task", "Exec"}) {
        const std::optional<std::string> value = platform::DesktopEntryValue(text, key);
        if (!value) continue;
        const std::string start = std::string(key) + "=";
        const std::size_t at = text.starts_with(start) ? 0 : text.find("\n" + start);
        if (at == std::string_view::npos) std::abort();
        if (value->size() > text.size() - at) std::abort();
    }
    return 0;
}
