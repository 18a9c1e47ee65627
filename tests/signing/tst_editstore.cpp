/*
 * Tests how a KyDocument stores, selects, restyles, deletes and answers edit objects, by driving
 * its public calls and then reading back the store, the object flags and the emitted signals. Each
 * test starts from a freshly opened document; objects are put in place either through the
 * document's own calls or through KyDocumentTestAccess, which reaches the state directly. Two
 * rules recur: an annotation with a number greater than 0 came from the file and is marked when
 * deleted, while one with number 0 is dropped at once. Signal spies check which pages are
 * announced, how often and in what order. The permission tests swap in a second document whose
 * edits ask for a password, with the answer prepared beforehand.
 */
#include "quillotest.h"

#include "documentaccess.h"
#include "editfixtures.h"
#include "kydocument.h"
#include "kymodal.h"
#include "kysigndata.h"
#include "ky_context.h"
#include "logcapture.h"

#include <QSignalSpy>
#include <QTemporaryDir>

// The document's store of edit objects, its single selection, the reader's
// tool state, the style setters and the replies to annotations.
class TestEditStore : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls these four by name and does not count them as tests: the first two run once
    // around the whole class, init() and cleanup() run around each test function and again around
    // each row of a _data table.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void createdObjectIsNotStored();
    void loadedAnnotationIsStoredOnce_data();
    void loadedAnnotationIsStoredOnce();
    void sameObjectTwiceIsOwnedOnce();
    void insertDeselectsEverywhereAndSignalsItsPage();
    void removeDropsTheObject();
    void deleteNewOrMarkLoaded_data();
    void deleteNewOrMarkLoaded();
    void deleteRefusedWithoutPermission();
    void selectOneObject();
    void selectAgainIsSilent();
    void clearSelectionRemovesEmptyTextBoxes();
    void clearSelectionUnfocusesForms();
    void clearAllForgetsEverything();
    void cropFrameAndReaderState();
    void readerStateClearsSelection();
    void placeToolKeepsSelection();
    void styleRestylesSelected_data();
    void styleRestylesSelected();
    void drawAlphaSignalsAlphaOnly();
    void alphaFuzzyEqual();
    void drawPageChangeFinishesStrokes();

    void replyToNewAnnotationThenRenumber();
    void replyToLoadedAnnotation();
    void loadedReplyFiledOnce();
    void deleteReplies();
    void replySelection();
    void repliesNeedEditPermission();

private:
    // Owns the folder of the generated documents, so both paths below stay valid until the test
    // object is destroyed.
    QTemporaryDir m_dir;
    QString m_plain;
    // Opening this file returns 2 instead of the 1 of the plain one, and changes to its edit
    // objects then ask for a password.
    QString m_editOnly;
    // Replaced in init() and destroyed in cleanup(); pointers to stored objects must not be used
    // beyond one test.
    std::unique_ptr<KyDocument> m_doc;
};

namespace {
const QSize PageView(595, 842);

// Collects the page argument of each recorded emission in order and keeps duplicates, so comparing
// the list checks number, order and pages at once.
QList<int> pagesOf(const QSignalSpy &spy)
{
    QList<int> pages;
    for (const QList<QVariant> &args : spy)
        pages << args.at(0).toInt();
    return pages;
}
} // namespace

// The base context must exist before init() builds a document from it. Log capture runs from here
// until cleanupTestCase(), for the tests that read messages.
void TestEditStore::initTestCase()
{
    initBaseContext();
    QVERIFY(EditFixtures::makeDocuments(m_dir.path(), 3, &m_plain, &m_editOnly));
    LogCapture::install();
}

void TestEditStore::cleanupTestCase()
{
    LogCapture::uninstall();
}

// The log is cleared after opening, so that messages written while the file loads cannot satisfy
// or spoil a later check of the text.
void TestEditStore::init()
{
    m_doc = std::make_unique<KyDocument>(baseContext(), nullptr);
    QCOMPARE(m_doc->openDocument(QUrl::fromLocalFile(m_plain), QString()), 1);
    LogCapture::clear();
}

// The password answer must not reach the next test. The permission tests also hand over the
// address of a local counter, which is gone once they return.
void TestEditStore::cleanup()
{
    m_doc.reset();
    KyModal::setResponder({});
}

// Creating and storing are separate steps: the new object belongs to the document as its QObject
// parent, but has page -1 and is not found on a page until insertSignData() files it.
void TestEditStore::createdObjectIsNotStored()
{
    KySignData *item = m_doc->createSignData();
    QVERIFY(item);
    QCOMPARE(item->parent(), m_doc.get());
    QCOMPARE(item->pageNumber(), -1);
    QVERIFY(m_doc->getSignDataWithPage(0).isEmpty());
    QVERIFY(!m_doc->haveSignData());
}

void TestEditStore::loadedAnnotationIsStoredOnce_data()
{
    // The last column is the number of objects on the page after two inserts with the same kind
    // and number. Number 0 means not yet in the file, so two such rectangles are two annotations.
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("annotNum");
    QTest::addColumn<int>("stored");
    QTest::newRow("loaded rectangle") << int(KySignType::AnnotRectData) << 12 << 1;
    QTest::newRow("loaded ink") << int(KySignType::AnnotDrawData) << 40 << 1;
    QTest::newRow("new rectangle") << int(KySignType::AnnotRectData) << 0 << 2;
    // Only annotations are matched by number.
    QTest::newRow("text box with a number") << int(KySignType::TextData) << 12 << 2;
}

void TestEditStore::loadedAnnotationIsStoredOnce()
{
    QFETCH(int, type);
    QFETCH(int, annotNum);
    QFETCH(int, stored);
    // Inserts two distinct objects that agree in kind and number. For the rectangle with number 12
    // the second insert is refused and the page holds 1; with number 0 it holds 2.
    for (int i = 0; i < 2; ++i) {
        KySignData *item = m_doc->createSignData();
        item->setSignType(KySignType::Type(type));
        item->setAnnotNum(annotNum);
        item->setPageNumber(1);
        m_doc->insertSignData(1, item);
    }
    QCOMPARE(m_doc->getSignDataWithPage(1).size(), stored);
    // The same number of another kind is another annotation.
    KySignData *other = m_doc->createSignData();
    other->setSignType(KySignType::AnnotCircleData);
    other->setAnnotNum(annotNum);
    m_doc->insertSignData(1, other);
    // One more in each row: from 1 to 2 for the loaded rectangle, from 2 to 3 for the new one.
    // Kind and number must both agree for a match.
    QCOMPARE(m_doc->getSignDataWithPage(1).size(), stored + 1);
}

// The store may list one object twice, and each removal takes out one entry. The object has to
// live until the last entry is gone, or the remaining entry would point at freed memory.
void TestEditStore::sameObjectTwiceIsOwnedOnce()
{
    KySignData *item = m_doc->createSignData();
    item->setSignType(KySignType::AnnotRectData);
    item->setPageNumber(0);
    QPointer<KySignData> watch(item);
    m_doc->insertSignData(0, item);
    m_doc->insertSignData(0, item);
    QCOMPARE(m_doc->getSignDataWithPage(0).size(), 2);
    m_doc->removeSignData(item);
    QVERIFY(watch);
    QCOMPARE(m_doc->getSignDataWithPage(0).size(), 1);
    m_doc->removeSignData(item);
    // The guard must be null directly after the call, with no event loop turn in between, so a
    // deferred deletion would fail here.
    QVERIFY(!watch);
    QVERIFY(m_doc->getSignDataWithPage(0).isEmpty());
}

// Inserting takes the selection away from stored objects on other pages too, while the inserted
// object keeps the flag it came with.
void TestEditStore::insertDeselectsEverywhereAndSignalsItsPage()
{
    auto first = KyDocumentTestAccess::addSignData(*m_doc, 0, KySignType::TextData);
    first->setIsSelect(true);
    QSignalSpy changed(m_doc.get(), &KyDocument::signDataChanged);
    KySignData *item = m_doc->createSignData();
    item->setSignType(KySignType::AnnotData);
    item->setIsSelect(true);
    // The argument decides the page, not the object's own number.
    item->setPageNumber(0);
    m_doc->insertSignData(2, item);
    QVERIFY(!first->isSelect());
    QVERIFY(item->isSelect());
    // Only page 2 is announced, although first lost its selection on page 0. A listener that
    // repaints by this signal alone gets no notice for page 0.
    QCOMPARE(pagesOf(changed), QList<int>{2});
    QCOMPARE(m_doc->getSignDataWithPage(2), QObjectList{item});

    // A null object is ignored without a signal, so the count stays at the 1 of the insert before.
    m_doc->insertSignData(0, nullptr);
    QCOMPARE(changed.size(), 1);
}

void TestEditStore::removeDropsTheObject()
{
    auto kept = KyDocumentTestAccess::addSignData(*m_doc, 1, KySignType::TextData);
    kept->setPageNumber(1);
    KySignData *item = m_doc->createSignData();
    item->setSignType(KySignType::ImageData);
    item->setPageNumber(1);
    m_doc->insertSignData(1, item);
    QPointer<KySignData> watch(item);
    QSignalSpy changed(m_doc.get(), &KyDocument::signDataChanged);
    // The document destroys the removed object itself; callers must not use the pointer
    // afterwards. The neighbour on the same page stays.
    m_doc->removeSignData(item);
    QVERIFY(!watch);
    QCOMPARE(m_doc->getSignDataWithPage(1), QObjectList{kept.data()});
    // An object that is not stored is not found; the page is signalled all the same.
    KySignData stray;
    stray.setPageNumber(2);
    // The stray object lives on the stack, so removal may delete only what it found in the store.
    // The signal takes its page from the object's own number, here 2.
    m_doc->removeSignData(&stray);
    QCOMPARE(pagesOf(changed), (QList<int>{1, 2}));
}

void TestEditStore::deleteNewOrMarkLoaded_data()
{
    // The last column tells the two outcomes apart: true means the object stays stored with a
    // deletion mark, false means it is destroyed at once.
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("annotNum");
    QTest::addColumn<bool>("marked");
    QTest::newRow("new rectangle") << int(KySignType::AnnotRectData) << 0 << false;
    QTest::newRow("loaded rectangle") << int(KySignType::AnnotRectData) << 12 << true;
    QTest::newRow("loaded ink") << int(KySignType::AnnotDrawData) << 13 << true;
    QTest::newRow("loaded highlight") << int(KySignType::AnnotHighlightData) << 14 << true;
    // Kinds the save never writes are simply dropped.
    QTest::newRow("numbered cloud") << int(KySignType::AnnotCloudData) << 15 << false;
    QTest::newRow("text box") << int(KySignType::TextData) << 0 << false;
}

void TestEditStore::deleteNewOrMarkLoaded()
{
    QFETCH(int, type);
    QFETCH(int, annotNum);
    QFETCH(bool, marked);
    auto item = KyDocumentTestAccess::addSignData(*m_doc, 1, KySignType::Type(type), annotNum);
    item->setPageNumber(1);
    QPointer<KySignData> watch(item.data());
    // Gives up the test's own handle, so that it cannot keep the object alive. The guard owns
    // nothing and only reports whether the object still exists.
    item.reset();
    QSignalSpy changed(m_doc.get(), &KyDocument::signDataChanged);
    QSignalSpy cancelled(m_doc.get(), &KyDocument::allSignDataCancled);
    m_doc->deleteSignData(watch);
    // Both outcomes announce the same: one cancelled selection and one change of page 1.
    QCOMPARE(cancelled.size(), 1);
    QCOMPARE(pagesOf(changed), QList<int>{1});
    if (marked) {
        // A marked object has to remain in the store, since it carries the number of the
        // annotation to remove from the file. It counts as edited, and the document still reports
        // edit objects.
        QVERIFY(watch);
        QVERIFY(watch->hasDelete());
        QVERIFY(watch->hasEdit());
        QCOMPARE(m_doc->getSignDataWithPage(1).size(), 1);
        QVERIFY(m_doc->haveSignData());
    } else {
        QVERIFY(!watch);
        QVERIFY(m_doc->getSignDataWithPage(1).isEmpty());
    }
}

void TestEditStore::deleteRefusedWithoutPermission()
{
    // Replaces the plain document that init() opened. The refusing answer is set up only after
    // opening, so the counter covers just the calls made below.
    m_doc = std::make_unique<KyDocument>(baseContext(), nullptr);
    QCOMPARE(m_doc->openDocument(QUrl::fromLocalFile(m_editOnly), QString()), 2);
    int prompts = 0;
    EditFixtures::answerEditPassword(QString(), false, &prompts);
    auto item = KyDocumentTestAccess::addSignData(*m_doc, 0, KySignType::AnnotRectData, 12);
    item->setIsSelect(true);
    m_doc->deleteSignData(item.data());
    QVERIFY(!item->hasDelete());
    auto other = KyDocumentTestAccess::addSignData(*m_doc, 0, KySignType::AnnotRectData);
    // Selecting needs the permission as well. The refusal must come before the old selection is
    // cleared, otherwise item would lose its flag although nothing new was selected.
    m_doc->selectSignData(other.data());
    QVERIFY(!other->isSelect());
    QVERIFY(item->isSelect());
    // One prompt for the deletion and one for the selection: a refusal is not remembered, the next
    // attempt asks again.
    QCOMPARE(prompts, 2);

    // With the password the same deletion marks it.
    EditFixtures::answerEditPassword(QStringLiteral("E"), true, &prompts);
    m_doc->deleteSignData(item.data());
    QVERIFY(item->hasDelete());
}

void TestEditStore::selectOneObject()
{
    auto a = KyDocumentTestAccess::addSignData(*m_doc, 0, KySignType::AnnotRectData);
    auto b = KyDocumentTestAccess::addSignData(*m_doc, 2, KySignType::AnnotData);
    // Replies are kept by annotation number, apart from the pages. No annotation with number 77
    // has to exist for one to be filed.
    auto reply = KyDocumentTestAccess::addReply(*m_doc, 77, 0);
    reply->setIsSelect(true);
    a->setIsSelect(true);
    QSignalSpy selected(m_doc.get(), &KyDocument::selectSignDataChanged);
    QSignalSpy changed(m_doc.get(), &KyDocument::signDataChanged);
    // Selecting b changes two objects, a on page 0 and b on page 2, and hence gives two page
    // signals but a single selection signal carrying b.
    m_doc->selectSignData(b.data());
    QVERIFY(!a->isSelect());
    QVERIFY(b->isSelect());
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().first().value<KySignData *>(), b.data());
    // Pages in scan order, once per changed object.
    QCOMPARE(pagesOf(changed), (QList<int>{0, 2}));
    // Replies keep their own selection.
    QVERIFY(reply->isSelect());
}

// When the object already holds the selection there is nothing to change, so neither signal may
// fire. Listeners that select again in response would otherwise loop.
void TestEditStore::selectAgainIsSilent()
{
    auto a = KyDocumentTestAccess::addSignData(*m_doc, 1, KySignType::AnnotRectData);
    a->setIsSelect(true);
    QSignalSpy selected(m_doc.get(), &KyDocument::selectSignDataChanged);
    QSignalSpy changed(m_doc.get(), &KyDocument::signDataChanged);
    m_doc->selectSignData(a.data());
    QCOMPARE(selected.size(), 0);
    QCOMPARE(changed.size(), 0);
}

// Selecting null means selecting nothing, and this is also the moment when text objects without
// text are cleaned up.
void TestEditStore::clearSelectionRemovesEmptyTextBoxes()
{
    auto text = KyDocumentTestAccess::addSignData(*m_doc, 0, KySignType::TextData);
    // The change signal of a removal uses the object's own page number, so it has to match the
    // page under which the object is filed.
    text->setPageNumber(0);
    text->setIsSelect(true);
    QPointer<KySignData> watch(text.data());
    text.reset();
    QSignalSpy cancelled(m_doc.get(), &KyDocument::allSignDataCancled);
    m_doc->selectSignData(nullptr);
    QVERIFY(!watch);
    QVERIFY(m_doc->getSignDataWithPage(0).isEmpty());
    // A lower bound is enough, because deleting an object emits this signal too and the total
    // depends on how the empty box is removed.
    QVERIFY(cancelled.size() >= 1);

    // A typed text box and an empty free text of the file are handled by their content.
    auto typed = KyDocumentTestAccess::addSignData(*m_doc, 1, KySignType::TextData);
    typed->setText(QStringLiteral("hello"));
    typed->setIsSelect(true);
    // Number 9 makes this a loaded annotation, so being empty gets it a deletion mark instead of
    // its removal from the store.
    auto freeText = KyDocumentTestAccess::addSignData(*m_doc, 2, KySignType::AnnotFreeTextData, 9);
    freeText->setPageNumber(2);
    freeText->setIsSelect(true);
    auto reply = KyDocumentTestAccess::addReply(*m_doc, 9, 0);
    reply->setIsSelect(true);
    QSignalSpy changed(m_doc.get(), &KyDocument::signDataChanged);
    // Unlike selecting an object, selecting nothing reaches the replies as well. The typed box
    // only loses its selection and stays stored.
    m_doc->selectSignData(nullptr);
    QVERIFY(!typed->isSelect());
    QCOMPARE(m_doc->getSignDataWithPage(1).size(), 1);
    QVERIFY(freeText->hasDelete());
    QVERIFY(!reply->isSelect());
    QVERIFY(pagesOf(changed).contains(1));
}

// Form fields are stored apart from the edit objects, but an input focus counts as part of the
// selection and has to go with it. The helper files its field under page 0.
void TestEditStore::clearSelectionUnfocusesForms()
{
    KyDocumentTestAccess::addEditedForm(*m_doc);
    QObject *form = m_doc->getFormDataWithPage(0).first();
    // The field is reached through properties by name, so a renamed property would not be noticed
    // by the compiler.
    form->setProperty("isOnFocus", true);
    form->setProperty("hasEdit", true);
    QSignalSpy cancelled(m_doc.get(), &KyDocument::allSignDataCancled);
    QSignalSpy changed(m_doc.get(), &KyDocument::signDataChanged);
    m_doc->selectSignData(nullptr);
    QVERIFY(!form->property("isOnFocus").toBool());
    QCOMPARE(cancelled.size(), 1);
    QCOMPARE(pagesOf(changed), QList<int>{0});
}

void TestEditStore::clearAllForgetsEverything()
{
    auto a = KyDocumentTestAccess::addSignData(*m_doc, 0, KySignType::AnnotRectData, 12);
    KyDocumentTestAccess::addSignData(*m_doc, 2, KySignType::TextData);
    KyDocumentTestAccess::addReply(*m_doc, 12, 0);
    KyDocumentTestAccess::addEditedForm(*m_doc);
    // Fills the state beyond the objects themselves: a rotated page, deleted pages and a watermark
    // have to be reset by the same call.
    KyDocumentTestAccess::recordRotation(*m_doc, 1, 90);
    KyDocumentTestAccess::setPagesDeleted(*m_doc, true);
    m_doc->setHaveWaterMark(true);
    // Strokes in progress are the user's own and stay.
    m_doc->setDrawPaths({QVariant(QVariantList{QPointF(1, 1)})});
    QVERIFY(m_doc->haveSignData());
    QSignalSpy changed(m_doc.get(), &KyDocument::signDataChanged);
    m_doc->clearAllSignData();
    // One signal for each page that held edit objects. Page 1 had only a rotation and gets none,
    // and the form field on page 0 adds no second signal.
    QCOMPARE(pagesOf(changed), (QList<int>{0, 2}));
    QVERIFY(!KyDocumentTestAccess::hasRepliesFor(*m_doc, 12));
    QVERIFY(m_doc->getFormDataWithPage(0).isEmpty());
    QCOMPARE(m_doc->getPageRotate(1), 0);
    QVERIFY(!m_doc->haveWaterMark());
    QVERIFY(!m_doc->selectFormModel());
    QCOMPARE(m_doc->drawPaths().size(), 1);
    // They are all that is left to save.
    QVERIFY(m_doc->haveSignData());
    m_doc->setDrawPaths({});
    QVERIFY(!m_doc->haveSignData());
}

void TestEditStore::cropFrameAndReaderState()
{
    m_doc->setFillColor(QStringLiteral("#ff0000"));
    m_doc->setReaderType(KySignType::EditCrop);
    QSignalSpy selected(m_doc.get(), &KyDocument::selectSignDataChanged);
    // The points are scaled from view to page, here by one half: (200, 300) becomes (100, 150) and
    // (100, 100) becomes (50, 50). The end lies above and left of the start, so the rectangle is
    // normalised to origin (50, 50), width 50 and height 100.
    QCOMPARE(m_doc->addCropData(1, QSize(1190, 1684), QPointF(200, 300), QPointF(100, 100)), 1);
    const QObjectList items = m_doc->getSignDataWithPage(1);
    QCOMPARE(items.size(), 1);
    auto *crop = qobject_cast<KySignData *>(items.first());
    QCOMPARE(crop->signType(), KySignType::CropData);
    QCOMPARE(crop->rectInPDF(), QRectF(50, 50, 50, 100));
    QCOMPARE(crop->fillColor(), QStringLiteral("#ff0000"));
    QCOMPARE(crop->thickness(), 5);
    QVERIFY(crop->isSelect() && crop->isNew());
    QCOMPARE(selected.size(), 1);
    // A zero view size stores nothing non-finite.
    QCOMPARE(m_doc->addCropData(1, QSize(0, 0), QPointF(1, 1), QPointF(5, 5)), -1);
    // Scaling by a view of size 0 would divide by zero. The call returns -1 instead and leaves the
    // earlier frame as the only object.
    QCOMPARE(m_doc->getSignDataWithPage(1).size(), 1);

    // The crop frame exists only while its tool is active; leaving the state removes it from the
    // store.
    m_doc->setReaderType(KySignType::Normal);
    QVERIFY(m_doc->getSignDataWithPage(1).isEmpty());

    // Placing a note while cropping drops the frame too.
    m_doc->setReaderType(KySignType::EditCrop);
    m_doc->addCropData(0, PageView, QPointF(10, 10), QPointF(50, 50));
    m_doc->setReaderType(KySignType::Annoting);
    QVERIFY(m_doc->getSignDataWithPage(0).isEmpty());
    m_doc->setReaderType(KySignType::EditCrop);
    m_doc->addCropData(0, PageView, QPointF(10, 10), QPointF(50, 50));
    // Placing the note ends the crop state by itself: the reader falls back to Normal, the frame
    // goes, and the one object left on the page is the note.
    QCOMPARE(m_doc->addAnnotData(0, PageView, QPointF(100, 100)), 1);
    QCOMPARE(m_doc->getSignDataWithPage(0).size(), 1);
    QCOMPARE(m_doc->readerType(), KySignType::Normal);
}

void TestEditStore::readerStateClearsSelection()
{
    auto text = KyDocumentTestAccess::addSignData(*m_doc, 0, KySignType::TextData);
    text->setText(QStringLiteral("typed"));
    text->setIsSelect(true);
    QStringList order;
    // Both handlers write into one list, because separate spies could not show which signal came
    // first. The selection has to be gone before the new state is announced.
    connect(m_doc.get(), &KyDocument::allSignDataCancled, m_doc.get(), [&] { order << "cancelled"; });
    connect(m_doc.get(), &KyDocument::readerTypeChanged, m_doc.get(), [&] { order << "reader"; });
    m_doc->setReaderType(KySignType::AnnotRect);
    QVERIFY(!text->isSelect());
    QCOMPARE(order, (QStringList{"cancelled", "reader"}));
    // The same state again does nothing.
    m_doc->setReaderType(KySignType::AnnotRect);
    QCOMPARE(order.size(), 2);
    // Returning to Normal adds only a reader entry; the cancelled signal belongs to choosing a
    // tool.
    m_doc->setReaderType(KySignType::Normal);
    QVERIFY(!text->isSelect());
    QCOMPARE(order, (QStringList{"cancelled", "reader", "reader"}));
    // Switching to Normal keeps a selection.
    text->setIsSelect(true);
    // Choosing the drawing tool clears the selection again, so the flag has to be set once more
    // before the switch to Normal is tested.
    m_doc->setReaderType(KySignType::AnnotDraw);
    text->setIsSelect(true);
    m_doc->setReaderType(KySignType::Normal);
    QVERIFY(text->isSelect());
    // The handlers refer to the local list, while the document lives on until cleanup(). This also
    // cuts connections the document made to itself, so it must remain the last step.
    disconnect(m_doc.get(), nullptr, m_doc.get(), nullptr);
}

void TestEditStore::placeToolKeepsSelection()
{
    m_doc->setReaderType(KySignType::AnnotRect);
    // The spies are created after the tool is chosen, so they see only what placing the rectangle
    // causes.
    QSignalSpy reader(m_doc.get(), &KyDocument::readerTypeChanged);
    QSignalSpy finished(m_doc.get(), &KyDocument::addAnnotFinished);
    QSignalSpy cancelled(m_doc.get(), &KyDocument::allSignDataCancled);
    m_doc->addAnnotRectData(0, PageView, QPointF(10, 10), QPointF(60, 60), false);
    auto *rect = qobject_cast<KySignData *>(m_doc->getSignDataWithPage(0).first());
    QVERIFY(rect->isSelect());
    // A tool serves for one object: placing it switches the reader to Normal. That switch must not
    // clear the selection, since the new rectangle is to stay selected for styling.
    QCOMPARE(reader.size(), 1);
    QCOMPARE(reader.first().first().value<KySignType::ReaderState>(), KySignType::Normal);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(cancelled.size(), 0);
}

void TestEditStore::styleRestylesSelected_data()
{
    // The first column names a property of the document, objectProperty the one it sets on the
    // selected object. They differ where the document keeps a value per tool, as with
    // annotHighlightAlpha, which ends up in the object's alpha.
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("objectProperty");
    QTest::addColumn<bool>("applies");
    QTest::newRow("thickness on ellipse") << "thickness" << QVariant(8) << int(KySignType::AnnotCircleData)
                                          << "thickness" << true;
    QTest::newRow("thickness on text box") << "thickness" << QVariant(8) << int(KySignType::TextData)
                                           << "thickness" << false;
    QTest::newRow("fill on note") << "fillColor" << QVariant("#00ff00") << int(KySignType::AnnotData)
                                  << "fillColor" << true;
    QTest::newRow("fill skips free text") << "fillColor" << QVariant("#00ff00")
                                          << int(KySignType::AnnotFreeTextData) << "fillColor" << false;
    QTest::newRow("border on rectangle") << "borderColor" << QVariant("#0000ff") << int(KySignType::AnnotRectData)
                                         << "borderColor" << true;
    QTest::newRow("border skips line") << "borderColor" << QVariant("#0000ff") << int(KySignType::AnnotLineData)
                                       << "borderColor" << false;
    QTest::newRow("alpha on picture") << "alpha" << QVariant(0.25f) << int(KySignType::ImageData) << "alpha"
                                      << true;
    QTest::newRow("highlight alpha") << "annotHighlightAlpha" << QVariant(0.3f)
                                     << int(KySignType::AnnotHighlightData) << "alpha" << true;
    QTest::newRow("line type on arrow") << "straightLineType" << QVariant(1) << int(KySignType::AnnotArrowLineData)
                                        << "lineType" << true;
    QTest::newRow("line type skips rectangle") << "straightLineType" << QVariant(1)
                                               << int(KySignType::AnnotRectData) << "lineType" << false;
}

void TestEditStore::styleRestylesSelected()
{
    QFETCH(QString, property);
    QFETCH(QVariant, value);
    QFETCH(int, type);
    QFETCH(QString, objectProperty);
    QFETCH(bool, applies);
    // The numbers 30 and 31 differ because two annotations of the same kind and number count as
    // one.
    auto selected = KyDocumentTestAccess::addSignData(*m_doc, 1, KySignType::Type(type), 30);
    selected->setPageNumber(1);
    selected->setIsSelect(true);
    auto unselected = KyDocumentTestAccess::addSignData(*m_doc, 1, KySignType::Type(type), 31);
    // Both objects are fresh and of the same kind, so this one value serves as the starting value
    // of the selected object too.
    const QVariant before = unselected->property(qPrintable(objectProperty));
    QSignalSpy changed(m_doc.get(), &KyDocument::signDataChanged);
    // setProperty() returns false for a name that is not a declared property, so a misspelt row
    // fails here instead of creating a dynamic property.
    QVERIFY(m_doc->setProperty(qPrintable(property), value));
    // The document takes the new value in each row, even where the selected object has no use for
    // it.
    QCOMPARE(m_doc->property(qPrintable(property)), value);
    QCOMPARE(unselected->property(qPrintable(objectProperty)), before);
    QVERIFY(!unselected->hasEdit());
    if (applies) {
        QCOMPARE(selected->property(qPrintable(objectProperty)), value);
        QVERIFY(selected->hasEdit());
        QCOMPARE(pagesOf(changed), QList<int>{1});
    } else {
        QCOMPARE(selected->property(qPrintable(objectProperty)), before);
        QVERIFY(changed.isEmpty());
    }
}

// The drawing tool's opacity is announced through the shared alphaChanged signal, but alpha()
// keeps its 1.0. A listener has to read the signal's argument, not the getter.
void TestEditStore::drawAlphaSignalsAlphaOnly()
{
    QSignalSpy alpha(m_doc.get(), &KyDocument::alphaChanged);
    m_doc->setAnnotDrawAlpha(0.7f);
    QCOMPARE(alpha.size(), 1);
    QCOMPARE(alpha.first().first().toFloat(), 0.7f);
    QCOMPARE(m_doc->alpha(), 1.0f);
}

void TestEditStore::alphaFuzzyEqual()
{
    QSignalSpy alpha(m_doc.get(), &KyDocument::alphaChanged);
    // The change is about 0.000001, within the relative 0.00001 that qFuzzyCompare allows for
    // floats. QCOMPARE is just as tolerant with floats, so the signal count is the check that
    // shows the call was ignored; 0.5 is far outside.
    m_doc->setAlpha(0.999999f);
    QCOMPARE(alpha.size(), 0);
    QCOMPARE(m_doc->alpha(), 1.0f);
    m_doc->setAlpha(0.5f);
    QCOMPARE(alpha.size(), 1);
}

void TestEditStore::drawPageChangeFinishesStrokes()
{
    m_doc->setReaderType(KySignType::AnnotDraw);
    m_doc->setCurrentDrawPage(1);
    m_doc->setDrawPaths({QVariant(QVariantList{QPointF(10, 10), QPointF(20, 20)}),
                         QVariant(QVariantList{QPointF(30, 10)})});
    QList<int> drawPageWhenStored;
    KyDocument *doc = m_doc.get();
    // Records the signalled page together with the drawing page at that very moment, which a spy
    // could not read afterwards. The pair 1, 1 shows that the strokes are stored before the
    // drawing page moves on to 2.
    auto connection = connect(doc, &KyDocument::signDataChanged, doc,
                              [&](int page) { drawPageWhenStored << page << doc->currentDrawPage(); });
    m_doc->setCurrentDrawPage(2);
    disconnect(connection);
    QCOMPARE(drawPageWhenStored, (QList<int>{1, 1}));
    // Both strokes, one of them a single point, become one object on the page they were drawn on,
    // and the list of strokes in progress is emptied.
    QCOMPARE(m_doc->getSignDataWithPage(1).size(), 1);
    QVERIFY(m_doc->drawPaths().isEmpty());
    QCOMPARE(m_doc->currentDrawPage(), 2);
}

void TestEditStore::replyToNewAnnotationThenRenumber()
{
    m_doc->addAnnotRectData(0, PageView, QPointF(10, 10), QPointF(60, 60), false);
    auto *rect = qobject_cast<KySignData *>(m_doc->getSignDataWithPage(0).first());
    // A new annotation has no number in the file yet, so its replies are filed under this
    // temporary key until a save provides the real one.
    const qlonglong key = rect->tmpAnnotNum();
    QVERIFY(key > 0);
    rect->setFillColor(QStringLiteral("#123456"));
    QSignalSpy changed(m_doc.get(), &KyDocument::signDataChanged);
    m_doc->replyAnnot(rect, QStringLiteral("first"));
    // The same text twice gives two replies, because unsaved replies have number 0 and are not
    // matched with each other.
    m_doc->replyAnnot(rect, QStringLiteral("first"));
    QCOMPARE(pagesOf(changed), (QList<int>{0, 0}));
    const QObjectList replies = m_doc->getRepliesSignDataWithAnnotNum(key, 1);
    QCOMPARE(replies.size(), 2);
    auto *reply = qobject_cast<KySignData *>(replies.first());
    QCOMPARE(reply->signType(), KySignType::AnnotData);
    QCOMPARE(reply->content(), QStringLiteral("first"));
    // The reply copies colour, rectangle and page from the annotation it answers.
    QCOMPARE(reply->fillColor(), QStringLiteral("#123456"));
    QCOMPARE(reply->rectInPDF(), rect->rectInPDF());
    QCOMPARE(reply->pageNumber(), 0);
    QCOMPARE(reply->annotNum(), 0);
    QCOMPARE(reply->tmpAnnotNum(), 0);
    // Neither flag is set on a fresh reply, so code that looks for unsaved replies cannot go by
    // them.
    QVERIFY(!reply->hasEdit());
    QVERIFY(!reply->isNew());
    QVERIFY(m_doc->haveSignData());

    // The save wrote the rectangle as object 57.
    LogCapture::clear();
    // A reply is already filed under the new number. The move must append to it, not replace it: 1
    // + 2 gives 3, with the first moved reply at index 1.
    KyDocumentTestAccess::addReply(*m_doc, 57, 80);
    m_doc->updateReplyAnnotNum(key, 57);
    QVERIFY(!KyDocumentTestAccess::hasRepliesFor(*m_doc, key));
    const QObjectList moved = m_doc->getRepliesSignDataWithAnnotNum(57, 0);
    QCOMPARE(moved.size(), 3);
    QCOMPARE(moved.at(1), replies.at(0));
    QVERIFY(LogCapture::text().contains(QStringLiteral("Moved replies from tmpAnnotNum")));
}

void TestEditStore::replyToLoadedAnnotation()
{
    auto annot = KyDocumentTestAccess::addSignData(*m_doc, 1, KySignType::AnnotCircleData, 12);
    // The annotation now has both numbers; the one from the file, 12, takes precedence and nothing
    // is filed under 999.
    annot->setTmpAnnotNum(999);
    m_doc->replyAnnot(annot.data(), QStringLiteral("yes"));
    QCOMPARE(m_doc->getRepliesSignDataWithAnnotNum(12, 0).size(), 1);
    QVERIFY(!KyDocumentTestAccess::hasRepliesFor(*m_doc, 999));
    LogCapture::clear();
    // No replies exist under 4242, so the call does nothing: it neither creates an empty list for
    // 13 nor logs a message.
    m_doc->updateReplyAnnotNum(4242, 13);
    QCOMPARE(m_doc->getRepliesSignDataWithAnnotNum(12, 0).size(), 1);
    QVERIFY(!KyDocumentTestAccess::hasRepliesFor(*m_doc, 13));
    QVERIFY(!LogCapture::text().contains(QStringLiteral("updateReplyAnnotNum")));
    // Replying to no annotation has to return without effect; getting past the call is the check.
    m_doc->replyAnnot(nullptr, QStringLiteral("ignored"));
}

void TestEditStore::loadedReplyFiledOnce()
{
    // Replies follow the same rule as annotations on a page: a second object with number 33 under
    // the same annotation is refused.
    for (int i = 0; i < 2; ++i) {
        KySignData *reply = m_doc->createSignData();
        reply->setSignType(KySignType::AnnotData);
        reply->setAnnotNum(33);
        m_doc->insertReplySignData(12, reply);
    }
    QCOMPARE(m_doc->getRepliesSignDataWithAnnotNum(12, 0).size(), 1);
    m_doc->insertReplySignData(12, nullptr);
    QCOMPARE(m_doc->getRepliesSignDataWithAnnotNum(12, 0).size(), 1);
}

void TestEditStore::deleteReplies()
{
    auto annot = KyDocumentTestAccess::addSignData(*m_doc, 0, KySignType::AnnotData, 12);
    m_doc->replyAnnot(annot.data(), QStringLiteral("typed"));
    auto loaded = KyDocumentTestAccess::addReply(*m_doc, 12, 40);
    // The typed reply was filed before the loaded one and is therefore first in the list.
    QPointer<QObject> typed(m_doc->getRepliesSignDataWithAnnotNum(12, 0).first());
    QSignalSpy changed(m_doc.get(), &KyDocument::signDataChanged);
    LogCapture::clear();
    m_doc->deleteReplyAnnot(qobject_cast<KySignData *>(typed.data()));
    QVERIFY(!typed);
    QVERIFY(LogCapture::text().contains(QStringLiteral("Deleting unsaved reply annotation")));
    m_doc->deleteReplyAnnot(loaded.data());
    QVERIFY(loaded->hasDelete());
    QVERIFY(loaded->hasEdit());
    // The second argument chooses the view: 0 also returns replies marked as deleted, 1 leaves
    // them out. The loaded reply therefore counts in the first call and is missing in the second.
    QCOMPARE(m_doc->getRepliesSignDataWithAnnotNum(12, 0).size(), 1);
    QVERIFY(m_doc->getRepliesSignDataWithAnnotNum(12, 1).isEmpty());
    QCOMPARE(changed.size(), 2);
}

void TestEditStore::replySelection()
{
    auto first = KyDocumentTestAccess::addSignData(*m_doc, 0, KySignType::AnnotData);
    // This annotation has only a temporary number, so its replies have to be found under 1000,
    // while those of second are found under 12.
    first->setTmpAnnotNum(1000);
    auto second = KyDocumentTestAccess::addSignData(*m_doc, 1, KySignType::AnnotRectData, 12);
    auto page = KyDocumentTestAccess::addSignData(*m_doc, 1, KySignType::TextData);
    page->setIsSelect(true);
    auto a = KyDocumentTestAccess::addReply(*m_doc, 1000, 0);
    auto b = KyDocumentTestAccess::addReply(*m_doc, 12, 44);
    m_doc->selectReplySignData(a.data());
    QVERIFY(m_doc->haveSelectedReplySignData(first.data()));
    QVERIFY(!m_doc->haveSelectedReplySignData(second.data()));
    QSignalSpy aChanged(a.data(), &KySignData::isSelectChanged);
    // Only one reply is selected across all annotations, so choosing b under 12 has to clear a
    // under 1000. The text box on the page keeps its own selection.
    m_doc->selectReplySignData(b.data());
    QVERIFY(!a->isSelect());
    QVERIFY(b->isSelect());
    QCOMPARE(aChanged.size(), 1);
    QVERIFY(m_doc->haveSelectedReplySignData(second.data()));
    QVERIFY(page->isSelect());
    m_doc->selectReplySignData(nullptr);
    QVERIFY(!b->isSelect());
    QVERIFY(!m_doc->haveSelectedReplySignData(page.data()));
}

void TestEditStore::repliesNeedEditPermission()
{
    m_doc = std::make_unique<KyDocument>(baseContext(), nullptr);
    QCOMPARE(m_doc->openDocument(QUrl::fromLocalFile(m_editOnly), QString()), 2);
    int prompts = 0;
    EditFixtures::answerEditPassword(QString(), false, &prompts);
    auto annot = KyDocumentTestAccess::addSignData(*m_doc, 0, KySignType::AnnotData, 12);
    auto loaded = KyDocumentTestAccess::addReply(*m_doc, 12, 40);
    m_doc->replyAnnot(annot.data(), QStringLiteral("no"));
    m_doc->deleteReplyAnnot(loaded.data());
    // Adding and deleting a reply each ask once. The single reply left proves both refusals:
    // nothing was added and the loaded one was not dropped.
    QCOMPARE(prompts, 2);
    QCOMPARE(m_doc->getRepliesSignDataWithAnnotNum(12, 1).size(), 1);
    QVERIFY(!loaded->hasDelete());
}

// Expands to the test program's entry point. The class is declared in a .cpp file, so its
// meta-object code has to be included below, after the declaration.
QUILLO_TEST_MAIN(TestEditStore)
#include "tst_editstore.moc"
