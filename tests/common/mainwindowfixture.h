#ifndef MAINWINDOWFIXTURE_H
#define MAINWINDOWFIXTURE_H

#include <QList>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>

class KyDocument;
class MainWindowHarness;
class QQuickItem;
class QQuickWindow;
class RealXServer;

// What the tests of the real main window share: the harness with one window
// loaded over the program's document manager, and the steps a test takes on it
// with the mouse and the keyboard. A test class derives from it, calls
// startMainWindow() from initTestCase() and stopMainWindow() from
// cleanupTestCase(); the failures of these steps count against the test
// function that called them.
class MainWindowFixture : public QObject
{
protected:
    // Loads the window, gives it the size when one is given, and waits until it
    // is the active window.
    void startMainWindow(const QSize &size = QSize());
    void stopMainWindow();

    // Opens the file in a tab of the main window and waits for its first page;
    // the tab's document, or null. The document is m_doc until closeTabs().
    KyDocument *open(const QString &path);
    // Closes every tab and the document open() opened, and makes the window
    // active again.
    void closeTabs();

    // The visible items of the window (the main window when none is given)
    // with the object name.
    QList<QQuickItem *> findAll(const char *name, QQuickWindow *window = nullptr) const;
    // The first of them, or null.
    QQuickItem *find(const char *name, QQuickWindow *window = nullptr) const;
    // The first visible item with the object name that has a width, or null.
    QQuickItem *visibleItem(const QString &name) const;
    // The window point at the middle of the item.
    static QPoint centre(QQuickItem *item);
    // The window point over a point of page 1 of m_doc (page points) in the
    // window (the main window when none is given); (-1, -1) while the page is
    // not shown.
    QPoint at(qreal x, qreal y, QQuickWindow *window = nullptr) const;
    // The same over a point of another page (from 0), while it is shown.
    QPoint atPage(int page, qreal x, qreal y, QQuickWindow *window = nullptr) const;

    // A left click at the middle of the item, which must exist.
    void click(QQuickItem *item);
    void clickAt(const QPoint &point);
    // Types the text's characters one key at a time.
    void type(const QString &text);
    // Writes the window to the screenshot folder, when one is set.
    void shoot(const QString &name);

    // A note as a user writes one, with the mouse and keys of the real X
    // server x that shows the window. Each step is true (or its item) once
    // the window shows its outcome, else false or null with a warning.
    // Picks the tool bar's note tool: the document then puts notes.
    bool pickNoteTool(const RealXServer &x);
    // A click at the point of the screen puts a note; its pop-up's content
    // box, once that has the keyboard.
    QQuickItem *putNote(const RealXServer &x, const QPoint &screenPoint);
    // Types the text into the pop-up's content box, then clicks the page's
    // left margin, which closes the pop-up.
    bool writeNoteAndClickAway(const RealXServer &x, QQuickItem *content, const QString &text);

    MainWindowHarness *m_harness = nullptr;
    QQuickWindow *m_window = nullptr;
    KyDocument *m_doc = nullptr;

private:
    QString m_path;
};

#endif
