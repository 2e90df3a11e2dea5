// The tray window on real Qt widgets (offscreen) over the host's tray: the
// record it writes per platform, its text cuts, the modifies it sends, the
// callback codes it turns into signals, its menu, and its unloading from
// inside its own signal.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <string>
#include <vector>

#include "support/TestApplication.h"
#include "monitor/frmSysTray.h"
#include "platform/api/Program.h"
#include "platform/api/TrayIcon.h"
#include "support/StderrCapture.h"
#include "support/TempHost.h"
#include "support/ParamName.h"

namespace {


// Flushes only the posted DeferredDelete events, for every object, so a window queued for deletion
// is destroyed at this point; tests call it before checking that a QPointer has become null.
void RunDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// One host Windows version, written into the host ini, with what the host's tray should report for
// it: the size of the last record written, whether balloons reach the shell, and how many
// characters of a 200-character tooltip are kept.
struct HostWindows {
    const char* name;
    int major;
    int minor;
    int platformId;
    win::DWORD recordSize;
    bool balloons;
    std::size_t shownTipLength;  // of a 200-character tooltip, as the shell shows it
};

// Makes gtest print a case by its name field in failure messages instead of dumping its bytes.
void PrintTo(const HostWindows& c, std::ostream* out) { *out << c.name; }

// Each test starts the shared test application and owns a temporary host. tray_ is a QPointer, so
// it turns null however the window is destroyed, and the test can check that deletion really
// happened.
class SysTrayTest : public testing::Test {
protected:
    void SetUp() override { testsupport::TestApplication(); }
    // A test may already have deleted or unloaded the window, so it is deleted only if it still
    // exists. The deferred deletes are then flushed so that no window outlives its test.
    void TearDown() override {
        if (tray_) delete tray_.data();
        RunDeferredDeletes();
    }

    // Writes the three Version keys that GetWinVersion reads (see the last test); the tests call
    // it before LoadedTray so that the tray loads under that version.
    void UseWindows(int major, int minor, int platformId) {
        host_.WriteHostIni("Version", "Major", std::to_string(major));
        host_.WriteHostIni("Version", "Minor", std::to_string(minor));
        host_.WriteHostIni("Version", "PlatformId", std::to_string(platformId));
    }

    // A tray window loaded as the monitor loads it, by its first menu item.
    frmSysTray& LoadedTray() {
        // Construction adds no icon; the first AddMenuItem loads the window, and loading adds the
        // icon to the tray (see the next test).
        tray_ = new frmSysTray;
        tray_->AddMenuItem("&Show", "show");
        return *tray_;
    }

    // Looks up the host's tray entry by this window's owner handle and icon id. A missing icon
    // fails the current test but still returns a default record, so the caller's own checks run
    // and report too.
    platform::TrayIconInfo Shell() const {
        auto info = platform::QueryTrayIcon(tray_->OwnerHandle(), tray_->IconId());
        EXPECT_TRUE(info.has_value()) << "no icon in the tray";
        return info.value_or(platform::TrayIconInfo{});
    }

    testsupport::TempHost host_;
    QPointer<frmSysTray> tray_;
};

// Pins the load order: the constructor adds nothing, and the first menu item adds the icon while
// the window stays hidden, with its default tip and callback message and the window's own icon.
// The captured log must show the add before the version is set.
TEST_F(SysTrayTest, IsAHiddenWindowThatAddsItsIconAtFirstUse) {
    tray_ = new frmSysTray;
    EXPECT_EQ(tray_->objectName(), "frmSysTray");
    EXPECT_EQ(tray_->windowTitle(), "Sys Tray Interface");
    EXPECT_EQ(platform::TrayIconCount(), 0) << "the icon waits for the window's load";

    testsupport::StderrCapture capture;
    EXPECT_EQ(tray_->AddMenuItem("&Show", "show"), 0);
    EXPECT_FALSE(tray_->isVisible());
    const platform::TrayIconInfo shell = Shell();
    EXPECT_EQ(shell.tip, "Quarnel");
    EXPECT_EQ(shell.callbackMessage, win::WM_MOUSEMOVE);
    EXPECT_EQ(shell.version, win::NOTIFYICON_VERSION);
    EXPECT_NE(shell.icon, 0) << "the window's own icon";
    EXPECT_EQ(static_cast<win::HICON>(tray_->IconId()), shell.icon);
    EXPECT_EQ(platform::WindowOfHandle(tray_->OwnerHandle()), tray_.data());
    const std::string output = capture.Text();
    EXPECT_LT(output.find("NIM_ADD"), output.find("NIM_SETVERSION")) << output;
}

class SysTrayPlatformTest : public SysTrayTest, public testing::WithParamInterface<HostWindows> {};

// Only the version written before loading differs between instances; from it come the record size,
// the version 3 or 0 set on the icon, whether a balloon arrives and where the tooltip is cut.
TEST_P(SysTrayPlatformTest, WritesTheRecordOfItsPlatform) {
    const HostWindows& c = GetParam();
    UseWindows(c.major, c.minor, c.platformId);
    frmSysTray& tray = LoadedTray();
    EXPECT_EQ(Shell().lastRecordSize, c.recordSize);
    EXPECT_EQ(Shell().version, c.balloons ? 3u : 0u);

    tray.ShowBalloonTip("Disk full", "Event Alert", 1, 10000);
    EXPECT_EQ(Shell().balloonCount, c.balloons ? 1 : 0);

    // 200 characters is over both limits in the table, so 127 are kept on the hosts with balloons
    // and 63 on the others.
    tray.SetToolTip(std::string(200, 'x'));
    EXPECT_EQ(Shell().tip, std::string(c.shownTipLength, 'x'));
}

// Rows differ only by major, minor and platform id; the last lambda names each instance after its
// name field, e.g. WritesTheRecordOfItsPlatform/Windows98.
INSTANTIATE_TEST_SUITE_P(Platforms, SysTrayPlatformTest,
                         testing::Values(HostWindows{"Windows7", 6, 1, 2, 936, true, 127},
                                         HostWindows{"Windows2000", 5, 0, 2, 936, true, 127},
                                         HostWindows{"WindowsNT4", 4, 0, 2, 152, false, 63},
                                         HostWindows{"WindowsMe", 4, 90, 1, 488, true, 127},
                                         HostWindows{"Windows98", 4, 10, 1, 88, false, 63}),
                         [](const testing::TestParamInfo<HostWindows>& info) { return std::string(info.param.name); });

// One balloon call sends exactly one modify, and the tooltip set before it stays in the shell
// unchanged. The captured log shows the text with CR and LF escaped.
TEST_F(SysTrayTest, BalloonCarriesTextTitleKindAndTimeOutAlone) {
    frmSysTray& tray = LoadedTray();
    tray.SetToolTip("Quarnel 1.0.0");
    const int modifies = Shell().modifyCount;
    testsupport::StderrCapture capture;
    // The time-out arrives as a Variant holding a long and reaches the shell as 10000 ms.
    tray.ShowBalloonTip("10:15:00\r\nEvent Log: System\r\n", "Event Alert", 1, vb::Variant(10000L));
    const platform::TrayIconInfo shell = Shell();
    EXPECT_EQ(shell.modifyCount, modifies + 1);
    EXPECT_EQ(shell.balloonText, "10:15:00\r\nEvent Log: System\r\n");
    EXPECT_EQ(shell.balloonTitle, "Event Alert");
    EXPECT_EQ(shell.balloonIconKind, win::NIIF_INFO);
    EXPECT_EQ(shell.balloonTimeoutMs, 10000u);
    EXPECT_EQ(shell.tip, "Quarnel 1.0.0");
    EXPECT_NE(capture.Text().find("balloon \"Event Alert\": 10:15:00\\r\\nEvent Log: System\\r\\n"), std::string::npos)
        << capture.Text();

    // A numeric string Variant is converted to 2500 ms, and an empty title reaches the shell
    // empty.
    tray.ShowBalloonTip("second", "", 2, vb::Variant("2500"));
    EXPECT_EQ(Shell().balloonTimeoutMs, 2500u);
    EXPECT_EQ(Shell().balloonTitle, "");
    // With only the text given, the title, kind and time-out take their defaults, and the time-out
    // is 0.
    tray.ShowBalloonTip("third");
    EXPECT_EQ(Shell().balloonTimeoutMs, 0u) << "a missing time-out is 0";
}

// Balloon text and title sent on a host of the given platform id, with what the shell should hold
// after the tray has cut them to their fields.
struct CutCase {
    const char* name;
    int platformId;  // 2 Unicode shell, 1 ANSI shell
    std::string text;
    std::string expectedText;
    std::string title;
    std::string expectedTitle;
};

void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }

class SysTrayCutTest : public SysTrayTest, public testing::WithParamInterface<CutCase> {};

// Platform 2 is written as version 6.1 and platform 1 as 4.90, both hosts with balloons, so only
// the shell's character width differs between the two.
TEST_P(SysTrayCutTest, BalloonTextAndTitleAreCutToTheirFields) {
    const CutCase& c = GetParam();
    UseWindows(c.platformId == 2 ? 6 : 4, c.platformId == 2 ? 1 : 90, c.platformId);
    frmSysTray& tray = LoadedTray();
    tray.ShowBalloonTip(c.text, c.title, 1, 10000);
    EXPECT_EQ(Shell().balloonText, c.expectedText);
    EXPECT_EQ(Shell().balloonTitle, c.expectedTitle);
}

// Appends unit count times; a count of 0 or less gives an empty string.
std::string Repeat(const std::string& unit, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += unit;
    return text;
}

const std::string kE = "\xC3\xA9";             // é: two bytes, one UTF-16 unit
const std::string kBell = "\xF0\x9F\x94\x94";  // a surrogate pair in UTF-16

// The Unicode shell counts UTF-16 units, with 255 for text and 63 for title. The ANSI shell counts
// bytes: 300 é (600 bytes) is cut to 127 é (254 bytes), because a 128th would need 256. The title
// "x" plus 40 é (81 bytes) keeps "x" plus 31 é, exactly 63. At the edge, 254 'a' plus the bell
// pair makes 256 units, so the whole pair is dropped.
INSTANTIATE_TEST_SUITE_P(
    Texts, SysTrayCutTest,
    testing::Values(CutCase{"UnicodeLong", 2, std::string(300, 'a'), std::string(255, 'a'), std::string(70, 't'),
                            std::string(63, 't')},
                    CutCase{"AnsiLong", 1, std::string(300, 'a'), std::string(255, 'a'), std::string(70, 't'),
                            std::string(63, 't')},
                    CutCase{"UnicodeExact", 2, std::string(255, 'a'), std::string(255, 'a'), std::string(63, 't'),
                            std::string(63, 't')},
                    CutCase{"UnicodeAccents", 2, Repeat(kE, 300), Repeat(kE, 255), Repeat(kE, 70), Repeat(kE, 63)},
                    // A character is never split: the cut falls before it.
                    CutCase{"UnicodePairAtTheEdge", 2, std::string(254, 'a') + kBell, std::string(254, 'a'),
                            std::string(62, 't') + kBell, std::string(62, 't')},
                    CutCase{"AnsiAccents", 1, Repeat(kE, 300), Repeat(kE, 127), "x" + Repeat(kE, 40),
                            "x" + Repeat(kE, 31)}),
    [](const testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

// No UseWindows call is made, so this runs on the temporary host's default version. The cut shows
// both in the tray's own ToolTip and in the shell.
TEST_F(SysTrayCutTest, TooltipIsCutTo127OnAShellWithBalloons) {
    frmSysTray& tray = LoadedTray();
    tray.SetToolTip(std::string(130, 'q'));
    EXPECT_EQ(tray.ToolTip(), std::string(127, 'q'));
    EXPECT_EQ(Shell().tip, std::string(127, 'q'));
}

// Loading the same resource twice returns the same handle, so the second SetIconHandle sends no
// modify. IconId stays the handle of the window's own "frmSysTray" icon even while another icon is
// shown, and going back to that icon is a real change.
TEST_F(SysTrayTest, TheSameIconTwiceSendsOneModify) {
    frmSysTray& tray = LoadedTray();
    const win::HICON a1 = win::LoadIconA(vb::App::hInstance(), "a1");
    ASSERT_NE(a1, 0) << "the program's icon is embedded";
    EXPECT_EQ(win::LoadIconA(vb::App::hInstance(), "a1"), a1);
    EXPECT_FALSE(vb::LoadResPicture("a1", vb::vbResIcon).isNull());
    const int modifies = Shell().modifyCount;

    tray.SetIconHandle(a1);
    tray.SetIconHandle(win::LoadIconA(vb::App::hInstance(), "a1"));
    EXPECT_EQ(Shell().modifyCount, modifies + 1);
    EXPECT_EQ(Shell().icon, a1);
    EXPECT_EQ(tray.IconHandle(), a1);
    EXPECT_EQ(static_cast<win::HICON>(tray.IconId()), win::LoadIconA(vb::App::hInstance(), "frmSysTray"))
        << "the icon keeps its identifier";

    tray.SetIconHandle(win::LoadIconA(vb::App::hInstance(), "frmSysTray"));
    EXPECT_EQ(Shell().modifyCount, modifies + 2);
}

// modifiesForTheSameTipTwice is how many modifies two identical SetToolTip calls should send on
// that shell.
struct TipCase {
    const char* name;
    int platformId;
    int modifiesForTheSameTipTwice;
};

void PrintTo(const TipCase& c, std::ostream* out) { *out << c.name; }

class SysTrayTipTest : public SysTrayTest, public testing::WithParamInterface<TipCase> {};

// The ANSI shell's copy is compared first; the Unicode one is always sent.
TEST_P(SysTrayTipTest, RepeatedTooltip) {
    // The same mapping as the cut tests: platform 2 becomes 6.1, anything else 4.90.
    UseWindows(GetParam().platformId == 2 ? 6 : 4, GetParam().platformId == 2 ? 1 : 90, GetParam().platformId);
    frmSysTray& tray = LoadedTray();
    const int modifies = Shell().modifyCount;
    tray.SetToolTip("Quarnel 1.0.0");
    tray.SetToolTip("Quarnel 1.0.0");
    EXPECT_EQ(Shell().modifyCount, modifies + GetParam().modifiesForTheSameTipTwice);
    EXPECT_EQ(Shell().tip, "Quarnel 1.0.0");
}

// The Unicode shell gets two modifies for the same tip set twice, the ANSI shell one.
INSTANTIATE_TEST_SUITE_P(Shells, SysTrayTipTest, testing::Values(TipCase{"Unicode", 2, 2}, TipCase{"Ansi", 1, 1}),
                         [](const testing::TestParamInfo<TipCase>& info) { return std::string(info.param.name); });

// Records every signal of the tray window as a short text.
class SignalLog {
public:
    // Each connection appends a short text naming the signal and its argument, such as "down 2" or
    // "menu 1 close", so a test compares the whole ordered sequence in a single check.
    explicit SignalLog(frmSysTray& tray) {
        QObject::connect(&tray, &frmSysTray::SysTrayMouseDown,
                         [this](std::int32_t b) { Add("down " + std::to_string(b)); });
        QObject::connect(&tray, &frmSysTray::SysTrayMouseUp,
                         [this](std::int32_t b) { Add("up " + std::to_string(b)); });
        QObject::connect(&tray, &frmSysTray::SysTrayMouseMove, [this] { Add("move"); });
        QObject::connect(&tray, &frmSysTray::SysTrayDoubleClick,
                         [this](std::int32_t b) { Add("double " + std::to_string(b)); });
        QObject::connect(&tray, &frmSysTray::MenuClick, [this](std::int32_t i, const std::string& key) {
            Add("menu " + std::to_string(i) + " " + key);
        });
        QObject::connect(&tray, &frmSysTray::BalloonShow, [this] { Add("balloon show"); });
        QObject::connect(&tray, &frmSysTray::BalloonHide, [this] { Add("balloon hide"); });
        QObject::connect(&tray, &frmSysTray::BalloonTimeOut, [this] { Add("balloon timeout"); });
        QObject::connect(&tray, &frmSysTray::BalloonClicked, [this] { Add("balloon clicked"); });
    }
    std::vector<std::string> entries;

private:
    void Add(const std::string& entry) { entries.push_back(entry); }
};

// A raw callback code and the signal texts it must raise, in order; an empty list means no signal
// at all.
struct CodeCase {
    win::UINT code;
    std::vector<std::string> raised;
};

void PrintTo(const CodeCase& c, std::ostream* out) { *out << "code " << c.code; }

class SysTrayCallbackTest : public SysTrayTest, public testing::WithParamInterface<CodeCase> {};

// Sends the code through the tray's callback path as the shell would, then expects exactly the
// listed entries and nothing else.
TEST_P(SysTrayCallbackTest, CodeRaisesItsSignal) {
    frmSysTray& tray = LoadedTray();
    SignalLog log(tray);
    platform::SendTrayCallback(tray.OwnerHandle(), tray.IconId(), GetParam().code);
    EXPECT_EQ(log.entries, GetParam().raised);
}

// The table fixes the mapping: button 1 goes with 513 to 515 and button 2 with 516 to 518. Codes
// 1026 to 1029 give the four balloon signals, and the listed others give none.
INSTANTIATE_TEST_SUITE_P(Codes, SysTrayCallbackTest,
                         testing::Values(CodeCase{512, {"move"}}, CodeCase{513, {"down 1"}}, CodeCase{514, {"up 1"}},
                                         CodeCase{515, {"double 1"}}, CodeCase{516, {"down 2"}},
                                         CodeCase{517, {"up 2"}}, CodeCase{518, {"double 2"}},
                                         CodeCase{1026, {"balloon show"}}, CodeCase{1027, {"balloon hide"}},
                                         CodeCase{1028, {"balloon timeout"}}, CodeCase{1029, {"balloon clicked"}},
                                         // middle button, keyboard selection and the rest raise nothing
                                         CodeCase{519, {}}, CodeCase{520, {}}, CodeCase{521, {}}, CodeCase{1024, {}},
                                         CodeCase{1025, {}}, CodeCase{0, {}}, CodeCase{1030, {}}), testsupport::PrintedName());

// A context activation is logged as down 2 then up 2, and a double-click as double 1 then up 1. A
// balloon click is logged as balloon clicked.
TEST_F(SysTrayTest, ClicksOfTheIconRaiseTheirButtons) {
    frmSysTray& tray = LoadedTray();
    SignalLog log(tray);
    platform::SimulateTrayActivation(tray.OwnerHandle(), tray.IconId(), QSystemTrayIcon::Context);
    platform::SimulateTrayActivation(tray.OwnerHandle(), tray.IconId(), QSystemTrayIcon::DoubleClick);
    platform::SimulateBalloonClick(tray.OwnerHandle(), tray.IconId());
    EXPECT_EQ(log.entries, (std::vector<std::string>{"down 2", "up 2", "double 1", "up 1", "balloon clicked"}));
}

// The monitor's double-click handler unloads the window from inside the
// window's own signal; the rest of that activation finds the icon gone.
TEST_F(SysTrayTest, UnloadedInsideItsOwnSignalIsDeletedLaterAndNeverReloads) {
    frmSysTray& tray = LoadedTray();
    SignalLog log(tray);
    // The tray is the context object, so this handler's connection ends when the window is
    // destroyed.
    QObject::connect(&tray, &frmSysTray::SysTrayDoubleClick, &tray, [&tray] { tray.Unload(); });
    testsupport::StderrCapture capture;
    platform::SimulateTrayActivation(tray.OwnerHandle(), tray.IconId(), QSystemTrayIcon::DoubleClick);
    // Unlike the plain double-click above, no "up 1" follows, because the rest of that activation
    // finds the icon already removed.
    EXPECT_EQ(log.entries, (std::vector<std::string>{"double 1"}));
    EXPECT_EQ(platform::TrayIconCount(), 0);
    ASSERT_TRUE(tray_) << "deletion waits until the signal has returned";

    // These calls on an unloaded window must not bring the icon back; the log has a delete and no
    // add.
    tray_->ShowBalloonTip("late alert", "Event Alert", 1, 10000);
    tray_->SetToolTip("late");
    EXPECT_EQ(platform::TrayIconCount(), 0) << "an unloaded tray does not add its icon again";
    RunDeferredDeletes();
    EXPECT_FALSE(tray_);
    const std::string output = capture.Text();
    EXPECT_NE(output.find("NIM_DELETE"), std::string::npos) << output;
    EXPECT_EQ(output.find("NIM_ADD"), std::string::npos) << output;
}

// A plain delete without Unload also removes the icon from the host's tray.
TEST_F(SysTrayTest, DeletingALoadedTrayRemovesItsIcon) {
    LoadedTray();
    ASSERT_EQ(platform::TrayIconCount(), 1);
    delete tray_.data();
    EXPECT_EQ(platform::TrayIconCount(), 0);
}

// A window that was never loaded is deleted later by Unload and makes no Shell_NotifyIcon call at
// all.
TEST_F(SysTrayTest, UnloadingAnUnusedTrayAddsNoIcon) {
    tray_ = new frmSysTray;
    testsupport::StderrCapture capture;
    tray_->Unload();
    RunDeferredDeletes();
    EXPECT_FALSE(tray_);
    EXPECT_EQ(capture.Text().find("Shell_NotifyIcon"), std::string::npos) << capture.Text();
}

// One "caption|key" text per menu element, with the key read from the action's data.
std::vector<std::string> Captions(const frmSysTray& tray) {
    std::vector<std::string> captions;
    for (int i = 0; i < tray.MenuElementCount(); ++i)
        captions.push_back(tray.MenuElement(i)->text().toStdString() + "|" +
                           tray.MenuElement(i)->data().toString().toStdString());
    return captions;
}

// Element 0 exists, hidden, before any item and is filled by the first AddMenuItem. Indexes count
// from 0, and a true third argument makes the item the default. A default index past the end (3
// with three items) or below 0 falls back to 0.
TEST_F(SysTrayTest, MenuItemsGetIndexesKeysAndClicks) {
    tray_ = new frmSysTray;
    ASSERT_EQ(tray_->MenuElementCount(), 1);
    EXPECT_FALSE(tray_->MenuElement(0)->isVisible()) << "element 0 waits for its item";
    EXPECT_EQ(tray_->AddMenuItem("&Show", "show"), 0);
    EXPECT_EQ(tray_->AddMenuItem("&Close", "close"), 1);
    EXPECT_EQ(tray_->AddMenuItem("&About", "about", true), 2);
    EXPECT_TRUE(tray_->MenuElement(0)->isVisible());
    EXPECT_EQ(Captions(*tray_), (std::vector<std::string>{"&Show|show", "&Close|close", "&About|about"}));
    EXPECT_EQ(tray_->DefaultMenuIndex(), 2);

    SignalLog log(*tray_);
    tray_->MenuElement(1)->trigger();
    EXPECT_EQ(log.entries, (std::vector<std::string>{"menu 1 close"}));

    tray_->EnableMenuItem(1, false);
    EXPECT_FALSE(tray_->MenuElement(1)->isEnabled());
    // Index 7 names no element; the call must change nothing and not fail.
    tray_->EnableMenuItem(7, false);  // not an element: nothing happens

    tray_->SetDefaultMenuIndex(1);
    EXPECT_EQ(tray_->DefaultMenuIndex(), 1);
    tray_->SetDefaultMenuIndex(3);
    EXPECT_EQ(tray_->DefaultMenuIndex(), 0);
    tray_->SetDefaultMenuIndex(-1);
    EXPECT_EQ(tray_->DefaultMenuIndex(), 0);
}

// RemoveMenuItem returns 0 in every case shown here. Later elements move down one index and keep
// their keys, so triggering index 1 now reports "menu 1 about". Indexes out of range remove
// nothing.
TEST_F(SysTrayTest, RemovingMenuItemsMovesTheFollowingOnesDown) {
    tray_ = new frmSysTray;
    tray_->AddMenuItem("&Show", "show");
    tray_->AddMenuItem("&Close", "close");
    tray_->AddMenuItem("&About", "about");

    EXPECT_EQ(tray_->RemoveMenuItem(1), 0);
    EXPECT_EQ(Captions(*tray_), (std::vector<std::string>{"&Show|show", "&About|about"}));
    SignalLog log(*tray_);
    tray_->MenuElement(1)->trigger();
    EXPECT_EQ(log.entries, (std::vector<std::string>{"menu 1 about"}));

    EXPECT_EQ(tray_->RemoveMenuItem(5), 0);
    EXPECT_EQ(tray_->RemoveMenuItem(-1), 0);
    EXPECT_EQ(tray_->MenuElementCount(), 2);

    // Element 0 cannot be unloaded: only its caption goes.
    EXPECT_EQ(tray_->RemoveMenuItem(0), 0);
    EXPECT_EQ(Captions(*tray_), (std::vector<std::string>{"|show", "&About|about"}));
}

// Nobody could close a menu that no one sees: it is not opened. Should it
// open all the same, the test closes it after a while and says so.
TEST_F(SysTrayTest, ShowMenuWithoutADisplayReturnsAtOnce) {
    frmSysTray& tray = LoadedTray();
    tray.AddMenuItem("&Close", "close", true);
    SignalLog log(tray);
    bool leftOpen = false;
    // A single-shot 10-second timer: if it fires while a menu is visible, it records that and
    // closes the menu so the test cannot hang.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (qobject_cast<QMenu*>(window) && window->isVisible()) {
                leftOpen = true;
                window->close();
            }
    });
    watchdog.start(std::chrono::seconds(10));
    testsupport::StderrCapture capture;
    // ShowMenu returns an empty Variant, raises no MenuClick and logs that no display is present.
    EXPECT_TRUE(tray.ShowMenu().IsEmpty());
    EXPECT_FALSE(leftOpen) << "the menu opened and waited for a user";
    EXPECT_TRUE(log.entries.empty());
    EXPECT_NE(capture.Text().find("\tfrmSysTray\\ShowMenu: no display, menu not opened\n"), std::string::npos)
        << capture.Text();
}

// The version parts are read from the host ini, Build included; here platform id 1 gives isNT
// false and 2 gives true.
TEST_F(SysTrayTest, WindowsVersionIsSplitIntoItsParts) {
    UseWindows(4, 90, 1);
    host_.WriteHostIni("Version", "Build", "3000");
    const frmSysTray::WinVersion me = frmSysTray::GetWinVersion();
    EXPECT_EQ(me.major, 4u);
    EXPECT_EQ(me.minor, 90u);
    EXPECT_EQ(me.build, 3000u);
    EXPECT_FALSE(me.isNT);
    UseWindows(6, 1, 2);
    host_.WriteHostIni("Version", "Build", "7601");
    const frmSysTray::WinVersion seven = frmSysTray::GetWinVersion();
    EXPECT_EQ(seven.major, 6u);
    EXPECT_EQ(seven.minor, 1u);
    EXPECT_EQ(seven.build, 7601u);
    EXPECT_TRUE(seven.isNT);
}

}  // namespace
