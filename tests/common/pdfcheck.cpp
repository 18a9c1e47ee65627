/*
 * Gives tests two ways to work on a PDF: EngineDoc opens and saves one in-process with MuPDF,
 * while the free functions start outside tools through QuilloTest::run and turn their exit codes
 * and output into values a test can compare. PageFixtures builds on makePage(): it generates its
 * two source pages once and then hands out numbered copies. rotations() is in turn a small script
 * run through pikepdf().
 */
#include "pdfcheck.h"

#include "ky_context.h"
#include "quillotest.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace PdfCheck {

EngineDoc::EngineDoc(const QString &path)
{
    initBaseContext();
    m_ctx = baseContext();
    if (!m_ctx)
        return;
    const QByteArray local = QFile::encodeName(path);
    // fz_try is built on setjmp, so a local changed inside it may be indeterminate once an error
    // jumps out. The catch branch therefore sets doc again before m_doc takes it.
    pdf_document *doc = nullptr;
    fz_try(m_ctx)
        doc = pdf_open_document(m_ctx, local.constData());
    fz_catch(m_ctx)
        doc = nullptr;
    m_doc = doc;
}

EngineDoc::~EngineDoc()
{
    // Only the document is dropped; the context came from baseContext() and is left alone. A
    // non-null m_doc implies a non-null m_ctx.
    if (m_doc)
        pdf_drop_document(m_ctx, m_doc);
}

bool EngineDoc::save(const QString &path)
{
    if (!m_doc)
        return false;
    const QByteArray local = QFile::encodeName(path);
    bool ok = true;
    pdf_write_options options = pdf_default_write_options;
    fz_try(m_ctx)
        pdf_save_document(m_ctx, m_doc, local.constData(), &options);
    fz_catch(m_ctx)
        ok = false;
    return ok;
}

bool makePage(const QString &path, const QByteArray &content, int rotate)
{
    QTemporaryDir work;
    const QString page = work.filePath(QStringLiteral("page.txt"));
    QFile file(page);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("%%MediaBox 0 0 595 842\n");
    if (rotate)
        file.write("%%Rotate " + QByteArray::number(rotate) + '\n');
    file.write(content);
    file.close();
    return QuilloTest::run(QStringLiteral("mutool"), { QStringLiteral("create"), QStringLiteral("-o"), path, page }) == 0
        && QFile::exists(path);
}

PageFixtures::PageFixtures(const QByteArray &content)
{
    // The chain stops at the first failure, so no tool runs when the temporary folder could not be
    // made.
    m_valid = m_dir.isValid() && makePage(m_dir.filePath(QStringLiteral("upright.pdf")), content)
        && makePage(m_dir.filePath(QStringLiteral("turned.pdf")), content, 90);
}

QString PageFixtures::dir() const
{
    return m_dir.path();
}

QString PageFixtures::copy(bool rotated)
{
    // QFile::copy() does not overwrite, so the serial gives each copy a name of its own:
    // work1.pdf, then work2.pdf.
    const QString target = m_dir.filePath(QStringLiteral("work%1.pdf").arg(++m_serial));
    QFile::copy(m_dir.filePath(rotated ? QStringLiteral("turned.pdf") : QStringLiteral("upright.pdf")), target);
    return target;
}

bool qpdfClean(const QString &path, QString *report)
{
    QByteArray out, err;
    const int code = QuilloTest::run(QStringLiteral("qpdf"), { QStringLiteral("--check"), path }, &out, &err);
    if (report)
        *report = QString::fromUtf8(out + err);
    // Stricter than the exit code alone: "WARNING" in the standard output, or any text on standard
    // error, also fails the check.
    return code == 0 && !out.contains("WARNING") && err.isEmpty();
}

QString pdfText(const QString &path, int page)
{
    QStringList args;
    // Page 3 becomes -f 3 -l 3, a range of one page; 0 or less leaves the range out and takes the
    // whole file.
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    args << path << QStringLiteral("-");
    QByteArray out;
    QuilloTest::run(QStringLiteral("pdftotext"), args, &out);
    return QString::fromUtf8(out);
}

QString pdfFonts(const QString &path)
{
    QByteArray out;
    QuilloTest::run(QStringLiteral("pdffonts"), { path }, &out);
    return QString::fromUtf8(out);
}

QString pdfImages(const QString &path)
{
    QByteArray out;
    QuilloTest::run(QStringLiteral("pdfimages"), { QStringLiteral("-list"), path }, &out);
    return QString::fromUtf8(out);
}

QString renderComplaints(const QString &path)
{
    QTemporaryDir work;
    QByteArray out, err;
    const int code = QuilloTest::run(QStringLiteral("pdftoppm"),
                                     { QStringLiteral("-r"), QStringLiteral("20"), path, work.filePath(QStringLiteral("page")) },
                                     &out, &err);
    // Without this, a run that failed silently would look like a sound file, since an empty result
    // means no complaints.
    if (code != 0)
        err += "pdftoppm exit code " + QByteArray::number(code);
    return QString::fromUtf8(err);
}

QJsonValue pikepdf(const QString &script, const QString &path)
{
    QByteArray out, err;
    const int code = QuilloTest::run(QStringLiteral("/usr/bin/python3"),
                                     { QStringLiteral("-c"), script, path }, &out, &err);
    if (code != 0) {
        qWarning("pikepdf script failed: %s", err.constData());
        return QJsonValue();
    }
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(out, &error);
    if (error.error != QJsonParseError::NoError) {
        qWarning("pikepdf script printed no JSON: %s", out.constData());
        return QJsonValue();
    }
    return json.isArray() ? QJsonValue(json.array()) : QJsonValue(json.object());
}

QJsonObject rotations(const QString &path)
{
    // The angle is brought into 0 to 359 before counting: -90 is counted under "270" and 450 under
    // "90". Angles that no page has are absent from the object, and the null value pikepdf()
    // returns on failure becomes an empty object through toObject().
    return pikepdf(QStringLiteral("import sys, json, pikepdf, collections\n"
                                  "pdf = pikepdf.open(sys.argv[1])\n"
                                  "angles = collections.Counter(str((int(p.obj.get('/Rotate', 0)) % 360 + 360) % 360)"
                                  " for p in pdf.pages)\n"
                                  "print(json.dumps(angles))\n"),
                   path)
        .toObject();
}

} // namespace PdfCheck
