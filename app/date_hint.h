// What the window tells about a date that will not count everywhere: the
// date field and the list's date cells warn with the same colour and words.
#pragma once

#include "core/datum.h"

#include <QColor>
#include <QString>

namespace app {

// A warning amber that stands out on the dark frames and rows.
inline const QColor warning_colour{0xf1, 0xc4, 0x0f};

// The German explanation for a date of this kind; empty for a plain day.
QString date_hint(store::DatumArt art);

} // namespace app
