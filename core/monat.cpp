#include "core/monat.h"

#include <cstdio>

namespace core {

std::string Monat::monat_text() const {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", monat);
    return text;
}

std::string Monat::jahr_text() const {
    char text[16];
    std::snprintf(text, sizeof text, "%04d", jahr);
    return text;
}

} // namespace core
