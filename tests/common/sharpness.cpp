/*
 * Supplies the parts of a sharpness comparison: a page full of small text, a reference drawing of
 * one region by pdftoppm, and a count of dark pixels to apply to both images. The counts are
 * comparable only when the region and resolution match those of the window's image.
 */
#include "sharpness.h"

#include "quillotest.h"
#include "renderfixtures.h"

#include <QTemporaryDir>

namespace Sharpness {

bool makeTextPage(const QString &path)
{
    static const char *const kLines[] = {
        "The quick brown fox jumps over the lazy dog; 0123456789 (page text).",
        "Pack my box with five dozen liquor jugs, then sign the contract below.",
        "Sphinx of black quartz, judge my vow: every glyph should stay crisp.",
    };
    QString content = QStringLiteral("%%MediaBox 0 0 612 792\n%%Font Helv Helvetica\n%%Font Tims Times-Roman\n");
    double y = 740;
    // Lines run down until y reaches 60. The first is Helvetica 9 at y 740, the next Times 10 at
    // 727, since each step is the size plus 4. Sizes 9 and 11 fall to Helvetica, 10 and 12 to
    // Times.
    for (int i = 0; y > 60; ++i) {
        const int size = 9 + i % 4;
        // The sample text is filled in last and has no percent sign that arg could take for a
        // marker. Its parentheses are paired, which a PDF string allows without escapes.
        content += QStringLiteral("BT /%1 %2 Tf 54 %3 Td (%4) Tj ET\n")
                       .arg(i % 2 ? QStringLiteral("Tims") : QStringLiteral("Helv"))
                       .arg(size)
                       .arg(y)
                       .arg(QString::fromLatin1(kLines[i % 3]));
        y -= size + 4;
    }
    return RenderFixtures::makePages(path, { content });
}

int darkPixels(const QImage &image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    int dark = 0;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *line = grey.constScanLine(y);
        // The test is strict: grey 127 counts as dark, 128 does not.
        for (int x = 0; x < grey.width(); ++x)
            dark += line[x] < 128 ? 1 : 0;
    }
    return dark;
}

QImage pdftoppmRegion(const QString &pdf, int page, double dpi, const QRect &region)
{
    QTemporaryDir work;
    const QString stem = work.filePath(QStringLiteral("region"));
    // Callers count pages from 0, pdftoppm from 1, so page 0 becomes "1".
    const QString number = QString::number(page + 1);
    // The same number as first and last page limits the run to one page. With -singlefile the
    // output name gets no page number, so the file is the stem plus ".pgm".
    const int rc = QuilloTest::run(QStringLiteral("pdftoppm"),
                                   { QStringLiteral("-r"), QString::number(dpi, 'f', 4), QStringLiteral("-f"), number,
                                     QStringLiteral("-l"), number, QStringLiteral("-x"), QString::number(region.x()),
                                     QStringLiteral("-y"), QString::number(region.y()), QStringLiteral("-W"),
                                     QString::number(region.width()), QStringLiteral("-H"),
                                     QString::number(region.height()), QStringLiteral("-gray"),
                                     QStringLiteral("-singlefile"), pdf, stem });
    return rc == 0 ? QImage(stem + QStringLiteral(".pgm")) : QImage();
}

} // namespace Sharpness
