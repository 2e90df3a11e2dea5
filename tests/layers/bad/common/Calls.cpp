#include "platform/api/Strings.h"

// platform::CaseFoldKey in a comment is no call.
std::string Key(const std::string& text) { return platform::CaseFoldKey(text); }
std::string Lower(const std::string& text) { return ::platform :: TextLower(text); }
/* platform::TextLower(text) */ int Twips() { return platform::TwipsX(1); }
