#include "quillotest.h"

#include "kyfilestoragemanager.h"
#include "kymupdfmanager.h"
#include "kytsasettings.h"
#include "mainwindowfixture.h"
#include "quickitems.h"
#include "realxserver.h"
#include "realxwindow.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUrl>

// The home page and the preferences on a desktop: the main window on a real
// X server with a window manager, the mouse and the keyboard of that server.
// The rows' check boxes add to the selection, which the open button opens;
// a timestamp address typed in the preferences is kept when the window is
// closed at once, and a refused one is said before it is dropped.
class TestQmlHomePrefsRealX : public MainWindowFixture
{
    Q_OBJECT

public:
    explicit TestQmlHomePrefsRealX(const RealXServer &x) : m_x(x) {}

private slots:
    void initTestCase();
    void cleanupTestCase();

    void rowBoxesAddToTheSelection();
    void typedTimestampAddressIsKeptAtClose();
    void refusedTimestampAddressIsSaidAtClose();

private:
    QObject *table() const;
    int selectedRows() const { return table()->property("indexArray").toList().size(); }
    int tabCount() const;
    // The preferences window opened through the menu bar, its 签名 page shown.
    QQuickWindow *openPreferences();
    // Replaces the text of the timestamp address field with the keyboard.
    void typeAddress(QQuickWindow *preferences, const QString &text);

    const RealXServer &m_x;
    QTemporaryDir m_dir;
    QStringList m_files;
};

void TestQmlHomePrefsRealX::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    KyFileStorageManager *records = KyFileStorageManager::instance();
    for (const char *name : { "first.pdf", "second.pdf", "third.pdf" }) {
        const QString path = m_dir.filePath(QString::fromLatin1(name));
        QVERIFY(QuilloTest::makePdf(path, 1));
        records->saveFileRecord(path, "", "", false, false, "", KyFileStorageManager::FileRecordTypeOpenFile);
        m_files << path;
    }
    startMainWindow();
    QVERIFY(RealXWindow::maximise(m_x, m_window));
}

void TestQmlHomePrefsRealX::cleanupTestCase()
{
    stopMainWindow();
}

QObject *TestQmlHomePrefsRealX::table() const
{
    return find("homeFileTable");
}

int TestQmlHomePrefsRealX::tabCount() const
{
    QObject *tabs = m_window->findChild<QObject *>(QStringLiteral("tabModel"));
    return tabs ? tabs->property("count").toInt() : -1;
}

// Three rows ticked one after another: each tick adds its row, the open
// button counts them, and a click on it opens all three in tabs.
void TestQmlHomePrefsRealX::rowBoxesAddToTheSelection()
{
    QTRY_VERIFY(table());
    QTRY_COMPARE(findAll("rowCheck").size(), 3);
    const int tabsBefore = tabCount();
    const QList<QQuickItem *> boxes = findAll("rowCheck");
    for (int i = 0; i < boxes.size(); ++i) {
        QVERIFY(RealXWindow::click(m_x, boxes.at(i)));
        QTRY_COMPARE(selectedRows(), i + 1);
    }
    QQuickItem *open = find("openButton");
    QVERIFY(open);
    QTRY_COMPARE(open->property("text").toString(), QStringLiteral("打开文件（3个已选定）"));

    // A tick taken back leaves the others.
    QVERIFY(RealXWindow::click(m_x, boxes.at(1)));
    QTRY_COMPARE(selectedRows(), 2);
    QTRY_COMPARE(open->property("text").toString(), QStringLiteral("打开文件（2个已选定）"));
    QVERIFY(RealXWindow::click(m_x, boxes.at(1)));
    QTRY_COMPARE(selectedRows(), 3);

    QVERIFY(RealXWindow::click(m_x, open));
    QTRY_COMPARE_WITH_TIMEOUT(tabCount(), tabsBefore + 3, 60000);
    for (const QString &path : m_files)
        QTRY_VERIFY_WITH_TIMEOUT(KyMupdfManager::instance()->getDocWithFileUrl(QUrl::fromLocalFile(path)), 60000);

    QObject *tabs = m_window->findChild<QObject *>(QStringLiteral("tabModel"));
    QMetaObject::invokeMethod(tabs, "clear");
    QMetaObject::invokeMethod(m_window, "updateSelection", Q_ARG(QVariant, 0));
    for (const QString &path : m_files)
        KyMupdfManager::instance()->closeDocument(QUrl::fromLocalFile(path));
    m_window->requestActivate();
}

QQuickWindow *TestQmlHomePrefsRealX::openPreferences()
{
    m_window->requestActivate();
    if (!QTest::qWaitForWindowActive(m_window, QuilloTest::kPatientWaitMs)
        || !RealXWindow::clickMenuEntry(m_x, m_window, QStringLiteral("Quillo"), QStringLiteral("首选项..."))) {
        qWarning() << "the preferences entry could not be chosen";
        return nullptr;
    }
    QObject *menuBar = m_window->property("menuBar").value<QObject *>();
    QQuickWindow *preferences = nullptr;
    if (!QTest::qWaitFor([&] {
            preferences = menuBar->property("preferencesWindow").value<QQuickWindow *>();
            return preferences && preferences->isActive();
        }, QuilloTest::kPatientWaitMs)) {
        qWarning() << "no active preferences window" << preferences;
        return nullptr;
    }
    QQuickItem *entry = nullptr;
    (void)QTest::qWaitFor([&] {
        entry = QuickItems::find(preferences->contentItem(), QStringLiteral("preferencesEntry1"));
        return entry && entry->isVisible() && entry->width() > 0;
    }, QuilloTest::kPatientWaitMs);
    // The window manager may still be placing the new window when the first
    // click comes: a person seeing the page not change clicks again.
    bool chosen = false;
    for (int attempt = 0; entry && attempt < 4 && !chosen; ++attempt) {
        RealXWindow::settled([preferences] { return preferences->frameGeometry(); });
        chosen = RealXWindow::click(m_x, entry)
                 && QTest::qWaitFor([&] { return preferences->property("leftIndex").toInt() == 1; }, 5000);
    }
    if (!chosen) {
        qWarning() << "the 签名 entry could not be chosen" << entry;
        return nullptr;
    }
    QQuickItem *field = nullptr;
    (void)QTest::qWaitFor([&] {
        field = QuickItems::find(preferences->contentItem(), QStringLiteral("tsaAddressField"));
        return field && field->isVisible() && field->width() > 0;
    }, 30000);
    if (!field || !field->isVisible())
        qWarning() << "the timestamp address field is not shown" << field << preferences->property("leftIndex");
    return field && field->isVisible() ? preferences : nullptr;
}

void TestQmlHomePrefsRealX::typeAddress(QQuickWindow *preferences, const QString &text)
{
    QQuickItem *field = QuickItems::find(preferences->contentItem(), QStringLiteral("tsaAddressField"));
    QVERIFY(field);
    QVERIFY(RealXWindow::click(m_x, field));
    QTRY_VERIFY(field->hasActiveFocus());
    QVERIFY(m_x.key(QStringLiteral("ctrl+a")));
    QVERIFY(m_x.key(QStringLiteral("BackSpace")));
    QTRY_COMPARE(field->property("text").toString(), QString());
    QVERIFY(m_x.type(text));
    QTRY_COMPARE(field->property("text").toString(), text);
}

// An address typed and the window closed by the window manager at once,
// without Return or 测试: the address is stored, and the window shows it
// when opened again.
void TestQmlHomePrefsRealX::typedTimestampAddressIsKeptAtClose()
{
    QPointer<QQuickWindow> preferences = openPreferences();
    QVERIFY(preferences);
    const QString address = QStringLiteral("http://127.0.0.1:3161/tsa");
    typeAddress(preferences, address);
    QVERIFY(m_x.key(QStringLiteral("alt+F4")));
    QTRY_VERIFY_WITH_TIMEOUT(!preferences || !preferences->isVisible(), 30000);
    QCOMPARE(KyTsaSettings::host(), QStringLiteral("127.0.0.1"));
    QCOMPARE(KyTsaSettings::port(), 3161);

    preferences = openPreferences();
    QVERIFY(preferences);
    QQuickItem *field = QuickItems::find(preferences->contentItem(), QStringLiteral("tsaAddressField"));
    QCOMPARE(field->property("text").toString(), address);
    QVERIFY(m_x.key(QStringLiteral("alt+F4")));
    QTRY_VERIFY_WITH_TIMEOUT(!preferences || !preferences->isVisible(), 30000);
}

// An address the program refuses, and the window closed: it stays open once
// with the reason; closed again, it goes and the stored address is as before.
void TestQmlHomePrefsRealX::refusedTimestampAddressIsSaidAtClose()
{
    const QString host = KyTsaSettings::host();
    const int port = KyTsaSettings::port();
    QPointer<QQuickWindow> preferences = openPreferences();
    QVERIFY(preferences);
    typeAddress(preferences, QStringLiteral("ftp://127.0.0.1/tsa"));
    QVERIFY(m_x.key(QStringLiteral("alt+F4")));
    QQuickItem *message = QuickItems::find(preferences->contentItem(), QStringLiteral("tsaMessage"));
    QVERIFY(message);
    QTRY_VERIFY_WITH_TIMEOUT(message->isVisible() && !message->property("text").toString().isEmpty(), 30000);
    QVERIFY(preferences->isVisible());
    QCOMPARE(KyTsaSettings::host(), host);

    QVERIFY(m_x.key(QStringLiteral("alt+F4")));
    QTRY_VERIFY_WITH_TIMEOUT(!preferences || !preferences->isVisible(), 30000);
    QCOMPARE(KyTsaSettings::host(), host);
    QCOMPARE(KyTsaSettings::port(), port);
}

QUILLO_REALX_TEST_MAIN(TestQmlHomePrefsRealX)
#include "tst_qmlhomeprefsrealx.moc"
