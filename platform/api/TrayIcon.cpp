/*
 * Implements Shell_NotifyIcon. Each A or W record becomes a width-independent NotifyRequest, which
 * is dispatched to add, modify, delete or set the version of an entry keyed by owner window and
 * id. Each entry is mirrored on a QSystemTrayIcon where a tray can exist. Clicks come back as
 * Windows button codes, delivered to the owner as a mouse move whose x is the code. Balloons go to
 * a visible Qt icon, or else to the desktop's notification service. The file also keeps the handle
 * tables that vb::hWnd and LoadIconA fill.
 */
#include "platform/api/TrayIcon.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleHints>
#include <QWidget>
#include <algorithm>
#include <map>
#include <utility>

#include "platform/api/DebugOutput.h"
#include "platform/api/Program.h"
#include "platform/host/DesktopNotification.h"
#include "platform/host/QtPlatform.h"

namespace platform {

namespace {

using IconKey = std::pair<win::HWND, win::UINT>;

// One button's click history, to tell a double click where Qt reports none.
struct ClickHistory {
    // Restarted at each single click. A second click within the double-click interval of it is
    // reported as a double click.
    QElapsedTimer lastClick;
    // Set by a single click and cleared by the double click that completes it, so a third quick
    // click starts a new pair.
    bool clickPending = false;
    // When the last double click was delivered. OnDoubleClick uses it to drop Qt's own double
    // click for the same pair of clicks.
    QElapsedTimer lastDoubleClick;
};

// Holds what the caller set (the part QueryTrayIcon returns), the Qt icon if one could be made,
// and each button's click state. As a QPointer, qtIcon reads null once Qt has destroyed the icon.
struct TrayEntry {
    TrayIconInfo info;
    QPointer<QSystemTrayIcon> qtIcon;
    ClickHistory left;
    ClickHistory right;
};

// Keyed by owner window and id, the pair that identifies a tray icon. As a function-local static,
// the map is built on first use.
std::map<IconKey, TrayEntry>& Entries() {
    static std::map<IconKey, TrayEntry> entries;
    return entries;
}

// The pointer stays valid until that entry is erased, because std::map never moves its elements.
TrayEntry* FindEntry(const IconKey& key) {
    auto found = Entries().find(key);
    return found == Entries().end() ? nullptr : &found->second;
}

// The texts of a record, whatever its character width.
struct NotifyRequest {
    win::DWORD cbSize = 0;
    win::HWND hWnd = 0;
    win::UINT uID = 0;
    win::UINT uFlags = 0;
    win::UINT uCallbackMessage = 0;
    win::HICON hIcon = 0;
    std::string tip;
    std::string info;
    std::string infoTitle;
    win::UINT uTimeoutOrVersion = 0;
    win::DWORD dwInfoFlags = 0;
    // True when cbSize reaches the version 2 size, the layout with the balloon fields. A smaller
    // record leaves those fields empty and zero.
    bool hasBalloonFields = false;
};

// A field is read up to its zero, and never beyond the field as the
// record's size declares it.
template <typename Char>
std::size_t FieldLength(const Char* field, std::size_t capacity) {
    std::size_t length = 0;
    while (length + 1 < capacity && field[length] != 0) ++length;
    return length;
}

std::string TextOf(const char* field, std::size_t capacity) {
    // Narrow record texts are read as UTF-8.
    return QString::fromUtf8(field, static_cast<qsizetype>(FieldLength(field, capacity))).toStdString();
}

std::string TextOf(const char16_t* field, std::size_t capacity) {
    // Wide record texts are read as UTF-16 and stored as UTF-8.
    return QString::fromUtf16(field, static_cast<qsizetype>(FieldLength(field, capacity))).toStdString();
}

template <typename Record>
std::optional<NotifyRequest> RequestOf(const Record* data, win::DWORD v1Size, win::DWORD v2Size) {
    // A null record, or one below the version 1 size, gives nothing, and Dispatch then fails
    // whatever the message.
    if (!data || data->cbSize < v1Size) return std::nullopt;
    NotifyRequest request;
    request.cbSize = data->cbSize;
    request.hWnd = data->hWnd;
    request.uID = data->uID;
    request.uFlags = data->uFlags;
    request.uCallbackMessage = data->uCallbackMessage;
    request.hIcon = data->hIcon;
    request.hasBalloonFields = data->cbSize >= v2Size;
    // The tip is read as 64 characters for a version 1 record and 128 from version 2 on, following
    // the size the caller declared.
    request.tip = TextOf(data->szTip, request.hasBalloonFields ? 128 : 64);
    if (request.hasBalloonFields) {
        request.info = TextOf(data->szInfo, 256);
        request.infoTitle = TextOf(data->szInfoTitle, 64);
        // This one field is the balloon timeout for NIM_MODIFY and the version for NIM_SETVERSION.
        request.uTimeoutOrVersion = data->uTimeoutOrVersion;
        request.dwInfoFlags = data->dwInfoFlags;
    }
    return request;
}

// Turns CR and LF into the two-character escapes, so each log entry stays on one debug line.
std::string Escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// Every tray message is logged through OutputDebugStringA, prefixed by a tab and the call's name.
void Log(const std::string& line) { win::OutputDebugStringA("\tShell_NotifyIcon " + line); }

std::string IconName(const NotifyRequest& request) {
    return "window " + std::to_string(request.hWnd) + ", id " + std::to_string(request.uID);
}

// Tray icons and widgets need a QApplication. A QCoreApplication or QGuiApplication alone does not
// count.
bool HaveWidgetApplication() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

int DoubleClickInterval() {
    // Without a GUI application to ask, the interval is 500 ms.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 500;
    return QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

void OnActivated(const IconKey& key, QSystemTrayIcon::ActivationReason reason);
void OnBalloonClicked(const IconKey& key);

// A null result still leaves a valid entry: later calls succeed and QueryTrayIcon reports it. The
// icon is parented to the application object, and both lambdas use the icon as their context, so
// they disconnect when it is destroyed.
QSystemTrayIcon* CreateQtIcon(const IconKey& key) {
    // Offscreen there is no tray to show an icon in.
    if (!HaveWidgetApplication() || !HasDisplay()) return nullptr;
    auto* icon = new QSystemTrayIcon(QCoreApplication::instance());
    QObject::connect(icon, &QSystemTrayIcon::activated, icon,
                     [key](QSystemTrayIcon::ActivationReason reason) { OnActivated(key, reason); });
    QObject::connect(icon, &QSystemTrayIcon::messageClicked, icon, [key] { OnBalloonClicked(key); });
    return icon;
}

// Qt warns about a tray icon shown without a picture; it is shown once it has one.
void ShowWhenItHasAPicture(TrayEntry& entry) {
    if (!entry.qtIcon) return;
    // A handle that LoadIconA never returned gives a null QIcon. The icon is then not shown,
    // though one already shown stays visible.
    const QIcon picture = IconOfHandle(entry.info.icon);
    entry.qtIcon->setIcon(picture);
    if (!picture.isNull()) entry.qtIcon->show();
}

void ApplyTip(TrayEntry& entry, const std::string& tip) {
    entry.info.tip = tip;
    if (entry.qtIcon) entry.qtIcon->setToolTip(QString::fromStdString(tip));
}

QSystemTrayIcon::MessageIcon QtMessageIcon(win::DWORD kind) {
    // Only the low four bits choose the kind. Higher flag bits are ignored here and in UrgencyOf.
    switch (kind & 0xF) {
        case win::NIIF_INFO:
            return QSystemTrayIcon::Information;
        case win::NIIF_WARNING:
            return QSystemTrayIcon::Warning;
        case win::NIIF_ERROR:
            return QSystemTrayIcon::Critical;
        default:
            return QSystemTrayIcon::NoIcon;
    }
}

platform::NotificationUrgency UrgencyOf(win::DWORD infoFlags) {
    // Error balloons are critical and NIIF_NONE balloons are low urgency. Every other kind is
    // normal.
    switch (infoFlags & 0xF) {
        case win::NIIF_ERROR: return platform::NotificationUrgency::Critical;
        case win::NIIF_NONE: return platform::NotificationUrgency::Low;
        default: return platform::NotificationUrgency::Normal;
    }
}

// Handed over and left: the outcome is written when it is known, from the
// notification thread.
void ShowAsDesktopNotification(const NotifyRequest& request) {
    // A timeout of 0 means 10 seconds, and larger values are capped at 600000 ms. For example,
    // 900000 becomes 600000.
    const int timeout =
        request.uTimeoutOrVersion ? static_cast<int>(std::min<win::UINT>(request.uTimeoutOrVersion, 600000)) : 10000;
    // The outcome callback may run on the notification thread after this returns. It captures
    // nothing and only logs.
    platform::PostDesktopNotification(
        request.infoTitle, request.info, UrgencyOf(request.dwInfoFlags), timeout,
        [](platform::NotificationOutcome outcome, const std::string& why) {
            switch (outcome) {
                case platform::NotificationOutcome::Shown:
                    return Log("NIM_MODIFY: balloon shown by the desktop's notification service");
                case platform::NotificationOutcome::NoService:
                    return Log("NIM_MODIFY: no tray and no notification service (" + why + ")");
                case platform::NotificationOutcome::Dropped:
                    return Log("NIM_MODIFY: balloon dropped: " + why);
            }
        });
}

void ShowBalloon(TrayEntry& entry, const NotifyRequest& request) {
    // The balloon fields are recorded even when the text is empty. An empty text is only logged as
    // a removal: nothing is shown and balloonCount stays.
    entry.info.balloonTitle = request.infoTitle;
    entry.info.balloonText = request.info;
    entry.info.balloonIconKind = request.dwInfoFlags;
    entry.info.balloonTimeoutMs = request.uTimeoutOrVersion;
    if (request.info.empty()) {
        Log("NIM_MODIFY: balloon removed");
        return;
    }
    ++entry.info.balloonCount;
    Log("NIM_MODIFY: balloon \"" + Escaped(request.infoTitle) + "\": " + Escaped(request.info) + " (icon " +
        std::to_string(request.dwInfoFlags) + ", " + std::to_string(request.uTimeoutOrVersion) + " ms)");
    // Without a tray Qt would fall back to a balloon window of its own; the
    // desktop's notification service shows it instead.
    if (!entry.qtIcon || !entry.qtIcon->isVisible() || !QSystemTrayIcon::isSystemTrayAvailable()) {
        ShowAsDesktopNotification(request);
        return;
    }
    const QString title = QString::fromStdString(request.infoTitle);
    const QString text = QString::fromStdString(request.info);
    // The same rule as for desktop notifications: 0 gives 10 seconds, and anything above 600000 ms
    // is capped.
    const int timeout =
        request.uTimeoutOrVersion ? static_cast<int>(std::min<win::UINT>(request.uTimeoutOrVersion, 600000)) : 10000;
    // NIIF_USER puts the tray icon's own picture in the balloon. The other kinds map to Qt's
    // standard message icons.
    if ((request.dwInfoFlags & 0xF) == win::NIIF_USER)
        entry.qtIcon->showMessage(title, text, IconOfHandle(entry.info.icon), timeout);
    else
        entry.qtIcon->showMessage(title, text, QtMessageIcon(request.dwInfoFlags), timeout);
}

void ApplyFields(TrayEntry& entry, const NotifyRequest& request, const char* verb) {
    // Each part is applied only when its flag is set, so a NIM_MODIFY with just NIF_TIP keeps the
    // icon and the callback message as they were.
    if (request.uFlags & win::NIF_MESSAGE) entry.info.callbackMessage = request.uCallbackMessage;
    if (request.uFlags & win::NIF_ICON) {
        entry.info.icon = request.hIcon;
        Log(std::string(verb) + ": icon " + std::to_string(request.hIcon));
        ShowWhenItHasAPicture(entry);
    }
    if (request.uFlags & win::NIF_TIP) {
        ApplyTip(entry, request.tip);
        Log(std::string(verb) + ": tip \"" + Escaped(request.tip) + "\"");
    }
    // A balloon needs both NIF_INFO and a version 2 record. NIF_INFO on a smaller record is
    // ignored.
    if ((request.uFlags & win::NIF_INFO) && request.hasBalloonFields) ShowBalloon(entry, request);
}

win::BOOL Add(const NotifyRequest& request) {
    const IconKey key{request.hWnd, request.uID};
    if (FindEntry(key)) {
        Log("NIM_ADD failed: " + IconName(request) + " is already there");
        return win::FALSE_;
    }
    Log("NIM_ADD: " + IconName(request));
    // operator[] creates the entry here. The check above keeps a second NIM_ADD from reusing an
    // entry and making a second Qt icon for it.
    TrayEntry& entry = Entries()[key];
    entry.info.lastRecordSize = request.cbSize;
    entry.qtIcon = CreateQtIcon(key);
    ApplyFields(entry, request, "NIM_ADD");
    return win::TRUE_;
}

win::BOOL Modify(const NotifyRequest& request) {
    TrayEntry* entry = FindEntry({request.hWnd, request.uID});
    if (!entry) {
        Log("NIM_MODIFY failed: no icon for " + IconName(request));
        return win::FALSE_;
    }
    entry->info.lastRecordSize = request.cbSize;
    // Counts every NIM_MODIFY that found its icon, whatever flags it carried.
    ++entry->info.modifyCount;
    ApplyFields(*entry, request, "NIM_MODIFY");
    return win::TRUE_;
}

win::BOOL Delete(const NotifyRequest& request) {
    auto found = Entries().find({request.hWnd, request.uID});
    if (found == Entries().end()) {
        Log("NIM_DELETE failed: no icon for " + IconName(request));
        return win::FALSE_;
    }
    Log("NIM_DELETE: " + IconName(request));
    // The call may come from inside one of the icon's own signals.
    if (QSystemTrayIcon* icon = found->second.qtIcon) {
        icon->hide();
        icon->deleteLater();
    }
    // Erasing drops the entry and its QPointer at once. The Qt icon itself goes when the event
    // loop runs deleteLater.
    Entries().erase(found);
    return win::TRUE_;
}

win::BOOL SetVersion(const NotifyRequest& request) {
    TrayEntry* entry = FindEntry({request.hWnd, request.uID});
    // Needs an existing icon, a version 2 record and a version from 0 to 4. Version 5, for
    // example, fails and leaves the entry untouched.
    if (!entry || !request.hasBalloonFields || request.uTimeoutOrVersion > 4) {
        Log("NIM_SETVERSION failed: " + IconName(request));
        return win::FALSE_;
    }
    entry->info.lastRecordSize = request.cbSize;
    entry->info.version = request.uTimeoutOrVersion;
    Log("NIM_SETVERSION: " + IconName(request) + ", version " + std::to_string(request.uTimeoutOrVersion));
    return win::TRUE_;
}

win::BOOL Dispatch(win::DWORD message, const std::optional<NotifyRequest>& request) {
    // RequestOf gave nothing because the record was null or too small.
    if (!request) {
        Log("message " + std::to_string(message) + " failed: bad record");
        return win::FALSE_;
    }
    switch (message) {
        case win::NIM_ADD:
            return Add(*request);
        case win::NIM_MODIFY:
            return Modify(*request);
        case win::NIM_DELETE:
            return Delete(*request);
        case win::NIM_SETVERSION:
            return SetVersion(*request);
        default:
            Log("message " + std::to_string(message) + " failed: unknown message");
            return win::FALSE_;
    }
}

// The owner learns of the icon through its callback message; only the
// mouse-move message reaches a window here, with the code as its x.
void Deliver(const IconKey& key, win::UINT code) {
    TrayEntry* entry = FindEntry(key);
    // Nothing is delivered for an icon that has gone or whose callback message is anything but
    // WM_MOUSEMOVE.
    if (!entry || entry->info.callbackMessage != win::WM_MOUSEMOVE) return;
    // A handle that vb::hWnd never made, or whose widget is destroyed, has no window, and the
    // event is dropped.
    QWidget* owner = WindowOfHandle(key.first);
    if (!owner) return;
    // Qt hands a window mouse moves without a button only while it tracks the mouse.
    if (!owner->hasMouseTracking()) owner->setMouseTracking(true);
    // The code, for example WM_LBUTTONDOWN, travels as the x coordinate with y at 0. The global
    // position is mapped from that same point.
    const QPointF position(code, 0);
    QMouseEvent move(QEvent::MouseMove, position, owner->mapToGlobal(position), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // sendEvent is synchronous, so the owner has handled each code before the next one in
    // DeliverAll is sent.
    QCoreApplication::sendEvent(owner, &move);
}

void DeliverAll(const IconKey& key, std::initializer_list<win::UINT> codes) {
    for (win::UINT code : codes) Deliver(key, code);
}

bool Within(const QElapsedTimer& timer, int interval) { return timer.isValid() && timer.elapsed() < interval; }

// A click of a button: a second one within the double-click interval is a
// double click, as the shell's own tray would report it.
void OnClick(const IconKey& key, ClickHistory TrayEntry::*button, win::UINT down, win::UINT up, win::UINT dblclk) {
    TrayEntry* entry = FindEntry(key);
    if (!entry) return;
    // button is a pointer to member that picks the left or right history, so one routine serves
    // both buttons.
    ClickHistory& history = entry->*button;
    const int interval = DoubleClickInterval();
    // For example, with a 400 ms interval, clicks at 0 and 250 ms give down, up, then double
    // click, up. A third click at 500 ms starts over with down, up.
    if (history.clickPending && Within(history.lastClick, interval)) {
        history.clickPending = false;
        history.lastDoubleClick.start();
        // A double click is reported as the double-click code followed by the button-up, with no
        // second button-down.
        DeliverAll(key, {dblclk, up});
        return;
    }
    history.clickPending = true;
    history.lastClick.start();
    DeliverAll(key, {down, up});
}

// Qt's own double click; one that follows a double click already told from
// two clicks is the same one.
void OnDoubleClick(const IconKey& key) {
    TrayEntry* entry = FindEntry(key);
    if (!entry) return;
    if (Within(entry->left.lastDoubleClick, DoubleClickInterval())) return;
    // Otherwise Qt's double click counts as the double click itself. It clears the pending click,
    // so the next Trigger starts a new pair.
    entry->left.clickPending = false;
    entry->left.lastDoubleClick.start();
    DeliverAll(key, {win::WM_LBUTTONDBLCLK, win::WM_LBUTTONUP});
}

void OnActivated(const IconKey& key, QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::Trigger:
            OnClick(key, &TrayEntry::left, win::WM_LBUTTONDOWN, win::WM_LBUTTONUP, win::WM_LBUTTONDBLCLK);
            break;
        case QSystemTrayIcon::Context:
            OnClick(key, &TrayEntry::right, win::WM_RBUTTONDOWN, win::WM_RBUTTONUP, win::WM_RBUTTONDBLCLK);
            break;
        case QSystemTrayIcon::DoubleClick:
            OnDoubleClick(key);
            break;
        case QSystemTrayIcon::MiddleClick:
            // Middle clicks have no double-click tracking: each one is a down and an up.
            DeliverAll(key, {win::WM_MBUTTONDOWN, win::WM_MBUTTONUP});
            break;
        default:
            break;
    }
}

// The balloon click goes through Deliver like a mouse code, so it reaches the owner only under a
// WM_MOUSEMOVE callback message.
void OnBalloonClicked(const IconKey& key) { Deliver(key, win::NIN_BALLOONUSERCLICK); }

// Maps handles to their loaded QIcon, and each name to the handle it first got, so a name is
// loaded only once.
struct IconTable {
    std::map<win::HICON, QIcon> icons;
    std::map<std::string, win::HICON> byName;
    win::HICON next = 0x10001;
};

IconTable& Icons() {
    static IconTable table;
    return table;
}

}  // namespace

// Handles are numbered by the layer rather than taken from winId(), which
// would turn a child control and its siblings into native windows.
std::map<win::HWND, QPointer<QWidget>>& WindowHandles() {
    static std::map<win::HWND, QPointer<QWidget>> handles;
    return handles;
}

// Null for handle 0, without a QApplication, for a handle vb::hWnd never made, or once the widget
// is destroyed and its QPointer reads null.
QWidget* WindowOfHandle(win::HWND handle) {
    if (handle == 0 || !HaveWidgetApplication()) return nullptr;
    auto found = WindowHandles().find(handle);
    return found == WindowHandles().end() ? nullptr : found->second.data();
}

QIcon IconOfHandle(win::HICON handle) {
    auto found = Icons().icons.find(handle);
    return found == Icons().icons.end() ? QIcon() : found->second;
}

// Returns a copy of the caller-visible state, or nothing for an unknown owner and id.
std::optional<TrayIconInfo> QueryTrayIcon(win::HWND owner, win::UINT id) {
    if (TrayEntry* entry = FindEntry({owner, id})) return entry->info;
    return std::nullopt;
}

int TrayIconCount() { return static_cast<int>(Entries().size()); }

// These let code outside the tray feed the same paths that a Qt click or balloon click takes.
void SendTrayCallback(win::HWND owner, win::UINT id, win::UINT code) { Deliver({owner, id}, code); }

void SimulateTrayActivation(win::HWND owner, win::UINT id, QSystemTrayIcon::ActivationReason reason) {
    OnActivated({owner, id}, reason);
}

void SimulateBalloonClick(win::HWND owner, win::UINT id) { OnBalloonClicked({owner, id}); }

}  // namespace platform

namespace win {

BOOL Shell_NotifyIconA(DWORD message, NOTIFYICONDATAA* data) {
    // The A and W records differ in text width and layout sizes, so each passes its own version 1
    // and version 2 sizes.
    return platform::Dispatch(message, platform::RequestOf(data, NOTIFYICONDATAA_V1_SIZE, NOTIFYICONDATAA_V2_SIZE));
}

BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data) {
    return platform::Dispatch(message, platform::RequestOf(data, NOTIFYICONDATAW_V1_SIZE, NOTIFYICONDATAW_V2_SIZE));
}

}  // namespace win

namespace win {

HICON LoadIconA(HINSTANCE, const std::string& name) {
    platform::IconTable& table = platform::Icons();
    // A name already loaded returns its first handle without checking the resource again.
    if (auto known = table.byName.find(name); known != table.byName.end()) return known->second;
    const QString path = QStringLiteral(":/icons/") + QString::fromStdString(name) + QStringLiteral(".png");
    // The picture must be a PNG of that name under the :/icons/ resource prefix. Otherwise the
    // result is 0 and nothing is recorded.
    if (!QFile::exists(path)) return 0;
    const HICON handle = table.next;
    // Icon handles start at 0x10001 and grow by 2, so they stay odd and never repeat within a run.
    table.next += 2;
    table.icons.emplace(handle, QIcon(path));
    table.byName.emplace(name, handle);
    return handle;
}

}  // namespace win

namespace vb {

win::HWND hWnd(QWidget* window) {
    if (!window) return 0;
    static const char* const kHandle = "quarnelWindowHandle";
    // The handle is kept on the widget as a dynamic property, so asking again for the same window
    // returns the handle it got first.
    if (const QVariant known = window->property(kHandle); known.isValid()) return known.value<win::HWND>();
    // Window handles start at 0x10010 and grow by 4, so they stay multiples of four and never meet
    // the odd icon handles.
    static win::HWND next = 0x10010;
    const win::HWND handle = next;
    next += 4;
    window->setProperty(kHandle, QVariant::fromValue(handle));
    // Recorded so that WindowOfHandle can find the widget. The QPointer reads null once the widget
    // is destroyed.
    platform::WindowHandles()[handle] = window;
    return handle;
}

QIcon LoadResPicture(const std::string& name, LoadResConstants) {
    // A name with no icon resource gives handle 0 and therefore an empty QIcon.
    return platform::IconOfHandle(win::LoadIconA(vb::App::hInstance(), name));
}

}  // namespace vb
