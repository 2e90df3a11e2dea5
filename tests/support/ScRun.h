#pragma once
// sc.exe run in the test's process: its exit code and what it printed.
#include <sstream>
#include <string>
#include <vector>

#include "platform/tools/ScTool.h"

namespace testsupport {

struct ScRun {
    int exitCode;
    std::string out;
};

inline ScRun Sc(const std::vector<std::string>& arguments) {
    std::ostringstream out;
    const int code = platform::RunScTool(arguments, out);
    return {code, out.str()};
}

}  // namespace testsupport
