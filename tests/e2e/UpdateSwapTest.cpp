// The self-update's swap with the installed programs against a local HTTPS
// site named as the update host: the weekly task's Quarnel_Stop.exe
// "/updatesilent" killed with SIGKILL at random moments, round after round,
// never leaves the folder without Quarnel.exe and Quarnel_Stop.exe, and the
// next start of either program finishes or rolls back what it left, after
// which Quarnel.exe starts and alerts; a swap left part way is finished by
// either program's start; and an archive left from an earlier run is not
// installed when the program download fails.
#include <gtest/gtest.h>

#include <strings.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/api/Process.h"
#include "platform/api/ProfileIni.h"
#include "platform/api/Program.h"
#include "support/EventCreateRun.h"
#include "support/InterruptedSwap.h"
#include "support/ProgramRun.h"
#include "support/RuleFile.h"
#include "support/TempHost.h"
#include "support/UpdateSite.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testsupport::ProgramResult;
using testsupport::ReadHostFile;
using testsupport::RunningProgram;

const std::string kBalloon = "\tShell_NotifyIcon NIM_MODIFY: balloon \"Event Alert\": ";
const std::string kRoundMark = "\n#round ";
const char* const kSpoolerStopped =
    "/L SYSTEM /T ERROR /ID 7036 /SO \"Service Control Manager\" /D \"The Print Spooler service entered the stopped state.\"";

std::string NewerVersion() {
    return std::to_string(vb::App::Major()) + "." + std::to_string(vb::App::Minor()) + "." +
           std::to_string(vb::App::Revision() + 1);
}

// The round a program file was published in: the text after its last mark
// ("" for the programs installed at first).
std::string RoundOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) return "missing";
    const std::streamoff tail = std::min<std::streamoff>(size, 64);
    std::string end(static_cast<std::size_t>(tail), '\0');
    in.seekg(size - tail);
    in.read(end.data(), tail);
    const std::size_t mark = end.rfind(kRoundMark);
    if (mark == std::string::npos) return "";
    std::string round = end.substr(mark + kRoundMark.size());
    while (!round.empty() && round.back() == '\n') round.pop_back();
    return round;
}

bool IsRunnable(const fs::path& file) { return fs::is_regular_file(file) && ::access(file.c_str(), X_OK) == 0; }

class UpdateSwap : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(site_.Ready());
        programFolder_ = testsupport::InstallProgram(host_);
        testsupport::WriteStandInProgram(programFolder_ / "QuarnelControl.exe", "QuarnelControl.exe", Log());
        testsupport::WriteStandInProgram(programFolder_ / "QuarnelService.exe", "QuarnelService.exe", Log());
        Setting("General", "ShowTrayIcon", "1");
        Setting("General", "ShowTaskBar", "1");
        testsupport::WriteSpoolerRule(programFolder_ / "Rules");
    }

    fs::path Log() const { return host_.Folder() / "started.log"; }

    void Setting(const std::string& section, const std::string& key, const std::string& value) {
        platform::WriteIniValue(testsupport::InstalledIni(host_), section, key, value);
    }

    // The installed programs with a mark of the round, and a notes file
    // naming it: the archive's bytes.
    std::string PublishRound(const std::string& round) {
        const std::string mark = kRoundMark + round + "\n";
        return site_.PublishArchive("/files/" + round + ".zip",
                             {{"Quarnel.exe", ReadHostFile(fs::path(QUARNEL_BIN_DIR) / "Quarnel.exe") + mark},
                              {"Quarnel_Stop.exe", ReadHostFile(fs::path(QUARNEL_BIN_DIR) / "Quarnel_Stop.exe") + mark},
                              {"Docs/Notes.txt", round}});
    }

    std::string NotesRound() const {
        const fs::path notes = programFolder_ / "Docs" / "Notes.txt";
        return fs::exists(notes) ? ReadHostFile(notes) : "";
    }

    // Every program of the program folder, and what they start while they
    // are ended (the site's server runs on).
    void KillEveryProgram() {
        const std::string folder = testsupport::kProgramFolder;
        for (int pass = 0; pass < 100; ++pass) {
            bool found = false;
            for (const platform::ProcessInfo& process : platform::ListProcesses())
                if (process.pid != ::getpid() && strncasecmp(process.executablePath.c_str(), folder.c_str(), folder.size()) == 0) {
                    ::kill(process.pid, SIGKILL);
                    found = true;
                }
            if (!found) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "programs of the machine kept running";
    }

    // Starts the live monitor, raises an alert and ends the monitor: its debug output.
    std::string StartAndAlert() {
        RunningProgram monitor(host_, programFolder_ / "Quarnel.exe", "");
        if (!monitor.WaitForOutput(testsupport::kSubscribed)) return "no live monitor:\n" + monitor.DebugOutput();
        EXPECT_EQ(testsupport::RunInstalledEventCreate(kSpoolerStopped), 0u);
        const bool alerted = monitor.WaitForOutput(kBalloon);
        const ProgramResult ended = testsupport::StopLiveMonitor(host_, monitor);
        return (alerted ? "alerted\n" : "no alert\n") + ended.debugOutput;
    }

    testsupport::TempHost host_;
    testsupport::UpdateSite site_{host_};
    fs::path programFolder_;
};

// Waits until the file is there or the update has restarted the monitor.
bool WaitForFile(const fs::path& file, const RunningProgram& task) {
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    for (int turn = 0; Clock::now() < deadline; ++turn) {
        if (fs::exists(fs::symlink_status(file))) return true;
        if (turn % 256 == 0 && task.DebugOutput().find(testsupport::kSubscribed) != std::string::npos) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return false;
}

TEST_F(UpdateSwap, UpdateKilledAtRandomMomentsIsRecoveredByTheNextStart) {
    PublishRound("A");
    PublishRound("B");
    std::random_device seeds;
    const unsigned seed = seeds();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);

    // A first round runs whole: how long an update takes here.
    std::string installed = "";
    site_.PublishIndex(NewerVersion(), site_.Url("/files/A.zip"));
    const auto start = Clock::now();
    {
        RunningProgram task(host_, programFolder_ / "Quarnel_Stop.exe", "/updatesilent");
        ASSERT_TRUE(task.WaitForOutput(testsupport::kSubscribed)) << task.DebugOutput();
        KillEveryProgram();
    }
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    ASSERT_EQ(RoundOf(programFolder_ / "Quarnel.exe"), "A");
    installed = "A";

    int killedInTheSwap = 0, updated = 0;
    const fs::path moments[] = {programFolder_ / "Quarnel_old.exe", programFolder_ / testsupport::kSwapRecordName,
                                programFolder_ / testsupport::kStagingFolderName};
    for (int round = 1; round <= 50; ++round) {
        const std::string target = installed == "A" ? "B" : "A";
        site_.PublishIndex(NewerVersion(), site_.Url("/files/" + target + ".zip"));
        const int moment = std::uniform_int_distribution<int>(0, 3)(random);
        std::string killedAt;
        {
            RunningProgram task(host_, programFolder_ / "Quarnel_Stop.exe", "/updatesilent");
            if (moment == 3) {
                const auto delay = std::uniform_int_distribution<long>(0, whole.count())(random);
                std::this_thread::sleep_for(std::chrono::microseconds(delay));
                killedAt = std::to_string(delay) + " us after the start";
            } else {
                const bool seen = WaitForFile(moments[moment], task);
                const auto delay = std::uniform_int_distribution<long>(0, 3000)(random);
                std::this_thread::sleep_for(std::chrono::microseconds(delay));
                killedAt = std::to_string(delay) + " us after " + moments[moment].filename().string() +
                           (seen ? " appeared" : " (not seen)");
            }
            KillEveryProgram();
        }
        SCOPED_TRACE("round " + std::to_string(round) + ", killed " + killedAt);
        ASSERT_TRUE(IsRunnable(programFolder_ / "Quarnel.exe"));
        ASSERT_TRUE(IsRunnable(programFolder_ / "Quarnel_Stop.exe"));
        if (fs::exists(programFolder_ / testsupport::kSwapRecordName)) ++killedInTheSwap;

        // The next start: the stop program in even rounds, the monitor itself in odd ones.
        if (round % 2 == 0) {
            const ProgramResult stop = testsupport::RunInstalled(host_, "Quarnel_Stop.exe", "");
            ASSERT_EQ(stop.exitCode, 0) << stop.debugOutput;
        }
        const std::string monitor = StartAndAlert();
        ASSERT_EQ(monitor.rfind("alerted\n", 0), 0u) << monitor;
        const std::string now = RoundOf(programFolder_ / "Quarnel.exe");
        EXPECT_TRUE(now == installed || now == target) << now;
        EXPECT_EQ(RoundOf(programFolder_ / "Quarnel_Stop.exe"), now);
        EXPECT_EQ(NotesRound(), now);
        EXPECT_FALSE(fs::exists(programFolder_ / testsupport::kSwapRecordName));
        EXPECT_FALSE(fs::exists(programFolder_ / testsupport::kKeptFolderName));
        if (HasFailure()) return;
        if (now == target) ++updated;
        installed = now;
    }
    std::cout << "50 rounds: " << killedInTheSwap << " killed in the swap, " << updated << " ended updated\n";
}

// A swap ended after some files: the next start of either program finishes it.
class InterruptedSwapAtStart : public UpdateSwap, public testing::WithParamInterface<const char*> {};

TEST_P(InterruptedSwapAtStart, IsFinished) {
    const std::string program = ReadHostFile(programFolder_ / "Quarnel.exe");
    const std::string stop = ReadHostFile(programFolder_ / "Quarnel_Stop.exe");
    const std::string mark = kRoundMark + "N\n";
    testsupport::LayOutInterruptedSwap(programFolder_,
                                       {{"Docs/Notes.txt", std::nullopt, "N"},
                                        {"Quarnel.exe", program, program + mark},
                                        {"Quarnel_Stop.exe", stop, stop + mark}},
                                       2, false, testsupport::EndedProcessId());
    const ProgramResult result = testsupport::RunInstalled(host_, GetParam(), "");
    EXPECT_NE(result.debugOutput.find("finishing the swap of an update that was ended"), std::string::npos)
        << result.debugOutput;
    EXPECT_EQ(RoundOf(programFolder_ / "Quarnel.exe"), "N");
    EXPECT_EQ(RoundOf(programFolder_ / "Quarnel_Stop.exe"), "N");
    EXPECT_EQ(NotesRound(), "N");
    EXPECT_TRUE(testsupport::NoSwapLeft(programFolder_));
    EXPECT_EQ(StartAndAlert().rfind("alerted\n", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Programs, InterruptedSwapAtStart, testing::Values("Quarnel_Stop.exe", "Quarnel.exe"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).substr(0, std::string(info.param).size() - 4);
                         });

// The weekly task with an archive left in the folder (a whole, newer
// program) and none on the site: the download fails, nothing is installed,
// and the old monitor runs again.
TEST_F(UpdateSwap, LeftoverArchiveIsNotInstalledWhenTheDownloadFails) {
    testsupport::WriteHostFile(programFolder_ / "QuarnelEXE.zip", PublishRound("A"));
    site_.PublishIndex(NewerVersion(), site_.Url("/files/Missing.zip"));
    RunningProgram task(host_, programFolder_ / "Quarnel_Stop.exe", "/updatesilent");
    ASSERT_TRUE(task.WaitForOutput(testsupport::kSubscribed)) << task.DebugOutput();
    const std::string output = task.DebugOutput();
    EXPECT_NE(output.find("DOWNLOAD FAILED:  QuarnelEXE.zip"), std::string::npos) << output;
    EXPECT_EQ(output.find("DOWNLOAD SUCCEEDED:  QuarnelEXE.zip"), std::string::npos) << output;
    EXPECT_TRUE(site_.WasRequested("/files/Missing.zip"));
    EXPECT_EQ(RoundOf(programFolder_ / "Quarnel.exe"), "");
    EXPECT_EQ(RoundOf(programFolder_ / "Quarnel_Stop.exe"), "");
    EXPECT_EQ(NotesRound(), "");
    EXPECT_FALSE(fs::exists(programFolder_ / "Quarnel_old.exe"));
    EXPECT_FALSE(fs::exists(programFolder_ / "QuarnelEXE.zip"));
    EXPECT_FALSE(fs::exists(Log())) << ReadHostFile(Log());
    testsupport::WriteOwnRecord(host_);
}

}  // namespace
