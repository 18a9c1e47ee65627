#ifndef KYPLATFORM_DPI_H
#define KYPLATFORM_DPI_H

class QString;

namespace KyPlatform {

// The resolution, in dots per inch, that a screen's reported values give for
// rendering pages: the physical DPI when it lies between 50 and 400, else the
// logical DPI when it is positive, else 96. Never 0, never infinite.
double renderDpiFromScreen(double physicalDpi, double logicalDpi);

// A DPI override from a text ("144"): the number when it is positive and at
// most 2400, else 0 (no override).
double parseDpiOverride(const QString &text);

// The resolution pages render at. The environment variable QUILLO_RENDER_DPI,
// then the setting "renderDpi", override the primary screen's value.
// Safe from any thread: the screen is asked on the GUI thread only; other
// threads (the render worker) get the value last seen there, 96 before that.
double pageRenderDpi();

} // namespace KyPlatform

#endif
