// "/uninstaller" of the real Quarnel.exe with StopMonitor.cmd a link to a
// file outside the host (one that exists, and one that does not yet): the
// script is written as a file of its own in the program folder, and what the
// link named is left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/ProgramRun.h"
#include "support/TempHost.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadHostFile;
using testsupport::WriteHostFile;

TEST(LinkedStopScript, UninstallerReplacesTheLinkAndLeavesWhatItNamed) {
    struct Case {
        const char* name;
        bool outsideFileExists;
    };
    const std::vector<Case> cases = {{"a link to a file outside the host", true},
                                     {"a link to a missing file outside the host", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempHost host;
        const fs::path programFolder = testsupport::InstallProgram(host);
        // Beside the host's drives, out of reach of its Windows paths.
        const fs::path outside = host.Folder() / "outside" / "profile.sh";
        fs::create_directories(outside.parent_path());
        const std::string outsideBytes = "# someone else's file\nexport PATH=/usr/bin\n";
        if (c.outsideFileExists) WriteHostFile(outside, outsideBytes);
        const fs::path script = programFolder / "StopMonitor.cmd";
        fs::create_symlink(outside, script);

        const testsupport::ProgramResult result = testsupport::RunInstalled(host, "Quarnel.exe", "/uninstaller");
        EXPECT_FALSE(result.killed) << result.debugOutput;

        if (c.outsideFileExists)
            EXPECT_EQ(ReadHostFile(outside), outsideBytes);
        else
            EXPECT_FALSE(fs::exists(fs::symlink_status(outside))) << ReadHostFile(outside);
        EXPECT_FALSE(fs::is_symlink(script));
        const std::string written = ReadHostFile(script);
        EXPECT_EQ(written, "ping 127.0.0.1\r\ntskill \"Quarnel.exe\" /a\r\n") << result.debugOutput;
    }
}

}  // namespace
