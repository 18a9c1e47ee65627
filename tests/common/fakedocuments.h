#ifndef FAKEDOCUMENTS_H
#define FAKEDOCUMENTS_H

#include <QHash>
#include <QList>
#include <QPair>
#include <QObject>
#include <QStringList>
#include <QUrl>

// Stand-ins for the document registry and its documents, with the QML
// interface the main window and the password dialog use. Files are described
// up front (protection, whether they open, pending changes, save result), so
// the window's own decisions can be tested apart from the engine.
class FakeDocument : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool haveOpenPWD MEMBER haveOpenPWD CONSTANT)
    Q_PROPERTY(bool haveEditPWD MEMBER haveEditPWD CONSTANT)
    Q_PROPERTY(QString openPWD MEMBER openPWD CONSTANT)
    Q_PROPERTY(QString editPWD MEMBER editPWD CONSTANT)
    Q_PROPERTY(QString filePath MEMBER filePath CONSTANT)
    Q_PROPERTY(bool isOpened MEMBER isOpened CONSTANT)
public:
    explicit FakeDocument(QObject *parent = nullptr) : QObject(parent) {}

    // What the file on "disk" is like.
    bool exists = true;
    QString fileOpenPassword; // empty: none
    QString fileEditPassword; // empty: none
    bool unsaved = false;
    int saveResult = 0;
    bool clearResult = true;
    bool resetResult = true;

    // What the document knows, as KyDocument keeps it.
    bool haveOpenPWD = false;
    bool haveEditPWD = false;
    QString openPWD;
    QString editPWD;
    QString filePath;
    // An open answered with success.
    bool isOpened = false;

    // Calls received, as "name(args)".
    QStringList calls;

    Q_INVOKABLE int openDocument(const QUrl &url, const QString &password);
    // The window's open: answers at once, through openFinished, as
    // openDocument would; or holds the answer until answerOpen() when
    // holdOpens is set.
    Q_INVOKABLE void openDocumentLater(const QUrl &url, const QString &password);
    void answerOpen();
    bool holdOpens = false;
    // Files described here are refused for no reason of their own.
    Q_INVOKABLE QString openRefusal() const { return QString(); }
    Q_INVOKABLE bool authOpenPWD(const QString &password);
    Q_INVOKABLE bool authEditPWD(const QString &password);
    Q_INVOKABLE bool clearPWD(int clearType);
    Q_INVOKABLE bool resetPWD(const QString &openPassword, const QString &editPassword);

signals:
    void saveChanged();
    void openFinished(const QUrl &url, int result);

private:
    QList<QPair<QUrl, QString>> m_heldOpens;
};

class FakeDocumentManager : public QObject
{
    Q_OBJECT
public:
    explicit FakeDocumentManager(QObject *parent = nullptr) : QObject(parent) {}

    // The document of a file (made on first use), keyed by its local path.
    FakeDocument *document(const QString &localPath);

    Q_INVOKABLE QObject *addDocument(const QUrl &url);
    Q_INVOKABLE QObject *getDocWithFileUrl(const QUrl &url);
    Q_INVOKABLE void closeDocument(const QUrl &url);
    Q_INVOKABLE bool docHaveUnsavedData(const QUrl &url);
    Q_INVOKABLE int saveDoc(const QUrl &url);
    Q_INVOKABLE bool checkAllDoc();
    Q_INVOKABLE bool checkWindowClose(QObject *window);
    Q_INVOKABLE void updateDocument(const QUrl &oldUrl, const QUrl &newUrl);

    bool allowQuit = true;
    QStringList calls;

signals:
    void fileOpened(const QUrl &filePath);
    void openFinished(const QUrl &url, int result);

private:
    QHash<QString, FakeDocument *> m_documents;
};

#endif
