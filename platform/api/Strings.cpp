/*
 * Implements the run time's string functions by handing each one to the host text helpers. Only
 * StrComp adds logic of its own: it turns two comparisons into -1, 0 or 1.
 */
#include "platform/api/Strings.h"

#include "platform/host/Text.h"

namespace vb {

std::string LCase(std::string_view text) { return platform::TextLower(text); }

std::string UCase(std::string_view text) { return platform::TextUpper(text); }

std::string Trim(std::string_view text) { return platform::TextTrimSpaces(text); }

int StrComp(std::string_view a, std::string_view b, CompareMethod compare) {
    if (compare == vbTextCompare) {
        // Equality is asked first, so texts that differ only in letter case give 0 before any
        // ordering is asked.
        if (platform::TextCompareEqual(a, b)) return 0;
        return platform::TextCompareLess(a, b) ? -1 : 1;
    }
    // Binary compare orders by the unsigned byte values of the UTF-8 text. For example, "B" (0x42)
    // against "a" (0x61) gives -1.
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

std::optional<double> CDblOf(std::string_view text) { return platform::TextToNumber(text); }

std::string StrConv(std::string_view text, Conversion conversion) {
    return conversion == vbUnicode ? platform::AnsiToUtf8(text) : platform::Utf8ToAnsi(text);
}

}  // namespace vb

namespace platform {

std::string CaseFoldKey(std::string_view text) { return TextFoldCase(text); }

}  // namespace platform
