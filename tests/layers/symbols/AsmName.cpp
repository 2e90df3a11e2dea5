// A host function reached by its linkage name, in no namespace at all.
#include <string>
#include <string_view>

std::string Lowered(std::string_view text) __asm__("_ZN8platform9TextLowerB5cxx11ESt17basic_string_viewIcSt11char_traitsIcEE");

std::string LoweredName(std::string_view name) { return Lowered(name); }
