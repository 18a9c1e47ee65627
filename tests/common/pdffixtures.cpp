/*
 * Builds PDFs with known page sizes, outlines, encryption or damage, and reads back page text and
 * password needs so that tests can check them. The work is done by mutool, qpdf or a Python script
 * using pikepdf, except in damage(), which edits the file's bytes directly.
 */
#include "pdffixtures.h"

#include "quillotest.h"

#include <QFile>
#include <QTemporaryDir>

namespace PdfFixtures {

namespace {
bool python(const QString &script, const QStringList &args)
{
    QByteArray err;
    const int code = QuilloTest::run(QStringLiteral("/usr/bin/python3"),
                                     QStringList{QStringLiteral("-c"), script} + args, nullptr, &err);
    if (code != 0)
        qWarning("python fixture failed: %s", err.constData());
    return code == 0;
}
} // namespace

bool makeMixedPages(const QString &path)
{
    QTemporaryDir work;
    // Page 3 has its text at 72, 300 so that it falls inside the crop box added below, which spans
    // 50 to 350 across and 100 to 500 up. At the height used on the first page it would be cut
    // off.
    const QStringList pages = {
        QStringLiteral("%%MediaBox 0 0 612 792\n%%Font Helv Helvetica\nBT /Helv 24 Tf 72 700 Td (Page 1) Tj ET\n"),
        QStringLiteral("%%MediaBox 0 0 842 595\n%%Rotate 90\n%%Font Helv Helvetica\nBT /Helv 24 Tf 72 500 Td (Page 2) Tj ET\n"),
        QStringLiteral("%%MediaBox 0 0 595 842\n%%Font Helv Helvetica\nBT /Helv 24 Tf 72 300 Td (Page 3) Tj ET\n"),
    };
    QStringList args = {QStringLiteral("create"), QStringLiteral("-o"), work.filePath(QStringLiteral("raw.pdf"))};
    for (int i = 0; i < pages.size(); ++i) {
        QFile file(work.filePath(QStringLiteral("p%1.txt").arg(i)));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(pages.at(i).toLatin1());
        file.close();
        args << file.fileName();
    }
    if (QuilloTest::run(QStringLiteral("mutool"), args) != 0)
        return false;
    return python(QStringLiteral("import pikepdf, sys\n"
                                 "pdf = pikepdf.open(sys.argv[1])\n"
                                 "pdf.pages[2].CropBox = pikepdf.Array([50, 100, 350, 500])\n"
                                 "pdf.save(sys.argv[2])\n"),
                  {work.filePath(QStringLiteral("raw.pdf")), path});
}

bool addNestedOutline(const QString &path)
{
    // Leaving the with block writes the outline into the document, so the save has to follow it.
    // allow_overwriting_input is what lets pikepdf save onto the file it opened.
    return python(QStringLiteral("import pikepdf, sys\n"
                                 "pdf = pikepdf.open(sys.argv[1], allow_overwriting_input=True)\n"
                                 "with pdf.open_outline() as outline:\n"
                                 "    chapter = pikepdf.OutlineItem('Chapter 1', 0)\n"
                                 "    section = pikepdf.OutlineItem('Section 1.1', 1)\n"
                                 "    section.children.append(pikepdf.OutlineItem('Detail', 2))\n"
                                 "    chapter.children.append(section)\n"
                                 "    outline.root.extend([chapter, pikepdf.OutlineItem('', 1),\n"
                                 "                         pikepdf.OutlineItem('Chapter 2', 2)])\n"
                                 "pdf.save(sys.argv[1])\n"),
                  {path});
}

bool encrypt(const QString &src, const QString &dst, const QString &user, const QString &owner, int bits,
             bool aes, bool revision5)
{
    QStringList args = {QStringLiteral("--allow-weak-crypto"), QStringLiteral("--encrypt"), user, owner,
                        QString::number(bits)};
    // The cipher is a choice only for 128-bit keys: 40-bit means RC4 and 256-bit means AES, so aes
    // is ignored for those.
    if (bits == 128)
        args << QStringLiteral("--use-aes=%1").arg(aes ? QStringLiteral("y") : QStringLiteral("n"));
    if (revision5)
        args << QStringLiteral("--force-R5");
    // qpdf refuses a 256-bit key with a user password and an empty owner password unless this
    // option is given, because such a file can be opened with the empty one.
    if (bits == 256 && owner.isEmpty() && !user.isEmpty())
        args << QStringLiteral("--allow-insecure");
    args << QStringLiteral("--") << src << dst;
    QByteArray err;
    const int code = QuilloTest::run(QStringLiteral("qpdf"), args, nullptr, &err);
    // qpdf exits with 3 when it wrote the file but had warnings, which counts as success here.
    if (code != 0 && code != 3)
        qWarning("qpdf --encrypt failed: %s", err.constData());
    return (code == 0 || code == 3) && QFile::exists(dst);
}

bool damage(const QString &path, const QByteArray &stray)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    // Readers start from the last marker; a file saved incrementally can hold several.
    const qsizetype end = bytes.lastIndexOf("startxref");
    if (end <= 0)
        return false;
    // Both words are nine bytes long, and the stray object goes in just before the marker, so the
    // objects ahead of it keep their offsets.
    bytes.replace(end, 9, "startxrxf");
    if (!stray.isEmpty())
        bytes.insert(end, "6553001 0 obj " + stray + " endobj\n");
    // readAll() left the position at the end, so the write must first go back to 0.
    return file.seek(0) && file.write(bytes) == bytes.size() && file.resize(bytes.size());
}

QString pageText(const QString &path, int page, const QString &password)
{
    QStringList args = {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("txt")};
    if (!password.isEmpty())
        args << QStringLiteral("-p") << password;
    args << path << QString::number(page);
    QByteArray out;
    QuilloTest::run(QStringLiteral("mutool"), args, &out);
    return QString::fromUtf8(out);
}

bool opensWithoutPassword(const QString &path)
{
    // qpdf --requires-password: exit 0 when a password is needed, 2 when the file
    // is not encrypted, 3 when it is but opens without one.
    const int code = QuilloTest::run(QStringLiteral("qpdf"), {QStringLiteral("--requires-password"), path});
    // Exit code 0 gives false, and so does the -1 that run() returns when qpdf did not start or
    // timed out.
    return code == 2 || code == 3;
}

} // namespace PdfFixtures
