#pragma once
// Twips, the Windows program's unit of length (1440 to the inch), and the
// screen's pixels: the twips per pixel follow the screen's logical dpi (15 at
// 96 dpi, and 15 without a screen). CLng rounds half to even, as the run
// time's rounding does.
#include <cstdint>

namespace vb {

// The nearest whole number; a value half-way between two goes to the even one.
std::int32_t CLng(double value);

namespace Screen {
double TwipsPerPixelX();
double TwipsPerPixelY();
}  // namespace Screen

enum ScaleModeConstants { vbTwips = 1, vbPixels = 3 };

// A width or height in one unit given in another, unrounded.
double ScaleX(double width, ScaleModeConstants fromScale, ScaleModeConstants toScale);
double ScaleY(double height, ScaleModeConstants fromScale, ScaleModeConstants toScale);

}  // namespace vb
