// The normal start of the monitor in a fresh host: the display and client
// settings, the client prompt, the finish of a pending self-update on real
// files, the snapshot rule, and the end without a window when the tray icon
// is switched off (in process and through the real Quarnel.exe).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "support/TestApplication.h"
#include "common/CommonModule.h"
#include "common/modRegistry.h"
#include "config/frmClientInfo.h"
#include "monitor/modDHM.h"
#include "platform/api/FileApi.h"
#include "platform/api/MessageBox.h"
#include "platform/api/ProfileIni.h"
#include "platform/api/Program.h"
#include "support/ProgramRun.h"
#include "support/StderrCapture.h"
#include "support/TempHost.h"
#include "support/ParamName.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadHostFile;
using testsupport::WriteHostFile;

// The start at log-on, once registered, is remembered in the settings.
bool StartAtLogonRegistered(const fs::path& ini) {
    // Only the exact text "1" counts as registered; a missing key falls back to "" through
    // value_or and so reads as not registered.
    return platform::ReadIniValue(ini, "General", "StartupSet").value_or("") == "1";
}
// The line logged when the tray icon is added stands for the monitor window, so its absence from
// the debug output shows that no window was loaded.
const std::string kMonitorWindow = testsupport::kTrayIconAdded;
// Each snapshot logs one line starting with this prefix, so counting the prefix in the captured
// debug output counts the snapshots taken.
const std::string kSnapshot = "modDHM\\SaveAppsSnapshot: ";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Counts matches that do not overlap: the next search starts after the end of the last match, so
// "aa" in "aaaa" counts 2, not 3.
int Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}


// These module-wide values are written by LoadGeneralSettings and the prompt. SetUp and TearDown
// both call this, so no test sees names or switches left over from another test.
void ResetStartValues() {
    modDHM::sClientName.clear();
    modDHM::sClientPhone.clear();
    modDHM::sPCDesc.clear();
    modDHM::bClientPrompt = false;
    modDHM::bShowTrayIcon = false;
    modDHM::bShowTaskBar = false;
    modDHM::bShowForm = false;
}

// The running program placed as C:\Program Files\Quarnel\Quarnel.exe of a fresh host.
class NormalStart : public testing::Test {
protected:
    // Makes sure a Qt application exists and drops any modal actions still queued. It then points
    // sINI at Quarnel.ini in the program folder, the file that Setting writes and the start reads.
    void SetUp() override {
        testsupport::TestApplication();
        platform::ClearMessageBoxQueue();
        CommonModule::sINI = CommonModule::AppPath() + "Quarnel.ini";
        ResetStartValues();
    }
    void TearDown() override {
        platform::ClearMessageBoxQueue();
        ResetStartValues();
    }

    // Maps a file name in the program folder to its real path inside the temporary host, for
    // writing files and for checking them afterwards.
    fs::path ProgramFile(const std::string& name) const {
        return host.HostOf("C:\\Program Files\\Quarnel\\" + name);
    }
    // Writes through CommonModule into sINI, the same settings file the code under test reads.
    void Setting(const std::string& section, const std::string& key, const std::string& value) {
        CommonModule::WriteIniString(CommonModule::sINI, section, key, value);
    }
    void StoreClientName(const std::string& name) {
        // A failed registry write ends the test, since the expectations rest on the stored name.
        // The code treats a return of 0 as success.
        ASSERT_EQ(modRegistry::fWriteValue(kClientInfoRootKey, kClientInfoKeyPath, kClientNameValue, "S", name), 0);
    }
    // An executable script of the program folder.
    void WriteScript(const std::string& name, const std::string& body) {
        testsupport::WriteShellScript(ProgramFile(name), body);
    }

    // A new host per test, so every test starts with an empty program folder, registry and
    // settings.
    testsupport::ProgramHost host;
};

// --- Settings -------------------------------------------------------------------

TEST(IntegerValueIsOne, AcceptsOnlyWholeNumbersOfValueOne) {
    // Leading zeros, a plus sign and surrounding spaces still count as the whole number one.
    for (const char* on : {"1", "01", "+1", " 1 ", "0001"})
        EXPECT_TRUE(modDHM::IntegerValueIsOne(on)) << '"' << on << '"';
    // The empty string, blanks, other numbers, decimals, trailing letters, a lone or doubled sign
    // and two numbers all count as not one.
    for (const char* off : {"", " ", "0", "2", "11", "10", "-1", "1.0", "1a", "yes", "+", "+-1", "1 1"})
        EXPECT_FALSE(modDHM::IntegerValueIsOne(off)) << '"' << off << '"';
}

// std::nullopt means the key is never written, which is a different case from a key written with
// an empty value.
struct SwitchCase {
    std::optional<std::string> clientPrompt, showTrayIcon, showTaskBar;
    bool expectClientPrompt, expectShowTrayIcon, expectShowTaskBar;
};

// gtest calls this to print a case in failure messages; a key that was never written prints as
// "missing".
void PrintTo(const SwitchCase& c, std::ostream* out) {
    // Present values print in quotes, so an empty value shows as "" and cannot be mistaken for a
    // missing key.
    auto text = [](const std::optional<std::string>& v) { return v ? "\"" + *v + "\"" : std::string("missing"); };
    *out << text(c.clientPrompt) << "/" << text(c.showTrayIcon) << "/" << text(c.showTaskBar);
}

class DisplaySwitches : public NormalStart, public testing::WithParamInterface<SwitchCase> {};

TEST_P(DisplaySwitches, FollowTheSettingsFile) {
    const SwitchCase& c = GetParam();
    if (c.clientPrompt) Setting("General", "ClientPrompt", *c.clientPrompt);
    if (c.showTrayIcon) Setting("General", "ShowTrayIcon", *c.showTrayIcon);
    if (c.showTaskBar) Setting("General", "ShowTaskBar", *c.showTaskBar);
    // Writes one unrelated General key, so the settings file exists even in the case where no
    // switch is written.
    Setting("General", "Identifier", "present");
    modDHM::LoadGeneralSettings();
    EXPECT_EQ(modDHM::bClientPrompt, c.expectClientPrompt);
    EXPECT_EQ(modDHM::bShowTrayIcon, c.expectShowTrayIcon);
    EXPECT_EQ(modDHM::bShowTaskBar, c.expectShowTaskBar);
}

// Read across each case: a missing or empty ShowTrayIcon turns the icon on, while the other two
// switches stay off. In the case {"01","2","1"}, "01" is one, so the prompt is on; "2" is not one,
// so the tray icon is off; "1" turns the task bar on.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplaySwitches,
    testing::Values(SwitchCase{std::nullopt, std::nullopt, std::nullopt, false, true, false},
                    SwitchCase{"", "", "", false, true, false}, SwitchCase{"1", "1", "1", true, true, true},
                    SwitchCase{"0", "0", "0", false, false, false},
                    SwitchCase{"word", "word", "word", false, false, false},
                    SwitchCase{"01", "2", "1", true, false, true}, SwitchCase{"2", "-1", "0", false, false, false}), testsupport::PrintedName());

// Both switches start as true and the file says "0". They stay true, which shows that loading only
// ever sets a switch. This is why ResetStartValues must clear them between tests.
TEST_F(NormalStart, SwitchesAreOnlyEverSetNeverCleared) {
    modDHM::bShowTrayIcon = true;
    modDHM::bShowTaskBar = true;
    Setting("General", "ShowTrayIcon", "0");
    Setting("General", "ShowTaskBar", "0");
    modDHM::LoadGeneralSettings();
    EXPECT_TRUE(modDHM::bShowTrayIcon);
    EXPECT_TRUE(modDHM::bShowTaskBar);
}

TEST_F(NormalStart, ClientValuesComeFromTheRegistry) {
    // The leftover phone number becomes "" because no phone value is stored, so each client value
    // is replaced by the registry's content and a missing value reads as empty.
    modDHM::sClientPhone = "left over";
    StoreClientName("Acme Dental");
    ASSERT_EQ(modRegistry::fWriteValue(kClientInfoRootKey, kClientInfoKeyPath, kPCDescValue, "S", "front desk"), 0);
    modDHM::LoadGeneralSettings();
    EXPECT_EQ(modDHM::sClientName, "Acme Dental");
    EXPECT_EQ(modDHM::sClientPhone, "");
    EXPECT_EQ(modDHM::sPCDesc, "front desk");
}

// --- The client prompt ----------------------------------------------------------

struct PromptCase {
    bool clientPrompt;
    std::string storedName;
    bool expectWindow;
};

void PrintTo(const PromptCase& c, std::ostream* out) {
    *out << "prompt " << (c.clientPrompt ? "on" : "off") << ", stored name \"" << c.storedName << '"';
}

// Builds a readable test name from the switch and the kind of stored name. A name of one space
// gives "BlankName", so {true, " ", false} is named "PromptOnBlankName".
std::string NameOfPrompt(const testing::TestParamInfo<PromptCase>& info) {
    const std::string& name = info.param.storedName;
    return std::string(info.param.clientPrompt ? "PromptOn" : "PromptOff") +
           (name.empty() ? "NoName" : name == " " ? "BlankName" : "StoredName");
}

class ClientPrompt : public NormalStart, public testing::WithParamInterface<PromptCase> {};

TEST_P(ClientPrompt, AsksOnlyWhenSwitchedOnAndNoNameIsStored) {
    const PromptCase& c = GetParam();
    // An empty stored name means nothing is written to the registry at all.
    if (!c.storedName.empty()) StoreClientName(c.storedName);
    Setting("General", "ClientPrompt", c.clientPrompt ? "1" : "0");
    modDHM::LoadGeneralSettings();
    std::string shown;
    // The queued action runs when a modal window opens. It records the window's object name, types
    // a name and presses Command1. If no window opens, shown stays "".
    platform::QueueModalAction([&](QWidget* window) {
        shown = window->objectName().toStdString();
        window->findChild<QLineEdit*>("Text1")->setText("New Client");
        window->findChild<QPushButton*>("Command1")->click();
    });
    modDHM::PromptClientInfo();
    if (c.expectWindow) {
        EXPECT_EQ(shown, "frmClientInfo");
        EXPECT_EQ(modDHM::sClientName, "New Client");
    } else {
        // With no window, the name loaded from the registry is left unchanged.
        EXPECT_EQ(shown, "");
        EXPECT_EQ(modDHM::sClientName, c.storedName);
    }
}

// Only the prompt switched on with nothing stored opens the window; a single space counts as a
// stored name.
INSTANTIATE_TEST_SUITE_P(Cases, ClientPrompt,
                         testing::Values(PromptCase{true, "", true}, PromptCase{true, "Stored Client", false},
                                         PromptCase{true, " ", false}, PromptCase{false, "", false}),
                         NameOfPrompt);

// --- The pending-update finish --------------------------------------------------

struct PairCase {
    std::string current, keptBack;
    bool currentExists, keptBackExists;
};

// Three file pairs, each with current and kept-back present or absent, give 3 × 4 = 12 cases.
std::vector<PairCase> EveryPairInEveryState() {
    const std::vector<std::pair<std::string, std::string>> pairs{{"QuarnelService.exe", "QuarnelService_old.exe"},
                                                                 {"QuarnelControl.exe", "QuarnelControl_old.exe"},
                                                                 {"Quarnel_Stop.exe", "Quarnel_Stop_old.exe"}};
    std::vector<PairCase> cases;
    for (const auto& [current, keptBack] : pairs)
        for (bool currentExists : {false, true})
            for (bool keptBackExists : {false, true})
                cases.push_back({current, keptBack, currentExists, keptBackExists});
    return cases;
}

void PrintTo(const PairCase& c, std::ostream* out) {
    *out << c.current << (c.currentExists ? "+" : "-") << " " << c.keptBack << (c.keptBackExists ? "+" : "-");
}

class UpdatedPair : public NormalStart, public testing::WithParamInterface<PairCase> {};

// Whatever the state, the kept-back file must be gone afterwards. A current file that exists keeps
// its new content. If only the kept-back file exists, it comes back under the current name. If
// neither exists, nothing is created.
TEST_P(UpdatedPair, KeptBackFileComesBackOrGoes) {
    const PairCase& c = GetParam();
    if (c.currentExists) WriteHostFile(ProgramFile(c.current), "new build");
    if (c.keptBackExists) WriteHostFile(ProgramFile(c.keptBack), "old build");
    modDHM::FinishPendingUpdate();
    EXPECT_FALSE(fs::exists(ProgramFile(c.keptBack)));
    if (c.currentExists)
        EXPECT_EQ(ReadHostFile(ProgramFile(c.current)), "new build");
    else if (c.keptBackExists)
        EXPECT_EQ(ReadHostFile(ProgramFile(c.current)), "old build");
    else
        EXPECT_FALSE(fs::exists(ProgramFile(c.current)));
}

INSTANTIATE_TEST_SUITE_P(EveryPair, UpdatedPair, testing::ValuesIn(EveryPairInEveryState()), testsupport::PrintedName());

// The kept-back name is found whatever its letter case, as on Windows.
TEST_F(NormalStart, KeptBackFileIsFoundInAnyLetterCase) {
    // The upper-case kept-back name is found, removed, and its content restored as
    // Quarnel_Stop.exe.
    WriteHostFile(ProgramFile("QUARNEL_STOP_OLD.EXE"), "old build");
    modDHM::FinishPendingUpdate();
    EXPECT_FALSE(fs::exists(ProgramFile("QUARNEL_STOP_OLD.EXE")));
    EXPECT_EQ(ReadHostFile(ProgramFile("Quarnel_Stop.exe")), "old build");
}

// A kept-back file that cannot be deleted stays for the next start; the other
// pairs are finished all the same.
TEST_F(NormalStart, UndeletableKeptBackFileStaysAndTheRestGoesOn) {
    WriteHostFile(ProgramFile("QuarnelService.exe"), "new build");
    WriteHostFile(ProgramFile("QuarnelService_old.exe"), "old build");
    // The read-only attribute is set through the program's Windows-style path, not the host path,
    // so that deleting this one kept-back file fails.
    ASSERT_TRUE(win::SetFileAttributesA(CommonModule::AppPath() + "QuarnelService_old.exe",
                                        win::FILE_ATTRIBUTE_READONLY));
    WriteHostFile(ProgramFile("Quarnel_Stop.exe"), "new build");
    WriteHostFile(ProgramFile("Quarnel_Stop_old.exe"), "old build");
    testsupport::StderrCapture debug;
    modDHM::FinishPendingUpdate();
    EXPECT_TRUE(fs::exists(ProgramFile("QuarnelService_old.exe")));
    EXPECT_FALSE(fs::exists(ProgramFile("Quarnel_Stop_old.exe")));
    // The failed delete writes no debug output, and the Quarnel_Stop pair is still finished.
    EXPECT_EQ(debug.Text(), "");
}

class AfterSelfUpdate : public NormalStart {
protected:
    // The control program leaves a mark of which build ran.
    void WriteControlProgram(const std::string& name, const std::string& build) {
        // The script writes the build name into control-started.txt next to itself. echo ends the
        // line with a newline, which marks the write as complete.
        WriteScript(name, "echo " + build + " > \"$(dirname \"$0\")/control-started.txt\"");
    }
    // The mark once its line is written whole (or what there is after a minute).
    std::string WaitForControlProgram() {
        const fs::path mark = ProgramFile("control-started.txt");
        std::string text;
        // At most 600 tries 100 ms apart, about a minute. It stops at the first text that ends in
        // a newline, so a half-written line is not taken.
        for (int i = 0; i < 600; ++i) {
            text = fs::exists(mark) ? ReadHostFile(mark) : "";
            if (!text.empty() && text.back() == '\n') break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return text;
    }
};

TEST_F(AfterSelfUpdate, OldProgramIsDeletedAndTheControlProgramStarted) {
    WriteHostFile(ProgramFile("Quarnel_old.exe"), "old monitor");
    WriteControlProgram("QuarnelControl.exe", "delivered");
    modDHM::FinishPendingUpdate();
    EXPECT_FALSE(fs::exists(ProgramFile("Quarnel_old.exe")));
    EXPECT_EQ(WaitForControlProgram(), "delivered\n");
}

// The kept-back control program is renamed to QuarnelControl.exe first, so the program that then
// starts is the kept-back build.
TEST_F(AfterSelfUpdate, UndeliveredControlProgramIsRestoredBeforeItStarts) {
    WriteHostFile(ProgramFile("Quarnel_old.exe"), "old monitor");
    WriteControlProgram("QuarnelControl_old.exe", "kept-back");
    modDHM::FinishPendingUpdate();
    EXPECT_FALSE(fs::exists(ProgramFile("QuarnelControl_old.exe")));
    EXPECT_TRUE(fs::exists(ProgramFile("QuarnelControl.exe")));
    EXPECT_EQ(WaitForControlProgram(), "kept-back\n");
}

// A missing control program is no reason to keep the old program: it is
// removed, and the start of the control program is tried all the same and
// fails with the start's own line.
TEST_F(AfterSelfUpdate, MissingControlProgramStillRemovesTheOldProgram) {
    WriteHostFile(ProgramFile("Quarnel_old.exe"), "old monitor");
    testsupport::StderrCapture debug;
    modDHM::FinishPendingUpdate();
    EXPECT_FALSE(fs::exists(ProgramFile("Quarnel_old.exe")));
    // The start of the missing program is still attempted, and it logs ShellX's not-found line
    // with the Windows-style program path.
    EXPECT_NE(debug.Text().find("\tCommonModule\\ShellX FILE NOT FOUND\n\t\t- sPathAndFileName=" +
                                std::string(testsupport::kProgramFolder) + "QuarnelControl.exe\n"),
              std::string::npos)
        << debug.Text();
}

// --- The snapshot rule ----------------------------------------------------------

struct SnapshotCase {
    const char* option;
    bool is64Bit;
    bool appsFileExists;
    bool wowFileExists;
    int expectedSnapshots;
};

void PrintTo(const SnapshotCase& c, std::ostream* out) {
    *out << "option " << c.option << (c.is64Bit ? " 64-bit" : " 32-bit") << " apps " << c.appsFileExists << " wow "
         << c.wowFileExists;
}

class SnapshotRule : public NormalStart, public testing::WithParamInterface<SnapshotCase> {};

TEST_P(SnapshotRule, TakesTheBaselineOnlyWhenMissing) {
    const SnapshotCase& c = GetParam();
    // Sets whether the host reports a 64-bit machine. That decides whether the second apps file is
    // needed too.
    host.WriteHostIni("Machine", "Is64Bit", c.is64Bit ? "1" : "0");
    Setting("Heartbeat", "ReportNewlyInstalledApps", c.option);
    if (c.appsFileExists) WriteHostFile(ProgramFile("InstalledApps.txt"), "App A\r\n");
    if (c.wowFileExists) WriteHostFile(ProgramFile("InstalledAppsWow6432.txt"), "App B\r\n");
    testsupport::StderrCapture debug;
    modDHM::TakeMissingAppsSnapshot();
    // The number of snapshot log lines must equal the number the case expects.
    EXPECT_EQ(Count(debug.Text(), kSnapshot), c.expectedSnapshots) << debug.Text();
}

// One snapshot writes both files, so a 64-bit machine missing both takes it once.
INSTANTIATE_TEST_SUITE_P(
    Cases, SnapshotRule,
    testing::Values(SnapshotCase{"0", true, false, false, 0}, SnapshotCase{"", true, false, false, 0},
                    SnapshotCase{"1", false, false, false, 1}, SnapshotCase{"1", false, true, false, 0},
                    SnapshotCase{"1", true, false, false, 1}, SnapshotCase{"1", true, true, false, 1},
                    SnapshotCase{"1", true, false, true, 1}, SnapshotCase{"1", true, true, true, 0}), testsupport::PrintedName());

// --- The whole start ------------------------------------------------------------

TEST_F(NormalStart, WithoutTheTrayIconFinishesTheUpdateTakesTheSnapshotAndLoadsNothing) {
    Setting("General", "ShowTrayIcon", "0");
    Setting("Heartbeat", "ReportNewlyInstalledApps", "1");
    host.WriteHostIni("Machine", "Is64Bit", "0");
    WriteHostFile(ProgramFile("Quarnel_Stop.exe"), "new build");
    WriteHostFile(ProgramFile("Quarnel_Stop_old.exe"), "old build");
    testsupport::StderrCapture debug;
    // Runs the whole start with the tray icon off and an option that asks for a snapshot, on a
    // 32-bit host with one pending pair.
    modDHM::StartDesktopMonitor();
    EXPECT_FALSE(fs::exists(ProgramFile("Quarnel_Stop_old.exe")));
    EXPECT_EQ(Count(debug.Text(), kSnapshot), 1) << debug.Text();
    // With the tray icon off, the start at log-on is not registered.
    EXPECT_FALSE(StartAtLogonRegistered(ProgramFile("Quarnel.ini"))) << debug.Text();
    EXPECT_FALSE(Has(debug.Text(), kMonitorWindow)) << debug.Text();
    // No top-level window is left open after the start returns.
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

// The client window comes before anything else of the start runs further.
TEST_F(NormalStart, ClientWindowComesBeforeTheUpdateFinish) {
    Setting("General", "ShowTrayIcon", "0");
    Setting("General", "ClientPrompt", "1");
    Setting("Heartbeat", "ReportNewlyInstalledApps", "1");
    WriteHostFile(ProgramFile("Quarnel_Stop.exe"), "new build");
    WriteHostFile(ProgramFile("Quarnel_Stop_old.exe"), "old build");
    testsupport::StderrCapture debug;
    // The first flag starts false and the second true, so if the window never opens and the action
    // never runs, both checks below fail.
    bool keptBackWhileAsking = false;
    bool snapshotWhileAsking = true;
    platform::QueueModalAction([&](QWidget* window) {
        keptBackWhileAsking = fs::exists(ProgramFile("Quarnel_Stop_old.exe"));
        snapshotWhileAsking = Has(debug.Text(), kSnapshot);
        // Closing the window rather than pressing Command1 leaves the name empty, as the check
        // below shows.
        window->close();
    });
    modDHM::StartDesktopMonitor();
    EXPECT_TRUE(keptBackWhileAsking);
    EXPECT_FALSE(snapshotWhileAsking);
    EXPECT_FALSE(fs::exists(ProgramFile("Quarnel_Stop_old.exe")));
    // This line in the debug output shows that the queued action drove the client window.
    EXPECT_TRUE(Has(debug.Text(), "(frmClientInfo) driven by a test")) << debug.Text();
    EXPECT_TRUE(Has(debug.Text(), kSnapshot)) << debug.Text();
    // Closed without Finish: nothing stored, the prompt comes back next time.
    EXPECT_EQ(modDHM::sClientName, "");
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

// "/installer" asks whatever name is stored; the new entries replace the stored ones.
TEST_F(NormalStart, InstallerAsksEvenWithAStoredNameAndReplacesIt) {
    // An earlier name is stored so that the prompt would not open at a normal start. "/installer"
    // must open it anyway.
    StoreClientName("Earlier Client");
    Setting("General", "ClientPrompt", "1");
    platform::QueueModalAction([](QWidget* window) {
        window->findChild<QLineEdit*>("Text1")->setText("Later Client");
        window->findChild<QLineEdit*>("Text2")->setText("555-0123");
        window->findChild<QPushButton*>("Command1")->click();
    });
    // The typed name and phone must reach both the registry and sClientName.
    modDHM::RunInstaller();
    vb::Variant stored;
    modRegistry::fReadValue(kClientInfoRootKey, kClientInfoKeyPath, kClientNameValue, "S", "", stored);
    EXPECT_EQ(stored.ToText(), "Later Client");
    modRegistry::fReadValue(kClientInfoRootKey, kClientInfoKeyPath, kClientPhoneValue, "S", "", stored);
    EXPECT_EQ(stored.ToText(), "555-0123");
    EXPECT_EQ(modDHM::sClientName, "Later Client");
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

// --- Through the real program ---------------------------------------------------

class InstalledNormalStart : public testing::Test {
protected:
    // Installs the real program into a new temporary host and keeps the folder it was placed in.
    void SetUp() override { programFolder = testsupport::InstallProgram(host); }
    void Setting(const std::string& section, const std::string& key, const std::string& value) {
        platform::WriteIniValue(testsupport::InstalledIni(host), section, key, value);
    }
    testsupport::ProgramResult Run(const std::string& commandLine) {
        // killed means the program did not end on its own; any exit code other than 0 also fails
        // the test.
        testsupport::ProgramResult result = testsupport::RunInstalled(host, "Quarnel.exe", commandLine);
        EXPECT_FALSE(result.killed) << "\"" << commandLine << "\" did not end:\n" << result.debugOutput;
        EXPECT_EQ(result.exitCode, 0) << "\"" << commandLine << "\":\n" << result.debugOutput;
        return result;
    }

    testsupport::TempHost host;
    fs::path programFolder;
};

TEST_F(InstalledNormalStart, TrayIconSwitchedOffEndsWithoutAWindow) {
    Setting("General", "ShowTrayIcon", "0");
    Setting("Heartbeat", "ReportNewlyInstalledApps", "1");
    // Each run recreates the kept-back file and removes InstalledApps.txt, so both command lines
    // must finish the update and take a new snapshot.
    for (const char* line : {"", "/showform"}) {
        WriteHostFile(programFolder / "Quarnel_Stop_old.exe", "old build");
        fs::remove(programFolder / "InstalledApps.txt");
        const testsupport::ProgramResult result = Run(line);
        EXPECT_FALSE(fs::exists(programFolder / "Quarnel_Stop_old.exe")) << "\"" << line << "\"";
        EXPECT_TRUE(Has(result.debugOutput, kSnapshot)) << "\"" << line << "\"\n" << result.debugOutput;
        EXPECT_FALSE(StartAtLogonRegistered(testsupport::InstalledIni(host))) << "\"" << line << "\"";
        EXPECT_FALSE(Has(result.debugOutput, kMonitorWindow)) << "\"" << line << "\"\n" << result.debugOutput;
    }
}

// The start at log-on is registered before the update finish; the window comes last.
TEST_F(InstalledNormalStart, TrayIconOnRegistersTheStartAtLogonThenLoadsTheWindow) {
    // No settings are written, so ShowTrayIcon is missing, which turns the tray icon on.
    const testsupport::ProgramResult result = Run("");
    EXPECT_TRUE(Has(result.debugOutput, kMonitorWindow)) << result.debugOutput;
    EXPECT_TRUE(StartAtLogonRegistered(testsupport::InstalledIni(host))) << result.debugOutput;
}

// Without a display the first-run window closes as its close box would: the
// start goes on and nothing is stored.
TEST_F(InstalledNormalStart, UnansweredClientWindowLetsTheStartGoOn) {
    Setting("General", "ClientPrompt", "1");
    Setting("General", "ShowTrayIcon", "0");
    WriteHostFile(programFolder / "Quarnel_Stop_old.exe", "old build");
    const testsupport::ProgramResult result = Run("");
    // Without a display, the client window is closed as if by its close box, and the start still
    // finishes the pending update.
    EXPECT_TRUE(Has(result.debugOutput, "First Run Config\" (frmClientInfo) without a display")) << result.debugOutput;
    EXPECT_FALSE(fs::exists(programFolder / "Quarnel_Stop_old.exe"));
}

}  // namespace
