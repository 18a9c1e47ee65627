#ifndef CLOSEWORKFIXTURE_H
#define CLOSEWORKFIXTURE_H

#include "mergeflowsfixture.h"

#include <QByteArray>
#include <QPoint>
#include <QPointer>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

class DesktopPerson;
class KyDocument;
class QMessageBox;
class RealXServer;

// What the window tests that close tabs and the window in the middle of a
// long action share, on a real X server: the message boxes as they show, and
// a tab whose unsaved note must outlive the close.
namespace CloseWork {

QByteArray fileBytes(const QString &path);
// The message box that is the active modal widget and shows, its text or
// informative text holding `containing` where that is given; or null.
QMessageBox *shownBox(const QString &containing = QString());
// How many message boxes show at once.
int boxesShown();
// Clicks the box's button with the text, as the mouse does.
void press(QMessageBox *box, const QString &text);

} // namespace CloseWork

class CloseWorkFixture : public MergeFlowsFixture
{
protected:
    explicit CloseWorkFixture(const RealXServer &x) : m_x(x) {}

    // The test case's main window on the X server, kept by the program when
    // closed (a quit row hides it, and the next row's start shows it again).
    void startWindow();
    // A row's start: its number counted, the main window shown and active.
    void startRow();
    // A row's end, before its tabs are closed: boxes answered unattended
    // again, and the windows a failed row left open (modal ones) closed.
    void closeLeftWindows();

    QPoint onScreen(const QPoint &windowPoint) const { return m_window->mapToGlobal(windowPoint); }
    int tabCount() const { return tabs()->property("count").toInt(); }
    // Opens a new file with a note added and not saved, the tab whose work
    // must outlive the close; the file's path, or "".
    QString openNoteTab();
    // Ctrl+W ("ctrl+w"), the close button of tab `index` ("button"), the
    // merge view's "关闭" ("merge view") or Alt+F4 ("window"), sent by the
    // person. `sent` is called once the X
    // server has the close.
    void closeBy(DesktopPerson &person, const QString &how, int index, std::function<void()> sent = {});
    // Answers every box a moment after it shows: the quit question or a
    // tab's save question with `answer`, any other box with "确定". The boxes'
    // texts go to *boxes, their informative texts to *informative (if given),
    // the most shown at once to *most.
    static void answerBoxes(DesktopPerson &person, const QString &answer, QStringList *boxes,
                            QStringList *informative, int *most);
    // Three files of text and pictures joined by qpdf at `path`, opened in a
    // new tab; its document, or null. Its compressed copy takes a few seconds
    // to write.
    KyDocument *openPicturesDocument(const QString &path);
    // The person's part in 文件 › 另存为缩小大小的PDF: the copy's name typed
    // into the save dialog; then, once the copy of `doc` is being written and
    // the main window has the focus again, `meanwhile`.
    void nameCompressedCopy(DesktopPerson &person, const QPointer<KyDocument> &doc, const QString &copy,
                            std::function<void()> meanwhile);
    // Selects the tab of the file and saves it with Ctrl+S; qpdf finds the file sound.
    void saveTab(const QString &path);
    // Selects the note's tab, saves it with Ctrl+S, and reads the note back.
    void saveNoteTabAndReadBack(const QString &path);
    // The program's sample repeated `copies` times by qpdf into a long
    // document at `path`, opened in a new tab; its document, or null.
    KyDocument *openLongSample(const QString &path, int copies);
    // The watermark ("watermark") or header/footer ("header/footer") window
    // when it shows, or null.
    static QQuickWindow *decorationWindow(const QString &kind);
    // Opens the watermark or header/footer window of the current tab from
    // the menu bar (编辑 › 水印... or 页眉页脚...), types the text into its
    // text (the left header) through the X server, and returns the window,
    // its "确定" not pressed yet; or null.
    QQuickWindow *typeDecoration(const QString &kind, KyDocument *doc, const QString &text);
    // How many pages of the file pdftotext finds the text on.
    static int pagesShowing(const QString &path, const QString &text);

    const RealXServer &m_x;
    QTemporaryDir m_dir;
    int m_row = 0;
};

#endif
