// The application's only look: Qt's Fusion style with a dark palette, and a
// focus ring that stands out at least 3:1 from what it covers.
#pragma once

#include <QColor>
#include <QPalette>

class QPainter;
class QRect;

namespace app {

inline constexpr QRgb window_colour = 0x242424;
inline constexpr QRgb frame_colour = 0x2b2b2b;
// The keyboard focus, everywhere: light enough for 3:1 against the dark
// fields, frames, rows and button faces it is drawn on.
inline constexpr QRgb focus_colour = 0xbfe0ff;

// The name of the boolean property that marks an entry field whose text
// needs a warning frame (drawn by the style in the warning amber).
inline constexpr const char* warning_property = "einsatzbuch_warning";

QPalette dark_palette();

// Switches the whole application to Fusion with the dark palette and the
// focus ring, for every window and dialog.
void apply_dark_mode();

// A focus ring `width` pixels wide along the inside of `area`.
void draw_focus_ring(QPainter& painter, const QRect& area, int width = 2);

// WCAG's contrast ratio of two colours, 1 to 21.
double contrast_ratio(const QColor& a, const QColor& b);

} // namespace app
