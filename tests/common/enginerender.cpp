/*
 * Renders a page to an image through mutool, and supplies the buffer callback that lets a renderer
 * draw straight into a QImage.
 */
#include "enginerender.h"

#include "quillotest.h"

namespace EngineRender {

QImage page(const QString &pdf, int page, int dpi)
{
    // Page 2 of a.pdf at 72 dpi goes to a.pdf.2-72.png, so renderings of different pages or
    // resolutions do not overwrite each other.
    const QString png = pdf + QStringLiteral(".%1-%2.png").arg(page).arg(dpi);
    if (QuilloTest::run(QStringLiteral("mutool"), { QStringLiteral("draw"), QStringLiteral("-r"), QString::number(dpi),
                                                     QStringLiteral("-o"), png, pdf, QString::number(page) })
        != 0)
        return QImage();
    return QImage(png);
}

unsigned char *intoImage(void *opaque, int width, int height, int *stride)
{
    QImage &image = *static_cast<QImage *>(opaque);
    // Rows are padded to four bytes: 5 pixels take 15 bytes but the stride is 16, so the image's
    // own figure is reported.
    image = QImage(width, height, QImage::Format_RGB888);
    *stride = int(image.bytesPerLine());
    return image.bits();
}

} // namespace EngineRender
