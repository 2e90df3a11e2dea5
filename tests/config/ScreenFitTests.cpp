// A 1280 x 1024 screen at a scale of 2 holds 640 x 512 of the windows'
// pixels: both configuration windows come up inside it, and every panel's
// controls can still be brought into view. The screen is fixed when a Qt
// application starts, so the checks run in a test program of their own.
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>

#include "ConfigWindowFixture.h"
#include "config/frmConfig.h"
#include "support/OwnProgramRun.h"

namespace configtest {
namespace {

const char* const kPanels[] = {"picGeneral",   "picEmail",        "picRules",    "picExclusions",
                               "picHeartbeat", "picHeartbeatAdv", "picRulesLoc", "picAutoUpdate"};

class ScreenFit : public ConfigWindowTest {};

TEST_F(ScreenFit, BothWindowsFitAScreenScaledByTwo) {
    if (!testsupport::InOwnProgram()) {
        const fs::path screens = host_.Folder() / "screens.json";
        testsupport::WriteHostFile(screens, R"({"screens": [{"name": "SXGA", "x": 0, "y": 0, "width": 1280,)"
                                            R"( "height": 1024, "logicalDpi": 96, "dpr": 1}]})");
        testsupport::RunInOwnProgram("ScreenFit.BothWindowsFitAScreenScaledByTwo",
                                     {{"QT_QPA_PLATFORM", "offscreen:configfile=" + screens.string()},
                                      {"QT_SCALE_FACTOR", "2"}});
        return;
    }
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    ASSERT_EQ(screen, QSize(640, 512));
    for (const bool twin : {false, true}) {
        std::unique_ptr<ConfigWindow> window;
        if (twin)
            window = std::make_unique<frmConfig2>("Quarnel  v1.0", true);
        else
            window = std::make_unique<frmConfig>("Quarnel  v1.0", true);
        const std::string form = window->objectName().toStdString();
        window->show();
        QCoreApplication::processEvents();
        const QSize size = window->frameGeometry().size();
        EXPECT_TRUE(size.width() <= screen.width() && size.height() <= screen.height())
            << form << " comes up " << size.width() << "x" << size.height();
        const QSize minimum = window->minimumSize();
        EXPECT_TRUE(minimum.width() <= screen.width() && minimum.height() <= screen.height()) << form;
        auto* scroller = window->findChild<QScrollArea*>();
        ASSERT_NE(scroller, nullptr) << form;
        for (const char* name : kPanels) {
            auto* panel = window->findChild<QWidget*>(name);
            window->HidePanels();
            window->ShowPanel(panel);
            QCoreApplication::processEvents();
            for (QWidget* control : panel->findChildren<QWidget*>()) {
                if (!control->isVisible() || control->parentWidget() != panel) continue;
                // A control larger than the room shows from its top left corner.
                const QPoint corner = control->mapTo(scroller->widget(), QPoint(0, 0));
                scroller->ensureVisible(corner.x(), corner.y(), 0, 0);
                const QPoint at = control->mapTo(window.get(), QPoint(0, 0));
                EXPECT_TRUE(window->rect().contains(at))
                    << form << " " << name << ": " << control->objectName().toStdString() << " out of reach at "
                    << at.x() << "," << at.y();
            }
        }
    }
}

}  // namespace
}  // namespace configtest
