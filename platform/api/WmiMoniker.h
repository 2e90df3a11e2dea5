#pragma once
// The "winmgmts:" moniker: its security settings, server and namespace.
#include <string>

#include "platform/api/Wmi.h"

namespace wmi {

// ".", "localhost", 127.0.0.1 or the computer's name.
bool IsThisMachine(const std::string& server);

}  // namespace wmi
