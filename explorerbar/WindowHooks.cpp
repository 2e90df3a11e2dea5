/*
 * Windows are hooked into slots of hooks_, and HookAddMessage fills each record's before and after
 * message tables. Dispatch maps each Qt event to a message number. When the window is hooked,
 * Dispatch runs the callback for the before table, then the window's own handling unless the
 * callback marked the message handled, then the callback for the after table. A weak copy of
 * alive_ lets Dispatch stop safely if the callback destroys this object. Unhooking resets a slot
 * so HookWindow can reuse it. Separately, a probe picks a mouse-leave tracking function, and
 * TrackMouseLeave uses the one found.
 */
#include "WindowHooks.h"

#include <QEvent>
#include <QWidget>

#include "common/OwnHelpers.h"
#include "platform/api/RuntimeError.h"
#include "platform/api/TrayIcon.h"
#include "platform/api/LibraryLoader.h"
#include "platform/api/WindowMessages.h"

WindowHooks::WindowHooks(Callback callback) : callback_(std::move(callback)) {}

WindowHooks::~WindowHooks() { UnhookAll(); }

// ---- Mouse-leave tracking ----

bool WindowHooks::StartMouseLeaveTracking() {
    // User32's TrackMouseEvent is preferred, and Comctl32's _TrackMouseEvent is the fallback. With
    // neither, support is off and TrackMouseLeave does nothing.
    mouseLeaveSupport_ = true;
    systemTracking_ = ApiExists("TrackMouseEvent", "User32");
    if (!systemTracking_ && !ApiExists("_TrackMouseEvent", "Comctl32")) mouseLeaveSupport_ = false;
    return mouseLeaveSupport_;
}

// A module that is already loaded is used as it is. A module loaded here is freed again, so the
// probe leaves the loaded modules unchanged.
bool WindowHooks::ApiExists(const std::string& function, const std::string& library) {
    bool loadedHere = false;
    win::HMODULE module = win::GetModuleHandleA(library);
    if (module == 0) {
        module = win::LoadLibraryA(library);
        loadedHere = module != 0;
    }
    const bool found = module != 0 && win::GetProcAddress(module, function) != 0;
    if (loadedHere) win::FreeLibrary(module);
    return found;
}

void WindowHooks::TrackMouseLeave(win::HWND hWnd) {
    if (!mouseLeaveSupport_) return;
    win::TRACKMOUSEEVENT request;
    request.dwFlags = win::TME_LEAVE;
    request.hwndTrack = hWnd;
    if (systemTracking_)
        win::TrackMouseEvent(&request);
    else
        win::_TrackMouseEvent(&request);
}

// ---- Hook records and tables ----

int WindowHooks::HookWindow(win::HWND hWnd) {
    // The first call resets hooks_ to a single record and uses slot 0. Later calls reuse the
    // highest-numbered empty slot, or append one. For example, with slots 0, 1 and 2 in use and 1
    // unhooked, the next window gets slot 1.
    std::size_t slot = 0;
    if (!hooksStarted_) {
        hooks_.assign(1, HookRecord{});
        hooksStarted_ = true;
    } else {
        slot = hooks_.size();
        for (std::size_t i = hooks_.size(); i-- > 0;) {
            if (hooks_[i].window == 0) {
                slot = i;
                break;
            }
        }
        if (slot == hooks_.size()) hooks_.emplace_back();
    }
    hooks_[slot] = HookRecord{};
    hooks_[slot].window = hWnd;
    return static_cast<int>(slot);
}

// The search runs from the last slot. A null handle never matches, even though empty slots hold
// window 0.
WindowHooks::HookRecord* WindowHooks::HookOf(win::HWND hWnd) {
    if (hWnd == 0) return nullptr;
    for (std::size_t i = hooks_.size(); i-- > 0;)
        if (hooks_[i].window == hWnd) return &hooks_[i];
    return nullptr;
}

const WindowHooks::HookRecord* WindowHooks::HookOf(win::HWND hWnd) const {
    return const_cast<WindowHooks*>(this)->HookOf(hWnd);
}

bool WindowHooks::Hooked(win::HWND hWnd) const { return HookOf(hWnd) != nullptr; }

void WindowHooks::AddToTable(HookRecord& record, int phase, win::LONG uMsg) {
    auto& table = phase == kPhaseBefore ? record.beforeTable : record.afterTable;
    auto& count = phase == kPhaseBefore ? record.beforeCount : record.afterCount;
    // A count of -1 means every message. After that, later adds return early, because the loop
    // does not run and count is below 0.
    if (uMsg == -1) {
        count = -1;
        return;
    }
    // A message already in the table is ignored, and a zero entry is filled in. Otherwise the
    // table grows by one. For example, a count of 1 becomes 2 and the vector's size becomes 3.
    for (win::LONG i = 1; i <= count; ++i) {
        if (table[static_cast<std::size_t>(i)] == uMsg) return;
        if (table[static_cast<std::size_t>(i)] == 0) {
            table[static_cast<std::size_t>(i)] = uMsg;
            return;
        }
    }
    if (count < 0) return;
    ++count;
    table.resize(static_cast<std::size_t>(count) + 1);
    table[static_cast<std::size_t>(count)] = uMsg;
}

void WindowHooks::HookAddMessage(win::HWND hWnd, win::LONG uMsg, int phases) {
    HookRecord* record = HookOf(hWnd);
    // A window that is not hooked throws, and nothing is added.
    if (!record) throw RuntimeError::SubscriptOutOfRange();
    if (phases & kPhaseBefore) AddToTable(*record, kPhaseBefore, uMsg);
    if (phases & kPhaseAfter) AddToTable(*record, kPhaseAfter, uMsg);
}

void WindowHooks::UnhookWindow(win::HWND hWnd) {
    HookRecord* record = HookOf(hWnd);
    // Resetting the record frees its slot for HookWindow to reuse.
    if (!record) throw RuntimeError::SubscriptOutOfRange();
    *record = HookRecord{};
}

void WindowHooks::UnhookAll() {
    try {
        for (std::size_t i = hooks_.size(); i-- > 0;)
            if (hooks_[i].window != 0) UnhookWindow(hooks_[i].window);
    } catch (...) {
        // Removal ends silently at the first failure.
    }
}

// Entry 0 is skipped because the tables are numbered from 1.
bool WindowHooks::InTable(const std::vector<win::LONG>& table, win::LONG count, win::LONG uMsg) {
    if (count == -1) return true;
    for (win::LONG i = 1; i <= count; ++i)
        if (table[static_cast<std::size_t>(i)] == uMsg) return true;
    return false;
}

// ---- The path of an event ----

bool WindowHooks::Dispatch(QWidget& window, QEvent& event, const std::function<bool()>& previousProcedure) {
    const win::HWND own = vb::hWnd(&window);
    const win::UINT message = own::MessageOfEvent(&window, event);
    // Events that map to message 0, and windows that are not hooked, go straight to the previous
    // procedure.
    if (message == 0 || !Hooked(own)) return previousProcedure();
    // The callback or the previous procedure may destroy this object. When alive_ goes with it,
    // the weak copy expires, and the dispatch returns without touching any member.
    const std::weak_ptr<int> alive = alive_;
    bool handled = false;
    // The callback receives the handle and the message number, with wParam and lParam as 0. result
    // is not used after the calls.
    win::LONG result = 0, handle = static_cast<win::LONG>(own), number = static_cast<win::LONG>(message);
    win::LONG wParam = 0, lParam = 0;
    const HookRecord* record = HookOf(own);
    if (record->beforeCount != 0 && InTable(record->beforeTable, record->beforeCount, number))
        callback_(true, handled, result, handle, number, wParam, lParam);
    // A before callback that sets handled skips both the window's own handling and the after
    // callback, and the event counts as accepted.
    if (alive.expired() || handled) return true;
    const bool accepted = previousProcedure();
    if (alive.expired()) return true;
    // The record is looked up again because the previous procedure may have unhooked the window or
    // grown hooks_.
    record = HookOf(own);
    if (record && record->afterCount != 0 && InTable(record->afterTable, record->afterCount, number))
        callback_(false, handled, result, handle, number, wParam, lParam);
    return accepted;
}
