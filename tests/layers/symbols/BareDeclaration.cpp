// A host function declared by hand in the namespace the api shares with the host.
#include <string>
#include <string_view>

namespace platform {
std::string TextLower(std::string_view text);
}

std::string LoweredName(std::string_view name) { return platform::TextLower(name); }
