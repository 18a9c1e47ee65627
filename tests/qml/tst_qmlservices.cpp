/*
 * Creates QML views on a shared engine, calls their methods and signals from C++, and checks both
 * what the view shows and which requests reached the fake web service. One ServiceViews object
 * serves the whole run, so init() restores the configuration, signs out and resets the service's
 * answers, while cleanup() deletes the view a test left in m_object. Tests set up the service and
 * the sign-in state before creating a view, because a view can act on them as soon as it exists.
 * Answers arrive through the event loop, so results are awaited with QTRY macros or signal spies,
 * and fixed waits serve to show that nothing more is sent.
 */
#include "quillotest.h"

#include "kyappsettings.h"
#include "kycredentialstore.h"
#include "mainwindowharness.h"
#include "fakedocuments.h"
#include "kyfilehelper.h"
#include "serviceviews.h"

#include <QDirIterator>
#include <QQmlApplicationEngine>
#include <QImage>
#include <QImageReader>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrlQuery>

// The sign-in page, the signature editor and the template list, driven
// against the loopback fake service as a user would drive them.
class QmlServicesTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these four by name: the first and last run once around the whole class, init()
    // and cleanup() around each test and each data row.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void signInThroughTheBrowserPage();
    void pollingEndsWhenTheAttemptExpires();
    void pollingEndsOnCode1012();
    void pollingEndsWhenThePageCloses();
    void withoutServiceTheLoginSaysSoAndSendsNothing();
    void loginWindowGoesOnOnceSignedIn();

    // Qt Test pairs the two by the _data suffix and runs typedStyles() once for each row.
    void typedStyles_data();
    void typedStyles();
    void failedTemplateInsertKeepsTheWindowOpen();
    void uploadWithoutServiceUsesThePictureAsItIs();
    void phoneSignatureArrivesAfterTheScan();

    void templateListFromTheService();
    void templateManagerReordersAndDeletes();
    void mainWindowOffersTheUpdateInOneDialog();

private:
    // Creates a window holding a KyLogin, keeps the window in m_object and returns the KyLogin, or
    // null if creation failed.
    QObject *loginHost();

    // Has to stay declared before m_views: members are destroyed in reverse order, so the engine
    // goes first and the window never sees a dead document manager.
    FakeDocumentManager m_docs; // outlives the main window of the views' engine
    ServiceViews m_views;
    QTemporaryDir m_dir;
    // Root object of the running test, owned here and deleted by cleanup(); null between tests.
    QObject *m_object = nullptr;
    // Path of a 200 x 80 PNG inside m_dir, written once and shared by the upload tests.
    QString m_picture;
};

void QmlServicesTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_views.start());
    m_picture = m_dir.filePath("signature.png");
    QImage picture;
    QVERIFY(picture.loadFromData(FakeWebService::picturePng(200, 80)));
    QVERIFY(picture.save(m_picture));
}

// Restores the shared state a previous test may have changed, such as a service switched off or an
// attempt length of 0.04 minutes. Anything a test changes that is not put back here stays in force
// for the tests after it.
void QmlServicesTest::init()
{
    m_views.configure(true);
    m_views.signOut();
    m_views.opened.clear();
    m_views.service().clearRequests();
    m_views.service().clearScenarios();
    m_views.service().templates.clear();
    m_views.service().loginPollsBeforeToken = 0;
    m_views.service().loginExpireMin = 5;
}

void QmlServicesTest::cleanup()
{
    // Runs even when a test failed halfway, so a view is not carried into the next test. Deleting
    // a null m_object does nothing.
    delete m_object;
    m_object = nullptr;
    // Deleting the view can leave deleteLater() calls pending. They are carried out now, for all
    // receivers, so that no leftover object lives on into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void QmlServicesTest::cleanupTestCase()
{
    m_views.signOut();
}

QObject *QmlServicesTest::loginHost()
{
    // The one-second poll interval is what the waits in the login tests are measured against: 2200
    // or 2300 ms cover two further polls. The alias makes the inner item reachable as a property
    // of the window.
    m_object = m_views.create(R"(
        import QtQuick
        import QtQuick.Window
        Window {
            width: 800; height: 472; visible: true
            property alias view: login
            KyLogin { id: login; anchors.fill: parent; pollInterval: 1000 }
        })");
    return m_object ? m_object->property("view").value<QObject *>() : nullptr;
}

void QmlServicesTest::signInThroughTheBrowserPage()
{
    m_views.service().loginPollsBeforeToken = 1;
    // The address has its own "?", "=" and "&" on purpose, to show that it is escaped when it
    // becomes a parameter of the page address.
    m_views.service().loginInfo = QJsonObject{ { "redirect_url", "https://cb.example/r?a=1&b=2" } };
    QObject *login = loginHost();
    QVERIFY(login);
    QSignalSpy success(login, SIGNAL(loginSuccess()));
    QVERIFY(QMetaObject::invokeMethod(login, "startLogin"));
    QTRY_COMPARE(m_views.opened.size(), 1);

    const QUrl page(m_views.opened.constFirst());
    // The query is left out here because it carries a state that the test cannot know beforehand;
    // its parts are checked one by one below.
    QCOMPARE(page.toString(QUrl::RemoveQuery), m_views.service().url("/static/varnel/login/qrcode.html"));
    const QUrlQuery query(page);
    const QString state = query.queryItemValue("state");
    QVERIFY2(state.size() >= 22, qPrintable(state));
    QCOMPARE(m_views.service().requestsTo("/wechat/login").constFirst().form().value("state"), state);
    // Compared in encoded form, since decoding would hide a missing escape: a bare "&b=2" would
    // count as a parameter of the page itself. The closing "&" shows that the value ends there and
    // another parameter follows.
    QVERIFY(page.query(QUrl::FullyEncoded).contains("redirect_uri=https%3A%2F%2Fcb.example%2Fr%3Fa%3D1%26b%3D2&"));

    // wait() only notices a signal emitted after it was called. The checks since the page opened
    // do not run the event loop, so the signal cannot slip by between them.
    QVERIFY(success.wait(8000));
    const QString token = m_views.service().loginToken;
    QCOMPARE(KyAppSettings::instance()->user()->token(), token);
    // The token is in place when the signal fires, but the name comes with a separate profile
    // request and may arrive later, hence the retry.
    QTRY_COMPARE(KyAppSettings::instance()->user()->username(), QStringLiteral("张三"));
    QCOMPARE(KyCredentialStore::instance()->read("account-token"), token);
    // Polls carried the same state; the profile request carried the token.
    for (const auto &poll : m_views.service().requestsTo("/wechat/code/scan"))
        QCOMPARE(poll.form().value("state"), state);
    QCOMPARE(m_views.service().requestsTo("/userInfo").constLast().header("token"), token.toUtf8());

    // The token is in no settings file.
    KyAppSettings::instance()->store().sync();
    QDirIterator files(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), QDir::Files,
                       QDirIterator::Subdirectories);
    // Counts the files examined, because a loop over an empty directory would pass without having
    // checked anything.
    int read = 0;
    while (files.hasNext()) {
        QFile file(files.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(!file.readAll().contains(token.toUtf8()), qPrintable(file.fileName()));
        ++read;
    }
    QVERIFY(read > 0);
}

void QmlServicesTest::pollingEndsWhenTheAttemptExpires()
{
    m_views.service().loginPollsBeforeToken = 1000;
    m_views.service().loginExpireMin = 0.04; // 2.4 seconds
    QObject *login = loginHost();
    QVERIFY(QMetaObject::invokeMethod(login, "startLogin"));
    // The text says that the login has expired and must be started again. The 8 seconds leave
    // ample room beyond the 2.4 second attempt.
    QTRY_COMPARE_WITH_TIMEOUT(login->property("statusText").toString(), QStringLiteral("登录已过期，请重新登录"), 8000);
    const int polls = m_views.service().requestsTo("/wechat/code/scan").size();
    // With one poll a second, 2.4 seconds hold about two polls; a range is accepted because timers
    // on a busy machine may shift by one.
    QVERIFY(polls >= 1 && polls <= 3);
    // Longer than two intervals, so a timer still running would raise the count.
    QTest::qWait(2200);
    QCOMPARE(m_views.service().requestsTo("/wechat/code/scan").size(), polls);
    QVERIFY(KyAppSettings::instance()->user()->token().isEmpty());
}

void QmlServicesTest::pollingEndsOnCode1012()
{
    // The scenario is set before the login starts, so the very first poll gets this answer and the
    // count must stay at one.
    m_views.service().setScenario("/wechat/code/scan", FakeWebService::Scenario::Code1012);
    QObject *login = loginHost();
    QVERIFY(QMetaObject::invokeMethod(login, "startLogin"));
    QTRY_COMPARE_WITH_TIMEOUT(m_views.service().requestsTo("/wechat/code/scan").size(), 1, 5000);
    QTest::qWait(2300);
    QCOMPARE(m_views.service().requestsTo("/wechat/code/scan").size(), 1);
    // The page shows the same text as for an attempt that ran out of time.
    QCOMPARE(login->property("statusText").toString(), QStringLiteral("登录已过期，请重新登录"));
}

void QmlServicesTest::pollingEndsWhenThePageCloses()
{
    // Keeps the token out of reach, so that only closing the page can end the polling.
    m_views.service().loginPollsBeforeToken = 1000;
    QObject *login = loginHost();
    QVERIFY(QMetaObject::invokeMethod(login, "startLogin"));
    QTRY_VERIFY_WITH_TIMEOUT(m_views.service().requestsTo("/wechat/code/scan").size() >= 1, 5000);
    QVERIFY(QMetaObject::invokeMethod(login, "destroyTimer"));
    // Lets a poll already on its way reach the service before the count is taken; otherwise it
    // would look like a poll sent after closing.
    QTest::qWait(300);
    const int polls = m_views.service().requestsTo("/wechat/code/scan").size();
    QTest::qWait(2300);
    QCOMPARE(m_views.service().requestsTo("/wechat/code/scan").size(), polls);
    // A closed page starts no new attempt either.
    QVERIFY(QMetaObject::invokeMethod(login, "startLogin"));
    QTest::qWait(200);
    // The single request is the one from the first startLogin() above.
    QCOMPARE(m_views.service().requestsTo("/wechat/login").size(), 1);
}

void QmlServicesTest::withoutServiceTheLoginSaysSoAndSendsNothing()
{
    // Comes before the page is created, because the text and the button are checked right after
    // creation, without waiting.
    m_views.configure(false);
    QObject *login = loginHost();
    QCOMPARE(login->property("statusText").toString(), QStringLiteral("未配置服务"));
    QQuickItem *button = ServiceViews::find(m_object, "loginButton");
    QVERIFY(button);
    QVERIFY(!button->isEnabled());
    // Called directly, past the disabled button, to show that startLogin() itself refuses to go on
    // without a service.
    QVERIFY(QMetaObject::invokeMethod(login, "startLogin"));
    // Gives a request sent by mistake time to arrive; checked at once, the empty list would prove
    // little.
    QTest::qWait(300);
    QVERIFY(m_views.service().requests().isEmpty());
    QVERIFY(m_views.opened.isEmpty());
}

void QmlServicesTest::loginWindowGoesOnOnceSignedIn()
{
    m_object = m_views.createView("KyCommonLogin.qml");
    QVERIFY(m_object);
    auto *window = qobject_cast<QQuickWindow *>(m_object);
    window->show();
    QQuickItem *next = ServiceViews::find(m_object, "nextButton");
    QVERIFY(next && !next->isEnabled());
    QSignalSpy success(m_object, SIGNAL(loginSuccess()));
    QObject *login = ServiceViews::find(m_object, "kyLogin");
    // Set before the login starts, so that the token arrives well within the 8 seconds allowed
    // below.
    login->setProperty("pollInterval", 1000);
    QVERIFY(QMetaObject::invokeMethod(login, "startLogin"));
    QTRY_VERIFY_WITH_TIMEOUT(next->isEnabled(), 8000);
    QVERIFY(ServiceViews::find(m_object, "successText")->isVisible());
    // Signing in only enables the button and shows the success text. The window's own loginSuccess
    // waits for the click, which also hides the window.
    QCOMPARE(success.size(), 0);
    // Emits the button's signal directly, so no mouse position matters. It would also fire on a
    // disabled button, which is why isEnabled() is checked first.
    QMetaObject::invokeMethod(next, "clicked");
    QCOMPARE(success.size(), 1);
    QVERIFY(!window->isVisible());
}

void QmlServicesTest::typedStyles_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("styles");
    // The number of styles depends on the text: five Chinese characters give 2, three give 4, and
    // two Latin letters give 2.
    QTest::newRow("five Chinese characters") << QStringLiteral("张三四五六") << 2;
    QTest::newRow("two Latin letters") << "ab" << 2;
    QTest::newRow("three Chinese characters") << QStringLiteral("张三丰") << 4;
}

void QmlServicesTest::typedStyles()
{
    QFETCH(QString, text);
    QFETCH(int, styles);
    m_views.signIn();
    m_object = m_views.createView("KyAddSign.qml");
    QVERIFY(m_object);
    QQuickItem *field = ServiceViews::find(m_object, "typedField");
    field->setProperty("text", text);
    QVERIFY(QMetaObject::invokeMethod(m_object, "previewTyped"));
    QTRY_COMPARE(m_object->property("styles").toList().size(), styles);
    QTRY_VERIFY(m_object->property("currentImage").toString().startsWith("data:image/png;base64,"));
    // Compares the text as the service decoded it, so Chinese characters must survive the form
    // encoding.
    QCOMPARE(m_views.service().requestsTo("/text/signTmpl").constLast().form().value("text"), text);
}

void QmlServicesTest::failedTemplateInsertKeepsTheWindowOpen()
{
    m_views.signIn();
    // The tests use leftIndex 2 for an uploaded picture and 1 for a signature from the phone.
    m_object = m_views.createView("KyAddSign.qml", { { "leftIndex", 2 } });
    auto *window = qobject_cast<QQuickWindow *>(m_object);
    QVERIFY(window);
    window->show();
    QSignalSpy inserted(m_object, SIGNAL(insertSign(bool, QString)));
    QVERIFY(QMetaObject::invokeMethod(m_object, "uploadFile", Q_ARG(QVariant, QUrl::fromLocalFile(m_picture))));
    QTRY_VERIFY(m_object->property("currentImage").toString().startsWith("data:image/png;base64,"));
    QVERIFY(!m_views.service().requestsTo("/bgRemoveImg").constFirst().form().value("imgBase64").isEmpty());

    // Set only after the upload has succeeded, so that saving the template is the one step that
    // fails.
    m_views.service().setScenario("/signTmpl", FakeWebService::Scenario::Http500);
    QVERIFY(QMetaObject::invokeMethod(m_object, "confirm"));
    // The error text is read as soon as busy is false, so this wait depends on confirm() raising
    // busy before it returns.
    QTRY_VERIFY(!m_object->property("busy").toBool());
    QVERIFY(m_object->property("errorText").toString().startsWith(QStringLiteral("签名模板保存失败")));
    QVERIFY(window->isVisible());
    QCOMPARE(inserted.size(), 0);
    // The picture must survive the failure, since the second confirm() below runs without another
    // upload.
    QVERIFY(!m_object->property("currentImage").toString().isEmpty());

    // Once the service answers again the same picture is kept and placed.
    m_views.service().clearScenarios();
    QVERIFY(QMetaObject::invokeMethod(m_object, "confirm"));
    QTRY_COMPARE(inserted.size(), 1);
    // The flag is true for a picture saved as a template; the upload without a service reports
    // false.
    QCOMPARE(inserted.constFirst().at(0).toBool(), true);
    const QString local = KyFileHelper::instance()->getLocalPath(inserted.constFirst().at(1).toString());
    // format() is empty for a missing or unreadable file, so this also proves that the picture was
    // written.
    QCOMPARE(QImageReader(local).format(), QByteArray("png"));
    // Exactly one template: the failed attempt left none behind and the second stored it once.
    QCOMPARE(m_views.service().templates.size(), 1);
    QVERIFY(!window->isVisible());
}

void QmlServicesTest::uploadWithoutServiceUsesThePictureAsItIs()
{
    m_views.configure(false);
    m_object = m_views.createView("KyAddSign.qml", { { "leftIndex", 2 } });
    QSignalSpy inserted(m_object, SIGNAL(insertSign(bool, QString)));
    QVERIFY(QMetaObject::invokeMethod(m_object, "uploadFile", Q_ARG(QVariant, QUrl::fromLocalFile(m_picture))));
    // Checked without a retry: with no service to ask, the picture is there when uploadFile()
    // returns, and confirm() likewise emits its signal before returning.
    QVERIFY(m_object->property("currentImage").toString().startsWith("data:image/png;base64,"));
    QVERIFY(QMetaObject::invokeMethod(m_object, "confirm"));
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(inserted.constFirst().at(0).toBool(), false);
    // The size matches the file written in initTestCase(), so the picture was neither cropped nor
    // scaled.
    QCOMPARE(QImage(KyFileHelper::instance()->getLocalPath(inserted.constFirst().at(1).toString())).size(),
             QSize(200, 80));
    QVERIFY(m_views.service().requests().isEmpty());
}

void QmlServicesTest::phoneSignatureArrivesAfterTheScan()
{
    m_views.signIn();
    m_views.service().scanPollsBeforeSignature = 2;
    // Creating the view with this index is enough to start the scan; the test calls no method for
    // it. The poll count must therefore be set beforehand.
    m_object = m_views.createView("KyAddSign.qml", { { "leftIndex", 1 } });
    QTRY_VERIFY(m_object->property("currentImage").toString().startsWith("data:image/png;base64,"));
    QCOMPARE(m_views.service().requestsTo("/scancode").size(), 1);
    const QString path = "/api/scancode/message/" + m_views.service().scanId;
    int polls = 0;
    for (const auto &request : m_views.service().requests())
        polls += request.path == path ? 1 : 0;
    // Two polls without a signature and a third that brings it; a higher count would mean that
    // polling went on after the picture arrived.
    QCOMPARE(polls, 3);
    QVERIFY(!m_object->property("scanRunning").toBool());
}

// The object names of a list view's cells in order; empty names for cells not
// made yet.
static QStringList cellNames(QQuickItem *view)
{
    QStringList names;
    for (int i = 0; i < view->property("count").toInt(); ++i) {
        QQuickItem *cell = nullptr;
        // cell stays null when the view has not made that item, which gives an empty name instead
        // of a crash and lets a QTRY comparison try again.
        QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, cell), Q_ARG(int, i));
        names << (cell ? cell->objectName() : QString());
    }
    return names;
}

void QmlServicesTest::templateListFromTheService()
{
    m_views.signIn();
    // The sort values come out as 2, 4 and 6 % 5 = 1, so the expected order differs from both the
    // order of insertion and its reverse.
    for (int i = 1; i <= 3; ++i)
        m_views.service().templates.append({ QStringLiteral("t%1").arg(i), (i * 2) % 5, FakeWebService::picturePng() });
    m_object = m_views.create(R"(
        import QtQuick
        import QtQuick.Window
        Window {
            width: 700; height: 300; visible: true
            property alias popup: chooser
            KySelectSignView { id: chooser; x: 20; y: 20 }
        })");
    QVERIFY(m_object);
    QObject *popup = m_object->property("popup").value<QObject *>();
    QSignalSpy chosen(popup, SIGNAL(selectSign(QString)));
    QVERIFY(QMetaObject::invokeMethod(popup, "open"));
    QQuickItem *list = ServiceViews::find(m_object, "templateList");
    QVERIFY(list);
    QTRY_COMPARE(list->property("count").toInt(), 3);
    // Largest sort first: t2 (4), t1 (2), t3 (1). The cells are made once the
    // list lays itself out, which may come after the count on a busy machine.
    QTRY_COMPARE(cellNames(list), QStringList({ "template_t2", "template_t1", "template_t3" }));

    QVERIFY(QMetaObject::invokeMethod(popup, "choose", Q_ARG(QVariant, m_views.service().url("/img/t3.png")),
                                      Q_ARG(QVariant, "t3")));
    // The signal is awaited because the picture has to be fetched first; the file must exist by
    // the time the path is handed out.
    QTRY_COMPARE(chosen.size(), 1);
    QCOMPARE(chosen.constFirst().at(0).toString(), KyFileHelper::instance()->getSignTmplPath("t3"));
    QVERIFY(QFile::exists(KyFileHelper::instance()->getLocalPath(chosen.constFirst().at(0).toString())));

    // Signed out, the popup shows no templates and asks the service for none.
    // (The cells shown before may still be fetching their pictures, later on a
    // slow build: those are no question about templates.)
    m_views.signOut();
    // Forgets the earlier list request, which would otherwise be counted in the check below.
    m_views.service().clearRequests();
    QVERIFY(QMetaObject::invokeMethod(popup, "getSignTmpls"));
    // No retry here: the list must be empty as soon as getSignTmpls() returns.
    QCOMPARE(list->property("count").toInt(), 0);
    QTest::qWait(100);
    QVERIFY(m_views.service().requestsTo("/signTmpl").isEmpty());
}

void QmlServicesTest::templateManagerReordersAndDeletes()
{
    m_views.signIn();
    // Sort values equal the numbers, so with the largest first the rows start as t3, t2, t1.
    for (int i = 1; i <= 3; ++i)
        m_views.service().templates.append({ QStringLiteral("t%1").arg(i), i, FakeWebService::picturePng() });
    m_object = m_views.create(R"(
        import QtQuick
        import QtQuick.Window
        Window {
            width: 600; height: 560; visible: true
            property alias view: manager
            KySignManager { id: manager; anchors.fill: parent }
        })");
    QObject *manager = m_object->property("view").value<QObject *>();
    QVERIFY(QMetaObject::invokeMethod(manager, "getSignTmpls", Q_ARG(QVariant, true)));
    QTRY_COMPARE(manager->property("count").toInt(), 3);
    QQuickItem *rows = ServiceViews::find(m_object, "templateRows");
    auto orderOf = [rows] { return cellNames(rows); };
    // Listing, moving and deleting share one path and differ by method, so the last request with
    // the given method is picked. Without a match the result is an empty request, and the
    // comparison of its body fails.
    auto lastOf = [&](const QByteArray &method) {
        FakeWebService::Request found;
        for (const auto &request : m_views.service().requestsTo("/signTmpl")) {
            if (request.method == method)
                found = request;
        }
        return found;
    };
    QCOMPARE(orderOf(), QStringList({ "row_t3", "row_t2", "row_t1" }));
    // "下移" on the first row.
    QMetaObject::invokeMethod(ServiceViews::find(ServiceViews::find(m_object, "row_t3"), "downButton"), "clicked");
    QTRY_COMPARE(orderOf(), QStringList({ "row_t2", "row_t3", "row_t1" }));
    // The row order could change on the page alone; the request shows that the service was told as
    // well.
    QCOMPARE(lastOf("PUT").body, QByteArray("tmplId=t3&up=true"));
    // "删除" asks first; confirming deletes.
    QMetaObject::invokeMethod(ServiceViews::find(ServiceViews::find(m_object, "row_t1"), "deleteButton"), "clicked");
    QQuickItem *confirm = nullptr;
    // Looked up anew on each try, because the button may not exist until the dialog has been made,
    // and may exist before it is visible.
    QTRY_VERIFY((confirm = ServiceViews::find(m_object, "confirmButton")) && confirm->isVisible());
    QMetaObject::invokeMethod(confirm, "clicked");
    QTRY_COMPARE(orderOf(), QStringList({ "row_t2", "row_t3" }));
    QCOMPARE(lastOf("DELETE").body, QByteArray("tmplIds=t1"));
}

void QmlServicesTest::mainWindowOffersTheUpdateInOneDialog()
{
    m_views.service().version = QJsonObject{ { "version", 110 } };
    QVERIFY(m_views.harness()->loadMainWindow(&m_docs));
    QObject *window = m_views.harness()->engine()->rootObjects().constLast();
    // A new window asks for the newest version.
    QTRY_COMPARE(m_views.service().requestsTo("/version").size(), 1);

    // A small QML object fetches the update manager, so the test can reach it through its meta
    // object without a C++ header. Deleting the wrapper in cleanup() leaves the manager alone.
    m_object = m_views.create("import QtQuick\nimport KyPdf 1.0\nQtObject { property var manager: KyUpdateManager }");
    QObject *updates = m_object->property("manager").value<QObject *>();
    QVERIFY(updates);
    // Emits the signal by hand, offering version 111 without any download.
    QVERIFY(QMetaObject::invokeMethod(updates, "updateReady", Q_ARG(QString, "111"), Q_ARG(QString, "/tmp/a.run")));
    QObject *dialog = window->property("updateDialog").value<QObject *>();
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(dialog->property("version").toString(), QStringLiteral("111"));
    QMetaObject::invokeMethod(dialog, "close");
    QTRY_VERIFY(!dialog->property("visible").toBool());
    // A later offer opens the same dialog again.
    QVERIFY(QMetaObject::invokeMethod(updates, "updateReady", Q_ARG(QString, "112"), Q_ARG(QString, "/tmp/b.run")));
    // Comparing pointers shows that the dialog is reused, not replaced, while the file path below
    // shows that it took over the new offer.
    QCOMPARE(window->property("updateDialog").value<QObject *>(), dialog);
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(dialog->property("filePath").toString(), QStringLiteral("/tmp/b.run"));
    QMetaObject::invokeMethod(dialog, "close");
    // This window belongs to the harness's engine and not to m_object, so cleanup() does not
    // remove it; it is hidden here instead.
    window->setProperty("visible", false);
}

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included after
// it.
QUILLO_TEST_MAIN(QmlServicesTest)
#include "tst_qmlservices.moc"
