#ifndef KYWINDOWMANAGER_H
#define KYWINDOWMANAGER_H

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QQuickWindow>
#include <QVariantList>
#include <QWindow>

class QQmlApplicationEngine;

// Opens, numbers, switches and deletes the application's main windows, lists
// their tab models, and shows the two transient popups (toast and loading
// overlay). GUI thread only.
//
// Main windows are the top-level windows that hold a "tabModel"; dialogs and
// other top-level windows never take a window index, so getWindowIndex,
// switchToWindow and getAllTabModels always count the same windows.
class KyWindowManager : public QObject
{
    Q_OBJECT
public:
    explicit KyWindowManager(QQmlApplicationEngine *engine, QObject *parent = nullptr);
    ~KyWindowManager() override;

    // Opens one more main window and asks it to open filePath.
    Q_INVOKABLE void createNewWindow(const QString &filePath);
    // Deletes a window later, unless it is the engine's only root object.
    Q_INVOKABLE void deleteWindow(QWindow *window);
    // Raises and activates the main window at index and tells every window
    // to open filePath there; an index out of range does nothing.
    Q_INVOKABLE void switchToWindow(int index, const QString &filePath);
    // The main windows, in the application's window order.
    Q_INVOKABLE QList<QWindow *> getWindows() const;
    // The main window's index, -1 for any other window.
    Q_INVOKABLE int getWindowIndex(QWindow *window) const;
    // The first active top-level window, or null.
    Q_INVOKABLE QWindow *getActiveWindow() const;
    // The "tabModel" of every main window, indexed like getWindowIndex.
    Q_INVOKABLE QVariantList getAllTabModels() const;
    Q_INVOKABLE bool shouldShowRemoveFromStageGroupMenu(QWindow *window) const;
    Q_INVOKABLE void removeWindowFromStageGroup(QWindow *window);
    // The window that shows a QML object, or null.
    Q_INVOKABLE QQuickWindow *findApplicationWindow(QObject *obj) const;
    // A toast over parent for 2.5 s; nothing is shown without a parent.
    Q_INVOKABLE void showToast(QObject *parent, const QString &title, const QString &message);
    // The loading overlay over parent, replacing one already shown.
    Q_INVOKABLE void showLoading(QObject *parent, const QString &title);
    // Hides and deletes the overlay shown by showLoading, if any.
    Q_INVOKABLE void hideLoading();

    // The overlay currently held (for tests).
    QObject *loadingOverlay() const { return m_loading; }

    static constexpr const char *kToastQml = "qrc:/qml/customComponents/KyCustomToast.qml";
    static constexpr const char *kLoadingQml = "qrc:/qml/customComponents/KyLoadingView.qml";

signals:
    // Every window hears it: window opens filePath, the others refresh their selection.
    void windowBecomeActive(QWindow *window, const QString &filePath);
    // A window opened or closed a tab, or closed itself.
    void windowDidOpenOrCloseFile();

private:
    // Creates a popup from its component over parent and calls its show().
    QObject *createPopup(const char *url, QObject *parent, const QVariantList &showArguments);

    QQmlApplicationEngine *m_engine = nullptr;
    QPointer<QObject> m_loading;
};

#endif
