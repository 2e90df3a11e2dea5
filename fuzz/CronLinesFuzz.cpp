// The user's crontab as schtasks reads it back to install or remove a task's
// line: any table is read without a fault; installing leaves exactly the
// task's line in it, installing again changes nothing, and removing takes
// out only what installing put in. The input is "<task name>\n<crontab>".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include "FuzzHost.h"
#include "platform/tools/SchedulerTool.h"

namespace {

// The table as the merge writes it back: each line ended by a line break.
std::string Normal(const std::string& crontab) {
    std::stringstream lines(crontab);
    std::string text;
    for (std::string line; std::getline(lines, line);) text += line + "\n";
    return text;
}

std::size_t LinesEqualTo(const std::string& crontab, const std::string& wanted) {
    std::stringstream lines(crontab);
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line);) count += line == wanted;
    return count;
}

// A name schtasks /create takes: no control characters, not only backslashes.
bool IsTaskName(const std::string& name) {
    if (name.find_first_not_of('\\') == std::string::npos) return false;
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20) return false;
    return name.front() != '\\';
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzhost::PrivateHost();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    if (newline == std::string::npos) return 0;
    platform::ScheduledTask task;
    task.name = input.substr(0, newline);
    if (!IsTaskName(task.name)) return 0;
    const std::string crontab = input.substr(newline + 1);
    task.scheduleType = "DAILY";
    task.startTime = "08:05:00";
    const std::string entry = platform::CrontabLineOf(task);
    if (entry.find('\n') != std::string::npos) std::abort();

    const auto installed = platform::CrontabWithLine(crontab, task.name, entry);
    if (!installed || LinesEqualTo(*installed, entry) != 1) std::abort();
    if (platform::CrontabWithLine(*installed, task.name, entry) != installed) std::abort();

    const auto removed = platform::CrontabWithLine(*installed, task.name, std::nullopt);
    if (!removed || LinesEqualTo(*removed, entry) != 0) std::abort();
    if (platform::CrontabWithLine(*removed, task.name, std::nullopt)) std::abort();
    const std::string withoutOwn = platform::CrontabWithLine(crontab, task.name, std::nullopt).value_or(Normal(crontab));
    if (*removed != withoutOwn) std::abort();
    return 0;
}
