#include "quillotest.h"

#include "annotdump.h"
#include "kydocument.h"
#include "kydocumentpreload.h"
#include "ky_context.h"
#include "outsidetools.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// Six pages of 200 x 200 but the second (400 x 100); a widget on the third,
// a note and a widget on the fourth, a square on the sixth (below a nested
// node), and an outline entry leading to the second page.
QList<QByteArray> annotatedObjects(const QByteArray &rootKids, int rootCount)
{
    return {
        "<< /Type /Catalog /Pages 2 0 R /Outlines 15 0 R >>",
        "<< /Type /Pages /Kids [" + rootKids + "] /Count " + QByteArray::number(rootCount)
            + " /MediaBox [0 0 200 200] >>",
        "<< /Type /Page /Parent 2 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 100] >>",
        "<< /Type /Page /Parent 2 0 R /Annots 7 0 R >>",
        "<< /Type /Page /Parent 2 0 R /Annots [8 0 R 9 0 R] >>",
        "[10 0 R]",
        "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (note) >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (b) /Rect [10 50 60 70] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) /Rect [10 50 60 70] >>",
        "<< /Type /Annot /Subtype /Square /Rect [20 20 60 60] >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [13 0 R 14 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 12 0 R >>",
        "<< /Type /Page /Parent 12 0 R /Annots [11 0 R] >>",
        "<< /Type /Outlines /First 16 0 R /Last 16 0 R /Count 1 >>",
        "<< /Title (Wide) /Parent 15 0 R /Dest [4 0 R /XYZ 0 100 0] >>",
    };
}

const QByteArray kSoundKids = "3 0 R 4 0 R 5 0 R 6 0 R 12 0 R";

// What the views read of an opened document: pages, sizes, annotations,
// fields and outline.
QStringList describe(KyDocument &doc)
{
    QStringList facts;
    facts << QStringLiteral("pages %1").arg(doc.getPageCount());
    const QVariantList table = doc.pageSizeTable();
    for (int page = 0; page < doc.getPageCount(); ++page) {
        facts << QStringLiteral("page %1: %2x%3, %4 annotations, %5 fields")
                     .arg(page)
                     .arg(table.value(2 * page).toDouble())
                     .arg(table.value(2 * page + 1).toDouble())
                     .arg(doc.getSignDataWithPage(page).size())
                     .arg(doc.getFormDataWithPage(page).size());
    }
    facts << QStringLiteral("max %1x%2").arg(doc.getMaxWidth()).arg(doc.getMaxHeight());
    KyPdfOutlineModel *outline = doc.outlineModel();
    for (int row = 0; row < outline->rowCount(); ++row) {
        const QModelIndex index = outline->index(row, 0);
        facts << QStringLiteral("outline %1 %2")
                     .arg(outline->data(index, KyPdfOutlineModel::TitleRole).toString())
                     .arg(outline->data(index, KyPdfOutlineModel::PageRole).toInt());
    }
    return facts;
}

} // namespace

// The window opens a file without reading every page first: the page count
// the file claims is trusted after a bounded check, and a survey of the whole
// file on a thread of its own brings the rest. Once it is applied the document
// must be what a full open gives, and nothing may edit or save it before.
class TestDocumentSurvey : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void surveyEndsAsAFullOpen_data();
    void surveyEndsAsAFullOpen();
    void treeThatCountsPagesTwiceIsRebuilt();
    void anEditWaitsForTheSurvey();
    void closingBeforeTheSurveyEnds();

private:
    QTemporaryDir m_dir;
    QString m_annotated;
};

void TestDocumentSurvey::initTestCase()
{
    initBaseContext();
    QVERIFY(baseContext());
    m_annotated = m_dir.filePath(QStringLiteral("annotated.pdf"));
    QVERIFY(OutsideTools::writeRawPdf(m_annotated, annotatedObjects(kSoundKids, 6)));
}

void TestDocumentSurvey::cleanup()
{
    KyDocumentPreload::drop();
}

void TestDocumentSurvey::surveyEndsAsAFullOpen_data()
{
    QTest::addColumn<bool>("preloaded");
    QTest::newRow("opened from the window") << false;
    QTest::newRow("named at start-up") << true;
}

void TestDocumentSurvey::surveyEndsAsAFullOpen()
{
    QFETCH(bool, preloaded);
    KyDocument full(baseContext(), nullptr);
    QCOMPARE(full.openDocument(QUrl::fromLocalFile(m_annotated), QString()), 1);
    const QStringList expected = describe(full);
    QVERIFY(expected.contains(QStringLiteral("page 1: 400x100, 0 annotations, 0 fields")));
    QVERIFY(expected.contains(QStringLiteral("page 3: 200x200, 1 annotations, 1 fields")));
    QVERIFY(expected.contains(QStringLiteral("page 5: 200x200, 1 annotations, 0 fields")));
    QVERIFY(expected.contains(QStringLiteral("outline Wide 1")));

    if (preloaded)
        KyDocumentPreload::start(m_annotated);
    KyDocument doc(baseContext(), nullptr);
    QSignalSpy settled(&doc, &KyDocument::openSettled);
    QSignalSpy relaid(&doc, &KyDocument::pageCountChanged);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(m_annotated), QString(), true), 1);
    // Until the survey is applied, every page takes the first page's size.
    QCOMPARE(doc.getPageCount(), 6);
    if (settled.isEmpty()) {
        QCOMPARE(doc.getPageSize(1), QSizeF(200, 200));
        QCOMPARE(doc.getMaxWidth(), 200.0f);
    }
    QVERIFY(settled.count() == 1 || settled.wait(10000));
    QCOMPARE(describe(doc), expected);
    // The views lay the pages out again: the second page is wider.
    QCOMPARE(relaid.count(), 1);
    QCOMPARE(settled.count(), 1);
}

void TestDocumentSurvey::treeThatCountsPagesTwiceIsRebuilt()
{
    // The root lists its nested node twice and counts eight pages: the first
    // and last are found, so the count passes the bounded check, but the tree
    // holds six, as the node's second listing adds none.
    const QString path = m_dir.filePath(QStringLiteral("twice.pdf"));
    QVERIFY(OutsideTools::writeRawPdf(path, annotatedObjects(kSoundKids + " 12 0 R", 8)));
    KyDocument doc(baseContext(), nullptr);
    QSignalSpy settled(&doc, &KyDocument::openSettled);
    QSignalSpy relaid(&doc, &KyDocument::pageCountChanged);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString(), true), 1);
    QCOMPARE(doc.getPageCount(), 8);
    QVERIFY(settled.wait(10000));
    QCOMPARE(relaid.count(), 1);
    // The document is what a full open makes of it, and each page is found
    // where the list says.
    KyDocument full(baseContext(), nullptr);
    QCOMPARE(full.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    QCOMPARE(full.getPageCount(), 6);
    QCOMPARE(describe(doc), describe(full));
    for (int page = 0; page < doc.getPageCount(); ++page)
        QVERIFY(doc.cachedPage(page));
}

void TestDocumentSurvey::anEditWaitsForTheSurvey()
{
    const QString path = m_dir.filePath(QStringLiteral("edited.pdf"));
    QVERIFY(QFile::copy(m_annotated, path));
    KyDocument doc(baseContext(), nullptr);
    QSignalSpy settled(&doc, &KyDocument::openSettled);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString(), true), 1);
    // A note placed at once, before the event loop ran: the survey is
    // applied first, so the file's own annotations are there to be kept.
    QCOMPARE(doc.addAnnotData(0, QSizeF(200, 200), QPointF(50, 50)), 1);
    QCOMPARE(settled.count(), 1);
    QCOMPARE(doc.getSignDataWithPage(3).size(), 1);
    QCOMPARE(doc.saveDocument(), 0);

    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(path, &report), qPrintable(report));
    QStringList found = AnnotDump::pagesAndSubtypes(path);
    found.sort();
    QCOMPARE(found, QStringList({ "0 /Popup", "0 /Text", "2 /Widget", "3 /Text", "3 /Widget", "5 /Square" }));
}

void TestDocumentSurvey::closingBeforeTheSurveyEnds()
{
    KyDocumentPreload::start(m_annotated);
    auto *closed = new KyDocument(baseContext(), nullptr);
    QSignalSpy settled(closed, &KyDocument::openSettled);
    QCOMPARE(closed->openDocument(QUrl::fromLocalFile(m_annotated), QString(), true), 1);
    closed->closeDocument();
    QVERIFY(!settled.wait(300));
    QCOMPARE(closed->getPageCount(), 0);
    delete closed;

    // A document deleted with its survey running takes the survey along.
    auto *deleted = new KyDocument(baseContext(), nullptr);
    QCOMPARE(deleted->openDocument(QUrl::fromLocalFile(m_annotated), QString(), true), 1);
    delete deleted;
    QTest::qWait(100);

    // And a document opened again forgets the first file's survey.
    KyDocument reopened(baseContext(), nullptr);
    QSignalSpy again(&reopened, &KyDocument::openSettled);
    QCOMPARE(reopened.openDocument(QUrl::fromLocalFile(m_annotated), QString(), true), 1);
    const QString plain = m_dir.filePath(QStringLiteral("plain.pdf"));
    QVERIFY(QuilloTest::makePdf(plain, 2, QStringLiteral("0 0 300 500")));
    QCOMPARE(reopened.openDocument(QUrl::fromLocalFile(plain), QString(), true), 1);
    QVERIFY(again.wait(10000));
    QTest::qWait(100);
    QCOMPARE(again.count(), 1);
    QCOMPARE(reopened.getPageCount(), 2);
    QCOMPARE(reopened.getPageSize(1), QSizeF(300, 500));
    QCOMPARE(reopened.getSignDataWithPage(3).size(), 0);
}

QUILLO_TEST_MAIN(TestDocumentSurvey)
#include "tst_document_survey.moc"
