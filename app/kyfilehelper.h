#ifndef KYFILEHELPER_H
#define KYFILEHELPER_H

#include <QJSValue>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

class QPrinter;

// The file service of the views: paths, names and types, save paths, the
// open-password probe, file dialogs that remember the last folder, the
// temporary folders, the clipboard and the thumbnail clean-up. Every
// path-taking operation accepts a local path or a file URL text ("file:///...").
// GUI thread only; nothing here reports errors except through its result.
class KyFileHelper : public QObject
{
    Q_OBJECT
public:
    enum FileType { Unsupported = 0, Pdf = 1, Pic = 2, Office = 3, WsAndOdf = 4, Ofd = 5 };
    Q_ENUM(FileType)

    static KyFileHelper *instance();

    // A file URL text as a local path; any other text unchanged.
    Q_INVOKABLE QString getLocalPath(const QString &filePath) const;
    // The canonical file URL text of a path (a URL text is brought to that
    // form); the key of the recent-files records. getLocalPath undoes it.
    Q_INVOKABLE QString getAbsolutePath(const QString &filePath) const;
    Q_INVOKABLE QString getFileName(const QString &filePath) const;
    // Everything before the last dot of the file name.
    Q_INVOKABLE QString getBaseName(const QString &filePath) const;
    // Everything after the last dot of the file name, as spelled.
    Q_INVOKABLE QString getSuffix(const QString &filePath) const;
    // The URL of a PDF with the file's base name in the file's folder.
    Q_INVOKABLE QString getPdfFilePath(const QString &filePath) const;
    // Last modification as "yyyy-MM-dd HH:mm:ss", empty for a missing file.
    Q_INVOKABLE QString getModifiedName(const QString &filePath) const;
    Q_INVOKABLE qint64 getFileSize(const QString &filePath) const;
    Q_INVOKABLE bool pathExists(const QString &filePath) const;
    Q_INVOKABLE bool fileIsExists(const QString &filePath) const;
    // The type by suffix, compared case-sensitively.
    Q_INVOKABLE KyFileHelper::FileType getFileType(const QString &filePath) const;
    // A URL as text (a local file in its canonical form); text unchanged.
    Q_INVOKABLE QString processFilePath(const QVariant &input) const;
    // A generated document's proposed save path: the desktop, same file name.
    Q_INVOKABLE QString adjustSavePath(const QString &originalPath) const;
    // Where a document the program made is proposed to be saved: `name` in the
    // folder of `source`, or on the desktop (the documents folder when there is
    // none) when there is no source or it lies in the program's cache;
    // "name(1).pdf" and on when taken.
    Q_INVOKABLE QString generatedSavePath(const QString &source, const QString &name) const;
    // False only when the file needs a password and pwd is not it.
    Q_INVOKABLE bool checkFileOpenPWD(const QString &filePath, const QString &pwd) const;
    // The same for each file with its password (pwds in the files' order),
    // answered later: the files are read beside the window, which keeps
    // answering meanwhile, and `done` is called on the window's thread with
    // an array of the answers in the files' order.
    Q_INVOKABLE void checkFilesOpenPWDLater(const QStringList &filePaths, const QStringList &pwds,
                                            const QJSValue &done);
    // Opens an existing folder in the desktop's file manager.
    Q_INVOKABLE void openLocalPath(const QString &path) const;

    Q_INVOKABLE QString lastOpenDir() const;
    Q_INVOKABLE void setLastOpenDir(const QString &filePath) const;

    // ---- File dialogs (kyfilehelper_dialogs.cpp) ----
    // The program's one file dialog: a QFileDialog run through KyModal (the
    // platform's own dialog where it has one, Qt's widget dialog otherwise and
    // always under the offscreen platform). Each starts in `folder` (a path or
    // a file URL) or else in the last folder, and answers with absolute local
    // paths, whose folder it remembers; empty when cancelled.
    // `filter` is a name filter as the user reads it: "PDF 文件 (*.pdf)".
    Q_INVOKABLE QString getOpenFileName(const QString &caption, const QString &filter,
                                        const QString &folder = QString()) const;
    Q_INVOKABLE QStringList getOpenFileNames(const QString &caption, const QString &filter,
                                             const QString &folder = QString()) const;
    // Save mode ("保存"): `proposed` is a file (its folder and name are
    // preset) or a folder. The typed name is taken in the shown folder, a
    // typed absolute path as it stands; the filter's suffix is added when the
    // name lacks it, and an existing file is written only after the user
    // agreed to replace it.
    Q_INVOKABLE QString getSaveFileName(const QString &caption, const QString &filter,
                                        const QString &proposed = QString()) const;

    // Temporary folders below the cache location; results are file URL texts.
    Q_INVOKABLE QString getSignTmplPath(const QString &tmplId) const;
    Q_INVOKABLE QString getSignTmplTempPath() const;
    Q_INVOKABLE QString getTempMergeFilePath(const QString &fileName) const;
    Q_INVOKABLE QString getTempTransferFilePath(const QString &fileName) const;
    // Copies source over dest through a temporary file; the source stays.
    Q_INVOKABLE bool moveFile(const QString &sourcePath, const QString &destPath) const;
    Q_INVOKABLE void deleteTempFilePath(const QString &filePath) const;
    // Empties a cache folder ("/tempTransferFiles") of everything no running
    // instance still uses.
    Q_INVOKABLE void clearTempFiles(const QString &folder) const;
    // Empties the merge and transfer folders the same way; run at start-up.
    Q_INVOKABLE void clearAllTempFiles() const;
    // Removes the generated documents that a finished flow (a merge) consumed.
    Q_INVOKABLE void clearTempItems(const QStringList &filePaths) const;
    Q_INVOKABLE void removeThumbnailsForFiles(const QStringList &filePaths) const;
    Q_INVOKABLE void deletePdfThumbnails(const QString &filePath) const;

    // The clipboard, as the paste and copy commands see it.
    Q_INVOKABLE bool isPasteEnabled() const;
    Q_INVOKABLE void copyToClipboard(const QString &text) const;
    Q_INVOKABLE QString getPasteContent() const;
    // Trimmed plain text as a text value, or the PDF and picture files as URLs.
    Q_INVOKABLE QVariantList getClipboardItems() const;

    // ---- Printing (kyfilehelper_print.cpp) ----
    // The file as stored on disk, in the platform's print dialog; the chosen
    // pages print fitted to the paper. A file open in a tab prints with its
    // open password; a file that cannot be read, or needs a password that is
    // not known, is refused with a message box.
    Q_INVOKABLE void printPDF(const QString &filePath);
    // The same through the print-preview dialog.
    Q_INVOKABLE void previewAndPrintPDF(const QString &filePath);
    // The local path of the file that renderPreview paints.
    QString printFilePath() const { return m_printFilePath; }

public slots:
    // Paints printFilePath onto the printer: the preview's pages, or the job.
    void renderPreview(QPrinter *printer);

private:
    explicit KyFileHelper(QObject *parent = nullptr);
    QStringList runFileDialog(int mode, const QString &caption, const QString &filter, const QString &start) const;
    // Makes filePath the file to print and prepares the printer for it;
    // false, after telling the user why, when it cannot be printed.
    bool beginPrint(const QString &filePath, QPrinter &printer, int *pageCount);

    QString m_printFilePath;
    // The open password of the file being printed, held while its dialog is open.
    QString m_printPassword;
};

#endif
