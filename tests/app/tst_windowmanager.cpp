/*
 * Runs KyWindowManager on a real QML engine whose root objects are windows loaded from inline QML.
 * The engine and the manager live for the whole run, while each slot loads the windows it needs
 * and cleanup() deletes them, so numbering starts at 0 again. A child object named "tabModel" is
 * what sets a main window apart from a dialog here. Objects removed with a deferred delete vanish
 * only when that event is delivered, so the slots send those events themselves before checking
 * what is left.
 */
#include "quillotest.h"

#include "kystartup.h"
#include "kyupdatemanager.h"
#include "kywindowmanager.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <functional>

// Window numbering, tab-model lists, toasts and the loading overlay, over
// windows made from small QML documents.
class WindowManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void numbersOnlyMainWindows();
    void switchToWindowIgnoresIndicesOutOfRange();
    void deleteWindowKeepsTheLastOne();
    void findsTheWindowOfAnItem();
    void toastShowsOverItsParentAndCloses();
    void popupWithoutParentIsNotShown();
    void secondLoadingReplacesTheFirst();
    void hideLoadingWithoutOverlayDoesNothing();

private:
    QQuickWindow *loadWindow(const QByteArray &qml);
    QQuickWindow *mainWindow()
    {
        // The toast slot derives its expected positions from this size of 800 by 600.
        return loadWindow("import QtQuick\nWindow { width: 800; height: 600; visible: true\n"
                          "ListModel { objectName: \"tabModel\" } }");
    }
    QQuickWindow *dialogWindow() { return loadWindow("import QtQuick\nWindow { }"); }

    // registerQmlTypes() gets its address, and as a member it outlives the engine, which
    // cleanupTestCase() deletes.
    KyUpdateManager m_updateManager;
    QQmlApplicationEngine *m_engine = nullptr;
    KyWindowManager *m_windows = nullptr;
};

void WindowManagerTest::initTestCase()
{
    KyStartup::registerQmlTypes(&m_updateManager);
    m_engine = new QQmlApplicationEngine;
    m_windows = new KyWindowManager(m_engine);
}

void WindowManagerTest::cleanup()
{
    // rootObjects() returns a copy of the list, so the loop is not disturbed when the engine drops
    // each destroyed window from its own.
    qDeleteAll(m_engine->rootObjects());
    // Delivers deletions the slot left pending, so that none reaches into the next slot.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void WindowManagerTest::cleanupTestCase()
{
    // The manager was built on the engine, so it goes first.
    delete m_windows;
    delete m_engine;
}

QQuickWindow *WindowManagerTest::loadWindow(const QByteArray &qml)
{
    // Inline QML loads synchronously and its root is appended, so last() is the new window as long
    // as the QML is valid.
    m_engine->loadData(qml);
    return qobject_cast<QQuickWindow *>(m_engine->rootObjects().last());
}

void WindowManagerTest::numbersOnlyMainWindows()
{
    QQuickWindow *first = mainWindow();
    QQuickWindow *dialog = dialogWindow(); // a top-level window before the second main one
    QQuickWindow *second = mainWindow();

    // The engine holds first, dialog, second, but the dialog takes no number: second has index 1,
    // not 2.
    QCOMPARE(m_windows->getWindows(), (QList<QWindow *>{ first, second }));
    QCOMPARE(m_windows->getWindowIndex(first), 0);
    QCOMPARE(m_windows->getWindowIndex(second), 1);
    QCOMPARE(m_windows->getWindowIndex(dialog), -1);
    QCOMPARE(m_windows->getWindowIndex(nullptr), -1);

    const QVariantList models = m_windows->getAllTabModels();
    QCOMPARE(models.size(), 2);
    // Tab models come in window order, so entry 1 belongs to window 1.
    QCOMPARE(models.at(1).value<QObject *>(), second->findChild<QObject *>("tabModel"));

    QSignalSpy spy(m_windows, &KyWindowManager::windowBecomeActive);
    m_windows->switchToWindow(1, "file:///x.pdf");
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<QWindow *>(), second); // not the dialog
    QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("file:///x.pdf"));
}

void WindowManagerTest::switchToWindowIgnoresIndicesOutOfRange()
{
    mainWindow();
    QSignalSpy spy(m_windows, &KyWindowManager::windowBecomeActive);
    // With a single window, 1 is the first index past the end and -1 lies just before the start.
    m_windows->switchToWindow(1, QString());
    m_windows->switchToWindow(-1, QString());
    QCOMPARE(spy.count(), 0);
}

void WindowManagerTest::deleteWindowKeepsTheLastOne()
{
    // A QPointer becomes null when its object is destroyed, so it can still be tested after the
    // deletion.
    QPointer<QQuickWindow> only = mainWindow();
    m_windows->deleteWindow(only);
    // Without this, a deletion already queued would go unnoticed and the check below would pass
    // too early.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(only);

    QPointer<QQuickWindow> second = mainWindow();
    m_windows->deleteWindow(second);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!second);
    QCOMPARE(m_engine->rootObjects().size(), 1);
}

void WindowManagerTest::findsTheWindowOfAnItem()
{
    QQuickWindow *window = loadWindow(R"(
        import QtQuick
        Window {
            visible: true
            ListView {
                objectName: "list"
                width: 100; height: 100
                model: 2
                delegate: Item { objectName: "row"; width: 10; height: 10 }
            }
        })");
    // Delegates hang in the item tree, not always in the object tree.
    std::function<QQuickItem *(QQuickItem *, QLatin1String)> find = [&](QQuickItem *item, QLatin1String name) {
        // Searches depth first, testing an item before its children. The lambda is held in a
        // std::function so that it can call itself.
        if (item->objectName() == name)
            return item;
        const auto children = item->childItems();
        for (QQuickItem *child : children) {
            if (QQuickItem *found = find(child, name))
                return found;
        }
        // The cast keeps the return types alike; a bare nullptr would break the deduction of the
        // lambda's type.
        return static_cast<QQuickItem *>(nullptr);
    };
    QQuickItem *row = nullptr;
    // The ListView creates its rows when it is laid out, not while loading, so the search repeats
    // until one turns up. The extra parentheses keep the assignment a single condition.
    QTRY_VERIFY((row = find(window->contentItem(), QLatin1String("row"))));
    QCOMPARE(m_windows->findApplicationWindow(row), window);
    QCOMPARE(m_windows->findApplicationWindow(find(window->contentItem(), QLatin1String("list"))), window);
    QCOMPARE(m_windows->findApplicationWindow(window), window);
    QCOMPARE(m_windows->findApplicationWindow(nullptr), nullptr);
}

void WindowManagerTest::toastShowsOverItsParentAndCloses()
{
    QQuickWindow *window = mainWindow();
    // The content item may take on the window's size late, and the positions below are computed
    // from it.
    QTRY_COMPARE(window->contentItem()->width(), 800.0);
    QQuickItem *over = window->contentItem();

    m_windows->showToast(over, "密码设置", "已设置查看文件密码。");
    m_windows->showToast(over, "two", "toasts");
    // Toasts become direct children of the item they cover; a valid "message" property tells them
    // from its other children.
    const auto toasts = over->findChildren<QObject *>(QString(), Qt::FindDirectChildrenOnly);
    QList<QObject *> shown;
    for (QObject *child : toasts) {
        if (child->property("message").isValid())
            shown.append(child);
    }
    // A second toast joins the first and does not replace it, unlike the loading overlay.
    QCOMPARE(shown.size(), 2);
    QObject *toast = shown.first();
    QCOMPARE(toast->property("title").toString(), QStringLiteral("密码设置"));
    QCOMPARE(toast->property("message").toString(), QStringLiteral("已设置查看文件密码。"));
    QVERIFY(toast->property("opened").toBool() || toast->property("visible").toBool());
    // Centred across the width: (800 - 344) / 2 = 228. Vertically the toast is centred in the
    // upper 80 % of the height: (480 - 70) / 2 = 205.
    QCOMPARE(toast->property("x").toReal(), (800 - 344) / 2.0);
    QCOMPARE(toast->property("y").toReal(), (600 * 0.8 - 70) / 2.0);
    QTRY_VERIFY_WITH_TIMEOUT(!toast->property("visible").toBool(), 4000);
    QCOMPARE(toast->parent(), over); // closed, not destroyed
}

void WindowManagerTest::popupWithoutParentIsNotShown()
{
    const int before = m_engine->rootObjects().size();
    m_windows->showToast(nullptr, "t", "m");
    m_windows->showLoading(nullptr, "文件合并中...");
    QCOMPARE(m_windows->loadingOverlay(), nullptr);
    QCOMPARE(m_engine->rootObjects().size(), before);
}

void WindowManagerTest::secondLoadingReplacesTheFirst()
{
    QQuickWindow *window = mainWindow();
    m_windows->showLoading(window->contentItem(), "文件合并中...");
    QPointer<QObject> first = m_windows->loadingOverlay();
    QVERIFY(first);
    QCOMPARE(first->property("title").toString(), QStringLiteral("文件合并中..."));
    QVERIFY(first->property("visible").toBool());

    m_windows->showLoading(window->contentItem(), "again");
    QPointer<QObject> second = m_windows->loadingOverlay();
    QVERIFY(second && second != first);
    // The replaced overlay may still be waiting for its deferred delete, so it is delivered before
    // the pointer is tested.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first); // the earlier one is gone, not leaked

    m_windows->hideLoading();
    // The manager forgets the overlay at once; the object itself may last until the deferred
    // delete below.
    QCOMPARE(m_windows->loadingOverlay(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!second);
}

void WindowManagerTest::hideLoadingWithoutOverlayDoesNothing()
{
    m_windows->hideLoading();
    QCOMPARE(m_windows->loadingOverlay(), nullptr);
}

QUILLO_TEST_MAIN(WindowManagerTest)
#include "tst_windowmanager.moc"
