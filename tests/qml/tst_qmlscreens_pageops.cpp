#include "quillotest.h"

#include "kyappsettings.h"
#include "kydocument.h"
#include "kymupdfmanager.h"
#include "kypdfthumbnailprovider.h"
#include "kyusermodel.h"
#include "mainwindowharness.h"
#include "modalrecorder.h"
#include "quickitems.h"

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

private:
    QQuickWindow *open(const char *function, const QVariant &argument = QVariant());
    QImage grab(QQuickWindow *window, const QString &name);
    static bool looksDrawn(const QImage &image);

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
    // A real manual when the screenshot script provides one, else the sample.
    QString source = qEnvironmentVariable("QUILLO_SCREENSHOT_OUTLINE_PDF");
    if (source.isEmpty() || !QFile::exists(source))
        source = QStringLiteral(QUILLO_SOURCE_DIR "/samples/sample.pdf");
    m_manual = m_dir.filePath("用户手册.pdf");
    QVERIFY(QFile::copy(source, m_manual));
    QVERIFY(QFile::copy(QStringLiteral(QUILLO_SOURCE_DIR "/samples/sample.pdf"), m_dir.filePath("附件 合同.pdf")));
    m_harness = new MainWindowHarness;
    m_harness->engine()->addImageProvider("pdfthumb", new KyPdfThumbnailProvider);
    QVERIFY(m_harness->loadMainWindow(KyMupdfManager::instance()));
    m_window = m_harness->engine()->rootObjects().constLast();
    QMetaObject::invokeMethod(m_window, "preOpenFile", Q_ARG(QVariant, QVariant(QStringList{ m_manual })));
    m_doc = KyMupdfManager::instance()->getDocWithFileUrl(QUrl::fromLocalFile(m_manual));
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
    if (!m_open || !QTest::qWaitForWindowExposed(m_open))
        return nullptr;
    return m_open;
}

QImage PageOpsScreensTest::grab(QQuickWindow *window, const QString &name)
{
    QTest::qWait(500); // previews render off the GUI thread
    const QImage image = window->grabWindow();
    const QString folder = qEnvironmentVariable("QUILLO_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        image.save(QDir(folder).filePath(name + ".png"));
    }
    return image;
}

bool PageOpsScreensTest::looksDrawn(const QImage &image)
{
    if (image.isNull())
        return false;
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 5) {
        for (int x = 0; x < image.width(); x += 5)
            colours.insert(image.pixel(x, y));
    }
    return colours.size() > 3;
}

void PageOpsScreensTest::cropWindow()
{
    QQuickWindow *window = open("openCrop", QVariant::fromValue<QObject *>(nullptr));
    QVERIFY(window);
    QVERIFY(looksDrawn(grab(window, "pageops-1-crop")));
}

void PageOpsScreensTest::rotateWindow()
{
    QQuickWindow *window = open("openRotate");
    QVERIFY(window);
    QVERIFY(looksDrawn(grab(window, "pageops-2-rotate")));
}

void PageOpsScreensTest::deleteWindow()
{
    QQuickWindow *window = open("openDelete");
    QVERIFY(window);
    window->setProperty("deleteDirectPage", false);
    QVERIFY(looksDrawn(grab(window, "pageops-3-delete")));
}

void PageOpsScreensTest::insertFileWindow()
{
    QQuickWindow *window = open("openInsertFile", m_dir.filePath("附件 合同.pdf"));
    QVERIFY(window);
    QVERIFY(looksDrawn(grab(window, "pageops-4-insert-file")));
}

void PageOpsScreensTest::blankPageWindow()
{
    QQuickWindow *window = open("openBlankPage");
    QVERIFY(window);
    QuickItems::find(window->contentItem(), "sizeBox")->setProperty("currentIndex", 1);
    QVERIFY(looksDrawn(grab(window, "pageops-5-blank-page")));
}

void PageOpsScreensTest::compressWindow()
{
    QQuickWindow *window = open("openCompress");
    QVERIFY(window);
    QVERIFY(looksDrawn(grab(window, "pageops-6-compress")));
    window->setProperty("busy", true);
    QVERIFY(looksDrawn(grab(window, "pageops-7-compress-busy")));
    window->setProperty("busy", false);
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
    QVERIFY(looksDrawn(grab(window, "pageops-8-reader-after-rotation")));
}

QUILLO_TEST_MAIN(PageOpsScreensTest)
#include "tst_qmlscreens_pageops.moc"
