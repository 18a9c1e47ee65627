/*
 * Builds small PDF files with mutool, opens them in the engine, and measures how far two drawings
 * of a page lie apart. The page makers pass through makePages, which hands mutool one text file
 * per page; a colour page of fractional size then gets its exact box from pikepdf. For a rendering
 * comparison, mutoolDraw gives the reference image and meanAbsDiff turns the two images into one
 * number. Failures come back as false, a null pointer, a null image or -1, so callers must check
 * each step.
 */
#include "renderfixtures.h"

#include "ky_context.h"
#include "kydocument.h"
#include "quillotest.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <cmath>

namespace RenderFixtures {

bool makePages(const QString &path, const QStringList &pages)
{
    // The page texts live here only until mutool has read them; the directory goes when the
    // function returns.
    QTemporaryDir work;
    QStringList args = {QStringLiteral("create"), QStringLiteral("-o"), path};
    for (int i = 0; i < pages.size(); ++i) {
        const QString page = work.filePath(QStringLiteral("page%1.txt").arg(i));
        QFile file(page);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        // Page text must stay within Latin-1, since other characters are lost in this conversion.
        file.write(pages.at(i).toLatin1());
        file.close();
        args << page;
    }
    return QuilloTest::run(QStringLiteral("mutool"), args) == 0 && QFile::exists(path);
}

bool makeColourPage(const QString &path, double w, double h, const QString &rgb)
{
    // Both uses of %1 and %2 are filled by one arg call each: 612, 792 and "1 0 0" give the box "0
    // 0 612 792" and the fill "1 0 0 rg 0 0 612 792 re f".
    if (!makePages(path, {QStringLiteral("%%MediaBox 0 0 %1 %2\n%3 rg 0 0 %1 %2 re f\n").arg(w).arg(h).arg(rgb)}))
        return false;
    // A 612 x 792 page is finished here, while 595.28 x 841.89 goes on to the script. The fill
    // already written has the fractional size, so it covers the exact box too.
    if (w == std::floor(w) && h == std::floor(h))
        return true;
    // mutool create keeps whole points only; the exact box is set afterwards.
    const QString script = QStringLiteral(
        "import pikepdf, sys\n"
        "pdf = pikepdf.open(sys.argv[1], allow_overwriting_input=True)\n"
        "pdf.pages[0].MediaBox = [0, 0, float(sys.argv[2]), float(sys.argv[3])]\n"
        "pdf.save(sys.argv[1])\n");
    return QuilloTest::run(QStringLiteral("/usr/bin/python3"),
                           {QStringLiteral("-c"), script, path, QString::number(w), QString::number(h)})
        == 0;
}

bool makeDrawing(const QString &path)
{
    const QString page = QStringLiteral(
        "%%MediaBox 0 0 612 792\n"
        "%%Font Helv Helvetica\n"
        "%%Font Times Times-Roman\n"
        "1 0 0 rg 72 600 200 100 re f\n"
        "0 0 1 rg 300 500 150 250 re f\n"
        "0 0.6 0 RG 4 w 72 450 m 540 300 l S\n"
        "0 g BT /Helv 28 Tf 72 720 Td (Rendering check) Tj ET\n"
        "BT /Times 14 Tf 72 250 Td (The quick brown fox jumps over the lazy dog.) Tj ET\n"
        "0.5 0 0.5 rg 100 100 m 200 200 l 300 100 l h f\n");
    return makePages(path, {page});
}

bool makeThreeLines(const QString &path)
{
    const QString page = QStringLiteral(
        "%%MediaBox 0 0 612 792\n"
        "%%Font Cour Courier\n"
        "BT /Cour 12 Tf 72 700 Td (Hello world. Next words here) Tj ET\n"
        "BT /Cour 12 Tf 72 680 Td (The second line of text here) Tj ET\n"
        "BT /Cour 12 Tf 72 660 Td (A third line closes the page) Tj ET\n");
    return makePages(path, {page});
}

KyDocument *open(const QString &path, QObject *owner)
{
    // The base context must be set up before baseContext() is handed to the document.
    initBaseContext();
    auto *doc = new KyDocument(baseContext(), owner);
    if (doc->openDocument(QUrl::fromLocalFile(path), QString()) <= 0) {
        // A document that failed to open is deleted at once, so the owner is not left holding it.
        delete doc;
        return nullptr;
    }
    return doc;
}

QImage mutoolDraw(const QString &path, int page, int dpi)
{
    QTemporaryDir work;
    const QString out = work.filePath(QStringLiteral("page.png"));
    const int rc = QuilloTest::run(QStringLiteral("mutool"),
                                   {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"),
                                    QString::number(dpi), QStringLiteral("-o"), out, path, QString::number(page)});
    if (rc != 0)
        return QImage();
    // The PNG is read into memory before work, and the file with it, is deleted.
    return QImage(out).convertToFormat(QImage::Format_RGB888);
}

double meanAbsDiff(const QImage &a, const QImage &b, int dx, int dy)
{
    const QImage ra = a.convertToFormat(QImage::Format_RGB888);
    const QImage rb = b.convertToFormat(QImage::Format_RGB888);
    // Only columns present in both images count: with a 100 wide, b 120 wide and dx 30, w is
    // min(100, 90) = 90.
    const int w = qMin(ra.width(), rb.width() - dx);
    const int h = qMin(ra.height(), rb.height() - dy);
    if (w <= 0 || h <= 0 || dx < 0 || dy < 0)
        return -1;
    double sum = 0;
    for (int y = 0; y < h; ++y) {
        const uchar *la = ra.constScanLine(y);
        // Rows are fetched one by one because QImage may pad them; 3 * dx skips dx pixels of three
        // bytes each.
        const uchar *lb = rb.constScanLine(y + dy) + 3 * dx;
        for (int x = 0; x < 3 * w; ++x)
            sum += std::abs(int(la[x]) - int(lb[x]));
    }
    // One channel off by 30 in a 10 x 10 overlap gives 30 / 300 = 0.1.
    return sum / (3.0 * w * h);
}

} // namespace RenderFixtures
