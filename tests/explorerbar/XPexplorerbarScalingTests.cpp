// On a screen scaled by 1.5 the control draws at the screen's pixels: what it
// shows of a text is what the same text drawn directly at that scale gives,
// not a text drawn at 1x and stretched. The scale is fixed when a Qt
// application starts, so the checks run in a test program of their own.
#include <QColor>
#include <QPainter>

#include "ExplorerBarFixture.h"
#include "platform/api/Gdi.h"
#include "platform/api/Twips.h"
#include "platform/api/UxTheme.h"
#include "support/OwnProgramRun.h"

namespace {

struct ShownText {
    const char* what;
    std::string text;
    bool bold;
    std::int32_t left, top, right;  // twips, as the control places the text
    QColor background;
};

// The text drawn directly on its background by the control's text call, on an
// image of the pixels given, at the scale.
QImage DrawnDirectly(const XPexplorerbar& bar, const ShownText& shown, QFont font, QSize pixels, qreal ratio) {
    QImage image(pixels, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.setDotsPerMeterX(bar.Surface().dotsPerMeterX());
    image.setDotsPerMeterY(bar.Surface().dotsPerMeterY());
    image.fill(shown.background);
    font.setBold(shown.bold);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const double height = vb::TextHeight(font, shown.text);
    win::RECT area{vb::CLng(vb::ScaleX(shown.left, vb::vbTwips, vb::vbPixels)),
                   vb::CLng(vb::ScaleY(shown.top, vb::vbTwips, vb::vbPixels)),
                   vb::CLng(vb::ScaleX(shown.right, vb::vbTwips, vb::vbPixels)),
                   vb::CLng(vb::ScaleY(shown.top + static_cast<std::int32_t>(height), vb::vbTwips, vb::vbPixels))};
    win::DrawTextA(&painter, shown.text, -1, &area, win::DT_WORD_ELLIPSIS);
    return image;
}

using Scaling = testsupport::ExplorerBarTest;

TEST_F(Scaling, TextsAreDrawnAtTheScreensPixelRatio) {
    if (!testsupport::InOwnProgram()) {
        testsupport::RunInOwnProgram("Scaling.TextsAreDrawnAtTheScreensPixelRatio",
                                     {{"QT_QPA_PLATFORM", "offscreen"}, {"QT_SCALE_FACTOR", "1.5"}});
        return;
    }
    const qreal ratio = bar->devicePixelRatioF();
    ASSERT_DOUBLE_EQ(ratio, 1.5);
    platform::SetVisualStyles(false);
    bar->clearFocus();
    const auto group = bar->AddNormalItem("Config", true);
    bar->AddSubItem(group, "Heartbeat (Advanced)");
    const QImage screen = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(screen.size(), QSize(300, 450));

    const std::int32_t right = 3000;
    const win::COLORREF face = win::GetSysColor(win::COLOR_BTNFACE);
    const QColor buttonFace(win::GetRValue(face), win::GetGValue(face), win::GetBValue(face));
    const ShownText texts[] = {
        {"header title", "Config", true, 300, 240 + 90, right - 480, buttonFace},
        {"sub-item caption", "Heartbeat (Advanced)", false, 600, 240 + 375 + 100, right - 240, Qt::white},
    };
    for (const ShownText& shown : texts) {
        const QImage direct = DrawnDirectly(*bar, shown, bar->font(), screen.size(), ratio);
        // The text's rows across the control, in device pixels.
        const QRect rows(
            QPoint(static_cast<int>(vb::CLng(vb::ScaleX(shown.left, vb::vbTwips, vb::vbPixels)) * ratio),
                   static_cast<int>(vb::CLng(vb::ScaleY(shown.top, vb::vbTwips, vb::vbPixels)) * ratio)),
            QPoint(static_cast<int>(vb::CLng(vb::ScaleX(shown.right, vb::vbTwips, vb::vbPixels)) * ratio) - 1,
                   static_cast<int>(vb::CLng(vb::ScaleY(shown.top + 240, vb::vbTwips, vb::vbPixels)) * ratio) - 1));
        int ink = 0, differing = 0;
        for (int y = rows.top(); y <= rows.bottom(); ++y)
            for (int x = rows.left(); x <= rows.right(); ++x) {
                if (qGray(direct.pixel(x, y)) < 128) ++ink;
                if (std::abs(qGray(screen.pixel(x, y)) - qGray(direct.pixel(x, y))) > 24) ++differing;
            }
        EXPECT_GT(ink, 40) << shown.what << ": the text is not there to compare";
        EXPECT_EQ(differing, 0) << shown.what << ": " << differing
                                << " pixels differ from the text drawn at the scale (" << ink << " pixels of ink)";
    }
}

}  // namespace
