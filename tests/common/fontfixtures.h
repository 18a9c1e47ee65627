#ifndef FONTFIXTURES_H
#define FONTFIXTURES_H

#include "quillotest.h"

#include <QString>

#include <cstdio>

// Fonts that font tests see as the whole system: a folder of renamed free
// fonts (see make_test_fonts.py) behind a private font configuration.
namespace QuilloTest {

// Writes the fixture fonts and a fonts.conf into the sandbox and points
// FONTCONFIG_FILE at it. Call after prepareEnvironment() and before the
// application object, since the font configuration is read once. Returns an
// error text, or empty on success.
QString installTestFonts();

// The folder holding the fixture fonts.
QString testFontsDir();

} // namespace QuilloTest

#define QUILLO_FONT_TEST_MAIN(TestObject)                                                          \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        QuilloTest::prepareEnvironment();                                                          \
        const QString fontError = QuilloTest::installTestFonts();                                  \
        if (!fontError.isEmpty()) {                                                                \
            std::fprintf(stderr, "cannot make the test fonts: %s\n", qPrintable(fontError));      \
            return 1;                                                                              \
        }                                                                                          \
        QApplication app(argc, argv);                                                              \
        QuilloTest::setIdentity();                                                                 \
        TestObject tc;                                                                             \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }

#endif
