// Twips and pixels: 15 twips per pixel at 96 dpi, rounding half to even.
#include <gtest/gtest.h>

#include "platform/api/Twips.h"
#include "support/TestApplication.h"

namespace {

TEST(Twips, RoundsHalfToEven) {
    const struct {
        double value;
        long rounded;
    } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2}, {2.4999, 2}, {2.5001, 3}, {-7.6, -8}};
    for (const auto& c : cases) EXPECT_EQ(vb::CLng(c.value), c.rounded) << c.value;
}

TEST(Twips, ConvertsAtFifteenTwipsPerPixelOnTheTestScreen) {
    testsupport::TestApplication();
    EXPECT_DOUBLE_EQ(vb::Screen::TwipsPerPixelX(), 15.0);
    EXPECT_DOUBLE_EQ(vb::Screen::TwipsPerPixelY(), 15.0);
    // 7.5 and 22.5 pixels: half-way values go to the even pixel.
    EXPECT_EQ(vb::CLng(vb::ScaleX(112.5, vb::vbTwips, vb::vbPixels)), 8);
    EXPECT_EQ(vb::CLng(vb::ScaleY(337.5, vb::vbTwips, vb::vbPixels)), 22);
    EXPECT_EQ(vb::CLng(vb::ScaleX(255, vb::vbTwips, vb::vbPixels)), 17);
    EXPECT_DOUBLE_EQ(vb::ScaleY(20, vb::vbPixels, vb::vbTwips), 300.0);
}

}  // namespace
