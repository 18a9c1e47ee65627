#ifndef KYDOCUMENT_H
#define KYDOCUMENT_H

#include <QObject>
#include <QString>
#include <QUrl>

typedef struct fz_context fz_context;

// The object behind one open PDF file and its whole QML interface. One exists per
// local file, made by the engine manager's registry.
class KyDocument : public QObject
{
    Q_OBJECT
public:
    // The registry passes the base engine context and itself as parent; start-up
    // makes one spare document with neither. Makes no engine call.
    KyDocument(fz_context *engineContext, QObject *parent);
    ~KyDocument() override;

    // Opens the file (a local path or file URL) with an optional open password.
    Q_INVOKABLE int openDocument(const QUrl &url, const QString &filePWD);
    // Closes the engine document; does nothing when none is open.
    Q_INVOKABLE void closeDocument();
    // Whether the document holds changes not yet saved.
    Q_INVOKABLE bool haveSignData();
    // Writes pending changes into the file; negative when nothing was saved.
    Q_INVOKABLE int saveDocument();
    // Discards every pending change.
    Q_INVOKABLE void clearAllSignData();
    // Reads the file again from its (possibly new) path.
    Q_INVOKABLE void reopenDocument();
    Q_INVOKABLE int compressDoc(const QUrl &saveDocUrl, float quality);

    QString filePath() const { return m_filePath; }
    void setFilePath(const QString &filePath) { m_filePath = filePath; }
    fz_context *engineContext() const { return m_engineContext; }

private:
    fz_context *m_engineContext = nullptr;
    QString m_filePath;
};

#endif
