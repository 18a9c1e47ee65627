#ifndef ENGINERENDER_H
#define ENGINERENDER_H

#include <QImage>
#include <QString>

// Pages rendered by the engine's own command-line tool (mutool draw), the way
// the program itself draws them, beside poppler's renderings in OutsideTools.
namespace EngineRender {

// One page (1-based) at the resolution, annotations included; a null image when
// mutool failed. The picture is written beside the PDF.
QImage page(const QString &pdf, int page = 1, int dpi = 72);

// Where the program's own rendering (ky_render_draw_record) draws in tests:
// opaque is a QImage, made RGB of the size asked for.
unsigned char *intoImage(void *opaque, int width, int height, int *stride);

} // namespace EngineRender

#endif
