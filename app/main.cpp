// Kestrune: photo-finish and timing for dog races.
#include <QApplication>

#include "core/globals.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    kestrune::G_compiled = true;
    return 0;
}
