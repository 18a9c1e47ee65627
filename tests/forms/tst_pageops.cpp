/*
 * Runs page operations on a KyDocument (insert, rotate, crop, delete, blank page) and checks the
 * outcome from outside. A test opens its own copy of a fixture, calls the operation, looks at
 * signals and getters, then has written() put the engine document into a new file that poppler,
 * qpdf or mutool reads. Where a second operation follows, saved() goes between them. KyDocument
 * counts pages from 0 and the outside tools count from 1, so index 3 is page 4. The fixtures, the
 * file counter and the closed save gate are shared by the tests; a test that opens the gate closes
 * it again.
 */
#include "quillotest.h"

#include "configuredservice.h"
#include <memory>
#include "documentcopy.h"
#include "documentaccess.h"
#include "ky_context.h"
#include "ky_document_engine.h"
#include "kydocument.h"
#include "kypdfoutlinemodel.h"
#include "outsidetools.h"
#include "pdffixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QScopeGuard>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

using namespace OutsideTools;

// The page operations of an open document, checked on what the engine document
// holds afterwards, written out and read by poppler and qpdf.
class PageOpsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void insertsAnotherDocumentWithItsFields();
    void insertsAnEncryptedDocumentOnlyWithItsPassword();
    void refusesADamagedSource();
    void rotatesARangeAndInheritedRotation();
    void rotatesOnePageWhateverTheType();
    void rotationRecomputesPageSizes();
    void cropsTheChosenPages_data();
    void cropsTheChosenPages();
    void deletesARange();
    void currentPageFollowsItsPage_data();
    void currentPageFollowsItsPage();
    void refusesDeletions_data();
    void refusesDeletions();
    void insertsABlankPage();
    void failedSaveStopsTheOperation();
    void failedSaveAfterTheChangeKeepsIt_data();
    void failedSaveAfterTheChangeKeepsIt();
    void refusesPagesOutsideTheDocument_data();
    void refusesPagesOutsideTheDocument();
    void cropEndsTheCropTool();
    void movesEditObjectsWithTheirPages();
    void outlineFollowsDeletedPages();
    void outlineByNamesFollowsDeletedPages_data();
    void outlineByNamesFollowsDeletedPages();
    void realManual();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // A fresh copy of a fixture, opened as a document owned by the test.
    std::unique_ptr<KyDocument> open(const QString &fixture);
    // The engine document as it stands, written to a new file for the outside tools.
    QString written(KyDocument &doc);
    // Stands in for the document's save between two operations: the file gets
    // what the engine document holds, is read again, and nothing counts as unsaved.
    void saved(KyDocument &doc);
    static QStringList texts(const QString &file);

    QTemporaryDir m_dir;
    // Shared by open() and written(), so their file names never repeat: a first open() may give
    // open1-ten.pdf and the next written() gives written2.pdf.
    int m_serial = 0;
    // The document's own save stays closed here: saved() stands in for it
    // between operations, so each test sees the store and the engine document
    // as the operation left them (the page-operation window tests save for real).
    std::unique_ptr<ConfiguredService> m_closedGate;
};

namespace {

// Pages of 300 x 400 points showing their label, each with one text field.
QList<QByteArray> labelledPagesWithFields(const QStringList &labels)
{
    // Objects 1 to 3 are the catalog, page tree and font; after them each page takes three
    // numbers: page 4 + 3k, content 5 + 3k, field 6 + 3k. The second page (k = 1) is therefore 7,
    // 8 and 9. These references are written before the objects exist, so the order of the list
    // below must match the sums.
    QByteArray fields;
    QByteArray kids;
    for (int k = 0; k < labels.size(); ++k) {
        fields += QByteArray::number(6 + 3 * k) + " 0 R ";
        kids += QByteArray::number(4 + 3 * k) + " 0 R ";
    }
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields
            + "] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 3 0 R >> >> >> >>",
        "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(labels.size()) + " >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    for (int k = 0; k < labels.size(); ++k) {
        const QByteArray page = QByteArray::number(4 + 3 * k);
        // The field and its widget are one object, so the same number stands in the page's /Annots
        // here and in the form's /Fields above. For S1 the field is named fieldS1 and holds
        // valueS1.
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents "
                       + QByteArray::number(5 + 3 * k) + " 0 R /Resources << /Font << /Helv 3 0 R >> >> /Annots ["
                       + QByteArray::number(6 + 3 * k) + " 0 R] >>"
                << pdfStream("", "BT /Helv 24 Tf 20 350 Td (" + labels.at(k).toLatin1() + ") Tj ET")
                << "<< /Type /Annot /Subtype /Widget /FT /Tx /T (field" + labels.at(k).toLatin1() + ") /V (value"
                       + labels.at(k).toLatin1() + ") /Rect [20 20 200 50] /F 4 /P " + page + " 0 R >>";
    }
    return objects;
}

// Counting starts at 1, so in ten.pdf the label is the page number: P7 is page 7, at index 6.
QStringList labels(const QString &prefix, int count)
{
    QStringList list;
    for (int i = 1; i <= count; ++i)
        list << prefix + QString::number(i);
    return list;
}

// The pages the document's outline entries lead to, in the order shown.
QList<int> outlinePages(KyDocument &doc)
{
    QList<int> list;
    // A document without an outline model gives an empty list.
    KyPdfOutlineModel *model = doc.outlineModel();
    for (int row = 0; model && row < model->rowCount(); ++row)
        list << model->data(model->index(row, 0), KyPdfOutlineModel::PageRole).toInt();
    return list;
}

} // namespace

void PageOpsTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Must stand before the first test opens a document; the two tests that need real saves reset
    // it and put a new one back.
    m_closedGate = std::make_unique<ConfiguredService>();
    initBaseContext();
    QVERIFY(baseContext());
    QVERIFY(makeLabelledPdf(path("two.pdf"), { "A1", "A2" }));
    QVERIFY(makeLabelledPdf(path("ten.pdf"), labels("P", 10)));
    QVERIFY(writeRawPdf(path("fields.pdf"), labelledPagesWithFields({ "S1", "S2", "S3" })));
    // Encrypts the fields.pdf written just above, so the two differ in nothing but the password.
    QVERIFY(encryptPdf(path("fields.pdf"), path("locked.pdf"), "user", "owner"));
    QVERIFY(PdfFixtures::makeMixedPages(path("mixed.pdf")));
    // Five pages; the middle three inherit /Rotate 90 from their page-tree node.
    QVERIFY(writeRawPdf(path("inherited.pdf"),
                        { "<< /Type /Catalog /Pages 2 0 R >>",
                          "<< /Type /Pages /Kids [4 0 R 3 0 R 8 0 R] /Count 5 >>",
                          "<< /Type /Pages /Parent 2 0 R /Rotate 90 /Kids [5 0 R 6 0 R 7 0 R] /Count 3 >>",
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>",
                          "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 300 400] >>",
                          "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 300 400] >>",
                          "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 300 400] >>",
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>" }));
    // Has the header and the end mark of a PDF but no objects between them. The text reaches the
    // disk when the QFile closes at the end of this function.
    QFile damaged(path("damaged.pdf"));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write("%PDF-1.7\nthis is not a document\n%%EOF\n");
}

// Works on a copy, so that a test can change or replace its file without touching the fixture
// others open. Callers check the result before they use it.
std::unique_ptr<KyDocument> PageOpsTest::open(const QString &fixture)
{
    return openDocumentCopy(path(fixture), path(QStringLiteral("open%1-%2").arg(++m_serial).arg(fixture)));
}

QString PageOpsTest::written(KyDocument &doc)
{
    const QString out = path(QStringLiteral("written%1.pdf").arg(++m_serial));
    // The engine context and document are used under the document's engine mutex; the lock is held
    // until the file is written.
    QMutexLocker engine(&doc.engineMutex());
    const int result = ky_document_write_pdf(doc.engineContext(), doc.engineDocument(),
                                             QFile::encodeName(out).constData(), 0, 0, nullptr, nullptr, nullptr, 0);
    // An empty name stands for a failed write.
    return result == 0 ? out : QString();
}

void PageOpsTest::saved(KyDocument &doc)
{
    // The order matters: the engine document is written out while it still holds the changes, and
    // only then is the old file removed and the document reopened on the new one.
    const QString out = written(doc);
    QVERIFY(!out.isEmpty());
    // QFile::rename() does not overwrite an existing file, so the old one has to go first.
    QFile::remove(doc.filePath());
    QVERIFY(QFile::rename(out, doc.filePath()));
    doc.reopenDocument();
    // The marks for added, deleted, cropped and turned pages are cleared by hand, since no real
    // save took place. Left standing, they would count as unsaved work and the next operation
    // would start from a different state.
    KyDocumentTestAccess::setPagesAdded(doc, false);
    KyDocumentTestAccess::setPagesDeleted(doc, false);
    KyDocumentTestAccess::setPagesCropped(doc, false);
    KyDocumentTestAccess::clearRotations(doc);
    QVERIFY(!doc.haveSignData());
}

// Reads the pages one by one by their number from 1, so entry 0 of the list is page 1.
QStringList PageOpsTest::texts(const QString &file)
{
    QStringList list;
    for (int page = 1; page <= pageCount(file); ++page)
        list << pageText(file, page);
    return list;
}

void PageOpsTest::insertsAnotherDocumentWithItsFields()
{
    auto doc = open("two.pdf");
    QVERIFY(doc);
    // Made after the document is open, so signals sent while opening are not counted.
    QSignalSpy counted(doc.get(), &KyDocument::pageCountChanged);

    // Index 1 is where the first inserted page will stand, between A1 and A2. The three pages come
    // in with a single pageCountChanged, not one each.
    QCOMPARE(doc->insertDocToCurrentDoc(QUrl::fromLocalFile(path("fields.pdf")), 1), 1);
    QCOMPARE(counted.count(), 1);
    QCOMPARE(doc->getPageCount(), 5);
    // Index 4 is the old page A2, moved back from index 1 by the three new pages.
    QCOMPARE(doc->getPageSize(4), QSizeF(300, 400));

    const QString out = written(*doc);
    QString report;
    QVERIFY2(qpdfCheck(out, &report), qPrintable(report));
    // Each inserted page shows its label and its field's value.
    QCOMPARE(texts(out), QStringList({ "A1", "S1 valueS1", "S2 valueS2", "S3 valueS3", "A2" }));
    // qpdf lists the form's fields with their full name and the page they sit on, counted from 1.
    // This shows that the fields joined the form of the target document and did not just come
    // along as page drawings.
    const QJsonArray fields = qpdfJson(out, "acroform").object().value("acroform").toObject().value("fields").toArray();
    QStringList names;
    QList<int> pages;
    for (const QJsonValue &field : fields) {
        names << field.toObject().value("fullname").toString();
        pages << field.toObject().value("pageposfrom1").toInt();
    }
    QCOMPARE(names, QStringList({ "fieldS1", "fieldS2", "fieldS3" }));
    QCOMPARE(pages, QList<int>({ 2, 3, 4 }));
}

void PageOpsTest::insertsAnEncryptedDocumentOnlyWithItsPassword()
{
    auto doc = open("two.pdf");
    QVERIFY(doc);
    const QUrl locked = QUrl::fromLocalFile(path("locked.pdf"));
    // The answer is 1 for a locked source and 0 for an open one; refusesADamagedSource() gets -1
    // for a file that cannot be read.
    QCOMPARE(doc->sourceDocNeedsPassword(locked), 1);
    QCOMPARE(doc->sourceDocNeedsPassword(QUrl::fromLocalFile(path("fields.pdf"))), 0);
    QVERIFY(!doc->sourceDocPasswordAccepted(locked, "wrong"));
    QVERIFY(doc->sourceDocPasswordAccepted(locked, "user"));
    // Starts after the password checks, so it counts the two refused insertions alone.
    QSignalSpy failed(doc.get(), &KyDocument::pageOperationFailed);

    // Neither a missing nor a wrong password may leave a trace: the page count stays 2 and nothing
    // counts as unsaved.
    QCOMPARE(doc->insertDocToCurrentDoc(locked, 0), -1);
    QCOMPARE(doc->insertDocWithPassword(locked, 0, "wrong"), -1);
    QCOMPARE(failed.count(), 2);
    QCOMPARE(failed.at(1).at(0).toString(), QStringLiteral("密码错误，无法插入该文件"));
    QCOMPARE(doc->getPageCount(), 2);
    QVERIFY(!doc->haveSignData());

    // Index 2 equals the page count, which is allowed and appends the pages.
    QCOMPARE(doc->insertDocWithPassword(locked, 2, "user"), 1);
    QCOMPARE(texts(written(*doc)), QStringList({ "A1", "A2", "S1 valueS1", "S2 valueS2", "S3 valueS3" }));
}

void PageOpsTest::refusesADamagedSource()
{
    auto doc = open("two.pdf");
    QVERIFY(doc);
    const QByteArray before = fileHash(doc->filePath());
    QSignalSpy failed(doc.get(), &KyDocument::pageOperationFailed);
    QSignalSpy counted(doc.get(), &KyDocument::pageCountChanged);
    const QUrl damaged = QUrl::fromLocalFile(path("damaged.pdf"));

    QCOMPARE(doc->sourceDocNeedsPassword(damaged), -1);
    QCOMPARE(doc->insertDocToCurrentDoc(damaged, 1), -1);
    QCOMPARE(doc->insertDocToCurrentDoc(QUrl::fromLocalFile(path("missing.pdf")), 1), -1);
    QCOMPARE(doc->insertDocToCurrentDoc(QUrl("https://example.com/a.pdf"), 1), -1);
    // Two pages leave the places 0, 1 and 2; 3 is the first one outside, though the source itself
    // is good.
    QCOMPARE(doc->insertDocToCurrentDoc(QUrl::fromLocalFile(path("fields.pdf")), 3), -1);
    // Four insertions return -1 above but the signal comes three times, so a caller cannot count
    // on the signal alone and has to look at the return value.
    QCOMPARE(failed.count(), 3);
    QCOMPARE(counted.count(), 0);
    QCOMPARE(doc->getPageCount(), 2);
    QVERIFY(!doc->haveSignData());
    // The file and the engine document are checked separately, since a refused insertion could
    // spoil one and leave the other as it was.
    QCOMPARE(fileHash(doc->filePath()), before);
    QCOMPARE(texts(written(*doc)), QStringList({ "A1", "A2" }));
}

void PageOpsTest::rotatesARangeAndInheritedRotation()
{
    auto doc = open("inherited.pdf");
    QVERIFY(doc);
    QSignalSpy rotated(doc.get(), &KyDocument::pageRotateChanged);
    // The arguments are first index, last index, page type and angle; type 2 takes every page of
    // the range.
    doc->updatePageRotate(0, 2, 2, 90);
    // This page inherits 90 from its parent node and was turned by 90, yet the answer is 90:
    // getPageRotate() tells the turn not yet saved, not the page's whole rotation.
    QCOMPARE(doc->getPageRotate(1), 90);
    QCOMPARE(doc->getPageRotate(3), 0);
    saved(*doc);
    doc->updatePageRotate(0, 2, 2, 90);
    QCOMPARE(rotated.count(), 2);
    // Again 90 and not 180, because saved() cleared the first turn after writing it to the file.
    QCOMPARE(doc->getPageRotate(1), 90);
    QCOMPARE(doc->getPageRotate(3), 0);

    // The outside tools give the whole rotation: page 1 has 0 + 90 + 90, page 2 has 90 + 90 + 90.
    // Were the turn written to the shared parent node, page 4 would turn as well.
    const QString out = written(*doc);
    QList<int> rotations;
    for (int page = 1; page <= 5; ++page)
        rotations << pageRotation(out, page);
    // Pages 2 and 3 inherited 90 and were turned twice; page 4 keeps what it inherits.
    QCOMPARE(rotations, QList<int>({ 180, 270, 270, 90, 0 }));
}

void PageOpsTest::rotatesOnePageWhateverTheType()
{
    auto doc = open("ten.pdf");
    QVERIFY(doc);
    // First and last index are equal, and then the page type is not looked at.
    doc->updatePageRotate(3, 3, 1, 90);
    saved(*doc);
    // A turn of -90 from 0 is stored as 270.
    doc->updatePageRotate(4, 8, 1, -90);
    const QString out = written(*doc);
    QList<int> rotations;
    for (int page = 1; page <= 10; ++page)
        rotations << pageRotation(out, page);
    // Index 3 alone is turned although type 1 would skip it in a range; in the
    // range 4..8 type 1 takes the even page numbers 6 and 8 (indexes 5 and 7).
    QCOMPARE(rotations, QList<int>({ 0, 0, 0, 90, 0, 270, 0, 270, 0, 0 }));
}

void PageOpsTest::rotationRecomputesPageSizes()
{
    auto doc = open("mixed.pdf");
    QVERIFY(doc);
    QCOMPARE(doc->getPageSize(0), QSizeF(612, 792));
    QCOMPARE(doc->getMaxWidth(), 612.0f);
    // Turning the page swaps its 612 x 792 to 792 x 612, and the maximum width has to follow, as
    // it was this page's width before.
    doc->updatePageRotate(0, 0, 0, 90);
    QCOMPARE(doc->getPageSize(0), QSizeF(792, 612));
    QCOMPARE(doc->getMaxWidth(), 792.0f);
    // The 842 is the height of the second page as shown, which this turn leaves alone.
    QCOMPARE(doc->getMaxHeight(), 842.0f);
}

void PageOpsTest::cropsTheChosenPages_data()
{
    QTest::addColumn<int>("pageType");
    QTest::addColumn<QList<int>>("cropped");
    // The types go by page numbers, not indexes: type 0, the odd page numbers, means the indexes
    // 0, 2, 4 and so on.
    QTest::newRow("odd page numbers") << 0 << QList<int>({ 1, 3, 5, 7, 9 });
    QTest::newRow("even page numbers") << 1 << QList<int>({ 2, 4, 6, 8, 10 });
    QTest::newRow("every page") << 2 << QList<int>({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 });
}

void PageOpsTest::cropsTheChosenPages()
{
    QFETCH(int, pageType);
    QFETCH(QList<int>, cropped);
    auto doc = open("ten.pdf");
    QVERIFY(doc);
    QSignalSpy finished(doc.get(), &KyDocument::cropPageFinished);
    // Left, top, width and height are fractions of the page: half of 300 x 400 gives the 150 x 200
    // expected below.
    doc->cropPage(0, 9, pageType, 0.1f, 0.1f, 0.5f, 0.5f);
    QCOMPARE(finished.count(), 1);
    QVERIFY(doc->haveSignData());
    // The list holds page numbers, so one is taken off for the index. The small tolerance is for
    // fractions such as 0.1f that a float cannot hold exactly.
    const QSizeF size = doc->getPageSize(cropped.first() - 1);
    QVERIFY2(qAbs(size.width() - 150) < 0.01 && qAbs(size.height() - 200) < 0.01,
             qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));

    const QString out = written(*doc);
    // PDF boxes count up from the bottom, the crop counts down from the top: the upper edge is 400
    // - 40 = 360 and the lower one 360 - 200 = 160, while left and right are 30 and 30 + 150 =
    // 180.
    for (int page = 1; page <= 10; ++page) {
        // The crop starts 10% in from the top left of the 300 x 400 page.
        const QList<double> expected = cropped.contains(page) ? QList<double>({ 30, 160, 180, 360 })
                                                              : QList<double>({ 0, 0, 300, 400 });
        // A page without a CropBox of its own counts as cropped to its MediaBox, hence the full
        // size for pages the type passes over.
        QCOMPARE(pageBox(out, page, "CropBox"), expected);
        // A crop narrows what is shown and leaves the MediaBox of the page as it was.
        QCOMPARE(pageBox(out, page, "MediaBox"), QList<double>({ 0, 0, 300, 400 }));
    }
}

void PageOpsTest::deletesARange()
{
    auto doc = open("ten.pdf");
    QVERIFY(doc);
    doc->setCurrentPage(6);
    QSignalSpy counted(doc.get(), &KyDocument::pageCountChanged);
    // Both ends are included: indexes 1 to 3 are P2, P3 and P4, so seven of ten pages stay.
    doc->deletePage(1, 3);
    QCOMPARE(counted.count(), 1);
    QCOMPARE(doc->getPageCount(), 7);
    // The current page, P7, stays current under its new number.
    QCOMPARE(doc->currentPage(), 3);
    const QString out = written(*doc);
    QString report;
    QVERIFY2(qpdfCheck(out, &report), qPrintable(report));
    QCOMPARE(texts(out), QStringList({ "P1", "P5", "P6", "P7", "P8", "P9", "P10" }));
}

void PageOpsTest::currentPageFollowsItsPage_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("expected");
    QTest::newRow("pages after it deleted") << 2 << "delete" << 5 << 6 << 2;
    // Three pages before index 6 are gone, so 6 - 3 = 3.
    QTest::newRow("pages before it deleted") << 6 << "delete" << 1 << 3 << 3;
    // P3 is current and goes with P2 and P4; P5 moves up to index 1 and becomes current.
    QTest::newRow("it deleted: the next page") << 2 << "delete" << 1 << 3 << 1;
    // No page follows the deleted ones, so the last one left, index 7, becomes current.
    QTest::newRow("it and the last ones deleted") << 9 << "delete" << 8 << 9 << 7;
    // For the blank page rows first is the page it is put beside, and last is not used.
    QTest::newRow("blank page after it") << 4 << "blank after" << 4 << 4 << 4;
    QTest::newRow("blank page before it") << 4 << "blank before" << 4 << 4 << 5;
    QTest::newRow("blank page long before it") << 4 << "blank before" << 0 << 0 << 5;
}

void PageOpsTest::currentPageFollowsItsPage()
{
    QFETCH(int, current);
    QFETCH(QString, operation);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, expected);
    auto doc = open("ten.pdf");
    QVERIFY(doc);
    doc->setCurrentPage(current);
    // The spies start after setCurrentPage(), whose own signal would spoil the count.
    QSignalSpy counted(doc.get(), &KyDocument::pageCountChanged);
    QSignalSpy moved(doc.get(), &KyDocument::currentPageChanged);
    if (operation == "delete")
        doc->deletePage(first, last);
    else
        doc->addBlankPage(first, operation == "blank after" ? 1 : 0, QSize(0, 0));
    QCOMPARE(counted.count(), 1);
    QCOMPARE(doc->currentPage(), expected);
    // Told only when its number changed.
    QCOMPARE(moved.count(), expected == current ? 0 : 1);
}

void PageOpsTest::refusesDeletions_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("message");
    // These messages are compared as a whole, so a change of wording in the document has to be
    // made here too.
    QTest::newRow("every page") << 0 << 9 << "文档至少需要保留一页";
    QTest::newRow("reversed") << 2 << 1 << "页面范围错误:起始页大于结束页";
    // This range covers all ten pages too, yet the message is the one about the range: the bounds
    // are checked before the rule that one page must stay.
    QTest::newRow("end past the last page") << 0 << 10 << "待删除页超出范围";
    QTest::newRow("negative start") << -1 << 3 << "待删除页超出范围";
}

void PageOpsTest::refusesDeletions()
{
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QString, message);
    auto doc = open("ten.pdf");
    QVERIFY(doc);
    QSignalSpy failed(doc.get(), &KyDocument::pageOperationFailed);
    doc->deletePage(start, end);
    // One refusal gives exactly one message, and neither the pages nor the unsaved state change.
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), message);
    QCOMPARE(doc->getPageCount(), 10);
    QVERIFY(!doc->haveSignData());
}

void PageOpsTest::insertsABlankPage()
{
    auto doc = open("mixed.pdf");
    QVERIFY(doc);
    // After the second page, which shows 842 x 595 turned by 90: the blank page
    // is upright in the size the second page shows.
    doc->addBlankPage(1, 1, QSize(0, 0));
    saved(*doc);
    // Here the size is given, so it is used instead of the neighbour's, and 0 as the second
    // argument puts the page before index 0.
    doc->addBlankPage(0, 0, QSize(200, 100));
    QCOMPARE(doc->getPageCount(), 5);
    const QString out = written(*doc);
    // The order is now the small blank page, Page 1, Page 2, the first blank page and Page 3; the
    // first blank page went from page 3 to page 4 when the small one came before it.
    QCOMPARE(pageBox(out, 1, "MediaBox"), QList<double>({ 0, 0, 200, 100 }));
    QCOMPARE(pageBox(out, 4, "MediaBox"), QList<double>({ 0, 0, 595, 842 }));
    // The size was taken as shown, with the sides swapped, so the new page must not carry the
    // rotation as well or it would be turned twice.
    QCOMPARE(pageRotation(out, 4), 0);
    QCOMPARE(pageText(out, 4), QString());
    QCOMPARE(pageText(out, 3), QStringLiteral("Page 2"));
    QString report;
    QVERIFY2(qpdfCheck(out, &report), qPrintable(report));
}

void PageOpsTest::failedSaveStopsTheOperation()
{
    // Pending edits must reach the file first; here the file's folder is gone,
    // so that nothing can be saved beside it: every operation says so and
    // stops before changing anything.
    QTemporaryDir folder;
    QVERIFY(QFile::copy(path("ten.pdf"), folder.filePath("ten.pdf")));
    // Opened directly and not through open(), because the file needs a folder of its own that can
    // be removed.
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(folder.filePath("ten.pdf")), QString()), 1);
    // Puts an unsaved edit into the document; it is what makes the operations below save before
    // they start.
    KyDocumentTestAccess::addSignData(doc, 0, KySignType::TextData);
    // Has to come after opening, as the document must be loaded before its folder disappears.
    QVERIFY(QDir(folder.path()).removeRecursively());
    QSignalSpy failed(&doc, &KyDocument::pageOperationFailed);
    QSignalSpy told(&doc, &KyDocument::errorOccurred);

    doc.updatePageRotate(0, 0, 2, 90);
    doc.deletePage(1, 2);
    doc.addBlankPage(0, 1, QSize(0, 0));
    QCOMPARE(doc.insertDocToCurrentDoc(QUrl::fromLocalFile(path("fields.pdf")), 0), -1);
    // A save that fails beforehand is told through errorOccurred, once for each of the four
    // operations, and not through pageOperationFailed, which failedSaveAfterTheChangeKeepsIt()
    // expects when the change was already made.
    QCOMPARE(failed.count(), 0);
    QCOMPARE(told.count(), 4);
    for (const auto &arguments : told)
        QCOMPARE(arguments.at(0).toString(), QStringLiteral("文件所在的文件夹已被移动或删除，请另存为"));
    QCOMPARE(doc.getPageCount(), 10);
    QCOMPARE(doc.getPageRotate(0), 0);
    // written() puts its file into the test's own folder, so it works although the document's
    // folder is gone.
    const QString out = written(doc);
    QCOMPARE(pageRotation(out, 1), 0);
    QCOMPARE(pageCount(out), 10);
}

void PageOpsTest::failedSaveAfterTheChangeKeepsIt_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("rotation");
    // The columns hold the page count and the rotation of page 1 after the change: deleting
    // indexes 2 to 4 leaves 7 pages, and the three pages of fields.pdf make 13.
    QTest::newRow("rotate") << "rotate" << 10 << 90;
    QTest::newRow("delete") << "delete" << 7 << 0;
    QTest::newRow("blank page") << "blank" << 11 << 0;
    QTest::newRow("insert a document") << "insert" << 13 << 0;
}

// The save that writes an operation's change fails (no file may grow past a
// few bytes): the file stays as it was, the change stays in the open document
// as the user made it, and the next save writes it.
void PageOpsTest::failedSaveAfterTheChangeKeepsIt()
{
    QFETCH(QString, operation);
    QFETCH(int, pages);
    QFETCH(int, rotation);
    auto doc = open("ten.pdf");
    QVERIFY(doc);
    const QByteArray before = fileHash(doc->filePath());
    m_closedGate.reset(); // no web service: the saves go through
    // The guard closes the gate on every way out, also when a failing check returns early;
    // otherwise later tests would save for real.
    const auto reclose = qScopeGuard([this] { m_closedGate = std::make_unique<ConfiguredService>(); });
    QSignalSpy failed(doc.get(), &KyDocument::pageOperationFailed);

    rlimit limit {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &limit), 0);
    // Only the soft limit is lowered. The hard limit stays, since a process without privileges
    // could not raise it again afterwards.
    const rlimit small = { 16, limit.rlim_max };
    // Going past the limit sends SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write fail with an error that the document can handle, so this must be in place before the
    // limit is lowered.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    if (operation == QLatin1String("rotate"))
        doc->updatePageRotate(0, 0, 2, 90);
    else if (operation == QLatin1String("delete"))
        doc->deletePage(2, 4);
    else if (operation == QLatin1String("blank"))
        doc->addBlankPage(0, 1, QSize(0, 0));
    else
        doc->insertDocToCurrentDoc(QUrl::fromLocalFile(path("fields.pdf")), 1);
    // The limit holds for the whole process, so it is lifted before anything else writes a file,
    // written() included. No check stands between lowering and lifting it, as an early return
    // would leave it in force.
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previousHandler);

    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().toString(), QStringLiteral("页面已修改，但文档保存失败，请稍后重新保存"));
    // The failed save must not have cut short or replaced the file on disk.
    QCOMPARE(fileHash(doc->filePath()), before);
    QCOMPARE(doc->getPageCount(), pages);
    // The file on disk is still the old one, so the change is looked for in what the engine
    // document holds.
    const QString held = written(*doc);
    QCOMPARE(pageCount(held), pages);
    QCOMPARE(pageRotation(held, 1), rotation);
    if (operation == QLatin1String("insert"))
        QVERIFY(pageText(held, 2).startsWith(QStringLiteral("S1")));

    // The change still counts as unsaved; without that the next save could take the document for
    // unchanged.
    QVERIFY(doc->haveSignData());
    // With the limit lifted the same document saves without repeating the operation, and the
    // checks below read its own file.
    QVERIFY(doc->saveDocument() >= 0);
    QString report;
    QVERIFY2(qpdfCheck(doc->filePath(), &report), qPrintable(report));
    QCOMPARE(pageCount(doc->filePath()), pages);
    QCOMPARE(pageRotation(doc->filePath(), 1), rotation);
}

void PageOpsTest::refusesPagesOutsideTheDocument_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("message");
    QTest::newRow("rotate past the last page") << "rotate 10" << "页面范围错误";
    QTest::newRow("rotate a negative page") << "rotate -1" << "页面范围错误";
    // The 45 is an angle, while the numbers in the two rows above are page indexes.
    QTest::newRow("rotate by 45") << "rotate 45" << "旋转角度必须是90度的倍数";
    QTest::newRow("blank page after no page") << "blank 10" << "页码超出范围";
    // The crop starts at 0.5, so a width of 0.6 ends at 1.1, past the right edge.
    QTest::newRow("crop outside the page") << "crop 0.6" << "裁剪区域无效";
    // Every ordering comparison with NaN is false, so a check that only asks whether a value is
    // too large or too small would let it through.
    QTest::newRow("crop not a number") << "crop nan" << "裁剪区域无效";
}

void PageOpsTest::refusesPagesOutsideTheDocument()
{
    QFETCH(QString, operation);
    QFETCH(QString, message);
    auto doc = open("ten.pdf");
    QVERIFY(doc);
    QSignalSpy failed(doc.get(), &KyDocument::pageOperationFailed);
    // Takes what follows the first space: "rotate -1" gives "-1".
    const QString argument = operation.section(' ', 1);
    // Has to come before the general rotate case, which would take 45 for a page index and get the
    // message about the range instead.
    if (operation.startsWith("rotate") && argument == "45")
        doc->updatePageRotate(0, 0, 2, 45);
    else if (operation.startsWith("rotate"))
        doc->updatePageRotate(argument.toInt(), argument.toInt(), 2, 90);
    else if (operation.startsWith("blank"))
        doc->addBlankPage(argument.toInt(), 1, QSize(0, 0));
    else
        doc->cropPage(0, 9, 2, 0.5f, 0.5f, argument == "nan" ? qQNaN() : argument.toFloat(), 0.2f);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), message);
    QCOMPARE(doc->getPageCount(), 10);
    QVERIFY(!doc->haveSignData());
    // Beyond the message, page 1 is read back to see that it was neither turned nor cropped before
    // the refusal.
    const QString out = written(*doc);
    QCOMPARE(pageRotation(out, 1), 0);
    QCOMPARE(pageBox(out, 1, "CropBox"), QList<double>({ 0, 0, 300, 400 }));
}

void PageOpsTest::cropEndsTheCropTool()
{
    auto doc = open("two.pdf");
    QVERIFY(doc);
    doc->setReaderType(KySignType::EditCrop);
    // Starts after the crop tool is switched on, so the one signal counted is the return to
    // Normal.
    QSignalSpy state(doc.get(), &KyDocument::readerTypeChanged);
    doc->cropPage(0, 1, 2, 0, 0, 1, 0.5f);
    QCOMPARE(doc->readerType(), KySignType::Normal);
    QCOMPARE(state.count(), 1);
    // The crop keeps the full width and the upper half, which in PDF coordinates runs from 200 to
    // 400.
    QCOMPARE(pageBox(written(*doc), 2, "CropBox"), QList<double>({ 0, 200, 300, 400 }));
}

void PageOpsTest::movesEditObjectsWithTheirPages()
{
    // Edit objects of later pages move with their pages; those of deleted pages go.
    auto doc = open("ten.pdf");
    QVERIFY(doc);
    // Puts an object on index 5 and, below, one on index 2; deleting 1 to 2 moves the first by two
    // pages to 3 and removes the second.
    const auto onFive = KyDocumentTestAccess::addSignData(*doc, 5, KySignType::AnnotRectData, 41);
    onFive->setPageNumber(5);
    KyDocumentTestAccess::addSignData(*doc, 2, KySignType::AnnotRectData, 42);
    doc->deletePage(1, 2);
    QCOMPARE(onFive->pageNumber(), 3);
    // The object's own page number and the document's lookup by page are checked apart, since both
    // have to move together.
    QCOMPARE(doc->getSignDataWithPage(3), QObjectList({ onFive.data() }));
    // Indexes 1 and 2 now belong to pages that moved up; the object of the deleted page must not
    // turn up on them.
    QVERIFY(doc->getSignDataWithPage(2).isEmpty());
    QVERIFY(doc->getSignDataWithPage(1).isEmpty());

    auto other = open("ten.pdf");
    QVERIFY(other);
    const auto onFour = KyDocumentTestAccess::addSignData(*other, 4, KySignType::AnnotRectData, 43);
    // The blank page goes in after index 2, so it takes index 3 and the object moves from 4 to 5.
    other->addBlankPage(2, 1, QSize(0, 0));
    QCOMPARE(onFour->pageNumber(), 5);
    QCOMPARE(other->getSignDataWithPage(5), QObjectList({ onFour.data() }));
}

void PageOpsTest::outlineByNamesFollowsDeletedPages_data()
{
    QTest::addColumn<bool>("saved");
    // Saved: the file is written again without the pages in one pass. Not
    // saved (the account gate stands): the engine deletes them, and the change
    // waits in the open document.
    QTest::newRow("saved") << true;
    QTest::newRow("not saved") << false;
}

// A manual's outline goes to its pages by name, as LaTeX writes it: the name
// of a deleted page goes with it, and the rest of the outline stays readable,
// in the open document and in the file the deletion wrote.
void PageOpsTest::outlineByNamesFollowsDeletedPages()
{
    QFETCH(bool, saved);
    // The names stand in alphabetical order (one, three, two), as a PDF name tree requires for
    // lookups. Chapters 1 and 3 lead to their page through a GoTo action and chapter 2 through
    // /Dest, so both ways of using a name are covered.
    QVERIFY(writeRawPdf(path("named.pdf"),
                        { "<< /Type /Catalog /Pages 2 0 R /Outlines 6 0 R /Names << /Dests << /Names [(one) [3 0 R "
                          "/Fit] (three) [5 0 R /Fit] (two) [4 0 R /Fit]] >> >> >>",
                          "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>",
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>",
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>",
                          "<< /Type /Outlines /First 7 0 R /Last 9 0 R /Count 3 >>",
                          "<< /Title (Chapter 1) /Parent 6 0 R /Next 8 0 R /A << /S /GoTo /D (one) >> >>",
                          "<< /Title (Chapter 2) /Parent 6 0 R /Prev 7 0 R /Next 9 0 R /Dest (two) >>",
                          "<< /Title (Chapter 3) /Parent 6 0 R /Prev 8 0 R /A << /S /GoTo /D (three) >> >>" }));
    if (saved)
        m_closedGate.reset(); // no web service: the saves go through
    const auto reclose = qScopeGuard([this] { m_closedGate = std::make_unique<ConfiguredService>(); });
    auto doc = open("named.pdf");
    QVERIFY(doc);
    QCOMPARE(outlinePages(*doc), QList<int>({ 0, 1, 2 }));
    doc->deletePage(0, 0);
    QCOMPARE(doc->getPageCount(), 2);
    // The entry of the deleted page keeps its row, so there are still three; the other two now
    // lead to indexes 0 and 1.
    QCOMPARE(outlinePages(*doc).size(), 3);
    QCOMPARE(outlinePages(*doc).mid(1), QList<int>({ 0, 1 }));

    // A real save has changed the document's own file; with the gate closed the change is in the
    // engine document only and has to be written out first.
    const QString file = saved ? doc->filePath() : written(*doc);
    QCOMPARE(pageCount(file), 2);
    QString report;
    QVERIFY2(qpdfCheck(file, &report), qPrintable(report));
    QByteArray outline;
    QCOMPARE(QuilloTest::run("mutool", { "show", file, "outline" }, &outline), 0);
    QVERIFY2(outline.contains("Chapter 2") && outline.contains("Chapter 3"), outline.constData());
}

void PageOpsTest::outlineFollowsDeletedPages()
{
    // Adds the outline to the shared mixed.pdf itself, so a test that runs after this one opens
    // that file with an outline.
    QVERIFY(PdfFixtures::addNestedOutline(path("mixed.pdf")));
    auto doc = open("mixed.pdf");
    QVERIFY(doc);
    QCOMPARE(outlinePages(*doc), QList<int>({ 0, 1, 2 }));
    doc->deletePage(0, 0);
    // The entries of the deleted page lead nowhere; the others moved up a page.
    QCOMPARE(outlinePages(*doc).size(), 3);
    QCOMPARE(outlinePages(*doc).mid(1), QList<int>({ 0, 1 }));

    // So it stays in the file the save writes.
    const QString out = written(*doc);
    // mutool reads the outline from the file again, apart from the open document, and the nested
    // Section 1.1 has to be there as well as the chapters.
    QByteArray outline;
    QCOMPARE(QuilloTest::run("mutool", { "show", out, "outline" }, &outline), 0);
    QVERIFY2(outline.contains("Chapter 2") && outline.contains("Section 1.1"), outline.constData());
}

// A real manual (Debian's libtasn1-doc, when installed): pages deleted, another
// document inserted, pages turned and cropped, one operation after another as
// a user would, each result checked by qpdf and poppler against the original.
void PageOpsTest::realManual()
{
    const QString manual = QStringLiteral("/usr/share/doc/libtasn1-doc/libtasn1.pdf");
    if (!QFile::exists(manual))
        QSKIP("libtasn1-doc is not installed");
    QVERIFY(QFile::copy(manual, path("manual.pdf")));
    const QStringList original = texts(path("manual.pdf"));
    const int count = original.size();
    // The steps below use indexes up to 7, so a shorter manual could not carry them.
    QVERIFY(count > 10);

    auto doc = open("manual.pdf");
    QVERIFY(doc);
    // Removes original pages 2 to 4, so original page 5, at(4) in the list, becomes page 2.
    doc->deletePage(1, 3);
    saved(*doc);
    // Index 2 puts A1 and A2 on pages 3 and 4, behind the two pages checked before them.
    QCOMPARE(doc->insertDocToCurrentDoc(QUrl::fromLocalFile(path("two.pdf")), 2), 1);
    saved(*doc);
    // Indexes 0 to 5 are pages 1 to 6, and type 0 turns the odd ones: 1, 3 and 5.
    doc->updatePageRotate(0, 5, 0, 90);
    saved(*doc);
    // Indexes 6 and 7 are pages 7 and 8, outside the range turned before.
    doc->cropPage(6, 7, 2, 0.05f, 0.05f, 0.9f, 0.9f);

    const QString out = written(*doc);
    QString report;
    QVERIFY2(qpdfCheck(out, &report), qPrintable(report));
    QCOMPARE(pageCount(out), count - 3 + 2);
    QCOMPARE(pageText(out, 1), original.at(0));
    QCOMPARE(pageText(out, 2), original.at(4));
    QCOMPARE(pageText(out, 3), QStringLiteral("A1"));
    QCOMPARE(pageText(out, 4), QStringLiteral("A2"));
    // Three pages went and two came, so the last page has the number count - 1; the list starts at
    // 0, so the original last page is at(count - 1) too.
    QCOMPARE(pageText(out, count - 1), original.at(count - 1));
    // Page 2 and page 6 are even and page 7 lies behind the range, so these three stay at 0.
    const QList<int> rotations = { pageRotation(out, 1), pageRotation(out, 2), pageRotation(out, 3),
                                   pageRotation(out, 6), pageRotation(out, 7) };
    QCOMPARE(rotations, QList<int>({ 90, 0, 90, 0, 0 }));
    const QList<double> media = pageBox(out, 7, "MediaBox");
    const QList<double> crop = pageBox(out, 7, "CropBox");
    QCOMPARE(crop.size(), 4);
    // The crop keeps 0.9 of the width; 0.91 leaves room for rounding and still fails on an
    // uncropped page.
    QVERIFY(crop.at(2) - crop.at(0) < (media.at(2) - media.at(0)) * 0.91);
}

// The moc file is included at the end because the Q_OBJECT class is defined in this source file
// and not in a header.
QUILLO_TEST_MAIN(PageOpsTest)
#include "tst_pageops.moc"
