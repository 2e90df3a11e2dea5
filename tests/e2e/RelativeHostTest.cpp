// A relative QUARNEL_HOST names another host folder in every working
// folder: every program and tool refuses it with one line naming it, and
// makes no host folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/HostPrograms.h"
#include "support/TempHost.h"

namespace {

namespace fs = std::filesystem;

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

TEST(RelativeHost, EveryProgramRefusesItAndMakesNoHostFolder) {
    testsupport::TempHost host;
    const fs::path workingFolder = host.Folder() / "working folder";
    fs::create_directories(workingFolder);
    const fs::path said = host.Folder() / "said.txt";
    for (const testsupport::HostProgram& program : testsupport::EveryHostProgram()) {
        const std::string command = "cd " + Quoted(workingFolder) + " && QUARNEL_HOST=relhost " +
                                    Quoted(fs::path(QUARNEL_BIN_DIR) / program.file) + " " + program.arguments +
                                    " >/dev/null 2>" + Quoted(said) + " </dev/null";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << program.file << ": " << status;
        EXPECT_EQ(testsupport::ReadHostFile(said),
                  "Refused: QUARNEL_HOST \"relhost\" is not an absolute path; the host folder is not used.\n")
            << program.file;
        EXPECT_FALSE(fs::exists(workingFolder / "relhost")) << program.file;
    }
}

}  // namespace
