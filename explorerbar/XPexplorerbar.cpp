/*
 * Draws a vertical side bar of collapsible groups into an off-screen image and turns mouse and
 * keyboard input into header toggles and sub-item clicks. The public Add, Set, Cls, Expand and
 * Collapse methods edit groups_, whose slot 0 is a placeholder, so groups are numbered from 1.
 * Each edit calls Redraw, which repaints the surface, then sizes, shows or hides the scroll bar,
 * and repaints again when the width changed. Painting works in twips on a 16-bit running y and
 * records every header's and row's hit rectangle, which the mouse, keyboard and focus-mark code
 * later read. Signals are emitted before records are read again, and QPointer checks stop the work
 * if a handler deleted the control.
 */
#include "XPexplorerbar.h"

#include "WindowHooks.h"

#include <QColor>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QFontInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>

#include "common/modSocketSupport.h"
#include "platform/api/DebugOutput.h"
#include "platform/api/EventLoop.h"
#include "platform/api/Gdi.h"
#include "platform/api/MessageBox.h"
#include "platform/api/RuntimeError.h"
#include "platform/api/TrayIcon.h"
#include "platform/api/Twips.h"
#include "platform/api/UxTheme.h"
#include "platform/api/WindowMessages.h"

namespace {

// Layout sizes in twips. The first header starts this far below the top, before the scroll offset
// is taken off.
constexpr std::int32_t kTopMargin = 240;
constexpr std::int32_t kGroupGap = 240;
constexpr std::int32_t kGroupLeft = 120;
constexpr std::int32_t kHeaderHeight = 375;
// Twips moved per scroll bar step. The bar's value times this gives the scroll offset in twips.
constexpr std::int32_t kScrollUnit = 10;
constexpr std::int32_t kScollerWidth = 255;
constexpr std::int32_t kRowPitch = 300;
// Vertical room for a detail picture: the 1200-twip picture plus a 120-twip gap below it.
constexpr std::int32_t kPictureSpace = 1320;
// One arrow click moves the groups by a row.
constexpr int kScrollArrowSteps = kRowPitch / kScrollUnit;

QColor Colour(win::COLORREF colour) {
    // The COLORREF is split with the platform's byte macros, so its low byte becomes the red
    // channel.
    return QColor(win::GetRValue(colour), win::GetGValue(colour), win::GetBValue(colour));
}

const QColor kLinkBlue = Colour(0xC65D21);
const QColor kHotBlue = Colour(0xFF8E42);
const QColor kBlack = Colour(0x000000);
const QColor kWhite = Colour(0xFFFFFF);
const QColor kDarkBlue = Colour(0x6A240A);

QColor SystemColour(int index) { return Colour(win::GetSysColor(index)); }

// The running y of the layout is 16-bit, as the run time's Integer is.
void Advance(std::int16_t& y, std::int32_t by) {
    // The sum is formed in 32 bits, so a step past the 16-bit range is caught before it wraps. For
    // example, y = 32600 plus a 375 header gives 32975, which throws Overflow and leaves y
    // unchanged.
    const std::int32_t moved = static_cast<std::int32_t>(y) + by;
    if (moved > std::numeric_limits<std::int16_t>::max() || moved < std::numeric_limits<std::int16_t>::min())
        throw RuntimeError::Overflow();
    y = static_cast<std::int16_t>(moved);
}

QRect PixelRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    // Each twips corner is scaled to pixels and rounded by CLng. A QRect built from two points
    // includes both corners, so the rectangle is right - left + 1 pixels wide.
    return QRect(QPoint(vb::CLng(vb::ScaleX(left, vb::vbTwips, vb::vbPixels)),
                        vb::CLng(vb::ScaleY(top, vb::vbTwips, vb::vbPixels))),
                 QPoint(vb::CLng(vb::ScaleX(right, vb::vbTwips, vb::vbPixels)),
                        vb::CLng(vb::ScaleY(bottom, vb::vbTwips, vb::vbPixels))));
}

win::RECT WinRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    // The same twips-to-pixels conversion, as a RECT for the theme and text calls.
    return win::RECT{vb::CLng(vb::ScaleX(left, vb::vbTwips, vb::vbPixels)),
                     vb::CLng(vb::ScaleY(top, vb::vbTwips, vb::vbPixels)),
                     vb::CLng(vb::ScaleX(right, vb::vbTwips, vb::vbPixels)),
                     vb::CLng(vb::ScaleY(bottom, vb::vbTwips, vb::vbPixels))};
}

// A box as the surface's line statement draws one: both corners included.
void Box(QPainter& painter, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
         const QColor& colour, bool filled) {
    // A filled box covers the whole inclusive rectangle.
    const QRect area = PixelRect(left, top, right, bottom);
    if (filled) {
        painter.fillRect(area, colour);
        return;
    }
    // save and restore keep the caller's pen and brush for the rest of the paint.
    painter.save();
    painter.setPen(QPen(colour, 0));
    painter.setBrush(Qt::NoBrush);
    // drawRect with a zero-width pen covers width + 1 pixels, so the size is cut by one. For an
    // area 10 pixels wide starting at x = 10, the outline lands on pixels 10 and 19.
    painter.drawRect(QRect(area.topLeft(), QSize(area.width() - 1, area.height() - 1)));
    painter.restore();
}

void Line(QPainter& painter, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
          const QColor& colour) {
    painter.save();
    // A zero-width pen is cosmetic: one device pixel wide at any pixel ratio.
    painter.setPen(QPen(colour, 0));
    painter.drawLine(QPoint(vb::CLng(vb::ScaleX(x1, vb::vbTwips, vb::vbPixels)),
                            vb::CLng(vb::ScaleY(y1, vb::vbTwips, vb::vbPixels))),
                     QPoint(vb::CLng(vb::ScaleX(x2, vb::vbTwips, vb::vbPixels)),
                            vb::CLng(vb::ScaleY(y2, vb::vbTwips, vb::vbPixels))));
    painter.restore();
}

void StretchPicture(QPainter& painter, const QPixmap& picture, std::int32_t left, std::int32_t top, std::int32_t width,
             std::int32_t height) {
    // A null picture draws nothing, so callers can pass unset icons and backgrounds.
    if (picture.isNull()) return;
    // The -1 adjustment turns the inclusive PixelRect into exactly width by height twips of
    // target.
    painter.drawPixmap(PixelRect(left, top, left + width, top + height).adjusted(0, 0, -1, -1), picture);
}

short ButtonOf(Qt::MouseButtons buttons) {
    // Bit mask of buttons: 1 left, 2 right, 4 middle. Left and right held together give 3.
    short value = 0;
    if (buttons & Qt::LeftButton) value |= 1;
    if (buttons & Qt::RightButton) value |= 2;
    if (buttons & Qt::MiddleButton) value |= 4;
    return value;
}

short ShiftOf(Qt::KeyboardModifiers modifiers) {
    // Bit mask of modifiers: 1 Shift, 2 Ctrl, 4 Alt.
    short value = 0;
    if (modifiers & Qt::ShiftModifier) value |= 1;
    if (modifiers & Qt::ControlModifier) value |= 2;
    if (modifiers & Qt::AltModifier) value |= 4;
    return value;
}

QFont ControlFont() {
    QFont font(QStringLiteral("Tahoma"), 8);
    // The sans-serif hint steers font matching when Tahoma is not installed.
    font.setStyleHint(QFont::SansSerif);
    return font;
}

void LogStrayError(const char* where, const std::exception& error) {
    // Event handlers catch exceptions and log them here with the handler's name, so none leaves a
    // Qt handler.
    win::OutputDebugStringA(std::string("\tXPexplorerbar.") + where + " - VB ERROR: " + error.what());
}

}  // namespace

XPexplorerbar::XPexplorerbar(QWidget* parent)
    : QWidget(parent),
      hooks_(std::make_unique<WindowHooks>(
          [this](bool bBefore, bool& bHandled, win::LONG& lReturn, win::LONG& lng_hWnd, win::LONG& uMsg,
                 win::LONG& wParam, win::LONG& lParam) {
              // Each hooked window message is forwarded to zSubclass_Proc.
              zSubclass_Proc(bBefore, bHandled, lReturn, lng_hWnd, uMsg, wParam, lParam);
          })) {
    setFont(ControlFont());
    setMouseTracking(true);
    // Tab reaches the control; a click leaves the focus where it is.
    setFocusPolicy(Qt::TabFocus);
    // paintEvent copies the full surface over the widget, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The scroll bar starts hidden with an empty range; Redraw shows it once the groups are taller
    // than the control.
    scoller_ = new QScrollBar(Qt::Vertical, this);
    scoller_->setObjectName(QStringLiteral("Scoller"));
    scoller_->setMinimum(0);
    scoller_->setMaximum(0);
    scoller_->setSingleStep(kScrollArrowSteps);
    scoller_->hide();
    // A new value shifts the groups, so the whole surface is laid out again.
    connect(scoller_, &QScrollBar::valueChanged, this, [this] { Redraw(); });
    // While hidden, the bar sits at the right edge, just past the visible area, so RightLimit
    // equals the full width.
    PlaceScoller();
    StartHooks();
}

XPexplorerbar::~XPexplorerbar() = default;

// ---- Data model ----

XPexplorerbar::GroupRecord& XPexplorerbar::Group(std::int16_t Index) {
    // Indices 0 to size - 1 pass, so 0 returns the placeholder record. Anything else throws
    // SubscriptOutOfRange.
    if (Index < 0 || static_cast<std::size_t>(Index) >= groups_.size()) throw RuntimeError::SubscriptOutOfRange();
    return groups_[static_cast<std::size_t>(Index)];
}

const XPexplorerbar::GroupRecord& XPexplorerbar::Group(std::int16_t Index) const {
    // Reuses the range check of the non-const overload; nothing is modified.
    return const_cast<XPexplorerbar*>(this)->Group(Index);
}

bool XPexplorerbar::HasSubItems(const GroupRecord& group) const {
    // Detail groups carry text and a picture instead of rows.
    return group.kind == kNormal || group.kind == kSpecial;
}

std::int16_t XPexplorerbar::AddGroup(GroupRecord record) {
    // The 16-bit count is checked before it is raised, so a failed add changes nothing.
    if (groupCount_ == std::numeric_limits<std::int16_t>::max()) throw RuntimeError::Overflow();
    ++groupCount_;
    // The vector holds the placeholder slot plus groupCount_ groups. The new group's index equals
    // the new count, so the first add after Cls returns 1 with a size of 2.
    groups_.resize(static_cast<std::size_t>(groupCount_) + 1);
    // A new group starts unhovered, whatever state the passed record held.
    record.headerState = kStateNormal;
    groups_[static_cast<std::size_t>(groupCount_)] = std::move(record);
    Redraw();
    return groupCount_;
}

std::int16_t XPexplorerbar::AddNormalItem(const std::string& Title, bool CollapsedOrNot, const Picture& BigIcon,
                                          const Picture& BackGround) {
    GroupRecord record;
    record.kind = kNormal;
    record.Title = Title;
    record.BigIcon = BigIcon;
    record.BackGround = BackGround;
    // CollapsedOrNot is stored as expanded: true opens the group.
    record.expanded = CollapsedOrNot;
    return AddGroup(std::move(record));
}

std::int16_t XPexplorerbar::AddSpecialItem(const std::string& Title, bool CollapsedOrNot, const Picture& BigIcon,
                                           const Picture& BackGround) {
    GroupRecord record;
    record.kind = kSpecial;
    record.Title = Title;
    record.BigIcon = BigIcon;
    record.BackGround = BackGround;
    record.expanded = CollapsedOrNot;
    return AddGroup(std::move(record));
}

std::int16_t XPexplorerbar::AddDetailItem(const std::string& Title, const std::string& DetailTitle,
                                          const std::string& Details, const Picture& DetailPicture,
                                          bool CollapsedOrNot, const Picture& BigIcon, const Picture& BackGround) {
    GroupRecord record;
    record.kind = kDetail;
    record.Title = Title;
    record.DetailTitle = DetailTitle;
    record.Details = Details;
    record.DetailPicture = DetailPicture;
    record.BigIcon = BigIcon;
    record.BackGround = BackGround;
    record.expanded = CollapsedOrNot;
    return AddGroup(std::move(record));
}

std::int16_t XPexplorerbar::AddSubItem(std::int16_t Index, const std::string& Caption, const Picture& SmallIcon) {
    GroupRecord& group = Group(Index);
    // Index 0 and detail groups take no rows; they return 0 without adding or redrawing.
    if (Index == 0 || !HasSubItems(group)) return 0;
    if (group.subItemCount == std::numeric_limits<std::int16_t>::max()) throw RuntimeError::Overflow();
    SubItemRecord row;
    row.Caption = Caption;
    row.SmallIcon = SmallIcon;
    // subItems keeps a placeholder at 0 as well, so the new row's index equals the new count,
    // which is returned.
    group.subItems.push_back(std::move(row));
    const auto count = static_cast<std::int16_t>(++group.subItemCount);
    Redraw();
    return count;
}

void XPexplorerbar::Cls() {
    // Keeps only the placeholder slot, so the next AddGroup returns 1 again.
    groups_.assign(1, GroupRecord{});
    groupCount_ = 0;
    Redraw();
}

void XPexplorerbar::About() {
    vb::MsgBox("XPexplorerbar: a side bar of collapsible task groups.", vb::vbExclamation | vb::vbOKOnly, "About");
}

std::string XPexplorerbar::Header(std::int16_t Index) const { return Group(Index).Title; }
XPexplorerbar::Picture XPexplorerbar::HeaderIcon(std::int16_t Index) const { return Group(Index).BigIcon; }
XPexplorerbar::Picture XPexplorerbar::BackGround(std::int16_t Index) const { return Group(Index).BackGround; }

XPexplorerbar::Picture XPexplorerbar::SubItemIcon(std::int16_t Index, std::int16_t SubItemIndex) const {
    const GroupRecord& group = Group(Index);
    // A detail group has no rows; it gives an empty result before the row index is checked.
    if (group.kind == kDetail) return {};
    // Row indices 0 to size - 1 pass, so 0 reads the placeholder row.
    if (SubItemIndex < 0 || static_cast<std::size_t>(SubItemIndex) >= group.subItems.size())
        throw RuntimeError::SubscriptOutOfRange();
    return group.subItems[static_cast<std::size_t>(SubItemIndex)].SmallIcon;
}

std::string XPexplorerbar::SubItem(std::int16_t Index, std::int16_t SubItemIndex) const {
    const GroupRecord& group = Group(Index);
    if (group.kind == kDetail) return {};
    if (SubItemIndex < 0 || static_cast<std::size_t>(SubItemIndex) >= group.subItems.size())
        throw RuntimeError::SubscriptOutOfRange();
    return group.subItems[static_cast<std::size_t>(SubItemIndex)].Caption;
}

void XPexplorerbar::ClsSubItems(std::int16_t Index) {
    GroupRecord& group = Group(Index);
    // Detail groups are left as they are, and there is no redraw.
    if (!HasSubItems(group)) return;
    // Back to only the placeholder row, matching the count of 0.
    group.subItems.assign(1, SubItemRecord{});
    group.subItemCount = 0;
    Redraw();
}

void XPexplorerbar::SetBackGround(std::int16_t Index, const Picture& NewBack) {
    Group(Index).BackGround = NewBack;
    Redraw();
}

void XPexplorerbar::SetBigIcon(std::int16_t Index, const Picture& NewIcon) {
    Group(Index).BigIcon = NewIcon;
    Redraw();
}

void XPexplorerbar::SetDetailsPicture(std::int16_t Index, const Picture& NewPic) {
    GroupRecord& group = Group(Index);
    // On groups of other kinds the three detail setters do nothing and do not redraw.
    if (group.kind != kDetail) return;
    group.DetailPicture = NewPic;
    Redraw();
}

void XPexplorerbar::SetDetailsTitle(std::int16_t Index, const std::string& NewTitle) {
    GroupRecord& group = Group(Index);
    if (group.kind != kDetail) return;
    group.DetailTitle = NewTitle;
    Redraw();
}

void XPexplorerbar::SetDetails(std::int16_t Index, const std::string& NewDetails) {
    GroupRecord& group = Group(Index);
    if (group.kind != kDetail) return;
    group.Details = NewDetails;
    Redraw();
}

vb::Variant XPexplorerbar::Collapse(std::int16_t Item) {
    // Expand and Collapse only set the flag and redraw. ItemExpanded and ItemCollapsed come from
    // user clicks and keys only.
    Group(Item).expanded = false;
    Redraw();
    return {};
}

vb::Variant XPexplorerbar::Expand(std::int16_t Item) {
    Group(Item).expanded = true;
    Redraw();
    return {};
}

// vb::hWnd takes a non-const pointer; the handle is only read.
win::HWND XPexplorerbar::hwnd() const { return vb::hWnd(const_cast<XPexplorerbar*>(this)); }

// ---- Window hooking ----

void XPexplorerbar::StartHooks() {
    // Without mouse-leave tracking no window is hooked, and the control runs without the leave,
    // theme and colour messages below.
    if (!hooks_->StartMouseLeaveTracking()) return;
    const win::HWND own = hwnd();
    hooks_->HookWindow(own);
    // All five messages are handled in the after phase, after the window's own processing.
    for (win::UINT message : {win::WM_MOUSEMOVE, win::WM_MOUSELEAVE, win::WM_THEMECHANGED, win::WM_SYSCOLORCHANGE,
                              win::WM_CTLCOLORSCROLLBAR})
        hooks_->HookAddMessage(own, static_cast<win::LONG>(message), WindowHooks::kPhaseAfter);
}

void XPexplorerbar::ArmLeaveTracking(win::HWND hWnd) {
    // The flag keeps each move from asking again; WM_MOUSELEAVE clears it so the next move re-arms
    // tracking.
    if (leaveTrackingArmed_ || !hooks_->Hooked(hWnd)) return;
    leaveTrackingArmed_ = true;
    hooks_->TrackMouseLeave(hWnd);
}

void XPexplorerbar::zSubclass_Proc(bool bBefore, bool& bHandled, win::LONG& lReturn, win::LONG& lng_hWnd,
                                   win::LONG& uMsg, win::LONG& wParam, win::LONG& lParam) {
    switch (static_cast<win::UINT>(uMsg)) {
    // A move re-arms leave tracking when it lapsed.
    case win::WM_MOUSEMOVE: ArmLeaveTracking(lng_hWnd); break;
    case win::WM_MOUSELEAVE:
        leaveTrackingArmed_ = false;
        // X = -1 lies left of every header (120 twips) and row (240 twips), so every hover state
        // resets and the cursor is restored. MouseMove is also raised with -1, -1.
        MouseMoveSteps(0, 0, -1, -1);
        break;
    case win::WM_THEMECHANGED:
    // Theme and system colours feed the paint, so the surface is rebuilt.
    case win::WM_SYSCOLORCHANGE: Redraw(); break;
    // The scroll bar colour message is reported to the hooks as handled.
    case win::WM_CTLCOLORSCROLLBAR: bHandled = true; break;
    default: break;
    }
}

// Every event goes through the hooks, which run the widget's own handling
// between the hooked messages' phases.
bool XPexplorerbar::event(QEvent* event) {
    try {
        // Entering arms leave tracking before any hooked move arrives.
        if (event->type() == QEvent::Enter) ArmLeaveTracking(hwnd());
        return hooks_->Dispatch(*this, *event, [this, event] { return QWidget::event(event); });
    } catch (const std::exception& error) {
        LogStrayError("event", error);
        // A failed event is logged and reported as handled.
        return true;
    }
}

// ---- Layout ----

std::int32_t XPexplorerbar::InnerWidth() const { return vb::CLng(vb::ScaleX(width(), vb::vbPixels, vb::vbTwips)); }
// Client size in twips, the unit the layout works in.
std::int32_t XPexplorerbar::InnerHeight() const { return vb::CLng(vb::ScaleY(height(), vb::vbPixels, vb::vbTwips)); }
std::int32_t XPexplorerbar::RightLimit() const {
    // The scroll bar's left edge in twips. The hidden bar sits at width(), so this is the full
    // width then.
    return vb::CLng(vb::ScaleX(scoller_->x(), vb::vbPixels, vb::vbTwips));
}

void XPexplorerbar::PlaceScoller() {
    // A hidden bar is parked at width(); a shown one takes the right strip.
    const int scrollWidth = vb::CLng(vb::ScaleX(kScollerWidth, vb::vbTwips, vb::vbPixels));
    const int left = scoller_->isHidden() ? width() : width() - scrollWidth;
    // The height is kept at least 1 pixel; Redraw gives the bar its real height.
    scoller_->setGeometry(left, scoller_->y(), scrollWidth, std::max(scoller_->height(), 1));
}

void XPexplorerbar::resizeEvent(QResizeEvent* event) {
    // The width feeds RightLimit and the height feeds the scroll range, so both are recomputed.
    QWidget::resizeEvent(event);
    PlaceScoller();
    Redraw();
}

void XPexplorerbar::showEvent(QShowEvent* event) {
    // The first show builds the surface at the real size.
    QWidget::showEvent(event);
    Redraw();
}

// The last group, scrolled to the bottom, shows whole with its margins.
void XPexplorerbar::NoteLastGroupHeight(std::int32_t twips) {
    // updateGeometry is called only on a change, so repeated paints do not stir the parent layout.
    if (twips == lastGroupHeight_) return;
    lastGroupHeight_ = twips;
    updateGeometry();
}

QSize XPexplorerbar::minimumSizeHint() const {
    if (lastGroupHeight_ == 0) return QWidget::minimumSizeHint();
    // The hint is the top margin plus the last group with its gap. At 15 twips per pixel, a
    // collapsed last group (375 + 240 = 615) gives (240 + 615) / 15 = 57 pixels.
    return QSize(0, vb::CLng(vb::ScaleY(kTopMargin + lastGroupHeight_, vb::vbTwips, vb::vbPixels)));
}

// The wheel moves the scroll bar, as over the bar itself.
void XPexplorerbar::wheelEvent(QWheelEvent* event) {
    // With no bar, the base handler ignores the wheel so it reaches the parent.
    if (scoller_->isHidden()) {
        QWidget::wheelEvent(event);
        return;
    }
    // Sent on to the bar, so a notch moves by the bar's own step and its valueChanged repaints.
    QCoreApplication::sendEvent(scoller_, event);
}

// The surface has the screen's pixels: on a scaled screen the texts and
// lines are drawn at its pixel ratio, not drawn small and stretched.
void XPexplorerbar::paintEvent(QPaintEvent*) {
    // A surface is rebuilt here only when the screen's pixel ratio changed, for example after
    // moving to another screen. Otherwise the image from the last Redraw or RepaintFocusMark is
    // copied.
    if (surface_.devicePixelRatio() != devicePixelRatioF()) {
        try {
            std::int32_t content = 0;
            PaintAll(content);
        } catch (const std::exception& error) {
            LogStrayError("Paint", error);
        }
    }
    QPainter painter(this);
    painter.drawImage(0, 0, surface_);
}

void XPexplorerbar::PaintAll(std::int32_t& contentHeight) {
    // The image is in device pixels; its ratio lets the painter work in widget pixels.
    const qreal ratio = devicePixelRatioF();
    QImage surface(std::max(static_cast<int>(std::ceil(width() * ratio)), 1),
                   std::max(static_cast<int>(std::ceil(height() * ratio)), 1), QImage::Format_RGB32);
    surface.setDevicePixelRatio(ratio);
    // Pixels per inch are 1440 / twips per pixel, and dividing by 0.0254 gives pixels per metre.
    // At 15 twips per pixel that is 96 ppi, about 3779 per metre, so point-sized fonts come out as
    // on the screen.
    const double dotsPerMeter = 1440.0 / vb::Screen::TwipsPerPixelX() / 0.0254;
    surface.setDotsPerMeterX(static_cast<int>(dotsPerMeter));
    surface.setDotsPerMeterY(static_cast<int>(1440.0 / vb::Screen::TwipsPerPixelY() / 0.0254));
    surface.fill(Qt::white);
    {
        QPainter painter(&surface);
        painter.setFont(font());
        // The order matters: the groups record the hit rectangles that the focus mark then reads.
        PaintBackground(painter);
        contentHeight = PaintGroups(painter);
        PaintFocusMark(painter);
    }
    // The new image replaces the old only after a whole paint, so a throw keeps the previous
    // surface and content height.
    surface_ = std::move(surface);
    contentHeight_ = contentHeight;
}

void XPexplorerbar::Redraw() {
    // Range changes can raise valueChanged, which re-enters Redraw, and signal handlers may delete
    // the control, so self is checked after them.
    QPointer<XPexplorerbar> self(this);
    try {
        // The first paint measures the content at the bar's current placement.
        PlaceScoller();
        std::int32_t content = 0;
        PaintAll(content);
        const std::int32_t inner = InnerHeight();
        const int innerPixels = height();
        if (inner < content) {
            // Steps cover only the overflowing part. Content 5000 twips over an inner 3000 gives
            // 200 steps.
            const double steps = static_cast<double>(content - inner) / kScrollUnit;
            const int maximum = vb::CLng(steps);
            if (scoller_->isHidden()) {
                // The bar appears at full height on the right. Its range is set before it shows.
                scoller_->setGeometry(width() - vb::CLng(vb::ScaleX(kScollerWidth, vb::vbTwips, vb::vbPixels)), 0,
                                      vb::CLng(vb::ScaleX(kScollerWidth, vb::vbTwips, vb::vbPixels)), innerPixels);
                scoller_->setMaximum(maximum);
                if (!self) return;
                scoller_->show();
                // Showing the bar narrows RightLimit, so the groups are laid out again at the
                // narrower width.
                PaintAll(content);
            } else if (scoller_->height() != innerPixels || scoller_->maximum() != steps) {
                scoller_->resize(scoller_->width(), innerPixels);
                scoller_->setMaximum(maximum);
                if (!self) return;
            }
        } else if (!scoller_->isHidden()) {
            // Content fits: the bar is hidden and parked at width(), and the groups are laid out
            // again at full width with no offset.
            scoller_->hide();
            scoller_->move(width(), scoller_->y());
            PaintAll(content);
        }
        // A page is the inner height in steps, at least one row. An inner 3000 twips gives 300
        // steps.
        scoller_->setPageStep(std::max(inner / kScrollUnit, kScrollArrowSteps));
    } catch (const std::exception& error) {
        LogStrayError("Redraw", error);
    }
    if (!self) return;
    update();
    // DoEvents runs pending events, so the control can be gone after it returns.
    vb::DoEvents();
}

std::int32_t XPexplorerbar::PaintGroups(QPainter& painter) {
    const bool scrolled = !scoller_->isHidden();
    // y starts at the top margin minus the scroll offset. A value of 50 gives 240 - 500 = -260
    // twips.
    std::int16_t y = static_cast<std::int16_t>(kTopMargin - (scrolled ? kScrollUnit * scoller_->value() : 0));
    // Both counters rise as headers and bodies are drawn, so after an overflow they mark how far
    // the hit rectangles are current.
    reachedHeaders_ = 0;
    reachedBodies_ = 0;
    std::int32_t lastGroup = 0;
    try {
        for (std::size_t i = 1; i < groups_.size(); ++i) {
            const auto index = static_cast<std::int16_t>(i);
            const std::int32_t kind = groups_[i].kind;
            // A record of any other kind takes only a gap's space and draws nothing.
            if (kind != kNormal && kind != kSpecial && kind != kDetail) {
                Advance(y, kGroupGap);
                continue;
            }
            const std::int16_t groupTop = y;
            PaintHeader(painter, index, y);
            if (groups_[i].expanded) {
                if (kind == kDetail)
                    PaintDetailBody(painter, index, y);
                else
                    PaintNormalBody(painter, index, y);
            }
            // Only after the whole body is drawn do its rows count as reached.
            reachedBodies_ = index;
            Advance(y, kGroupGap);
            // Header, body and gap of this group, kept for the minimum height hint.
            lastGroup = y - groupTop;
        }
    } catch (const RuntimeError&) {
        // The layout passed the largest 16-bit twips value: later groups are not shown.
        NoteLastGroupHeight(lastGroup);
        // The full 16-bit height is reported, so the scroll range stops at the last laid-out twip.
        return std::numeric_limits<std::int16_t>::max();
    }
    NoteLastGroupHeight(lastGroup);
    // Adding the offset back gives the unscrolled height. Three collapsed groups give 240 + 3 ×
    // (375 + 240) = 2085 twips.
    const std::int32_t content = y + (scrolled ? kScrollUnit * scoller_->value() : 0);
    return std::min<std::int32_t>(content, std::numeric_limits<std::int16_t>::max());
}

// ---- Painting ----

bool XPexplorerbar::DrawThemePart(QPainter& painter, int part, int state, std::int32_t left, std::int32_t top,
                                  std::int32_t right, std::int32_t bottom) {
    // The ExplorerBar theme class is opened and closed on each call; a zero handle means no theme.
    const win::HTHEME theme = win::OpenThemeData(hwnd(), "ExplorerBar");
    if (theme == 0) return false;
    const win::RECT area = WinRect(left, top, right, bottom);
    const win::HRESULT result = win::DrawThemeBackground(theme, &painter, part, state, &area, &area);
    win::CloseThemeData(theme);
    // false when the theme is missing or the draw fails, so callers fall back to plain boxes.
    return result == win::S_OK;
}

void XPexplorerbar::DrawText(QPainter& painter, const std::string& text, std::int32_t left, std::int32_t top,
                             std::int32_t right, std::int32_t bottom, unsigned format) {
    win::RECT area = WinRect(left, top, right, bottom);
    // A length of -1 tells DrawText to measure the string itself; the format flags pass through
    // unchanged.
    win::DrawTextA(&painter, text, -1, &area, format);
}

double XPexplorerbar::TextWidth(const std::string& text, bool bold) const {
    // The control font, bold or not as the caller draws it, so the measure matches the drawn text.
    QFont measured = font();
    measured.setBold(bold);
    return vb::TextWidth(measured, text);
}

double XPexplorerbar::TextHeight(const std::string& text, bool bold) const {
    QFont measured = font();
    measured.setBold(bold);
    return vb::TextHeight(measured, text);
}

std::string XPexplorerbar::WrapText(const std::string& text, std::int32_t width) const {
    std::vector<std::string> words;
    // Words are split on single spaces.
    modSocketSupport::SplitString(words, text, " ");
    std::string result;
    std::string line;
    for (const std::string& word : words) {
        if (line.empty()) {
            line = word;
        } else if (TextWidth(line + " " + word, false) >= width) {
            // CRLF breaks are read as line breaks by both DrawText and TextHeight.
            result += line + "\r\n";
            line = word;
        } else {
            line += " " + word;
        }
    }
    return result + line;
}

void XPexplorerbar::PaintBackground(QPainter& painter) {
    // Theme background over the whole client; without a theme, plain white.
    if (DrawThemePart(painter, win::EBP_HEADERBACKGROUND, 1, 0, 0, InnerWidth(), InnerHeight())) return;
    Box(painter, 0, 0, InnerWidth(), InnerHeight(), kWhite, true);
}

void XPexplorerbar::PaintHeader(QPainter& painter, std::int16_t index, std::int16_t& y) {
    GroupRecord& group = groups_[static_cast<std::size_t>(index)];
    const std::int32_t right = RightLimit();
    // The header's hit rectangle spans from 120 twips to right - 120. Hit tests and the focus mark
    // read these values.
    group.headerLeft = kGroupLeft;
    group.headerTop = y;
    group.headerHeight = kHeaderHeight;
    group.headerWidth = right - 2 * kGroupLeft;
    // Set before drawing, so the header counts as laid out even if its body later overflows.
    reachedHeaders_ = index;
    const bool special = group.kind == kSpecial;
    const int part = special ? win::EBP_SPECIALGROUPHEAD : win::EBP_NORMALGROUPHEAD;
    const bool themed = DrawThemePart(painter, part, 1, kGroupLeft, y, right - kGroupLeft, y + kHeaderHeight);
    if (!themed)
        Box(painter, kGroupLeft, y, right - kGroupLeft, y + kHeaderHeight,
            special ? kDarkBlue : SystemColour(win::COLOR_BTNFACE), true);
    PaintHeaderContent(painter, group, y, themed);
    // The header adds 375 twips to the running y; an overflow here throws out to PaintGroups.
    Advance(y, kHeaderHeight);
}

void XPexplorerbar::PaintHeaderContent(QPainter& painter, const GroupRecord& group, std::int32_t y, bool themed) {
    const bool special = group.kind == kSpecial;
    QColor colour = special ? kWhite : kBlack;
    // Hot or pressed headers take the hot colour only under a theme; without one, the title is
    // black or white by kind.
    if (themed) {
        if (group.headerState > kStateNormal)
            colour = kHotBlue;
        else
            colour = special ? kWhite : kLinkBlue;
    }
    QFont title = font();
    title.setBold(true);
    title.setUnderline(false);
    painter.save();
    painter.setFont(title);
    painter.setPen(colour);
    // The title starts at 300 twips, or at 600 when a 480-twip icon, drawn from 120, takes the
    // room before it.
    const std::int32_t x = group.BigIcon.isNull() ? 300 : 600;
    const std::int32_t top = y + 90;
    // The right edge at right - 480 leaves room for the chevron. A word too long is cut with an
    // ellipsis.
    DrawText(painter, group.Title, x, top, RightLimit() - 480,
             top + static_cast<std::int32_t>(TextHeight(group.Title, true)), win::DT_WORD_ELLIPSIS);
    painter.restore();
    // The icon starts 100 twips above the header, so it overhangs the band.
    StretchPicture(painter, group.BigIcon, kGroupLeft, y - 100, 480, 480);
    PaintChevron(painter, group, y);
}

void XPexplorerbar::PaintChevron(QPainter& painter, const GroupRecord& group, std::int32_t y) {
    const std::int32_t right = RightLimit();
    const bool special = group.kind == kSpecial;
    int part = 0;
    // The glyph points the way a click will move: collapse when open, expand when closed.
    if (special)
        part = group.expanded ? win::EBP_SPECIALGROUPCOLLAPSE : win::EBP_SPECIALGROUPEXPAND;
    else
        part = group.expanded ? win::EBP_NORMALGROUPCOLLAPSE : win::EBP_NORMALGROUPEXPAND;
    const win::HTHEME theme = win::OpenThemeData(hwnd(), "ExplorerBar");
    if (theme != 0) {
        win::RECT area;
        area.left = vb::CLng(vb::ScaleX(right - 480, vb::vbTwips, vb::vbPixels));
        area.top = vb::CLng(vb::ScaleY(y + 20, vb::vbTwips, vb::vbPixels));
        // The themed glyph is 24 by 24 pixels at right - 480 twips, y + 20. headerState goes
        // straight in as the theme state.
        area.right = area.left + 24;
        area.bottom = area.top + 24;
        const win::HRESULT result =
            win::DrawThemeBackground(theme, &painter, part, group.headerState, &area, &area);
        win::CloseThemeData(theme);
        if (result == win::S_OK) return;
    }
    // Unthemed, a hot or pressed header gets a raised 240-twip square: light lines top and left,
    // shadow lines bottom and right.
    if (group.headerState > kStateNormal) {
        const std::int32_t left = right - 480, top = y + 80, side = 240;
        const QColor light = SystemColour(win::COLOR_BTNHIGHLIGHT);
        const QColor shadow = SystemColour(win::COLOR_BTNSHADOW);
        Line(painter, left, top, left + side, top, light);
        Line(painter, left, top, left, top + side, light);
        Line(painter, left + side, top, left + side, top + side, shadow);
        Line(painter, left, top + side, left + side, top + side, shadow);
    }
    PaintPlainChevron(painter, group, y);
}

void XPexplorerbar::PaintPlainChevron(QPainter& painter, const GroupRecord& group, std::int32_t y) {
    struct Segment {
        std::int32_t x1, y1, x2, y2;
    };
    // Twips offsets from the chevron origin. Each V has two arms, and each arm is drawn as two
    // parallel lines.
    static constexpr Segment kDown[] = {{135, 120, 195, 180}, {150, 120, 195, 165}, {225, 120, 165, 180},
                                        {210, 120, 165, 165}};
    static constexpr Segment kUp[] = {{135, 165, 195, 105}, {150, 165, 195, 120}, {225, 165, 165, 105},
                                      {210, 165, 165, 120}};
    // The plain chevron is placed from right - 540, so it lies under the same area as the themed
    // one.
    const std::int32_t originX = RightLimit() - 540, originY = y + 20;
    const QColor colour = group.kind == kSpecial ? kWhite : kBlack;
    // Two Vs stacked 60 twips apart form a double chevron, pointing up when open and down when
    // closed.
    for (std::int32_t shift : {0, 60})
        for (const Segment& s : group.expanded ? kUp : kDown)
            Line(painter, originX + s.x1, originY + s.y1 + shift, originX + s.x2, originY + s.y2 + shift, colour);
}

void XPexplorerbar::PaintNormalBody(QPainter& painter, std::int16_t index, std::int16_t& y) {
    GroupRecord& group = groups_[static_cast<std::size_t>(index)];
    const std::int32_t right = RightLimit();
    const std::int32_t bodyTop = y;
    // 100 twips of padding plus one 300-twip pitch per row; three rows give 1000 twips.
    const std::int32_t height = 100 + kRowPitch * group.subItemCount;
    const bool special = group.kind == kSpecial;
    const int part = special ? win::EBP_SPECIALGROUPBACKGROUND : win::EBP_NORMALGROUPBACKGROUND;
    const bool themed = DrawThemePart(painter, part, 1, kGroupLeft, bodyTop, right - kGroupLeft, bodyTop + height);
    // Themed, the group's background picture is stretched over the panel; unthemed, only an
    // outline box is drawn.
    if (themed)
        StretchPicture(painter, group.BackGround, kGroupLeft, bodyTop, right - 2 * kGroupLeft, height);
    else
        Box(painter, kGroupLeft, bodyTop, right - kGroupLeft, bodyTop + height,
            special ? kDarkBlue : SystemColour(win::COLOR_BTNFACE), false);
    // y advances before the rows are drawn, so an overflow leaves these rows' hit rectangles from
    // the previous paint.
    Advance(y, height);
    for (std::size_t j = 1; j < group.subItems.size(); ++j) {
        SubItemRecord& row = group.subItems[j];
        // Rows start 100 twips below the body top. Row j sits 300 × (j - 1) lower, so row 2 starts
        // at bodyTop + 400.
        const std::int32_t rowTop = bodyTop + 100 + kRowPitch * static_cast<std::int32_t>(j - 1);
        QFont caption = font();
        caption.setBold(false);
        caption.setUnderline(row.state == kStateHot);
        // The row's hit rectangle starts at 240 twips and is 240 twips tall.
        row.left = 240;
        row.top = rowTop;
        row.height = 240;
        // Unthemed normal groups show no row icons.
        if (themed || special) StretchPicture(painter, row.SmallIcon, 240, rowTop, 240, 240);
        // Themed, the hit width runs to right - 240; unthemed, it covers the 360-twip icon space
        // plus the caption.
        if (themed)
            row.width = right - 480;
        else
            row.width = vb::CLng(TextWidth(row.Caption, false)) + 360;
        painter.save();
        painter.setFont(caption);
        // Hot rows are underlined and in the hot colour under a theme; without one, captions are
        // black.
        painter.setPen(themed ? (row.state == kStateHot ? kHotBlue : kLinkBlue) : kBlack);
        DrawText(painter, row.Caption, 600, rowTop, right - 240,
                 rowTop + static_cast<std::int32_t>(TextHeight(row.Caption, false)), win::DT_WORD_ELLIPSIS);
        painter.restore();
    }
}

void XPexplorerbar::PaintDetailBody(QPainter& painter, std::int16_t index, std::int16_t& y) {
    GroupRecord& group = groups_[static_cast<std::size_t>(index)];
    const std::int32_t right = RightLimit();
    const std::int32_t bodyTop = y;
    // Text is wrapped to the band from 240 to right - 240 twips.
    const std::string wrapped = WrapText(group.Details, right - 480);
    // Height is the wrapped text plus 440 twips, plus kPictureSpace with a picture. Two 195-twip
    // lines give 830 twips, or 2150 with a picture.
    std::int32_t height = static_cast<std::int32_t>(TextHeight(wrapped, false)) + 440;
    if (!group.DetailPicture.isNull()) height += kPictureSpace;
    const bool themed =
        DrawThemePart(painter, win::EBP_NORMALGROUPBACKGROUND, 1, kGroupLeft, bodyTop, right - kGroupLeft,
                      bodyTop + height);
    if (themed)
        StretchPicture(painter, group.BackGround, kGroupLeft, bodyTop, right - 2 * kGroupLeft, height);
    else
        Box(painter, kGroupLeft, bodyTop, right - kGroupLeft, bodyTop + height, SystemColour(win::COLOR_BTNFACE),
            false);
    Advance(y, height);
    std::int32_t contentY = bodyTop + 100;
    if (!group.DetailPicture.isNull()) {
        // A 1200-twip square, centred on half of RightLimit.
        StretchPicture(painter, group.DetailPicture, right / 2 - 600, contentY, 1200, 1200);
        contentY += kPictureSpace;
    }
    QFont text = font();
    text.setUnderline(false);
    painter.save();
    painter.setPen(kBlack);
    text.setBold(true);
    painter.setFont(text);
    DrawText(painter, group.DetailTitle, 240, contentY, right - 240,
             contentY + static_cast<std::int32_t>(TextHeight(group.DetailTitle, true)), win::DT_WORD_ELLIPSIS);
    text.setBold(false);
    painter.setFont(text);
    // The body text sits 240 twips below the title. Format 0 keeps the CRLF breaks from WrapText.
    DrawText(painter, wrapped, 240, contentY + 240, right,
             contentY + 240 + static_cast<std::int32_t>(TextHeight(wrapped, false)), 0);
    painter.restore();
}

// ---- Mouse ----

bool XPexplorerbar::Inside(double X, double Y, std::int32_t left, std::int32_t top, std::int32_t height,
                           std::int32_t width) const {
    // Strict bounds, so a point on an edge is outside. Note that height comes before width here.
    return left < X && X < left + width && top < Y && Y < top + height;
}

void XPexplorerbar::MouseMoveSteps(short Button, short Shift, double X, double Y) {
    QPointer<XPexplorerbar> self(this);
    // MouseMove is raised first; its handler may delete the control.
    emit MouseMove(Button, Shift, vb::CLng(X), vb::CLng(Y));
    if (!self) return;
    bool over = false;
    bool changed = false;
    for (std::size_t i = 1; i < groups_.size(); ++i) {
        GroupRecord& group = groups_[i];
        const auto index = static_cast<std::int16_t>(i);
        // Only groups Reached accepts are tested, since later groups' stored positions are from an
        // older paint.
        const bool onHeader = Reached(index) && Inside(X, Y, group.headerLeft, group.headerTop,
                                                       group.headerHeight, group.headerWidth);
        if (!onHeader) {
            if (group.headerState != kStateNormal) {
                group.headerState = kStateNormal;
                changed = true;
            }
        } else {
            std::int32_t target = group.headerState;
            // With no button held the header is hot; with only the left held it is pressed; any
            // other mask keeps its state.
            if (Button == 0) target = kStateHot;
            if (Button == 1) target = kStatePressed;
            if (target != group.headerState) {
                group.headerState = target;
                changed = true;
            }
            over = true;
        }
        if (!HasSubItems(group) || !group.expanded) continue;
        // Rows count only when the last paint finished this group's body.
        const bool bodyReached = index <= reachedBodies_;
        for (std::size_t j = 1; j < group.subItems.size(); ++j) {
            SubItemRecord& row = group.subItems[j];
            const bool onRow = bodyReached && Inside(X, Y, row.left, row.top, row.height, row.width);
            const std::int32_t target = onRow ? kStateHot : kStateNormal;
            if (row.state != target) {
                row.state = target;
                changed = true;
            }
            if (onRow) over = true;
        }
    }
    // pointerCustom_ keeps the cursor from being set again on every move.
    if (over && !pointerCustom_) {
        setCursor(Qt::PointingHandCursor);
        pointerCustom_ = true;
    } else if (!over && pointerCustom_) {
        unsetCursor();
        pointerCustom_ = false;
    }
    // Redraw runs only when some state changed, so plain moves do not repaint.
    if (changed) Redraw();
}

void XPexplorerbar::mouseMoveEvent(QMouseEvent* event) {
    try {
        // Pixel positions become twips, the unit of the stored hit rectangles.
        MouseMoveSteps(ButtonOf(event->buttons()), ShiftOf(event->modifiers()),
                       vb::ScaleX(event->position().x(), vb::vbPixels, vb::vbTwips),
                       vb::ScaleY(event->position().y(), vb::vbPixels, vb::vbTwips));
    } catch (const std::exception& error) {
        LogStrayError("UserControl_MouseMove", error);
    }
}

void XPexplorerbar::mousePressEvent(QMouseEvent* event) {
    try {
        QPointer<XPexplorerbar> self(this);
        const short button = ButtonOf(event->button());
        const short shift = ShiftOf(event->modifiers());
        const double x = vb::ScaleX(event->position().x(), vb::vbPixels, vb::vbTwips),
                     y = vb::ScaleY(event->position().y(), vb::vbPixels, vb::vbTwips);
        emit MouseDown(button, shift, vb::CLng(x), vb::CLng(y));
        if (!self) return;
        // A left press marks a header under the pointer as pressed.
        MouseMoveSteps(button, shift, x, y);
    } catch (const std::exception& error) {
        LogStrayError("UserControl_MouseDown", error);
    }
}

// After every signal the walk re-reads the records: a handler may have
// cleared or refilled the control, or deleted it.
void XPexplorerbar::mouseReleaseEvent(QMouseEvent* event) {
    // Only the released button counts, so a left release gives 1 even with other buttons still
    // held.
    try {
        QPointer<XPexplorerbar> self(this);
        const short button = ButtonOf(event->button());
        const short shift = ShiftOf(event->modifiers());
        const double x = vb::ScaleX(event->position().x(), vb::vbPixels, vb::vbTwips),
                     y = vb::ScaleY(event->position().y(), vb::vbPixels, vb::vbTwips);
        emit MouseUp(button, shift, vb::CLng(x), vb::CLng(y));
        if (!self) return;
        for (std::size_t i = 1; i < groups_.size(); ++i) {
            const auto index = static_cast<std::int16_t>(i);
            // Every group the walk passes drops its pressed or hot state.
            groups_[i].headerState = kStateNormal;
            const GroupRecord& group = groups_[i];
            if (Reached(index) && Inside(x, y, group.headerLeft, group.headerTop, group.headerHeight,
                                         group.headerWidth)) {
                // Only the left button toggles; any other button over a header ends the walk.
                if (button != 1) break;
                groups_[i].expanded = !groups_[i].expanded;
                if (groups_[i].expanded)
                    emit ItemExpanded(index);
                else
                    emit ItemCollapsed(index);
                if (!self) return;
                emit HeaderClick(index);
                if (!self) return;
                // Marks the header hot again at the release point.
                MouseMoveSteps(0, 0, x, y);
                if (!self) return;
                break;
            }
            // Rows count only in open groups whose bodies the last paint finished.
            if (!HasSubItems(group) || !group.expanded || index > reachedBodies_) continue;
            for (std::size_t j = 1; j < groups_[i].subItems.size(); ++j) {
                const SubItemRecord& row = groups_[i].subItems[j];
                if (!Inside(x, y, row.left, row.top, row.height, row.width)) continue;
                if (button == 1) {
                    // The row number is 1-based, as AddSubItem returned it.
                    emit SubItemClick(index, static_cast<short>(j));
                    if (!self) return;
                    MouseMoveSteps(0, 0, x, y);
                    if (!self) return;
                }
                // One row at most is hit per group; the walk goes on to later groups.
                break;
            }
        }
        // The toggled groups are laid out again.
        Redraw();
    } catch (const std::exception& error) {
        LogStrayError("UserControl_MouseUp", error);
    }
}

// ---- Keyboard ----

// The headers in order, each followed by the sub-items of its open group.
std::vector<XPexplorerbar::KeyboardItem> XPexplorerbar::KeyboardItems() const {
    // SubItemIndex 0 stands for a header. An empty list means there are no groups.
    std::vector<KeyboardItem> items;
    for (std::size_t i = 1; i < groups_.size(); ++i) {
        const auto index = static_cast<std::int16_t>(i);
        items.push_back({index, 0});
        if (!HasSubItems(groups_[i]) || !groups_[i].expanded) continue;
        for (std::size_t j = 1; j < groups_[i].subItems.size(); ++j)
            items.push_back({index, static_cast<std::int16_t>(j)});
    }
    return items;
}

// The item last moved to; once it is gone (its group closed, emptied or
// removed), its group's header, else the first item.
XPexplorerbar::KeyboardItem XPexplorerbar::FocusItem() const {
    const std::vector<KeyboardItem> items = KeyboardItems();
    // Index 0 means no group to mark.
    if (items.empty()) return {};
    for (const KeyboardItem& item : items)
        if (item == focusItem_) return item;
    // A collapsed group or a removed row falls back to the header. Row 2 of group 3, once group 3
    // closes, becomes {3, 0}.
    if (focusItem_.Index >= 1 && static_cast<std::size_t>(focusItem_.Index) < groups_.size())
        return {focusItem_.Index, 0};
    return items.front();
}

void XPexplorerbar::MoveFocusItem(int step) {
    const std::vector<KeyboardItem> items = KeyboardItems();
    if (items.empty()) return;
    const KeyboardItem current = FocusItem();
    std::ptrdiff_t at = 0;
    while (items[static_cast<std::size_t>(at)] != current) ++at;
    const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(items.size()) - 1;
    // The step is clamped to the ends, so Home's and End's huge steps land on the first and last
    // items.
    focusItem_ = items[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(at + step, 0, last))];
    // The mark is repainted first, so the scroll below uses positions from this paint.
    RepaintFocusMark();
    ScrollToFocusItem();
}

// As the left button released over the item: a header opens or closes its
// group, a sub-item is clicked.
void XPexplorerbar::ActivateFocusItem() {
    const KeyboardItem item = FocusItem();
    // Index 0 means there are no groups.
    if (item.Index == 0) return;
    QPointer<XPexplorerbar> self(this);
    if (item.SubItemIndex != 0) {
        emit SubItemClick(item.Index, item.SubItemIndex);
    } else {
        GroupRecord& group = groups_[static_cast<std::size_t>(item.Index)];
        group.expanded = !group.expanded;
        if (group.expanded)
            emit ItemExpanded(item.Index);
        else
            emit ItemCollapsed(item.Index);
        if (!self) return;
        emit HeaderClick(item.Index);
    }
    if (!self) return;
    // A toggled header changes the layout, so the groups are laid out again.
    Redraw();
}

// Scrolls the marked item whole into view, by the positions the last paint left.
void XPexplorerbar::ScrollToFocusItem() {
    const KeyboardItem item = FocusItem();
    // Nothing to do without the bar, or for a group the last paint did not reach.
    if (item.Index == 0 || scoller_->isHidden() || !Reached(item.Index)) return;
    const GroupRecord& group = groups_[static_cast<std::size_t>(item.Index)];
    std::int32_t top = group.headerTop, bottom = group.headerTop + group.headerHeight;
    if (item.SubItemIndex != 0) {
        if (item.Index > reachedBodies_) return;
        const SubItemRecord& row = group.subItems[static_cast<std::size_t>(item.SubItemIndex)];
        top = row.top;
        bottom = row.top + row.height;
    }
    // Steps round up, so the item ends fully inside; 25 twips give 3 steps.
    const auto steps = [](std::int32_t twips) { return (twips + kScrollUnit - 1) / kScrollUnit; };
    // The stored positions are already scrolled, so a negative top means the item is above the
    // view. setValue clamps to the range and repaints through valueChanged.
    if (top < 0)
        scoller_->setValue(scoller_->value() - steps(-top));
    else if (bottom > InnerHeight())
        scoller_->setValue(scoller_->value() + steps(bottom - InnerHeight()));
}

// A dotted frame inside the marked header band, or around the marked
// sub-item's hit area, while the control has the focus.
void XPexplorerbar::PaintFocusMark(QPainter& painter) {
    const KeyboardItem item = FocusItem();
    // The mark shows only with focus and on a group the last paint reached.
    if (!hasFocus() || item.Index == 0 || !Reached(item.Index)) return;
    const GroupRecord& group = groups_[static_cast<std::size_t>(item.Index)];
    QRect area;
    QColor colour = kBlack;
    if (item.SubItemIndex == 0) {
        // The header frame is inset 45 twips on every side and is white on special headers.
        constexpr std::int32_t kInset = 45;
        area = PixelRect(group.headerLeft + kInset, group.headerTop + kInset,
                         group.headerLeft + group.headerWidth - kInset, group.headerTop + group.headerHeight - kInset);
        if (group.kind == kSpecial) colour = kWhite;
    } else {
        if (item.Index > reachedBodies_) return;
        const SubItemRecord& row = group.subItems[static_cast<std::size_t>(item.SubItemIndex)];
        area = PixelRect(row.left, row.top, row.left + row.width, row.top + row.height);
    }
    painter.save();
    painter.setPen(QPen(colour, 0, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    // Shrunk by one pixel, as in Box, so the dotted frame lands on the area's corners.
    painter.drawRect(QRect(area.topLeft(), QSize(area.width() - 1, area.height() - 1)));
    painter.restore();
}

void XPexplorerbar::RepaintFocusMark() {
    try {
        std::int32_t content = 0;
        // A focus change leaves the layout as it is, so only the surface is rebuilt, without
        // touching the scroll bar.
        PaintAll(content);
    } catch (const std::exception& error) {
        LogStrayError("PaintFocusMark", error);
    }
    update();
}

void XPexplorerbar::keyPressEvent(QKeyEvent* event) {
    try {
        switch (event->key()) {
        case Qt::Key_Up:
        // Up and Left go to the previous item, Down and Right to the next.
        case Qt::Key_Left: MoveFocusItem(-1); break;
        case Qt::Key_Down:
        case Qt::Key_Right: MoveFocusItem(1); break;
        case Qt::Key_Home: MoveFocusItem(std::numeric_limits<std::int16_t>::min()); break;
        case Qt::Key_End: MoveFocusItem(std::numeric_limits<std::int16_t>::max()); break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // A held key acts once.
            if (!event->isAutoRepeat()) ActivateFocusItem();
            break;
        // Other keys go to the base handler, which leaves them unaccepted so the parent can use
        // them.
        default: QWidget::keyPressEvent(event); return;
        }
        event->accept();
    } catch (const std::exception& error) {
        LogStrayError("UserControl_KeyDown", error);
    }
}

void XPexplorerbar::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Shows the mark and brings the marked item into view.
    RepaintFocusMark();
    ScrollToFocusItem();
}

void XPexplorerbar::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // The mark is drawn only while focused, so this repaint removes it.
    RepaintFocusMark();
}
