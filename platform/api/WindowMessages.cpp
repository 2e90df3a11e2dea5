/*
 * Emulates mouse-leave tracking on Qt widgets. TrackMouseEvent stores a flag on the target window.
 * MessageOfEvent turns Qt events into Windows message numbers and reports a Leave event as
 * WM_MOUSELEAVE only while that flag is set.
 */
#include "WindowMessages.h"

#include <QEvent>
#include <QWidget>

#include "platform/api/TrayIcon.h"

namespace {

const char* const kLeaveRequested = "quarnelLeaveRequested";

win::BOOL RequestLeave(win::TRACKMOUSEEVENT* request) {
    // Rejects a null request or one whose cbSize does not match the struct. A request without
    // TME_LEAVE clears any pending leave.
    if (!request || request->cbSize != sizeof(win::TRACKMOUSEEVENT)) return win::FALSE_;
    QWidget* window = platform::WindowOfHandle(request->hwndTrack);
    if (!window) return win::FALSE_;
    window->setProperty(kLeaveRequested, (request->dwFlags & win::TME_LEAVE) != 0);
    return win::TRUE_;
}

}  // namespace

namespace win {

BOOL TrackMouseEvent(TRACKMOUSEEVENT* request) { return RequestLeave(request); }
BOOL _TrackMouseEvent(TRACKMOUSEEVENT* request) { return RequestLeave(request); }

}  // namespace win

namespace platform {

win::UINT MessageOfEvent(QWidget* window, const QEvent& event) {
    switch (event.type()) {
    case QEvent::MouseMove: return win::WM_MOUSEMOVE;
    case QEvent::ThemeChange: return win::WM_THEMECHANGED;
    case QEvent::PaletteChange: return win::WM_SYSCOLORCHANGE;
    case QEvent::Leave:
        // Clearing the flag makes tracking one-shot: a later leave gives 0 until the window asks
        // again.
        if (!window || !window->property(kLeaveRequested).toBool()) return 0;
        window->setProperty(kLeaveRequested, false);
        return win::WM_MOUSELEAVE;
    default: return 0;
    }
}

}  // namespace platform
