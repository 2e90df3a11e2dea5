// Both configuration windows at their own minimum size: every text of every
// panel stays whole (a wrapped label has the height its lines need) and no
// two texts run into each other.
#include <QAbstractButton>
#include <QLabel>

#include <memory>
#include <string>

#include "ConfigWindowFixture.h"
#include "config/frmConfig.h"

namespace {

using namespace configtest;

const char* const kPanels[] = {"picGeneral",   "picEmail",        "picRules",    "picExclusions",
                               "picHeartbeat", "picHeartbeatAdv", "picRulesLoc", "picAutoUpdate"};

std::string Describe(const QWidget* widget) {
    const auto* label = qobject_cast<const QLabel*>(widget);
    return widget->objectName().toStdString() + " \"" + (label ? label->text().left(40).toStdString() : "") + "\"";
}

// The texts of the panel as the user sees them: labels and the captions of
// check boxes and buttons, in the window's coordinates.
std::vector<QWidget*> Texts(QWidget* panel) {
    std::vector<QWidget*> texts;
    for (QWidget* child : panel->findChildren<QWidget*>())
        if (child->isVisible() && (qobject_cast<QLabel*>(child) || qobject_cast<QAbstractButton*>(child)))
            texts.push_back(child);
    return texts;
}

void ExpectEveryTextWhole(ConfigWindow& window, const std::string& form) {
    window.show();
    window.resize(window.minimumSize());
    for (const char* name : kPanels) {
        auto* panel = window.findChild<QWidget*>(name);
        ASSERT_NE(panel, nullptr) << name;
        window.HidePanels();
        window.ShowPanel(panel);
        QCoreApplication::processEvents();
        const std::vector<QWidget*> texts = Texts(panel);
        for (QWidget* text : texts) {
            const QRect at(text->mapTo(&window, QPoint(0, 0)), text->size());
            EXPECT_TRUE(window.rect().contains(at)) << form << " " << name << ": " << Describe(text) << " is cut";
            const auto* label = qobject_cast<QLabel*>(text);
            if (label && label->wordWrap()) {
                EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                    << form << " " << name << ": " << Describe(text) << " lacks lines";
            }
            for (QWidget* other : texts) {
                if (other == text || other->parentWidget() != text->parentWidget()) continue;
                EXPECT_FALSE(text->geometry().intersects(other->geometry()))
                    << form << " " << name << ": " << Describe(text) << " runs into " << Describe(other);
            }
        }
    }
}

class MinimumSize : public ConfigWindowTest {};

TEST_F(MinimumSize, TheExplorerBarWindowShowsEveryTextWhole) {
    auto window = std::make_unique<frmConfig>("Quarnel  v1.0", true);
    ExpectEveryTextWhole(*window, "frmConfig");
}

TEST_F(MinimumSize, TheSafeModeTwinShowsEveryTextWhole) {
    ExpectEveryTextWhole(*Open(true), "frmConfig2");
}

}  // namespace
