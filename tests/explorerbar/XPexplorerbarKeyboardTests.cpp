// The keyboard: Tab reaches the control and leaves it, the arrows move the
// focus mark over headers and the rows of open groups, Enter and Space act as
// a left click on the marked item, and the mark shows where the keyboard is.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>

#include "ExplorerBarFixture.h"
#include "platform/api/UxTheme.h"

namespace {

using Item = XPexplorerbar::KeyboardItem;
using Events = std::vector<std::string>;

// Formats a mark as {Index,SubItemIndex} for failure messages; the tests use index 0 for a header,
// 1 upward for its rows, and {0,0} when nothing is marked.
std::string Describe(const Item& item) {
    return "{" + std::to_string(item.Index) + "," + std::to_string(item.SubItemIndex) + "}";
}

class Keyboard : public testsupport::ExplorerBarTest {
protected:
    // The control, shown alone, as its active window's focus, as Tab would leave it.
    void Focus() {
        // Activate first, so the focus is set in an active window whose focus was cleared; an
        // ASSERT in these helpers ends only the helper, not the test.
        Activate();
        bar->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(bar->hasFocus());
    }
    // Active, without the focus.
    void Activate() {
        bar->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(bar.get()));
        bar->clearFocus();
        ASSERT_FALSE(bar->hasFocus());
    }
    // A key pressed and released on the widget that has the focus.
    static void Key(Qt::Key key) {
        // Sent to whichever widget has the focus, not to the control, so Tab steps follow the
        // focus out of it.
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, key);
    }
    // The pixels, in the surface, in which two paints differ.
    static QRect Difference(const QImage& one, const QImage& other) {
        // Unites a one-pixel rectangle for each differing pixel, giving their bounding box, or a
        // null rectangle when the paints are equal; both images are read over the first one's
        // size.
        QRect found;
        for (int y = 0; y < one.height(); ++y)
            for (int x = 0; x < one.width(); ++x)
                if (one.pixel(x, y) != other.pixel(x, y)) found |= QRect(x, y, 1, 1);
        return found;
    }
    static QRect Pixels(int left, int top, int right, int bottom) {
        // At 15 twips a pixel, rounded: Pixels(120, 240, 2880, 615) gives the corners (8, 16) and
        // (192, 41), both taken inclusively by QRect.
        const auto pixels = [](int twips) { return static_cast<int>(std::lround(twips / 15.0)); };
        return QRect(QPoint(pixels(left), pixels(top)), QPoint(pixels(right), pixels(bottom)));
    }
};

// Group 1 open with two rows, group 2 closed with one, group 3 special and open with one.
void AddThreeGroups(XPexplorerbar& bar) {
    // Passing true opens the group; the second group is left closed, so the arrows skip its row.
    const auto first = bar.AddNormalItem("First", true);
    bar.AddSubItem(first, "One");
    bar.AddSubItem(first, "Two");
    const auto second = bar.AddNormalItem("Second");
    bar.AddSubItem(second, "Hidden");
    const auto third = bar.AddSpecialItem("Third", true);
    bar.AddSubItem(third, "Three");
}

TEST_F(Keyboard, ArrowsMoveOverHeadersAndTheRowsOfOpenGroups) {
    AddThreeGroups(*bar);
    Focus();
    EXPECT_EQ(bar->FocusItem(), (Item{1, 0})) << "the first header is marked at first";
    // Each step continues from the last mark: Down stops at the last row {3,1}, Up stops at the
    // first header, Home and End jump to the first header and the last row, and Left and Right
    // move between a row and its header.
    const std::vector<std::pair<Qt::Key, Item>> steps{
        {Qt::Key_Down, {1, 1}}, {Qt::Key_Down, {1, 2}}, {Qt::Key_Down, {2, 0}}, {Qt::Key_Down, {3, 0}},
        {Qt::Key_Down, {3, 1}}, {Qt::Key_Down, {3, 1}}, {Qt::Key_Up, {3, 0}},   {Qt::Key_Home, {1, 0}},
        {Qt::Key_Up, {1, 0}},   {Qt::Key_End, {3, 1}},  {Qt::Key_Left, {3, 0}}, {Qt::Key_Right, {3, 1}}};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        Key(steps[i].first);
        EXPECT_EQ(bar->FocusItem(), steps[i].second) << "step " << i << ": " << Describe(bar->FocusItem());
    }
    // events holds the signals the fixture records; moving alone may emit none.
    EXPECT_TRUE(events.empty()) << "moving clicks nothing";
}

TEST_F(Keyboard, EnterAndSpaceActAsALeftClickOnTheMarkedItem) {
    AddThreeGroups(*bar);
    Focus();
    struct Case {
        std::vector<Qt::Key> keys;
        Events expected;
    };
    // The cases share one control and run in order, each from the mark the last left: Enter on the
    // closed group 2 emits ItemExpanded before HeaderClick and makes its row reachable by the next
    // Down, and Space on that header closes it again.
    const std::vector<Case> cases{
        {{Qt::Key_Down, Qt::Key_Return}, {"SubItemClick(1,1)"}},
        {{Qt::Key_Down, Qt::Key_Space}, {"SubItemClick(1,2)"}},
        {{Qt::Key_Down, Qt::Key_Enter}, {"ItemExpanded(2)", "HeaderClick(2)"}},
        {{Qt::Key_Down, Qt::Key_Return}, {"SubItemClick(2,1)"}},
        {{Qt::Key_Up, Qt::Key_Space}, {"ItemCollapsed(2)", "HeaderClick(2)"}},
        {{Qt::Key_End, Qt::Key_Return}, {"SubItemClick(3,1)"}},
    };
    for (const Case& test : cases) {
        events.clear();
        for (Qt::Key key : test.keys) Key(key);
        EXPECT_EQ(events, test.expected) << Describe(bar->FocusItem());
    }
    EXPECT_FALSE(Group(2).expanded);
    EXPECT_EQ(Group(2).headerState, XPexplorerbar::kStateNormal);

    events.clear();
    // A press, an auto-repeated press and a release: the repeat, flagged by the fifth argument,
    // must not click a second time.
    QTest::keyPress(bar.get(), Qt::Key_Return);
    QKeyEvent held(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(bar.get(), &held);
    QTest::keyRelease(bar.get(), Qt::Key_Return);
    EXPECT_EQ(events, (Events{"SubItemClick(3,1)"})) << "a held key clicks once";
}

TEST_F(Keyboard, TheMarkShowsOnlyWithTheFocusAndOnTheMarkedItem) {
    AddThreeGroups(*bar);
    Activate();
    // The paint without the focus, against which the later paints are compared.
    const QImage unfocused = bar->Surface().copy();
    Focus();
    const QRect onHeader = Difference(unfocused, bar->Surface());
    ASSERT_FALSE(onHeader.isNull()) << "no mark drawn";
    // The mark must lie within the first header: these twips round to (8, 16) through (192, 41).
    EXPECT_TRUE(Pixels(120, 240, 3000 - 120, 240 + 375).contains(onHeader)) << "outside the first header";

    Key(Qt::Key_Down);
    const QRect onRow = Difference(unfocused, bar->Surface());
    ASSERT_FALSE(onRow.isNull());
    // After Down the mark moves to the first row: 240, 715, 2760 and 955 twips round to (16, 48)
    // through (184, 64).
    EXPECT_TRUE(Pixels(240, 715, 3000 - 240, 715 + 240).contains(onRow)) << "outside the first row";

    // With visual styles off the mark is drawn differently, so this part compares against the
    // plain paint with the focus, and clearing the focus must change it.
    platform::SetVisualStyles(false);
    const QImage plainRow = bar->Surface().copy();
    bar->clearFocus();
    const QRect plain = Difference(plainRow, bar->Surface());
    ASSERT_FALSE(plain.isNull()) << "losing the focus takes the mark away";
    // The mark must end within about a pixel of the 240-twip offset plus the caption's width, not
    // at the row's right edge.
    EXPECT_LT(plain.right(), (240 + Row(1, 1).width) / 15 + 1) << "plain rows are marked around the caption";
}

// The special header's band is dark: its mark is light.
TEST_F(Keyboard, TheMarkOnASpecialHeaderIsLight) {
    bar->AddSpecialItem("Special");
    platform::SetVisualStyles(false);
    Activate();
    const QImage unfocused = bar->Surface().copy();
    Focus();
    const QRect mark = Difference(unfocused, bar->Surface());
    ASSERT_FALSE(mark.isNull());
    // Counts the pixels along the mark's top edge whose gray exceeds 200; more than a third of the
    // mark's width must be light.
    int light = 0;
    for (int x = mark.left(); x <= mark.right(); ++x)
        if (qGray(bar->Surface().pixel(x, mark.top())) > 200) ++light;
    EXPECT_GT(light, mark.width() / 3);
}

TEST_F(Keyboard, TheMarkedItemIsScrolledIntoView) {
    // Twenty rows overflow the control so its scroll bar shows, which the test requires before
    // checking scrolling.
    const auto group = bar->AddNormalItem("Long", true);
    for (int row = 1; row <= 20; ++row) bar->AddSubItem(group, "Row " + std::to_string(row));
    ASSERT_FALSE(bar->Scoller()->isHidden());
    Focus();
    Key(Qt::Key_End);
    ASSERT_EQ(bar->FocusItem(), (Item{1, 20}));
    // Row 20 must lie wholly between 0 and 4500 and the scroll value must have moved; after Home
    // the first header's top must come back within 0 to 240.
    EXPECT_GE(Row(1, 20).top, 0);
    EXPECT_LE(Row(1, 20).top + Row(1, 20).height, 4500);
    EXPECT_GT(bar->Scoller()->value(), 0);
    Key(Qt::Key_Home);
    EXPECT_GE(Group(1).headerTop, 0);
    EXPECT_LE(Group(1).headerTop, 240);
}

TEST_F(Keyboard, AMarkWhoseItemWentFallsBackToItsHeaderOrTheFirst) {
    AddThreeGroups(*bar);
    Focus();
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    ASSERT_EQ(bar->FocusItem(), (Item{1, 2}));
    // Closing the group takes the marked row away, so the mark falls back to the group's header;
    // Cls leaves nothing and the mark becomes {0,0}, on which keys click nothing, until an added
    // item is marked as {1,0}.
    bar->Collapse(1);
    EXPECT_EQ(bar->FocusItem(), (Item{1, 0}));
    Key(Qt::Key_Down);
    EXPECT_EQ(bar->FocusItem(), (Item{2, 0}));
    bar->Cls();
    EXPECT_EQ(bar->FocusItem(), (Item{0, 0}));
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Return, Qt::Key_Space}) Key(key);
    EXPECT_TRUE(events.empty());
    bar->AddNormalItem("Again");
    EXPECT_EQ(bar->FocusItem(), (Item{1, 0}));
}

TEST_F(Keyboard, AHandlerThatDeletesTheControlEndsTheKey) {
    AddThreeGroups(*bar);
    // The slot resets the fixture's pointer inside HeaderClick, destroying the control while it
    // handles Return on the first header; the pointer must end empty.
    QObject::connect(bar.get(), &XPexplorerbar::HeaderClick, bar.get(), [this] { bar.reset(); });
    Focus();
    Key(Qt::Key_Return);
    EXPECT_EQ(bar, nullptr);
}

// Tab stops at the control once, coming from either side, and passes on.
TEST_F(Keyboard, TabEntersTheControlAndLeavesIt) {
    // Line edits on both sides give Tab somewhere to come from and go to; the thirty rows make the
    // scroll bar show, as asserted, so the single stop is checked with it visible.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    auto* inside = new XPexplorerbar(&window);
    auto* after = new QLineEdit(&window);
    // The casts give the braced list a single element type.
    for (QWidget* widget : {static_cast<QWidget*>(before), static_cast<QWidget*>(inside), static_cast<QWidget*>(after)})
        layout->addWidget(widget);
    const auto group = inside->AddNormalItem("Long", true);
    for (int row = 1; row <= 30; ++row) inside->AddSubItem(group, "Row " + std::to_string(row));
    inside->AddNormalItem("Short");
    window.resize(200, 300);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_FALSE(inside->Scoller()->isHidden());
    before->setFocus();
    // Each step continues from the last: Tab reaches the control and then the next edit, and
    // Backtab goes back through the control to the first edit.
    const std::vector<std::pair<Qt::Key, QWidget*>> steps{
        {Qt::Key_Tab, inside}, {Qt::Key_Tab, after}, {Qt::Key_Backtab, inside}, {Qt::Key_Backtab, before}};
    for (const auto& [key, expected] : steps) {
        Key(key);
        EXPECT_EQ(QApplication::focusWidget(), expected) << key;
    }
}

}  // namespace
