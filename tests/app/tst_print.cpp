#include "quillotest.h"

#include "failinghelper.h"
#include "kyfilehelper.h"
#include "kydocument.h"
#include "kymodal.h"
#include "kymupdfmanager.h"
#include "kypdfhelper.h"
#include "kypdfprinter.h"
#include "kyprintjob.h"
#include "modalrecorder.h"
#include "outsidetools.h"
#include "pdffixtures.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

// Printing through a PDF printer, checked with poppler: the pages chosen, each
// page's aspect ratio kept on the paper and centred in the printable area, and
// the print dialog's path with its refusals.
class PrintTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pagesToPrint_data();
    void pagesToPrint();
    void imageSizeStaysBounded();
    void printsEveryPage();
    void printsTheChosenRange();
    void landscapePageKeepsItsRatio();
    void formValuesAndSignaturePrint_data();
    void formValuesAndSignaturePrint();
    void unsignedSignatureFieldPrintsBlank();
    void cancelStopsTheJob();
    void aPageThatCannotBeDrawnLeavesTheOlderFile();
    void printDialogPrintsTheFile();
    void cancelledDialogPrintsNothing();
    void refusedFilesSayWhy();
    void openEncryptedFilePrintsWithItsPassword();
    void jobPaintsOffTheGuiThread();
    void printWindowShowsPagesDoneAndSaysWhenHandedOver();
    void printWindowSaysWhenThePrinterFails();

private:
    // Runs the print dialog's path on the file; the dialog answers with a PDF
    // printer writing to out, and every message box is recorded in *texts. The
    // texts the print window showed whenever it was painted go to *painted.
    void printThroughTheWindow(const QString &out, QStringList *texts, QStringList *painted);
    // A PDF printer on A4 portrait paper writing to name in the work folder.
    void pdfPrinter(QPrinter &printer, const QString &name, int dpi = 100);
    // The box of dark pixels on a page of a printed file (pdftoppm at 72 dpi),
    // and the page's size in pixels.
    static QRect darkBox(const QString &path, int page, QSize *pageSize = nullptr);
    // Dark pixels of a page drawn by pdftoppm at 72 dpi, within box.
    static int darkPixels(const QImage &page, const QRect &box);
    // A filled and signed form of one page, 400 x 500 points: its fields'
    // values live in their appearances, as every reader draws them.
    void makeFilledForm(const QString &path);

    QTemporaryDir m_dir;
    QString m_source;
};

void PrintTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Three pages filled with a dark box edge to edge: portrait, landscape (2:1), portrait.
    m_source = m_dir.filePath("three pages.pdf");
    QStringList args { "create", "-o", m_source };
    const QStringList boxes { "0 0 400 600", "0 0 800 400", "0 0 300 500" };
    for (int i = 0; i < boxes.size(); ++i) {
        const QString text = m_dir.filePath(QStringLiteral("page%1.txt").arg(i));
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QStringList box = boxes.at(i).split(' ');
        file.write(QStringLiteral("%%MediaBox %1\n0.2 g 0 0 %2 %3 re f\n")
                       .arg(boxes.at(i), box.at(2), box.at(3)).toLatin1());
        file.close();
        args << text;
    }
    QCOMPARE(QuilloTest::run("mutool", args), 0);
    QCOMPARE(OutsideTools::pageCount(m_source), 3);
}

void PrintTest::pagesToPrint_data()
{
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("lastFirst");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("all") << int(QPrinter::AllPages) << 0 << 0 << false << QList<int>{0, 1, 2, 3};
    QTest::newRow("range") << int(QPrinter::PageRange) << 2 << 3 << false << QList<int>{1, 2};
    QTest::newRow("range past the end") << int(QPrinter::PageRange) << 3 << 9 << false << QList<int>{2, 3};
    QTest::newRow("range after the end") << int(QPrinter::PageRange) << 7 << 9 << false << QList<int>{};
    QTest::newRow("current page") << int(QPrinter::CurrentPage) << 0 << 0 << false << QList<int>{1};
    QTest::newRow("last page first") << int(QPrinter::PageRange) << 1 << 3 << true << QList<int>{2, 1, 0};
}

void PrintTest::pagesToPrint()
{
    QFETCH(int, range);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, lastFirst);
    QFETCH(QList<int>, expected);
    QPrinter printer;
    printer.setPrintRange(QPrinter::PrintRange(range));
    if (from > 0)
        printer.setFromTo(from, to);
    printer.setPageOrder(lastFirst ? QPrinter::LastPageFirst : QPrinter::FirstPageFirst);
    QCOMPARE(KyPdfPrinter::pagesToPrint(printer, 4, 1), expected);
}

void PrintTest::imageSizeStaysBounded()
{
    // A4's printable area at 1200 dots per inch is ~140 million pixels: bounded.
    const QSizeF a4(9921, 14031);
    const QSize bounded = KyPdfPrinter::imageSize(a4, 1200);
    QVERIFY(qint64(bounded.width()) * bounded.height() <= KyPdfHelper::kMaxPrintPixels);
    QVERIFY(qAbs(double(bounded.width()) / bounded.height() - a4.width() / a4.height()) < 0.002);
    // Within the bound the printer's own resolution is used.
    QCOMPARE(KyPdfPrinter::imageSize(QSizeF(2480, 3508), 300), QSize(2480, 3508));
    // The preview asks for no more than the screen's resolution.
    QCOMPARE(KyPdfPrinter::imageSize(QSizeF(2400, 3600), 300, 100), QSize(800, 1200));
    // An extreme strip is bounded on its long side.
    QVERIFY(KyPdfPrinter::imageSize(QSizeF(200000, 10), 1200).width() <= KyPdfHelper::kMaxPrintSide);
    // The fitted page keeps its ratio and sits in the middle of the area.
    const QRectF fitted = KyPdfPrinter::fitPage(QSizeF(800, 400), QRectF(0, 0, 600, 900));
    QCOMPARE(fitted, QRectF(0, 300, 600, 300));
}

void PrintTest::pdfPrinter(QPrinter &printer, const QString &name, int dpi)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(m_dir.filePath(name));
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setResolution(dpi);
}

QRect PrintTest::darkBox(const QString &path, int page, QSize *pageSize)
{
    const QImage image = OutsideTools::renderPage(path, page, 72);
    if (pageSize)
        *pageSize = image.size();
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

void PrintTest::printsEveryPage()
{
    QPrinter printer(QPrinter::HighResolution);
    pdfPrinter(printer, "all.pdf");
    QCOMPARE(KyPdfPrinter::print(&printer, m_source), 3);
    QCOMPARE(OutsideTools::pageCount(printer.outputFileName()), 3);
    QVERIFY(OutsideTools::qpdfCheck(printer.outputFileName()));
}

void PrintTest::printsTheChosenRange()
{
    QPrinter printer(QPrinter::HighResolution);
    pdfPrinter(printer, "range.pdf");
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(2, 3);
    QCOMPARE(KyPdfPrinter::print(&printer, m_source), 2);
    const QString out = printer.outputFileName();
    QCOMPARE(OutsideTools::pageCount(out), 2);
    // The first printed page is the source's second, the landscape one.
    const QRect first = darkBox(out, 1);
    QVERIFY(first.width() > first.height());
    const QRect second = darkBox(out, 2);
    QVERIFY(second.height() > second.width());
}

void PrintTest::landscapePageKeepsItsRatio()
{
    QPrinter printer(QPrinter::HighResolution);
    pdfPrinter(printer, "landscape.pdf");
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(2, 2);
    QCOMPARE(KyPdfPrinter::print(&printer, m_source), 1);
    QSize paper;
    const QRect box = darkBox(printer.outputFileName(), 1, &paper);
    QVERIFY(!box.isEmpty());
    QVERIFY2(paper.height() > paper.width(), "the paper stays portrait");
    // 800 x 400 points stays 2:1 (within a pixel's rounding at each edge).
    const double ratio = double(box.width()) / box.height();
    QVERIFY2(qAbs(ratio - 2.0) < 0.03, qPrintable(QString::number(ratio)));
    // It fills the printable width and sits in the middle of the printable
    // area (A4 with the printer's default margins).
    const QRectF printable = printer.pageRect(QPrinter::Point);
    QVERIFY2(qAbs(box.width() - printable.width()) <= 2, qPrintable(QString::number(box.width())));
    const double middle = printable.top() + printable.height() / 2;
    QVERIFY2(qAbs(box.center().y() - middle) <= 2, qPrintable(QString::number(box.center().y())));
    const double centre = printable.left() + printable.width() / 2;
    QVERIFY(qAbs(box.center().x() - centre) <= 2);
}

int PrintTest::darkPixels(const QImage &page, const QRect &box)
{
    int dark = 0;
    const QRect inside = box & page.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            dark += qGray(page.pixel(x, y)) < 128 ? 1 : 0;
    }
    return dark;
}

void PrintTest::makeFilledForm(const QString &path)
{
    const auto form = [](const QByteArray &box, const QByteArray &drawing) {
        return OutsideTools::pdfStream("/Type /XObject /Subtype /Form /BBox [" + box
                                           + "] /Resources << /Font << /Helv 15 0 R >> /XObject << /Pic 16 0 R >> >>",
                                       drawing);
    };
    const QByteArray widget = "/Type /Annot /Subtype /Widget /F 4 /P 3 0 R ";
    // A dark picture of 4 x 2 pixels, the signer's handwriting.
    const QByteArray picture = OutsideTools::pdfStream(
        "/Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8",
        QByteArray("\x10\xff\x10\xff\xff\x10\xff\x10", 8));
    const QList<QByteArray> objects {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 6 0 R 8 0 R 10 0 R 12 0 R 18 0 R 20 0 R] /SigFlags 3"
        " /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 15 0 R >> >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 500] /Contents 14 0 R /Resources << /Font << /Helv 15 0 R >> >>"
        " /Annots [4 0 R 6 0 R 8 0 R 10 0 R 12 0 R 18 0 R 20 0 R] >>",
        // 4: the text field and its value.
        "<< " + widget + "/FT /Tx /T (name) /V (Zhang San) /DA (/Helv 14 Tf 0 g) /Rect [50 420 250 450]"
            " /AP << /N 5 0 R >> >>",
        form("0 0 200 30", "/Tx BMC BT 0 g /Helv 14 Tf 2 9 Td (Zhang San) Tj ET EMC"),
        // 6: the ticked check box.
        "<< " + widget + "/FT /Btn /T (agree) /V /Yes /AS /Yes /Rect [50 370 70 390]"
            " /AP << /N << /Yes 7 0 R /Off 13 0 R >> >> >>",
        form("0 0 20 20", "0 g 3 3 14 14 re f"),
        // 8: the list box with its chosen item.
        "<< " + widget + "/FT /Ch /T (city) /Opt [(Paris) (Berlin)] /V (Berlin) /I [1] /DA (/Helv 12 Tf 0 g)"
            " /Rect [50 280 200 340] /AP << /N 9 0 R >> >>",
        form("0 0 150 60", "/Tx BMC 0.1 0.1 0.4 rg 0 22 150 16 re f BT 1 g /Helv 12 Tf 2 26 Td (Berlin) Tj ET"
                           " BT 0 g /Helv 12 Tf 2 44 Td (Paris) Tj ET EMC"),
        // 10: the combo box with its chosen item.
        "<< " + widget + "/FT /Ch /Ff 131072 /T (size) /Opt [(S) (M) (L)] /V (L) /DA (/Helv 14 Tf 0 g)"
            " /Rect [50 220 150 246] /AP << /N 11 0 R >> >>",
        form("0 0 100 26", "/Tx BMC BT 0 g /Helv 20 Tf 4 6 Td (LLL) Tj ET EMC"),
        // 12: the signed signature field with its visible picture (the
        // signature's bytes do not matter to its drawing).
        "<< " + widget + "/FT /Sig /T (sig1) /Rect [200 40 380 120] /AP << /N 17 0 R >>"
            " /V << /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /ByteRange [0 10 20 10]"
            " /Contents <3000> >> >>",
        form("0 0 20 20", ""),
        // 14: the page itself: a title, and nothing in the fields' places.
        OutsideTools::pdfStream("", "BT 0 g /Helv 14 Tf 50 470 Td (Application) Tj ET"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        picture,
        form("0 0 180 80", "q 170 0 0 70 5 5 cm /Pic Do Q"),
        // 18: a field shown on the screen only, not marked for printing.
        "<< /Type /Annot /Subtype /Widget /F 0 /P 3 0 R /FT /Tx /T (screen) /V (on screen)"
        " /Rect [250 280 350 340] /AP << /N 19 0 R >> >>",
        form("0 0 100 60", "0 g 10 10 80 40 re f"),
        // 20: a field whose drawing takes 64 MB once decoded, from 64 kB.
        "<< " + widget + "/FT /Tx /T (heavy) /V (heavy) /Rect [250 200 350 240] /AP << /N 21 0 R >> >>",
        OutsideTools::pdfStream("/Type /XObject /Subtype /Form /BBox [0 0 100 40] /Filter /FlateDecode",
                                qCompress("0 g 10 10 80 20 re f" + QByteArray(64 << 20, ' '), 9).mid(4)),
    };
    QVERIFY(OutsideTools::writeRawPdf(path, objects));
    QVERIFY(OutsideTools::qpdfCheck(path));
}

void PrintTest::formValuesAndSignaturePrint_data()
{
    // Each field's rectangle on the 400 x 500 point page, in points from its
    // top-left corner.
    QTest::addColumn<QRect>("field");
    QTest::addColumn<bool>("printed");
    QTest::newRow("text field value") << QRect(50, 50, 200, 30) << true;
    QTest::newRow("ticked check box") << QRect(50, 110, 20, 20) << true;
    QTest::newRow("chosen list item") << QRect(50, 160, 150, 60) << true;
    QTest::newRow("chosen combo item") << QRect(50, 254, 100, 26) << true;
    QTest::newRow("signature picture") << QRect(200, 380, 180, 80) << true;
    QTest::newRow("field not for printing") << QRect(250, 160, 100, 60) << false;
    // Left out as the window leaves it out; the page and its other fields print.
    QTest::newRow("field drawing over the budget") << QRect(250, 260, 100, 40) << false;
}

void PrintTest::formValuesAndSignaturePrint()
{
    QFETCH(QRect, field);
    QFETCH(bool, printed);
    const QString source = m_dir.filePath("filled form.pdf");
    if (!QFile::exists(source))
        makeFilledForm(source);
    const QString out = m_dir.filePath("filled form print.pdf");
    if (!QFile::exists(out)) {
        QPrinter printer(QPrinter::HighResolution);
        pdfPrinter(printer, "filled form print.pdf", 150);
        QCOMPARE(KyPdfPrinter::print(&printer, source), 1);
        QVERIFY(OutsideTools::qpdfCheck(out));
    }
    // Where the page lies on the printed paper (pdftoppm at 72 dpi: a pixel
    // a point), as the printer fitted it into the printable area.
    QPrinter paper(QPrinter::HighResolution);
    pdfPrinter(paper, "unused.pdf", 150);
    const QRectF page = KyPdfPrinter::fitPage(QSizeF(400, 500), paper.pageRect(QPrinter::Point));
    const double scale = page.width() / 400;
    const QRect place = QRectF(page.x() + field.x() * scale, page.y() + field.y() * scale,
                                 field.width() * scale, field.height() * scale)
                              .toAlignedRect();
    const int onScreen = darkPixels(OutsideTools::renderPage(source, 1, 72), field);
    QVERIFY2(onScreen > 20, qPrintable(QString::number(onScreen)));
    // The printed field is drawn as the source shows it, scaled to the paper;
    // one marked for the screen only is left out, as other readers print it.
    const int onPaper = darkPixels(OutsideTools::renderPage(out, 1, 72), place);
    if (!printed) {
        QCOMPARE(onPaper, 0);
        return;
    }
    const double expected = onScreen * scale * scale;
    QVERIFY2(onPaper > expected / 2 && onPaper < expected * 2,
             qPrintable(QStringLiteral("%1 dark pixels printed, %2 expected").arg(onPaper).arg(expected)));
}

// A signature field nobody signed, without a drawing of its own: the engine
// flags it "SIGN" in red for the screen, which is not for the paper (other
// readers print nothing there); the page's own content prints.
void PrintTest::unsignedSignatureFieldPrintsBlank()
{
    const QString source = m_dir.filePath("unsigned field.pdf");
    const QList<QByteArray> objects {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 500] /Contents 5 0 R /Annots [4 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /F 4 /P 3 0 R /FT /Sig /T (sig) /Rect [100 300 300 380] >>",
        OutsideTools::pdfStream("", "0 g 20 20 60 60 re f"),
    };
    QVERIFY(OutsideTools::writeRawPdf(source, objects));
    // The engine's own drawing of the field, above its rectangle's top edge
    // and inside it (page points from the top-left corner at 72 dpi).
    const QRect field(90, 100, 220, 110);
    // The flag is orange: every pixel not white counts.
    const auto inked = [](const QImage &image, const QRect &box) {
        int count = 0;
        const QRect inside = box & image.rect();
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x)
                count += qGray(image.pixel(x, y)) < 230 ? 1 : 0;
        }
        return count;
    };
    const QString drawn = m_dir.filePath("unsigned field by mutool.png");
    QCOMPARE(QuilloTest::run("mutool", { "draw", "-q", "-r", "72", "-o", drawn, source, "1" }), 0);
    QImage byEngine;
    QVERIFY(byEngine.load(drawn));
    QVERIFY2(inked(byEngine, field) > 20, qPrintable(QString::number(inked(byEngine, field))));

    QPrinter printer(QPrinter::HighResolution);
    pdfPrinter(printer, "unsigned field print.pdf", 150);
    QCOMPARE(KyPdfPrinter::print(&printer, source), 1);
    const QString out = m_dir.filePath("unsigned field print.pdf");
    QVERIFY(OutsideTools::qpdfCheck(out));
    const QImage paper = OutsideTools::renderPage(out, 1, 72);
    QPrinter sheet(QPrinter::HighResolution);
    pdfPrinter(sheet, "unused.pdf", 150);
    const QRectF page = KyPdfPrinter::fitPage(QSizeF(400, 500), sheet.pageRect(QPrinter::Point));
    const double scale = page.width() / 400;
    const auto onPaper = [&](const QRect &box) {
        return QRectF(page.x() + box.x() * scale, page.y() + box.y() * scale, box.width() * scale,
                      box.height() * scale).toAlignedRect();
    };
    QCOMPARE(inked(paper, onPaper(field)), 0);
    // The page's square, bottom left, prints.
    QVERIFY(darkPixels(paper, onPaper(QRect(20, 420, 60, 60))) > 1000);
}

void PrintTest::cancelStopsTheJob()
{
    QPrinter printer(QPrinter::HighResolution);
    pdfPrinter(printer, "cancelled.pdf");
    QList<int> told;
    const int result = KyPdfPrinter::print(&printer, m_source, QString(), 0, 0, [&told](int done, int total) {
        told << done << total;
        return done < 1;
    });
    QCOMPARE(result, -2);
    QCOMPARE(told, QList<int>({0, 3, 1, 3}));
    // Nothing of the job is left: no file that looks like a print.
    QCOMPARE(printer.outputFileName(), m_dir.filePath("cancelled.pdf"));
    QVERIFY(!QFile::exists(printer.outputFileName()));
    QVERIFY(QDir(m_dir.path()).entryList({".quillo-print-*"}, QDir::Files | QDir::Hidden).isEmpty());
}

void PrintTest::aPageThatCannotBeDrawnLeavesTheOlderFile()
{
    QPrinter printer(QPrinter::HighResolution);
    pdfPrinter(printer, "older.pdf");
    QFile older(printer.outputFileName());
    QVERIFY(older.open(QIODevice::WriteOnly));
    older.write("what the user printed before");
    older.close();
    FailingHelper helper(m_dir.path(), 1);
    QVERIFY(helper.isValid());
    KyPdfPrinter::Run run;
    run.time = KyPdfHelper::PrintTime::AsNeeded;
    QCOMPARE(KyPdfPrinter::print(&printer, m_source, QString(), 0, 0, KyPdfPrinter::Progress(), &run),
             KyPdfPrinter::kPageFailed);
    QCOMPARE(run.failedPage, 1);
    QCOMPARE(run.pagesLeftWithThePrinter, 0);
    QVERIFY(older.open(QIODevice::ReadOnly));
    QCOMPARE(older.readAll(), QByteArray("what the user printed before"));
    QVERIFY(QDir(m_dir.path()).entryList({".quillo-print-*"}, QDir::Files | QDir::Hidden).isEmpty());
}

void PrintTest::printDialogPrintsTheFile()
{
    // The dialog's answer: page 3 only, into a PDF file.
    const QString out = m_dir.filePath("dialog.pdf");
    int maxPage = 0;
    QString title;
    KyModal::setResponder([&](QDialog &dialog) {
        auto *print = qobject_cast<QPrintDialog *>(&dialog);
        if (!print)
            return int(QDialog::Rejected);
        title = print->windowTitle();
        maxPage = print->maxPage();
        print->printer()->setOutputFormat(QPrinter::PdfFormat);
        print->printer()->setOutputFileName(out);
        print->printer()->setPrintRange(QPrinter::PageRange);
        print->printer()->setFromTo(3, 3);
        // A modest resolution keeps each page quick to draw.
        print->printer()->setResolution(150);
        return int(QDialog::Accepted);
    });
    // A file URL as QML hands it over.
    KyFileHelper::instance()->printPDF(QUrl::fromLocalFile(m_source).toString());
    KyModal::setResponder({});
    QCOMPARE(title, QStringLiteral("打印PDF"));
    QCOMPARE(maxPage, 3);
    QCOMPARE(KyFileHelper::instance()->printFilePath(), m_source);
    QCOMPARE(OutsideTools::pageCount(out), 1);
    const QRect box = darkBox(out, 1);
    QVERIFY(box.height() > box.width());
}

void PrintTest::cancelledDialogPrintsNothing()
{
    int asked = 0;
    KyModal::setResponder([&](QDialog &) {
        ++asked;
        return int(QDialog::Rejected);
    });
    KyFileHelper::instance()->printPDF(m_source);
    KyModal::setResponder({});
    QCOMPARE(asked, 1);
    QCOMPARE(KyFileHelper::instance()->printFilePath(), m_source);
}

void PrintTest::refusedFilesSayWhy()
{
    const QString locked = m_dir.filePath("locked.pdf");
    QVERIFY(PdfFixtures::encrypt(m_source, locked, "open", "owner", 256, true));
    ModalRecorder boxes;
    KyFileHelper::instance()->printPDF(locked);
    KyFileHelper::instance()->printPDF(m_dir.filePath("missing.pdf"));
    KyFileHelper::instance()->previewAndPrintPDF(locked);
    // No print dialog was shown: only the three refusals.
    QCOMPARE(boxes.texts(), QStringList({"暂不支持打印加密文件", "无法读取该文件，无法打印", "暂不支持打印加密文件"}));
    boxes.clear();
    KyFileHelper::instance()->printPDF(QString());
    QVERIFY(boxes.texts().isEmpty());
}

void PrintTest::openEncryptedFilePrintsWithItsPassword()
{
    const QString locked = m_dir.filePath("locked.pdf");
    QVERIFY(QFile::exists(locked));
    const QUrl url = QUrl::fromLocalFile(locked);
    KyDocument *doc = KyMupdfManager::instance()->addDocument(url);
    QVERIFY(doc);
    QVERIFY(doc->openDocument(url, QStringLiteral("open")) > 0);
    const QString out = m_dir.filePath("unlocked print.pdf");
    KyModal::setResponder([&](QDialog &dialog) {
        auto *print = qobject_cast<QPrintDialog *>(&dialog);
        if (!print)
            return int(QDialog::Rejected);
        print->printer()->setOutputFormat(QPrinter::PdfFormat);
        print->printer()->setOutputFileName(out);
        print->printer()->setResolution(150);
        return int(QDialog::Accepted);
    });
    KyFileHelper::instance()->printPDF(locked);
    KyModal::setResponder({});
    KyMupdfManager::instance()->closeDocument(url);
    QCOMPARE(OutsideTools::pageCount(out), 3);
    QVERIFY(!darkBox(out, 2).isEmpty());
}

void PrintTest::jobPaintsOffTheGuiThread()
{
    QPrinter printer(QPrinter::HighResolution);
    pdfPrinter(printer, "job.pdf");
    KyPrintJob job(&printer, m_source, QString());
    QList<int> told;
    bool offTheGuiThread = true;
    connect(&job, &KyPrintJob::progressed, this, [&](int done, int total) {
        told << done << total;
    });
    connect(
        &job, &KyPrintJob::progressed, this,
        [&] { offTheGuiThread = offTheGuiThread && QThread::currentThread() != qApp->thread(); },
        Qt::DirectConnection);
    QSignalSpy finished(&job, &KyPrintJob::finished);
    job.start();
    QVERIFY(finished.wait(60000));
    QVERIFY(offTheGuiThread);
    QCOMPARE(finished.first().first().toInt(), 3);
    QVERIFY(job.isFinished());
    // Each page, then the hand-over.
    QCOMPARE(told, QList<int>({ 0, 3, 1, 3, 2, 3, 3, 3 }));
    QCOMPARE(OutsideTools::pageCount(printer.outputFileName()), 3);
}

namespace {
// Records the label of the print window each time it is painted.
class PaintedLabels : public QObject
{
public:
    QStringList texts;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            auto *label = qobject_cast<QLabel *>(watched);
            auto *window = label ? qobject_cast<QProgressDialog *>(label->window()) : nullptr;
            if (window && window->objectName() == QLatin1String("printWindow")
                && (texts.isEmpty() || texts.last() != label->text()))
                texts << label->text();
        }
        return false;
    }
};
} // namespace

void PrintTest::printThroughTheWindow(const QString &out, QStringList *texts, QStringList *painted)
{
    KyModal::setResponder([&](QDialog &dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(&dialog)) {
            texts->append(box->text());
            return int(QMessageBox::Ok);
        }
        auto *print = qobject_cast<QPrintDialog *>(&dialog);
        if (!print)
            return int(QDialog::Rejected);
        print->printer()->setOutputFormat(QPrinter::PdfFormat);
        print->printer()->setOutputFileName(out);
        // A modest resolution keeps each page quick to draw.
        print->printer()->setResolution(150);
        return int(QDialog::Accepted);
    });
    PaintedLabels labels;
    qApp->installEventFilter(&labels);
    KyFileHelper::instance()->printPDF(m_source);
    qApp->removeEventFilter(&labels);
    KyModal::setResponder({});
    *painted = labels.texts;
}

void PrintTest::printWindowShowsPagesDoneAndSaysWhenHandedOver()
{
    const QString out = m_dir.filePath("through the window.pdf");
    QStringList texts;
    QStringList painted;
    printThroughTheWindow(out, &texts, &painted);
    // The window was painted while the pages were drawn, and said how many were done.
    const QStringList progress = painted.filter(QRegularExpression(QStringLiteral("已完成 \\d / 3 页")));
    QVERIFY2(!progress.isEmpty(), qPrintable(painted.join(" | ")));
    QCOMPARE(texts, QStringList({ QStringLiteral("已打印到文件 %1（共 3 页）").arg(out) }));
    QCOMPARE(OutsideTools::pageCount(out), 3);
    // And it is gone.
    for (QWidget *widget : QApplication::topLevelWidgets())
        QVERIFY(!(widget->objectName() == QLatin1String("printWindow") && widget->isVisible()));
}

void PrintTest::printWindowSaysWhenThePrinterFails()
{
    QStringList texts;
    QStringList painted;
    const QString out = m_dir.filePath("no such folder/out.pdf");
    printThroughTheWindow(out, &texts, &painted);
    QCOMPARE(texts, QStringList({ QStringLiteral("无法写入文件 %1").arg(out) }));
}

QUILLO_TEST_MAIN(PrintTest)
#include "tst_print.moc"
