#ifndef FILEDIALOGTYPER_H
#define FILEDIALOGTYPER_H

#include <QElapsedTimer>
#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

// Answers the program's real file dialogs as a user does: when one is shown,
// its path is typed into the dialog's file-name box and Return pressed. The
// dialogs run modally (the test must have turned the unattended mode off), so
// the typing happens from a timer inside the dialog's own event loop. Paths
// are used in order; a dialog that comes when none is left is cancelled. A
// message box that shows meanwhile is closed and its text kept, so that a
// test never waits on a box it did not expect.
class FileDialogTyper : public QObject
{
    Q_OBJECT
public:
    explicit FileDialogTyper(const QStringList &paths, QObject *parent = nullptr);

    int answered() const { return m_answered; }
    // The window title and the name filters of each dialog answered.
    const QStringList &captions() const { return m_captions; }
    const QStringList &filters() const { return m_filters; }
    const QStringList &boxes() const { return m_boxes; }

private:
    void poll();

    QStringList m_paths;
    QStringList m_captions;
    QStringList m_filters;
    QStringList m_boxes;
    int m_answered = 0;
    QPointer<QFileDialog> m_typed;
    QString m_typedPath;
    QElapsedTimer m_sinceReturn;
    QTimer m_timer;
};

#endif
