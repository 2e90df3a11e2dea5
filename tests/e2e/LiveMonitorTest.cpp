// The live monitor end to end: the installed Quarnel.exe started without a
// switch, records written by the real eventcreate.exe, alerts as balloon
// requests, and the program's own record ending it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/api/ProfileIni.h"
#include "platform/api/Process.h"
#include "support/ProgramRun.h"
#include "support/TempHost.h"
#include "support/EventCreateRun.h"
#include "support/RuleFile.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ProgramResult;
using testsupport::RunningProgram;

// StartMonitor waits for this line before it returns, so every record the tests write comes after
// the monitor has subscribed and none is missed.
const std::string kSubscribed = testsupport::kSubscribed;
// Only the start of the balloon line is matched; the balloon's text follows the colon and differs
// from record to record.
const std::string kBalloon = "\tShell_NotifyIcon NIM_MODIFY: balloon \"Event Alert\": ";
const std::string kIconRemoved = "\tShell_NotifyIcon NIM_DELETE: ";

// Counts non-overlapping matches: the search resumes just past each match, so "aa" is found twice
// in "aaaaa".
int Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++count;
    return count;
}

class LiveMonitor : public testing::Test {
protected:
    // Tray icon and task bar are switched on so that a match shows a balloon;
    // WithoutBalloonsMatchingStillRuns turns ShowTaskBar off again before it starts the monitor.
    void SetUp() override {
        programFolder_ = testsupport::InstallProgram(host_);
        Setting("General", "ShowTrayIcon", "1");
        Setting("General", "ShowTaskBar", "1");
        testsupport::WriteSpoolerRule(programFolder_ / "Rules");
    }

    void Setting(const std::string& section, const std::string& key, const std::string& value) {
        platform::WriteIniValue(testsupport::InstalledIni(host_), section, key, value);
    }

    // Runs the installed eventcreate.exe as a program of the machine.
    void EventCreate(const std::string& arguments) {
        // A failed ASSERT in this helper returns only from the helper, so the test carries on with
        // the record unwritten.
        ASSERT_EQ(testsupport::RunInstalledEventCreate(arguments), 0u) << arguments;
    }

    // EXPECT rather than ASSERT: the monitor is handed back even when the subscribed line never
    // came, so the test still owns and ends the process.
    std::unique_ptr<RunningProgram> StartMonitor() {
        auto monitor = std::make_unique<RunningProgram>(host_, programFolder_ / "Quarnel.exe", "");
        EXPECT_TRUE(monitor->WaitForOutput(kSubscribed)) << monitor->DebugOutput();
        return monitor;
    }

    testsupport::TempHost host_;
    fs::path programFolder_;
};

// Only the 7036 record gets a balloon: the 7040 record is written while the monitor runs, yet the
// single DoAction count shows it was not acted on, and the Application record from source Quarnel
// ends the program with exit code 0.
TEST_F(LiveMonitor, AlertsForWantedRecordsAndEndsOnItsOwnRecord) {
    auto monitor = StartMonitor();
    EventCreate("/L SYSTEM /T ERROR /ID 7036 /SO \"Service Control Manager\" /D \"The Print Spooler service entered the stopped state.\"");
    ASSERT_TRUE(monitor->WaitForOutput(kBalloon)) << monitor->DebugOutput();
    EventCreate("/L SYSTEM /T ERROR /ID 7040 /SO \"Service Control Manager\" /D \"The start type of the spooler changed.\"");
    EventCreate("/L APPLICATION /T INFORMATION /ID 1 /SO Quarnel /D \"Stop.\"");
    const ProgramResult result = monitor->Wait(std::chrono::seconds(60));
    EXPECT_FALSE(result.killed) << result.debugOutput;
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(Count(result.debugOutput, "\tDoAction Initiated\n"), 1) << result.debugOutput;
    EXPECT_EQ(Count(result.debugOutput, "\tShowing balloon...\n"), 1) << result.debugOutput;
    // The debug output shows the alert text with each line break written out as the four
    // characters \r\n.
    EXPECT_NE(result.debugOutput.find("Event Log: System\\r\\nEvent Type: Error\\r\\nEvent ID: 7036\\r\\n"
                                      "Source Name: Service Control Manager\\r\\nMessage: The Print Spooler service "
                                      "entered the stopped state.\\r\\n"),
              std::string::npos)
        << result.debugOutput;
    // The icon is taken down on the way out, after the stop record.
    EXPECT_NE(result.debugOutput.find(kIconRemoved), std::string::npos) << result.debugOutput;
}

// This rule matches every Information record of the System log, so the lower-case "quarnel" record
// is acted on like any other and the monitor keeps running. The "Quarnel" record then ends it from
// the System log too. The DoAction count of 1 shows that the stopping record, though the rule
// matches it, is not acted on.
TEST_F(LiveMonitor, OnlyTheOwnSourceInItsOwnLetterCaseEndsIt) {
    testsupport::WriteHostFile(programFolder_ / "Rules" / "Any System.DAT",
                               "[LogFile]\r\nSystem=1\r\n[EventType]\r\nInfo=1\r\n");
    auto monitor = StartMonitor();
    EventCreate("/L SYSTEM /T INFORMATION /ID 5 /SO quarnel /D \"Not the stop signal.\"");
    ASSERT_TRUE(monitor->WaitForOutput("\tDoAction Initiated\n")) << monitor->DebugOutput();
    EXPECT_TRUE(monitor->IsRunning());
    EventCreate("/L SYSTEM /T INFORMATION /ID 5 /SO Quarnel /D \"The stop signal in another log.\"");
    const ProgramResult result = monitor->Wait(std::chrono::seconds(60));
    EXPECT_FALSE(result.killed) << result.debugOutput;
    EXPECT_EQ(Count(result.debugOutput, "\tDoAction Initiated\n"), 1) << result.debugOutput;
}

// The second copy exits 0 without adding a tray icon, while the first keeps running and is ended
// normally afterwards.
TEST_F(LiveMonitor, ASecondCopyEndsAtOnce) {
    auto monitor = StartMonitor();
    const ProgramResult second = testsupport::RunInstalled(host_, "Quarnel.exe", "", std::chrono::seconds(60));
    EXPECT_FALSE(second.killed) << second.debugOutput;
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.debugOutput.find(testsupport::kTrayIconAdded), std::string::npos) << second.debugOutput;
    EXPECT_TRUE(monitor->IsRunning());
    EXPECT_FALSE(testsupport::StopLiveMonitor(host_, *monitor).killed);
}

// With ShowTaskBar at 0 a match still reaches DoAction, but no balloon is shown.
TEST_F(LiveMonitor, WithoutBalloonsMatchingStillRuns) {
    Setting("General", "ShowTaskBar", "0");
    auto monitor = StartMonitor();
    EventCreate("/L SYSTEM /T ERROR /ID 7036 /SO \"Service Control Manager\" /D \"Spooler stopped.\"");
    ASSERT_TRUE(monitor->WaitForOutput("\tDoAction Initiated\n")) << monitor->DebugOutput();
    const ProgramResult result = testsupport::StopLiveMonitor(host_, *monitor);
    EXPECT_EQ(result.debugOutput.find("Showing balloon..."), std::string::npos) << result.debugOutput;
}

}  // namespace
