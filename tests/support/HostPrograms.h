#pragma once
// Every executable and tool of the build, each with a command line that ends
// by itself and uses the host folder, for tests of what all of them do at
// their start; and a copy of them in a folder of the test's.
#include <filesystem>
#include <vector>

namespace testsupport {

struct HostProgram {
    const char* file;       // "schtasks.exe"
    const char* arguments;  // as typed in a shell
};

const std::vector<HostProgram>& EveryHostProgram();

// Copies every program of EveryHostProgram from the build into the folder (made when missing).
void CopyHostPrograms(const std::filesystem::path& folder);

}  // namespace testsupport
