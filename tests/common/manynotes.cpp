/*
 * Builds a whole PDF as bytes in memory, writes it to disk in one go, and can have a Python script
 * count the annotations of a file. Objects gives out object numbers and keeps the bodies, and
 * write() fills them page by page. Because PDF objects refer to each other by number, a number is
 * often reserved first and its body set later. The file's bytes are put together last, when every
 * body is known.
 */
#include "manynotes.h"

#include "quillotest.h"

#include <QFile>
#include <QList>

namespace ManyNotes {

namespace {

// The objects of a file, numbered from 1, and the file they make.
class Objects
{
public:
    // Gives out the next number with an empty body, so that other objects can refer to it already.
    // The body must be set before file() is called.
    int reserve()
    {
        m_bodies.append(QByteArray());
        return int(m_bodies.size());
    }
    // The number must come from reserve() or add(); object 1 is at index 0.
    void set(int number, const QByteArray &body) { m_bodies[number - 1] = body; }
    int add(const QByteArray &body)
    {
        const int number = reserve();
        set(number, body);
        return number;
    }

    // Lays the objects out in number order and notes the offset where each begins, which the
    // cross-reference table needs to the byte. The header takes 15 bytes, so object 1 is listed as
    // 0000000015.
    QByteArray file(int root) const
    {
        QByteArray out("%PDF-1.7\n%\xe2\xe3\xcf\xd3\n");
        QList<qsizetype> offsets;
        offsets.reserve(m_bodies.size());
        for (qsizetype i = 0; i < m_bodies.size(); ++i) {
            offsets.append(out.size());
            out += QByteArray::number(i + 1) + " 0 obj\n" + m_bodies.at(i) + "\nendobj\n";
        }
        const qsizetype table = out.size();
        // The table has one entry more than there are objects, for the free object 0; /Size counts
        // it too.
        out += "xref\n0 " + QByteArray::number(m_bodies.size() + 1) + "\n0000000000 65535 f \n";
        // Every entry must be exactly 20 bytes, hence the padding to 10 digits and the space
        // before the line break.
        for (qsizetype offset : offsets)
            out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
        out += "trailer\n<< /Size " + QByteArray::number(m_bodies.size() + 1) + " /Root "
               + QByteArray::number(root) + " 0 R >>\nstartxref\n" + QByteArray::number(table) + "\n%%EOF\n";
        return out;
    }

private:
    QList<QByteArray> m_bodies;
};

// Fixed notation with one decimal, because PDF numbers have no exponent form.
QByteArray number(double value) { return QByteArray::number(value, 'f', 1); }

QByteArray rect(double x, double y, double w, double h)
{
    return "[" + number(x) + " " + number(y) + " " + number(x + w) + " " + number(y + h) + "]";
}

} // namespace

bool write(const QString &path, const QList<Page> &pages)
{
    Objects objects;
    // Reserved before the pages are made: each page names the tree as its parent, while the tree's
    // list of pages is complete only after the loop.
    const int catalog = objects.reserve();
    const int tree = objects.reserve();
    const int font = objects.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    QByteArray kids;
    for (int p = 0; p < pages.size(); ++p) {
        const Page &page = pages.at(p);
        const QByteArray text = "BT /F1 24 Tf 72 780 Td (Page " + QByteArray::number(p + 1) + ") Tj ET";
        const int content = objects.add("<< /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text
                                        + "\nendstream");
        // The annotations name their page in /P, so its number is needed before its body can be
        // written.
        const int pageObject = objects.reserve();
        QByteArray annots;
        // 50 a row of 10-point cells from the foot of the page up; a note
        // further on takes the same cell again.
        for (int i = 0; i < page.notes; ++i) {
            // Cells are 11 points apart: i = 49 lies at x 559, i = 50 starts the next row at x 20,
            // y 51, and i = 3000 is back at the first cell.
            const double x = 20 + (i % 50) * 11;
            const double y = 40 + ((i / 50) % 60) * 11;
            const QByteArray kind = page.squares ? "/Square /BS << /W 1 >> /IC [0.6 0.8 1]" : "/Text /Name /Comment";
            annots += QByteArray::number(objects.add(
                          "<< /Type /Annot /Subtype " + kind + " /Rect " + rect(x, y, 10, 10) + " /P "
                          + QByteArray::number(pageObject) + " 0 R /C [1 0.8 0] /T (tester) /Contents (note "
                          + QByteArray::number(i + 1) + ") /M (D:20240101120000Z) >>"))
                      + " 0 R ";
        }
        for (int i = 0; i < page.links; ++i) {
            const double x = 20 + (i % 50) * 11;
            // Link rows run downwards: i = 50 starts at y 709, and i = 500 returns to y 720.
            const double y = 720 - ((i / 50) % 10) * 11;
            annots += QByteArray::number(objects.add("<< /Type /Annot /Subtype /Link /Rect " + rect(x, y, 10, 10)
                                                     + " /Border [0 0 0] /A << /S /URI /URI (https://example.org/"
                                                     + QByteArray::number(i) + ") >> >>"))
                      + " 0 R ";
        }
        QByteArray body = "<< /Type /Page /Parent " + QByteArray::number(tree) + " 0 R /MediaBox [0 0 595 842]"
                          + " /Resources << /Font << /F1 " + QByteArray::number(font) + " 0 R >> >> /Contents "
                          + QByteArray::number(content) + " 0 R";
        if (!annots.isEmpty())
            body += " /Annots [" + annots + "]";
        objects.set(pageObject, body + " >>");
        kids += QByteArray::number(pageObject) + " 0 R ";
    }
    objects.set(catalog, "<< /Type /Catalog /Pages " + QByteArray::number(tree) + " 0 R >>");
    objects.set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>");

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = objects.file(catalog);
    // A short write or a failed flush, as on a full disk, also gives false.
    return file.write(bytes) == bytes.size() && file.flush();
}

QString annotCounts(const QString &path)
{
    // The subtypes are sorted by name, so a page with 2000 Text and 5 Link annotations gives
    // "Link:5 Text:2000"; a page without any gives an empty part. The [1:] drops the slash of the
    // PDF name.
    const QString script = QStringLiteral(R"(
import sys, collections, pikepdf
with pikepdf.open(sys.argv[1]) as pdf:
    lines = []
    for page in pdf.pages:
        counts = collections.Counter(str(a.get('/Subtype', '?'))[1:] for a in page.obj.get('/Annots', []))
        lines.append(' '.join('%s:%d' % (k, counts[k]) for k in sorted(counts)))
    print(' | '.join(lines))
)");
    QByteArray out;
    QByteArray err;
    if (QuilloTest::run(QStringLiteral("/usr/bin/python3"), { QStringLiteral("-c"), script, path }, &out, &err) != 0)
        return QStringLiteral("pikepdf failed: ") + QString::fromUtf8(err);
    return QString::fromUtf8(out).trimmed();
}

} // namespace ManyNotes
