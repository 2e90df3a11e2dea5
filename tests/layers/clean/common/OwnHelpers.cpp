/*
 * Forwards own::CaseFoldKey to platform::CaseFoldKey, so callers name only own.
 */
#include "platform/api/Strings.h"

namespace own {
std::string CaseFoldKey(std::string_view text) { return platform::CaseFoldKey(text); }
}  // namespace own
