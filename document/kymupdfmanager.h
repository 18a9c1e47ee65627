#ifndef KYMUPDFMANAGER_H
#define KYMUPDFMANAGER_H

#include <QHash>
#include <QJSValue>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

class KyDocument;
class QWindow;

// The process-wide engine manager: owns the engine's base context and the registry
// of open documents, one per file, keyed by the file's absolute cleaned path.
// GUI thread only.
class KyMupdfManager : public QObject
{
    Q_OBJECT
    // Whether a document's compressed copy is being written, a closed one's too.
    Q_PROPERTY(bool compressing READ compressing NOTIFY compressingChanged FINAL)
public:
    static KyMupdfManager *instance();
    ~KyMupdfManager() override;

    // The registered document of the file, or a new, unopened one. Null for a
    // URL that is not a local file.
    Q_INVOKABLE KyDocument *addDocument(const QUrl &url);
    // The registered document of the file, or null.
    Q_INVOKABLE KyDocument *getDocWithFileUrl(const QUrl &url);
    // Moves a registered document to a new path and reads it again from there.
    Q_INVOKABLE void updateDocument(const QUrl &oldUrl, const QUrl &newUrl);
    // Closes the document unless a tab of some window still shows the file.
    Q_INVOKABLE void closeDocument(const QUrl &url);
    // Whether a tab of a window other than this one shows the file: closing
    // this window's view of it then closes no document.
    Q_INVOKABLE bool shownInOtherWindow(const QUrl &url, QWindow *window) const;
    Q_INVOKABLE void closeAllDocuments();
    Q_INVOKABLE bool docHaveUnsavedData(const QUrl &url);
    // The document's save result, or -1 when the file has no document. A
    // document the program made is saved as the file named in the save
    // dialog (kNoNameGiven when none is).
    Q_INVOKABLE int saveDoc(const QUrl &url);
    // The quit check: asks once about all unsaved documents. False keeps the
    // program running: the user cancelled, or a chosen save did not happen.
    Q_INVOKABLE bool checkAllDoc();
    // Where a document the program made came from (a file URL or "") and the
    // name its save proposes; the quit's save asks for its name from there.
    Q_INVOKABLE void rememberOrigin(const QUrl &url, const QString &source, const QString &name);
    // The check before a main window closes. The last one's close quits: that
    // is checkAllDoc(). Closing one of several asks only about the unsaved
    // documents that no other window shows, which close with it; a document
    // another window shows stays open there with its edits and is not asked
    // about. False keeps the window open.
    Q_INVOKABLE bool checkWindowClose(QWindow *window);
    // Announces a file to open.
    Q_INVOKABLE void handleFile(const QUrl &path);

    // New documents and merging: each writes a new PDF file (a local path or a
    // file URL) through a temporary file beside it, so a failure leaves nothing
    // there, and returns 0 on success or a negative code.
    // One blank A4 page.
    Q_INVOKABLE int emptyToPDF(const QString &outPutPath);
    // Plain text laid out on A4 pages. -1 for an empty path or text, or a failure.
    Q_INVOKABLE int textToPDF(const QString &content, const QString &outPutPath);
    // One page per picture, each as large in points as the picture in pixels.
    // -1 for an empty list or a failed save, -2 when a picture cannot be read
    // or placed.
    Q_INVOKABLE int imgToPDF(const QStringList &imgPaths, const QString &outPutPath);
    // The pages of the files, in order, into one new file. pwds holds one open
    // password per file. -1 when the lists differ in length, a file cannot be
    // read or the save fails; -5 when a file needs a password the one given
    // does not open.
    Q_INVOKABLE int mergeDocuments(const QStringList &docPaths, const QStringList &pwds, const QString &outPutPath);
    // A copy of a font file or resource in the cache's "fonts" folder, made
    // again when it differs from its source. Its path, or "".
    Q_INVOKABLE QString copyFontResourceToCache(const QString &resourcePath);

    // Signature templates as local picture files for the signature views.
    // Keeps a copy of a template stored on the web service, downloaded once;
    // the callback gets (success, code, message, {"savePath": file URL}).
    Q_INVOKABLE void saveSignTmpl(const QString &imgUrl, const QString &tmplId, const QJSValue &callback);
    // Writes a Base64 picture (optionally a data URL) to a new temporary PNG
    // file; its file URL, or "".
    Q_INVOKABLE QString saveTempSignTmpl(const QString &base64Data);

    bool compressing() const;

    // Registered paths in key order (for tests and the window list).
    QStringList registeredPaths() const { return m_documents.keys(); }

    // The registry key of a file URL: its absolute cleaned local path, or empty.
    static QString registryKey(const QUrl &url);

signals:
    void errorOccurred(const QString &errorMessage);
    void fileOpened(const QUrl &filePath);
    // A registered document's openDocumentLater of url finished with result.
    void openFinished(const QUrl &url, int result);
    void compressingChanged();

private:
    explicit KyMupdfManager(QObject *parent = nullptr);
    // How many tabs of all main windows but `except` show the file.
    int tabsShowing(const QUrl &url, const QWindow *except = nullptr) const;
    // Asks what to do with the unsaved documents (registry keys) before
    // quitting, or before closing the window that alone shows them, and does
    // it; false when the user cancelled or a chosen save did not happen.
    bool askAboutUnsaved(const QStringList &unsaved, bool quitting);
    // Closes a document taken out of the registry and deletes it.
    void release(KyDocument *doc);
    // release(), and the temporary file of a document the program made goes.
    void releaseWithItsFile(const QString &key, KyDocument *doc);

    // The path the save of a document the program made proposes, by its key.
    QString proposedSavePath(const QString &key) const;
    // What the user knows a document by: its file's name, or its tab's title
    // for a document the program made.
    QString shownName(const QString &key) const;
    // Saves a document before it closes with its window or the program: a
    // document the program made, or one whose file another program changed,
    // is saved where the user chooses in the save dialog. Its save's result, or kNoNameGiven when the dialog was cancelled,
    // which cancels the close.
    static constexpr int kNoNameGiven = -100;
    int saveBeforeClosing(const QString &key, KyDocument *doc);

    QMap<QString, KyDocument *> m_documents;
    // Closed documents whose compressed copy is still being written: each
    // goes once its copy is done, so that closing a tab loses no copy.
    QList<KyDocument *> m_finishing;
    QHash<QString, QPair<QString, QString>> m_origins;
};

#endif
