#ifndef PDFCHECK_H
#define PDFCHECK_H

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

typedef struct fz_context fz_context;
typedef struct pdf_document pdf_document;

// Engine documents and outside checkers for tests that write into PDF files.
namespace PdfCheck {

// A PDF opened on the base engine context for one test; saved with save().
class EngineDoc
{
public:
    explicit EngineDoc(const QString &path);
    ~EngineDoc();
    EngineDoc(const EngineDoc &) = delete;
    EngineDoc &operator=(const EngineDoc &) = delete;

    bool isOpen() const { return m_doc != nullptr; }
    fz_context *ctx() const { return m_ctx; }
    pdf_document *doc() const { return m_doc; }

    // Writes the whole document to the path; false on an engine error.
    bool save(const QString &path);

private:
    fz_context *m_ctx = nullptr;
    pdf_document *m_doc = nullptr;
};

// A one-page PDF made with `mutool create` from the content (with its %% lines),
// a media box of 595 x 842 and the given /Rotate.
bool makePage(const QString &path, const QByteArray &content, int rotate = 0);

// One upright page and the same page turned by /Rotate 90, made once in a
// temporary folder; every test writes into fresh copies of them.
class PageFixtures
{
public:
    explicit PageFixtures(const QByteArray &content);
    bool isValid() const { return m_valid; }
    QString dir() const;
    // A new copy of the upright or turned page.
    QString copy(bool rotated);

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
    int m_serial = 0;
};

// `qpdf --check`: true when it reports no errors or warnings; details in *report.
bool qpdfClean(const QString &path, QString *report = nullptr);

// Text of the whole file (or one 1-based page) through pdftotext.
QString pdfText(const QString &path, int page = 0);

// Output of pdffonts and of pdfimages -list.
QString pdfFonts(const QString &path);
QString pdfImages(const QString &path);

// What poppler reports while rendering every page at low resolution (damaged
// fonts, images or content); empty for a sound file.
QString renderComplaints(const QString &path);

// Runs a Python script with pikepdf available (argv[1] is the path) and parses
// what it prints as JSON.
QJsonValue pikepdf(const QString &script, const QString &path);

// The number of pages of the file whose /Rotate is each angle ("0", "90",
// "180" or "270"), as pikepdf reads them; empty when it could not read them.
QJsonObject rotations(const QString &path);

} // namespace PdfCheck

#endif
