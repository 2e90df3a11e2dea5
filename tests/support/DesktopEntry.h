#pragma once
// The command of an autostart entry's Exec key as a desktop runs it at
// log-on, for /bin/sh -c: the string escapes (a doubled backslash) and the
// field codes' doubled percent sign undone; what is left quotes as the
// shell's double quotes do.
#include <string>

namespace testsupport {

inline std::string DesktopExecCommand(const std::string& entry) {
    const size_t start = entry.find("\nExec=") + 6;
    const std::string value = entry.substr(start, entry.find('\n', start) - start);
    std::string command;
    for (size_t i = 0; i < value.size(); ++i) {
        if ((value[i] == '\\' && i + 1 < value.size() && value[i + 1] == '\\') ||
            (value[i] == '%' && i + 1 < value.size() && value[i + 1] == '%'))
            ++i;
        command += value[i];
    }
    return command;
}

inline std::string ShellSingleQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace testsupport
