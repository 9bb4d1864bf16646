#include "app/date_hint.h"

namespace app {

QString date_hint(core::DatumArt art) {
    switch (art) {
    case core::DatumArt::tag:
        return {};
    case core::DatumArt::monat_ohne_tag:
        return QStringLiteral(
            "Kein Tag in der Form JJJJ-MM-TT: Der Eintrag erscheint in einer Monatsansicht, "
            "kann aber auf keine Abrechnung; der PDF-Export dieses Monats lässt ihn aus und "
            "nennt ihn.");
    case core::DatumArt::ohne_monat:
        return QStringLiteral(
            "Kein Datum in der Form JJJJ-MM-TT: Der Eintrag erscheint in keiner Monatsansicht "
            "(nur unter „Alle anzeigen“) und auf keiner Abrechnung.");
    }
    return {};
}

Message date_hint_message(core::DatumArt art) {
    switch (art) {
    case core::DatumArt::tag:
        return {};
    case core::DatumArt::monat_ohne_tag:
        return {date_hint(art), QStringLiteral("Kein Tag: kommt auf keine Abrechnung")};
    case core::DatumArt::ohne_monat:
        return {date_hint(art),
                QStringLiteral("Kein Datum: nur unter Alle anzeigen, auf keiner Abrechnung")};
    }
    return {};
}

} // namespace app
