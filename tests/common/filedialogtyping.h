#ifndef FILEDIALOGTYPING_H
#define FILEDIALOGTYPING_H

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

// A person at the program's real file dialogs: each file dialog that opens
// gets the next path typed into its file-name box, and Return, as a user
// would; nothing answers the dialog for the program. While one is alive the
// program's dialogs run for real (not dismissed unattended); a message box
// that comes up is recorded and closed.
class FileDialogTyping : public QObject
{
    Q_OBJECT
public:
    explicit FileDialogTyping(const QStringList &paths);
    ~FileDialogTyping() override;

    // The file dialogs given a path so far.
    int answered() const { return m_answered; }
    // The captions and the name filters (joined by ";;") of the file dialogs
    // met so far, in order.
    const QStringList &captions() const { return m_captions; }
    const QStringList &filters() const { return m_filters; }
    // The folders the file dialogs showed when they opened, in order.
    const QStringList &folders() const { return m_folders; }
    // The texts of the message boxes that came up meanwhile (each closed at once).
    const QStringList &boxes() const { return m_boxes; }

private:
    void look();

    QStringList m_paths;
    QStringList m_captions;
    QStringList m_filters;
    QStringList m_folders;
    QStringList m_boxes;
    int m_answered = 0;
    QTimer m_timer;
    // The message box closed last; a new one may reuse its address.
    QPointer<QObject> m_lastBox;
    // The file dialog being answered, the path it gets, and the tries so far: a
    // dialog still open after a try is typed into again, as a person would,
    // and given up (rejected) after a few, so that a test fails instead of
    // waiting on it for ever.
    QPointer<QObject> m_dialog;
    QString m_path;
    int m_tries = 0;
    bool m_typing = false;
    QElapsedTimer m_sinceTry;
};

#endif
