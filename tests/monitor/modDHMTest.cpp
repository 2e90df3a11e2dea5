/*
 * Checks the module's command-line switch matching, its title formatting and its launchers, which
 * set its global flags and open update and password windows. Parameterised cases feed MatchSwitch
 * whole command lines: every switch, dash and letter-case variants, and lines that name no switch.
 * Launcher tests start a test application and host, call the module, then inspect its globals and
 * top-level windows, deleting those windows before their timers fire. Password and error tests
 * capture stderr and queue modal or message box answers before the call.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QWidget>

#include "monitor/modDHM.h"
#include "platform/api/Program.h"
#include "platform/api/MessageBox.h"
#include "support/Controls.h"
#include "support/StderrCapture.h"
#include "support/TempHost.h"
#include "support/TestApplication.h"
#include "support/ParamName.h"

namespace {

using modDHM::Switch;

// A whole command line and the switch it must map to; Default means no switch.
struct SwitchCase {
    const char* commandLine;
    Switch expected;
};

void PrintTo(const SwitchCase& c, std::ostream* out) { *out << '"' << c.commandLine << '"'; }

class MatchSwitchTest : public testing::TestWithParam<SwitchCase> {};

// The result depends on the full line, not on a prefix, so any extra character gives Default.
TEST_P(MatchSwitchTest, NamesTheTaskOfTheWholeLine) {
    EXPECT_EQ(modDHM::MatchSwitch(GetParam().commandLine), GetParam().expected) << '"' << GetParam().commandLine << '"';
}

INSTANTIATE_TEST_SUITE_P(
    EverySwitch, MatchSwitchTest,
    testing::Values(SwitchCase{"/configonly", Switch::ConfigOnly}, SwitchCase{"/config", Switch::Config},
                    SwitchCase{"/configsafe", Switch::ConfigSafe}, SwitchCase{"/updateonly", Switch::UpdateOnly},
                    SwitchCase{"/updatesilent", Switch::UpdateSilent}, SwitchCase{"/showform", Switch::ShowForm},
                    SwitchCase{"/uninstaller", Switch::Uninstaller},
                    SwitchCase{"/cloudupdate", Switch::CloudUpdate}, SwitchCase{"/installer", Switch::Installer},
                    SwitchCase{"/updaterules0", Switch::UpdateRules0},
                    SwitchCase{"/updaterules1", Switch::UpdateRules1},
                    SwitchCase{"/updaterules2", Switch::UpdateRules2},
                    SwitchCase{"/updaterules3", Switch::UpdateRules3},
                    SwitchCase{"/heartbeat", Switch::Heartbeat}), testsupport::CommandLineParamName());

// A leading dash reads as a slash, and letters match in any case.
INSTANTIATE_TEST_SUITE_P(
    DashAndLetterCase, MatchSwitchTest,
    testing::Values(SwitchCase{"-UpdateRules2", Switch::UpdateRules2}, SwitchCase{"-CONFIG", Switch::Config},
                    SwitchCase{"/ShowForm", Switch::ShowForm}, SwitchCase{"-configSAFE", Switch::ConfigSafe},
                    SwitchCase{"/UNINSTALLER", Switch::Uninstaller}), testsupport::CommandLineParamName());

// Empty or unknown lines give Default, as do lines with a trailing space or tab, a leading space,
// two switches, a missing or doubled slash, quotes or a non-ASCII letter.
INSTANTIATE_TEST_SUITE_P(
    LinesThatNameNoSwitch, MatchSwitchTest,
    testing::Values(SwitchCase{"", Switch::Default}, SwitchCase{"/startup", Switch::Default},
                    SwitchCase{"/updaterules4", Switch::Default}, SwitchCase{"/updaterules", Switch::Default},
                    SwitchCase{"/updaterules2 ", Switch::Default}, SwitchCase{" /config", Switch::Default},
                    SwitchCase{"/config /showform", Switch::Default}, SwitchCase{"config", Switch::Default},
                    SwitchCase{"//config", Switch::Default}, SwitchCase{"/config\t", Switch::Default},
                    SwitchCase{"\"/config\"", Switch::Default}, SwitchCase{"/c\xc3\xb6nfig", Switch::Default}), testsupport::CommandLineParamName());

// Every "-" is read as "/", not only the first one.
TEST(MatchSwitch, ReadsEveryDashAsSlash) {
    // The trailing dash becomes a slash, giving "/config/", which is no switch.
    EXPECT_EQ(modDHM::MatchSwitch("/config-"), Switch::Default);
    EXPECT_EQ(modDHM::MatchSwitch("-config"), Switch::Config);
    // Read as "//config", which is no switch either, like the doubled slash above.
    EXPECT_EQ(modDHM::MatchSwitch("/-config"), Switch::Default);
}

// Title and "v" are joined by two spaces, and a revision of 0 drops the third part.
TEST(GetAppTitle, ShowsTheRevisionOnlyFromOne) {
    EXPECT_EQ(modDHM::FormatAppTitle("Quarnel", 1, 7, 6), "Quarnel  v1.7.6");
    EXPECT_EQ(modDHM::FormatAppTitle("Quarnel", 1, 7, 0), "Quarnel  v1.7");
    EXPECT_EQ(modDHM::FormatAppTitle("Quarnel", 2, 10, 1), "Quarnel  v2.10.1");
}

TEST(GetAppTitle, CarriesTheProgramTitleAndVersion) {
    // Built from the running program's own major, minor and revision.
    const std::string expected = modDHM::FormatAppTitle("Quarnel", vb::App::Major(), vb::App::Minor(), vb::App::Revision());
    EXPECT_EQ(modDHM::GetAppTitle(), expected);
    EXPECT_EQ(modDHM::GetAppTitle().rfind("Quarnel  v", 0), 0u);
}

// The update windows the launchers open, each loaded once and hidden until
// its work starts; the tests remove them before their timers fire.
int LoadedWindowsNamed(const char* name, bool& anyVisible) {
    int count = 0;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == name) {
            ++count;
            anyVisible = anyVisible || window->isVisible();
        }
    return count;
}

// Deletes each matching top-level window at once rather than later, so no timer of theirs can run
// after the test.
void DiscardWindowsNamed(const char* name) {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == name) delete window;
}

// Profiles 3, 0 and 2 each set iRulesProfile and the command-line flag. All three calls leave only
// one frmRulesUpdate window, and it is hidden.
TEST(Launchers, RulesUpdateRecordsProfileAndCommandLineOrigin) {
    testsupport::TestApplication();
    testsupport::ProgramHost host;
    // Cleared first, so the check inside the loop shows the call itself sets it.
    modDHM::bRulesUpdateCmdLine = false;
    for (std::int16_t profile : {3, 0, 2}) {
        modDHM::StartRulesUpdate(profile);
        EXPECT_EQ(modDHM::iRulesProfile, profile);
        EXPECT_TRUE(modDHM::bRulesUpdateCmdLine);
    }
    bool visible = false;
    EXPECT_EQ(LoadedWindowsNamed("frmRulesUpdate", visible), 1);
    EXPECT_FALSE(visible);
    DiscardWindowsNamed("frmRulesUpdate");
}

// A false call leaves silent off and shows the window. A true call turns silent on, and a later
// false does not turn it off; the window then stays hidden.
TEST(Launchers, ProgramUpdateOnlyEverTurnsSilentOn) {
    testsupport::TestApplication();
    testsupport::ProgramHost host;
    modDHM::bUpdateSilent = false;
    modDHM::StartProgramUpdate(false);
    EXPECT_FALSE(modDHM::bUpdateSilent);
    bool visible = false;
    EXPECT_EQ(LoadedWindowsNamed("frmCompUpdateBeta", visible), 1);
    EXPECT_TRUE(visible);
    DiscardWindowsNamed("frmCompUpdateBeta");
    modDHM::StartProgramUpdate(true);
    EXPECT_TRUE(modDHM::bUpdateSilent);
    modDHM::StartProgramUpdate(false);
    EXPECT_TRUE(modDHM::bUpdateSilent);
    visible = false;
    EXPECT_EQ(LoadedWindowsNamed("frmCompUpdateBeta", visible), 1);
    EXPECT_FALSE(visible);
    DiscardWindowsNamed("frmCompUpdateBeta");
}

// Without a display the password window is shown and closes as its close box
// would: refused; the same window answered with the stored (empty) password accepts.
TEST(Launchers, PasswordPromptClosedUnansweredRefuses) {
    testsupport::TestApplication();
    testsupport::ProgramHost host;
    // No answer is queued, so the first prompt finds no display and closes as if by its close box.
    platform::ClearMessageBoxQueue();
    modDHM::bPasswordOK = false;
    testsupport::StderrCapture capture;
    EXPECT_FALSE(modDHM::PromptPassword());
    const std::string window = "\tShowModal \"Enter Password\" (frmPassword) ";
    EXPECT_NE(capture.Text().find(window + "without a display\n"), std::string::npos) << capture.Text();
    EXPECT_NE(capture.Text().find(window + "closed\n"), std::string::npos) << capture.Text();
    // Clicking Command1 submits the stored empty password, which the window accepts.
    platform::QueueModalAction([](QWidget* shown) { testsupport::Control<QPushButton>(shown, "Command1")->click(); });
    EXPECT_TRUE(modDHM::PromptPassword());
}

// A match already recorded in bPasswordOK is returned once and then cleared, so the next call
// refuses.
TEST(Launchers, PasswordPromptClearsAMatchOnceRead) {
    testsupport::TestApplication();
    testsupport::TempHost host;
    modDHM::bPasswordOK = true;
    EXPECT_TRUE(modDHM::PromptPassword());
    EXPECT_FALSE(modDHM::bPasswordOK);
    EXPECT_FALSE(modDHM::PromptPassword());
}

// The line of an error nothing trapped has the form of every other error line.
TEST(Launchers, AnUntrappedErrorWritesItsErrorLine) {
    testsupport::TestApplication();
    testsupport::TempHost host;
    testsupport::StderrCapture capture;
    // The report shows a message box, so an OK answer is queued before the call; the error line
    // carries module and routine, error number 5 and its message.
    platform::QueueMessageBoxAnswer(vb::vbOK);
    modDHM::ReportUntrappedError(RuntimeError::InvalidProcedureCall());
    EXPECT_NE(capture.Text().find("\tmodDHM\\Main VB ERROR: 5 Invalid procedure call or argument\n"), std::string::npos)
        << capture.Text();
}

}  // namespace
