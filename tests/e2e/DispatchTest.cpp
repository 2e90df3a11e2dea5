// The command-line dispatch of the real Quarnel.exe, installed into a fresh
// host and run as a program of that machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/api/ProfileIni.h"
#include "platform/tools/SchedulerTool.h"
#include "support/ParamName.h"
#include "support/ProgramRun.h"
#include "support/TempHost.h"
#include "platform/host/Text.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ProgramResult;

// The normal start with the tray icon switched on ends by loading the monitor window.
const std::string kNormalStart = testsupport::kTrayIconAdded;
// The form name right before the loaded marker tells the two configuration windows apart; the
// check in the safe-mode test relies on the safe-mode line not containing this one.
const std::string kConfigWindow = std::string("frmConfig") + testsupport::kConfigWindowLoaded;
const std::string kSafeModeWindow = std::string("frmConfig2") + testsupport::kConfigWindowLoaded;
// Without a display the password window is logged and closed as its close box would: refused.
const std::string kPasswordWindow = "(frmPassword) without a display";
// Without a display the first-run window is logged and closed as its close box would.
const std::string kClientWindow = "First Run Config\" (frmClientInfo) without a display";
// The same modal download window marks both the /cloudupdate dispatch and, in the installer tests,
// the point where the cloud update ran.
const std::string kCloudWindow = "ShowModal \"Downloading configuration\" (frmFTPDL)";
// The removal deletes the start-at-log-on value of earlier Windows among its first steps.
const std::string kRemoval = "- Passed Key: HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// Logged only when the installer takes the snapshot of installed applications; the installer tests
// check both its place after the unpack and its absence.
const std::string kSnapshot = "modDHM\\SaveAppsSnapshot: ";
// Without mail settings the heartbeat says so in a message box, logged without a display.
const std::string kHeartbeat = ": You must configure an email account before you can send email! -> ";
// The archives here are not zip archives: an unpack falls back to 7-Zip, which says so.
const std::string kExtractRules = "modUnzip\\UnzipWith7z:  Initiated due to Internal Unzip Failure.";

// A plain substring search over the whole output, not anchored to a line, so a marker may sit
// anywhere in a longer log line.
bool Has(const std::string& output, const std::string& text) { return output.find(text) != std::string::npos; }

// Each test gets a fresh host from its own TempHost with the program installed into it by SetUp,
// so settings and rule files written by one test never reach another.
class QuarnelRun : public testing::Test {
protected:
    void SetUp() override { programFolder_ = testsupport::InstallProgram(host_); }

    // Runs the installed program to its end; killed means it did not end in time, which fails the
    // test but still returns the result for further checks.
    ProgramResult Run(const std::string& commandLine) {
        ProgramResult result = testsupport::RunInstalled(host_, "Quarnel.exe", commandLine);
        EXPECT_FALSE(result.killed) << "\"" << commandLine << "\" did not end:\n" << result.debugOutput;
        // The removal's StopMonitor.cmd may end the removing process before it ends itself.
        const bool mayBeEndedByItsScript = platform::TextLower(commandLine) == "/uninstaller";
        // The exit code is checked only for runs that opened neither the history view nor a
        // configuration window and that are not the removal; lowercasing makes "/UNINSTALLER"
        // exempt too, but not "-uninstaller".
        if (!result.historyView && !result.configWindow && !mayBeEndedByItsScript) {
            EXPECT_EQ(result.exitCode, 0) << "\"" << commandLine << "\":\n" << result.debugOutput;
        }
        return result;
    }

    // Writes straight into the installed INI before a run, which is how each test shapes what the
    // program finds at start.
    void SetSetting(const std::string& section, const std::string& key, const std::string& value) {
        platform::WriteIniValue(testsupport::InstalledIni(host_), section, key, value);
    }

    std::optional<std::string> Setting(const std::string& section, const std::string& key) {
        return platform::ReadIniValue(testsupport::InstalledIni(host_), section, key);
    }

    testsupport::TempHost host_;
    fs::path programFolder_;
};

// The command line stays a C string so the tables can hold literals; the expected line is searched
// as a substring of the debug output.
struct DispatchCase {
    const char* commandLine;
    std::string expectedLine;
};

// Lets gtest print a case as its quoted command line in failure messages instead of dumping the
// struct's bytes.
void PrintTo(const DispatchCase& c, std::ostream* out) { *out << '"' << c.commandLine << '"'; }

class DispatchTable : public QuarnelRun, public testing::WithParamInterface<DispatchCase> {};

// A case that does not expect the normal start must also not reach it, so a switch that runs its
// task and then falls through to the monitor window still fails.
TEST_P(DispatchTable, RunsTheTaskTheLineNames) {
    const DispatchCase& c = GetParam();
    const ProgramResult result = Run(c.commandLine);
    EXPECT_TRUE(Has(result.debugOutput, c.expectedLine))
        << "\"" << c.commandLine << "\" should write " << c.expectedLine << "\n" << result.debugOutput;
    // Cases that expect the normal start are exempt, since for them the marker is the expected
    // line itself.
    if (c.expectedLine != kNormalStart) {
        EXPECT_FALSE(Has(result.debugOutput, kNormalStart)) << "\"" << c.commandLine << "\"\n" << result.debugOutput;
    }
}

// One case per recognised switch, each paired with the first line that proves its task ran.
INSTANTIATE_TEST_SUITE_P(
    Switches, DispatchTable,
    testing::Values(DispatchCase{"/configonly", kConfigWindow}, DispatchCase{"/config", kConfigWindow},
                    DispatchCase{"/configsafe", kSafeModeWindow},
                    DispatchCase{"/showform", kNormalStart},
                    DispatchCase{"/uninstaller", kRemoval}, DispatchCase{"/cloudupdate", kCloudWindow},
                    DispatchCase{"/heartbeat", kHeartbeat}),
    testsupport::CommandLineParamName());

// A leading dash and mixed letter case select the same task as the lowercase slash form.
INSTANTIATE_TEST_SUITE_P(
    DashAndLetterCase, DispatchTable,
    testing::Values(DispatchCase{"-Config", kConfigWindow}, DispatchCase{"-HeartBeat", kHeartbeat}), testsupport::CommandLineParamName());

// Every line here ends in the normal start: /startup, the updaterules variants, a trailing space,
// two switches, a quoted switch and a switch with an extra word.
INSTANTIATE_TEST_SUITE_P(
    NoSwitch, DispatchTable,
    testing::Values(DispatchCase{"", kNormalStart}, DispatchCase{"/startup", kNormalStart},
                    DispatchCase{"/updaterules4", kNormalStart}, DispatchCase{"/updaterules", kNormalStart},
                    DispatchCase{"/updaterules2 ", kNormalStart}, DispatchCase{"-UpdateRules2 ", kNormalStart},
                    DispatchCase{"/config /showform", kNormalStart}, DispatchCase{"\"/config\"", kNormalStart},
                    DispatchCase{"/heartbeat extra", kNormalStart}),
    testsupport::CommandLineParamName());

// Before anything else: an empty line, the date and time with the version,
// and a rule of 40 dashes.
TEST_F(QuarnelRun, StartsItsDebugOutputWithTheVersionLine) {
    // The run used is /heartbeat, which ends quickly without a window; the header alone is
    // checked.
    const ProgramResult result = Run("/heartbeat");
    // Anchored at the start of the output: each line opens with a tab, the version has two or
    // three numeric parts with an optional trailing space, so "v1.0" and "v1.0.3 " both match.
    EXPECT_TRUE(std::regex_search(result.debugOutput,
                                  std::regex("^\t\n\t[^\n]+ - Starting Quarnel   v[0-9]+\\.[0-9]+(\\.[0-9]+)? ?\n\t-{40}\n")))
        << result.debugOutput;
}

// /configsafe stores UseSafeModeConfig=1, after which a plain /config opens frmConfig2 instead of
// frmConfig and leaves the setting at 1.
TEST_F(QuarnelRun, ConfigSafeLeavesSafeModeOnForLaterConfigRuns) {
    Run("/configsafe");
    EXPECT_EQ(Setting("General", "UseSafeModeConfig"), "1");
    const ProgramResult later = Run("/config");
    EXPECT_TRUE(Has(later.debugOutput, kSafeModeWindow)) << later.debugOutput;
    EXPECT_FALSE(Has(later.debugOutput, kConfigWindow)) << later.debugOutput;
    EXPECT_EQ(Setting("General", "UseSafeModeConfig"), "1");
}

// Uses the dash and uppercase form and checks that only UseSafeModeConfig changes while unrelated
// keys in two sections keep their values.
TEST_F(QuarnelRun, ConfigSafeKeepsTheOtherSettings) {
    SetSetting("General", "ShowTrayIcon", "0");
    SetSetting("Heartbeat", "ReportNewlyInstalledApps", "1");
    Run("-CONFIGSAFE");
    EXPECT_EQ(Setting("General", "UseSafeModeConfig"), "1");
    EXPECT_EQ(Setting("General", "ShowTrayIcon"), "0");
    EXPECT_EQ(Setting("Heartbeat", "ReportNewlyInstalledApps"), "1");
}

// Without its window no password can be given, so nothing opens.
TEST_F(QuarnelRun, PasswordProtectedConfigurationOpensNothingWithoutAPassword) {
    SetSetting("General", "PasswordProtectConfig", "1");
    // All three configuration switches must stop at the password window; neither configuration
    // window may load for any of them.
    for (const char* line : {"/configonly", "/config", "/configsafe"}) {
        const ProgramResult result = Run(line);
        EXPECT_TRUE(Has(result.debugOutput, kPasswordWindow)) << line << "\n" << result.debugOutput;
        EXPECT_FALSE(Has(result.debugOutput, kConfigWindow)) << line << "\n" << result.debugOutput;
        EXPECT_FALSE(Has(result.debugOutput, kSafeModeWindow)) << line << "\n" << result.debugOutput;
    }
    // The safe-mode switch is written before the password is asked for.
    EXPECT_EQ(Setting("General", "UseSafeModeConfig"), "1");
}

// ClientPrompt makes the first-run window come before the cloud download, and with the cloud
// update the local Rules.zip is removed without being unpacked.
TEST_F(QuarnelRun, InstallerWithCloudUpdateSkipsTheLocalRulesArchive) {
    SetSetting("General", "ClientPrompt", "1");
    SetSetting("Nimbrel", "UpdateAfterInstall", "1");
    SetSetting("ScheduledTasks", "HeartbeatInst", "1");
    SetSetting("ScheduledTasks", "HeartbeatTime", "08:00:00");
    testsupport::WriteHostFile(programFolder_ / "Rules.zip", "local rules");
    const ProgramResult result = Run("/installer");
    const std::size_t client = result.debugOutput.find(kClientWindow);
    const std::size_t cloud = result.debugOutput.find(kCloudWindow);
    ASSERT_NE(client, std::string::npos) << result.debugOutput;
    ASSERT_NE(cloud, std::string::npos) << result.debugOutput;
    EXPECT_LT(client, cloud);
    EXPECT_FALSE(Has(result.debugOutput, kExtractRules)) << result.debugOutput;
    // HeartbeatInst is 1 here, yet no heartbeat task exists after the run.
    EXPECT_FALSE(platform::FindScheduledTask("Quarnel Heartbeat")) << "the cloud update makes the tasks itself";
    EXPECT_FALSE(fs::exists(programFolder_ / "Rules.zip"));
}

// Without ClientPrompt or cloud update, the installer unpacks Rules.zip, creates the heartbeat
// task and then, with ReportNewlyInstalledApps set, takes the snapshot after the unpack.
TEST_F(QuarnelRun, InstallerUnpacksRulesThenSchedulesThenTakesTheSnapshot) {
    SetSetting("Heartbeat", "ReportNewlyInstalledApps", "1");
    SetSetting("ScheduledTasks", "HeartbeatInst", "1");
    SetSetting("ScheduledTasks", "HeartbeatTime", "08:00:00");
    testsupport::WriteHostFile(programFolder_ / "Rules.zip", "local rules");
    const ProgramResult result = Run("/installer");
    const std::size_t extract = result.debugOutput.find(kExtractRules);
    const std::size_t snapshot = result.debugOutput.find(kSnapshot);
    ASSERT_NE(extract, std::string::npos) << result.debugOutput;
    ASSERT_NE(snapshot, std::string::npos) << result.debugOutput;
    EXPECT_LT(extract, snapshot);
    EXPECT_TRUE(platform::FindScheduledTask("Quarnel Heartbeat")) << result.debugOutput;
    // The rules archive is unpacked beside the rules first, and the rules stay when it cannot be.
    EXPECT_TRUE(Has(result.debugOutput, "sDirToExtractTo - C:\\Program Files\\Quarnel\\Rules_new\\")) << result.debugOutput;
    // The archive's content is not a zip, so the unpack fails; the rules are kept and, as checked
    // below, Rules.zip stays in the program folder.
    EXPECT_TRUE(Has(result.debugOutput, "Rules.zip could not be unpacked; the rules stay as they were")) << result.debugOutput;
    EXPECT_FALSE(Has(result.debugOutput, kClientWindow)) << result.debugOutput;
    EXPECT_TRUE(fs::exists(programFolder_ / "Rules.zip"));
}

// With no Rules.zip and ReportNewlyInstalledApps unset, neither the unpack nor the snapshot
// happens, but the task is still created.
TEST_F(QuarnelRun, InstallerWithoutRulesArchiveOnlySchedules) {
    SetSetting("ScheduledTasks", "HeartbeatInst", "1");
    SetSetting("ScheduledTasks", "HeartbeatTime", "08:00:00");
    const ProgramResult result = Run("/installer");
    EXPECT_FALSE(Has(result.debugOutput, kExtractRules)) << result.debugOutput;
    EXPECT_TRUE(platform::FindScheduledTask("Quarnel Heartbeat")) << result.debugOutput;
    EXPECT_FALSE(Has(result.debugOutput, kSnapshot)) << result.debugOutput;
}

// Both old archives are gone after the run, and the stale Rules.zip is not unpacked.
TEST_F(QuarnelRun, CloudUpdateRemovesOldArchivesBeforeAndAfter) {
    testsupport::WriteHostFile(programFolder_ / "Rules.zip", "old rules");
    testsupport::WriteHostFile(programFolder_ / "QuarnelConfig.zip", "old config");
    const ProgramResult result = Run("/cloudupdate");
    EXPECT_TRUE(Has(result.debugOutput, kCloudWindow)) << result.debugOutput;
    EXPECT_FALSE(Has(result.debugOutput, kExtractRules)) << result.debugOutput;
    EXPECT_FALSE(fs::exists(programFolder_ / "Rules.zip"));
    EXPECT_FALSE(fs::exists(programFolder_ / "QuarnelConfig.zip"));
}

// A second copy of the monitor: /bin/sleep under the monitor's image name,
// installed in another folder of the same machine.
class WithRunningCopy : public QuarnelRun {
protected:
    // The copy sleeps 300 seconds, long enough to outlast the run under test; it runs only as long
    // as the returned object lives.
    std::unique_ptr<testsupport::RunningProgram> StartSleepingCopy(const testsupport::TempHost& machine) {
        const fs::path copy = machine.HostOf("C:\\Other Copy\\Quarnel.exe");
        fs::create_directories(copy.parent_path());
        fs::copy_file("/bin/sleep", copy, fs::copy_options::overwrite_existing);
        return std::make_unique<testsupport::RunningProgram>(machine, copy, "300");
    }
};

// Both the empty line and /startup end without the normal start and without a message box while
// the copy runs.
TEST_F(WithRunningCopy, NoSwitchEndsAtOnceWhenAnotherCopyRuns) {
    auto copy = StartSleepingCopy(host_);
    for (const char* line : {"", "/startup"}) {
        const ProgramResult result = Run(line);
        EXPECT_FALSE(Has(result.debugOutput, kNormalStart)) << "\"" << line << "\"\n" << result.debugOutput;
        EXPECT_FALSE(Has(result.debugOutput, "MsgBox")) << result.debugOutput;
    }
}

// /showform starts the monitor window even though a copy of the monitor is already running.
TEST_F(WithRunningCopy, ShowFormStartsEvenWhenAnotherCopyRuns) {
    auto copy = StartSleepingCopy(host_);
    const ProgramResult result = Run("/showform");
    EXPECT_TRUE(Has(result.debugOutput, kNormalStart)) << result.debugOutput;
}

// The sleeping copy runs in a second TempHost, so the run on this test's host still reaches the
// normal start.
TEST_F(WithRunningCopy, ACopyOnAnotherMachineDoesNotCount) {
    testsupport::TempHost otherMachine;
    auto copy = StartSleepingCopy(otherMachine);
    const ProgramResult result = Run("");
    EXPECT_TRUE(Has(result.debugOutput, kNormalStart)) << result.debugOutput;
}

}  // namespace
