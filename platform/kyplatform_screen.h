#ifndef KYPLATFORM_SCREEN_H
#define KYPLATFORM_SCREEN_H

namespace KyPlatform {

// The resolution, in dots per inch, at which pages are rendered. On Linux it is
// 72 times the primary screen's device pixel ratio: a page item is sized in view
// units of 1/72 inch at 100 %, so one image pixel is one device pixel and nothing
// is rescaled on the way to the screen. On Windows it is the primary screen's
// physical DPI when it lies between 50 and 400, else its logical DPI, else 96.
// The environment variable QUILLO_RENDER_DPI, then the setting "renderDpi",
// override it (tests and benchmarks fix it this way).
// GUI thread only: it asks QGuiApplication for the screen.
double renderDpi();

// The physical/logical choice alone, for a screen's reported values (Windows).
double chooseScreenDpi(double physicalDpi, double logicalDpi);

// The Linux choice alone: one image pixel per device pixel at the ratio.
double devicePixelDpi(double devicePixelRatio);

} // namespace KyPlatform

#endif
