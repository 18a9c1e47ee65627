/*
 * Builds PDF files for tests and changes them on disk as another program would, then reads back
 * bytes or annotation subtypes. The two ways of changing differ for a reader that has the file
 * open: overwriting alters the very file it holds, while renaming leaves it with the old one.
 */
#include "changedfiles.h"

#include "outsidetools.h"
#include "quillotest.h"

#include <QFile>
#include <QRandomGenerator>

#include <cstdio>

namespace ChangedFiles {

bool makePaddedPdf(const QString &path, const QString &label, qint64 bytes)
{
    // Random bytes: no filter makes them smaller, so every save keeps the size.
    QByteArray padding(bytes, Qt::Uninitialized);
    // The fixed seed gives the same padding on every run.
    QRandomGenerator random(20261217);
    // fillRange() counts 32-bit words, not bytes: 1048576 bytes are 262144 words.
    random.fillRange(reinterpret_cast<quint32 *>(padding.data()), padding.size() / qsizetype(sizeof(quint32)));
    // The label lands unescaped in a PDF string, so it should be Latin-1 without backslashes or
    // unpaired parentheses.
    const QByteArray text = "BT /F1 24 Tf 72 700 Td (" + label.toLatin1() + ") Tj ET";
    return OutsideTools::writeRawPdf(
        path, { "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
                " /Resources << /Font << /F1 5 0 R >> >> /QuilloPadding 6 0 R >>",
                OutsideTools::pdfStream({}, text), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                OutsideTools::pdfStream({}, padding) });
}

bool overwriteInPlace(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Opening for writing would create a missing file, hence the exists() test first.
    return file.exists() && file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size()
        && file.flush();
}

bool replaceByRename(const QString &path, const QByteArray &bytes)
{
    // Staying in the same directory keeps the rename within one file system.
    const QString beside = path + QStringLiteral(".other-program");
    QFile file(beside);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    // Closing writes out the buffer, so the complete file is what gets renamed.
    file.close();
    // QFile::rename() refuses an existing target; std::rename() replaces it on POSIX systems.
    return std::rename(QFile::encodeName(beside).constData(), QFile::encodeName(path).constData()) == 0;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList annotSubtypes(const QString &path)
{
    const QString script = QStringLiteral("import sys, pikepdf\n"
                                          "pdf = pikepdf.open(sys.argv[1])\n"
                                          "for page in pdf.pages:\n"
                                          "    for a in page.obj.get('/Annots', []):\n"
                                          "        print(str(a.get('/Subtype')))\n");
    QByteArray out;
    QByteArray err;
    // On failure the error text becomes the list's only entry, so a failed comparison shows the
    // reason.
    if (QuilloTest::run(QStringLiteral("/usr/bin/python3"), { QStringLiteral("-c"), script, path }, &out, &err) != 0)
        return { QStringLiteral("pikepdf failed: ") + QString::fromUtf8(err) };
    return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace ChangedFiles
