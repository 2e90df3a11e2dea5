#pragma once
// The help of a console tool as Windows' tools give it: "/?" (or "-?") alone
// asks for the tool's own, an operation followed by "/?" for that
// operation's.
#include <initializer_list>
#include <string>
#include <vector>

namespace platform {

struct OperationHelp {
    const char* operation;  // as typed, letter case aside: "QUERY", "/create" (a "-" may stand for "/")
    const char* text;
};

// The help the arguments ask for, or nullptr.
const char* ToolHelpAskedFor(const std::vector<std::string>& arguments, const char* toolHelp,
                             std::initializer_list<OperationHelp> operations);

}  // namespace platform
