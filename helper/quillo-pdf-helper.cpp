// quillo-pdf-helper: draws a thumbnail or probes an open password with Qt PDF,
// under memory and time limits, for the program beside it.

#include "kypdfhelper.h"

#include <QGuiApplication>

int main(int argc, char *argv[])
{
    // Drawing needs the GUI types but never a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return KyPdfHelper::helperMain(QCoreApplication::arguments());
}
