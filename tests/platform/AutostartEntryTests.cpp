// Log-on entries in the desktop session of host folders that are gone (a
// temporary host folder, removed): the next start of any program removes
// them, and such an entry's command starts nothing and makes no host. HOME is
// a folder of the test's.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/host/AutostartEntries.h"
#include "support/DesktopEntry.h"
#include "support/HostPrograms.h"
#include "support/ScopedVariable.h"
#include "support/ShellCommand.h"
#include "support/TempHost.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadHostFile;
using testsupport::ScopedVariable;
using testsupport::ShellSingleQuoted;
using testsupport::WriteHostFile;

// Each test gets a temporary host folder holding its own home, whose .config/autostart folder is
// where the tests look for log-on entries, and a copy of the host programs to run.
class GoneHostEntries : public testing::Test {
protected:
    void SetUp() override {
        home = host.Folder() / "home";
        autostart = home / ".config" / "autostart";
        fs::create_directories(autostart);
        // The variables are emplaced here, once home is known. Held in optionals, they are
        // restored when the fixture is destroyed, which happens before host, declared first,
        // removes its folder.
        homeVariable.emplace("HOME", home.string());
        configVariable.emplace("XDG_CONFIG_HOME", nullptr);
        programs = host.Folder() / "programs";
        testsupport::CopyHostPrograms(programs);
    }

    fs::path MakeHost(const std::string& name) {
        const fs::path folder = host.Folder() / name;
        WriteHostFile(folder / "host.ini", "[Scheduler]\r\nCrontab=0\r\nAutostart=1\r\n");
        return folder;
    }

    int Run(const fs::path& hostFolder, const std::string& program, const std::string& arguments) {
        // The host folder and the program path are single-quoted for the shell because folder
        // names such as "kept host" hold spaces; timeout ends a run after 60 seconds and kills it
        // 5 seconds later.
        const std::string command = "QUARNEL_HOST=" + ShellSingleQuoted(hostFolder.string()) + " timeout -k 5 60 " +
                                    ShellSingleQuoted((programs / program).string()) + " " + arguments;
        // Input comes from /dev/null so no program waits on the test's own standard input.
        return testsupport::ShellCommand(command + " </dev/null");
    }

    // The host's log-on task, made by the real tool; the entry it installs.
    fs::path MakeLogonTask(const fs::path& hostFolder, const std::string& toRun = "C:\\Q.exe") {
        // The /tr value goes inside single quotes so the shell passes its backslashes through
        // unchanged.
        EXPECT_EQ(Run(hostFolder, "schtasks.exe", "/create /sc onlogon /f /tn Quarnel /tr '" + toRun + "'"), 0);
        // The entry is found by its X-Quarnel-Host value, not by its file name; the first entry
        // naming this folder is returned.
        for (const auto& entry : fs::directory_iterator(autostart))
            if (platform::DesktopEntryValue(ReadHostFile(entry.path()), "X-Quarnel-Host") == hostFolder.string())
                return entry.path();
        // ADD_FAILURE rather than FAIL because the helper returns a path; the caller's checks then
        // go on with an empty one.
        ADD_FAILURE() << "no entry of " << hostFolder;
        return {};
    }

    testsupport::TempHost host;
    fs::path home, autostart, programs;
    std::optional<ScopedVariable> homeVariable, configVariable;
};

TEST_F(GoneHostEntries, TheNextStartOfAnyProgramRemovesThem) {
    const fs::path kept = MakeHost("kept host");
    const fs::path keptEntry = MakeLogonTask(kept);
    const std::string unrelated = "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor\n";
    WriteHostFile(autostart / "editor.desktop", unrelated);
    // Each program gets a fresh gone host under the same folder name, since the previous round
    // removed it.
    for (const testsupport::HostProgram& program : testsupport::EveryHostProgram()) {
        const fs::path gone = MakeHost("gone host");
        const fs::path goneEntry = MakeLogonTask(gone);
        ASSERT_TRUE(fs::exists(goneEntry));
        // An entry under the name entries once had (the task's name alone).
        const fs::path formerEntry = autostart / "Quarnel.desktop";
        // overwrite_existing keeps the copy from failing when an earlier program left a former
        // entry behind.
        fs::copy_file(goneEntry, formerEntry, fs::copy_options::overwrite_existing);
        fs::remove_all(gone);

        // The exit code is not checked: only what the start did to the autostart folder and the
        // host folders counts.
        Run(kept, program.file, program.arguments);
        EXPECT_FALSE(fs::exists(goneEntry)) << program.file;
        EXPECT_FALSE(fs::exists(formerEntry)) << program.file;
        // The start must not make the removed host folder again.
        EXPECT_FALSE(fs::exists(gone)) << program.file;
        EXPECT_TRUE(fs::exists(keptEntry)) << program.file;
        // An entry that belongs to no host must keep its bytes.
        EXPECT_EQ(ReadHostFile(autostart / "editor.desktop"), unrelated) << program.file;
    }
}

TEST_F(GoneHostEntries, TheirCommandStartsNothingAndMakesNoHost) {
    const fs::path gone = MakeHost("gone host");
    // The script writes to C:\ran.txt, which is drive_c/ran.txt inside the host folder.
    WriteHostFile(gone / "drive_c" / "mark.cmd", "@echo ran> \"C:\\ran.txt\"\r\n");
    const fs::path entry = MakeLogonTask(gone, "C:\\mark.cmd");
    const std::string command = testsupport::DesktopExecCommand(ReadHostFile(entry));
    // With QUARNEL_HOST cleared, the command has only what the entry itself holds to find its
    // host.
    ScopedVariable noHost("QUARNEL_HOST", nullptr);

    // While the host is there, the entry runs its task.
    ASSERT_EQ(testsupport::ShellCommand("/bin/sh -c " + ShellSingleQuoted(command)), 0) << command;
    // Polls up to 600 times at 100 ms, 60 seconds in all, because the task may write its file
    // after the shell command has returned.
    for (int i = 0; i < 600 && ReadHostFile(gone / "drive_c" / "ran.txt").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Only the first three characters are compared, since the line end echo writes follows them.
    EXPECT_EQ(ReadHostFile(gone / "drive_c" / "ran.txt").substr(0, 3), "ran");

    fs::remove_all(gone);
    // Once the host folder is gone, the same command still exits with 0.
    EXPECT_EQ(testsupport::ShellCommand("/bin/sh -c " + ShellSingleQuoted(command)), 0) << command;
    EXPECT_FALSE(fs::exists(gone)) << command;
}

}  // namespace
