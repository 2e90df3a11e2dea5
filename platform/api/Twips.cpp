/*
 * Converts lengths between twips and screen pixels and rounds doubles to whole numbers. The twips
 * per pixel come from the primary screen's logical dpi, read again on every call, with 15 when
 * there is no GUI application or no screen. ScaleX and ScaleY turn the value into twips with the
 * factor of the source unit, then divide by the factor of the target unit.
 */
#include "Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace {

constexpr double kTwipsPerInch = 1440.0;
constexpr double kDefaultTwipsPerPixel = 15.0;

QScreen* PrimaryScreen() {
    // primaryScreen needs a QGuiApplication; with a plain QCoreApplication or none at all this
    // gives nullptr, and callers fall back to 15.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen()
                                                                        : nullptr;
}

// 96 dpi gives 1440 / 96 = 15, and 144 dpi gives 10; a dpi of zero or less gives 15 instead of
// dividing by it.
double TwipsPerPixelOf(double dpi) { return dpi > 0 ? kTwipsPerInch / dpi : kDefaultTwipsPerPixel; }

double TwipsPerUnit(vb::ScaleModeConstants scale, double twipsPerPixel) {
    return scale == vb::vbPixels ? twipsPerPixel : 1.0;
}

}  // namespace

namespace vb {

std::int32_t CLng(double value) {
    const double lower = std::floor(value);
    const double fraction = value - lower;
    long rounded = static_cast<long>(lower);
    // 2.5 gives floor 2 with fraction 0.5, and 2 is even, so 2; 3.5 gives 4. For -2.5 the floor is
    // -3, which is odd, so the result is -2.
    if (fraction > 0.5 || (fraction == 0.5 && rounded % 2 != 0)) ++rounded;
    return static_cast<std::int32_t>(rounded);
}

double Screen::TwipsPerPixelX() {
    QScreen* screen = PrimaryScreen();
    return screen ? TwipsPerPixelOf(screen->logicalDotsPerInchX()) : kDefaultTwipsPerPixel;
}

double Screen::TwipsPerPixelY() {
    QScreen* screen = PrimaryScreen();
    return screen ? TwipsPerPixelOf(screen->logicalDotsPerInchY()) : kDefaultTwipsPerPixel;
}

double ScaleX(double width, ScaleModeConstants fromScale, ScaleModeConstants toScale) {
    if (fromScale == toScale) return width;
    const double perPixel = Screen::TwipsPerPixelX();
    // 30 pixels to twips at 96 dpi: 30 * 15 / 1 = 450.
    return width * TwipsPerUnit(fromScale, perPixel) / TwipsPerUnit(toScale, perPixel);
}

double ScaleY(double height, ScaleModeConstants fromScale, ScaleModeConstants toScale) {
    if (fromScale == toScale) return height;
    const double perPixel = Screen::TwipsPerPixelY();
    return height * TwipsPerUnit(fromScale, perPixel) / TwipsPerUnit(toScale, perPixel);
}

}  // namespace vb
