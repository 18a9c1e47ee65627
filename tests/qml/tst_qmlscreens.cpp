#include "quillotest.h"

#include "fakedocuments.h"
#include "kywindowmanager.h"
#include "mainwindowharness.h"

#include <QDir>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

// Draws the main states of the window and checks that each one was drawn: the
// home page, a document tab, the password prompt, the password dialog and two
// windows. With QUILLO_SCREENSHOT_DIR set, the images are kept there as PNGs
// (scripts/screenshots.sh runs this under a virtual X server).
class ScreensTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void homeState();
    void documentTab();
    void passwordPrompt();
    void passwordDialog();
    void twoWindows();

private:
    QImage grab(QObject *window, const QString &name);
    QObject *window(int index) const { return m_engine->rootObjects().value(index); }

    QTemporaryDir m_dir;
    FakeDocumentManager m_docs;
    MainWindowHarness *m_harness = nullptr;
    QQmlApplicationEngine *m_engine = nullptr;
    KyWindowManager *m_windows = nullptr;
    QString m_sample;
};

void ScreensTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_sample = m_dir.filePath("季度报告 2024.pdf");
    QVERIFY(QFile::copy(QStringLiteral(QUILLO_SOURCE_DIR "/samples/sample.pdf"), m_sample));
    m_harness = new MainWindowHarness;
    m_engine = m_harness->engine();
    m_windows = m_harness->windows();
    QVERIFY(m_harness->loadMainWindow(&m_docs));
}

void ScreensTest::cleanupTestCase()
{
    delete m_harness;
}

QImage ScreensTest::grab(QObject *window, const QString &name)
{
    auto *quick = qobject_cast<QQuickWindow *>(window);
    if (!quick)
        return {};
    QTest::qWait(300); // let images load and popups open
    const QImage image = quick->grabWindow();
    const QString folder = qEnvironmentVariable("QUILLO_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        image.save(QDir(folder).filePath(name + ".png"));
    }
    return image;
}

// The image holds more than one colour in its top bar and its body.
static bool looksDrawn(const QImage &image)
{
    if (image.isNull())
        return false;
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    }
    return colours.size() > 3;
}

void ScreensTest::homeState()
{
    const QImage image = grab(window(0), "1-home");
    QVERIFY(looksDrawn(image));
    QCOMPARE(image.size() / qobject_cast<QQuickWindow *>(window(0))->devicePixelRatio(), QSize(1420, 1000));
}

void ScreensTest::documentTab()
{
    QMetaObject::invokeMethod(window(0), "preOpenFile", Q_ARG(QVariant, QVariant(QStringList{ m_sample })));
    QCOMPARE(window(0)->property("title").toString(), QStringLiteral("季度报告 2024.pdf"));
    QVERIFY(looksDrawn(grab(window(0), "2-document")));
}

void ScreensTest::passwordPrompt()
{
    const QString locked = m_dir.filePath("合同.pdf");
    QVERIFY(QFile::copy(m_sample, locked));
    m_docs.document(locked)->fileOpenPassword = "secret";
    QMetaObject::invokeMethod(window(0), "preOpenFile", Q_ARG(QVariant, QVariant(QStringList{ locked })));
    QObject *dialog = window(0)->findChild<QObject *>("pwdDialog");
    QTRY_VERIFY(dialog->property("opened").toBool());
    QVERIFY(looksDrawn(grab(window(0), "3-password-prompt")));
    dialog->setProperty("text", "secret");
    QMetaObject::invokeMethod(dialog, "confirm");
    QTRY_VERIFY(!dialog->property("visible").toBool());
}

void ScreensTest::passwordDialog()
{
    FakeDocument *doc = m_docs.document(m_dir.filePath("合同.pdf"));
    QQmlComponent component(m_engine, QUrl("qrc:/qml/KyPasswordSetWindow.qml"));
    QScopedPointer<QObject> dialog(component.createWithInitialProperties(
        { { "transientParent", QVariant::fromValue(window(0)) },
          { "document", QVariant::fromValue<QObject *>(doc) } }));
    QVERIFY2(dialog, qPrintable(component.errorString()));
    auto *quick = qobject_cast<QQuickWindow *>(dialog.data());
    quick->show();
    QTRY_VERIFY(quick->isExposed());
    QVERIFY(looksDrawn(grab(dialog.data(), "4-password-dialog")));
}

void ScreensTest::twoWindows()
{
    m_windows->createNewWindow(QUrl::fromLocalFile(m_sample).toString());
    QCOMPARE(m_engine->rootObjects().size(), 2);
    QCOMPARE(window(1)->property("title").toString(), QStringLiteral("季度报告 2024.pdf:2"));
    m_windows->showToast(qobject_cast<QQuickWindow *>(window(1))->contentItem(), "密码设置",
                         "已设置查看文件密码。");
    QVERIFY(looksDrawn(grab(window(1), "5-second-window")));
}

QUILLO_TEST_MAIN(ScreensTest)
#include "tst_qmlscreens.moc"
