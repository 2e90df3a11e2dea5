#include "common/OwnHelpers.h"

// Calls of the layer's namespace are spelled as Windows' or the program's own:
// platform::CaseFoldKey is reached through own::CaseFoldKey.
std::string Key(const std::string& text) { return own::CaseFoldKey(text); }
namespace myplatform { int X(); }
int Y() { return myplatform::X(); }
