/*
 * Lists the build's programs, each with a command line that ends by itself, and copies them from
 * the build's binary folder into a test's folder, overwriting copies already there.
 */
#include "HostPrograms.h"

namespace testsupport {

namespace fs = std::filesystem;

const std::vector<HostProgram>& EveryHostProgram() {
    // Built once, on the first call, and shared by every later caller.
    static const std::vector<HostProgram> programs = {
        {"Quarnel.exe", "/heartbeat"},
        {"Quarnel_Stop.exe", ""},
        {"schtasks.exe", "/query"},
        {"reg.exe", "query 'HKLM\\Software'"},
        {"sc.exe", "query Spooler"},
        {"eventcreate.exe", "/L APPLICATION /T INFORMATION /ID 1 /SO Start /D start"},
        {"wintool", "cmd /c dir 'C:\\'"},
    };
    return programs;
}

void CopyHostPrograms(const fs::path& folder) {
    fs::create_directories(folder);
    for (const HostProgram& program : EveryHostProgram())
        fs::copy_file(fs::path(QUARNEL_BIN_DIR) / program.file, folder / program.file,
                      fs::copy_options::overwrite_existing);
}

}  // namespace testsupport
