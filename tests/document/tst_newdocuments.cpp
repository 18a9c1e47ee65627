/*
 * Asks the engine manager for PDFs and font copies, checks the return codes, and then reads the
 * results back with separate programs, so the writer is not judged by its own reader. The tests
 * share one temporary folder and one manager, both checked or set in initTestCase() before
 * anything else runs. A typical test builds its inputs, makes one call, and compares page count,
 * page box, text or pixels with what went in. Refusal tests look at the negative code and also at
 * the disk, where no new file may appear and an earlier one must stay unchanged.
 */
#include "quillotest.h"

#include "kymupdfmanager.h"
#include "kytempfolders.h"
#include "outsidetools.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrl>

#include <zlib.h>

// New documents written by the engine manager, checked with poppler and qpdf.
class NewDocumentsTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase() first and the other slots in the order declared. A slot ending
    // in _data is not a test: it fills the table for the slot of the same name, which then runs
    // once per row.
    void initTestCase();
    void blankDocumentIsOneA4Page();
    void textNeedsAPathAndText_data();
    void textNeedsAPathAndText();
    void cjkTextComesBackFromTheFile();
    void longTextRunsOverPages();
    void lineFeedsOnlyGiveOneEmptyPage();
    void picturesGiveOnePageEach();
    void hugePicturesAreRefusedOrScaled();
    void unreadablePictureFailsTheOperation_data();
    void unreadablePictureFailsTheOperation();
    void mergeKeepsFilesAndPagesInOrder();
    void mergeRefusals_data();
    void mergeRefusals();
    void unwritableOutputFailsCleanly();
    void fontCopyIsMadeOnceAndRenewedWhenStale();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    static QString fonts(const QString &file);
    // The number of dark pixels of a rendered page.
    static qint64 ink(const QImage &image);
    // One folder for the whole run, so files of earlier tests and rows are still there later. A
    // test that checks for a file's absence therefore needs a name that no other test writes.
    QTemporaryDir m_dir;
    // Borrowed from instance() and not deleted here.
    KyMupdfManager *m_manager = nullptr;
};

// Only pixels darker than mid-grey count, so the pale edges of smoothed glyphs are left out. A
// null image has no rows and gives 0, which the caller's lower bounds turn into a failure.
qint64 NewDocumentsTest::ink(const QImage &image)
{
    qint64 dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    }
    return dark;
}

// The exit code is not looked at: if pdffonts fails, the table comes back without rows, and the
// caller has to check for that.
QString NewDocumentsTest::fonts(const QString &file)
{
    QByteArray out;
    QuilloTest::run(QStringLiteral("pdffonts"), { file }, &out);
    return QString::fromUtf8(out);
}

void NewDocumentsTest::initTestCase()
{
    // A failure in initTestCase() keeps Qt Test from running the other tests, so they need not
    // check the folder again.
    QVERIFY(m_dir.isValid());
    m_manager = KyMupdfManager::instance();
}

void NewDocumentsTest::blankDocumentIsOneA4Page()
{
    // The # matters because it would start a fragment in a URL. QUrl keeps it in the path as %23,
    // so a manager that only cut off the scheme would write a file of another name, and the checks
    // below would not find this one.
    const QString file = path(QStringLiteral("blank #1.pdf"));
    // A file URL is accepted as well as a path.
    QCOMPARE(m_manager->emptyToPDF(QUrl::fromLocalFile(file).toString()), 0);
    QVERIFY(OutsideTools::qpdfCheck(file));
    QCOMPARE(OutsideTools::pageCount(file), 1);
    const QList<double> box = OutsideTools::pageBox(file, 1, QStringLiteral("MediaBox"));
    // Checked before at(2) and at(3), which must not be called on a shorter list.
    QCOMPARE(box.size(), 4);
    // A4 is 210 by 297 mm: 210 / 25.4 * 72 = 595.28 and 297 / 25.4 * 72 = 841.89 points. The
    // tolerance is tight enough to reject a box rounded to 595 by 842.
    QVERIFY(qAbs(box.at(2) - 595.28) < 0.01);
    QVERIFY(qAbs(box.at(3) - 841.89) < 0.01);
}

void NewDocumentsTest::textNeedsAPathAndText_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("withPath");
    // Each row leaves out the path, the text or both, and all three expect the same -1.
    QTest::newRow("no path") << QStringLiteral("text") << false;
    QTest::newRow("no text") << QString() << true;
    QTest::newRow("neither") << QString() << false;
}

void NewDocumentsTest::textNeedsAPathAndText()
{
    QFETCH(QString, content);
    QFETCH(bool, withPath);
    const QString file = path(QStringLiteral("refused.pdf"));
    QCOMPARE(m_manager->textToPDF(content, withPath ? file : QString()), -1);
    // This says most in the "no text" row, where the manager was given this very path and still
    // must not create the file.
    QVERIFY(!QFile::exists(file));
}

void NewDocumentsTest::cjkTextComesBackFromTheFile()
{
    // Repeated six times below, this makes a paragraph of 144 characters without a space, so any
    // line break in it has to fall between ideographs.
    const QString chinese = QStringLiteral("中华人民共和国成立于一九四九年，简体中文的文本。");
    const QString japanese = QStringLiteral("日本語のテキスト、ひらがなとカタカナ。");
    const QString korean = QStringLiteral("한국어 텍스트입니다");
    // U+1F600 lies outside the 16-bit range and takes two QChars, which code walking the text by
    // QChar could split. Only the words on either side are looked for later, not the emoji itself;
    // the same goes for U+FDFD, which is never searched for.
    const QString emoji = QString::fromUcs4(U"笑脸\U0001F600结束");
    // Both "\n" and "\r\n" are used as line ends.
    const QString text = chinese.repeated(6) + QLatin1Char('\n') + japanese + QStringLiteral("\r\n") + korean
        + QLatin1Char('\n') + emoji + QStringLiteral("\n\uFDFD\nLatin text 123");
    const QString file = path(QStringLiteral("cjk.pdf"));
    QCOMPARE(m_manager->textToPDF(text, file), 0);
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(file, &report), qPrintable(report));

    QByteArray out;
    QCOMPARE(QuilloTest::run(QStringLiteral("pdftotext"), { file, QStringLiteral("-") }, &out), 0);
    // Line feeds go so that a match can span wrapped lines, and spaces go because extraction may
    // add or drop them. The expected strings must therefore be written without spaces, as in
    // "Latintext123".
    const QString extracted = QString::fromUtf8(out).remove(QLatin1Char('\n')).remove(QLatin1Char(' '));
    QVERIFY2(extracted.contains(chinese.repeated(6)), qPrintable(extracted));
    QVERIFY(extracted.contains(japanese));
    QVERIFY(extracted.contains(QStringLiteral("한국어텍스트입니다")));
    QVERIFY(extracted.contains(QStringLiteral("笑脸")));
    QVERIFY(extracted.contains(QStringLiteral("结束")));
    QVERIFY(extracted.contains(QStringLiteral("Latintext123")));

    // The font is embedded: every line of pdffonts' table says "yes" for emb.
    const QString table = fonts(file);
    // The first two lines of the table are the column titles and the dashes below them.
    const QStringList rows = table.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    // Without this check an empty table would pass, since the loop would have nothing to look at.
    QVERIFY2(!rows.isEmpty(), qPrintable(table));
    for (const QString &row : rows)
        QVERIFY2(row.contains(QRegularExpression(QStringLiteral("CID\\s.*\\syes\\s+yes\\s"))), qPrintable(table));

    // MuPDF draws the glyphs poppler draws: about as much ink on the page.
    QByteArray drawErrors;
    // Drawn at 72 dpi, one pixel to a point, the same resolution as the poppler rendering below;
    // the two ink counts can be compared only at equal scale.
    const QString drawnPng = path(QStringLiteral("cjk-mupdf.png"));
    QCOMPARE(QuilloTest::run(QStringLiteral("mutool"),
                             { QStringLiteral("draw"), QStringLiteral("-r"), QStringLiteral("72"),
                               QStringLiteral("-o"), drawnPng, file, QStringLiteral("1") },
                             nullptr, &drawErrors),
             0);
    QVERIFY2(!drawErrors.contains("cannot render glyph"), drawErrors.constData());
    const qint64 mupdfInk = ink(QImage(drawnPng));
    const qint64 popplerInk = ink(OutsideTools::renderPage(file, 1, 72));
    // Two nearly blank pages could agree by chance, so a minimum of ink is asked for first.
    QVERIFY(popplerInk > 1000);
    // The renderers smooth edges differently, hence the wide band. With 5000 dark pixels from
    // poppler, MuPDF must give more than 3000 and fewer than 8000.
    QVERIFY2(mupdfInk > popplerInk * 6 / 10 && mupdfInk < popplerInk * 16 / 10,
             qPrintable(QStringLiteral("%1 / %2").arg(mupdfInk).arg(popplerInk)));

    // MuPDF reads the same text.
    QCOMPARE(QuilloTest::run(QStringLiteral("mutool"),
                             { QStringLiteral("draw"), QStringLiteral("-F"), QStringLiteral("txt"),
                               QStringLiteral("-o"), path(QStringLiteral("cjk.txt")), file }),
             0);
    QFile mutoolText(path(QStringLiteral("cjk.txt")));
    QVERIFY(mutoolText.open(QIODevice::ReadOnly));
    // Cleaned in the same way as the pdftotext output, so the same expected strings apply.
    const QString drawn = QString::fromUtf8(mutoolText.readAll()).remove(QLatin1Char('\n')).remove(QLatin1Char(' '));
    QVERIFY2(drawn.contains(japanese), qPrintable(drawn));
    QVERIFY(drawn.contains(QStringLiteral("한국어텍스트입니다")));
}

void NewDocumentsTest::longTextRunsOverPages()
{
    // About 100 KB: paragraphs of Chinese and Latin text.
    QString text;
    const QString paragraph = QStringLiteral("第%1段：这是一个很长的段落，用来检查分页与换行。The quick brown fox jumps over the lazy dog. ");
    // The size is measured in UTF-8 bytes, where a Chinese character takes three. The first
    // paragraph has 3 * 115 + 1 = 346 bytes, so the loop stops after about 290 paragraphs. The
    // number is filled in before repeating, so the three copies in a paragraph share it.
    for (int i = 0; text.toUtf8().size() < 100 * 1024; ++i)
        text += paragraph.arg(i).repeated(3) + QLatin1Char('\n');
    const QString file = path(QStringLiteral("long.pdf"));
    QElapsedTimer timer;
    // The clock covers the manager's call alone, not the building of the text or the checks
    // afterwards.
    timer.start();
    QCOMPARE(m_manager->textToPDF(text, file), 0);
    const qint64 elapsed = timer.elapsed();
    qInfo() << "100 KB of text written in" << elapsed << "ms";
    // Not a speed measurement: a guard against layouts that grow with the
    // square of the text, which take minutes here.
    QVERIFY2(elapsed < 20000, qPrintable(QString::number(elapsed)));

    QVERIFY(OutsideTools::qpdfCheck(file));
    const int pages = OutsideTools::pageCount(file);
    // A lower bound rather than an exact count, which would tie the test to font metrics and line
    // spacing.
    QVERIFY2(pages > 20, qPrintable(QString::number(pages)));
    // Pages are counted from 1, so this is the last page, one that the layout had to add itself.
    // Text pages measure whole points, 595 by 842, unlike the 595.28 by 841.89 of the blank
    // document.
    const QList<double> box = OutsideTools::pageBox(file, pages, QStringLiteral("MediaBox"));
    QCOMPARE(box, (QList<double>{ 0, 0, 595, 842 }));
    QVERIFY(OutsideTools::pageText(file, 1).startsWith(QStringLiteral("第0段")));
    // Nothing is cut off at the right edge: every drawn line fits the page.
    QByteArray bbox;
    QCOMPARE(QuilloTest::run(QStringLiteral("pdftotext"),
                             { QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                               QStringLiteral("-l"), QStringLiteral("1"), file, QStringLiteral("-") },
                             &bbox),
             0);
    // In the -bbox output each word element carries its right edge as xMax, in points from the
    // left of the page.
    const QRegularExpression word(QStringLiteral("xMax=\"([0-9.]+)\""));
    auto it = word.globalMatch(QString::fromUtf8(bbox));
    int words = 0;
    while (it.hasNext()) {
        const double xMax = it.next().captured(1).toDouble();
        // On a page 595 points wide this leaves at least 39 points free at the right, so a line
        // running into the margin fails even while it is still on the paper.
        QVERIFY2(xMax <= 556.0, qPrintable(QString::number(xMax)));
        ++words;
    }
    // Guards against a pattern that matches nothing, which would leave the loop above without a
    // single check.
    QVERIFY(words > 10);
}

void NewDocumentsTest::lineFeedsOnlyGiveOneEmptyPage()
{
    const QString file = path(QStringLiteral("feeds.pdf"));
    // Line feeds count as text, so this is not refused like the empty string in
    // textNeedsAPathAndText(). It must still give a page, as the layout has no glyph to place.
    QCOMPARE(m_manager->textToPDF(QStringLiteral("\n\n"), file), 0);
    QVERIFY(OutsideTools::qpdfCheck(file));
    QCOMPARE(OutsideTools::pageCount(file), 1);
}

void NewDocumentsTest::picturesGiveOnePageEach()
{
    QImage alpha(120, 80, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it has to be filled before anything is painted on
    // it.
    alpha.fill(Qt::transparent);
    // The painter is a temporary that ends with this statement, so painting is finished before the
    // image is saved.
    QPainter(&alpha).fillRect(10, 10, 50, 30, QColor(200, 0, 0, 128));
    const QString png = path(QStringLiteral("alpha.png"));
    QVERIFY(alpha.save(png));
    QImage photo(200, 100, QImage::Format_RGB32);
    photo.fill(QColor(20, 120, 220));
    const QString jpeg = path(QStringLiteral("photo.jpg"));
    QVERIFY(photo.save(jpeg, "JPEG"));

    const QString file = path(QStringLiteral("pictures.pdf"));
    // A plain path and a file URL are mixed in one list, so each entry has to be resolved by
    // itself.
    QCOMPARE(m_manager->imgToPDF({ png, QUrl::fromLocalFile(jpeg).toString() }, file), 0);
    QVERIFY(OutsideTools::qpdfCheck(file));
    QCOMPARE(OutsideTools::pageCount(file), 2);
    // One pixel becomes one point: the 120 by 80 picture gives a page of 120 by 80.
    QCOMPARE(OutsideTools::pageBox(file, 1, QStringLiteral("MediaBox")), (QList<double>{ 0, 0, 120, 80 }));
    QCOMPARE(OutsideTools::pageBox(file, 2, QStringLiteral("MediaBox")), (QList<double>{ 0, 0, 200, 100 }));

    QByteArray out;
    QCOMPARE(QuilloTest::run(QStringLiteral("pdfimages"), { QStringLiteral("-list"), file }, &out), 0);
    const QStringList rows = QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    // An alpha channel kept in the PDF would be listed as a further smask row. Exactly two rows
    // means the PNG was flattened into a single opaque image.
    QCOMPARE(rows.size(), 2);
    // The columns are page, image number, type, width and height; simplified() reduces their
    // padding to single spaces.
    QVERIFY2(rows.at(0).simplified().startsWith(QStringLiteral("1 0 image 120 80")), qPrintable(rows.at(0)));
    QVERIFY2(rows.at(1).simplified().startsWith(QStringLiteral("2 1 image 200 100")), qPrintable(rows.at(1)));

    // The picture covers its page: the JPEG's colour fills the second page.
    const QImage rendered = OutsideTools::renderPage(file, 2, 72);
    QCOMPARE(rendered.size(), QSize(200, 100));
    const QColor centre = rendered.pixelColor(100, 50);
    // JPEG is lossy, so a small difference is allowed. Swapped red and blue channels would be off
    // by 200 and fail.
    QVERIFY(qAbs(centre.red() - 20) < 8 && qAbs(centre.blue() - 220) < 8);
    // Transparent parts of the PNG are laid on white.
    QCOMPARE(OutsideTools::renderPage(file, 1, 72).pixelColor(100, 70), QColor(Qt::white));
}

// A black PNG of the given size; without rows, only its header and end.
static QByteArray blankPng(quint32 width, quint32 height, bool withRows = true)
{
    // Builds one PNG chunk: the length of the data as four bytes, highest first, then type and
    // data, then a checksum. The length leaves out the type, so the 13 bytes of IHDR give 0, 0, 0,
    // 13.
    const auto chunk = [](const QByteArray &type, const QByteArray &data) {
        QByteArray out;
        out.append(char(data.size() >> 24)).append(char(data.size() >> 16)).append(char(data.size() >> 8)).append(char(data.size()));
        const QByteArray body = type + data;
        out.append(body);
        // The checksum covers the type and the data but not the length; with another range
        // decoders would reject the chunk.
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size())));
        out.append(char(crc >> 24)).append(char(crc >> 16)).append(char(crc >> 8)).append(char(crc));
        return out;
    };
    QByteArray header;
    for (quint32 value : { width, height })
        header.append(char(value >> 24)).append(char(value >> 16)).append(char(value >> 8)).append(char(value));
    // These five bytes follow the eight of width and height and complete the 13 that IHDR must
    // have.
    header.append(char(8)).append(char(0)).append(char(0)).append(char(0)).append(char(0)); // 8-bit grey
    // Each row: filter byte 0 and width zero bytes, compressed by zlib.
    QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header);
    if (withRows) {
        // The cast to qsizetype makes the product wider than 32 bits on 64-bit systems. For 20000
        // by 10 it is 10 * 20001 = 200010 bytes, which compress to very little because they are
        // all zero.
        const QByteArray rows(qsizetype(height) * (width + 1), '\0');
        png += chunk("IDAT", qCompress(rows, 9).mid(4)); // qCompress puts the length first
    }
    return png + chunk("IEND", {});
}

void NewDocumentsTest::hugePicturesAreRefusedOrScaled()
{
    // Wider than the largest page: the page is scaled down, the picture kept whole.
    const QString wide = path(QStringLiteral("wide.png"));
    {
        // The block closes the file, and so writes out its buffer, before the picture is read.
        QFile file(wide);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(blankPng(20000, 10));
    }
    // Shows that Qt can decode the file, so a failure below comes from the conversion and not from
    // the hand-made PNG.
    QVERIFY(!QImage(wide).isNull());
    const QString file = path(QStringLiteral("wide.pdf"));
    QCOMPARE(m_manager->imgToPDF({ wide }, file), 0);
    QVERIFY(OutsideTools::qpdfCheck(file));
    const QList<double> box = OutsideTools::pageBox(file, 1, QStringLiteral("MediaBox"));
    QCOMPARE(box.size(), 4);
    // The width goes from 20000 to 14400, a factor of 0.72, and the height must follow by the same
    // factor: 10 * 0.72 = 7.2.
    QVERIFY(qAbs(box.at(2) - 14400) < 0.01);
    QVERIFY(qAbs(box.at(3) - 7.2) < 0.01);

    // A small file that claims billions of pixels is refused before decoding.
    const QString bomb = path(QStringLiteral("bomb.png"));
    {
        QFile out(bomb);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // The header claims 60000 * 60000 = 3.6 billion pixels in a file of 45 bytes: 8 for the
        // signature, 25 for IHDR and 12 for IEND.
        out.write(blankPng(60000, 60000, false));
    }
    QCOMPARE(m_manager->imgToPDF({ bomb }, path(QStringLiteral("bomb.pdf"))), -2);
    QVERIFY(!QFile::exists(path(QStringLiteral("bomb.pdf"))));
}

void NewDocumentsTest::unreadablePictureFailsTheOperation_data()
{
    QTest::addColumn<QString>("badName");
    QTest::newRow("text file") << QStringLiteral("notes.png");
    QTest::newRow("missing file") << QStringLiteral("missing.png");
}

void NewDocumentsTest::unreadablePictureFailsTheOperation()
{
    QFETCH(QString, badName);
    QImage good(40, 40, QImage::Format_RGB32);
    good.fill(Qt::green);
    const QString png = path(QStringLiteral("good.png"));
    QVERIFY(good.save(png));
    // The "missing file" row skips this block, so its name refers to nothing on the disk.
    if (badName == QLatin1String("notes.png")) {
        QFile notes(path(badName));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("this is text, not a picture\n");
    }
    const QString file = path(QStringLiteral("bad-pictures.pdf"));
    // The good picture comes first, so the failure arrives when a page may already have been made;
    // still no file may be left. An unreadable picture gives -2, an empty list gives -1.
    QCOMPARE(m_manager->imgToPDF({ png, path(badName) }, file), -2);
    QVERIFY(!QFile::exists(file));
    QCOMPARE(m_manager->imgToPDF({}, file), -1);
    QVERIFY(!QFile::exists(file));
}

void NewDocumentsTest::mergeKeepsFilesAndPagesInOrder()
{
    const QString one = path(QStringLiteral("one page.pdf"));
    // Passed below as a plain path, where the # belongs to the name and must not be taken for a
    // URL fragment.
    const QString three = path(QStringLiteral("three#pages.pdf"));
    QVERIFY(OutsideTools::makeLabelledPdf(one, { QStringLiteral("Alpha") }));
    QVERIFY(OutsideTools::makeLabelledPdf(three, { QStringLiteral("Bravo"), QStringLiteral("Charlie"),
                                                   QStringLiteral("Delta") }));
    // An encrypted copy of the three-page file, so its labels appear a second time in the result:
    // 1 + 3 + 3 = 7 pages.
    const QString locked = path(QStringLiteral("locked.pdf"));
    QVERIFY(OutsideTools::encryptPdf(three, locked, QStringLiteral("secret"), QStringLiteral("owner")));

    const QString merged = path(QStringLiteral("merged.pdf"));
    // The passwords stand in the same order as the files, with an empty entry for a file that
    // needs none.
    QCOMPARE(m_manager->mergeDocuments({ QUrl::fromLocalFile(one).toString(), three, locked },
                                       { QString(), QString(), QStringLiteral("secret") }, merged),
             0);
    QVERIFY(OutsideTools::qpdfCheck(merged));
    QCOMPARE(OutsideTools::pageCount(merged), 7);
    const QStringList expected = { "Alpha", "Bravo", "Charlie", "Delta", "Bravo", "Charlie", "Delta" };
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(OutsideTools::pageText(merged, i + 1), expected.at(i));
    // The result carries no password of its inputs.
    QByteArray info;
    QuilloTest::run(QStringLiteral("pdfinfo"), { merged }, &info);
    QVERIFY2(QString::fromUtf8(info).contains(QRegularExpression(QStringLiteral("Encrypted:\\s+no"))), info.constData());
}

void NewDocumentsTest::mergeRefusals_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("passwords");
    QTest::addColumn<int>("result");
    // All three files exist and are sound, so the only reason to refuse is the password list being
    // one entry short.
    QTest::newRow("fewer passwords") << QStringList{ "a.pdf", "b.pdf", "c.pdf" } << QStringList{ "", "" } << -1;
    // A missing or wrong password has its own code, -5, which keeps it apart from the -1 of the
    // other refusals.
    QTest::newRow("wrong password") << QStringList{ "a.pdf", "locked.pdf" } << QStringList{ "", "nope" } << -5;
    QTest::newRow("no password") << QStringList{ "locked.pdf" } << QStringList{ "" } << -5;
    QTest::newRow("missing input") << QStringList{ "a.pdf", "gone.pdf" } << QStringList{ "", "" } << -1;
    QTest::newRow("damaged input") << QStringList{ "a.pdf", "damaged.pdf" } << QStringList{ "", "" } << -1;
    QTest::newRow("nothing") << QStringList{} << QStringList{} << -1;
}

void NewDocumentsTest::mergeRefusals()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, passwords);
    QFETCH(int, result);
    // A fresh folder for each row, because the file count at the end must not include files of
    // other tests.
    QTemporaryDir dir;
    QVERIFY(OutsideTools::makeLabelledPdf(dir.filePath("a.pdf"), { QStringLiteral("A") }));
    QVERIFY(OutsideTools::makeLabelledPdf(dir.filePath("b.pdf"), { QStringLiteral("B") }));
    QVERIFY(OutsideTools::makeLabelledPdf(dir.filePath("c.pdf"), { QStringLiteral("C") }));
    QVERIFY(OutsideTools::encryptPdf(dir.filePath("a.pdf"), dir.filePath("locked.pdf"), "pw", "owner"));
    QFile damaged(dir.filePath("damaged.pdf"));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write("%PDF-1.7\nthis is not a PDF at all\n");
    // Closed by hand because the object lives on through the merge, and its text might otherwise
    // still sit in the buffer.
    damaged.close();

    // An earlier result at the target stays as it was.
    const QString target = dir.filePath("out.pdf");
    QVERIFY(OutsideTools::makeLabelledPdf(target, { QStringLiteral("Earlier") }));
    const QByteArray before = OutsideTools::fileHash(target);
    QStringList paths;
    for (const QString &name : names)
        paths << dir.filePath(name);
    QCOMPARE(m_manager->mergeDocuments(paths, passwords, target), result);
    QCOMPARE(OutsideTools::fileHash(target), before);
    // The six are a, b, c, locked, damaged and out. Hidden files are counted too, so a temporary
    // file left by the failed merge would show.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 6);
}

void NewDocumentsTest::unwritableOutputFailsCleanly()
{
    const QString folder = path(QStringLiteral("no-such-folder"));
    QCOMPARE(m_manager->emptyToPDF(folder + QStringLiteral("/blank.pdf")), -1);
    // The text itself is acceptable, so the -1 can come only from the folder that does not exist.
    // The manager must not create that folder either, as the last check shows.
    QCOMPARE(m_manager->textToPDF(QStringLiteral("文本"), folder + QStringLiteral("/text.pdf")), -1);
    const QString one = path(QStringLiteral("w.pdf"));
    QVERIFY(OutsideTools::makeLabelledPdf(one, { QStringLiteral("W") }));
    QCOMPARE(m_manager->mergeDocuments({ one, one }, { QString(), QString() }, folder + QStringLiteral("/m.pdf")), -1);
    QVERIFY(!QFileInfo::exists(folder));
}

void NewDocumentsTest::fontCopyIsMadeOnceAndRenewedWhenStale()
{
    const QString source = path(QStringLiteral("face.ttf"));
    {
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Filler bytes and not a real font: the copying must work without parsing the file.
        file.write(QByteArray(4096, 'f'));
    }
    const QString copy = m_manager->copyFontResourceToCache(source);
    QCOMPARE(copy, KyTempFolders::cacheRoot() + QStringLiteral("/fonts/face.ttf"));
    QCOMPARE(OutsideTools::fileHash(copy), OutsideTools::fileHash(source));
    // An equal copy is not written again.
    const QDateTime old = QDateTime::currentDateTime().addDays(-3);
    {
        QFile stamp(copy);
        QVERIFY(stamp.open(QIODevice::ReadWrite));
        // Dating the copy three days back makes a second write visible, since writing would move
        // the time to now. Opening with ReadWrite keeps the contents, and setFileTime() needs an
        // open file.
        QVERIFY(stamp.setFileTime(old, QFileDevice::FileModificationTime));
    }
    QCOMPARE(m_manager->copyFontResourceToCache(source), copy);
    // Compared in whole seconds, as a file system may not keep the milliseconds.
    QCOMPARE(QFileInfo(copy).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());

    // A truncated copy, and a source that changed, are both copied again.
    QFile::resize(copy, 100);
    QCOMPARE(m_manager->copyFontResourceToCache(source), copy);
    QCOMPARE(OutsideTools::fileHash(copy), OutsideTools::fileHash(source));
    {
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The new source has the same 4096 bytes in length, so comparing sizes alone would take
        // the old copy for a current one.
        file.write(QByteArray(4096, 'g'));
    }
    QCOMPARE(m_manager->copyFontResourceToCache(source), copy);
    QCOMPARE(OutsideTools::fileHash(copy), OutsideTools::fileHash(source));

    // Resources are read through the "qrc:/" or ":/" prefix.
    const QString logo = m_manager->copyFontResourceToCache(QStringLiteral("qrc:/qml/icons/logo.png"));
    // Only the file name of the resource is kept; its folders are not repeated in the cache.
    QCOMPARE(logo, KyTempFolders::cacheRoot() + QStringLiteral("/fonts/logo.png"));
    QFile resource(QStringLiteral(":/qml/icons/logo.png"));
    QVERIFY(resource.open(QIODevice::ReadOnly));
    QFile copied(logo);
    QVERIFY(copied.open(QIODevice::ReadOnly));
    QCOMPARE(copied.readAll(), resource.readAll());

    // A source that does not exist gives an empty string, not the path of a copy that was never
    // made.
    QCOMPARE(m_manager->copyFontResourceToCache(path(QStringLiteral("absent.ttf"))), QString());
}

QUILLO_TEST_MAIN(NewDocumentsTest)
#include "tst_newdocuments.moc"
