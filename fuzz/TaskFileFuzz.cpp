// A task file of the host's task folder, as schtasks reads it back (written
// by another version, edited by hand, cut short): any file is listed,
// queried in every format and replaced or deleted by name without a fault,
// and every task listed has a name of one line. The input is the file's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "FuzzHost.h"
#include "platform/tools/SchedulerTool.h"

namespace {

void Schtasks(const std::string& arguments) {
    std::ostringstream out;
    std::istringstream in("n\n");
    const int code = platform::RunSchedulerTool(arguments, out, in);
    if (code != 0 && code != 1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzhost::PrivateHost();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::filesystem::create_directories(platform::TaskFolder());
    {
        std::ofstream out(platform::TaskFolder() / "fuzzed.task", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    for (const platform::ScheduledTask& task : platform::ListScheduledTasks())
        if (task.name.empty() || task.name.find('\n') != std::string::npos) std::abort();
    Schtasks("/query");
    Schtasks("/query /fo list");
    Schtasks("/query /fo list /v /tn fuzzed");
    Schtasks("/create /tn fuzzed /sc weekly /d MON,FRI /st 08:05 /tr \"C:\\Program Files\\Quarnel\\Quarnel.exe\"");
    Schtasks("/create /tn fuzzed /sc daily /st 08:05 /tr \"C:\\Program Files\\Quarnel\\Quarnel.exe\" /f");
    Schtasks("/delete /tn fuzzed");
    Schtasks("/delete /tn fuzzed /f");
    // What a replacement under another name left is cleared for the next input.
    std::error_code ec;
    std::filesystem::remove_all(platform::TaskFolder(), ec);
    return 0;
}
