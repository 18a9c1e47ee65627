/*
 * Each test builds one QML view through the shared ServiceViews object, brings it to a known state
 * and grabs it, and fails if the image does not look drawn. QtTest calls init before and cleanup
 * after each test, so each starts signed out, with a service configured and no templates. Tests
 * that need an account or templates set them up before they create the view. Content that may
 * arrive late is waited for by polling a property, so that the grab does not catch an empty view.
 */
#include "quillotest.h"

#include "screengrab.h"
#include "serviceviews.h"

#include <QQuickItem>
#include <QQuickWindow>

// Draws the web-service views against the loopback fake service and checks
// that each was drawn: the sign-in window, the template manager with the
// service's templates, the signature editor with a typed preview and with an
// uploaded picture, the signature chooser popup, the update dialog, and the
// sign-in page with no service configured. With QUILLO_SCREENSHOT_DIR set the
// images are kept there (scripts/screenshots.sh).
class ServicesScreensTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void loginWindow();
    void loginWithoutService();
    void templateManager();
    void editorTyped();
    void editorUpload();
    void signatureChooser();
    void updateDialog();

private:
    void addTemplates();
    ServiceViews m_views;
    // The running test's view. The tests only assign it and cleanup deletes it, which also covers
    // a test that a failed check ended early. A new test should therefore store its view here
    // before its first check on it.
    QObject *m_object = nullptr;
};

void ServicesScreensTest::initTestCase()
{
    QVERIFY(m_views.start());
}

void ServicesScreensTest::init()
{
    // Needed before each test, since loginWithoutService turns the service off and leaves it so.
    m_views.configure(true);
    m_views.signOut();
    // The fake service outlives the single test. Without this, a second addTemplates would leave
    // ten templates and the checks for five would fail.
    m_views.service().templates.clear();
}

void ServicesScreensTest::cleanup()
{
    // Null when a test failed before it made a view, which delete accepts.
    delete m_object;
    m_object = nullptr;
    // Carries out the deleteLater calls still pending, for all objects, so that leftovers of this
    // view do not live on into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ServicesScreensTest::addTemplates()
{
    // Gives t1 to t5 pictures of different sizes, from 220 x 80 for the first to 300 x 80 for the
    // fifth, so that they can be told apart in the image.
    for (int i = 1; i <= 5; ++i)
        m_views.service().templates.append(
            { QStringLiteral("t%1").arg(i), i, FakeWebService::picturePng(200 + 20 * i, 80) });
}

void ServicesScreensTest::loginWindow()
{
    m_object = m_views.createView("KyCommonLogin.qml");
    auto *window = qobject_cast<QQuickWindow *>(m_object);
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window, QuilloTest::kPatientWaitMs));
    QVERIFY(ScreenGrab::looksDrawn(ScreenGrab::grab(window, "services-1-login")));
}

void ServicesScreensTest::loginWithoutService()
{
    // Undoes what init has just set up, and does so before the view exists, so that the view finds
    // no service from the start.
    m_views.configure(false);
    m_object = m_views.createView("KyCommonLogin.qml");
    auto *window = qobject_cast<QQuickWindow *>(m_object);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window, QuilloTest::kPatientWaitMs));
    QQuickItem *status = ServiceViews::find(window, "statusText");
    QVERIFY(status && status->isVisible());
    QCOMPARE(status->property("text").toString(), QStringLiteral("未配置服务"));
    QVERIFY(ScreenGrab::looksDrawn(ScreenGrab::grab(window, "services-2-login-no-service")));
}

void ServicesScreensTest::templateManager()
{
    m_views.signIn();
    addTemplates();
    // The manager is an item and needs a window to be drawn in. The alias on the root lets the
    // test reach it as a property.
    m_object = m_views.create(R"(
        import QtQuick
        import QtQuick.Window
        import KyPdf 1.0
        Window {
            width: 600; height: 540; visible: true; color: KyTheme.white
            property alias view: manager
            KySignManager { id: manager; anchors.fill: parent }
        })");
    QVERIFY(m_object);
    QObject *manager = m_object->property("view").value<QObject *>();
    // Polls until all five templates are listed; a grab before that could show an empty or partly
    // filled list.
    QTRY_COMPARE(manager->property("count").toInt(), 5);
    QVERIFY(ScreenGrab::looksDrawn(ScreenGrab::grab(m_object, "services-3-template-manager", 800)));
}

void ServicesScreensTest::editorTyped()
{
    m_views.signIn();
    m_object = m_views.createView("KyAddSign.qml");
    auto *window = qobject_cast<QQuickWindow *>(m_object);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window, QuilloTest::kPatientWaitMs));
    // The name is set as a property, not typed with keys, so the test asks for the preview itself
    // with the next call.
    ServiceViews::find(window, "typedField")->setProperty("text", QStringLiteral("张三丰"));
    QVERIFY(QMetaObject::invokeMethod(m_object, "previewTyped"));
    // The preview is ready when all four styles are there.
    QTRY_COMPARE(m_object->property("styles").toList().size(), 4);
    QVERIFY(ScreenGrab::looksDrawn(ScreenGrab::grab(window, "services-4-editor-typed", 500)));
}

void ServicesScreensTest::editorUpload()
{
    m_views.signIn();
    m_object = m_views.createView("KyAddSign.qml", { { "leftIndex", 2 }, { "forceSave", true } });
    auto *window = qobject_cast<QQuickWindow *>(m_object);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window, QuilloTest::kPatientWaitMs));
    // The view takes a file URL, so the generated picture is first written to the sandbox folder
    // as a real file.
    const QString picture = QuilloTest::sandboxDir() + "/upload.png";
    QImage image;
    QVERIFY(image.loadFromData(FakeWebService::picturePng(300, 120)));
    QVERIFY(image.save(picture));
    // Parameters of a QML function without declared types are QVariants to C++, so the URL has to
    // be passed as one for the call to match.
    QVERIFY(QMetaObject::invokeMethod(m_object, "uploadFile", Q_ARG(QVariant, QUrl::fromLocalFile(picture))));
    QTRY_VERIFY(!m_object->property("currentImage").toString().isEmpty());
    QVERIFY(ScreenGrab::looksDrawn(ScreenGrab::grab(window, "services-5-editor-upload", 500)));
}

void ServicesScreensTest::signatureChooser()
{
    m_views.signIn();
    addTemplates();
    m_object = m_views.create(R"(
        import QtQuick
        import QtQuick.Window
        import KyPdf 1.0
        Window {
            width: 680; height: 320; visible: true; color: KyTheme.background
            property alias popup: chooser
            KySelectSignView { id: chooser; x: 60; y: 50 }
        })");
    QVERIFY(m_object);
    QObject *popup = m_object->property("popup").value<QObject *>();
    // The popup has to be opened by hand: showing the window around it does not do so.
    QVERIFY(QMetaObject::invokeMethod(popup, "open"));
    QQuickItem *list = ServiceViews::find(m_object, "templateList");
    QTRY_COMPARE(list->property("count").toInt(), 5);
    QVERIFY(ScreenGrab::looksDrawn(ScreenGrab::grab(m_object, "services-6-signature-chooser", 800)));
}

void ServicesScreensTest::updateDialog()
{
    // Version, file path and release notes are given here directly, so the dialog can be shown
    // without looking for an update or fetching one.
    m_object = m_views.create(R"(
        import QtQuick
        import QtQuick.Window
        import KyPdf 1.0
        Window {
            width: 760; height: 420; visible: true; color: KyTheme.background
            property alias dialog: update
            KyUpdateDialog { id: update; version: "111"; filePath: "/home/user/.local/share/Quillo/update/Quillo-Setup_1.1.1.run" }
            Component.onCompleted: KyUpdateManager.content = "1. 签名模板可以排序。\n2. 修复了大文件保存变慢的问题。\n3. 更新安装包需通过签名校验。"
        })");
    QVERIFY(m_object);
    QObject *dialog = m_object->property("dialog").value<QObject *>();
    QVERIFY(QMetaObject::invokeMethod(dialog, "open"));
    QTRY_VERIFY(dialog->property("visible").toBool());
    // No signing key is configured here: the dialog shows where the file is.
    QQuickItem *manual = ServiceViews::find(m_object, "manualText");
    QVERIFY(manual && manual->isVisible());
    QVERIFY(ScreenGrab::looksDrawn(ScreenGrab::grab(m_object, "services-7-update-dialog", 500)));
}

QUILLO_TEST_MAIN(ServicesScreensTest)
#include "tst_qmlscreens_services.moc"
