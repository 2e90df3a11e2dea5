// schtasks.exe's command line, carried out against the fuzz program's own
// host folder (its task folder; no crontab or autostart entry): any line
// is read and acted on without a fault, with exit code 0 or 1, and a task it
// creates has a name, a schedule and a command of one line. A line that asks
// to run a task is left out: that would start its command. The input is the
// text after "schtasks".
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzHost.h"
#include "platform/api/CommandLine.h"
#include "platform/host/Text.h"
#include "platform/tools/SchedulerTool.h"

namespace {

bool AsksToRun(const std::vector<std::string>& arguments) {
    return std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
        const std::string option = platform::TextLower(argument);
        return option == "/run" || option == "-run";
    });
}

bool HasControlCharacter(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzhost::PrivateHost();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    if (line.find('\0') != std::string::npos || AsksToRun(platform::SplitCommandLineArguments(line))) return 0;
    std::ostringstream out;
    std::istringstream in("y\n");
    const int code = platform::RunSchedulerTool(line, out, in);
    if (code != 0 && code != 1) std::abort();
    for (const platform::ScheduledTask& task : platform::ListScheduledTasks()) {
        if (task.name.empty() || HasControlCharacter(task.name) || HasControlCharacter(task.taskToRun)) std::abort();
        if (task.scheduleType != "DAILY" && task.scheduleType != "WEEKLY" && task.scheduleType != "ONLOGON")
            std::abort();
    }
    std::error_code ec;
    std::filesystem::remove_all(platform::TaskFolder(), ec);
    return 0;
}
