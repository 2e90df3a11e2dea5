// A host folder that another local user could change is not used: every
// executable and tool, run for real, refuses a host root, host.ini, drive
// root, System32 or tool folder of another user's (one line naming it, a
// non-zero exit), tightens what its user owns (umask 002, a loose existing
// root), and a second account (nobody) that swaps a host's drive and its
// cmd.exe no longer gets its script run by root.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/HostPrograms.h"
#include "support/TempHost.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadHostFile;
using testsupport::WriteHostFile;

// The uid and gid of the second account, the same 65534 that is given literally to setpriv in Run
// and in the attack. Giving a path to them makes it another user's path for root, and root's paths
// another user's for them.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

using Program = testsupport::HostProgram;
// Every test walks this whole list, so a check that holds for one program is required of all of
// them.
const std::vector<Program>& kPrograms = testsupport::EveryHostProgram();

// Root is needed for two things: to chown paths to 65534, and for setpriv to drop to that uid.
// Without both, SetUp skips every test of the fixture.
bool CanActAsSecondAccount() { return ::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) == 0; }

// Wraps text in single quotes for /bin/sh and turns each embedded quote into '\'' (close, escaped
// quote, reopen). For example, it's becomes 'it'\''s'. Run quotes a whole command a second time
// for setpriv, so each level must survive its own shell.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// lstat reports on a symlink itself rather than its target. The 07777 mask keeps the setuid,
// setgid and sticky bits, so 01777 and 0777 stay distinct. A failed lstat gives 0.
mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// exitCode stays -1 when the shell did not exit normally. errorText is everything the program
// wrote to standard error.
struct Outcome {
    int exitCode = -1;
    std::string errorText;
};

// getline drops each '\n' and adds no empty last line. So "a\n" gives one line and "" gives none,
// which lets the tests demand exactly one line of error text.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

class HostFolderGuard : public testing::Test {
protected:
    // The guard is only meaningful when another account really exists and can act, so the fixture
    // skips before it makes anything.
    void SetUp() override {
        if (!CanActAsSecondAccount()) GTEST_SKIP() << "needs root and setpriv to act as a second account (nobody)";
        // The second account reaches the folders of the test, as it reaches /tmp.
        fs::permissions(host.Folder(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                           fs::perms::others_read | fs::perms::others_exec);
        // programs holds root's installed copies of every program. victim is the host folder that
        // QUARNEL_HOST names, and each test makes it as it needs.
        programs = host.Folder() / "programs";
        Install(programs);
        victim = host.Folder() / "victim";
        // shared is sticky and open to all like /tmp, so both root and nobody can write error
        // files and the home folder there, but neither can remove the other's.
        shared = host.Folder() / "shared";
        fs::create_directories(shared);
        ::chmod(shared.c_str(), 01777);
        // As in a desktop session, so that Qt has nothing to say on standard error.
        runtime = host.Folder() / "runtime";
        // XDG_RUNTIME_DIR must be private (0700) to the user, or it would itself produce warnings
        // on standard error.
        fs::create_directories(runtime);
        ::chmod(runtime.c_str(), 0700);
    }

    // Each call puts a full set of program copies into the folder. The tool-folder and sticky
    // tests give those folders to others or open them.
    static void Install(const fs::path& folder) { testsupport::CopyHostPrograms(folder); }

    // Runs an installed program over the victim host, as root or as the second account.
    Outcome Run(const Program& program, const fs::path& folder, const std::string& umaskText = "022",
                bool asNobody = false) {
        // Each run gets a fresh numbered error file, so text from an earlier run can never satisfy
        // a later check.
        const fs::path error = shared / ("error-" + std::to_string(++runs) + ".txt");
        // umask comes first so that every folder the program makes follows it. cd / keeps relative
        // lookups out of the test's folders. XDG_CONFIG_HOME and XDG_DATA_HOME are set empty.
        // timeout ends a program that hangs after 60 s, and sends a kill 5 s later, so the test
        // cannot wait forever.
        std::string command = "umask " + umaskText + "; cd / && QUARNEL_HOST=" + Quoted(victim.string()) +
                              " HOME=" + Quoted((shared / "home").string()) + " XDG_CONFIG_HOME= XDG_DATA_HOME= XDG_RUNTIME_DIR=" + Quoted(runtime.string()) +
                              " timeout -k 5 60 " + Quoted((folder / program.file).string()) + " " +
                              program.arguments + " </dev/null >/dev/null 2>" + Quoted(error.string());
        // The whole command, umask and redirections included, is quoted once more and run by a
        // shell under uid and gid 65534 with supplementary groups cleared.
        if (asNobody)
            command = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups -- /bin/sh -c " + Quoted(command);
        // The status is decoded into the exit code. A shell that ended by a signal gives -1.
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadHostFile(error)};
    }

    // Each program ends at once with one line that names the path.
    void ExpectEveryProgramRefuses(const fs::path& named, const std::string& what) {
        for (const Program& program : kPrograms) {
            const Outcome outcome = Run(program, programs);
            EXPECT_NE(outcome.exitCode, 0) << what << ": " << program.file;
            const std::vector<std::string> lines = LinesOf(outcome.errorText);
            ASSERT_EQ(lines.size(), 1u) << what << ": " << program.file << "\n" << outcome.errorText;
            EXPECT_NE(lines[0].find("\"" + named.string() + "\""), std::string::npos)
                << what << ": " << program.file << "\n" << lines[0];
        }
    }

    // lchown changes a symlink itself rather than its target.
    void GiveToNobody(const fs::path& path) { ASSERT_EQ(::lchown(path.c_str(), kNobody, kNoGroup), 0) << path; }

    testsupport::TempHost host;
    fs::path programs, victim, shared, runtime;
    // Numbers the error files; it grows by one on every Run within a test.
    int runs = 0;
};

TEST_F(HostFolderGuard, EveryProgramRefusesWhatAnotherUserOwns) {
    struct Case {
        const char* what;
        fs::path named;  // relative to the test's folder
        std::string hostIni;
    };
    // Each case names the one path that nobody will own. For the two drive cases, host.ini maps
    // the drive to a folder outside victim. The System32 and Tasks folders are made inside victim.
    const std::vector<Case> cases = {
        {"the host root", "victim", ""},
        {"host.ini", "victim/host.ini", "[Machine]\r\nIs64Bit=1\r\n"},
        {"the root of drive C", "others-c", "[Drives]\r\nC=" + (host.Folder() / "others-c").string() + "\r\n"},
        {"a mapped drive", "others-d", "[Drives]\r\nD=" + (host.Folder() / "others-d").string() + "\r\n"},
        {"C:\\Windows\\System32", "victim/drive_c/Windows/System32", ""},
        {"the Tasks folder", "victim/Tasks", ""},
    };
    for (const Case& c : cases) {
        // victim is made fresh for each case, so ownership given in an earlier case cannot carry
        // over.
        fs::remove_all(victim);
        fs::create_directories(victim);
        if (!c.hostIni.empty()) WriteHostFile(victim / "host.ini", c.hostIni);
        const fs::path named = host.Folder() / c.named;
        // The host.ini case names a file that was already written on the line above, so only its
        // folder is made. Every other case names a folder.
        fs::create_directories(named.extension() == ".ini" ? named.parent_path() : named);
        GiveToNobody(named);
        ExpectEveryProgramRefuses(named, c.what);
        // others-c and others-d lie outside victim, so the next case's remove_all of victim would
        // not clear them.
        fs::remove_all(named);
    }
}

TEST_F(HostFolderGuard, EveryProgramRefusesAToolFolderOfAnotherUser) {
    // Only the folder itself goes to nobody. The program files installed in it stay root's, so the
    // refusal depends on the folder alone.
    const fs::path others = host.Folder() / "others-programs";
    Install(others);
    GiveToNobody(others);
    for (const Program& program : kPrograms) {
        const Outcome outcome = Run(program, others);
        EXPECT_NE(outcome.exitCode, 0) << program.file;
        const std::vector<std::string> lines = LinesOf(outcome.errorText);
        ASSERT_EQ(lines.size(), 1u) << program.file << "\n" << outcome.errorText;
        EXPECT_NE(lines[0].find("\"" + others.string() + "\""), std::string::npos) << lines[0];
    }
}

// For the second account root's folders are sound, unless another may write them.
TEST_F(HostFolderGuard, RootsFoldersServeAnotherUserUnlessTheyAreOpenToAll) {
    // A program that reads the host, including its drive mapping, and exits 0 when nothing is
    // refused.
    const Program schtasks{"schtasks.exe", "/query"};
    fs::create_directories(victim);
    const fs::path drive = host.Folder() / "roots-d";
    fs::create_directories(drive);
    WriteHostFile(victim / "host.ini", "[Drives]\r\nD=" + drive.string() + "\r\n");
    // victim, its host.ini and the home folder become nobody's, so the host is the second
    // account's own. Drive D stays root's. The home folder is made before its chown; repeating
    // create_directories on later passes changes nothing.
    for (const fs::path& path : {victim, victim / "host.ini", shared / "home"}) {
        fs::create_directories(shared / "home");
        ASSERT_EQ(::chown(path.c_str(), kNobody, kNoGroup), 0);
    }
    // Root's drive folder, written by no one but root, is accepted for nobody: no refusal and a 0
    // exit.
    const Outcome sound = Run(schtasks, programs, "022", true);
    EXPECT_EQ(sound.exitCode, 0) << sound.errorText;
    EXPECT_EQ(sound.errorText.find("Refused"), std::string::npos) << sound.errorText;

    ::chmod(drive.c_str(), 0777);
    const Outcome open = Run(schtasks, programs, "022", true);
    EXPECT_NE(open.exitCode, 0);
    // The whole error text must be exactly this single line, naming the drive folder.
    EXPECT_EQ(LinesOf(open.errorText), std::vector<std::string>{"Refused: \"" + drive.string() +
                                                                 "\" is writable by another user; the host folder is "
                                                                 "not used."});
    // The program runs as nobody and must not change root's folder. Its mode must still be the
    // 0777 set by the test.
    EXPECT_EQ(ModeOf(drive), 0777u) << "root's folder is not the second account's to change";
}

// programs is opened to 0777 before each run and again after it, so every program and both host
// variants start from a loose tool folder.
TEST_F(HostFolderGuard, WhatTheUserOwnsLosesGroupAndOtherWrite) {
    ::chmod(programs.c_str(), 0777);
    for (const Program& program : kPrograms) {
        // A host made under umask 002, and a loose one that is there already.
        for (bool existing : {false, true}) {
            fs::remove_all(victim);
            // In the existing case the loose host is root's own: a 0777 folder and a 0666
            // host.ini. The program must tighten them rather than refuse.
            if (existing) {
                fs::create_directories(victim);
                ::chmod(victim.c_str(), 0777);
                WriteHostFile(victim / "host.ini", "[Machine]\r\nIs64Bit=1\r\n");
                ::chmod((victim / "host.ini").c_str(), 0666);
            }
            // Under umask 002, folders the program makes would be group-writable unless it sets
            // their modes itself.
            const Outcome outcome = Run(program, programs, "002");
            EXPECT_EQ(outcome.errorText.find("Refused"), std::string::npos) << program.file << outcome.errorText;
            // The host folders the program is expected to have made, plus the tool folder. The
            // ASSERT on existence stops the test before modes are checked on paths that do not
            // exist.
            std::vector<fs::path> tight = {victim, victim / "drive_c", victim / "drive_c" / "Windows",
                                           victim / "drive_c" / "Windows" / "System32", programs};
            if (existing) tight.push_back(victim / "host.ini");
            for (const fs::path& path : tight) {
                ASSERT_TRUE(fs::exists(path)) << program.file << ": " << path;
                // 022 is the group and other write bits. Either one left set fails the check, and
                // the message prints the mode in octal.
                EXPECT_EQ(ModeOf(path) & 022, 0u) << program.file << (existing ? " (existing)" : "") << ": " << path
                                                  << " has mode " << std::oct << ModeOf(path);
            }
            ::chmod(programs.c_str(), 0777);
        }
    }
}

// A folder open to all on purpose (sticky, as /tmp) is not closed for
// everybody else: a drive or tool folder there is refused and keeps its mode.
TEST_F(HostFolderGuard, AStickyFolderIsRefusedAndLeftOpen) {
    const fs::path sticky = host.Folder() / "sticky";
    fs::create_directories(sticky);
    ::chmod(sticky.c_str(), 01777);
    fs::create_directories(victim);
    WriteHostFile(victim / "host.ini", "[Drives]\r\nD=" + sticky.string() + "\r\n");
    // The drive folder is sticky and open to all, so it is refused even though root owns it.
    const Outcome drive = Run({"schtasks.exe", "/query"}, programs);
    EXPECT_NE(drive.exitCode, 0);
    EXPECT_NE(drive.errorText.find("\"" + sticky.string() + "\" is writable by another user"), std::string::npos)
        << drive.errorText;
    // A refused folder keeps its mode. 01777 shows it was not tightened for the others who use it.
    EXPECT_EQ(ModeOf(sticky), 01777u);

    // Without host.ini the drive mapping is gone, so the second run can only be refused over the
    // tool folder.
    fs::remove(victim / "host.ini");
    Install(sticky);
    const Outcome tools = Run({"schtasks.exe", "/query"}, sticky);
    EXPECT_NE(tools.exitCode, 0);
    EXPECT_NE(tools.errorText.find("\"" + sticky.string() + "\""), std::string::npos) << tools.errorText;
    EXPECT_EQ(ModeOf(sticky), 01777u);
}

// The attack: a root whose host folder is open to all. The second account
// maps drive C to a folder of its own and keeps swapping that drive's
// cmd.exe for its script; root's stop program runs cmd.exe.
TEST_F(HostFolderGuard, AnotherUsersDriveAndCmdNeverRunAsRoot) {
    // The host folder is root's but open to all, so nobody can put a host.ini of its own into it.
    fs::create_directories(victim);
    ::chmod(victim.c_str(), 0777);
    const fs::path stop = shared / "stop";
    const fs::path marker = shared / "ran-as.txt";
    const fs::path theirs = shared / "theirs";
    // The script appends the uid it runs as to the marker file. A run as root adds a line "0".
    const std::string script = "#!/bin/sh\nid -u >> " + Quoted(marker.string()) + "\n";
    // Run as nobody, this shell makes a drive folder of its own and writes the script. It writes
    // host.ini in shared and mv's it into victim, so the file appears in one step. Then, until the
    // stop file exists, it keeps copying the script to cmd.new and renaming it over cmd.exe.
    const std::string attack =
        "mkdir -p " + Quoted((theirs / "Windows" / "System32").string()) + " && printf '%s' " + Quoted(script) +
        " > " + Quoted((theirs / "script").string()) + " && chmod 755 " + Quoted((theirs / "script").string()) +
        " && printf '[Drives]\\r\\nC=%s\\r\\n' " + Quoted(theirs.string()) + " > " +
        Quoted((shared / "host.ini").string()) + " && mv -f " + Quoted((shared / "host.ini").string()) + " " +
        Quoted((victim / "host.ini").string()) + " && while [ ! -e " + Quoted(stop.string()) + " ]; do cp " +
        Quoted((theirs / "script").string()) + " " + Quoted((theirs / "Windows" / "System32" / "cmd.new").string()) +
        " 2>/dev/null; mv -f " + Quoted((theirs / "Windows" / "System32" / "cmd.new").string()) + " " +
        Quoted((theirs / "Windows" / "System32" / "cmd.exe").string()) + " 2>/dev/null; done";
    // The child runs the loop as nobody through setpriv. If execl fails it exits 127, and host.ini
    // never appears.
    const pid_t swapper = ::fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
        ::execl("/usr/bin/setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", "/bin/sh",
                "-c", attack.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Waits up to 600 × 50 ms = 30 s for nobody's host.ini.
    for (int i = 0; i < 600 && !fs::exists(victim / "host.ini"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(victim / "host.ini")) << "the second account did not write host.ini";

    // 40 runs as root. A run counts as refused only if it exits non-zero and its error text names
    // host.ini.
    int refused = 0;
    for (int round = 0; round < 40; ++round) {
        const Outcome outcome = Run({"Quarnel_Stop.exe", ""}, programs);
        if (outcome.exitCode != 0 && outcome.errorText.find("host.ini") != std::string::npos) ++refused;
    }
    // The stop file ends the loop in the child, and waitpid reaps it before the marker is read.
    WriteHostFile(stop, "");
    int status = 0;
    ::waitpid(swapper, &status, 0);
    const std::vector<std::string> runs = LinesOf(ReadHostFile(marker));
    // Any "0" line means the swapped cmd.exe ran with root's uid.
    EXPECT_EQ(std::count(runs.begin(), runs.end(), "0"), 0) << "the second account's script ran as root";
    // Every one of the 40 runs must be refused.
    EXPECT_EQ(refused, 40);
}

}  // namespace
