// The configuration window without a mouse: Tab reaches the side bar, the
// arrows move along its items, Enter or Space shows an item's panel, and
// "Save && Close" saves and closes.
#include <QApplication>
#include <QTest>

#include "ConfigWindowFixture.h"
#include "config/frmConfig.h"
#include "config/frmConfig2.h"
#include "explorerbar/XPexplorerbar.h"

namespace configtest {
namespace {

const char* const kPanels[] = {"picGeneral",   "picEmail",        "picRules",    "picExclusions",
                               "picHeartbeat", "picHeartbeatAdv", "picRulesLoc", "picAutoUpdate"};

class ConfigKeyboard : public ConfigWindowTest {
protected:
    // The explorer-bar window, shown and active with its own first focus.
    void OpenShown() {
        if (window_) delete window_.data();
        window_ = new frmConfig("Quarnel  v1.0", true);
        window_->show();
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
        ASSERT_NE(QApplication::focusWidget(), nullptr);
    }
    static void Key(Qt::Key key) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, key);
    }
    // The safe-mode twin, whose side bar is a column of labels.
    void OpenTwinShown() {
        if (window_) delete window_.data();
        window_ = new frmConfig2("Quarnel  v1.0", true);
        window_->show();
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    }
    void TabToLabel(const std::string& name) {
        for (int presses = 0; presses < 80 && !FocusIs(name); ++presses) Key(Qt::Key_Tab);
        ASSERT_TRUE(FocusIs(name)) << "Tab never reaches " << name;
    }
    static bool FocusIs(const std::string& name) {
        return QApplication::focusWidget() && QApplication::focusWidget()->objectName().toStdString() == name;
    }
    std::vector<std::string> VisiblePanels() const {
        std::vector<std::string> shown;
        for (const char* panel : kPanels)
            if (!C<QWidget>(panel)->isHidden()) shown.push_back(panel);
        return shown;
    }
    // Tab from the window's focus until the side bar has it, within one
    // round of the window's controls.
    void TabToSideBar() {
        auto* bar = C<XPexplorerbar>("SideBar");
        for (int presses = 0; presses < 60 && QApplication::focusWidget() != bar; ++presses) Key(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), bar) << "Tab never reaches the side bar";
    }
};

TEST_F(ConfigKeyboard, TabReachesTheSideBarAndItsItemsShowTheirPanels) {
    OpenShown();
    TabToSideBar();
    // From the first header: Home, then Down to the item, then Enter or Space.
    const std::vector<std::tuple<int, Qt::Key, std::string>> cases{
        {2, Qt::Key_Return, "picEmail"},     {3, Qt::Key_Space, "picRules"},     {4, Qt::Key_Return, "picExclusions"},
        {6, Qt::Key_Enter, "picHeartbeat"},  {7, Qt::Key_Return, "picHeartbeatAdv"},
        {8, Qt::Key_Space, "picRulesLoc"},   {9, Qt::Key_Return, "picAutoUpdate"}, {1, Qt::Key_Return, "picGeneral"}};
    for (const auto& [downs, key, panel] : cases) {
        Key(Qt::Key_Home);
        for (int i = 0; i < downs; ++i) Key(Qt::Key_Down);
        Key(key);
        EXPECT_EQ(VisiblePanels(), std::vector<std::string>{panel}) << downs;
        EXPECT_EQ(QApplication::focusWidget(), C<XPexplorerbar>("SideBar")) << "the side bar keeps the focus";
    }
}

TEST_F(ConfigKeyboard, SaveAndCloseFromTheKeyboardSavesAndCloses) {
    OpenShown();
    Box("txtIdentifier")->setText("typed");
    TabToSideBar();
    Key(Qt::Key_End);
    Key(Qt::Key_Return);
    RunDeferredDeletes();
    EXPECT_TRUE(Window() == nullptr);
    EXPECT_EQ(Stored("General", "Identifier"), "typed");
}

TEST_F(ConfigKeyboard, TheTwinsLabelsAreReachedMovedAlongAndFollowed) {
    OpenTwinShown();
    TabToLabel("lblSideBar(0)");
    // From "General": downs, then the key that follows the item.
    const std::vector<std::tuple<int, Qt::Key, std::string>> cases{
        {1, Qt::Key_Return, "picEmail"},  {1, Qt::Key_Space, "picRules"},      {1, Qt::Key_Enter, "picExclusions"},
        {1, Qt::Key_Return, "picHeartbeat"}, {3, Qt::Key_Space, "picAutoUpdate"}};
    for (const auto& [downs, key, panel] : cases) {
        for (int i = 0; i < downs; ++i) Key(Qt::Key_Down);
        Key(key);
        EXPECT_EQ(VisiblePanels(), std::vector<std::string>{panel}) << panel;
    }
    for (int i = 0; i < 8; ++i) Key(Qt::Key_Up);
    EXPECT_TRUE(FocusIs("lblSideBar(0)")) << "Up stops at the first item";
    Key(Qt::Key_Return);
    EXPECT_EQ(VisiblePanels(), std::vector<std::string>{"picGeneral"});
}

TEST_F(ConfigKeyboard, TheTwinSavesAndClosesFromTheKeyboard) {
    OpenTwinShown();
    Box("txtIdentifier")->setText("typed in safe mode");
    TabToLabel("lblSideBar(9)");
    Key(Qt::Key_Space);
    RunDeferredDeletes();
    EXPECT_TRUE(Window() == nullptr);
    EXPECT_EQ(Stored("General", "Identifier"), "typed in safe mode");
}

}  // namespace
}  // namespace configtest
