// The windowing pieces of the host layer that the start-up relies on: the
// offscreen choice, the one message-box function, modal windows without a
// display, the event pump and the shell's open action.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "support/TestApplication.h"
#include "platform/api/EventLoop.h"
#include "platform/api/MessageBox.h"
#include "platform/host/QtPlatform.h"
#include "platform/api/Shell.h"
#include "support/ScopedVariable.h"
#include "support/TempHost.h"
#include "support/ParamName.h"

namespace {

namespace fs = std::filesystem;


using testsupport::ScopedVariable;

// One row of the platform-choice table. Each optional holds a variable's value, where nullopt
// means unset and "" means set but empty. expected is what QT_QPA_PLATFORM must hold afterwards,
// with nullopt meaning it must stay unset.
struct PlatformChoiceCase {
    std::optional<std::string> display;
    std::optional<std::string> wayland;
    std::optional<std::string> named;
    std::optional<std::string> expected;
};

// Quotes set values so that an empty variable prints as "" and stays distinct from an unset one in
// test names and failure messages.
void PrintTo(const PlatformChoiceCase& c, std::ostream* out) {
    auto text = [](const std::optional<std::string>& value) { return value ? "\"" + *value + "\"" : std::string("unset"); };
    *out << "DISPLAY " << text(c.display) << ", WAYLAND_DISPLAY " << text(c.wayland) << ", QT_QPA_PLATFORM "
         << text(c.named);
}

class ChooseQtPlatformTest : public testing::TestWithParam<PlatformChoiceCase> {};

// The three guards set or clear the variables from the case before ChooseQtPlatform reads them.
// The result is then read back from the process environment, and an absent QT_QPA_PLATFORM
// compares as nullopt.
TEST_P(ChooseQtPlatformTest, FallsBackToOffscreenOnlyWithoutDisplayOrChoice) {
    const PlatformChoiceCase& c = GetParam();
    ScopedVariable display("DISPLAY", c.display);
    ScopedVariable wayland("WAYLAND_DISPLAY", c.wayland);
    ScopedVariable named("QT_QPA_PLATFORM", c.named);
    platform::ChooseQtPlatform();
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    EXPECT_EQ(chosen ? std::optional<std::string>(chosen) : std::nullopt, c.expected);
}

// With nothing set, or with both display variables set to empty strings, offscreen is chosen, so
// an empty display variable counts as none. Either display variable alone leaves the choice to Qt.
// A platform already named is kept, even when a display is present.
INSTANTIATE_TEST_SUITE_P(
    Environments, ChooseQtPlatformTest,
    testing::Values(PlatformChoiceCase{std::nullopt, std::nullopt, std::nullopt, "offscreen"},
                    PlatformChoiceCase{"", "", std::nullopt, "offscreen"},
                    PlatformChoiceCase{":0", std::nullopt, std::nullopt, std::nullopt},
                    PlatformChoiceCase{std::nullopt, "wayland-0", std::nullopt, std::nullopt},
                    PlatformChoiceCase{std::nullopt, std::nullopt, "xcb", "xcb"},
                    PlatformChoiceCase{":0", std::nullopt, "minimal", "minimal"}), testsupport::PrintedName());

class MessageBoxTest : public testing::Test {
protected:
    // Creating the test application first lets widgets be built. Emptying the answer queue here,
    // and again in TearDown, keeps answers queued by one test from reaching the next.
    void SetUp() override {
        testsupport::TestApplication();
        platform::ClearMessageBoxQueue();
    }
    void TearDown() override { platform::ClearMessageBoxQueue(); }
};

TEST_F(MessageBoxTest, OffscreenIsNoDisplay) { EXPECT_FALSE(platform::HasDisplay()); }

// buttons is a MsgBox style sum made of a button set plus optional default-button and icon flags;
// expected is the answer returned when no display exists.
struct DefaultCase {
    int buttons;
    int expected;
};

void PrintTo(const DefaultCase& c, std::ostream* out) { *out << "buttons " << c.buttons; }

class DefaultAnswerTest : public testing::TestWithParam<DefaultCase> {};

// For example, vbOKCancel + vbDefaultButton2 picks the second button, Cancel. Icon flags such as
// vbQuestion or vbCritical leave the choice unchanged.
TEST_P(DefaultAnswerTest, IsTheDefaultButtonOfTheBox) {
    EXPECT_EQ(platform::DefaultMessageBoxAnswer(GetParam().buttons), GetParam().expected)
        << "buttons " << GetParam().buttons;
}

INSTANTIATE_TEST_SUITE_P(
    EveryStyle, DefaultAnswerTest,
    testing::Values(DefaultCase{vb::vbOKOnly, vb::vbOK}, DefaultCase{vb::vbOKCancel, vb::vbOK},
                    DefaultCase{vb::vbOKCancel + vb::vbDefaultButton2, vb::vbCancel},
                    DefaultCase{vb::vbAbortRetryIgnore, vb::vbAbort},
                    DefaultCase{vb::vbAbortRetryIgnore + vb::vbDefaultButton2, vb::vbRetry},
                    DefaultCase{vb::vbAbortRetryIgnore + vb::vbDefaultButton3, vb::vbIgnore},
                    DefaultCase{vb::vbYesNoCancel + vb::vbDefaultButton3 + vb::vbQuestion, vb::vbCancel},
                    DefaultCase{vb::vbYesNo + vb::vbExclamation, vb::vbYes},
                    DefaultCase{vb::vbYesNo + vb::vbDefaultButton2 + vb::vbCritical, vb::vbNo},
                    DefaultCase{vb::vbRetryCancel + vb::vbInformation, vb::vbRetry},
                    // A default beyond the last button falls back to the first, as on Windows.
                    DefaultCase{vb::vbYesNo + vb::vbDefaultButton3, vb::vbYes},
                    DefaultCase{vb::vbOKOnly + vb::vbDefaultButton2, vb::vbOK}), testsupport::PrintedName());

// With no display, MsgBox writes both the title and the prompt to stderr and returns the box's
// default: vbYesNo with vbDefaultButton2 gives vbNo.
TEST_F(MessageBoxTest, WithoutDisplayLogsTheBoxAndTakesItsDefault) {
    testing::internal::CaptureStderr();
    const int answer = vb::MsgBox("Delete the rule?", vb::vbYesNo + vb::vbDefaultButton2, "Quarnel Config");
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, vb::vbNo);
    EXPECT_NE(output.find("Quarnel Config"), std::string::npos) << output;
    EXPECT_NE(output.find("Delete the rule?"), std::string::npos) << output;
}

// MsgBox is called with no title, so the logged title must be the program's own, in quotes.
TEST_F(MessageBoxTest, EmptyTitleShowsTheProgramTitle) {
    testing::internal::CaptureStderr();
    vb::MsgBox("Saved.");
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find("\"Quarnel\""), std::string::npos) << output;
}

// Queued answers are taken one per box in the order queued: "a" gets Cancel, and "b" gets Retry
// even though its default is Cancel. "c" finds the queue empty and falls back to its default
// second button, Cancel. Stderr is captured only to keep the log out of the test output.
TEST_F(MessageBoxTest, QueuedAnswersAreUsedInOrderThenTheDefaultAgain) {
    platform::QueueMessageBoxAnswer(vb::vbCancel);
    platform::QueueMessageBoxAnswer(vb::vbRetry);
    testing::internal::CaptureStderr();
    EXPECT_EQ(vb::MsgBox("a", vb::vbOKCancel), vb::vbCancel);
    EXPECT_EQ(vb::MsgBox("b", vb::vbRetryCancel + vb::vbDefaultButton2), vb::vbRetry);
    EXPECT_EQ(vb::MsgBox("c", vb::vbRetryCancel + vb::vbDefaultButton2), vb::vbCancel);
    testing::internal::GetCapturedStderr();
}

// A window that counts how it is closed, as a form's unload handler would.
class CountingWindow : public QWidget {
public:
    // closeEvents counts calls to closeEvent. Setting refuseClose makes the window ignore the
    // event and stay open.
    int closeEvents = 0;
    bool refuseClose = false;

protected:
    void closeEvent(QCloseEvent* event) override {
        ++closeEvents;
        if (refuseClose) event->ignore();
    }
};

// Without a display, a modal Show sends exactly one close event, as clicking the close box would.
// It then returns 0, leaves the window hidden, and logs the title and object name.
TEST_F(MessageBoxTest, ModalWindowWithoutDisplayIsClosedAsByItsCloseBox) {
    CountingWindow window;
    window.setObjectName("frmPassword");
    window.setWindowTitle("Enter Password");
    testing::internal::CaptureStderr();
    EXPECT_EQ(vb::Show(&window, vb::vbModal), 0);
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(window.closeEvents, 1);
    EXPECT_FALSE(window.isVisible());
    EXPECT_NE(output.find("Enter Password"), std::string::npos) << output;
    EXPECT_NE(output.find("frmPassword"), std::string::npos) << output;
}

// A dialog closed without accept() ends as Rejected, and that is what Show returns here.
TEST_F(MessageBoxTest, ModalDialogWithoutDisplayEndsAsCancelled) {
    QDialog dialog;
    dialog.setObjectName("frmClientInfo");
    testing::internal::CaptureStderr();
    EXPECT_EQ(vb::Show(&dialog, vb::vbModal), QDialog::Rejected);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(dialog.isVisible());
}

// The queued action runs while the window is already shown and may end it itself; accept() makes
// Show return Accepted. The cast is valid only because the window handed over is this QDialog.
TEST_F(MessageBoxTest, QueuedActionDrivesTheModalWindow) {
    QDialog dialog;
    bool sawItShown = false;
    platform::QueueModalAction([&](QWidget* window) {
        sawItShown = window == &dialog && window->isVisible();
        static_cast<QDialog*>(window)->accept();
    });
    testing::internal::CaptureStderr();
    EXPECT_EQ(vb::Show(&dialog, vb::vbModal), QDialog::Accepted);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(sawItShown);
}

// A window deleted on close must not be touched after its close.
TEST_F(MessageBoxTest, ModalWindowDeletedByTheActionIsSurvived) {
    // The window must be allocated with new because the action deletes it. Nothing here deletes it
    // again, which would free it twice.
    auto* window = new QWidget;
    platform::QueueModalAction([](QWidget* shown) { delete shown; });
    testing::internal::CaptureStderr();
    EXPECT_EQ(vb::Show(window, vb::vbModal), 0);
    testing::internal::GetCapturedStderr();
}

// The first check assumes no top-level widget is left over from earlier tests. A top-level widget
// that was never shown already counts as loaded. The last check runs right after deleteLater
// without pumping events, so a widget scheduled for deletion must already count as gone.
TEST_F(MessageBoxTest, AnyWindowLoadedFollowsTopLevelWindows) {
    EXPECT_FALSE(platform::AnyWindowLoaded());
    auto* hidden = new QWidget;
    EXPECT_TRUE(platform::AnyWindowLoaded());
    hidden->deleteLater();
    EXPECT_FALSE(platform::AnyWindowLoaded());
}

TEST_F(MessageBoxTest, DoEventsRunsPendingEvents) {
    bool ran = false;
    // A zero-delay timer fires only when events are processed. The loop calls DoEvents until it
    // has fired, but at most 1000 times, so a failure cannot hang the test.
    QTimer::singleShot(0, [&] { ran = true; });
    for (int i = 0; i < 1000 && !ran; ++i) vb::DoEvents();
    EXPECT_TRUE(ran);
}

// A stand-in for the desktop's handler that records the arguments it got.
class ShellExecuteTest : public testing::Test {
protected:
    // The folder holding the fake handler goes first on PATH, so the handler lookup finds it
    // before any installed one. Both guards are optionals so they can be created here, once the
    // paths are known.
    void SetUp() override {
        handlerFolder_ = host_.Folder() / "handler";
        record_ = host_.Folder() / "opened.txt";
        fs::create_directories(handlerFolder_);
        // The script writes the argument count, then each argument on its own line, to a .part
        // file and renames it only when complete. WaitForRecord therefore never sees a
        // half-written record.
        testsupport::WriteHostFile(handlerFolder_ / "xdg-open",
                                   "#!/bin/sh\n"
                                   "{ printf '%s\\n' \"$#\"; printf '%s\\n' \"$@\"; } > \"$QUARNEL_TEST_RECORD.part\"\n"
                                   "mv \"$QUARNEL_TEST_RECORD.part\" \"$QUARNEL_TEST_RECORD\"\n");
        // owner_all includes execute permission, which the script needs in order to run.
        fs::permissions(handlerFolder_ / "xdg-open", fs::perms::owner_all);
        path_.emplace("PATH", handlerFolder_.string() + ":" + std::getenv("PATH"));
        recordVariable_.emplace("QUARNEL_TEST_RECORD", record_.string());
    }

    // The handler runs on its own; wait for its record (a generous limit only
    // keeps a broken handler from hanging the test).
    std::string WaitForRecord() {
        // The limit is 3000 tries of 10 ms, about 30 seconds. The loop ends as soon as the renamed
        // record appears.
        for (int i = 0; i < 3000 && !fs::exists(record_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return testsupport::ReadHostFile(record_);
    }

    testsupport::TempHost host_;
    fs::path handlerFolder_;
    fs::path record_;
    std::optional<ScopedVariable> path_;
    std::optional<ScopedVariable> recordVariable_;
};

// The address holds a space, &, ; , $( ) and backticks. The record must show exactly one argument
// equal to the whole string, and the marker must not exist, which shows that no shell acted on
// those characters. Results above 32 mean success, as with ShellExecute.
TEST_F(ShellExecuteTest, HandsTheAddressOverAsOneArgumentWithoutAShell) {
    const fs::path marker = host_.Folder() / "shell-ran";
    const std::string address =
        "https://example.com/a b?x=1&y=2;touch " + marker.string() + " $(touch " + marker.string() + ") `id`";
    EXPECT_GT(win::ShellExecuteA(0, "", address, "", "", win::SW_SHOWNORMAL), 32);
    EXPECT_EQ(WaitForRecord(), "1\n" + address + "\n");
    EXPECT_FALSE(fs::exists(marker));
}

// The file is created first so the C: path has a host file to map to. The handler must receive
// that file's path under the host folder's drive_c tree.
TEST_F(ShellExecuteTest, OpensAWindowsFileAsTheHostFileItNames) {
    testsupport::WriteHostFile(host_.HostOf("C:\\Users\\Public\\Desktop\\report.txt"), "x");
    EXPECT_GT(win::ShellExecuteA(0, "open", "C:\\Users\\Public\\Desktop\\report.txt", "", "", 1), 32);
    const std::string record = WaitForRecord();
    EXPECT_NE(record.find("/drive_c/Users/Public/Desktop/report.txt"), std::string::npos) << record;
}

// Whatever the machine has installed: the search path holds no handler.
TEST_F(ShellExecuteTest, FailsWithoutADesktopHandler) {
    // With the script removed and PATH holding only its now empty folder, no handler can be found,
    // so the call must return 32 or less. This guard replaces the fixture's PATH for the rest of
    // the test.
    fs::remove(handlerFolder_ / "xdg-open");
    const ScopedVariable onlyAnEmptyFolder("PATH", handlerFolder_.string());
    EXPECT_LE(win::ShellExecuteA(0, "", "https://example.com/", "", "", 1), 32);
}

// An empty address and the "print" verb both fail before any handler runs, which the absent record
// confirms. "" and "open" are the verbs the other tests show succeeding.
TEST_F(ShellExecuteTest, FailsForAnEmptyAddressOrAnUnknownVerb) {
    EXPECT_LE(win::ShellExecuteA(0, "", "", "", "", 1), 32);
    EXPECT_LE(win::ShellExecuteA(0, "print", "https://example.com/", "", "", 1), 32);
    EXPECT_FALSE(fs::exists(record_));
}

}  // namespace
