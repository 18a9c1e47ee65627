/*
 * Stamps watermarks and headers/footers onto copies of small generated PDFs and judges the result
 * from the saved file, not from the document in memory alone. The fixtures are built once in a
 * shared temporary folder; a test opens its own copy, fills the document's watermark or
 * header/footer model, has it stamped and saves. An edit is opened with beginDecorationEdit() and
 * ends in finishDecorationEdit(), which keeps the stamps, or cancelDecorationEdit(), which takes
 * them back. The update calls have stamped by the time they return, whereas the apply and preview
 * calls go on beside the caller, so a test has to wait until isDecorating() is false before it
 * saves.
 */
#include "quillotest.h"

#include "documentcopy.h"
#include "ky_context.h"
#include "kydocument.h"
#include "kyformmodel.h"
#include "kyheaderfootersetmodel.h"
#include "kywatermarkmodel.h"
#include "modalrecorder.h"
#include "outsidetools.h"

#include <mupdf/fitz.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

using namespace OutsideTools;

// Watermarks and headers/footers on an open document, as the windows drive
// them: token expansion, stamping, previews, cancelling and removal, checked on
// the saved files with poppler, qpdf and mutool.
class DecorationsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void expandsTokens_data();
    void expandsTokens();
    void headerShowsShiftedPageNumbers();
    void headerAppliedTwiceDoesNotStack();
    void headerRangeAndParity();
    void tiledWatermarkAndItsRemoval();
    void previewsDoNotPileUp();
    void cancelLeavesTheSavedFileAlone();
    void cancelKeepsOtherUnsavedChanges();
    void cancelRestoresTheFilesOwnWatermark();
    void removalInTheWindowIsForGood();
    void guardReplacesAndCancelPutsBack();
    void pictureWatermarkFromAnAwkwardName();
    void unreadablePictureChangesNothing();
    void unsavedFieldsSurviveStamping();
    void engineRefusalIsReported();
    void stampedBesideTheWindowAsWhenWaitedFor_data();
    void stampedBesideTheWindowAsWhenWaitedFor();
    void closedWhileStamping_data();
    void closedWhileStamping();
    void previewReplacesTheOneRunning();
    void packedDocumentStampsWithoutEngineWarnings_data();
    void packedDocumentStampsWithoutEngineWarnings();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    std::unique_ptr<KyDocument> open(const QString &fixture);
    // Saves through the document's own save and returns its file.
    static QString save(KyDocument &doc);
    // The file decompressed by mutool clean -d, as bytes.
    QByteArray cleaned(const QString &file);
    // Marked-content blocks of a kind in a file, counted on mutool's decompressed copy.
    int blocks(const QString &file, const QByteArray &subtype);
    // The page as mutool draws it, as the bytes of a PNG; pages count from 1, and the result is
    // empty when no picture came out.
    QByteArray drawn(const QString &file, int page);
    // What poppler and MuPDF complain about while reading every page: empty for a sound file.
    static QByteArray complaints(const QString &file);
    // A file of the test folder with the bytes; its path, empty on failure.
    QString written(const QString &name, const QByteArray &bytes) const;
    static void setText(KyWaterMarkModel *model, const QString &text, int xStep = 200, int yStep = 100);

    QTemporaryDir m_dir;
    // Numbers the files that open(), cleaned(), drawn() and some tests create. It only grows, so a
    // tool that fails leaves no file under the new name and an older result is never read in its
    // place.
    int m_serial = 0;
};

// Runs once before the tests; when a check in here fails, Qt Test runs none of them, so they may
// take the fixtures for granted.
void DecorationsTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    initBaseContext();
    QVERIFY(baseContext());
    QStringList ten;
    // Each page carries its own number as text, P1 to P10, so a test can tell that a page's own
    // content outlived a removal.
    for (int i = 1; i <= 10; ++i)
        ten << QStringLiteral("P%1").arg(i);
    QVERIFY(makeLabelledPdf(path("ten.pdf"), ten));
    QVERIFY(makeLabelledPdf(path("tall.pdf"), { "Body" }, QStringLiteral("0 0 600 800")));
    // A page whose content holds an inline image with zero bytes, line feeds
    // and an "EMC"-like run in its data.
    QByteArray inlineImage = "q 100 0 0 100 50 50 cm BI /W 4 /H 4 /BPC 8 /CS /G ID ";
    // The literal is split because E and C are hexadecimal digits and would be read as part of the
    // \x0a before them. The length is given because the first byte is zero and would end the
    // string; 16 is what a picture of 4 by 4 pixels at 8 bits of grey needs.
    inlineImage += QByteArray("\x00\x0a" "EMC\x0a\xff\x00\x80\x40\x0a\x0a\x10\x20\x30\x40", 16);
    inlineImage += " EI Q\nBT /F1 20 Tf 50 300 Td (Inline) Tj ET\n";
    // The references rely on the order of the list: the first string becomes object 1, the second
    // object 2, and so on. An object put in between would shift all the numbers after it.
    QVERIFY(writeRawPdf(path("inline.pdf"),
                        { "<< /Type /Catalog /Pages 2 0 R >>",
                          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Contents 4 0 R "
                          "/Resources << /Font << /F1 5 0 R >> >> >>",
                          pdfStream("", inlineImage),
                          "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>" }));
    // Two pages with one text field each.
    QVERIFY(writeRawPdf(path("fields.pdf"),
                        { "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R 9 0 R] /DA (/Helv 0 Tf 0 g) "
                          "/DR << /Font << /Helv 3 0 R >> >> >> >>",
                          "<< /Type /Pages /Kids [4 0 R 7 0 R] /Count 2 >>",
                          "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 5 0 R "
                          "/Resources << /Font << /Helv 3 0 R >> >> /Annots [6 0 R] >>",
                          pdfStream("", "BT /Helv 24 Tf 20 350 Td (F1) Tj ET"),
                          "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name1) /V (old1) /Rect [20 20 200 50] /F 4 "
                          "/P 4 0 R >>",
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 8 0 R "
                          "/Resources << /Font << /Helv 3 0 R >> >> /Annots [9 0 R] >>",
                          pdfStream("", "BT /Helv 24 Tf 20 350 Td (F2) Tj ET"),
                          "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name2) /V (old2) /Rect [20 20 200 50] /F 4 "
                          "/P 7 0 R >>" }));
    // A small picture.
    QImage picture(40, 20, QImage::Format_RGB32);
    // A new QImage holds undefined pixels until it is filled.
    picture.fill(Qt::red);
    QVERIFY(picture.save(path("pic.png")));
}

// The serial number gives every copy a name of its own, so one test can open the same fixture
// twice and saving never touches the fixture that other tests open.
std::unique_ptr<KyDocument> DecorationsTest::open(const QString &fixture)
{
    return openDocumentCopy(path(fixture), path(QStringLiteral("open%1-%2").arg(++m_serial).arg(fixture)));
}

// Gives the path the document has after saving, not a copy of the file. A later save of the same
// document may write to the same path, so whatever is needed from the first result has to be read
// before the second save.
QString DecorationsTest::save(KyDocument &doc)
{
    // Zero and above count as saved. With nothing to save the result is -1, which becomes an empty
    // path here.
    const int result = doc.saveDocument();
    return result >= 0 ? doc.filePath() : QString();
}

// With the streams decompressed, operators and strings of the page content can be searched as
// plain bytes. The exit code of mutool is not looked at: without an output file the result is
// simply empty.
QByteArray DecorationsTest::cleaned(const QString &file)
{
    const QString out = path(QStringLiteral("clean%1.pdf").arg(++m_serial));
    QuilloTest::run(QStringLiteral("mutool"), { QStringLiteral("clean"), QStringLiteral("-d"), file, out });
    QFile f(out);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

int DecorationsTest::blocks(const QString &file, const QByteArray &subtype)
{
    const QByteArray data = cleaned(file);
    int count = 0;
    for (const QByteArray &line : data.split('\n')) {
        // Counts the lines that open a block, such as "/Artifact << /Subtype /Header >> BDC" for
        // "/Header"; the EMC that closes it does not match. A line counts once, so this relies on
        // mutool putting each operator on a line of its own.
        if (line.contains("/Artifact") && line.contains("BDC") && line.contains(subtype))
            ++count;
    }
    return count;
}

QByteArray DecorationsTest::drawn(const QString &file, int page)
{
    const QString png = path(QStringLiteral("draw%1.png").arg(++m_serial));
    // At 72 dots per inch one point is one pixel, which keeps the pictures small. They are
    // compared byte for byte, which works because the same tool writes both sides with the same
    // options.
    QuilloTest::run(QStringLiteral("mutool"), { QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"),
                                                QStringLiteral("72"), QStringLiteral("-o"), png, file,
                                                QString::number(page) });
    QFile f(png);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString DecorationsTest::written(const QString &name, const QByteArray &bytes) const
{
    QFile file(path(name));
    // A short write counts as a failure too. The file is closed when the function returns, so the
    // caller finds all the bytes on disk.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return file.fileName();
}

QByteArray DecorationsTest::complaints(const QString &file)
{
    QByteArray out, err, drawOut, drawErr;
    // The text goes to standard output and is not looked at; only what is printed to standard
    // error counts.
    QuilloTest::run(QStringLiteral("pdftotext"), { file, QStringLiteral("-") }, &out, &err);
    // With no page list mutool goes through the whole document, and the text output to /dev/null
    // makes it interpret each page without leaving a file behind.
    QuilloTest::run(QStringLiteral("mutool"), { QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-o"),
                                                QStringLiteral("/dev/null"), QStringLiteral("-F"), QStringLiteral("txt"),
                                                file }, &drawOut, &drawErr);
    QByteArray all;
    for (const QByteArray &line : (err + drawErr).split('\n')) {
        // The notice about ICC support concerns how MuPDF was built, not the file, so it must not
        // make a sound file look faulty.
        if (!line.trimmed().isEmpty() && !line.contains("ICC support"))
            all += line + '\n';
    }
    return all;
}

// Sets a tiled text watermark; kind 1 is text and 2 a picture. It always sets the mode to Tiling,
// so a test that wants a single stamp per page has to change the mode after this call.
void DecorationsTest::setText(KyWaterMarkModel *model, const QString &text, int xStep, int yStep)
{
    model->setTextOrPic(1);
    model->setTextContent(text);
    model->setFontSize(24);
    model->setMode(KyWaterMarkModel::Tiling);
    model->setXMargin(xStep);
    model->setYMargin(yStep);
}

// The number shown is page + startPage - 1, with pages counted from 1: page 1 with start 5 gives
// 5, page 2 with start 3 gives 4. The total stays the document's own ten pages whatever the start.
void DecorationsTest::expandsTokens_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("startPage");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("expected");
    // Qt's format wants MM for the month, since mm means minutes there, while the token itself is
    // written in lower case.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    QTest::newRow("count from 5") << "<<第 1 页，共 页数 页>>" << 5 << 1 << "第 5 页, 共 10页";
    QTest::newRow("start 1") << "<<第 1 页，共 页数 页>>" << 1 << 1 << "第 1 页, 共 10页";
    // A start of 0 counts as 1, so page 1 does not become page 0.
    QTest::newRow("start 0") << "<<第 1 页，共 页数 页>>" << 0 << 1 << "第 1 页, 共 10页";
    QTest::newRow("every token") << "<<1>>-<<1>>" << 1 << 3 << "3-3";
    // The plain slash of the token comes out as a full-width one, the same as when the token is
    // written with the full-width slash.
    QTest::newRow("slash") << "<<第 1/页数页>>" << 1 << 2 << "第 2／10 页";
    QTest::newRow("full-width slash") << "<<1／页数>>" << 1 << 4 << "4／10";
    QTest::newRow("page") << "A <<第 1 页>> B" << 3 << 2 << "A 第 4 页 B";
    QTest::newRow("date") << "<<yyyy-mm-dd>>" << 1 << 1 << today;
    // A token that is not known stays as typed, brackets included, so text that merely looks like
    // one is not lost.
    QTest::newRow("unknown") << "<<abc>>" << 1 << 1 << "<<abc>>";
}

void DecorationsTest::expandsTokens()
{
    QFETCH(QString, text);
    QFETCH(int, startPage);
    QFETCH(int, page);
    QFETCH(QString, expected);
    auto doc = open("ten.pdf");
    QVERIFY(doc);
    // The expansion takes the first number from this model, so it has to be set before the call.
    // Nothing is stamped or saved here.
    doc->headerFooterSetModel()->setStartPage(startPage);
    QCOMPARE(doc->getFormatHeadeFootString(text, page), expected);
}

void DecorationsTest::headerShowsShiftedPageNumbers()
{
    auto doc = open("ten.pdf");
    QVERIFY(doc);
    KyHeaderFooterSetModel *model = doc->headerFooterSetModel();
    model->setStartPage(5);
    model->setCenterHeaderText(QStringLiteral("<<第 1 页，共 页数 页>>"));
    // Made after the model is filled, so the count below comes from the stamping and not from the
    // setters.
    QSignalSpy changed(doc.get(), &KyDocument::saveChanged);
    doc->updateHeaderFooterToDocument();
    QVERIFY(changed.count() >= 1);
    QVERIFY(doc->haveSignData());
    const QString file = save(*doc);
    QVERIFY(!file.isEmpty());
    QVERIFY(qpdfCheck(file));
    QVERIFY2(pageText(file, 1).contains(QStringLiteral("第 5 页, 共 10页")), qPrintable(pageText(file, 1)));
    // Page 10 with a start of 5 shows 10 + 5 - 1 = 14, past the total, which is not shifted.
    QVERIFY(pageText(file, 10).contains(QStringLiteral("第 14 页, 共 10页")));
    // Only the centre header has text, yet each page gets six blocks, so ten pages hold 60.
    QCOMPARE(blocks(file, "/Header"), 60);
}

void DecorationsTest::headerAppliedTwiceDoesNotStack()
{
    auto doc = open("ten.pdf");
    QVERIFY(doc);
    KyHeaderFooterSetModel *model = doc->headerFooterSetModel();
    model->setLeftHeaderText(QStringLiteral("页眉 <<1>>"));
    model->setRightFooterText(QStringLiteral("Footer"));
    doc->updateHeaderFooterToDocument();
    // The second run has to take back the blocks of the first before it stamps; otherwise the
    // saved file would hold 120 blocks and show the header twice.
    doc->updateHeaderFooterToDocument();
    const QString file = save(*doc);
    QVERIFY(qpdfCheck(file));
    // Six blocks per page, whatever ran before.
    QCOMPARE(blocks(file, "/Header"), 6 * 10);
    QCOMPARE(pageText(file, 3).count(QStringLiteral("页眉 3")), 1);

    // Removal takes every block, and the saved file no longer shows the text.
    doc->clearHeaderFooter();
    const QString cleared = save(*doc);
    QVERIFY(!cleared.isEmpty());
    QCOMPARE(blocks(cleared, "/Header"), 0);
    QVERIFY(!pageText(cleared, 3).contains(QStringLiteral("页眉")));
    QVERIFY(pageText(cleared, 3).contains(QStringLiteral("P3")));
}

void DecorationsTest::headerRangeAndParity()
{
    auto doc = open("ten.pdf");
    QVERIFY(doc);
    KyHeaderFooterSetModel *model = doc->headerFooterSetModel();
    model->setCenterFooterText(QStringLiteral("Marked"));
    // Type 1 limits the stamping to the pages from first to second, both included. With the odd
    // pages chosen below, the range 2 to 5 leaves 3 and 5: parity goes by the page's number in the
    // document, not by its place in the range, which would give 2 and 4.
    model->setPageRangeType(1);
    model->setFirstPage(2);
    model->setSecondPage(5);
    model->setApplicableType(1);
    doc->updateHeaderFooterToDocument();
    const QString file = save(*doc);
    QStringList marked;
    for (int page = 1; page <= 10; ++page) {
        if (pageText(file, page).contains(QStringLiteral("Marked")))
            marked << QString::number(page);
    }
    QCOMPARE(marked, QStringList({ "3", "5" }));
}

void DecorationsTest::tiledWatermarkAndItsRemoval()
{
    // Drawn from the fixture itself before anything is stamped, as the reference for the page
    // after removal.
    const QByteArray before = drawn(path("inline.pdf"), 1);
    QVERIFY(!before.isEmpty());
    auto doc = open("inline.pdf");
    QVERIFY(doc);
    // The block count below depends on these steps and the page of 600 by 800: five columns 200
    // apart and nine rows 100 apart make 5 * 9 = 45.
    setText(doc->waterMarkModel(), QStringLiteral("SECRET"), 200, 100);
    doc->updateWaterMarkToDocument(-1);
    QVERIFY(doc->haveWaterMark());
    const QString file = save(*doc);
    QVERIFY(qpdfCheck(file));
    // Five columns by nine rows around the centre.
    QCOMPARE(blocks(file, "/Watermark"), 45);
    QVERIFY(pageText(file, 1).contains(QStringLiteral("SECRET")));
    // Once saved, the stamps count as the file's own watermark, and removing them has to work on
    // the page content that was written.
    QVERIFY(doc->haveOriginWater());

    doc->clearWaterMark();
    const QString cleared = save(*doc);
    QVERIFY(qpdfCheck(cleared));
    QCOMPARE(blocks(cleared, "/Watermark"), 0);
    QVERIFY(!pageText(cleared, 1).contains(QStringLiteral("SECRET")));
    QVERIFY(pageText(cleared, 1).contains(QStringLiteral("Inline")));
    // The equal picture shows that only the stamped blocks went. A removal that took the EMC
    // inside the inline image's data for the end of a block would have damaged the picture or the
    // text after it.
    QCOMPARE(drawn(cleared, 1), before);
}

void DecorationsTest::previewsDoNotPileUp()
{
    auto once = open("ten.pdf");
    QVERIFY(once);
    // The same text as the last preview of the loop below (k = 19), so that the two files differ
    // only in the previews that came before and their sizes can be compared.
    setText(once->waterMarkModel(), QStringLiteral("草稿 draft 19"));
    once->updateWaterMarkToDocument(-1);
    const QString onceFile = save(*once);
    const qint64 applied = QFileInfo(onceFile).size();

    auto doc = open("ten.pdf");
    QVERIFY(doc);
    QVERIFY(doc->beginDecorationEdit());
    for (int k = 0; k < 20; ++k) {
        setText(doc->waterMarkModel(), QStringLiteral("草稿 draft %1").arg(k));
        // The angle is changed and put back to 0: the models change more often than the pages are
        // stamped, and the final stamp still matches the reference, which is not turned.
        doc->waterMarkModel()->setRotationAngle(-k);
        doc->waterMarkModel()->setRotationAngle(0);
        // The previews go to the first three pages in turn, so one has to be taken back from its
        // page when the next goes to another.
        doc->updateWaterMarkToDocument(k % 3);
    }
    // A page of -1 stands for the whole document; numbers from 0 up name one page.
    doc->updateWaterMarkToDocument(-1);
    doc->finishDecorationEdit();
    const QString file = save(*doc);
    QVERIFY(qpdfCheck(file));
    QCOMPARE(complaints(file), QByteArray());
    QCOMPARE(blocks(file, "/Watermark"), blocks(onceFile, "/Watermark"));
    const qint64 size = QFileInfo(file).size();
    qInfo() << "after twenty previews" << size << "bytes, one application" << applied;
    // A kilobyte is allowed for small differences. Streams or fonts left behind by twenty previews
    // would add up with each round and go past it.
    QVERIFY2(size <= applied + 1024, qPrintable(QStringLiteral("%1 against %2").arg(size).arg(applied)));
}

void DecorationsTest::cancelLeavesTheSavedFileAlone()
{
    auto doc = open("ten.pdf");
    QVERIFY(doc);
    const QByteArray hash = fileHash(doc->filePath());
    QVERIFY(doc->beginDecorationEdit());
    for (int k = 0; k < 3; ++k) {
        setText(doc->waterMarkModel(), QStringLiteral("preview %1").arg(k));
        doc->updateWaterMarkToDocument(k);
    }
    QVERIFY(doc->haveSignData());
    // Cancelling has to take back the unsaved state along with the stamps. If the document still
    // counted as changed, the save below would write the file again and its hash would differ.
    doc->cancelDecorationEdit();
    QVERIFY(!doc->decorationEditOpen());
    QVERIFY(!doc->haveSignData());
    QCOMPARE(doc->saveDocument(), -1);
    QCOMPARE(fileHash(doc->filePath()), hash);
    // And the document in memory holds no watermark either.
    doc->headerFooterSetModel()->setLeftHeaderText(QStringLiteral("kept"));
    doc->updateHeaderFooterToDocument();
    const QString file = save(*doc);
    QCOMPARE(blocks(file, "/Watermark"), 0);
}

void DecorationsTest::cancelKeepsOtherUnsavedChanges()
{
    auto doc = open("ten.pdf");
    QVERIFY(doc);
    doc->headerFooterSetModel()->setCenterHeaderText(QStringLiteral("HeaderKept"));
    doc->updateHeaderFooterToDocument();
    doc->cropPage(1, 1, 2, 0.1f, 0.1f, 0.5f, 0.5f);
    // Opened only after the header and the crop are in place: cancelling goes back to this point,
    // so both have to survive it.
    QVERIFY(doc->beginDecorationEdit());
    setText(doc->waterMarkModel(), QStringLiteral("Dropped"));
    doc->updateWaterMarkToDocument(0);
    doc->updateWaterMarkToDocument(-1);
    doc->cancelDecorationEdit();
    QVERIFY(doc->haveSignData());
    // The model goes back too, not just the pages; otherwise the cancelled text would still be
    // there for the next stamping.
    QVERIFY(doc->waterMarkModel()->textContent().isEmpty());
    const QString file = save(*doc);
    QVERIFY(qpdfCheck(file));
    QCOMPARE(complaints(file), QByteArray());
    QCOMPARE(blocks(file, "/Watermark"), 0);
    QCOMPARE(blocks(file, "/Header"), 60);
    QVERIFY(pageText(file, 1).contains(QStringLiteral("HeaderKept")));
    QVERIFY(!pageText(file, 1).contains(QStringLiteral("Dropped")));
    const QList<double> crop = pageBox(file, 2, QStringLiteral("CropBox"));
    QCOMPARE(crop.size(), 4);
    // A box lists left, bottom, right and top, so this difference is its width.
    QVERIFY(crop.at(2) - crop.at(0) < 200);
}

void DecorationsTest::cancelRestoresTheFilesOwnWatermark()
{
    auto doc = open("ten.pdf");
    QVERIFY(doc);
    setText(doc->waterMarkModel(), QStringLiteral("Original"), 300, 300);
    doc->updateWaterMarkToDocument(-1);
    const QString file = save(*doc);
    // Counted now, because the document is saved again below and may write to the same path.
    const int own = blocks(file, "/Watermark");
    QVERIFY(own > 0);
    QVERIFY(doc->haveOriginWater());

    // An unsaved header stays while the window previews over the file's watermark.
    doc->headerFooterSetModel()->setCenterHeaderText(QStringLiteral("Unsaved"));
    doc->updateHeaderFooterToDocument();
    doc->setWaterMarkModel(nullptr);
    QVERIFY(doc->beginDecorationEdit());
    setText(doc->waterMarkModel(), QStringLiteral("Replacement"));
    doc->updateWaterMarkToDocument(0);
    // A preview over the file's own watermark marks that one for deletion. Cancelling has to clear
    // the mark, or the save would still drop the original.
    QVERIFY(doc->deleteOriginWater());
    doc->cancelDecorationEdit();
    QVERIFY(!doc->deleteOriginWater());
    const QString again = save(*doc);
    QCOMPARE(complaints(again), QByteArray());
    QCOMPARE(blocks(again, "/Watermark"), own);
    QVERIFY(pageText(again, 1).contains(QStringLiteral("Original")));
    QVERIFY(!pageText(again, 1).contains(QStringLiteral("Replacement")));
    QVERIFY(pageText(again, 1).contains(QStringLiteral("Unsaved")));
}

void DecorationsTest::removalInTheWindowIsForGood()
{
    auto doc = open("ten.pdf");
    QVERIFY(doc);
    setText(doc->waterMarkModel(), QStringLiteral("Original"), 300, 300);
    doc->updateWaterMarkToDocument(-1);
    save(*doc);
    QVERIFY(doc->haveOriginWater());

    QVERIFY(doc->beginDecorationEdit());
    setText(doc->waterMarkModel(), QStringLiteral("Preview"));
    doc->updateWaterMarkToDocument(1);
    // Unlike a preview, a removal inside the edit is not taken back by cancelling. It covers the
    // preview on page 1 as well as the watermark the file already had.
    doc->clearWaterMark();
    QVERIFY(doc->waterMarkModel()->textContent().isEmpty());
    doc->cancelDecorationEdit();
    QVERIFY(doc->haveWaterMark()); // the file's watermark went: there is something to save
    const QString file = save(*doc);
    QVERIFY(!file.isEmpty());
    QCOMPARE(blocks(file, "/Watermark"), 0);
}

void DecorationsTest::guardReplacesAndCancelPutsBack()
{
    auto doc = open("ten.pdf");
    QVERIFY(doc);
    doc->headerFooterSetModel()->setLeftHeaderText(QStringLiteral("FileHeader"));
    doc->updateHeaderFooterToDocument();
    const QString file = save(*doc);
    QVERIFY(doc->haveOriginHeader());
    QVERIFY(!doc->haveHeaderFooter());
    QVERIFY(!doc->haveSignData());

    ModalRecorder boxes;
    // The answer has to be lined up before the call, since the box is modal and the call does not
    // return until it is answered.
    boxes.answerNext(QMessageBox::Cancel);
    // Declined, the guard returns 0 and opens no edit; accepted, it returns 1, opens the edit
    // itself and starts clearing the file's header.
    QCOMPARE(doc->guardHeaderBeforeInSetWindow(), 0);
    QCOMPARE(boxes.texts().size(), 1);
    QVERIFY(!doc->decorationEditOpen());

    boxes.answerNext(QMessageBox::Ok);
    QCOMPARE(doc->guardHeaderBeforeInSetWindow(), 1);
    QVERIFY(doc->decorationEditOpen());
    // The pages are cleared beside the window, which opens meanwhile.
    QTRY_VERIFY(!doc->isDecorating());
    QVERIFY(doc->haveSignData());
    // The window is cancelled: the file's header is back and nothing is unsaved.
    doc->cancelDecorationEdit();
    QVERIFY(!doc->haveSignData());
    QCOMPARE(fileHash(doc->filePath()), fileHash(file));

    // Replaced and confirmed: the new header alone is on the pages.
    boxes.answerNext(QMessageBox::Ok);
    // This time nothing waits for the clearing to end, so the stamping below may meet it still
    // running and has to come out right all the same.
    QCOMPARE(doc->guardHeaderBeforeInSetWindow(), 1);
    QVERIFY(doc->beginDecorationEdit());
    doc->headerFooterSetModel()->setRightHeaderText(QStringLiteral("NewHeader"));
    doc->headerFooterSetModel()->setPageRangeType(1);
    doc->headerFooterSetModel()->setFirstPage(1);
    doc->headerFooterSetModel()->setSecondPage(2);
    doc->updateHeaderFooterToDocument();
    doc->finishDecorationEdit();
    const QString replaced = save(*doc);
    QCOMPARE(complaints(replaced), QByteArray());
    // Six blocks on each of the pages 1 and 2 make 12. Page 5 lies outside the new range, so it
    // shows that the old header went from pages that get no new one.
    QCOMPARE(blocks(replaced, "/Header"), 12);
    QVERIFY(pageText(replaced, 1).contains(QStringLiteral("NewHeader")));
    QVERIFY(!pageText(replaced, 5).contains(QStringLiteral("FileHeader")));
}

void DecorationsTest::pictureWatermarkFromAnAwkwardName()
{
    // Spaces, Chinese characters and a "#" all change when a path becomes a URL, and a "#" handled
    // as URL text would start a fragment. The path has to come back exactly as it was.
    const QString picture = path("水印 图片 #1.png");
    QVERIFY(QFile::copy(path("pic.png"), picture));
    auto doc = open("ten.pdf");
    QVERIFY(doc);
    const QString local = doc->waterImagePath(QUrl::fromLocalFile(picture));
    QCOMPARE(local, picture);
    KyWaterMarkModel *model = doc->waterMarkModel();
    model->setTextOrPic(2);
    model->setTextContent(QStringLiteral("ignored"));
    model->setImagePath(local);
    model->setMode(KyWaterMarkModel::NoTiling);
    // The call names a single page, yet all ten hold one block in the saved file: a picture goes
    // on every page. The text content is set but must not be drawn.
    doc->updateWaterMarkToDocument(2);
    const QString file = save(*doc);
    QVERIFY(qpdfCheck(file));
    QCOMPARE(blocks(file, "/Watermark"), 10);
    QVERIFY(!pageText(file, 1).contains(QStringLiteral("ignored")));
    QByteArray out;
    QuilloTest::run(QStringLiteral("pdfimages"), { QStringLiteral("-list"), file }, &out);
    // The list starts with two heading lines, followed by a line for each use of an image: 2 + 10
    // for one picture on each of ten pages.
    QVERIFY2(out.count("\n") >= 2 + 10, out.constData());
}

void DecorationsTest::unreadablePictureChangesNothing()
{
    const QString broken = written("坏 图.png", "not a picture");
    QVERIFY(!broken.isEmpty());
    auto doc = open("ten.pdf");
    QVERIFY(doc);
    ModalRecorder boxes;
    QVERIFY(doc->waterImagePath(QUrl::fromLocalFile(broken)).isEmpty());
    QCOMPARE(boxes.texts().size(), 1);
    QVERIFY(boxes.texts().constFirst().contains(QStringLiteral("坏 图.png")));
    KyWaterMarkModel *model = doc->waterMarkModel();
    model->setTextOrPic(2);
    // Set directly, past the check in waterImagePath(), so that the stamping meets the bad file
    // itself. It shows a second box and leaves the document unchanged.
    model->setImagePath(broken);
    doc->updateWaterMarkToDocument(-1);
    QCOMPARE(boxes.texts().size(), 2);
    QVERIFY(!doc->haveSignData());
}

void DecorationsTest::unsavedFieldsSurviveStamping()
{
    auto doc = open("fields.pdf");
    QVERIFY(doc);
    // Form pages count from 0 here, so this is the second page with the field name2; the preview
    // below stamps that same page.
    const QObjectList forms = doc->getFormDataWithPage(1);
    QCOMPARE(forms.size(), 1);
    auto *field = qobject_cast<KyFormModel *>(forms.constFirst());
    QVERIFY(field);
    field->setValue(QStringLiteral("typed"));
    doc->updateEditFormData(field);

    QVERIFY(doc->beginDecorationEdit());
    setText(doc->waterMarkModel(), QStringLiteral("Stamp"));
    doc->updateWaterMarkToDocument(1);
    doc->confirmAfterAddWater();
    doc->updateWaterMarkToDocument(-1);
    doc->confirmAfterAddWater();
    doc->finishDecorationEdit();
    // The field is asked for again instead of using the earlier pointer, as the page's form models
    // may have been replaced while stamping.
    auto *after = qobject_cast<KyFormModel *>(doc->getFormDataWithPage(1).constFirst());
    QVERIFY(after);
    QCOMPARE(after->value(), QStringLiteral("typed"));

    const QString file = save(*doc);
    QVERIFY(qpdfCheck(file));
    QCOMPARE(complaints(file), QByteArray());
    const QByteArray data = cleaned(file);
    // The typed value has to be in the saved file as a string, not only in the form model.
    QVERIFY(data.contains("(typed)"));
    QCOMPARE(blocks(file, "/Watermark") > 0, true);
}

// A picture Qt reads but the engine does not: the engine's refusal reaches the
// user as an error, and the document stays usable.
void DecorationsTest::engineRefusalIsReported()
{
    const QString picture =
        written("图 xpm.png", "/* XPM */\nstatic const char *p[] = {\n\"2 2 1 1\",\n\"a c #FF0000\",\n\"aa\",\n\"aa\"};\n");
    QVERIFY(!picture.isEmpty());
    auto doc = open("ten.pdf");
    QVERIFY(doc);
    ModalRecorder boxes;
    // The check passes because Qt tells the format from the content, here XPM under a .png name.
    // The failure can therefore only come from the stamping.
    QCOMPARE(doc->waterImagePath(QUrl::fromLocalFile(picture)), picture);
    QSignalSpy errors(doc.get(), &KyDocument::errorOccurred);
    KyWaterMarkModel *model = doc->waterMarkModel();
    model->setTextOrPic(2);
    model->setImagePath(picture);
    QVERIFY(doc->beginDecorationEdit());
    doc->updateWaterMarkToDocument(-1);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.constFirst().constFirst().toString(), QStringLiteral("图片水印添加失败"));
    doc->cancelDecorationEdit();
    QVERIFY(!doc->haveSignData());
    // Still usable: a text watermark goes on.
    setText(doc->waterMarkModel(), QStringLiteral("After"));
    doc->updateWaterMarkToDocument(-1);
    const QString file = save(*doc);
    QVERIFY(qpdfCheck(file));
    QVERIFY(pageText(file, 1).contains(QStringLiteral("After")));
}

void DecorationsTest::stampedBesideTheWindowAsWhenWaitedFor_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("text watermark") << QStringLiteral("text");
    QTest::newRow("picture watermark") << QStringLiteral("picture");
    QTest::newRow("header/footer") << QStringLiteral("header");
}

// The window's "确定" stamps beside the window (applyWaterMark,
// applyHeaderFooter) what the waiting call stamps: the saved files draw the
// same and hold the same blocks, and the window's changes are kept.
void DecorationsTest::stampedBesideTheWindowAsWhenWaitedFor()
{
    QFETCH(QString, kind);
    const bool header = kind == QLatin1String("header");
    QString files[2];
    // The bool is also the index: files[0] comes from the waiting call and files[1] from the one
    // beside the window. Each round starts from a fresh copy, so neither sees the other's stamps.
    for (const bool beside : { false, true }) {
        auto doc = open("ten.pdf");
        QVERIFY(doc);
        QVERIFY(doc->beginDecorationEdit());
        KyWaterMarkModel *model = doc->waterMarkModel();
        if (kind == QLatin1String("text")) {
            setText(model, QStringLiteral("Beside"));
        } else if (kind == QLatin1String("picture")) {
            model->setTextOrPic(2);
            model->setImagePath(path("pic.png"));
            model->setMode(KyWaterMarkModel::Tiling);
            model->setXMargin(40);
            model->setYMargin(40);
        } else {
            doc->headerFooterSetModel()->setLeftHeaderText(QStringLiteral("Beside <<1>>"));
            doc->headerFooterSetModel()->setCenterFooterText(QStringLiteral("<<第 1 页，共 页数 页>>"));
        }
        if (!beside) {
            if (header)
                doc->updateHeaderFooterToDocument();
            else
                doc->updateWaterMarkToDocument(-1);
            // The waiting call leaves the edit open, so it is finished by hand; the apply calls
            // close it themselves, which the other branch checks.
            doc->finishDecorationEdit();
        } else {
            QSignalSpy finished(doc.get(), &KyDocument::decorationFinished);
            if (header)
                doc->applyHeaderFooter();
            else
                doc->applyWaterMark();
            QVERIFY(doc->isDecorating());
            // Waiting this way keeps the event loop running, which the end of the stamping needs
            // to reach the document. Saving has to wait for it.
            QTRY_VERIFY(!doc->isDecorating());
            QCOMPARE(finished.count(), 1);
            QVERIFY(!doc->decorationEditOpen());
        }
        QVERIFY(header ? doc->haveHeaderFooter() : doc->haveWaterMark());
        files[beside] = save(*doc);
        QVERIFY(!files[beside].isEmpty());
        QVERIFY(qpdfCheck(files[beside]));
    }
    const QByteArray subtype = header ? "/Header" : "/Watermark";
    QVERIFY(blocks(files[0], subtype) > 0);
    QCOMPARE(blocks(files[1], subtype), blocks(files[0], subtype));
    // The first page, one in the middle and the last, whose number has two digits.
    for (int page : { 1, 6, 10 })
        QCOMPARE(drawn(files[1], page), drawn(files[0], page));
}

void DecorationsTest::closedWhileStamping_data()
{
    QTest::addColumn<bool>("destroyed");
    QTest::newRow("the document closed") << false;
    QTest::newRow("the document destroyed") << true;
}

// A document closed or destroyed while its pages are stamped beside the
// window: the stamping stops there, nothing is left waiting, and the file is
// as it was.
void DecorationsTest::closedWhileStamping()
{
    QFETCH(bool, destroyed);
    QStringList labels;
    // Enough pages for the stamping to be still running when the test steps in.
    for (int i = 1; i <= 1500; ++i)
        labels << QStringLiteral("L%1").arg(i);
    const QString source = path(QStringLiteral("long%1.pdf").arg(++m_serial));
    QVERIFY(makeLabelledPdf(source, labels));
    auto doc = openDocumentCopy(source, source + QStringLiteral(".open.pdf"));
    QVERIFY(doc);
    const QString file = doc->filePath();
    const QByteArray opened = fileHash(file);
    QVERIFY(doc->beginDecorationEdit());
    setText(doc->waterMarkModel(), QStringLiteral("Stopped"));
    doc->applyWaterMark();
    // Waits for the first stamped page, so the document is closed in the middle of the work and
    // not before it began.
    QTRY_VERIFY(doc->decoratedPages() > 0);
    QVERIFY(doc->isDecorating());
    if (!destroyed) {
        // Closing has to end the stamping and the edit before it returns: both are checked at
        // once, with no event loop run in between.
        doc->closeDocument();
        QVERIFY(!doc->isDecorating());
        QVERIFY(!doc->decorationEditOpen());
    }
    // In the row "destroyed" the stamping is still running at this point, so the destructor has to
    // stop it.
    doc.reset();
    // Gives events still queued for the document a chance to arrive after it has gone; one that
    // still used it would show up here.
    QTest::qWait(100);
    QCOMPARE(fileHash(file), opened);
}

// A preview that stamps every page (a picture) replaced while it runs: the
// next one takes back what the first did, and the pages hold one watermark.
void DecorationsTest::previewReplacesTheOneRunning()
{
    QStringList labels;
    for (int i = 1; i <= 3000; ++i)
        labels << QStringLiteral("R%1").arg(i);
    const QString source = path(QStringLiteral("previews%1.pdf").arg(++m_serial));
    QVERIFY(makeLabelledPdf(source, labels));
    auto doc = openDocumentCopy(source, source + QStringLiteral(".open.pdf"));
    QVERIFY(doc);
    QVERIFY(doc->beginDecorationEdit());
    KyWaterMarkModel *model = doc->waterMarkModel();
    model->setTextOrPic(2);
    model->setImagePath(path("pic.png"));
    model->setMode(KyWaterMarkModel::NoTiling);
    doc->previewWaterMark(0);
    QTRY_VERIFY(doc->decoratedPages() > 0);
    QVERIFY(doc->isDecorating());
    // Changes the look, so the second preview is not the same as the one it replaces.
    model->setOpacity(30);
    doc->previewWaterMark(0);
    // Follows the second preview without a wait, so it has to replace that one too. One block on
    // each of 3000 pages below means neither preview left any behind.
    doc->applyWaterMark();
    QTRY_VERIFY_WITH_TIMEOUT(!doc->isDecorating(), 60000);
    QVERIFY(!doc->decorationEditOpen());
    const QString file = save(*doc);
    QVERIFY(qpdfCheck(file));
    QCOMPARE(blocks(file, "/Watermark"), 3000);
}

namespace {
// What the engine warns about while a test runs, on the contexts cloned from
// the base one after it is set.
QStringList engineWarnings;
void keepWarning(void *, const char *message)
{
    // The text is copied into a string of its own, as the engine's message need not outlive the
    // call.
    engineWarnings << QString::fromUtf8(message);
}
} // namespace

void DecorationsTest::packedDocumentStampsWithoutEngineWarnings_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("text watermark") << QStringLiteral("text");
    QTest::newRow("picture watermark") << QStringLiteral("picture");
    QTest::newRow("header/footer") << QStringLiteral("header");
}

// A long document whose pages and links sit in object streams, as most
// producers write them: every page stamped beside the window, a page drawn
// (which lets the objects the drawing no longer needs go) and the document
// saved. The engine meets no second definition of a changed object and has
// nothing to warn about, and the saved file is sound and holds every stamp.
void DecorationsTest::packedDocumentStampsWithoutEngineWarnings()
{
    QFETCH(QString, kind);
    constexpr int pages = 1100;
    constexpr int linksPerPage = 4;
    const QString packed = path(QStringLiteral("packed.pdf"));
    // Built by the first row and used again by the others, since making and packing several
    // thousand objects takes time.
    if (!QFileInfo::exists(packed)) {
        QList<QByteArray> objects = { "<< /Type /Catalog /Pages 2 0 R >>", QByteArray() };
        QByteArray kids;
        for (int i = 0; i < pages; ++i) {
            // The number the next object will get. The first page is object 3, its content 4 and
            // its links 5 to 8, so the next page is 9. The page refers to its content and links
            // before they are added, so the order of the appends below must match.
            const int page = int(objects.size()) + 1;
            QByteArray annots;
            for (int k = 0; k < linksPerPage; ++k)
                annots += QByteArray::number(page + 2 + k) + " 0 R ";
            objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents " + QByteArray::number(page + 1)
                           + " 0 R /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> "
                             "/Annots [" + annots + "] >>";
            objects << pdfStream("", "BT /F1 24 Tf 20 350 Td (S" + QByteArray::number(i + 1) + ") Tj ET");
            for (int k = 0; k < linksPerPage; ++k)
                objects << "<< /Type /Annot /Subtype /Link /Rect [20 " + QByteArray::number(20 + 30 * k)
                               + " 120 " + QByteArray::number(40 + 30 * k) + "] /Border [0 0 0] /A << /S /URI /URI (https://example.org/"
                               + QByteArray::number(i) + ") >> >>";
            kids += QByteArray::number(page) + " 0 R ";
        }
        // Object 2 was left empty at the start, because its list of pages is known only after the
        // loop.
        objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
        const QString plain = path(QStringLiteral("unpacked.pdf"));
        QVERIFY(writeRawPdf(plain, objects));
        QCOMPARE(QuilloTest::run(QStringLiteral("qpdf"), { QStringLiteral("--object-streams=generate"), plain, packed }),
                 0);
    }

    void *user = nullptr;
    // The earlier callback and its user pointer are kept together, as both are needed to put it
    // back after the save.
    fz_warning_cb *const before = fz_warning_callback(baseContext(), &user);
    fz_set_warning_callback(baseContext(), keepWarning, nullptr);
    engineWarnings.clear();
    auto doc = openDocumentCopy(packed, path(QStringLiteral("packed-%1-%2.pdf").arg(kind).arg(++m_serial)));
    QVERIFY(doc);
    QVERIFY(doc->beginDecorationEdit());
    const bool header = kind == QLatin1String("header");
    if (kind == QLatin1String("text")) {
        setText(doc->waterMarkModel(), QStringLiteral("Packed"));
        // Comes after setText(), which sets Tiling; one stamp per page makes the number of blocks
        // equal to the number of pages.
        doc->waterMarkModel()->setMode(KyWaterMarkModel::NoTiling);
    } else if (kind == QLatin1String("picture")) {
        doc->waterMarkModel()->setTextOrPic(2);
        doc->waterMarkModel()->setImagePath(path("pic.png"));
        doc->waterMarkModel()->setMode(KyWaterMarkModel::NoTiling);
    } else {
        doc->headerFooterSetModel()->setCenterFooterText(QStringLiteral("<<第 1 页，共 页数 页>>"));
    }
    if (header)
        doc->applyHeaderFooter();
    else
        doc->applyWaterMark();
    QTRY_VERIFY_WITH_TIMEOUT(!doc->isDecorating(), 60000);
    // The window draws the page it shows.
    QVERIFY(!doc->renderPageToImage(pages - 1, 1.0, false, 300, 400, 0, 0, 300, 400).isNull());
    const QString file = save(*doc);
    // Copied, and the old callback put back, before the checks that follow: a failing check leaves
    // the function at once and would otherwise leave the test's callback on the base context.
    const QStringList warnings = engineWarnings;
    fz_set_warning_callback(baseContext(), before, user);
    QVERIFY(!file.isEmpty());
    QVERIFY2(warnings.isEmpty(), qPrintable(QStringLiteral("%1 warnings, the first: ").arg(warnings.size())
                                            + warnings.value(0)));
    QString report;
    QVERIFY2(qpdfCheck(file, &report), qPrintable(report));
    QCOMPARE(complaints(file), QByteArray());
    if (!header)
        QCOMPARE(blocks(file, "/Watermark"), pages);
    // On the first and last page the footer is looked for by its total, "1100页"; with a watermark
    // it is the page's own label, such as S1, that must still be there.
    for (int page : { 1, pages })
        QVERIFY2(pageText(file, page).contains(header ? QStringLiteral("%1页").arg(pages)
                                                      : QStringLiteral("S%1").arg(page)),
                 qPrintable(pageText(file, page)));
}

QUILLO_TEST_MAIN(DecorationsTest)
#include "tst_decorations.moc"
