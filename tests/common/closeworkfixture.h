#ifndef CLOSEWORKFIXTURE_H
#define CLOSEWORKFIXTURE_H

#include "mergeflowsfixture.h"

#include <QByteArray>
#include <QPoint>
#include <QQuickWindow>
#include <QString>
#include <QTemporaryDir>

class DesktopPerson;
class QMessageBox;
class RealXServer;

// What the window tests that close tabs and the window in the middle of a
// long action share, on a real X server: the message boxes as they show, and
// a tab whose unsaved note must outlive the close.
namespace CloseWork {

QByteArray fileBytes(const QString &path);
// The message box that is the active modal widget and shows, or null.
QMessageBox *shownBox();
// How many message boxes show at once.
int boxesShown();
// Clicks the box's button with the text, as the mouse does.
void press(QMessageBox *box, const QString &text);

} // namespace CloseWork

class CloseWorkFixture : public MergeFlowsFixture
{
protected:
    explicit CloseWorkFixture(const RealXServer &x) : m_x(x) {}

    QPoint onScreen(const QPoint &windowPoint) const { return m_window->mapToGlobal(windowPoint); }
    int tabCount() const { return tabs()->property("count").toInt(); }
    // Opens a new file with a note added and not saved, the tab whose work
    // must outlive the close; the file's path, or "".
    QString openNoteTab();
    // Ctrl+W ("ctrl+w"), the close button of tab `index` ("button") or
    // Alt+F4 ("window"), sent by the person.
    void closeBy(DesktopPerson &person, const QString &how, int index);
    // Selects the tab of the file and saves it with Ctrl+S; qpdf finds the file sound.
    void saveTab(const QString &path);
    // Selects the note's tab, saves it with Ctrl+S, and reads the note back.
    void saveNoteTabAndReadBack(const QString &path);
    // How many pages of the file pdftotext finds the text on.
    static int pagesShowing(const QString &path, const QString &text);

    const RealXServer &m_x;
    QTemporaryDir m_dir;
    int m_row = 0;
};

#endif
