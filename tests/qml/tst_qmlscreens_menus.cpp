/*
 * Drives a single main window, loaded once with a copied document open in a tab, and reaches the
 * menus, the preferences and the about window through its menuBar property. A view passes when its
 * image satisfies ScreenGrab::looksDrawn and when state such as opened, leftIndex or the page
 * count agrees. The account in KyAppSettings is shared by the tests, so the one that fills it
 * clears it again before the signed-out state is checked. The print preview is examined from a
 * KyModal responder, installed just before the call that raises the dialog and removed after it.
 */
#include "quillotest.h"

#include "kyappsettings.h"
#include "kydocument.h"
#include "kyfilehelper.h"
#include "kymodal.h"
#include "kymupdfmanager.h"
#include "kyusermodel.h"
#include "mainwindowharness.h"
#include "mainwindowtab.h"
#include "screengrab.h"

#include <QDir>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

// Draws the menu bar's views over a real document and checks that each was
// drawn: every top-level menu opened, the preferences on both pages, the
// about window and the print preview. With QUILLO_SCREENSHOT_DIR set, the
// images are kept there as PNGs (scripts/screenshots.sh runs this under a
// virtual X server).
class MenusScreensTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void menusOpened_data();
    void menusOpened();
    void preferencesPages();
    void preferencesWithoutAService();
    void aboutWindow();
    void printPreview();

private:
    // Looked up afresh on each call; a missing property gives null, so the invoked functions do
    // not run and their results stay empty.
    QObject *menuBar() const { return m_window->property("menuBar").value<QObject *>(); }
    static void keep(const QImage &image, const QString &name);

    QTemporaryDir m_dir;
    // Owned here and deleted in cleanupTestCase. m_window belongs to the harness's engine and must
    // not be used after that.
    MainWindowHarness *m_harness = nullptr;
    QQuickWindow *m_window = nullptr;
    QString m_manual;
};

void MenusScreensTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The version start-up gives the program.
    QCoreApplication::setApplicationVersion(QStringLiteral("1.1.0"));
    m_manual = ScreenGrab::copyManual(m_dir.path());
    QVERIFY(!m_manual.isEmpty());
    m_harness = new MainWindowHarness;
    QVERIFY(m_harness->loadMainWindow(KyMupdfManager::instance()));
    // The load check above has to pass first, since constLast needs a non-empty list. The cast
    // gives null if the root object is not a window.
    m_window = qobject_cast<QQuickWindow *>(m_harness->engine()->rootObjects().constLast());
    QVERIFY(m_window);
    KyDocument *doc = MainWindowTab::open(m_window, m_manual);
    QVERIFY(doc && doc->isOpened());
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window, QuilloTest::kPatientWaitMs));
    QTest::qWait(1000); // the tab renders its first pages
}

void MenusScreensTest::cleanupTestCase()
{
    KyAppSettings::instance()->user()->clear();
    // Runs the event loop so that pending work of the views can finish while the engine still
    // exists. The temporary folder outlives the harness, as it is removed only with the test
    // object.
    QTest::qWait(500);
    delete m_harness;
}

void MenusScreensTest::keep(const QImage &image, const QString &name)
{
    // Used for the print preview, whose image comes from a widget and not from ScreenGrab::grab.
    // Without a folder or an image it does nothing.
    const QString folder = qEnvironmentVariable("QUILLO_SCREENSHOT_DIR");
    if (folder.isEmpty() || image.isNull())
        return;
    QDir().mkpath(folder);
    image.save(QDir(folder).filePath(name + ".png"));
}

void MenusScreensTest::menusOpened_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    // The order must follow the titles in the bar, because the position serves as the index to
    // open. For "file", i is 1, so the row clicks title 1 and its image is named menus-2-file.
    const QStringList names { "program", "file", "edit", "view", "sign", "window", "help" };
    for (int i = 0; i < names.size(); ++i)
        QTest::newRow(qPrintable(names.at(i))) << i << QStringLiteral("menus-%1-%2").arg(i + 1).arg(names.at(i));
}

void MenusScreensTest::menusOpened()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    // A click on the menu's title in the bar, as a user opens it.
    QQuickItem *title = nullptr;
    QMetaObject::invokeMethod(menuBar(), "itemAt", Q_RETURN_ARG(QQuickItem *, title), Q_ARG(int, index));
    QVERIFY(title);
    // The click needs window coordinates. A title 60 by 30 whose corner lies at (120, 0) is
    // clicked at (150, 15).
    const QPoint centre = title->mapToScene(QPointF(title->width() / 2, title->height() / 2)).toPoint();
    // Apart from the last click by more than a double-click's interval.
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre, 800);
    QObject *menu = title->property("menu").value<QObject *>();
    QVERIFY(menu);
    // After a menu was closed with Escape, the bar takes one click to leave
    // its keyboard mode.
    if (!QTest::qWaitFor([menu] { return menu->property("opened").toBool(); }, 1000))
        QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre, 800);
    QTRY_VERIFY(menu->property("opened").toBool());
    const QImage image = ScreenGrab::grab(m_window, name);
    QVERIFY(ScreenGrab::looksDrawn(image));
    // Escape closes it and leaves the bar, as for a user.
    QTest::keyClick(m_window, Qt::Key_Escape);
    // Waits on visible and not on opened: a popup stops being opened when its closing transition
    // starts but stays visible until that ends, and the next row needs the menu gone.
    QTRY_VERIFY(!menu->property("visible").toBool());

}

void MenusScreensTest::preferencesPages()
{
    KyUserModel *user = KyAppSettings::instance()->user();
    // The account is filled in before the window is asked for, so the first page is drawn with
    // somebody signed in.
    user->setToken(QStringLiteral("screenshot-token"));
    user->setUid(QStringLiteral("20260001"));
    user->setUsername(QStringLiteral("李明"));
    user->setRealNameStatus(4);
    user->setRegisterTime(1767225600);
    QMetaObject::invokeMethod(menuBar(), "showPreferencesInfo");
    auto *preferences = menuBar()->property("preferencesWindow").value<QQuickWindow *>();
    QVERIFY(preferences);
    QVERIFY(QTest::qWaitForWindowExposed(preferences, QuilloTest::kPatientWaitMs));
    QVERIFY(ScreenGrab::looksDrawn(ScreenGrab::grab(preferences, "menus-8-preferences-account")));
    QMetaObject::invokeMethod(preferences, "select", Q_ARG(QVariant, 1));
    // Proves that the page changed. Without it, a second picture of the account page would also
    // count as drawn.
    QCOMPARE(preferences->property("leftIndex").toInt(), 1);
    QVERIFY(ScreenGrab::looksDrawn(ScreenGrab::grab(preferences, "menus-9-preferences-signatures", 800)));
    preferences->close();
    user->clear();
}

void MenusScreensTest::preferencesWithoutAService()
{
    // Nobody signed in and no web service: the account page says so.
    QVERIFY(!KyAppSettings::instance()->serviceConfigured());
    QMetaObject::invokeMethod(menuBar(), "showPreferencesInfo");
    auto *preferences = menuBar()->property("preferencesWindow").value<QQuickWindow *>();
    QVERIFY(preferences);
    QVERIFY(QTest::qWaitForWindowExposed(preferences, QuilloTest::kPatientWaitMs));
    // isVisible also takes the parents into account, so a notice inside a hidden page does not
    // pass.
    auto *notice = preferences->findChild<QQuickItem *>(QStringLiteral("noServiceText"));
    QVERIFY(notice && notice->isVisible());
    QVERIFY(ScreenGrab::looksDrawn(ScreenGrab::grab(preferences, "menus-10-preferences-no-service")));
    preferences->close();
}

void MenusScreensTest::aboutWindow()
{
    QVariant made;
    // A QML function without type annotations takes and returns QVariant, so even the null object
    // is wrapped in one. If the call fails, made stays invalid and the cast below gives null.
    QMetaObject::invokeMethod(menuBar(), "showAboutWindow", Q_RETURN_ARG(QVariant, made),
                              Q_ARG(QVariant, QVariant::fromValue<QObject *>(nullptr)));
    auto *about = qobject_cast<QQuickWindow *>(made.value<QObject *>());
    QVERIFY(about);
    QVERIFY(QTest::qWaitForWindowExposed(about, QuilloTest::kPatientWaitMs));
    QCOMPARE(about->title(), QStringLiteral("关于 Quillo"));
    QVERIFY(ScreenGrab::looksDrawn(ScreenGrab::grab(about, "menus-11-about")));
    about->close();
}

void MenusScreensTest::printPreview()
{
    QImage shown;
    int pages = 0;
    // The lambda writes to shown and pages by reference, so it must be taken out before these
    // locals go. A dialog that is no print preview is rejected at once and leaves pages at 0.
    KyModal::setResponder([&](QDialog &dialog) {
        auto *preview = qobject_cast<QPrintPreviewDialog *>(&dialog);
        if (!preview)
            return int(QDialog::Rejected);
        preview->resize(1000, 800);
        preview->show();
        // The dialog is shown without exec, so this wait runs the event loop that lets the preview
        // lay out and paint its pages before the grab.
        QTest::qWait(1500);
        shown = preview->grab().toImage();
        auto *widget = preview->findChild<QPrintPreviewWidget *>();
        pages = widget ? widget->pageCount() : 0;
        preview->hide();
        return int(QDialog::Rejected);
    });
    KyFileHelper::instance()->previewAndPrintPDF(QUrl::fromLocalFile(m_manual).toString());
    KyModal::setResponder({});
    KyDocument *doc = KyMupdfManager::instance()->getDocWithFileUrl(QUrl::fromLocalFile(m_manual));
    QCOMPARE(pages, doc->getPageCount());
    // Saved before the check, so that the picture of a failed preview can still be looked at.
    keep(shown, "menus-12-print-preview");
    QVERIFY(ScreenGrab::looksDrawn(shown));
}

QUILLO_TEST_MAIN(MenusScreensTest)
#include "tst_qmlscreens_menus.moc"
