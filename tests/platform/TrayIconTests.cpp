// The shell's notification-area calls over Qt's tray: records as Windows
// programs fill them, the callback codes the owner window receives, and runs
// without a tray that fail nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWidget>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/TestApplication.h"
#include "platform/api/Program.h"
#include "platform/api/TrayIcon.h"
#include "support/BusSocket.h"
#include "support/ScopedVariable.h"
#include "support/StderrCapture.h"
#include "support/TempHost.h"
#include "support/ParamName.h"

namespace {

using win::UINT;


// An owner window that records the x of every mouse move it gets.
class OwnerWindow : public QWidget {
public:
    // Callback codes in the order they arrived.
    std::vector<UINT> codes;
    // Called after each code is recorded, so a test can act from inside the callback.
    std::function<void(UINT)> onCode;

protected:
    void mouseMoveEvent(QMouseEvent* event) override {
        // The code travels as the event's x position.
        const auto code = static_cast<UINT>(event->position().x());
        codes.push_back(code);
        if (onCode) onCode(code);
    }
};

// Zeroes the whole field, then copies at most N characters, so a shorter text ends in zeros and a
// text of N or more fills the field with no terminating zero.
template <std::size_t N>
void Fill(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N));
}

template <std::size_t N>
void Fill(char16_t (&field)[N], const std::u16string& text) {
    // As above for UTF-16, the byte count being characters times the size of char16_t.
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), std::min(text.size(), N) * sizeof(char16_t));
}

class TrayIconTest : public testing::Test {
protected:
    // The Qt application must exist before the owner window is made; the double-click interval is
    // saved because activation cases change this application-wide setting.
    void SetUp() override {
        testsupport::TestApplication();
        owner_ = std::make_unique<OwnerWindow>();
        handle_ = vb::hWnd(owner_.get());
        previousInterval_ = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    }
    void TearDown() override {
        // Removes the test's icon if it is still there, so each test starts with none; the
        // interval is put back after.
        win::NOTIFYICONDATAA data = Record();
        win::Shell_NotifyIconA(win::NIM_DELETE, &data);
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(previousInterval_);
    }

    // Fills only what identifies an icon, window and id, with the version-2 record size unless
    // told otherwise.
    win::NOTIFYICONDATAA Record(win::DWORD size = win::NOTIFYICONDATAA_V2_SIZE) const {
        win::NOTIFYICONDATAA data{};
        data.cbSize = size;
        data.hWnd = handle_;
        data.uID = kId;
        return data;
    }

    // Adds the icon with the mouse-move callback and a tooltip.
    void AddIcon(const std::string& tip = "Quarnel") {
        win::NOTIFYICONDATAA data = Record();
        data.uFlags = win::NIF_MESSAGE | win::NIF_ICON | win::NIF_TIP;
        // WM_MOUSEMOVE as the callback makes each code reach OwnerWindow as a mouse move.
        data.uCallbackMessage = win::WM_MOUSEMOVE;
        // A handle value Info must report back; no picture is loaded for it.
        data.hIcon = 0x4242;
        Fill(data.szTip, tip);
        ASSERT_TRUE(win::Shell_NotifyIconA(win::NIM_ADD, &data));
    }

    // A missing icon fails the expectation here and a default record is returned, so the caller's
    // checks fail rather than the test stopping.
    platform::TrayIconInfo Info() const {
        auto info = platform::QueryTrayIcon(handle_, kId);
        EXPECT_TRUE(info.has_value());
        return info.value_or(platform::TrayIconInfo{});
    }

    static constexpr UINT kId = 7;
    std::unique_ptr<OwnerWindow> owner_;
    win::HWND handle_ = 0;
    int previousInterval_ = 400;
};

TEST_F(TrayIconTest, AddModifyDeleteAreKeptAndWrittenToTheDebugOutput) {
    testsupport::StderrCapture capture;
    AddIcon("Quarnel Desktop Monitor");
    EXPECT_EQ(platform::TrayIconCount(), 1);
    EXPECT_EQ(Info().tip, "Quarnel Desktop Monitor");
    EXPECT_EQ(Info().icon, 0x4242);
    EXPECT_EQ(Info().callbackMessage, win::WM_MOUSEMOVE);

    win::NOTIFYICONDATAA data = Record();
    data.uTimeoutOrVersion = win::NOTIFYICON_VERSION;
    EXPECT_TRUE(win::Shell_NotifyIconA(win::NIM_SETVERSION, &data));
    // NOTIFYICON_VERSION is 3.
    EXPECT_EQ(Info().version, 3u);

    data.uFlags = win::NIF_INFO;
    Fill(data.szInfo, "10:15:00\r\nEvent Log: System\r\nEvent ID: 7036\r\n");
    Fill(data.szInfoTitle, "Event Alert");
    data.uTimeoutOrVersion = 10000;
    data.dwInfoFlags = win::NIIF_INFO;
    // Only NIF_INFO is set, so this modify changes the balloon alone.
    EXPECT_TRUE(win::Shell_NotifyIconA(win::NIM_MODIFY, &data));
    const platform::TrayIconInfo info = Info();
    EXPECT_EQ(info.balloonCount, 1);
    EXPECT_EQ(info.balloonTitle, "Event Alert");
    EXPECT_EQ(info.balloonText, "10:15:00\r\nEvent Log: System\r\nEvent ID: 7036\r\n");
    EXPECT_EQ(info.balloonIconKind, win::NIIF_INFO);
    EXPECT_EQ(info.balloonTimeoutMs, 10000u);
    EXPECT_EQ(info.tip, "Quarnel Desktop Monitor") << "a balloon alone leaves the tooltip";

    EXPECT_TRUE(win::Shell_NotifyIconA(win::NIM_DELETE, &data));
    EXPECT_FALSE(platform::QueryTrayIcon(handle_, kId));
    EXPECT_EQ(platform::TrayIconCount(), 0);

    const std::string output = capture.Text();
    EXPECT_NE(output.find("\tShell_NotifyIcon NIM_ADD: window " + std::to_string(handle_) + ", id 7"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("tip \"Quarnel Desktop Monitor\""), std::string::npos) << output;
    EXPECT_NE(output.find("NIM_SETVERSION"), std::string::npos) << output;
    // The debug line escapes CR and LF and gives icon kind 1 for NIIF_INFO and the timeout in
    // milliseconds.
    EXPECT_NE(output.find("\tShell_NotifyIcon NIM_MODIFY: balloon \"Event Alert\": "
                          "10:15:00\\r\\nEvent Log: System\\r\\nEvent ID: 7036\\r\\n (icon 1, 10000 ms)\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("\tShell_NotifyIcon NIM_DELETE: window"), std::string::npos) << output;
}

TEST_F(TrayIconTest, CallsForAMissingOrDuplicateIconFail) {
    win::NOTIFYICONDATAA data = Record();
    testsupport::StderrCapture capture;
    EXPECT_FALSE(win::Shell_NotifyIconA(win::NIM_MODIFY, &data));
    EXPECT_FALSE(win::Shell_NotifyIconA(win::NIM_DELETE, &data));
    EXPECT_FALSE(win::Shell_NotifyIconA(win::NIM_SETVERSION, &data));
    AddIcon();
    EXPECT_FALSE(win::Shell_NotifyIconA(win::NIM_ADD, &data));
    // Message 3 is refused, and so below is version 5, beyond the known ones.
    EXPECT_FALSE(win::Shell_NotifyIconA(3, &data));
    data.uTimeoutOrVersion = 5;
    EXPECT_FALSE(win::Shell_NotifyIconA(win::NIM_SETVERSION, &data));
    EXPECT_FALSE(win::Shell_NotifyIconA(win::NIM_ADD, nullptr));
    // 40 bytes matches no record size, so the modify fails.
    win::NOTIFYICONDATAA tooSmall = Record(40);
    EXPECT_FALSE(win::Shell_NotifyIconA(win::NIM_MODIFY, &tooSmall));
    // None of the failed calls added or removed an icon.
    EXPECT_EQ(platform::TrayIconCount(), 1);
}

// The record's size says which fields the shell reads.
TEST_F(TrayIconTest, RecordSizeDecidesTooltipLengthAndBalloonFields) {
    struct Case {
        bool wide;
        win::DWORD size;
        std::size_t tipLength;
        bool balloon;
    };
    const std::string longTip(200, 't');
    // Version-2 sizes give a 128-character tip, 127 kept plus the terminator, and take balloons.
    // Version-1 sizes give 64 characters, 63 kept, and the balloon modify still returns TRUE but
    // counts none.
    for (const Case& c :
         {Case{false, win::NOTIFYICONDATAA_V2_SIZE, 127, true}, Case{false, win::NOTIFYICONDATAA_V1_SIZE, 63, false},
          Case{true, win::NOTIFYICONDATAW_V2_SIZE, 127, true}, Case{true, win::NOTIFYICONDATAW_V1_SIZE, 63, false}}) {
        SCOPED_TRACE(testing::Message() << (c.wide ? "W" : "A") << " size " << c.size);
        if (c.wide) {
            win::NOTIFYICONDATAW data{};
            data.cbSize = c.size;
            data.hWnd = handle_;
            data.uID = kId;
            data.uFlags = win::NIF_TIP;
            Fill(data.szTip, std::u16string(200, u't'));
            ASSERT_TRUE(win::Shell_NotifyIconW(win::NIM_ADD, &data));
            data.uFlags = win::NIF_INFO;
            Fill(data.szInfo, u"text");
            EXPECT_TRUE(win::Shell_NotifyIconW(win::NIM_MODIFY, &data));
        } else {
            win::NOTIFYICONDATAA data = Record(c.size);
            data.uFlags = win::NIF_TIP;
            Fill(data.szTip, longTip);
            ASSERT_TRUE(win::Shell_NotifyIconA(win::NIM_ADD, &data));
            data.uFlags = win::NIF_INFO;
            Fill(data.szInfo, "text");
            EXPECT_TRUE(win::Shell_NotifyIconA(win::NIM_MODIFY, &data));
        }
        const platform::TrayIconInfo info = Info();
        EXPECT_EQ(info.tip, std::string(c.tipLength, 't'));
        // lastRecordSize is the size given in the last call, here the modify.
        EXPECT_EQ(info.lastRecordSize, c.size);
        EXPECT_EQ(info.balloonCount, c.balloon ? 1 : 0);
        // An A record removes the W icon too, since window and id alone identify it.
        win::NOTIFYICONDATAA gone = Record();
        ASSERT_TRUE(win::Shell_NotifyIconA(win::NIM_DELETE, &gone));
    }
}

TEST_F(TrayIconTest, WideTextsArriveAsUtf8) {
    win::NOTIFYICONDATAW data{};
    data.cbSize = win::NOTIFYICONDATAW_V2_SIZE;
    data.hWnd = handle_;
    data.uID = kId;
    data.uFlags = win::NIF_TIP;
    // The bell lies outside the basic plane, a surrogate pair in UTF-16, and must come out as one
    // four-byte UTF-8 sequence.
    Fill(data.szTip, u"Überwachung \U0001F514");
    ASSERT_TRUE(win::Shell_NotifyIconW(win::NIM_ADD, &data));
    EXPECT_EQ(Info().tip,
              "\xC3\x9C"
              "berwachung \xF0\x9F\x94\x94");
}

TEST_F(TrayIconTest, EmptyBalloonTextRemovesTheBalloonWithoutCountingOne) {
    AddIcon();
    // Record leaves szInfo all zero, so this modify carries empty balloon text.
    win::NOTIFYICONDATAA data = Record();
    data.uFlags = win::NIF_INFO;
    testsupport::StderrCapture capture;
    EXPECT_TRUE(win::Shell_NotifyIconA(win::NIM_MODIFY, &data));
    EXPECT_EQ(Info().balloonCount, 0);
    EXPECT_NE(capture.Text().find("balloon removed"), std::string::npos);
}

// Without a tray the balloon goes nowhere: no window of its own appears.
TEST_F(TrayIconTest, BalloonWithoutATrayOpensNoWindow) {
    AddIcon();
    win::NOTIFYICONDATAA data = Record();
    data.uFlags = win::NIF_INFO;
    Fill(data.szInfo, "alert");
    EXPECT_TRUE(win::Shell_NotifyIconA(win::NIM_MODIFY, &data));
    // Posted events are run so that any window the balloon made would already be listed.
    QCoreApplication::processEvents();
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_EQ(window, owner_.get()) << window->metaObject()->className();
}

// A session bus that takes the connection and never says a word: each
// balloon is handed over and the call returns; once the bus has kept silent
// for longer than an answer may take, the next balloon is dropped at once,
// with a line that says why.
TEST_F(TrayIconTest, WithoutATrayABusThatNeverAnswersHoldsUpNoBalloon) {
    const testsupport::TempHost host;
    // The socket takes connections but never replies; the session bus address points at it only
    // while address lives.
    const testsupport::BusSocket bus((host.Folder() / "silent-bus").string(), false, std::nullopt);
    ASSERT_TRUE(bus.Listening());
    testsupport::ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", bus.Address());
    AddIcon();
    const auto balloon = [&](const std::string& text) {
        win::NOTIFYICONDATAA data = Record();
        data.uFlags = win::NIF_INFO;
        Fill(data.szInfo, text);
        data.uTimeoutOrVersion = 10000;
        return win::Shell_NotifyIconA(win::NIM_MODIFY, &data);
    };
    const std::string dropped = "\tShell_NotifyIcon NIM_MODIFY: balloon dropped: the session bus has not answered for ";
    testsupport::StderrCapture capture;
    // One balloon a second, fewer than may wait for the bus, until the silence counts.
    int balloons = 0;
    // 30 seconds bounds the wait should the dropped line never appear.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (capture.Text().find(dropped) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        if (balloons > 0) std::this_thread::sleep_for(std::chrono::seconds(1));
        // Every call returns TRUE, the dropped balloon's included.
        EXPECT_TRUE(balloon("balloon " + std::to_string(++balloons)));
    }
    EXPECT_GE(balloons, 2) << "the first balloon was dropped:\n" << capture.Text();
    // A dropped balloon still counts, so the count equals the calls made.
    EXPECT_EQ(Info().balloonCount, balloons);
    const std::string text = capture.Text();
    const std::size_t line = text.find(dropped);
    ASSERT_NE(line, std::string::npos) << text;
    const std::size_t silence = line + dropped.size();
    // The rest of the line must be the silence in whole seconds, e.g. "12 s".
    EXPECT_TRUE(std::regex_match(text.substr(silence, text.find('\n', silence) - silence), std::regex("[0-9]+ s")))
        << text;
    // Once the bus goes, its connection fails and the process can end.
}

TEST_F(TrayIconTest, CallbackCodesReachTheOwnerAsMouseMoveX) {
    AddIcon();
    for (UINT code : {win::WM_MOUSEMOVE, win::WM_LBUTTONDBLCLK, win::NIN_BALLOONUSERCLICK, 0x401u})
        platform::SendTrayCallback(handle_, kId, code);
    // Codes pass unchanged: 0x200 is WM_MOUSEMOVE, 0x203 WM_LBUTTONDBLCLK, 0x405
    // NIN_BALLOONUSERCLICK, and 0x401, which is not a shell code, arrives as sent.
    EXPECT_EQ(owner_->codes, (std::vector<UINT>{0x200, 0x203, 0x405, 0x401}));
}

TEST_F(TrayIconTest, NothingReachesAnOwnerWithoutTheMouseMoveCallback) {
    win::NOTIFYICONDATAA data = Record();
    data.uFlags = win::NIF_TIP;  // no NIF_MESSAGE
    ASSERT_TRUE(win::Shell_NotifyIconA(win::NIM_ADD, &data));
    // Without NIF_MESSAGE the icon has no callback, so nothing is sent.
    platform::SendTrayCallback(handle_, kId, win::WM_LBUTTONDOWN);
    data.uFlags = win::NIF_MESSAGE;
    data.uCallbackMessage = 0x8001;  // a message of the program's own
    ASSERT_TRUE(win::Shell_NotifyIconA(win::NIM_MODIFY, &data));
    // The owner records only mouse moves, so a callback under 0x8001 shows nothing, and an unknown
    // id reaches no icon at all.
    platform::SendTrayCallback(handle_, kId, win::WM_LBUTTONDOWN);
    platform::SendTrayCallback(handle_, kId + 1, win::WM_LBUTTONDOWN);
    EXPECT_TRUE(owner_->codes.empty());
}

// The Qt activations given in turn and the shell codes they must produce, under the given
// double-click interval.
struct ActivationCase {
    const char* name;
    std::vector<QSystemTrayIcon::ActivationReason> reasons;
    int doubleClickInterval;
    std::vector<UINT> codes;
};

void PrintTo(const ActivationCase& c, std::ostream* out) { *out << c.name; }

// Each case runs with TrayIconTest's owner window and icon.
class TrayActivationTest : public TrayIconTest, public testing::WithParamInterface<ActivationCase> {};

// Qt's activations turn into the button codes the shell's own tray sends.
TEST_P(TrayActivationTest, GivesTheShellsButtonCodes) {
    const ActivationCase& c = GetParam();
    // Set before the activations, since the interval decides whether a second Trigger pairs with
    // the first.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(c.doubleClickInterval);
    AddIcon();
    for (auto reason : c.reasons) platform::SimulateTrayActivation(handle_, kId, reason);
    EXPECT_EQ(owner_->codes, c.codes);
}

constexpr int kLongInterval = 3600 * 1000;  // two calls in a row always fall within it
using QR = QSystemTrayIcon;

// 0x201/0x202 are left down/up and 0x203 left double click; 0x204/0x205/0x206 are right
// down/up/double click; 0x207/0x208 are middle down/up. A second click inside the interval becomes
// double click and up, and a third starts a new click. A Qt DoubleClick after one click becomes
// the double click, and after a double click already made it adds nothing. An interval of 0 never
// pairs clicks, and Unknown gives nothing.
INSTANTIATE_TEST_SUITE_P(
    Reasons, TrayActivationTest,
    testing::Values(
        ActivationCase{"left click", {QR::Trigger}, kLongInterval, {0x201, 0x202}},
        ActivationCase{"right click", {QR::Context}, kLongInterval, {0x204, 0x205}},
        ActivationCase{"middle click", {QR::MiddleClick}, kLongInterval, {0x207, 0x208}},
        ActivationCase{"Qt double click", {QR::DoubleClick}, kLongInterval, {0x203, 0x202}},
        ActivationCase{"two left clicks", {QR::Trigger, QR::Trigger}, kLongInterval, {0x201, 0x202, 0x203, 0x202}},
        ActivationCase{"two right clicks", {QR::Context, QR::Context}, kLongInterval, {0x204, 0x205, 0x206, 0x205}},
        ActivationCase{"three left clicks",
                       {QR::Trigger, QR::Trigger, QR::Trigger},
                       kLongInterval,
                       {0x201, 0x202, 0x203, 0x202, 0x201, 0x202}},
        ActivationCase{"left then right", {QR::Trigger, QR::Context}, kLongInterval, {0x201, 0x202, 0x204, 0x205}},
        // The press and double click an X11 tray reports are one double click.
        ActivationCase{
            "click and Qt double click", {QR::Trigger, QR::DoubleClick}, kLongInterval, {0x201, 0x202, 0x203, 0x202}},
        ActivationCase{"told and reported double click",
                       {QR::Trigger, QR::Trigger, QR::DoubleClick},
                       kLongInterval,
                       {0x201, 0x202, 0x203, 0x202}},
        ActivationCase{"clicks outside the interval", {QR::Trigger, QR::Trigger}, 0, {0x201, 0x202, 0x201, 0x202}},
        ActivationCase{"unknown reason", {QR::Unknown}, kLongInterval, {}}), testsupport::PrintedName());

TEST_F(TrayIconTest, BalloonClickGivesTheUserClickCode) {
    AddIcon();
    // A click on the balloon gives NIN_BALLOONUSERCLICK alone, with no button codes.
    platform::SimulateBalloonClick(handle_, kId);
    EXPECT_EQ(owner_->codes, (std::vector<UINT>{win::NIN_BALLOONUSERCLICK}));
}

// An owner that removes the icon inside its callback gets no further code of
// that activation, and nothing is touched after.
TEST_F(TrayIconTest, IconRemovedInsideItsOwnCallbackStopsTheRest) {
    AddIcon();
    // Deletes the icon on its first code, the left press of the click.
    owner_->onCode = [this](UINT) {
        win::NOTIFYICONDATAA data = Record();
        win::Shell_NotifyIconA(win::NIM_DELETE, &data);
    };
    platform::SimulateTrayActivation(handle_, kId, QSystemTrayIcon::Trigger);
    // The button-up a Trigger otherwise sends never comes.
    EXPECT_EQ(owner_->codes, (std::vector<UINT>{win::WM_LBUTTONDOWN}));
    EXPECT_EQ(platform::TrayIconCount(), 0);
    // Deletions that were deferred run now, while the test still holds its owner window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The codes of a gone owner's icon reach no window, not even one made after
// it (which may well take the gone window's memory); that window's own icon
// gets its codes.
TEST_F(TrayIconTest, OwnerGoneMeansNoDelivery) {
    AddIcon();
    owner_.reset();
    auto successor = std::make_unique<OwnerWindow>();
    const win::HWND successorHandle = vb::hWnd(successor.get());
    // The new window must get a different handle from the gone one's.
    EXPECT_NE(successorHandle, handle_);
    // The gone handle must map to no window.
    EXPECT_EQ(platform::WindowOfHandle(handle_), nullptr);
    platform::SimulateTrayActivation(handle_, kId, QSystemTrayIcon::Trigger);
    platform::SendTrayCallback(handle_, kId, win::WM_RBUTTONDOWN);
    EXPECT_TRUE(successor->codes.empty());

    win::NOTIFYICONDATAA data = Record();
    data.hWnd = successorHandle;
    data.uFlags = win::NIF_MESSAGE;
    data.uCallbackMessage = win::WM_MOUSEMOVE;
    // The same id kId, now under the successor's handle.
    ASSERT_TRUE(win::Shell_NotifyIconA(win::NIM_ADD, &data));
    platform::SendTrayCallback(successorHandle, kId, win::WM_RBUTTONDOWN);
    EXPECT_EQ(successor->codes, (std::vector<UINT>{win::WM_RBUTTONDOWN}));
    // Removed here, since TearDown only removes the icon under the gone handle.
    win::Shell_NotifyIconA(win::NIM_DELETE, &data);
}

TEST_F(TrayIconTest, WindowHandlesMapBackToTheirWindow) {
    EXPECT_NE(handle_, 0);
    EXPECT_EQ(platform::WindowOfHandle(handle_), owner_.get());
    // A null window has handle 0, and 0 maps back to no window.
    EXPECT_EQ(vb::hWnd(nullptr), 0);
    EXPECT_EQ(platform::WindowOfHandle(0), nullptr);
}

TEST_F(TrayIconTest, UnknownIconsGiveNoHandleAndNoPicture) {
    // An unknown icon name gives handle 0.
    EXPECT_EQ(win::LoadIconA(vb::App::hInstance(), "no-such-icon"), 0);
    // The handle value AddIcon uses has no picture either.
    EXPECT_TRUE(platform::IconOfHandle(0x4242).isNull());
}

}  // namespace
