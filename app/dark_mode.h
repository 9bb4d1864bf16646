// The application's only look: Qt's Fusion style with a dark palette.
#pragma once

#include <QPalette>

namespace app {

inline constexpr QRgb window_colour = 0x242424;
inline constexpr QRgb frame_colour = 0x2b2b2b;

QPalette dark_palette();

// Switches the whole application to Fusion with the dark palette.
void apply_dark_mode();

} // namespace app
