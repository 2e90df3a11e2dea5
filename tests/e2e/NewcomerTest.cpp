// What a new user does first, on a fresh host: install with the repository's
// script, start the monitor, write the README's record from bash, and see the
// alert (its balloon lines without a display).
#include <gtest/gtest.h>

#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/HostTools.h"
#include "support/ProgramRun.h"
#include "support/ScopedVariable.h"
#include "support/TempHost.h"

namespace {

namespace fs = std::filesystem;

const std::string kBalloon = "\tShell_NotifyIcon NIM_MODIFY: balloon \"Event Alert\": ";
// The README's line, typed in bash.
const std::string kReadmeRecord =
    "eventcreate.exe /L SYSTEM /T ERROR /ID 7036 /SO \"Service Control Manager\" "
    "/D \"The Print Spooler service entered the stopped state.\"";

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The user's data folder of a test: inside its host folder, never the real home's.
fs::path DataHome() { return fs::path(std::getenv("QUARNEL_HOST")) / "home data"; }

int Install() {
    const fs::path build = fs::path(QUARNEL_BIN_DIR).parent_path();
    const std::string command = "QUARNEL_BUILD_DIR=" + Quoted(build) + " XDG_DATA_HOME=" + Quoted(DataHome()) +
                                " bash " + Quoted(fs::path(QUARNEL_SOURCE_DIR) / "scripts" / "install-monitor") +
                                " >/dev/null";
    return std::system(command.c_str());
}

TEST(Newcomer, TheInstalledMonitorAlertsOnTheReadmesRecord) {
    testsupport::TempHost host;
    ASSERT_EQ(Install(), 0);
    const fs::path folder = host.HostOf(testsupport::kProgramFolder);
    for (const char* rule : {"Service Stopped.DAT", "Disk Error.DAT", "Failed Logon.DAT"})
        EXPECT_TRUE(fs::exists(folder / "Rules" / rule)) << rule;
    EXPECT_EQ(testsupport::ReadHostFile(testsupport::InstalledIni(host)), "[General]\r\nShowTrayIcon=1\r\nShowTaskBar=1\r\n");
    // Installed without their debug information.
    EXPECT_LT(fs::file_size(folder / "Quarnel.exe"), fs::file_size(fs::path(QUARNEL_BIN_DIR) / "Quarnel.exe"));

    testsupport::RunningProgram monitor(host, folder / "Quarnel.exe", "");
    ASSERT_TRUE(monitor.WaitForOutput(testsupport::kSubscribed)) << monitor.DebugOutput();
    const std::string record = "cd " + Quoted(folder) + " && ./" + kReadmeRecord + " >/dev/null";
    ASSERT_EQ(std::system(record.c_str()), 0) << record;
    EXPECT_TRUE(monitor.WaitForOutput(kBalloon, std::chrono::seconds(60))) << monitor.DebugOutput();
    const testsupport::ProgramResult ended = testsupport::StopLiveMonitor(host, monitor);
    EXPECT_FALSE(ended.killed) << ended.debugOutput;
}

// The installed programs find the Windows tools in the system folder, and
// those are the ones installed beside them: Quarnel_Stop.exe ends the monitor
// through cmd.exe /c tskill and taskkill.
TEST(Newcomer, TheInstalledProgramsRunTheToolsInstalledBesideThem) {
    testsupport::TempHost host;
    ASSERT_EQ(Install(), 0);
    const fs::path folder = host.HostOf(testsupport::kProgramFolder);
    testsupport::RunningProgram monitor(host, folder / "Quarnel.exe", "");
    ASSERT_TRUE(monitor.WaitForOutput(testsupport::kSubscribed)) << monitor.DebugOutput();
    const fs::path system = host.HostOf("C:\\Windows\\System32");
    for (const platform::HostTool& tool : platform::HostTools()) {
        std::error_code ec;
        EXPECT_EQ(fs::read_symlink(system / tool.windowsName, ec), folder / tool.executable) << tool.windowsName;
    }
    const testsupport::ProgramResult stop = testsupport::RunInstalled(host, "Quarnel_Stop.exe", "");
    EXPECT_EQ(stop.exitCode, 0) << stop.debugOutput;
    EXPECT_EQ(stop.debugOutput.find("ShellX (Failed)"), std::string::npos) << stop.debugOutput;
    EXPECT_FALSE(monitor.Wait(std::chrono::seconds(30)).killed) << monitor.DebugOutput();
}

// The words of a desktop entry's Exec line, as a launcher reads them: the
// string escapes first, then the quoting of arguments.
std::vector<std::string> ExecArguments(const std::string& value) {
    std::string text;
    for (size_t i = 0; i < value.size(); ++i) text += value[i] == '\\' && i + 1 < value.size() ? value[++i] : value[i];
    std::vector<std::string> words(1);
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') quoted = !quoted;
        else if (quoted && c == '\\' && i + 1 < text.size()) words.back() += text[++i];
        else if (!quoted && c == ' ') words.emplace_back();
        else if (c == '%' && i + 1 < text.size() && text[i + 1] == '%') words.back() += text[i++];
        else words.back() += c;
    }
    return words;
}

// The install gives the user a desktop entry and icon that start this
// host's monitor: the name the desktop shows its windows and notifications by.
TEST(Newcomer, TheInstallGivesTheDesktopAnEntryForTheProgram) {
    testsupport::TempHost host;
    const fs::path data = DataHome();
    ASSERT_EQ(Install(), 0);
    const std::string entry = testsupport::ReadHostFile(data / "applications" / "quarnel.desktop");
    for (const char* line : {"[Desktop Entry]\n", "\nType=Application\n", "\nName=Quarnel\n", "\nIcon=quarnel\n",
                             "\nStartupWMClass=Quarnel\n"})
        EXPECT_NE(entry.find(line), std::string::npos) << line << entry;
    const size_t exec = entry.find("\nExec=");
    ASSERT_NE(exec, std::string::npos) << entry;
    const std::string value = entry.substr(exec + 6, entry.find('\n', exec + 1) - exec - 6);
    const fs::path program = host.HostOf(testsupport::kProgramFolder) / "Quarnel.exe";
    EXPECT_EQ(ExecArguments(value),
              (std::vector<std::string>{"env", "QUARNEL_HOST=" + host.Folder().string(), program.string()}))
        << value;
    EXPECT_TRUE(fs::exists(data / "icons" / "hicolor" / "32x32" / "apps" / "quarnel.png"));
}

// Started where the session gives no runtime folder (a scheduled task, a
// plain shell), the program warns of nothing and leaves nothing in the
// shared temporary folder: the host gives Qt a private one.
TEST(Newcomer, WithoutARuntimeFolderTheProgramNeitherWarnsNorUsesTheSharedOne) {
    testsupport::TempHost host;
    ASSERT_EQ(Install(), 0);
    testsupport::WriteHostFile(testsupport::InstalledIni(host), "[General]\r\nShowTrayIcon=0\r\n");
    const fs::path shared = fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") / "runtime-root";
    std::error_code ec;
    const bool sharedBefore = fs::exists(shared, ec);
    const testsupport::ScopedVariable noRuntime("XDG_RUNTIME_DIR", nullptr);
    const testsupport::ProgramResult run = testsupport::RunInstalled(host, "Quarnel.exe", "");
    EXPECT_EQ(run.exitCode, 0) << run.debugOutput;
    EXPECT_EQ(run.debugOutput.find("XDG_RUNTIME_DIR"), std::string::npos) << run.debugOutput;
    EXPECT_EQ(fs::status(host.Folder() / "runtime").permissions() & fs::perms::all, fs::perms::owner_all);
    if (!sharedBefore) {
        EXPECT_FALSE(fs::exists(shared, ec));
    }
}

// A second install leaves the user's own rules and settings alone.
TEST(Newcomer, InstallingAgainKeepsTheRulesAndTheSettings) {
    testsupport::TempHost host;
    const fs::path folder = host.HostOf(testsupport::kProgramFolder);
    testsupport::WriteHostFile(folder / "Rules" / "Mine.DAT", "[LogFile]\r\nSystem=1\r\n");
    testsupport::WriteHostFile(testsupport::InstalledIni(host), "[General]\r\nShowTaskBar=0\r\n");
    ASSERT_EQ(Install(), 0);
    EXPECT_FALSE(fs::exists(folder / "Rules" / "Service Stopped.DAT"));
    EXPECT_EQ(testsupport::ReadHostFile(testsupport::InstalledIni(host)), "[General]\r\nShowTaskBar=0\r\n");
}

}  // namespace
