/*
 * Makes a PDF that is slow to draw, in three steps: a noisy picture is computed and saved as JPEG,
 * a small content file is written for each page, and mutool joins them into the PDF. The picture
 * and the content files stay beside the result.
 */
#include "heavypagepdf.h"

#include "quillotest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace HeavyPagePdf {

bool make(const QString &path, int pages)
{
    // A dark gradient with grain, so that a drawn page is plainly not blank.
    QImage photo(kPictureWidth, kPictureHeight, QImage::Format_RGB888);
    // A fixed seed gives the same grain, and so the same pixels, on each run.
    quint32 seed = 7;
    for (int y = 0; y < photo.height(); ++y) {
        uchar *row = photo.scanLine(y);
        for (int x = 0; x < photo.width(); ++x) {
            seed = seed * 1103515245u + 12345u;
            // The remainder is 0 to 16, so the grain runs from -8 to 8.
            const int grain = int((seed >> 16) % 17) - 8;
            // Red grows from left to right: at x = 2000 it is 40 + 50 = 90 before the grain.
            row[3 * x] = uchar(qBound(0, 40 + x * 100 / kPictureWidth + grain, 255));
            row[3 * x + 1] = uchar(qBound(0, 30 + y * 100 / kPictureHeight + grain, 255));
            row[3 * x + 2] = uchar(qBound(0, 90 + grain, 255));
        }
    }
    // mutool create reads the picture's name up to the first space.
    const QFileInfo target(path);
    // For "my file.pdf" the picture is "my_file.pdf.jpg" in the same folder.
    const QString picture = target.absoluteDir().filePath(target.fileName().replace(QLatin1Char(' '), QLatin1Char('_'))
                                                          + QStringLiteral(".jpg"));
    if (!photo.save(picture, "JPEG", 90))
        return false;
    QStringList arguments {QStringLiteral("create"), QStringLiteral("-o"), path};
    for (int page = 0; page < pages; ++page) {
        const QString content = path + QStringLiteral(".page%1.txt").arg(page);
        QFile file(content);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        // The page is A4 in points. Each drawing then grows by one point on every side: drawing 3
        // is 601 x 848 placed at (-3, -3), so it reaches 598 and 845 and still covers the page.
        file.write("%%MediaBox 0 0 595 842\n%%Image Im0 " + QFile::encodeName(picture) + '\n');
        // Every drawing covers the page: the last one shows.
        for (int drawing = 0; drawing < kDrawings; ++drawing)
            file.write(QStringLiteral("q %1 0 0 %2 %3 %3 cm /Im0 Do Q\n")
                           .arg(595 + 2 * drawing)
                           .arg(842 + 2 * drawing)
                           .arg(-drawing)
                           .toLatin1());
        file.close();
        arguments << content;
    }
    return QuilloTest::run(QStringLiteral("mutool"), arguments) == 0;
}

} // namespace HeavyPagePdf
