#include "quillotest.h"

#include "hostilefixtures.h"
#include "ky_context.h"
#include "kydocument.h"
#include "rv_page_merge.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <zlib.h>

#include <unistd.h>

namespace {

// Far below what the pictures ask for (10.8 GB and more), far above what
// drawing a page of 200 points takes.
constexpr qint64 kResidentLimitKb = 500 * 1024;

// A picture dictionary's part after /Width and /Height, its stream's bytes,
// and the size it is drawn at, in points, from the page's bottom left.
struct Picture
{
    int width = 0;
    int height = 0;
    QByteArray dictionary;
    QByteArray data;
    int drawnAt = 200;
};

// `size` zero bytes through zlib: a few kilobytes for hundreds of megabytes.
QByteArray deflatedZeros(qint64 size)
{
    z_stream stream{};
    if (deflateInit(&stream, 9) != Z_OK)
        return {};
    static const QByteArray zeros(1 << 16, '\0');
    QByteArray out;
    char buffer[1 << 14];
    int flush = Z_NO_FLUSH;
    while (flush != Z_FINISH) {
        const qint64 now = qMin<qint64>(size, zeros.size());
        size -= now;
        flush = size == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
        stream.avail_in = uInt(now);
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            out.append(buffer, int(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

// Two pages of 200 points: the first draws the picture from its bottom left,
// the second says "After" in black.
QByteArray twoPages(const Picture &picture)
{
    const QByteArray text = "BT /F1 48 Tf 20 80 Td (After) Tj ET";
    const QByteArray size = QByteArray::number(picture.drawnAt);
    const QByteArray drawing = "q " + size + " 0 0 " + size + " 0 0 cm /Im Do Q";
    QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /Im 7 0 R >> >> "
        "/Contents 5 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 8 0 R >> >> "
        "/Contents 6 0 R >>",
        "<< /Length " + QByteArray::number(drawing.size()) + " >>\nstream\n" + drawing + "\nendstream",
        "<< /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text + "\nendstream",
        "<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(picture.width) + " /Height "
            + QByteArray::number(picture.height) + ' ' + picture.dictionary + " /Length "
            + QByteArray::number(picture.data.size()) + " >>\nstream\n" + picture.data + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    QByteArray out = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
    QList<int> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << int(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const int xref = int(out.size());
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (int offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool hasInk(const QImage &image)
{
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            if (image.pixelColor(x, y).lightness() < 128)
                return true;
        }
    }
    return false;
}

QImage drawWhole(KyDocument &doc, int page)
{
    return doc.renderPageToImage(page, 1.0, false, 200, 200, 0, 0, 200, 200);
}

} // namespace

// Pictures whose headers ask for gigabytes: the page that draws one is
// refused before anything is decoded, the process stays small, and the
// document's other pages draw.
class TestHugeImages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pageIsRefused_data();
    void pageIsRefused();
    void refusedInMergedCopy();
    void largeHonestPictureDraws();

private:
    QTemporaryDir m_dir;
};

void TestHugeImages::initTestCase()
{
    QVERIFY(m_dir.isValid());
    initBaseContext();
    QVERIFY(baseContext());
}

void TestHugeImages::pageIsRefused_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QByteArray>("dictionary");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("drawnAt");

    // 256 bytes standing for 21.6 GB of 16-bit samples, drawn far larger than
    // the page: the engine would decode it whole, into 10.8 GB.
    const QByteArray rgb16 = "/ColorSpace /DeviceRGB /BitsPerComponent 16";
    QTest::newRow("16-bit samples, cut short") << 60000 << 60000 << rgb16 << QByteArray(256, '\0') << 40000;
    QTest::newRow("8-bit samples, deflated")
        << 60000 << 60000 << QByteArray("/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode")
        << deflatedZeros(1 << 20) << 40000;
    QTest::newRow("mask of 1-bit samples") << 65000 << 65000 << QByteArray("/ImageMask true /BitsPerComponent 1")
                                           << QByteArray(64, '\0') << 40000;
    // Drawn at the page's size the engine reads it at a fraction of its
    // size, but reads through every one of its samples, on every drawing.
    QTest::newRow("16-bit samples at the page's size") << 60000 << 60000 << rgb16 << QByteArray(256, '\0') << 200;
}

void TestHugeImages::pageIsRefused()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QByteArray, dictionary);
    QFETCH(QByteArray, data);
    QFETCH(int, drawnAt);
    const QString path = m_dir.filePath(QStringLiteral("huge.pdf"));
    QVERIFY(write(path, twoPages({ width, height, dictionary, data, drawnAt })));

    HostileFixtures::resetPeakMemory();
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    QCOMPARE(doc.getPageCount(), 2);
    QVERIFY(drawWhole(doc, 0).isNull());
    // The thumbnail draws annotations and widgets too, through the same check.
    QVERIFY(doc.renderPageToImage(0, 1.0, true, 100, 100, 0, 0, 100, 100).isNull());
    const qint64 peak = HostileFixtures::peakMemoryKb(::getpid());
    QVERIFY2(peak > 0 && peak < kResidentLimitKb, qPrintable(QString::number(peak)));

    const QImage next = drawWhole(doc, 1);
    QVERIFY(!next.isNull());
    QVERIFY(hasInk(next));
}

void TestHugeImages::refusedInMergedCopy()
{
    // The file merged with itself, as the merge dialog makes it: the copies
    // of the picture are refused as the original is.
    const QString path = m_dir.filePath(QStringLiteral("huge-16.pdf"));
    const QString merged = m_dir.filePath(QStringLiteral("merged.pdf"));
    QVERIFY(write(path, twoPages({ 60000, 60000, "/ColorSpace /DeviceRGB /BitsPerComponent 16",
                                   QByteArray(256, '\0'), 40000 })));
    const QByteArray local = QFile::encodeName(path);
    const char *paths[] = { local.constData(), local.constData() };
    QCOMPARE(rv_merge_documents(baseContext(), paths, 2, QFile::encodeName(merged).constData(), nullptr), 0);

    HostileFixtures::resetPeakMemory();
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(merged), QString()), 1);
    QCOMPARE(doc.getPageCount(), 4);
    QVERIFY(drawWhole(doc, 0).isNull());
    QVERIFY(drawWhole(doc, 2).isNull());
    const qint64 peak = HostileFixtures::peakMemoryKb(::getpid());
    QVERIFY2(peak > 0 && peak < kResidentLimitKb, qPrintable(QString::number(peak)));
    QVERIFY(hasInk(drawWhole(doc, 1)));
    QVERIFY(hasInk(drawWhole(doc, 3)));
}

void TestHugeImages::largeHonestPictureDraws()
{
    // A scan of 8000 x 8000 in colour (192 MB decoded), and one of 16-bit
    // samples (216 MB as read): pictures this large are real, and still draw.
    const QList<Picture> pictures{
        { 8000, 8000, "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode",
          deflatedZeros(qint64(8000) * 8000 * 3) },
        { 6000, 6000, "/ColorSpace /DeviceRGB /BitsPerComponent 16 /Filter /FlateDecode",
          deflatedZeros(qint64(6000) * 6000 * 6) },
    };
    for (const Picture &picture : pictures) {
        const QString path = m_dir.filePath(QStringLiteral("scan.pdf"));
        QVERIFY(write(path, twoPages(picture)));
        KyDocument doc(baseContext(), nullptr);
        QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
        const QImage page = drawWhole(doc, 0);
        QVERIFY(!page.isNull());
        // All zeros: a black picture over the whole page.
        QCOMPARE(page.pixelColor(100, 100), QColor(Qt::black));
        QVERIFY(hasInk(drawWhole(doc, 1)));
    }
}

QUILLO_TEST_MAIN(TestHugeImages)
#include "tst_huge_images.moc"
