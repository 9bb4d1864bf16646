#include <exception>
#include <iostream>

#include "store.h"

int main() {
    try {
        store::init_db();
    } catch (const std::exception& error) {
        std::cerr << "einsatzbuch: " << error.what() << '\n';
        return 1;
    }
    std::cout << "Einsatzbuch: Die Datenbank ist bereit; ein Fenster gibt es noch nicht.\n";
    return 0;
}
