#pragma once
// The explorer bar's window hooks, standing where a window-procedure stub
// stands on Windows: a hook record per window names the messages handed to a
// callback before the window's own handling and those handed to it after.
// An event a hooked window receives takes one path, Dispatch: the before
// table, the window's own handling (the previous procedure), the after table.
// Also the probe for mouse-leave tracking and the tracking request.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/api/WinTypes.h"

class QEvent;
class QWidget;

class WindowHooks {
public:
    // One hooked window. Tables are numbered from 1 (entry 0 is unused); a
    // count of -1 means every message.
    struct HookRecord {
        win::HWND window = 0;
        std::intptr_t stub = 0;
        std::intptr_t previousProcedure = 0;
        win::LONG afterCount = 0;
        win::LONG beforeCount = 0;
        std::vector<win::LONG> afterTable = std::vector<win::LONG>(1);
        std::vector<win::LONG> beforeTable = std::vector<win::LONG>(1);
    };

    static constexpr int kPhaseAfter = 1;
    static constexpr int kPhaseBefore = 2;

    // The receiver of hooked messages, called as zSubclass_Proc is.
    using Callback = std::function<void(bool bBefore, bool& bHandled, win::LONG& lReturn, win::LONG& lng_hWnd,
                                        win::LONG& uMsg, win::LONG& wParam, win::LONG& lParam)>;

    explicit WindowHooks(Callback callback);
    // Every hook still installed is removed.
    ~WindowHooks();
    WindowHooks(const WindowHooks&) = delete;
    WindowHooks& operator=(const WindowHooks&) = delete;

    int HookWindow(win::HWND hWnd);
    void HookAddMessage(win::HWND hWnd, win::LONG uMsg, int phases);
    void UnhookWindow(win::HWND hWnd);
    void UnhookAll();
    bool Hooked(win::HWND hWnd) const;
    const std::vector<HookRecord>& Records() const { return hooks_; }

    // Probes for a mouse-leave tracking function; true when there is one.
    bool StartMouseLeaveTracking();
    bool MouseLeaveSupport() const { return mouseLeaveSupport_; }
    static bool ApiExists(const std::string& function, const std::string& library);
    void TrackMouseLeave(win::HWND hWnd);

    // An event delivered to window: the hooks of its window run around
    // previousProcedure, which gives whether the window accepted the event.
    // A callback may delete the window and these hooks with it; the event
    // then ends there as accepted.
    bool Dispatch(QWidget& window, QEvent& event, const std::function<bool()>& previousProcedure);

private:
    HookRecord* HookOf(win::HWND hWnd);
    const HookRecord* HookOf(win::HWND hWnd) const;
    static void AddToTable(HookRecord& record, int phase, win::LONG uMsg);
    static bool InTable(const std::vector<win::LONG>& table, win::LONG count, win::LONG uMsg);

    Callback callback_;
    std::vector<HookRecord> hooks_;
    bool hooksStarted_ = false;
    bool mouseLeaveSupport_ = false;
    bool systemTracking_ = false;
    // Gone with this object: a dispatch in progress sees that its callback deleted it.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
