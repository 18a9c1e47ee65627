#include "quillotest.h"

#include "dialogtyping.h"
#include "failinghelper.h"
#include "heavypagepdf.h"
#include "formreader.h"
#include "kydocument.h"
#include "kyformmodel.h"
#include "kyheaderfootersetmodel.h"
#include "kymupdfmanager.h"
#include "kypdfhelper.h"
#include "kywatermarkmodel.h"
#include "logcapture.h"
#include "mainwindowfixture.h"
#include "outsidetools.h"
#include "printdialogtyping.h"
#include "quickitems.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrintDialog>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrl>

// Printing to a PDF file from the main window as a user does it: Ctrl+P, the
// print dialog's file printer and name, its Print button, and the box that
// says how the job ended; the file checked with poppler.
class QmlPrintTest : public MainWindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void heavyPagesPrintWhateverTheThumbnailLimits();
    void aPageThatCannotBeDrawnEndsTheJobWithoutAFile();
    void cancelStopsTheJobInTheMiddleOfAPage();
    void savedEditsArePrintedAsShown();
    void aFilledFormPrintsItsValues();

private:
    // Presses Ctrl+P, answers the save question with `saveAnswer` when one is
    // given (its text goes to m_question), prints to the file `out` through
    // the print dialog and answers the box that follows; the box's text, empty
    // when none came.
    QString printToFile(const QString &out, const QString &saveAnswer = QString());
    // In the print dialog: the file printer and the name typed, then its
    // Print button; the box after the job is answered and its text kept in
    // m_told.
    void printTo(QWidget *dialog, const QString &out);
    // The files a print left beside `out` on its way.
    QStringList partFiles(const QString &out) const;
    // The open document's form field of that name on the first page.
    KyFormModel *field(const QString &name, int index = 0) const;

    QTemporaryDir m_dir;
    QString m_question;
    QString m_told;
};

void QmlPrintTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    startMainWindow(QSize(1280, 860));
}

void QmlPrintTest::cleanup()
{
    // A test that failed before its dialogs came leaves their watches armed:
    // they would answer the next test's dialogs.
    DialogTyping::disarmAll();
    closeTabs();
}

void QmlPrintTest::cleanupTestCase()
{
    stopMainWindow();
}

void QmlPrintTest::printTo(QWidget *dialog, const QString &out)
{
    PrintDialogTyping::chooseFile(dialog, out);
    // The box that says how the job ended comes once the pages are drawn:
    // seconds each at the printer's resolution.
    DialogTyping::onNextModal(
        "QMessageBox",
        [this](QWidget *box) {
            m_told = qobject_cast<QMessageBox *>(box)->text();
            QVERIFY(DialogTyping::clickButton(box, QStringLiteral("确定")));
        },
        nullptr, 240000);
    QVERIFY(DialogTyping::clickButton(dialog, QStringLiteral("打印")));
}

QString QmlPrintTest::printToFile(const QString &out, const QString &saveAnswer)
{
    m_told.clear();
    m_question.clear();
    const auto printDialog = [this, out] {
        DialogTyping::onNextModal("QPrintDialog", [this, out](QWidget *dialog) { printTo(dialog, out); });
    };
    if (saveAnswer.isEmpty()) {
        printDialog();
    } else {
        DialogTyping::onNextModal("QMessageBox", [this, saveAnswer, printDialog](QWidget *box) {
            const auto *question = qobject_cast<QMessageBox *>(box);
            m_question = question->text().isEmpty() ? question->informativeText() : question->text();
            printDialog();
            QVERIFY(DialogTyping::clickButton(box, saveAnswer));
        });
    }
    QTest::keyClick(m_window, Qt::Key_P, Qt::ControlModifier);
    [this] { QTRY_VERIFY_WITH_TIMEOUT(!m_told.isEmpty(), 250000); }();
    return m_told;
}

QStringList QmlPrintTest::partFiles(const QString &out) const
{
    return QFileInfo(out).absoluteDir().entryList({QStringLiteral(".quillo-print-*")}, QDir::Files | QDir::Hidden);
}

KyFormModel *QmlPrintTest::field(const QString &name, int index) const
{
    int seen = 0;
    for (QObject *object : m_doc->getFormDataWithPage(0)) {
        auto *form = qobject_cast<KyFormModel *>(object);
        if (form && form->fieldName() == name && seen++ == index)
            return form;
    }
    return nullptr;
}

void QmlPrintTest::heavyPagesPrintWhateverTheThumbnailLimits()
{
    const QString path = m_dir.filePath(QStringLiteral("heavy.pdf"));
    QVERIFY(HeavyPagePdf::make(path, 2));
    QVERIFY(open(path));
    // Thumbnails of files from anywhere get far less time than one of these
    // pages takes at the printer's resolution; the print job is the user's own.
    const KyPdfHelper::Limits saved = KyPdfHelper::thumbnailLimits();
    const auto restore = qScopeGuard([saved] { KyPdfHelper::setThumbnailLimits(saved); });
    KyPdfHelper::setThumbnailLimits({200, 1});

    const QString out = m_dir.filePath(QStringLiteral("printed heavy.pdf"));
    const QString told = printToFile(out);
    // Where the file went, not a printer.
    QCOMPARE(told, QStringLiteral("已打印到文件 %1（共 2 页）").arg(out));
    QCOMPARE(OutsideTools::pageCount(out), 2);
    QVERIFY(OutsideTools::qpdfCheck(out));
    // Every page holds the dark picture, edge to edge of the printable area.
    for (int page = 1; page <= 2; ++page) {
        const QImage drawn = OutsideTools::renderPage(out, page, 36);
        QVERIFY(!drawn.isNull());
        const QPoint middle(drawn.width() / 2, drawn.height() / 2);
        QVERIFY2(qGray(drawn.pixel(middle)) < 160, qPrintable(QStringLiteral("page %1 blank").arg(page)));
    }
    QVERIFY(partFiles(out).isEmpty());
}

void QmlPrintTest::aPageThatCannotBeDrawnEndsTheJobWithoutAFile()
{
    const QString path = m_dir.filePath(QStringLiteral("three.pdf"));
    QVERIFY(QuilloTest::makePdf(path, 3));
    QVERIFY(open(path));
    FailingHelper helper(m_dir.path(), 1);
    QVERIFY(helper.isValid());

    const QString out = m_dir.filePath(QStringLiteral("printed three.pdf"));
    QCOMPARE(printToFile(out), QStringLiteral("第 2 页无法绘制，打印已取消，没有写入文件"));
    QVERIFY(!QFile::exists(out));
    QVERIFY(partFiles(out).isEmpty());
}

void QmlPrintTest::cancelStopsTheJobInTheMiddleOfAPage()
{
    const QString path = m_dir.filePath(QStringLiteral("heavy to cancel.pdf"));
    QVERIFY(HeavyPagePdf::make(path, 3));
    QVERIFY(open(path));
    const QString out = m_dir.filePath(QStringLiteral("cancelled.pdf"));
    // The print window's 取消, pressed while the first page is being drawn.
    QElapsedTimer sinceCancel;
    bool boxShown = false;
    LogCapture::install();
    const auto uninstall = qScopeGuard([] { LogCapture::uninstall(); });
    DialogTyping::onNextModal("QPrintDialog", [&](QWidget *dialog) {
        PrintDialogTyping::chooseFile(dialog, out);
        DialogTyping::onNextModal("QProgressDialog", [&](QWidget *window) {
            QCOMPARE(window->objectName(), QStringLiteral("printWindow"));
            // The window comes before the job has read the file's pages: the
            // cancel waits for the first page's drawing to begin.
            QTRY_VERIFY_WITH_TIMEOUT(LogCapture::text().contains(QStringLiteral("drawing page 1")), 60000);
            QTest::qWait(100);
            sinceCancel.start();
            QVERIFY(DialogTyping::clickButton(window, QStringLiteral("取消")));
            // Nothing more is said of a cancelled job.
            DialogTyping::onNextModal("QMessageBox", [](QWidget *box) { DialogTyping::clickButton(box, QString()); },
                                      &boxShown, 2000);
        });
        QVERIFY(DialogTyping::clickButton(dialog, QStringLiteral("打印")));
    });
    QTest::keyClick(m_window, Qt::Key_P, Qt::ControlModifier);
    QVERIFY(sinceCancel.isValid());
    // The key press returns once the job has ended: the page being drawn was
    // not waited for (one takes seconds), and no box says anything.
    QVERIFY2(sinceCancel.elapsed() < 3000, qPrintable(QString::number(sinceCancel.elapsed())));
    QVERIFY2(LogCapture::text().contains(QStringLiteral("cancelled while drawing page 1")),
             qPrintable(LogCapture::lines().filter(QStringLiteral("cancelled")).join(QLatin1Char('\n'))));
    QTest::qWait(2100);
    QVERIFY(!boxShown);
    QVERIFY(!QFile::exists(out));
    QVERIFY(partFiles(out).isEmpty());
}

void QmlPrintTest::savedEditsArePrintedAsShown()
{
    const QString path = m_dir.filePath(QStringLiteral("edited.pdf"));
    QVERIFY(QuilloTest::makePdf(path, 1));
    KyDocument *doc = open(path);
    QVERIFY(doc);
    // A header and a dark picture watermark, applied in the window, not saved.
    QImage mark(300, 300, QImage::Format_RGB32);
    mark.fill(QColor(20, 30, 60));
    const QString picture = m_dir.filePath(QStringLiteral("mark.png"));
    QVERIFY(mark.save(picture));
    KyWaterMarkModel *watermark = doc->waterMarkModel();
    watermark->setTextOrPic(2);
    watermark->setImagePath(picture);
    watermark->setOpacity(100);
    watermark->setScale(100);
    doc->updateWaterMarkToDocument(-1);
    doc->headerFooterSetModel()->setCenterHeaderText(QStringLiteral("HEADER HEADER HEADER"));
    doc->headerFooterSetModel()->setFontSize(24);
    doc->updateHeaderFooterToDocument();
    QVERIFY(KyMupdfManager::instance()->docHaveUnsavedData(QUrl::fromLocalFile(path)));

    const QString out = m_dir.filePath(QStringLiteral("printed edited.pdf"));
    QCOMPARE(printToFile(out, QStringLiteral("保存")), QStringLiteral("已打印到文件 %1（共 1 页）").arg(out));
    QCOMPARE(m_question, QStringLiteral("文档已修改, 是否保存？"));
    QVERIFY(!KyMupdfManager::instance()->docHaveUnsavedData(QUrl::fromLocalFile(path)));
    // The printed page shows what the window showed: the watermark in the
    // middle and the header at the top, on a page that was blank.
    const QImage printed = OutsideTools::renderPage(out, 1, 72);
    QVERIFY(!printed.isNull());
    QVERIFY(qGray(printed.pixel(printed.width() / 2, printed.height() / 2)) < 100);
    int headerInk = 0;
    for (int y = 0; y < printed.height() / 8; ++y) {
        for (int x = 0; x < printed.width(); ++x)
            headerInk += qGray(printed.pixel(x, y)) < 128 ? 1 : 0;
    }
    QVERIFY2(headerInk > 20, qPrintable(QString::number(headerInk)));
}

namespace {

// The dark pixels of a page drawn by pdftoppm, within box, and their bounding box.
int darkPixels(const QImage &page, const QRect &box, QRect *bounds = nullptr)
{
    int dark = 0;
    const QRect inside = box & page.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (qGray(page.pixel(x, y)) < 128) {
                ++dark;
                if (bounds)
                    *bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return dark;
}

} // namespace

// ReportLab's form filled in the window (a name typed, the box ticked, a city
// and a size chosen), saved, then printed to a file: every value is on the
// paper where the saved file shows it.
void QmlPrintTest::aFilledFormPrintsItsValues()
{
    const QString path = m_dir.filePath(QStringLiteral("filled form.pdf"));
    QVERIFY(QFile::copy(QuilloTest::fixture(QStringLiteral("reportlab-form.pdf")), path));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(open(path));
    // Zoomed out until the whole form is in view.
    for (int i = 0; i < 6 && m_doc->renderScale() > 1.2f; ++i) {
        const float scale = m_doc->renderScale();
        click(visibleItem(QStringLiteral("zoomOutBtn")));
        QTRY_VERIFY(m_doc->renderScale() < scale);
    }
    QQuickItem *area = nullptr;

    KyFormModel *name = field(QStringLiteral("name"));
    QVERIFY(name);
    QTRY_VERIFY((area = FormReader::fillArea(m_window->contentItem(), name)));
    click(area);
    QTRY_VERIFY(find("formFillEditor"));
    type(QStringLiteral("Zhang San Li"));
    QTRY_COMPARE(name->value(), QStringLiteral("Zhang San Li"));

    KyFormModel *box = field(QStringLiteral("agree"));
    QVERIFY(box);
    QTRY_VERIFY((area = FormReader::fillArea(m_window->contentItem(), box)));
    click(area);
    QTRY_COMPARE(box->isSelect(), 1);

    KyFormModel *city = field(QStringLiteral("city"));
    QVERIFY(city);
    QQuickItem *berlin = nullptr;
    QList<QQuickItem *> rows;
    QuickItems::collect(m_window->contentItem(), &rows);
    for (QQuickItem *row : rows) {
        if (row->objectName() == QLatin1String("formListBoxRow") && row->property("modelData") == QStringLiteral("Berlin"))
            berlin = row;
    }
    QVERIFY(berlin && berlin->isVisible());
    click(berlin);
    QTRY_COMPARE(city->selOpts(), QStringList{QStringLiteral("Berlin")});

    KyFormModel *size = field(QStringLiteral("size"));
    QVERIFY(size);
    QTRY_VERIFY((area = FormReader::fillArea(m_window->contentItem(), size)));
    click(area);
    QObject *menu = area->parentItem()->findChild<QObject *>(QStringLiteral("formFillComboMenu"));
    QVERIFY(menu);
    QTRY_VERIFY(menu->property("opened").toBool());
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(m_window, Qt::Key_Down);
    QTest::keyClick(m_window, Qt::Key_Return);
    QTRY_COMPARE(size->value(), QStringLiteral("L"));

    QTest::keyClick(m_window, Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(!m_doc->haveSignData());

    const QString out = m_dir.filePath(QStringLiteral("printed form.pdf"));
    QCOMPARE(printToFile(out), QStringLiteral("已打印到文件 %1（共 2 页）").arg(out));
    QVERIFY(OutsideTools::qpdfCheck(out));

    // The page on the paper, found by its ink: the form's title and frames
    // are the page's own, so they print whether or not the fields do.
    const QImage source = OutsideTools::renderPage(path, 1, 72);
    const QImage printed = OutsideTools::renderPage(out, 1, 72);
    QVERIFY(!source.isNull() && !printed.isNull());
    QRect sourceInk;
    QRect printedInk;
    darkPixels(source, source.rect(), &sourceInk);
    darkPixels(printed, printed.rect(), &printedInk);
    QVERIFY(!sourceInk.isEmpty() && !printedInk.isEmpty());
    const double scale = double(printedInk.width()) / sourceInk.width();
    const auto onPaper = [&](const QRect &field) {
        return QRectF(printedInk.x() + (field.x() - sourceInk.x()) * scale,
                      printedInk.y() + (field.y() - sourceInk.y()) * scale, field.width() * scale,
                      field.height() * scale)
            .toAlignedRect();
    };
    // Inside each field's frame, in points from the page's top-left corner.
    const QList<QPair<QString, QRect>> fields {
        {QStringLiteral("name"), QRect(163, 101, 244, 18)},
        {QStringLiteral("agree"), QRect(163, 151, 12, 12)},
        {QStringLiteral("city"), QRect(163, 245, 144, 74)},
        {QStringLiteral("size"), QRect(163, 351, 94, 18)},
    };
    for (const auto &[what, inside] : fields) {
        const int shown = darkPixels(source, inside);
        QVERIFY2(shown > 10, qPrintable(QStringLiteral("%1: %2 dark pixels shown").arg(what).arg(shown)));
        const int ink = darkPixels(printed, onPaper(inside));
        const double expected = shown * scale * scale;
        QVERIFY2(ink > expected / 2 && ink < expected * 2,
                 qPrintable(QStringLiteral("%1: %2 dark pixels printed, %3 expected").arg(what).arg(ink).arg(expected)));
    }
    QVERIFY(partFiles(out).isEmpty());
}

QUILLO_TEST_MAIN(QmlPrintTest)
#include "tst_qmlprint.moc"
