// Host folder paths the programs cannot use: a relative QUARNEL_HOST (it
// names another host folder in every working folder), one longer than the
// stores can open, one the system cannot make. Every program and tool
// refuses them with one line naming the path, and makes no host folder.
#include <gtest/gtest.h>

#include <algorithm>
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

// A path of the given length under the folder, in components the file
// system takes (at most 100 characters each).
fs::path PathOfLength(const fs::path& under, std::size_t length) {
    fs::path path = under;
    while (path.native().size() + 1 < length) {
        const std::size_t part = std::min<std::size_t>(100, length - path.native().size() - 1);
        path /= std::string(part, 'h');
    }
    return path;
}

struct Outcome {
    int exitCode;
    std::string said;
};

Outcome RunIn(const fs::path& hostFolder, const testsupport::HostProgram& program, const fs::path& said) {
    const std::string command = "QUARNEL_HOST=" + Quoted(hostFolder) + " " +
                                Quoted(fs::path(QUARNEL_BIN_DIR) / program.file) + " " + program.arguments +
                                " >/dev/null 2>" + Quoted(said) + " </dev/null";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testsupport::ReadHostFile(said)};
}

TEST(LongHostFolder, EveryProgramWorksUpToTheLimitAndRefusesBeyondIt) {
    testsupport::TempHost host;
    const fs::path said = host.Folder() / "said.txt";
    const fs::path longest = PathOfLength(host.Folder() / "long", 490);
    const fs::path tooLong = PathOfLength(host.Folder() / "longer", 491);
    ASSERT_EQ(longest.native().size(), 490u);
    ASSERT_EQ(tooLong.native().size(), 491u);
    for (const testsupport::HostProgram& program : testsupport::EveryHostProgram()) {
        const Outcome works = RunIn(longest, program, said);
        EXPECT_EQ(works.said.find("Refused"), std::string::npos) << program.file << ": " << works.said;
        EXPECT_NE(works.said.find("unable to open"), 0u) << program.file << ": " << works.said;
        const Outcome refused = RunIn(tooLong, program, said);
        EXPECT_EQ(refused.exitCode, 1) << program.file;
        EXPECT_EQ(refused.said, "Refused: the host folder \"" + tooLong.string() +
                                    "\" is longer than 490 characters; the host folder is not used.\n")
            << program.file;
        EXPECT_FALSE(fs::exists(tooLong)) << program.file;
    }
    const Outcome stored = RunIn(longest, {"reg.exe", "add 'HKLM\\Software\\Long' /v x /d y /f"}, said);
    EXPECT_EQ(stored.exitCode, 0) << stored.said;
}

// A name the file system does not take (a component over 255 bytes) is
// refused with the system's reason, not a crash.
TEST(LongHostFolder, AFolderTheSystemCannotMakeIsRefused) {
    testsupport::TempHost host;
    const fs::path said = host.Folder() / "said.txt";
    const fs::path unmakeable = host.Folder() / std::string(300, 'n');
    for (const testsupport::HostProgram& program : testsupport::EveryHostProgram()) {
        const Outcome refused = RunIn(unmakeable, program, said);
        EXPECT_EQ(refused.exitCode, 1) << program.file;
        EXPECT_EQ(refused.said, "Refused: the host folder \"" + unmakeable.string() +
                                    "\" cannot be made: File name too long; the host folder is not used.\n")
            << program.file;
    }
}

}  // namespace
