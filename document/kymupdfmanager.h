#ifndef KYMUPDFMANAGER_H
#define KYMUPDFMANAGER_H

#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>

class KyDocument;

// The process-wide engine manager: owns the engine's base context and the registry
// of open documents, one per file, keyed by the file's absolute cleaned path.
// GUI thread only.
class KyMupdfManager : public QObject
{
    Q_OBJECT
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
    Q_INVOKABLE void closeAllDocuments();
    Q_INVOKABLE bool docHaveUnsavedData(const QUrl &url);
    // The document's save result, or -1 when the file has no document.
    Q_INVOKABLE int saveDoc(const QUrl &url);
    // The quit check: asks once about all unsaved documents. False keeps the
    // program running: the user cancelled, or a chosen save did not happen.
    Q_INVOKABLE bool checkAllDoc();
    // Announces a file to open.
    Q_INVOKABLE void handleFile(const QUrl &path);

    // Registered paths in key order (for tests and the window list).
    QStringList registeredPaths() const { return m_documents.keys(); }

    // The registry key of a file URL: its absolute cleaned local path, or empty.
    static QString registryKey(const QUrl &url);

signals:
    void errorOccurred(const QString &errorMessage);
    void fileOpened(const QUrl &filePath);

private:
    explicit KyMupdfManager(QObject *parent = nullptr);
    // How many tabs of all windows show the file.
    int tabsShowing(const QUrl &url) const;
    // Closes a document taken out of the registry and deletes it.
    void release(KyDocument *doc);

    QMap<QString, KyDocument *> m_documents;
};

#endif
