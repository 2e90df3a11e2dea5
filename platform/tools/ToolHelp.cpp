/*
 * Picks the help text a tool's arguments ask for: a lone "/?" or "-?" gives the tool's own, an
 * operation followed by one gives that operation's.
 */
#include "platform/tools/ToolHelp.h"

#include "platform/host/Text.h"

namespace platform {

namespace {

bool IsHelp(const std::string& argument) { return argument == "/?" || argument == "-?"; }

}  // namespace

const char* ToolHelpAskedFor(const std::vector<std::string>& arguments, const char* toolHelp,
                             std::initializer_list<OperationHelp> operations) {
    if (arguments.size() == 1 && IsHelp(arguments[0])) return toolHelp;
    if (arguments.size() != 2 || !IsHelp(arguments[1])) return nullptr;
    std::string typed = arguments[0];
    // A leading "-" becomes "/", so "-create /?" finds an operation listed as "/create".
    if (!typed.empty() && typed[0] == '-') typed[0] = '/';
    for (const OperationHelp& help : operations)
        if (TextCompareEqual(typed, help.operation)) return help.text;
    return nullptr;
}

}  // namespace platform
