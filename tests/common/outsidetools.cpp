/*
 * Runs external PDF tools as child processes through QuilloTest::run and reduces their output to
 * plain values, so that tests can judge a file without the program's own PDF code. Text, page data
 * and JSON come from standard output; renderPage goes through a temporary file instead. A failed
 * tool shows up as false, -1 or an empty or null result. rawPdf and pdfStream build PDF bytes with
 * no tool, and writeRawPdf stores them.
 */
#include "outsidetools.h"

#include "quillotest.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>

namespace OutsideTools {

bool qpdfCheck(const QString &path, QString *report, const QString &password)
{
    QByteArray out, err;
    QStringList args = { QStringLiteral("--check"), path };
    if (!password.isEmpty())
        args << QStringLiteral("--password=") + password;
    QElapsedTimer running;
    running.start();
    const int code = QuilloTest::run(QStringLiteral("qpdf"), args, &out, &err);
    if (report) {
        *report = QString::fromUtf8(out + err);
        // A check that never ran, or never ended, says nothing of its own.
        if (report->isEmpty() && code != 0)
            *report = QStringLiteral("qpdf --check ended with %1 after %2 ms, saying nothing").arg(code).arg(running.elapsed());
    }
    // Exit code 0 alone is not enough: a WARNING in the output or any text on standard error fails
    // the check too.
    return code == 0 && !out.contains("WARNING") && err.isEmpty();
}

QString pageText(const QString &path, int page)
{
    QByteArray out;
    const QString number = QString::number(page);
    if (QuilloTest::run(QStringLiteral("pdftotext"),
                        { QStringLiteral("-cropbox"), QStringLiteral("-f"), number, QStringLiteral("-l"), number, path,
                          QStringLiteral("-") },
                        &out) != 0)
        return QString();
    return QString::fromUtf8(out).simplified();
}

// Returns an empty string on failure, which matches none of the callers' patterns; that is how
// they come to return -1 or an empty list.
static QString pdfinfo(const QString &path, const QStringList &extra)
{
    QByteArray out;
    if (QuilloTest::run(QStringLiteral("pdfinfo"), extra + QStringList{ path }, &out) != 0)
        return QString();
    return QString::fromUtf8(out);
}

QImage renderPage(const QString &path, int page, int dpi)
{
    QTemporaryDir work;
    const QString number = QString::number(page);
    // -singlefile makes pdftoppm write page.ppm with no page number added, so the name is known.
    // The image is loaded before work goes out of scope and deletes the folder.
    const QString out = work.filePath(QStringLiteral("page"));
    if (QuilloTest::run(QStringLiteral("pdftoppm"),
                        { QStringLiteral("-cropbox"), QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), number,
                          QStringLiteral("-l"), number, QStringLiteral("-singlefile"), path, out })
        != 0)
        return QImage();
    return QImage(out + QStringLiteral(".ppm")).convertToFormat(QImage::Format_RGB888);
}

double psnr(const QImage &a, const QImage &b)
{
    if (a.isNull() || a.size() != b.size())
        return -1;
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar *p = x.constScanLine(row);
        const uchar *q = y.constScanLine(row);
        // The loop stops at width * 3 because scan lines are padded to a multiple of four bytes: a
        // row of 5 pixels has 15 sample bytes in 16.
        for (int i = 0; i < x.width() * 3; ++i) {
            const double d = double(p[i]) - double(q[i]);
            sum += d * d;
        }
    }
    // The mean runs over colour samples, not pixels. If each sample differs by 1, mse is 1 and the
    // result about 48.1 dB; equal images would divide by zero, hence the fixed 100.
    const double mse = sum / (double(x.width()) * x.height() * 3);
    return mse == 0 ? 100 : 10 * std::log10(255.0 * 255.0 / mse);
}

int pageCount(const QString &path)
{
    const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = pages.match(pdfinfo(path, {}));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

int pageRotation(const QString &path, int page)
{
    const QString number = QString::number(page);
    // pdfinfo pads the page number with spaces, hence \s+, and multiline mode lets ^ match at a
    // line in the middle of its output.
    const QRegularExpression rot(QStringLiteral("^Page\\s+%1 rot:\\s+(-?\\d+)").arg(page),
                                 QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match =
        rot.match(pdfinfo(path, { QStringLiteral("-f"), number, QStringLiteral("-l"), number }));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QList<double> pageBox(const QString &path, int page, const QString &box)
{
    const QString number = QString::number(page);
    const QRegularExpression line(QStringLiteral("^Page\\s+%1 %2:\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)")
                                      .arg(page)
                                      .arg(box),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(
        pdfinfo(path, { QStringLiteral("-box"), QStringLiteral("-f"), number, QStringLiteral("-l"), number }));
    QList<double> values;
    if (match.hasMatch()) {
        for (int i = 1; i <= 4; ++i)
            values << match.captured(i).toDouble();
    }
    return values;
}

QJsonDocument qpdfJson(const QString &path, const QString &key, const QString &password)
{
    QStringList args = { QStringLiteral("--json=2"), QStringLiteral("--json-key=") + key };
    if (!password.isEmpty())
        args << QStringLiteral("--password=") + password;
    QByteArray out;
    // The exit code is not consulted: output that does not parse as JSON gives a null document.
    QuilloTest::run(QStringLiteral("qpdf"), args << path, &out);
    return QJsonDocument::fromJson(out);
}

QByteArray rawPdf(const QList<QByteArray> &objects)
{
    QByteArray pdf = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // The offset is taken just before the object is appended, so it points at the object's
        // number. The header takes 15 bytes, so object 1 is listed as 0000000015.
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // Entry 0 heads the free list, which makes the count and /Size one more than the number of
    // objects. An entry must be exactly 20 bytes long, so the space before the newline has to
    // stay.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

bool writeRawPdf(const QString &path, const QList<QByteArray> &objects)
{
    const QByteArray pdf = rawPdf(objects);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size();
}

QByteArray pdfStream(const QByteArray &dict, const QByteArray &data)
{
    // /Length covers data alone, not the newline before endstream: "abc" gives /Length 3.
    return "<< " + dict + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

bool makeLabelledPdf(const QString &path, const QStringList &labels, const QString &mediaBox)
{
    QTemporaryDir work;
    QStringList args = { QStringLiteral("create"), QStringLiteral("-o"), path };
    for (int i = 0; i < labels.size(); ++i) {
        const QString page = work.filePath(QStringLiteral("page%1.txt").arg(i));
        QFile file(page);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        // arg() leaves the double percent signs alone, so mutool gets its %%MediaBox and %%Font
        // directives. Passing both values in one call keeps a %1 inside a label from being
        // replaced in turn.
        file.write(QStringLiteral("%%MediaBox %1\n%%Font Helv Helvetica\nBT /Helv 24 Tf 20 350 Td (%2) Tj ET\n")
                       .arg(mediaBox, labels.at(i))
                       .toLatin1());
        // Closing flushes the text before mutool reads it.
        file.close();
        args << page;
    }
    return QuilloTest::run(QStringLiteral("mutool"), args) == 0 && QFile::exists(path);
}

bool encryptPdf(const QString &in, const QString &out, const QString &userPassword, const QString &ownerPassword)
{
    // qpdf takes these by position: user password, owner password, key length. The -- ends the
    // encryption options, and the file names follow.
    return QuilloTest::run(QStringLiteral("qpdf"),
                           { QStringLiteral("--encrypt"), userPassword, ownerPassword, QStringLiteral("256"),
                             QStringLiteral("--"), in, out })
        == 0;
}

QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

} // namespace OutsideTools
