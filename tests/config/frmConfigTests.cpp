// The configuration window with the explorer bar: its side bar's groups and
// items, and what each item does.
#include <QLabel>
#include <QLayout>
#include <QScrollBar>
#include <QWheelEvent>

#include "ConfigWindowFixture.h"
#include "config/frmConfig.h"
#include "explorerbar/XPexplorerbar.h"
#include "support/StderrCapture.h"

namespace configtest {
namespace {

// The eight panels in side-bar order; VisiblePanels reports shown panels in this order, so an
// expected list of more than one name must follow it too.
const char* const kPanels[] = {"picGeneral",   "picEmail",        "picRules",    "picExclusions",
                               "picHeartbeat", "picHeartbeatAdv", "picRulesLoc", "picAutoUpdate"};

// Opens the explorer-bar window without showing it and calls its side-bar handler directly;
// window_, C, Box, Setting, Stored and RunDeferredDeletes come from ConfigWindowTest.
class ExplorerBarWindow : public ConfigWindowTest {
protected:
    frmConfig* OpenMain(bool configOnly = false) {
        // Deleting the earlier window first lets one test open the window twice and still leaves
        // window_ holding a single window.
        if (window_) delete window_.data();
        // configOnly goes straight to the constructor's second argument and is false unless the
        // test asks otherwise.
        auto* window = new frmConfig("Quarnel  v1.0", configOnly);
        window_ = window;
        return window;
    }
    // isHidden is true only for a widget hidden itself, not one inside an unshown window, so this
    // works on a window that was never shown.
    std::vector<std::string> VisiblePanels() const {
        std::vector<std::string> shown;
        for (const char* panel : kPanels)
            if (!C<QWidget>(panel)->isHidden()) shown.push_back(panel);
        return shown;
    }
};

// Groups and items are numbered from 1, so group 1 is checked against expected[0] and item 1
// against items[0].
TEST_F(ExplorerBarWindow, TheSideBarHoldsThreeOpenGroupsOfItems) {
    OpenMain();
    auto* bar = C<XPexplorerbar>("SideBar");
    ASSERT_EQ(bar->GroupCount(), 3);
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected{
        {"Config", {"General", "SMTP Config", "Alert Rules", "Global Exclusions"}},
        {"Scheduling", {"Heartbeat", "Heartbeat (Advanced)", "Rules Download", "Automatic Update"}},
        {"Config", {"Save && Zip", "Cancel && Close", "Save && Close"}}};
    for (std::int16_t group = 1; group <= 3; ++group) {
        EXPECT_EQ(bar->Header(group), expected[group - 1].first);
        EXPECT_TRUE(bar->Groups()[group].expanded) << group;
        const auto& items = expected[group - 1].second;
        ASSERT_EQ(bar->Groups()[group].subItemCount, static_cast<int>(items.size())) << group;
        for (std::int16_t item = 1; item <= static_cast<std::int16_t>(items.size()); ++item)
            EXPECT_EQ(bar->SubItem(group, item), items[item - 1]);
    }
    // The caption passed in, its two spaces kept, followed by two spaces and "Configuration".
    EXPECT_EQ(Window()->windowTitle().toStdString(), "Quarnel  v1.0  Configuration");
    EXPECT_EQ(VisiblePanels(), std::vector<std::string>{"picGeneral"});
}

// Each case clicks one item and expects just its panel; (1, 5) past the last Config item and (2,
// 0) below the first leave no panel shown, even though picAutoUpdate was showing just before.
TEST_F(ExplorerBarWindow, EachItemShowsItsPanel) {
    frmConfig* window = OpenMain();
    const std::vector<std::tuple<std::int16_t, std::int16_t, std::vector<std::string>>> cases{
        {1, 1, {"picGeneral"}},   {1, 2, {"picEmail"}},        {1, 3, {"picRules"}},    {1, 4, {"picExclusions"}},
        {2, 1, {"picHeartbeat"}}, {2, 2, {"picHeartbeatAdv"}}, {2, 3, {"picRulesLoc"}}, {2, 4, {"picAutoUpdate"}},
        {1, 5, {}},               {2, 0, {}}};
    for (const auto& [group, item, panels] : cases) {
        window->SideBar_SubItemClick(group, item);
        EXPECT_EQ(VisiblePanels(), panels) << group << "," << item;
    }
    // Another group, and Save & Zip, leave the panels as they are.
    window->SideBar_SubItemClick(1, 2);
    // No fourth group exists, so this click must change nothing.
    window->SideBar_SubItemClick(4, 1);
    // The capture starts before the Save && Zip click so the message that click writes to standard
    // error is caught.
    testsupport::StderrCapture capture;
    window->SideBar_SubItemClick(3, 1);
    EXPECT_NE(capture.Text().find("Your config is saved to your desktop."), std::string::npos) << capture.Text();
    // picEmail is still the one shown from the (1, 2) click, and the window stayed open through
    // Save && Zip.
    EXPECT_EQ(VisiblePanels(), std::vector<std::string>{"picEmail"});
    ASSERT_FALSE(Window() == nullptr);
}

// Item (3, 2) closes without saving and (3, 3) saves and closes; the stored identifier tells which
// one ran.
TEST_F(ExplorerBarWindow, TheClosingItemsCancelOrSave) {
    Setting("General", "Identifier", "before");
    frmConfig* window = OpenMain();
    Box("txtIdentifier")->setText("edited");
    window->SideBar_SubItemClick(3, 2);
    // The window is only gone from Window() once deferred deletions have run.
    RunDeferredDeletes();
    EXPECT_TRUE(Window() == nullptr);
    EXPECT_EQ(Stored("General", "Identifier"), "before");

    // The second opening uses configOnly true; with it, saving must not name Quarnel_Stop.exe on
    // standard error.
    window = OpenMain(true);
    Box("txtIdentifier")->setText("saved");
    testsupport::StderrCapture capture;
    window->SideBar_SubItemClick(3, 3);
    RunDeferredDeletes();
    EXPECT_TRUE(Window() == nullptr);
    EXPECT_EQ(Stored("General", "Identifier"), "saved");
    EXPECT_EQ(capture.Text().find("Quarnel_Stop.exe"), std::string::npos) << capture.Text();
}

// Made as low as it goes, the window shows "Save && Close" whole, its side
// bar scrolled with the wheel where it must be, and a click on it saves.
TEST_F(ExplorerBarWindow, AtItsLowestTheWheelBringsSaveAndCloseIntoReach) {
    frmConfig* window = OpenMain(true);
    Box("txtIdentifier")->setText("saved");
    window->show();
    window->layout()->activate();
    // Asks for a height of one pixel; the window's minimum size holds it higher, which the next
    // assertion checks.
    window->resize(window->width(), 1);
    QCoreApplication::processEvents();
    auto* bar = C<XPexplorerbar>("SideBar");
    ASSERT_GT(window->height(), 1);
    // A point a third of the way across and halfway down the bar, where the wheel events are
    // aimed.
    const QPointF centre(bar->width() / 3.0, bar->height() / 2.0);
    // The bar's scroll bar shows only when the items do not fit; when hidden, everything is in
    // reach and no scrolling is needed.
    if (!bar->Scoller()->isHidden()) {
        for (int notch = 0; notch < 100 && bar->Scoller()->value() < bar->Scoller()->maximum(); ++notch) {
            // One notch down is an angle delta of -120; up to 100 notches are sent until the
            // scroll bar reaches its maximum.
            QWheelEvent wheel(centre, bar->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(bar, &wheel);
        }
        EXPECT_EQ(bar->Scoller()->value(), bar->Scoller()->maximum());
    }
    // subItems is indexed from 1, so [3] is the third item of group 3, "Save && Close".
    const XPexplorerbar::SubItemRecord& saveAndClose = bar->Groups()[3].subItems[3];
    EXPECT_GE(saveAndClose.top, 0);
    // top and height are in units fifteen times finer than the bar's pixels, as the division
    // shows; the item's bottom must lie within the bar.
    EXPECT_LE((saveAndClose.top + saveAndClose.height) / 15, bar->height());
    // The click lands at x 40 and the item's middle: with top 3000 and height 300 that is (3000 +
    // 150) / 15 = 210 pixels down.
    LeftClick(bar, QPointF(40, (saveAndClose.top + saveAndClose.height / 2) / 15.0));
    RunDeferredDeletes();
    EXPECT_TRUE(Window() == nullptr);
    EXPECT_EQ(Stored("General", "Identifier"), "saved");
}

}  // namespace
}  // namespace configtest
