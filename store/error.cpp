#include "store/error.h"

namespace store {

Error::Error(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}

std::string Error::reason() const {
    switch (kind_) {
    case Kind::busy:
        return "die Datenbank ist von einem anderen Programm gesperrt";
    case Kind::read_only:
        return "die Datenbank ist schreibgeschützt";
    case Kind::full:
        return "der Datenträger ist voll";
    case Kind::damaged:
        return "die Datenbank ist beschädigt";
    case Kind::missing:
        return "die Datenbank lässt sich nicht öffnen";
    case Kind::other:
        break;
    }
    return std::string("die Datenbank lässt sich nicht lesen oder schreiben (") + what() + ")";
}

} // namespace store
