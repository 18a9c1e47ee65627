#include "quillotest.h"

#include "kyappsettings.h"
#include "kydocument.h"
#include "kymupdfmanager.h"
#include "kyusermodel.h"
#include "mainwindowharness.h"
#include "mainwindowtab.h"
#include "modalrecorder.h"
#include "quickitems.h"
#include "screengrab.h"

#include <QDebug>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

// Draws the page-operation windows over a real document and checks that each
// was drawn: crop, rotate, delete, insert a file, insert a blank page,
// compress and compress while busy. With QUILLO_SCREENSHOT_DIR set, the images
// are kept there as PNGs (scripts/screenshots.sh runs this under a virtual X
// server).
class PageOpsScreensTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void cropWindow();
    void rotateWindow();
    void deleteWindow();
    void insertFileWindow();
    void blankPageWindow();
    void compressWindow();
    void readerFollowsARotation();
    void readerWhilePagesAreDeleted();
    void readerWhileACopyIsCompressed();

private:
    QQuickWindow *open(const char *function, const QVariant &argument = QVariant());
    // A file of eight pages made in the folder under the name and opened in a
    // tab of its own, its pages drawn; its document, or null.
    KyDocument *openEightPages(const QString &name);

    QTemporaryDir m_dir;
    MainWindowHarness *m_harness = nullptr;
    QObject *m_window = nullptr;
    KyDocument *m_doc = nullptr;
    QObject *m_ops = nullptr;
    QPointer<QQuickWindow> m_open;
    QString m_manual;
};

void PageOpsScreensTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_manual = ScreenGrab::copyManual(m_dir.path());
    QVERIFY(!m_manual.isEmpty());
    QVERIFY(QFile::copy(QStringLiteral(QUILLO_SOURCE_DIR "/samples/sample.pdf"), m_dir.filePath("附件 合同.pdf")));
    m_harness = new MainWindowHarness;
    QVERIFY(m_harness->loadMainWindow(KyMupdfManager::instance()));
    m_window = m_harness->engine()->rootObjects().constLast();
    m_doc = MainWindowTab::open(m_window, m_manual);
    QVERIFY(m_doc && m_doc->isOpened());
    m_doc->setCurrentPage(qMin(2, m_doc->getPageCount() - 1));
    KyAppSettings::instance()->user()->setToken(QStringLiteral("screenshot-token"));

    QQmlComponent component(m_harness->engine(), QUrl("qrc:/qml/KyPageOperations.qml"));
    m_ops = component.createWithInitialProperties({ { "document", QVariant::fromValue(m_doc) },
                                                    { "hostWindow", QVariant::fromValue(m_window) },
                                                    { "reportsFailures", false } });
    QVERIFY2(m_ops, qPrintable(component.errorString()));
    QTest::qWait(1000); // the tab renders its first pages
}

void PageOpsScreensTest::cleanupTestCase()
{
    delete m_ops;
    // The tab's views finish loading before the engine goes.
    QTest::qWait(500);
    delete m_harness;
}

void PageOpsScreensTest::cleanup()
{
    delete m_open;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QQuickWindow *PageOpsScreensTest::open(const char *function, const QVariant &argument)
{
    QVariant window;
    if (argument.isValid())
        QMetaObject::invokeMethod(m_ops, function, Q_RETURN_ARG(QVariant, window), Q_ARG(QVariant, argument));
    else
        QMetaObject::invokeMethod(m_ops, function, Q_RETURN_ARG(QVariant, window));
    m_open = qobject_cast<QQuickWindow *>(window.value<QObject *>());
    if (!m_open || !QTest::qWaitForWindowExposed(m_open, QuilloTest::kPatientWaitMs))
        return nullptr;
    return m_open;
}

void PageOpsScreensTest::cropWindow()
{
    QQuickWindow *window = open("openCrop", QVariant::fromValue<QObject *>(nullptr));
    QVERIFY(window);
    QVERIFY(ScreenGrab::looksDrawn(ScreenGrab::grab(window, "pageops-1-crop", 500)));
}

void PageOpsScreensTest::rotateWindow()
{
    QQuickWindow *window = open("openRotate");
    QVERIFY(window);
    QVERIFY(ScreenGrab::looksDrawn(ScreenGrab::grab(window, "pageops-2-rotate", 500)));
}

void PageOpsScreensTest::deleteWindow()
{
    QQuickWindow *window = open("openDelete");
    QVERIFY(window);
    window->setProperty("deleteDirectPage", false);
    QVERIFY(ScreenGrab::looksDrawn(ScreenGrab::grab(window, "pageops-3-delete", 500)));
}

void PageOpsScreensTest::insertFileWindow()
{
    QQuickWindow *window = open("openInsertFile", m_dir.filePath("附件 合同.pdf"));
    QVERIFY(window);
    QVERIFY(ScreenGrab::looksDrawn(ScreenGrab::grab(window, "pageops-4-insert-file", 500)));
}

void PageOpsScreensTest::blankPageWindow()
{
    QQuickWindow *window = open("openBlankPage");
    QVERIFY(window);
    QuickItems::find(window->contentItem(), "sizeBox")->setProperty("currentIndex", 1);
    QVERIFY(ScreenGrab::looksDrawn(ScreenGrab::grab(window, "pageops-5-blank-page", 500)));
}

void PageOpsScreensTest::compressWindow()
{
    QQuickWindow *window = open("openCompress");
    QVERIFY(window);
    QVERIFY(ScreenGrab::looksDrawn(ScreenGrab::grab(window, "pageops-6-compress", 500)));
    window->setProperty("busy", true);
    QVERIFY(ScreenGrab::looksDrawn(ScreenGrab::grab(window, "pageops-7-compress-busy", 500)));
    window->setProperty("busy", false);
}

KyDocument *PageOpsScreensTest::openEightPages(const QString &name)
{
    const QString path = m_dir.filePath(name);
    if (!QuilloTest::makePdf(path, 8)) {
        qWarning() << "no file of eight pages made at" << path;
        return nullptr;
    }
    KyDocument *doc = MainWindowTab::open(m_window, path);
    if (!doc || !doc->isOpened()) {
        qWarning() << "the tab of" << path << "holds no open document";
        return nullptr;
    }
    QTest::qWait(800);
    return doc;
}

// The tab after its first page was turned: the page view and the thumbnail
// panel show the page on its side.
void PageOpsScreensTest::readerFollowsARotation()
{
    ModalRecorder boxes; // the save after the change reports what it could not do
    auto *window = qobject_cast<QQuickWindow *>(m_window);
    QVERIFY(window);
    m_doc->setShowThumbnail(true);
    const QSizeF upright = m_doc->getPageSize(0);
    m_doc->updatePageRotate(0, 0, 0, -90);
    QCOMPARE(m_doc->getPageSize(0), upright.transposed());
    QTest::qWait(1500);
    QQuickItem *row = QuickItems::find(window->contentItem(), "thumbRow0");
    QVERIFY(row);
    QTRY_VERIFY(row->height() < row->width());
    QVERIFY(ScreenGrab::looksDrawn(ScreenGrab::grab(window, "pageops-8-reader-after-rotation", 500)));
}

// The tab while pages are deleted: a strip along the bottom of the page view
// says what is being done, drawn as soon as the deletion begins.
void PageOpsScreensTest::readerWhilePagesAreDeleted()
{
    ModalRecorder boxes;
    auto *window = qobject_cast<QQuickWindow *>(m_window);
    QVERIFY(window);
    // A document of its own, in a tab of its own.
    KyDocument *doc = openEightPages(QStringLiteral("八页.pdf"));
    QVERIFY(doc);
    bool drawn = false;
    bool seen = false;
    const QMetaObject::Connection watch = connect(doc, &KyDocument::pageOperationRunningChanged, this, [&] {
        if (seen || !doc->isPageOperationRunning())
            return;
        seen = true;
        QQuickItem *text = QuickItems::find(window->contentItem(), "pageOperationText");
        drawn = text && text->isVisible() && !text->property("text").toString().isEmpty()
            && ScreenGrab::looksDrawn(ScreenGrab::grab(window, "pageops-9-reader-deleting-pages", 0));
    });
    doc->deletePage(2, 3);
    disconnect(watch);
    QVERIFY(seen);
    QVERIFY(drawn);
}

// The tab while its compressed copy is written: a strip along the bottom of
// the page view says so, drawn as soon as the copy begins; the window stays
// usable meanwhile.
void PageOpsScreensTest::readerWhileACopyIsCompressed()
{
    ModalRecorder boxes; // the box that says how the copy went
    auto *window = qobject_cast<QQuickWindow *>(m_window);
    QVERIFY(window);
    KyDocument *doc = openEightPages(QStringLiteral("压缩.pdf"));
    QVERIFY(doc);
    bool drawn = false;
    bool seen = false;
    const QMetaObject::Connection watch = connect(doc, &KyDocument::compressingChanged, this, [&] {
        if (seen || !doc->isCompressing())
            return;
        seen = true;
        QQuickItem *strip = QuickItems::find(window->contentItem(), "compressProgress");
        QQuickItem *text = strip ? QuickItems::find(strip, "busyStripText") : nullptr;
        drawn = text && text->isVisible() && text->property("text").toString() == QStringLiteral("正在压缩文件，生成缩小大小的副本…")
            && ScreenGrab::looksDrawn(ScreenGrab::grab(window, "pageops-10-reader-compressing", 0));
    });
    QVERIFY(doc->compressDocLater(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("压缩 副本.pdf"))), 0.5));
    disconnect(watch);
    QVERIFY(seen);
    QVERIFY(drawn);
    QTRY_VERIFY_WITH_TIMEOUT(!doc->isCompressing(), 60000);
    // The strip goes with the copy.
    QTRY_VERIFY(!QuickItems::find(window->contentItem(), "compressProgress"));
}

QUILLO_TEST_MAIN(PageOpsScreensTest)
#include "tst_qmlscreens_pageops.moc"
