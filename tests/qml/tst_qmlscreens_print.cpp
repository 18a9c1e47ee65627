#include "quillotest.h"

#include "dialogtyping.h"
#include "heavypagepdf.h"
#include "mainwindowfixture.h"
#include "outsidetools.h"
#include "printdialogtyping.h"
#include "screengrab.h"

#include <QMessageBox>
#include <QProgressDialog>
#include <QQuickWindow>
#include <QTemporaryDir>

// Draws printing as a user meets it and checks that each view was drawn:
// Ctrl+P in the main window opens the print dialog (the file printer chosen,
// a name typed), its Print button starts the job, whose print window says how
// many pages are done while the pages are drawn, and a box says where the
// file went. Pages that take seconds each at the printer's resolution keep
// the print window up long enough to be seen. With QUILLO_SCREENSHOT_DIR set,
// the images are kept there as PNGs (scripts/screenshots.sh runs this under a
// virtual X server).
class PrintScreensTest : public MainWindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void printing();

private:
    QTemporaryDir m_dir;
};

void PrintScreensTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    startMainWindow(QSize(1280, 860));
}

void PrintScreensTest::cleanupTestCase()
{
    closeTabs();
    stopMainWindow();
}

void PrintScreensTest::printing()
{
    const QString path = m_dir.filePath(QStringLiteral("heavy.pdf"));
    QVERIFY(HeavyPagePdf::make(path, 2));
    QVERIFY(open(path));
    const QString out = m_dir.filePath(QStringLiteral("printed.pdf"));

    QImage dialogShot;
    QImage progressShot;
    QString progressText;
    QImage finishedShot;
    QString finishedText;
    DialogTyping::onNextModal("QPrintDialog", [&](QWidget *dialog) {
        PrintDialogTyping::chooseFile(dialog, out);
        dialogShot = ScreenGrab::grabWidget(dialog, QStringLiteral("print-1-dialog"));
        // The print window once the first page is done, the second being drawn.
        DialogTyping::onNextModal("QProgressDialog", [&](QWidget *window) {
            auto *progress = qobject_cast<QProgressDialog *>(window);
            QVERIFY(progress);
            QVERIFY(QTest::qWaitFor([progress] { return progress->value() >= 1; }, 120000));
            progressText = progress->labelText();
            progressShot = ScreenGrab::grabWidget(progress, QStringLiteral("print-2-printing"), 100);
            // Armed once the print window was seen: a watch that fires lets
            // the boxes after it answer themselves until the next is armed.
            DialogTyping::onNextModal(
                "QMessageBox",
                [&](QWidget *box) {
                    finishedText = qobject_cast<QMessageBox *>(box)->text();
                    finishedShot = ScreenGrab::grabWidget(box, QStringLiteral("print-3-finished"));
                    QVERIFY(DialogTyping::clickButton(box, QStringLiteral("确定")));
                },
                nullptr, 240000);
        });
        QVERIFY(DialogTyping::clickButton(dialog, QStringLiteral("打印")));
    });
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window, QuilloTest::kPatientWaitMs));
    QTest::keyClick(m_window, Qt::Key_P, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!finishedText.isEmpty(), 250000);

    QVERIFY(ScreenGrab::looksDrawn(dialogShot));
    QVERIFY(ScreenGrab::looksDrawn(progressShot));
    QCOMPARE(progressText, QStringLiteral("正在打印：已完成 1 / 2 页"));
    QVERIFY(ScreenGrab::looksDrawn(finishedShot));
    QCOMPARE(finishedText, QStringLiteral("已打印到文件 %1（共 2 页）").arg(out));
    QCOMPARE(OutsideTools::pageCount(out), 2);
}

QUILLO_TEST_MAIN(PrintScreensTest)
#include "tst_qmlscreens_print.moc"
