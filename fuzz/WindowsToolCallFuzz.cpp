// wintool's command line: its program and arguments, one per line, and the
// exact text a starter handed over (the first line, when it begins with "=").
// Any command line is read without a fault; a tool found is one of the table,
// and its argument text gives back the arguments it was made from, but for
// cmd's own quoting.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "FuzzArguments.h"
#include "platform/api/CommandLine.h"
#include "platform/tools/WindowsTools.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> lines = fuzzhost::ArgumentLines(data, size);
    std::optional<std::string> raw;
    if (!lines.empty() && !lines.front().empty() && lines.front().front() == '=') {
        raw = lines.front().substr(1);
        lines.erase(lines.begin());
    }
    std::string complaint;
    const auto call = platform::WindowsToolCallOf(lines, raw ? raw->c_str() : nullptr, complaint);
    if (!call) {
        if (complaint.empty()) std::abort();
        return 0;
    }
    const platform::WindowsTool* tool = platform::FindWindowsTool(call->tool);
    if (!tool) std::abort();
    if (raw && call->argumentText == *raw) return 0;
    if (std::string(tool->name) == "cmd") return 0;
    // The arguments after the program, and after the tool's name when the program named none.
    std::vector<std::string> arguments(lines.begin() + 1, lines.end());
    if (!platform::FindWindowsTool(lines.front())) arguments.erase(arguments.begin());
    if (platform::SplitCommandLineArguments(call->argumentText) != arguments) std::abort();
    return 0;
}
