// What the list tells about a stored date that will not count everywhere:
// its date cell in the warning colour, and the words for it.
#pragma once

#include "app/message.h"
#include "core/datum.h"

#include <QColor>
#include <QString>

namespace app {

// A warning amber that stands out on the dark frames and rows.
inline const QColor warning_colour{0xf1, 0xc4, 0x0f};

// The German explanation for a date of this kind; empty for a plain day.
QString date_hint(core::DatumArt art);
// The same with a shorter spoken form, as the date field announces it.
Message date_hint_message(core::DatumArt art);

} // namespace app
