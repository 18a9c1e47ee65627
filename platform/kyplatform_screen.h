#ifndef KYPLATFORM_SCREEN_H
#define KYPLATFORM_SCREEN_H

namespace KyPlatform {

// The resolution, in dots per inch, at which pages are rendered: the primary
// screen's physical DPI when it lies between 50 and 400, else its logical DPI,
// else 96. The environment variable QUILLO_RENDER_DPI, then the setting
// "renderDpi", override it (tests and benchmarks fix it this way).
// GUI thread only: it asks QGuiApplication for the screen.
double renderDpi();

// The physical/logical choice alone, for a screen's reported values.
double chooseScreenDpi(double physicalDpi, double logicalDpi);

} // namespace KyPlatform

#endif
