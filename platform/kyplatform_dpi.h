#ifndef KYPLATFORM_DPI_H
#define KYPLATFORM_DPI_H

namespace KyPlatform {

// The resolution pages render at (renderDpi() of kyplatform_screen.h), safe from
// any thread: the screen is asked on the GUI thread only, and other threads (the
// render worker) get the value last seen there, 72 before that. Always a finite
// number above 0, so no rendering gets a zoom of 0 or infinity.
double pageRenderDpi();

} // namespace KyPlatform

#endif
