#include "app/date_hint.h"

namespace app {

QString date_hint(store::DatumArt art) {
    switch (art) {
    case store::DatumArt::tag:
        return {};
    case store::DatumArt::monat_ohne_tag:
        return QStringLiteral(
            "Kein Tag in der Form JJJJ-MM-TT: Der Eintrag erscheint in einer Monatsansicht, "
            "kann aber auf keine Abrechnung; der PDF-Export dieses Monats lässt ihn aus und "
            "nennt ihn.");
    case store::DatumArt::ohne_monat:
        return QStringLiteral(
            "Kein Datum in der Form JJJJ-MM-TT: Der Eintrag erscheint in keiner Monatsansicht "
            "(nur unter „Alle anzeigen“) und auf keiner Abrechnung.");
    }
    return {};
}

} // namespace app
