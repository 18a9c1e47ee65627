// quillo-pdf-helper: draws a thumbnail or probes an open password with Qt PDF,
// under memory and time limits, for the program beside it.

#include "kypdfhelper.h"

#include <QGuiApplication>

#ifdef __SANITIZE_ADDRESS__
// Under the address sanitizer no address-space limit can be set (its shadow
// memory alone is terabytes of address space): its own memory limit stands in.
extern "C" const char *__asan_default_options()
{
    return "hard_rss_limit_mb=2048:allocator_may_return_null=1";
}
#endif

int main(int argc, char *argv[])
{
    // Drawing needs the GUI types but never a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return KyPdfHelper::helperMain(QCoreApplication::arguments());
}
