/*
 * Builds a note in memory and reads notes back from a saved file by a separate route. addNote goes
 * through KyDocument; savedNoteTexts runs a pikepdf script in a child Python process, so a test
 * has to save the document between the two.
 */
#include "notefixtures.h"

#include "kydocument.h"
#include "kysigndata.h"
#include "quillotest.h"

#include <QDateTime>

namespace NoteFixtures {

KySignData *addNote(KyDocument &doc, int page, const QString &text, const QRectF &rect)
{
    KySignData *item = doc.createSignData();
    item->setSignType(KySignType::AnnotData);
    item->setPageNumber(page);
    item->setPageSize(doc.getPageSize(page));
    item->setRectInPDF(rect);
    item->setAuthor(QStringLiteral("tester"));
    item->setContent(text);
    item->setFillColor(QStringLiteral("#FFD700"));
    // Distinct per page even for notes made within one millisecond.
    item->setTmpAnnotNum(QDateTime::currentMSecsSinceEpoch() + page * 1000);
    doc.insertSignData(page, item);
    return item;
}

QStringList savedNoteTexts(const QString &path, const QString &password)
{
    // An empty password still goes along as an argument, because the script reads sys.argv[2]
    // unconditionally.
    const QString script = QStringLiteral(
        "import sys, pikepdf\n"
        "pdf = pikepdf.open(sys.argv[1], password=sys.argv[2])\n"
        "for page in pdf.pages:\n"
        "    for a in page.obj.get('/Annots', []):\n"
        "        if a.get('/Subtype') == '/Text':\n"
        "            print(str(a.get('/Contents', '')))\n");
    QByteArray out;
    QByteArray err;
    if (QuilloTest::run(QStringLiteral("/usr/bin/python3"), { QStringLiteral("-c"), script, path, password }, &out,
                        &err)
        != 0)
        return { QStringLiteral("pikepdf failed: ") + QString::fromUtf8(err) };
    // print ends each text with a newline, so empty parts are skipped; a note with empty /Contents
    // therefore yields no entry.
    return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace NoteFixtures
