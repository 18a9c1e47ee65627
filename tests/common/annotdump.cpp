/*
 * Lists a PDF's annotations by running a Python script through pikepdf and handing its JSON on as
 * Qt values. Only annotations() reads the file; the other functions filter or format the array it
 * returns, and noteThreads() joins replies to notes by object number.
 */
#include "annotdump.h"

#include "pdfcheck.h"

namespace {
// A width in /BS wins over /Border, whose third entry is the width: [0 0 2] gives 2. Zero can mean
// "no /IRT" because real object numbers start at 1.
const char kScript[] = R"PY(
import json, sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
out = []
for i, page in enumerate(pdf.pages):
    for a in page.obj.get('/Annots', []):
        bw = -1
        if '/BS' in a and '/W' in a.BS:
            bw = float(a.BS.W)
        elif '/Border' in a and len(a.Border) >= 3:
            bw = float(a.Border[2])
        irt = a.get('/IRT')
        out.append({
            'page': i,
            'num': a.objgen[0],
            'subtype': str(a.get('/Subtype', '')),
            'rect': [float(v) for v in a.get('/Rect', [])],
            'bw': bw,
            'irt': irt.objgen[0] if irt is not None else 0,
            'contents': str(a.get('/Contents', '')),
            'ca': float(a.get('/CA', 1)),
            'c': [float(v) for v in a.get('/C', [])],
        })
print(json.dumps(out))
)PY";
} // namespace

namespace AnnotDump {

QJsonArray annotations(const QString &path)
{
    return PdfCheck::pikepdf(QString::fromLatin1(kScript), path).toArray();
}

QJsonArray ofSubtype(const QJsonArray &all, const QString &subtype)
{
    QJsonArray matching;
    for (const QJsonValue &value : all) {
        // The caller passes the subtype without the slash that the PDF name carries.
        if (value.toObject().value(QStringLiteral("subtype")).toString() == QLatin1Char('/') + subtype)
            matching.append(value);
    }
    return matching;
}

QStringList pagesAndSubtypes(const QString &path)
{
    QStringList found;
    for (const QJsonValue &value : annotations(path)) {
        const QJsonObject annot = value.toObject();
        found << QStringLiteral("%1 %2").arg(annot.value(QStringLiteral("page")).toInt())
                                         .arg(annot.value(QStringLiteral("subtype")).toString());
    }
    return found;
}

QStringList noteThreads(const QString &path)
{
    const QJsonArray notes = ofSubtype(annotations(path), QStringLiteral("Text"));
    QStringList threads;
    for (const QJsonValue &note : notes) {
        const QJsonObject n = note.toObject();
        // This also stays when /IRT points to something that is not a /Text note.
        QString answers = QStringLiteral("-");
        for (const QJsonValue &other : notes) {
            // Zero must not be looked up: an annotation stored directly in the page's array has
            // number 0 too and would match.
            if (n.value("irt").toInt() != 0 && other.toObject().value("num").toInt() == n.value("irt").toInt())
                answers = other.toObject().value("contents").toString();
        }
        threads << n.value("contents").toString() + QStringLiteral(" | ") + answers;
    }
    threads.sort();
    return threads;
}

} // namespace AnnotDump
