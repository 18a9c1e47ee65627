/*
 * Builds a four-page PDF from raw objects, applies one page operation per data row to a copy of
 * it, and checks the outcome twice: in the file on disk through the outside tools, and in the
 * document object that did the work. The source is written once, before the rows, and shared by
 * them. Each row carries the page positions and size expected afterwards, so one test body serves
 * turning, deleting and inserting.
 */
#include "quillotest.h"

#include "documentcopy.h"
#include "ky_context.h"
#include "kydocument.h"
#include "kyformmodel.h"
#include "kysigndata.h"
#include "outsidetools.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

using namespace OutsideTools;

// A page operation saves the document and reads its file back, as the user
// sees it afterwards: every page's size, each page's form fields and the notes
// of the file, taken from the file the operation wrote, without the test
// reading it again itself.
class PageOpsReadBackTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // QtTest calls the _data slot first and then runs the slot of the same name once for each row
    // it added.
    void operationKeepsSizesFieldsAndNotes_data();
    void operationKeepsSizesFieldsAndNotes();

private:
    QTemporaryDir m_dir;
    QString m_source;
    // Raised before each use, so the copies are "edited 1.pdf", "edited 2.pdf" and so on, and no
    // row opens the file of another.
    int m_serial = 0;
};

namespace {

constexpr int kPages = 4;

// Pages of 300 x 400 points, each with a text field named after its page; a
// note on the third page.
QList<QByteArray> pagesWithFieldsAndANote()
{
    // References go by position in the object list, counted from 1: catalog, page tree and font
    // are 1 to 3, then page k is 4 + 2k and its field 5 + 2k. For k = 2 that is page 8 and field
    // 9.
    QByteArray fields;
    QByteArray kids;
    for (int k = 0; k < kPages; ++k) {
        fields += QByteArray::number(5 + 2 * k) + " 0 R ";
        kids += QByteArray::number(4 + 2 * k) + " 0 R ";
    }
    // The note follows the last field, 4 + 2 * 4 = 12, so it has to stay the last object appended.
    const QByteArray note = QByteArray::number(4 + 2 * kPages);
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields
            + "] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 3 0 R >> >> >> >>",
        "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(kPages) + " >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    for (int k = 0; k < kPages; ++k) {
        const QByteArray page = QByteArray::number(4 + 2 * k);
        const QByteArray annots = QByteArray::number(5 + 2 * k) + " 0 R" + (k == 2 ? " " + note + " 0 R" : "");
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Annots [" + annots + "] >>"
                << "<< /Type /Annot /Subtype /Widget /FT /Tx /T (field" + QByteArray::number(k + 1)
                       + ") /V (value) /Rect [20 20 200 50] /F 4 /P " + page + " 0 R >>";
    }
    // /P is written out as 8, the page with k = 2 that lists the note in its /Annots. Moving the
    // note or renumbering the objects means changing it here as well.
    objects << "<< /Type /Annot /Subtype /Text /Rect [200 300 220 320] /Contents (the note) /T (Ann) /P 8 0 R >>";
    return objects;
}

QStringList fieldNames(KyDocument &doc, int page)
{
    QStringList names;
    for (QObject *object : doc.getFormDataWithPage(page))
        names << qobject_cast<KyFormModel *>(object)->fieldName();
    return names;
}

QStringList notes(KyDocument &doc, int page)
{
    QStringList contents;
    for (QObject *object : doc.getSignDataWithPage(page)) {
        auto *item = qobject_cast<KySignData *>(object);
        // Items whose annotNum is zero or less are left out of the list.
        if (item->annotNum() > 0)
            contents << item->content();
    }
    return contents;
}

} // namespace

void PageOpsReadBackTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    initBaseContext();
    QVERIFY(baseContext());
    m_source = m_dir.filePath(QStringLiteral("fields and a note.pdf"));
    QVERIFY(writeRawPdf(m_source, pagesWithFieldsAndANote()));
}

void PageOpsReadBackTest::operationKeepsSizesFieldsAndNotes_data()
{
    QTest::addColumn<QString>("operation");
    // Where the note's page and the last page's field end up.
    QTest::addColumn<int>("notePage");
    QTest::addColumn<int>("lastPage");
    QTest::addColumn<QSizeF>("size");
    // A quarter turn swaps width and height and moves no page.
    QTest::newRow("every page turned") << "rotate" << 2 << 3 << QSizeF(400, 300);
    // The pages behind the deleted one move down by one: the note from 2 to 1, the last page from
    // 3 to 2.
    QTest::newRow("first page deleted") << "delete" << 1 << 2 << QSizeF(300, 400);
    // The pages behind the new one move up by one, so the note goes from 2 to 3 and the last of
    // five pages is 4.
    QTest::newRow("blank page inserted first") << "blank" << 3 << 4 << QSizeF(300, 400);
}

void PageOpsReadBackTest::operationKeepsSizesFieldsAndNotes()
{
    QFETCH(QString, operation);
    QFETCH(int, notePage);
    QFETCH(int, lastPage);
    QFETCH(QSizeF, size);
    const QString path = m_dir.filePath(QStringLiteral("edited %1.pdf").arg(++m_serial));
    auto doc = openDocumentCopy(m_source, path);
    QVERIFY(doc);
    QCOMPARE(notes(*doc, 2), QStringList({ QStringLiteral("the note") }));

    // The spy counts signals emitted after it is made, so it has to exist before the operation
    // runs.
    QSignalSpy saved(doc.get(), &KyDocument::saveChanged);
    if (operation == QLatin1String("rotate"))
        doc->updatePageRotate(0, kPages - 1, 2, 90);
    else if (operation == QLatin1String("delete"))
        doc->deletePage(0, 0);
    else
        doc->addBlankPage(0, 0, QSize(300, 400));
    QVERIFY(saved.count() > 0);
    QVERIFY(!doc->haveSignData());

    // lastPage is an index from 0, so the count is one more: 4 pages turned, 3 after the deletion,
    // 5 after the insertion.
    const int pages = lastPage + 1;
    QCOMPARE(pageCount(path), pages);
    QCOMPARE(doc->getPageCount(), pages);
    if (operation == QLatin1String("rotate")) {
        // pageRotation counts pages from 1, the document's own methods from 0.
        for (int page = 1; page <= pages; ++page)
            QCOMPARE(pageRotation(path, page), 90);
    }
    for (int page = 0; page < pages; ++page)
        QCOMPARE(doc->getPageSize(page), size);
    // QCOMPARE wants the same type on both sides, hence the float. The width is 400 for the turned
    // pages and 300 otherwise.
    QCOMPARE(doc->getMaxWidth(), float(size.width()));
    QCOMPARE(notes(*doc, notePage), QStringList({ QStringLiteral("the note") }));
    for (int page = 0; page < pages; ++page) {
        // Empty lists on the other pages show that the note was neither doubled nor left at its
        // old index.
        if (page != notePage)
            QCOMPARE(notes(*doc, page), QStringList());
    }
    // The source's last page stays last in all three rows, so its field is field4 each time.
    QCOMPARE(fieldNames(*doc, lastPage), QStringList({ QStringLiteral("field%1").arg(kPages) }));
    // The first page tells the operations apart: an inserted blank page has no field, a deletion
    // brings field2 to the front, and turning leaves field1 there.
    if (operation == QLatin1String("blank"))
        QCOMPARE(fieldNames(*doc, 0), QStringList());
    else
        QCOMPARE(fieldNames(*doc, 0), QStringList({ operation == QLatin1String("delete") ? QStringLiteral("field2")
                                                                                         : QStringLiteral("field1") }));
}

QUILLO_TEST_MAIN(PageOpsReadBackTest)
#include "tst_pageops_readback.moc"
