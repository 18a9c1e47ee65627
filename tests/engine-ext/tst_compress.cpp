/*
 * Drives the compressor, its JPEG encoder, the large-page check and the qpdf packing step on PDFs
 * written by hand into one temporary folder. Setup creates the engine context and pictures.pdf,
 * the shared source that several tests read and must leave unchanged; other tests write sources of
 * their own. The usual path is to build a PDF, read it into an engine buffer, compress it to a new
 * file, and then judge that file with outside tools: qpdf for structure, pdfimages for encodings,
 * and renderings compared by signal-to-noise ratio. Failure tests check the return code and that
 * no output file is left.
 */
#include "quillotest.h"

#include "hostilefixtures.h"
#include "ky_context.h"
#include "ky_jpeg.h"
#include "ky_qpdf.h"
#include "outsidetools.h"
#include "renderfixtures.h"
#include "rv_compress.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtMath>

using namespace OutsideTools;

namespace {

// Applying this twice gives the body of a stream that names FlateDecode two times, which the
// packing test at the end needs.
QByteArray flate(const QByteArray &data)
{
    return qCompress(data).mid(4); // a zlib stream without Qt's length prefix
}

// The caller's entries must agree with the samples, as nothing here checks them. A picture of 60
// by 40 with three components of 16 bits needs 60 * 40 * 6 = 14400 bytes, which is why such a
// picture is filled by photo() with six components.
QByteArray image(const QByteArray &dict, const QByteArray &samples)
{
    return pdfStream("/Type /XObject /Subtype /Image /Filter /FlateDecode " + dict, flate(samples));
}

// Smooth shapes with some grain, like a photograph: little for Flate to find.
QByteArray photo(int width, int height, int components)
{
    QByteArray samples;
    // A fixed seed gives the same bytes in each run, so the limits on size and picture quality
    // used by the tests are repeatable.
    quint32 seed = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < components; ++c) {
                // The unsigned multiplication wraps modulo 2^32 by definition; with a signed type
                // the overflow would be undefined.
                seed = seed * 1103515245u + 12345u;
                const double wave = std::sin(x * (0.05 + 0.02 * c) + y * 0.03) * std::cos(y * 0.04 - c);
                // The remainder is 0 to 12, so the grain runs from -6 to 6.
                const int grain = int((seed >> 16) % 13) - 6;
                // At 200 by 160, the largest picture made here, the sum stays between about 44 and
                // 248. The bound matters only for larger pictures, where the (x + y) ramp would
                // pass 255 and wrap in the byte.
                samples += char(qBound(0, int(110 + 60 * wave + (x + y) * 0.2 + grain), 255));
            }
        }
    }
    return samples;
}

// Page 1: an RGB photo and a gray picture. Page 2: a CMYK picture, a stencil
// mask, an indexed picture and a form. Page 3 shows the RGB photo again and
// page 4 has no resources at all. Page 5 holds RGB photos whose entries decide:
// predictor parameters, other decode parameters, a Decode array, 16 bits, a
// soft mask with Matte and a colour-key mask.
bool makePicturesPdf(const QString &path)
{
    // Eight bytes in each of 64 rows make 64 by 64 pixels at one bit each, 512 bytes in all.
    // Neighbouring bytes and rows swap 0xF0 and 0x0F, so the stencil shows a pattern of small
    // blocks.
    QByteArray mask;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 8; ++x)
            mask += char((x + y) % 2 ? 0xF0 : 0x0F);
    // x / 13 and y / 13 run from 0 to 3, and the remainder keeps their sum there too. The palette
    // of the indexed picture holds just four colours, so a sample above 3 would have no entry.
    QByteArray indexed;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            indexed += char((x / 13 + y / 13) % 4);

    // An object's number is its position in this list, starting at 1, and references such as 11 0
    // R count on that. A new object belongs at the end: one put in the middle shifts the later
    // numbers and breaks the references to them.
    return writeRawPdf(path, {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 17 0 R] /Count 5 /MediaBox [0 0 300 400] >>",
        "<< /Type /Page /Parent 2 0 R /Contents 7 0 R /Resources << /XObject << /Photo 11 0 R /Gray 12 0 R >> >> >>",
        "<< /Type /Page /Parent 2 0 R /Contents 8 0 R"
        " /Resources << /XObject << /Cmyk 13 0 R /Mask 14 0 R /Indexed 15 0 R /Form 16 0 R >> >> >>",
        "<< /Type /Page /Parent 2 0 R /Contents 9 0 R /Resources << /XObject << /Photo 11 0 R >> >> >>",
        "<< /Type /Page /Parent 2 0 R /Contents 10 0 R >>",
        pdfStream("", "q 200 0 0 150 50 230 cm /Photo Do Q q 100 0 0 100 100 60 cm /Gray Do Q"),
        pdfStream("", "q 150 0 0 120 20 260 cm /Cmyk Do Q q 0 0.5 0 rg 64 0 0 64 200 300 cm /Mask Do Q"
                   " q 100 0 0 100 20 100 cm /Indexed Do Q /Form Do"),
        pdfStream("", "q 100 0 0 75 10 10 cm /Photo Do Q"),
        pdfStream("", "% nothing to show"),
        image("/Width 200 /Height 150 /ColorSpace /DeviceRGB /BitsPerComponent 8", photo(200, 150, 3)),
        image("/Width 100 /Height 100 /ColorSpace /DeviceGray /BitsPerComponent 8", photo(100, 100, 1)),
        image("/Width 150 /Height 120 /ColorSpace /DeviceCMYK /BitsPerComponent 8", photo(150, 120, 4)),
        image("/Width 64 /Height 64 /ImageMask true /BitsPerComponent 1", mask),
        image("/Width 50 /Height 50 /ColorSpace [/Indexed /DeviceRGB 3 <FF000000FF000000FFFFFF00>]"
              " /BitsPerComponent 8", indexed),
        pdfStream("/Type /XObject /Subtype /Form /BBox [0 0 300 400]", "0 0 1 rg 150 20 100 30 re f"),
        "<< /Type /Page /Parent 2 0 R /Contents 18 0 R /Resources << /XObject << /A 19 0 R /B 20 0 R /C 21 0 R"
        " /D 22 0 R /E 23 0 R /F 25 0 R >> >> >>",
        pdfStream("", "q 120 0 0 80 10 310 cm /A Do Q q 120 0 0 80 150 310 cm /B Do Q"
                   " q 120 0 0 80 10 210 cm /C Do Q q 120 0 0 80 150 210 cm /D Do Q"
                   " q 120 0 0 80 10 110 cm /E Do Q q 120 0 0 80 150 110 cm /F Do Q"),
        image("/Width 60 /Height 40 /ColorSpace /DeviceRGB /BitsPerComponent 8"
              " /DecodeParms << /Predictor 1 /Colors 3 /Columns 60 >>", photo(60, 40, 3)),
        image("/Width 60 /Height 40 /ColorSpace /DeviceRGB /BitsPerComponent 8 /DecodeParms << /Private 1 >>",
              photo(60, 40, 3)),
        image("/Width 60 /Height 40 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Decode [1 0 1 0 1 0]",
              photo(60, 40, 3)),
        image("/Width 60 /Height 40 /ColorSpace /DeviceRGB /BitsPerComponent 16", photo(60, 40, 6)),
        image("/Width 60 /Height 40 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 24 0 R", photo(60, 40, 3)),
        image("/Width 60 /Height 40 /ColorSpace /DeviceGray /BitsPerComponent 8 /Matte [1 1 1]",
              QByteArray(60 * 40, '\xc0')),
        image("/Width 60 /Height 40 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask [0 60 0 60 0 60]",
              photo(60, 40, 3)),
    });
}

// The rows of `pdfimages -list`: page, type, width, height, colour, encoding.
QList<QStringList> listImages(const QString &path, const QString &password = QString())
{
    QByteArray out;
    // The password option has to stand before the file name, hence the arguments are put in front
    // of the list rather than appended.
    QStringList args = { "-list", path };
    if (!password.isEmpty())
        args = QStringList({ "-upw", password }) + args;
    // The exit code is not looked at here. A failed run leaves few or no rows, and the callers
    // notice that when they compare the list.
    QuilloTest::run("pdfimages", args, &out);
    QList<QStringList> rows;
    const QList<QByteArray> lines = out.split('\n');
    // The first two lines of the tool's output are the column titles and a row of dashes.
    for (int i = 2; i < lines.size(); ++i) {
        // The columns are padded with runs of blanks; simplified() reduces these to single ones so
        // that the split yields one cell per column.
        const QStringList cells = QString::fromUtf8(lines.at(i)).simplified().split(' ');
        // Cell 8 is the encoding, the last one used, so a shorter line such as the empty one after
        // the final line break is skipped. Cells 1, 6 and 7 (number, components, bits) are left
        // out.
        if (cells.size() > 8)
            rows << QStringList({ cells[0], cells[2], cells[3], cells[4], cells[5], cells[8] });
    }
    return rows;
}

// Returns null when the file cannot be opened or the engine cannot allocate. The caller owns the
// buffer and has to drop it.
fz_buffer *readBuffer(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    // The engine copies these bytes into its buffer, so the array may go out of scope on return.
    const QByteArray bytes = file.readAll();
    fz_buffer *buffer = nullptr;
    fz_context *ctx = baseContext();
    fz_try(ctx)
        buffer = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(bytes.constData()),
                                                size_t(bytes.size()));
    fz_catch(ctx)
        buffer = nullptr;
    return buffer;
}

// Hands back the compressor's own code: the tests here expect 0 for success, -5 for a missing or
// wrong password and -1 for other failures. A source that cannot be read reaches the compressor as
// a null buffer, which is answered with -1.
int compressFile(const QString &in, const QString &out, float quality, const char *password = nullptr)
{
    fz_buffer *bytes = readBuffer(in);
    // The encoded file name is a temporary that lives until the end of this statement, so its
    // pointer stays valid throughout the call.
    const int result = rv_compress_buffer(baseContext(), bytes, password, QFile::encodeName(out).constData(), quality);
    fz_drop_buffer(baseContext(), bytes);
    return result;
}

// Decodes JPEG data with the engine; a null pixmap when it does not decode.
fz_pixmap *decodeJpeg(fz_buffer *jpeg)
{
    fz_context *ctx = baseContext();
    fz_image *image = nullptr;
    fz_pixmap *pix = nullptr;
    // The variable is set inside the try block and read again after a possible jump out of it.
    // Without this mark the compiler could keep it in a register, and the cleanup would see an old
    // value.
    fz_var(image);
    fz_try(ctx)
    {
        image = fz_new_image_from_buffer(ctx, jpeg);
        // Null for the area, matrix and wanted size asks for the whole picture at its own
        // resolution, so the caller can compare the width and height with what was encoded.
        pix = fz_get_pixmap_from_image(ctx, image, nullptr, nullptr, nullptr, nullptr);
    }
    // Runs on success and on failure. The pixmap does not depend on the image after decoding and
    // goes to the caller, who drops it.
    fz_always(ctx)
        fz_drop_image(ctx, image);
    fz_catch(ctx)
        pix = nullptr;
    return pix;
}

} // namespace

// Qt Test calls initTestCase first and then the slots in the order they are declared, taking the
// rows for a test from the slot with the same name and _data. Tests share the folder and some file
// names, such as small.pdf, but each one makes its own output again, so only pictures.pdf is
// carried from setup into the tests.
class CompressTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void encoderWritesBaselineRgb_data();
    void encoderWritesBaselineRgb();
    void encoderRefusesWhatItCannotDescribe();
    void compressedCopyLooksTheSame();
    void compressedCopyEncodesOnlyWhatItCanDescribe();
    void largerEncodingKeepsPicture();
    void cmykPictureKeepsItsColours();
    void encryptedSourceNeedsItsPassword_data();
    void encryptedSourceNeedsItsPassword();
    void failuresLeaveNoFile_data();
    void failuresLeaveNoFile();
    void largePageOrPicture();
    void lyingPageCountIsNotWalked();
    void pictureCutShortIsKept();
    void packingRefusesAStreamDecodingToTooMuch_data();
    void packingRefusesAStreamDecodingToTooMuch();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Removes the folder with all sources and copies when the test object is destroyed.
    QTemporaryDir m_dir;
};

// If a check fails here, Qt Test does not run the tests. Having qpdf accept the source first means
// that a later complaint about a copy points to the compressor and not to the hand-written
// fixture.
void CompressTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    initBaseContext();
    QVERIFY(baseContext());
    QVERIFY(makePicturesPdf(path("pictures.pdf")));
    QVERIFY(qpdfCheck(path("pictures.pdf")));
}

void CompressTest::encoderWritesBaselineRgb_data()
{
    QTest::addColumn<int>("components");
    // The bytes come with explicit lengths because the CMYK pixel begins with a zero byte, where a
    // plain string would end.
    QTest::addColumn<QByteArray>("pixel");
    QTest::addColumn<QByteArray>("expected");
    // One gray sample goes in and three equal ones are expected back, so this row also requires
    // the decoded pixmap to have three components.
    QTest::newRow("gray") << 1 << QByteArray("\x40", 1) << QByteArray("\x40\x40\x40", 3);
    QTest::newRow("rgb") << 3 << QByteArray("\xc0\x40\x20", 3) << QByteArray("\xc0\x40\x20", 3);
    // CMYK stays CMYK. MuPDF's loader of JPEG files reads four components as
    // Adobe's inverted CMYK; a PDF's DCTDecode data is read as it is (the
    // compressed CMYK page below is drawn the same by poppler and MuPDF).
    QTest::newRow("cmyk") << 4 << QByteArray("\x00\xff\x20\x40", 4) << QByteArray("\xff\x00\xdf\xbf", 4);
}

void CompressTest::encoderWritesBaselineRgb()
{
    QFETCH(int, components);
    QFETCH(QByteArray, pixel);
    QFETCH(QByteArray, expected);
    fz_context *ctx = baseContext();
    // These are the context's shared colour spaces, borrowed here and therefore not dropped.
    fz_colorspace *cs = components == 1 ? fz_device_gray(ctx) : components == 3 ? fz_device_rgb(ctx) : fz_device_cmyk(ctx);
    fz_pixmap *pix = nullptr;
    fz_try(ctx)
        pix = fz_new_pixmap(ctx, cs, 100, 50, nullptr, 0);
    fz_catch(ctx)
        QFAIL("no pixmap");
    // A new pixmap without alpha has no padding between rows, so pixel i starts at i * components
    // and one loop over 5000 pixels fills it with a single colour.
    for (int i = 0; i < 100 * 50; ++i)
        memcpy(pix->samples + i * components, pixel.constData(), size_t(components));

    fz_buffer *jpeg = rv_encode_jpeg(ctx, pix, 0.5f);
    fz_drop_pixmap(ctx, pix);
    QVERIFY(jpeg);
    QVERIFY(jpeg->len > 4);
    // ff d8 is the marker that starts a JPEG file.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(jpeg->data), 2), QByteArray("\xff\xd8"));
    // Baseline: a start-of-frame 0 marker, no progressive one.
    const QByteArray data(reinterpret_cast<const char *>(jpeg->data), int(jpeg->len));
    QVERIFY(data.contains(QByteArray("\xff\xc0", 2)));
    // Inside compressed scan data a ff byte is followed by 00, so this pair cannot turn up there
    // by chance and a plain byte search is enough.
    QVERIFY(!data.contains(QByteArray("\xff\xc2", 2)));
    QVERIFY(!data.contains("Adobe")); // no marker that asks readers to transform or invert

    fz_pixmap *decoded = decodeJpeg(jpeg);
    fz_drop_buffer(ctx, jpeg);
    QVERIFY(decoded);
    QCOMPARE(decoded->w, 100);
    QCOMPARE(decoded->h, 50);
    // The component count includes an alpha channel if there is one, so this also rules out an
    // unexpected alpha.
    QCOMPARE(int(decoded->n), int(expected.size()));
    // Takes row 25, column 50, the middle of the 100 by 50 picture. The stride is in bytes and the
    // column has to be multiplied by the component count.
    const unsigned char *centre = decoded->samples + 25 * decoded->stride + 50 * decoded->n;
    QString got;
    bool close = true;
    for (int c = 0; c < expected.size(); ++c) {
        got += QStringLiteral("%1 ").arg(centre[c]);
        // JPEG rounds, so a difference of up to 3 is accepted. The cast through uchar is needed
        // where char is signed: there 0xc0 would read as -64 and not as 192.
        close = close && qAbs(int(centre[c]) - int(uchar(expected.at(c)))) <= 3;
    }
    QVERIFY2(close, qPrintable(got));
    fz_drop_pixmap(ctx, decoded);
}

void CompressTest::encoderRefusesWhatItCannotDescribe()
{
    fz_context *ctx = baseContext();
    fz_pixmap *alpha = nullptr;
    fz_pixmap *huge = nullptr;
    fz_try(ctx)
    {
        alpha = fz_new_pixmap(ctx, fz_device_rgb(ctx), 10, 10, nullptr, 1);
        // JPEG stores width and height in 16 bits, at most 65535, so 70000 columns cannot be
        // described. The single row keeps the pixmap small.
        huge = fz_new_pixmap(ctx, fz_device_gray(ctx), 70000, 1, nullptr, 0);
    }
    fz_catch(ctx)
        QFAIL("no pixmap");
    fz_clear_pixmap(ctx, huge);
    // JPEG has no alpha channel, so this pixmap must be refused instead of losing its transparency
    // unnoticed.
    QVERIFY(!rv_encode_jpeg(ctx, alpha, 0.5f));
    QVERIFY(!rv_encode_jpeg(ctx, huge, 0.5f));
    QVERIFY(!rv_encode_jpeg(ctx, nullptr, 0.5f));
    fz_drop_pixmap(ctx, alpha);
    fz_drop_pixmap(ctx, huge);
}

void CompressTest::compressedCopyLooksTheSame()
{
    // The hash is taken before compressing, to prove afterwards that the source was only read.
    const QByteArray before = fileHash(path("pictures.pdf"));
    QCOMPARE(compressFile(path("pictures.pdf"), path("small.pdf"), 0.5f), 0);

    QString report;
    QVERIFY2(qpdfCheck(path("small.pdf"), &report), qPrintable(report));
    QCOMPARE(fileHash(path("pictures.pdf")), before);
    QVERIFY2(QFileInfo(path("small.pdf")).size() < QFileInfo(path("pictures.pdf")).size() / 2,
             qPrintable(QStringLiteral("%1 -> %2").arg(QFileInfo(path("pictures.pdf")).size())
                            .arg(QFileInfo(path("small.pdf")).size())));
    QCOMPARE(pageCount(path("small.pdf")), 5);
    QStringList pages;
    // 100 is what psnr() gives for identical pictures, as largerEncodingKeepsPicture relies on, so
    // it is the right start for a minimum.
    double worst = 100;
    for (int page = 1; page <= 5; ++page) {
        const double quality = psnr(renderPage(path("pictures.pdf"), page, 72), renderPage(path("small.pdf"), page, 72));
        pages << QStringLiteral("page %1: %2 dB").arg(page).arg(quality, 0, 'f', 1);
        worst = qMin(worst, quality);
    }
    // The worst page decides, because an average could hide a single ruined page behind four good
    // ones. The message lists the figures of all five.
    QVERIFY2(worst >= 30, qPrintable(pages.join(", ")));
}

void CompressTest::compressedCopyEncodesOnlyWhatItCanDescribe()
{
    QCOMPARE(compressFile(path("pictures.pdf"), path("small.pdf"), 0.5f), 0);
    // Thirteen rows are expected. The photo is listed for page 1 and again for page 3, which
    // shares the object; the form and the empty page 4 give none. On page 5 only the first picture
    // becomes a JPEG, since Predictor 1 means no prediction. The other five stay as they are, and
    // the soft mask adds a row of its own.
    const QList<QStringList> images = listImages(path("small.pdf"));
    // page, type, width, height, colour, encoding
    const QList<QStringList> expected = {
        { "1", "image", "200", "150", "rgb", "jpeg" },
        { "1", "image", "100", "100", "gray", "image" },
        { "2", "image", "150", "120", "cmyk", "jpeg" },
        { "2", "stencil", "64", "64", "-", "image" },
        { "2", "image", "50", "50", "index", "image" },
        { "3", "image", "200", "150", "rgb", "jpeg" },
        { "5", "image", "60", "40", "rgb", "jpeg" },
        { "5", "image", "60", "40", "rgb", "image" },
        { "5", "image", "60", "40", "rgb", "image" },
        { "5", "image", "60", "40", "rgb", "image" },
        { "5", "image", "60", "40", "rgb", "image" },
        { "5", "smask", "60", "40", "gray", "image" },
        { "5", "image", "60", "40", "rgb", "image" },
    };
    QCOMPARE(images, expected);
}

void CompressTest::largerEncodingKeepsPicture()
{
    // A picture that is already a small JPEG stays as it was at a high quality.
    fz_context *ctx = baseContext();
    fz_pixmap *pix = nullptr;
    fz_try(ctx)
        pix = fz_new_pixmap(ctx, fz_device_rgb(ctx), 200, 150, nullptr, 0);
    fz_catch(ctx)
        QFAIL("no pixmap");
    // 200 * 150 * 3 = 90000 bytes, just what the pixmap without alpha holds, so the whole array
    // can be copied at once.
    const QByteArray samples = photo(200, 150, 3);
    memcpy(pix->samples, samples.constData(), size_t(samples.size()));
    // The very low quality makes a small file, which an encoding at 0.95 can hardly undercut.
    fz_buffer *jpeg = rv_encode_jpeg(ctx, pix, 0.1f);
    fz_drop_pixmap(ctx, pix);
    QVERIFY(jpeg);
    // This constructor copies the data, so the engine's buffer can be dropped before the PDF is
    // written.
    const QByteArray data(reinterpret_cast<const char *>(jpeg->data), int(jpeg->len));
    fz_drop_buffer(ctx, jpeg);
    QVERIFY(writeRawPdf(path("jpeg.pdf"), {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 4 0 R"
        " /Resources << /XObject << /Im 5 0 R >> >> >>",
        pdfStream("", "q 200 0 0 150 50 230 cm /Im Do Q"),
        pdfStream("/Type /XObject /Subtype /Image /Width 200 /Height 150 /ColorSpace /DeviceRGB"
               " /BitsPerComponent 8 /Filter /DCTDecode", data),
    }));

    QCOMPARE(compressFile(path("jpeg.pdf"), path("jpeg-high.pdf"), 0.95f), 0);
    // Exactly 100 means that no pixel changed. A picture decoded and encoded once more would
    // normally differ somewhere.
    QCOMPARE(psnr(renderPage(path("jpeg.pdf"), 1), renderPage(path("jpeg-high.pdf"), 1)), 100.0);
    QVERIFY(qpdfCheck(path("jpeg-high.pdf")));
}

// A page that is one CMYK picture looks the same after compression, as poppler
// and MuPDF draw it: the colours are those of the picture, not of a rougher
// conversion.
void CompressTest::cmykPictureKeepsItsColours()
{
    QVERIFY(writeRawPdf(path("cmyk.pdf"), {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 160] /Contents 4 0 R"
        " /Resources << /XObject << /Im 5 0 R >> >> >>",
        pdfStream("", "q 200 0 0 160 0 0 cm /Im Do Q"),
        image("/Width 200 /Height 160 /ColorSpace /DeviceCMYK /BitsPerComponent 8", photo(200, 160, 4)),
    }));
    // The picture covers the whole page and is drawn at one sample per point, so the comparison
    // below is about the picture alone.
    QCOMPARE(compressFile(path("cmyk.pdf"), path("cmyk-small.pdf"), 0.8f), 0);
    QVERIFY(QFileInfo(path("cmyk-small.pdf")).size() < QFileInfo(path("cmyk.pdf")).size());
    QVERIFY(qpdfCheck(path("cmyk-small.pdf")));
    // Two independent renderers are asked because a wrong reading of CMYK, such as inverted
    // values, may show in just one of them.
    const double poppler = psnr(renderPage(path("cmyk.pdf"), 1, 72), renderPage(path("cmyk-small.pdf"), 1, 72));
    const double mupdf = psnr(RenderFixtures::mutoolDraw(path("cmyk.pdf"), 1, 72),
                              RenderFixtures::mutoolDraw(path("cmyk-small.pdf"), 1, 72));
    const QString quality = QStringLiteral("pdftoppm %1 dB, mutool %2 dB").arg(poppler, 0, 'f', 1).arg(mupdf, 0, 'f', 1);
    // Printed on success as well, so that a slow loss of quality can be seen in the log before it
    // reaches the limit.
    qInfo().noquote() << "CMYK page after compression:" << quality;
    QVERIFY2(poppler >= 30 && mupdf >= 30, qPrintable(quality));
}

void CompressTest::encryptedSourceNeedsItsPassword_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<int>("result");
    QTest::newRow("open password") << QByteArray("user") << 0;
    QTest::newRow("edit password") << QByteArray("owner") << 0;
    QTest::newRow("wrong password") << QByteArray("wrong") << -5;
    // The null array becomes a null password pointer in the test, which differs from passing an
    // empty string.
    QTest::newRow("none") << QByteArray() << -5;
}

void CompressTest::encryptedSourceNeedsItsPassword()
{
    QFETCH(QByteArray, password);
    QFETCH(int, result);
    QVERIFY(encryptPdf(path("pictures.pdf"), path("locked.pdf"), "user", "owner"));
    // Rows share the output name. Without this, the copy left by a row that succeeded would make
    // the check for a missing file fail in the rows that must not write one.
    QFile::remove(path("locked-small.pdf"));

    QCOMPARE(compressFile(path("locked.pdf"), path("locked-small.pdf"), 0.5f,
                          password.isNull() ? nullptr : password.constData()),
             result);
    QCOMPARE(QFile::exists(path("locked-small.pdf")), result == 0);
    if (result != 0)
        return;
    // The copy keeps the document's encryption, and its pictures are re-encoded.
    QByteArray info;
    // Without a password the tool has to fail, which shows that the copy cannot simply be opened.
    QVERIFY(QuilloTest::run("pdfinfo", { path("locked-small.pdf") }, &info) != 0);
    QuilloTest::run("pdfinfo", { "-upw", "user", path("locked-small.pdf") }, &info);
    QVERIFY2(QRegularExpression("Encrypted:\\s+yes.*AES-256").match(QString::fromUtf8(info)).hasMatch(),
             info.constData());
    QString report;
    QVERIFY2(qpdfCheck(path("locked-small.pdf"), &report, "user"), qPrintable(report));
    const QList<QStringList> images = listImages(path("locked-small.pdf"), "user");
    // The same thirteen rows as in compressedCopyEncodesOnlyWhatItCanDescribe: encryption must not
    // change which pictures are listed.
    QCOMPARE(images.size(), 13);
    QCOMPARE(images.first().last(), QString("jpeg"));
}

void CompressTest::failuresLeaveNoFile_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("output");
    QTest::newRow("corrupt source") << QByteArray("%PDF-1.4\n1 0 obj garbage") << QString("out.pdf");
    QTest::newRow("no bytes") << QByteArray() << QString("out.pdf");
    // "pictures" is a marker, not file content: the test then takes the intact pictures.pdf, so
    // that only the missing folder can cause the failure.
    QTest::newRow("output folder missing") << QByteArray("pictures") << QString("none/out.pdf");
}

void CompressTest::failuresLeaveNoFile()
{
    QFETCH(QByteArray, source);
    QFETCH(QString, output);
    QString in = path("pictures.pdf");
    if (source != "pictures") {
        in = path("corrupt.pdf");
        // The file is closed at the end of this block, so its bytes are on disk before the
        // compressor's source is read.
        QFile file(in);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(source);
    }
    QFile::remove(path("out.pdf"));
    QCOMPARE(compressFile(in, path(output), 0.5f), -1);
    QVERIFY(!QFile::exists(path("out.pdf")));
    // Catches a partly written file too, if it is named after the output with a further suffix.
    QCOMPARE(QDir(m_dir.path()).entryList({ "out.pdf.*" }), QStringList());
    QCOMPARE(rv_compress_buffer(baseContext(), nullptr, nullptr, "x.pdf", 0.5f), -1);
}

void CompressTest::largePageOrPicture()
{
    fz_context *ctx = baseContext();
    pdf_document *doc = nullptr;
    fz_try(ctx)
        doc = pdf_open_document(ctx, QFile::encodeName(path("pictures.pdf")).constData());
    fz_catch(ctx)
        QFAIL("cannot open");
    // The pages are 300 by 400 and no picture side exceeds 200. A limit of 400 still counts as
    // reached and 401 does not, so the comparison includes the limit itself.
    QCOMPARE(rv_has_large_page_or_image(ctx, doc, 400), 1);
    // Here both the page and the 200 wide photo reach the limit; the answer for a page, 1, is the
    // one expected.
    QCOMPARE(rv_has_large_page_or_image(ctx, doc, 150), 1);
    QCOMPARE(rv_has_large_page_or_image(ctx, doc, 401), 0);
    pdf_drop_document(ctx, doc);

    QVERIFY(writeRawPdf(path("small-page.pdf"), {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /XObject << /Im 4 0 R >> >> >>",
        image("/Width 300 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8", QByteArray(600, '\x80')),
    }));
    fz_try(ctx)
        doc = pdf_open_document(ctx, QFile::encodeName(path("small-page.pdf")).constData());
    fz_catch(ctx)
        QFAIL("cannot open");
    // The page is only 100 by 100, so the 300 by 2 picture decides and gives 2. One long side is
    // enough.
    QCOMPARE(rv_has_large_page_or_image(ctx, doc, 200), 2);
    QCOMPARE(rv_has_large_page_or_image(ctx, doc, 301), 0);
    pdf_drop_document(ctx, doc);
}

// The slots defined below still belong to the run, as Qt finds them through the class declaration
// and not by their place in the file.
QUILLO_TEST_MAIN(CompressTest)
// A tree claiming two billion pages over one: the copy's pictures are visited
// on the pages it really holds, not on the count it claims (which took hours).
void CompressTest::lyingPageCountIsNotWalked()
{
    QVERIFY(HostileFixtures::writeOne(QStringLiteral("huge_count"), path("lying.pdf")));
    QCOMPARE(compressFile(path("lying.pdf"), path("lying-small.pdf"), 0.5f), 0);
    // A file that does not exist has size 0 here, so this checks both that the copy is there and
    // that it holds something.
    QVERIFY(QFileInfo(path("lying-small.pdf")).size() > 0);
}

#include "tst_compress.moc"

// A picture whose data ends after its first rows: the engine pads it out to
// the whole picture, so that a few bytes could stand for hundreds of megabytes
// decoded and encoded again. The damaged picture is kept as it is.
void CompressTest::pictureCutShortIsKept()
{
    // A full row takes 3000 * 3 = 9000 bytes, so this fills 33 rows and a third of the next, out
    // of 3000. The whole picture would be 27 million bytes.
    QByteArray noise(300000, '\0'); // rows that Flate cannot make smaller
    quint32 seed = 777;
    for (char &sample : noise) {
        seed = seed * 1103515245u + 12345u;
        // Takes the top eight bits, because the lowest bits of such a generator repeat after a
        // short cycle and Flate would find the pattern.
        sample = char(seed >> 24);
    }
    const QByteArray rows = flate(noise);
    QVERIFY(writeRawPdf(path("cut-short.pdf"), {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R"
        " /Resources << /XObject << /Im 5 0 R >> >> >>",
        pdfStream("", "q 300 0 0 300 0 0 cm /Im Do Q"),
        pdfStream("/Type /XObject /Subtype /Image /Width 3000 /Height 3000 /ColorSpace /DeviceRGB"
                  " /BitsPerComponent 8 /Filter /FlateDecode", rows),
    }));

    // The low quality asks for a small JPEG, which makes it less likely that the picture is kept
    // merely because a new encoding would be larger.
    QCOMPARE(compressFile(path("cut-short.pdf"), path("cut-short-small.pdf"), 0.1f), 0);
    const QList<QStringList> expected = { { "1", "image", "3000", "3000", "rgb", "image" } };
    QCOMPARE(listImages(path("cut-short-small.pdf")), expected);
    QVERIFY(qpdfCheck(path("cut-short-small.pdf")));
}

void CompressTest::packingRefusesAStreamDecodingToTooMuch_data()
{
    QTest::addColumn<int>("megabytes"); // of blanks
    QTest::addColumn<int>("written");
    // Shows that the double filter as such is accepted and only the decoded size leads to a
    // refusal.
    QTest::newRow("a little") << 1 << 0;
    QTest::newRow("300 MB") << 300 << -1;
}

// A stream compressed twice: qpdf decodes it to compress it again, so that a
// few kilobytes would stand for hundreds of megabytes read through. Such a
// file is not packed (the caller writes the engine's copy instead).
void CompressTest::packingRefusesAStreamDecodingToTooMuch()
{
    QFETCH(int, megabytes);
    QFETCH(int, written);
    // The shift turns megabytes into bytes: 300 << 20 is 314572800, which still fits an int.
    // Blanks are white space in a content stream, so the page stays valid and simply shows
    // nothing.
    const QByteArray twice = flate(flate(QByteArray(megabytes << 20, ' ')));
    QVERIFY(writeRawPdf(path("twice.pdf"), {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        pdfStream("/Filter [/FlateDecode /FlateDecode]", twice),
    }));
    QFile file(path("twice.pdf"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Stays in scope until the document is closed, so the document can refer to these bytes
    // throughout.
    const QByteArray bytes = file.readAll();
    char error[256];
    ky_qpdf_document *doc = ky_qpdf_open(reinterpret_cast<const unsigned char *>(bytes.constData()),
                                         size_t(bytes.size()), "", error, sizeof error);
    QVERIFY(doc);
    unsigned char *packed = nullptr;
    size_t length = 0;
    QCOMPARE(ky_qpdf_write_packed(doc, &packed, &length, error, sizeof error), written);
    // On refusal the pointer must still be null, so that a caller cannot take a half-made result
    // for a file.
    QCOMPARE(packed != nullptr, written == 0);
    // The packed bytes belong to the caller and are released with free(), which does nothing for
    // the null pointer of the refused row.
    std::free(packed);
    ky_qpdf_close(doc);
}
