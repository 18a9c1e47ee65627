/*
 * Sets up a test identity, a local timestamp server and the main window once, then grabs two
 * states of the signing page in the preferences. Identity and server address are stored before the
 * main window is loaded. Both tests reach the page through openSigningPage and close the
 * preferences when they are done. The server has to keep running throughout, because the first
 * test has the page contact it.
 */
#include "quillotest.h"

#include "kymupdfmanager.h"
#include "kysigningidentity.h"
#include "kytsasettings.h"
#include "mainwindowharness.h"
#include "quickitems.h"
#include "screengrab.h"
#include "testpki.h"
#include "tsaserver.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <memory>

// Draws the preferences' "签名" page as a user leaves it: a chosen identity
// file with its subject, issuer and validity, the loopback authority's address
// tested successfully; and the password box a chosen file asks for. With
// QUILLO_SCREENSHOT_DIR set the images are kept (scripts/screenshots.sh).
class SigningSetupScreensTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void signingPageFilledIn();
    void passwordBox();

private:
    QQuickWindow *openSigningPage();
    static QQuickItem *find(QQuickWindow *window, const char *name)
    {
        return QuickItems::find(window->contentItem(), QString::fromLatin1(name));
    }

    // Holds the PKI files. Members are destroyed in reverse order, so the server below is gone
    // before this folder is removed.
    QTemporaryDir m_dir;
    TestPki m_pki;
    std::unique_ptr<TsaServer> m_tsa;
    // Owned here and deleted in cleanupTestCase, while the server and the PKI files still exist.
    MainWindowHarness *m_harness = nullptr;
    QQuickWindow *m_window = nullptr;
};

void SigningSetupScreensTest::initTestCase()
{
    // Drops values inherited from the environment, so that the address stored below is the only
    // one this test supplies.
    qunsetenv("QUILLO_TSA_HOST");
    qunsetenv("QUILLO_TSA_PORT");
    QString error;
    QVERIFY2(m_pki.make(m_dir.filePath("pki"), &error), qPrintable(error));
    m_tsa = std::make_unique<TsaServer>(QStringLiteral("ok"), m_pki.dir);
    QVERIFY(m_tsa->port() > 0);
    QVERIFY(KySigningIdentity::useFile(m_pki.signerP12, m_pki.password));
    // The port is read from the running server, so this has to follow its start.
    KyTsaSettings::store(QStringLiteral("127.0.0.1"), m_tsa->port(), QStringLiteral("/Timestamp/rfctime.do"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.1.0"));
    m_harness = new MainWindowHarness;
    QVERIFY(m_harness->loadMainWindow(KyMupdfManager::instance()));
    // The root object loaded last is taken to be the main window.
    m_window = qobject_cast<QQuickWindow *>(m_harness->engine()->rootObjects().constLast());
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window, QuilloTest::kPatientWaitMs));
}

void SigningSetupScreensTest::cleanupTestCase()
{
    delete m_harness;
}

// Opens the preferences through the menu bar and selects the page with index 1. Returns null when
// there is no such window or it is not exposed in time, so callers check the result before using
// it.
QQuickWindow *SigningSetupScreensTest::openSigningPage()
{
    QObject *menuBar = m_window->property("menuBar").value<QObject *>();
    QMetaObject::invokeMethod(menuBar, "showPreferencesInfo");
    auto *preferences = menuBar->property("preferencesWindow").value<QQuickWindow *>();
    if (!preferences || !QTest::qWaitForWindowExposed(preferences, QuilloTest::kPatientWaitMs))
        return nullptr;
    QMetaObject::invokeMethod(preferences, "select", Q_ARG(QVariant, 1));
    return preferences;
}

void SigningSetupScreensTest::signingPageFilledIn()
{
    QQuickWindow *preferences = openSigningPage();
    QVERIFY(preferences);
    QQuickItem *name = find(preferences, "identityName");
    QVERIFY(name);
    QTRY_VERIFY(name->isVisible());
    QVERIFY(name->property("subTitle").toString().contains(QStringLiteral("Quillo Test Signer")));
    QQuickItem *test = find(preferences, "tsaTestButton");
    QVERIFY(test);
    // Emits the button's signal instead of sending a mouse click, so the test does not depend on
    // where the button lies.
    QVERIFY(QMetaObject::invokeMethod(test, "clicked"));
    QQuickItem *report = find(preferences, "tsaMessage");
    // The authority's name appears only after the server has answered, hence a longer wait than
    // the usual five seconds.
    QTRY_VERIFY_WITH_TIMEOUT(report->property("text").toString().contains(QStringLiteral("Quillo Test TSA")), 15000);
    QVERIFY(ScreenGrab::looksDrawn(ScreenGrab::grab(preferences, "signing-1-preferences-filled-in")));
    preferences->close();
}

void SigningSetupScreensTest::passwordBox()
{
    QQuickWindow *preferences = openSigningPage();
    QVERIFY(preferences);
    QQuickItem *settings = find(preferences, "signingSettings");
    QVERIFY(settings);
    QObject *dialog = settings->property("passwordDialog").value<QObject *>();
    QVERIFY(dialog);
    // Stands in for choosing a file in a dialog: the page is told directly which file awaits its
    // password.
    settings->setProperty("pendingFile", m_pki.signerP12);
    QVERIFY(QMetaObject::invokeMethod(dialog, "open"));
    // In Qt Quick Controls a popup counts as opened only when its enter transition is over, so the
    // grab does not catch it half faded in.
    QTRY_VERIFY(dialog->property("opened").toBool());
    // The message is put in by the test. No password is entered or checked here; only the look of
    // the box with an error is covered.
    dialog->setProperty("errorText", QStringLiteral("证书密码不正确"));
    QVERIFY(ScreenGrab::looksDrawn(ScreenGrab::grab(preferences, "signing-2-identity-password")));
    preferences->close();
}

QUILLO_TEST_MAIN(SigningSetupScreensTest)
#include "tst_qmlscreens_signingsetup.moc"
