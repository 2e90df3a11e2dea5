/*
 * This is the configuration window with a column of plain labels as its side bar. BuildSideBar
 * turns kSideBar into labels: headings are bold and inert, while items can be focused and clicked,
 * and each item is stored in lblSideBar under its index. Clicks and key presses on an item reach
 * eventFilter, which sends them either to lblSideBar_Click or to SideBarKey for arrow movement.
 * lblSideBar_Click bolds the chosen label and shows its panel, or runs save, cancel or zip. The
 * map is ordered by index, and that order drives the arrow keys.
 */
#include "frmConfig2.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <iterator>

#include "common/CommonModule.h"
#include "platform/api/MessageBox.h"
#include "platform/api/Program.h"

namespace {

// One side-bar row: a heading with index -1, or an item whose index selects a panel or an action.
struct SideBarEntry {
    std::int16_t index;  // -1 for a heading
    const char* caption;
};

// The rows appear in this order. No entry has index 4, so no label exists for it. Each item's row
// equals SideBarRow(index) from the header; for example, index 5 sits in row 6.
constexpr SideBarEntry kSideBar[] = {
    {-1, "General Config"},   {0, "General"},        {1, "SMTP Config"},
    {2, "Alert Rules"},       {3, "Global Exclusions"}, {-1, "Scheduling Config"},
    {5, "Heartbeat"},         {6, "Heartbeat (Advanced)"}, {7, "Rules Download"},
    {8, "Automatic Update"},  {-1, "Close Config"},  {9, "Save & Close"},
    {10, "Cancel & Close"},   {11, "Save & Zip"},
};

void SetBold(QLabel* label, bool bold) {
    QFont font = label->font();
    font.setBold(bold);
    label->setFont(font);
}

}  // namespace

frmConfig2::frmConfig2(const std::string& title, bool configOnly) : ConfigWindow("frmConfig2", title, configOnly) {
    BuildSideBar();
    Form_Load();
}

void frmConfig2::BuildSideBar() {
    picSideBar = new QWidget(this);
    picSideBar->setObjectName("picSideBar");
    picSideBar->setAutoFillBackground(true);
    picSideBar->setBackgroundRole(QPalette::Base);
    picSideBar->setFixedWidth(kSideBarWidth);
    // The labels do not scroll: the window is never lower than their column.
    picSideBar->setMinimumHeight(2 * kSideBarTop + static_cast<int>(std::size(kSideBar)) * kSideBarRowHeight);
    int row = 0;
    for (const SideBarEntry& entry : kSideBar) {
        auto* label = new QLabel(QString::fromUtf8(entry.caption), picSideBar);
        // Row n sits at y = 8 + 24n, so the first heading is at 8 and the last item at 320.
        label->setGeometry(0, kSideBarTop + row++ * kSideBarRowHeight, kSideBarWidth, kSideBarRowHeight);
        if (entry.index < 0) {
            label->setIndent(8);
            SetBold(label, true);
            continue;
        }
        // Items are named by their index, as in lblSideBar(5). Headings keep no name.
        label->setObjectName(QString("lblSideBar(%1)").arg(entry.index));
        label->setIndent(22);
        label->setCursor(Qt::PointingHandCursor);
        // Tab reaches the items; the focused one wears a dotted frame.
        label->setFocusPolicy(Qt::TabFocus);
        label->setStyleSheet("QLabel { border: 1px dotted transparent; } QLabel:focus { border-color: palette(text); }");
        // The filter lets eventFilter see the item's mouse and key events.
        label->installEventFilter(this);
        // Only items enter the map, so headings are never clicked, focused by the arrow keys or
        // bolded again.
        lblSideBar[entry.index] = label;
    }
    SetSideBar(picSideBar);
}

QLabel* frmConfig2::SideBarLabel(std::int16_t Index) const {
    const auto found = lblSideBar.find(Index);
    return found == lblSideBar.end() ? nullptr : found->second;
}

bool frmConfig2::eventFilter(QObject* watched, QEvent* event) {
    const auto item = std::find_if(lblSideBar.begin(), lblSideBar.end(),
                                   [watched](const auto& entry) { return entry.second == watched; });
    // Events for any object that is not a side-bar item go to the base class unchanged.
    if (item == lblSideBar.end()) return ConfigWindow::eventFilter(watched, event);
    // Only a left-button release counts as a click, and it is consumed.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        lblSideBar_Click(item->first);
        return true;
    }
    // SideBarKey returns false for keys it does not handle, so those keys still reach the label.
    if (event->type() == QEvent::KeyPress) return SideBarKey(item->first, static_cast<QKeyEvent*>(event)->key());
    return ConfigWindow::eventFilter(watched, event);
}

// Enter or Space follows the focused item; the arrows move along the items.
bool frmConfig2::SideBarKey(std::int16_t Index, int key) {
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            lblSideBar_Click(Index);
            return true;
        case Qt::Key_Down: {
            // upper_bound skips missing indexes, so Down from 3 goes to 5. Down from 11 and Up
            // from 0 change nothing but are still consumed.
            const auto next = lblSideBar.upper_bound(Index);
            if (next != lblSideBar.end()) next->second->setFocus(Qt::OtherFocusReason);
            return true;
        }
        case Qt::Key_Up: {
            const auto at = lblSideBar.find(Index);
            if (at != lblSideBar.begin()) std::prev(at)->second->setFocus(Qt::OtherFocusReason);
            return true;
        }
        default: return false;
    }
}

void frmConfig2::lblSideBar_Click(std::int16_t Index) {
    // A save that fails keeps the window on the panel, and the label, the user was on.
    if (Index == 9) {
        SaveAndClose();
        return;
    }
    // The clicked item alone becomes bold. For 10 and 11, every panel is hidden and no new one is
    // shown before cancel or zip runs.
    for (const auto& [index, label] : lblSideBar) SetBold(label, index == Index);
    HidePanels();
    switch (Index) {
        case 0: ShowPanel(picGeneral); break;
        case 1: ShowPanel(picEmail); break;
        case 2: ShowPanel(picRules); break;
        case 3: ShowPanel(picExclusions); break;
        case 5: ShowPanel(picHeartbeat); break;
        case 6: ShowPanel(picHeartbeatAdv); break;
        case 7: ShowPanel(picRulesLoc); break;
        case 8: ShowPanel(picAutoUpdate); break;
        case 10: CancelAndClose(); break;
        case 11: SaveAndZipConfig(); break;
        default: break;
    }
}

// Any failure text is shown first. The executable then starts again with the same command line,
// and this window closes once the current handler ends.
void frmConfig2::CloudDownloadDone(const std::string& sFailure) {
    if (!sFailure.empty()) vb::MsgBox(sFailure, vb::vbOKOnly | vb::vbExclamation);
    std::int32_t exitCode = 0;
    CommonModule::ShellX(CommonModule::AppExePath(), vb::Command(), false, 1, exitCode);
    CloseWhenHandlerEnds();
}
