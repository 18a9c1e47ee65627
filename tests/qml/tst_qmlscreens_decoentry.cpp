#include "quillotest.h"

#include "decorationentry.h"
#include "kydocument.h"
#include "kymupdfmanager.h"
#include "kywatermarkmodel.h"
#include "mainwindowharness.h"
#include "mainwindowtab.h"
#include "screengrab.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

// A watermark added the way a user adds it, on a real document: the edit bar
// open over the pages, the watermark window it opens with its live preview,
// and the document once the watermark is confirmed. With QUILLO_SCREENSHOT_DIR
// set, the images are kept there as PNGs (scripts/screenshots.sh).
class DecorationEntryScreensTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void editBarOverARealDocument();
    void watermarkWindowFromTheEditBar();
    void documentAfterConfirming();

private:
    QTemporaryDir m_dir;
    MainWindowHarness *m_harness = nullptr;
    QQuickWindow *m_window = nullptr;
    KyDocument *m_doc = nullptr;
    QQuickWindow *m_dialog = nullptr;
};

void DecorationEntryScreensTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString copy = ScreenGrab::copyManual(m_dir.path());
    QVERIFY(!copy.isEmpty());
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    m_harness = new MainWindowHarness;
    QVERIFY(m_harness->loadMainWindow(KyMupdfManager::instance()));
    m_window = qobject_cast<QQuickWindow *>(m_harness->engine()->rootObjects().constLast());
    QVERIFY(m_window);
    m_window->resize(1400, 900);
    m_doc = MainWindowTab::open(m_window, copy);
    QVERIFY(m_doc && m_doc->isOpened());
    QTest::qWait(1000); // the tab renders its first pages
}

void DecorationEntryScreensTest::cleanupTestCase()
{
    if (m_dialog)
        m_dialog->close();
    QTest::qWait(300);
    delete m_harness;
}

void DecorationEntryScreensTest::editBarOverARealDocument()
{
    QQuickItem *bar = DecorationEntry::showEditBar(m_window, m_doc);
    QVERIFY(bar);
    QVERIFY(DecorationEntry::find(m_window, QStringLiteral("waterTool"))->isVisible());
    QVERIFY(ScreenGrab::looksDrawn(ScreenGrab::grab(m_window, "decoentry-1-edit-bar", 800)));
}

void DecorationEntryScreensTest::watermarkWindowFromTheEditBar()
{
    QVERIFY(DecorationEntry::clickTool(m_window, m_doc, QStringLiteral("waterTool")));
    m_dialog = DecorationEntry::waitForWindow();
    QVERIFY(m_dialog);
    QCOMPARE(m_dialog->title(), QStringLiteral("水印设置"));
    // A red text at 45 degrees, half transparent, from the window's own controls.
    DecorationEntry::click(DecorationEntry::find(m_dialog, QStringLiteral("colorButton")));
    QQuickItem *red = nullptr;
    QTRY_VERIFY((red = DecorationEntry::find(m_dialog, QStringLiteral("swatchFF0000"))) && red->isVisible());
    QVERIFY(ScreenGrab::looksDrawn(ScreenGrab::grab(m_dialog, "decoentry-2-watermark-colour-menu", 400)));
    DecorationEntry::click(red);
    QTest::keyClick(m_dialog, Qt::Key_Escape); // the colour menu closes
    DecorationEntry::find(m_dialog, QStringLiteral("angleBox"))->setProperty("value", 45);
    DecorationEntry::find(m_dialog, QStringLiteral("opacityBox"))->setProperty("value", 40);
    QVERIFY(DecorationEntry::typeInto(m_dialog, QStringLiteral("textField"), QStringLiteral("QUILLO 机密")));
    QTRY_VERIFY(m_doc->haveWaterMark());
    QCOMPARE(m_doc->waterMarkModel()->fontColor().toUpper(), QStringLiteral("#FF0000"));
    QVERIFY(ScreenGrab::looksDrawn(ScreenGrab::grab(m_dialog, "decoentry-3-watermark-window", 1000)));
}

void DecorationEntryScreensTest::documentAfterConfirming()
{
    QVERIFY(m_dialog);
    DecorationEntry::click(DecorationEntry::find(m_dialog, QStringLiteral("okButton")));
    QTRY_VERIFY(DecorationEntry::openWindows().isEmpty());
    m_dialog = nullptr;
    // The pages are stamped beside the window; the window's recording ends
    // with the stamping.
    QTRY_VERIFY(!m_doc->decorationEditOpen());
    QVERIFY(m_doc->haveWaterMark());
    QVERIFY(ScreenGrab::looksDrawn(ScreenGrab::grab(m_window, "decoentry-4-after-confirm", 1500)));
}

QUILLO_TEST_MAIN(DecorationEntryScreensTest)
#include "tst_qmlscreens_decoentry.moc"
