#include "quillotest.h"

#include "kydocument.h"
#include "kysigndata.h"
#include "kysigntype.h"
#include "kyviewstate.h"
#include "pdfimageitem.h"
#include "renderfixtures.h"

#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

// Two windows' views of one document: each keeps its zoom and its tool; the
// document has those of the view that acts (the window last used), follows
// it, and is followed by it alone. A page item takes the pictures drawn at its
// own window's zoom, not the other window's.
class TestViewState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void theFirstViewActsAndTakesTheDocumentsState();
    void aViewThatDoesNotActZoomsOnItsOwn();
    void actingHandsTheViewsStateToTheDocument();
    void theDocumentsChangesReachTheActingViewOnly();
    void aToolChosenInAViewActsWithItsEffects();
    void theNextViewActsWhenTheActingOneGoes();
    void pageItemsTakeThePicturesOfTheirOwnZoom();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QObject> m_owner;
    KyDocument *m_doc = nullptr;
};

void TestViewState::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QVERIFY(RenderFixtures::makeColourPage(m_dir.filePath(QStringLiteral("page.pdf")), 200, 300,
                                           QStringLiteral("0.9 0.9 1")));
}

void TestViewState::init()
{
    m_owner = std::make_unique<QObject>();
    m_doc = RenderFixtures::open(m_dir.filePath(QStringLiteral("page.pdf")), m_owner.get());
    QVERIFY(m_doc);
}

void TestViewState::cleanup()
{
    m_owner.reset();
    m_doc = nullptr;
}

void TestViewState::theFirstViewActsAndTakesTheDocumentsState()
{
    m_doc->setRenderScale(1.5f);
    m_doc->setReaderType(KySignType::Annoting);
    KyViewState first;
    first.setDocument(m_doc);
    QVERIFY(first.isActing());
    QCOMPARE(KyViewState::actingView(m_doc), &first);
    QCOMPARE(first.renderScale(), 1.5f);
    QCOMPARE(first.readerType(), KySignType::Annoting);

    // A second window starts at the document's zoom, reading, and does not act.
    KyViewState second;
    second.setDocument(m_doc);
    QVERIFY(!second.isActing());
    QCOMPARE(second.renderScale(), 1.5f);
    QCOMPARE(second.readerType(), KySignType::Normal);
    QCOMPARE(m_doc->readerType(), KySignType::Annoting);
}

void TestViewState::aViewThatDoesNotActZoomsOnItsOwn()
{
    KyViewState first;
    first.setDocument(m_doc);
    KyViewState second;
    second.setDocument(m_doc);
    QSignalSpy documentZoom(m_doc, &KyDocument::renderScaleChanged);
    QSignalSpy firstZoom(&first, &KyViewState::renderScaleChanged);
    QSignalSpy secondZoom(&second, &KyViewState::renderScaleChanged);

    second.setRenderScale(2.345f);
    QCOMPARE(second.renderScale(), 2.35f);
    QCOMPARE(second.lastScale(), 1.0f);
    QCOMPARE(secondZoom.size(), 1);
    QCOMPARE(first.renderScale(), 1.0f);
    QCOMPARE(m_doc->renderScale(), 1.0f);
    QCOMPARE(documentZoom.size(), 0);
    QCOMPARE(firstZoom.size(), 0);

    // The acting view's zoom is the document's.
    first.setRenderScale(0.5f);
    QCOMPARE(m_doc->renderScale(), 0.5f);
    QCOMPARE(second.renderScale(), 2.35f);
    // Clamped as the document clamps.
    second.setRenderScale(40.0f);
    QCOMPARE(second.renderScale(), 10.0f);
    second.setRenderScale(0.01f);
    QCOMPARE(second.renderScale(), 0.1f);
}

void TestViewState::actingHandsTheViewsStateToTheDocument()
{
    KyViewState first;
    first.setDocument(m_doc);
    first.setRenderScale(0.8f);
    first.setFitWithScale(0.8f);
    KyViewState second;
    second.setDocument(m_doc);
    second.setRenderScale(2.0f);
    second.setFitWithScale(1.25f);
    QSignalSpy firstActing(&first, &KyViewState::actingChanged);
    QSignalSpy secondActing(&second, &KyViewState::actingChanged);

    // A crop frame pending in the first window stays when the second acts: a
    // change of the acting view is no change of tool.
    first.setReaderType(KySignType::EditCrop);
    QVERIFY(m_doc->addCropData(0, QSizeF(200, 300), QPointF(10, 10), QPointF(100, 100)) >= 0);
    const int objects = m_doc->getSignDataWithPage(0).size();
    QVERIFY(objects > 0);
    second.act();
    QVERIFY(second.isActing());
    QVERIFY(!first.isActing());
    QCOMPARE(firstActing.size(), 1);
    QCOMPARE(secondActing.size(), 1);
    QCOMPARE(m_doc->renderScale(), 2.0f);
    QCOMPARE(m_doc->fitWithScale(), 1.25f);
    QCOMPARE(m_doc->readerType(), KySignType::Normal);
    QCOMPARE(m_doc->getSignDataWithPage(0).size(), objects);

    first.act();
    QCOMPARE(m_doc->renderScale(), 0.8f);
    QCOMPARE(m_doc->readerType(), KySignType::EditCrop);
    QCOMPARE(first.renderScale(), 0.8f);
    QCOMPARE(second.renderScale(), 2.0f);
}

void TestViewState::theDocumentsChangesReachTheActingViewOnly()
{
    KyViewState first;
    first.setDocument(m_doc);
    KyViewState second;
    second.setDocument(m_doc);
    second.setRenderScale(2.0f);

    // Set on the document (from code, or a tool that ends once its object is placed).
    m_doc->setRenderScale(1.3f);
    QCOMPARE(first.renderScale(), 1.3f);
    QCOMPARE(first.lastScale(), 1.0f);
    QCOMPARE(second.renderScale(), 2.0f);
    m_doc->setReaderType(KySignType::Annoting);
    QCOMPARE(first.readerType(), KySignType::Annoting);
    QCOMPARE(second.readerType(), KySignType::Normal);
    QCOMPARE(m_doc->addAnnotData(0, QSizeF(200, 300), QPointF(50, 50)), 1);
    QCOMPARE(first.readerType(), KySignType::Normal);

    second.act();
    m_doc->setReaderType(KySignType::AnnotHighLight);
    QCOMPARE(second.readerType(), KySignType::AnnotHighLight);
    QCOMPARE(first.readerType(), KySignType::Normal);
    m_doc->setRenderScale(3.0f);
    QCOMPARE(second.renderScale(), 3.0f);
    QCOMPARE(first.renderScale(), 1.3f);
}

void TestViewState::aToolChosenInAViewActsWithItsEffects()
{
    KyViewState first;
    first.setDocument(m_doc);
    KyViewState second;
    second.setDocument(m_doc);
    QCOMPARE(m_doc->addAnnotData(0, QSizeF(200, 300), QPointF(50, 50)), 1);
    KySignData *note = nullptr;
    for (QObject *object : m_doc->getSignDataWithPage(0))
        note = qobject_cast<KySignData *>(object);
    QVERIFY(note && note->isSelect());

    // The tool chosen in the second window: it acts, the document takes the
    // tool with what goes with it (the selection is let go), the first keeps reading.
    QSignalSpy tool(&second, &KyViewState::readerTypeChanged);
    second.setReaderType(KySignType::EditText);
    QVERIFY(second.isActing());
    QCOMPARE(tool.size(), 1);
    QCOMPARE(second.readerType(), KySignType::EditText);
    QCOMPARE(m_doc->readerType(), KySignType::EditText);
    QCOMPARE(first.readerType(), KySignType::Normal);
    QVERIFY(!note->isSelect());
}

void TestViewState::theNextViewActsWhenTheActingOneGoes()
{
    KyViewState first;
    first.setDocument(m_doc);
    first.setRenderScale(0.7f);
    {
        KyViewState second;
        second.setDocument(m_doc);
        second.setRenderScale(2.5f);
        second.setReaderType(KySignType::Annoting);
        QCOMPARE(m_doc->renderScale(), 2.5f);
    }
    QVERIFY(first.isActing());
    QCOMPARE(m_doc->renderScale(), 0.7f);
    QCOMPARE(m_doc->readerType(), KySignType::Normal);

    // A view outliving its document forgets it.
    auto view = std::make_unique<KyViewState>();
    view->setDocument(m_doc);
    first.setDocument(nullptr);
    QVERIFY(view->isActing());
    m_owner.reset();
    m_doc = nullptr;
    QVERIFY(!view->document());
    QVERIFY(!view->isActing());
    view->setRenderScale(2.0f);
    QCOMPARE(view->renderScale(), 2.0f);
}

// Two windows show the page at two zooms: each item keeps the drawing of its
// own zoom, whoever's job drew the other.
void TestViewState::pageItemsTakeThePicturesOfTheirOwnZoom()
{
    KyViewState near;
    near.setDocument(m_doc);
    KyViewState far;
    far.setDocument(m_doc);
    far.setRenderScale(2.0f);
    QQuickWindow window;
    window.resize(800, 800);
    auto *nearItem = new PdfImageItem(window.contentItem());
    auto *farItem = new PdfImageItem(window.contentItem());
    for (PdfImageItem *item : {nearItem, farItem}) {
        item->setDocument(m_doc);
        item->setPageNumber(0);
        item->setUseTile(true);
    }
    nearItem->setViewState(&near);
    farItem->setViewState(&far);
    QCOMPARE(nearItem->renderScale(), 1.0f);
    QCOMPARE(farItem->renderScale(), 2.0f);

    QImage nearPicture(200, 300, QImage::Format_RGB32);
    nearPicture.fill(Qt::red);
    QImage farPicture(400, 600, QImage::Format_RGB32);
    farPicture.fill(Qt::blue);
    const quint64 generation = m_doc->pageCacheGeneration();
    nearItem->onImageRendered(m_doc, false, 0, 200, 300, 0, 0, 1.0f, nearPicture, generation);
    farItem->onImageRendered(m_doc, false, 0, 200, 300, 0, 0, 1.0f, nearPicture, generation);
    QCOMPARE(nearItem->renderedImage(), nearPicture);
    QVERIFY(farItem->renderedImage().isNull());
    farItem->onImageRendered(m_doc, false, 0, 400, 600, 0, 0, 2.0f, farPicture, generation);
    nearItem->onImageRendered(m_doc, false, 0, 400, 600, 0, 0, 2.0f, farPicture, generation);
    QCOMPARE(farItem->renderedImage(), farPicture);
    QCOMPARE(nearItem->renderedImage(), nearPicture);

    // Without a window's view, a page item (a thumbnail) goes by the document's zoom.
    PdfImageItem plain;
    plain.setDocument(m_doc);
    QCOMPARE(plain.renderScale(), m_doc->renderScale());
    far.setReaderType(KySignType::AnnotHighLight);
    QCOMPARE(farItem->readerType(), KySignType::AnnotHighLight);
    QCOMPARE(nearItem->readerType(), KySignType::Normal);
}

QUILLO_TEST_MAIN(TestViewState)

#include "tst_viewstate.moc"
