// The hooks of a window: an event of a hooked message runs the before table,
// the window's own handling and the after table, in that order and once; a
// before-phase handler can keep the message from the window; the tables keep
// one entry per message; a handler may delete the window.
#include <QMouseEvent>
#include <QWidget>
#include <memory>

#include "ExplorerBarFixture.h"
#include "explorerbar/WindowHooks.h"
#include "platform/api/TrayIcon.h"
#include "platform/api/WindowMessages.h"
#include "support/ErrorNumber.h"

namespace {

using Steps = std::vector<std::string>;

// A window whose events take the path of its hooks, noting each step.
class HookedWindow : public QWidget {
public:
    // The hook callback notes each call as "before N" or "after N", with N the message number in
    // decimal, the form the expected steps use.
    HookedWindow()
        : hooks([this](bool bBefore, bool& bHandled, win::LONG&, win::LONG&, win::LONG& uMsg, win::LONG&, win::LONG&) {
              steps.push_back(std::string(bBefore ? "before " : "after ") + std::to_string(uMsg));
              // A call reports the message handled only in the before phase and only when
              // handleBefore is set; the "handled before" case expects that to skip both the
              // window's own handling and the after phase.
              bHandled = handleBefore && bBefore;
              // The optional callback runs last, after the step is noted, so a callback that
              // deletes the window leaves no later work on it in this lambda.
              if (onCallback) onCallback();
          }) {
        // Qt drops a move with no button held before it reaches event() unless mouse tracking is
        // on, so without this no case would see any step.
        setMouseTracking(true);
    }
    win::HWND Handle() { return vb::hWnd(this); }
    void Move() {
        // sendEvent delivers at once, so every step is in steps when Move returns.
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), mapToGlobal(QPointF(5, 5)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(this, &move);
    }

    WindowHooks hooks;
    Steps steps;
    bool handleBefore = false;
    std::function<void()> onCallback;

protected:
    // Every event goes through Dispatch, with the window's own handling passed as the function to
    // run between the phases; only mouse moves note "own", so other events leave no step.
    bool event(QEvent* event) override {
        return hooks.Dispatch(*this, *event, [this, event] {
            if (event->type() == QEvent::MouseMove) steps.push_back("own");
            return QWidget::event(event);
        });
    }
};

class Hooks : public testing::Test {
protected:
    void SetUp() override { testsupport::TestApplication(); }
    testsupport::TempHost host;
};

TEST_F(Hooks, AHookedMessageRunsItsPhasesAroundTheWindowsOwnHandling) {
    const win::LONG move = win::WM_MOUSEMOVE, other = win::WM_THEMECHANGED;
    struct Case {
        const char* what;
        std::vector<std::pair<win::LONG, int>> messages;
        bool handleBefore;
        Steps expected;
    };
    const Case cases[] = {
        {"not hooked", {}, false, {"own"}},
        {"another message", {{other, WindowHooks::kPhaseBefore | WindowHooks::kPhaseAfter}}, false, {"own"}},
        {"after", {{move, WindowHooks::kPhaseAfter}}, false, {"own", "after 512"}},
        {"before", {{move, WindowHooks::kPhaseBefore}}, false, {"before 512", "own"}},
        {"both", {{move, WindowHooks::kPhaseBefore | WindowHooks::kPhaseAfter}}, false,
         {"before 512", "own", "after 512"}},
        {"handled before", {{move, WindowHooks::kPhaseBefore | WindowHooks::kPhaseAfter}}, true, {"before 512"}},
        {"every message after", {{-1, WindowHooks::kPhaseAfter}}, false, {"own", "after 512"}},
    };
    // Each case takes a fresh window, so the hooks and steps of one case never reach the next; the
    // case registering -1 expects the after phase to run for a move that was never added by its
    // own number.
    for (const Case& test : cases) {
        HookedWindow window;
        window.hooks.HookWindow(window.Handle());
        for (const auto& [message, phases] : test.messages)
            window.hooks.HookAddMessage(window.Handle(), message, phases);
        window.handleBefore = test.handleBefore;
        window.Move();
        EXPECT_EQ(window.steps, test.expected) << test.what;
    }
}

// HookWindow returns the index of the record it fills: the first window gets 0 and a second handle
// 1, and once the first is unhooked, the next window takes record 0 again with its after count
// back at 0.
TEST_F(Hooks, TablesKeepOneEntryPerMessageAndFreedRecordsAreReused) {
    HookedWindow window;
    const win::HWND own = window.Handle();
    EXPECT_EQ(window.hooks.HookWindow(own), 0);
    // Adding the same message twice still leaves a single after entry and no before entry.
    for (int i = 0; i < 2; ++i) window.hooks.HookAddMessage(own, win::WM_MOUSEMOVE, WindowHooks::kPhaseAfter);
    EXPECT_EQ(window.hooks.Records().at(0).afterCount, 1);
    EXPECT_EQ(window.hooks.Records().at(0).beforeCount, 0);
    // own + 1 and own + 2 are only other handle values; no window behind them gets events.
    EXPECT_EQ(window.hooks.HookWindow(own + 1), 1);
    window.hooks.UnhookWindow(own);
    EXPECT_FALSE(window.hooks.Hooked(own));
    window.Move();
    EXPECT_EQ(window.steps, Steps{"own"}) << "an unhooked window sees its events alone";
    EXPECT_EQ(window.hooks.HookWindow(own + 2), 0) << "the free record";
    EXPECT_EQ(window.hooks.Records().at(0).afterCount, 0);
    // Once the window is unhooked, adding a message or unhooking again raises error number 9, as
    // ErrorNumberOf reads it.
    EXPECT_EQ(testsupport::ErrorNumberOf([&] { window.hooks.HookAddMessage(own, win::WM_MOUSEMOVE, 1); }), 9);
    EXPECT_EQ(testsupport::ErrorNumberOf([&] { window.hooks.UnhookWindow(own); }), 9);
}

// For each phase, a handler that resets the owning pointer destroys the window inside Dispatch;
// the event must still count as delivered and the pointer must end empty.
TEST_F(Hooks, AHandlerThatDeletesTheWindowEndsTheEvent) {
    for (const int phase : {WindowHooks::kPhaseBefore, WindowHooks::kPhaseAfter}) {
        auto window = std::make_unique<HookedWindow>();
        window->hooks.HookWindow(window->Handle());
        window->hooks.HookAddMessage(window->Handle(), win::WM_MOUSEMOVE, phase);
        // Captured by reference, so reset destroys the very window being sent to.
        window->onCallback = [&window] { window.reset(); };
        // Kept before sending, since window is null once the handler has run.
        HookedWindow* target = window.get();
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        EXPECT_TRUE(QCoreApplication::sendEvent(target, &move)) << phase;
        EXPECT_EQ(window, nullptr) << phase;
    }
}

}  // namespace
