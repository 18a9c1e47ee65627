/*
 * Drives the highlight tool through PdfImageItem, with positions on a rendered page, and checks
 * the highlights that end up in the document. init() opens the three-line file, renders it once so
 * that its text is known, and connects an item to it. Expected places are worked out from the
 * fixed character width.
 */
#include "quillotest.h"

#include "kydocument.h"
#include "kysigndata.h"
#include "pdfimageitem.h"
#include "renderfixtures.h"

#include <QTemporaryDir>

#include <memory>

// The highlight tool on a page with real text: a double click or a drag over
// text highlights it, the same selection again takes the highlight away.
class TestHighlightSelection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void doubleClickTogglesAWordHighlight();
    void dragHighlightsEachLine();
    void readingToolMakesNoHighlight();

private:
    // Leaves out highlights marked as deleted, so tests that need to see those ask the document
    // directly.
    QList<KySignData *> highlights() const;

    QTemporaryDir m_dir;
    QString m_lines;
    std::unique_ptr<QObject> m_owner;
    KyDocument *m_doc = nullptr;
    std::unique_ptr<PdfImageItem> m_item;
};

// Courier 12 (7.2 points a character) from x 72, baselines 92, 112 and 132 from the top.
namespace {
constexpr float CharWidth = 7.2f;
constexpr float Left = 72;
} // namespace

void TestHighlightSelection::initTestCase()
{
    m_lines = m_dir.filePath(QStringLiteral("lines.pdf"));
    QVERIFY(RenderFixtures::makeThreeLines(m_lines));
}

void TestHighlightSelection::init()
{
    m_owner = std::make_unique<QObject>();
    m_doc = RenderFixtures::open(m_lines, m_owner.get());
    QVERIFY(m_doc);
    // The first rendering extracts the page's text.
    QVERIFY(!m_doc->renderPageToImage(0, 1.0, false, 10, 10, 0, 0, 612, 792).isNull());
    m_item = std::make_unique<PdfImageItem>();
    m_item->setDocument(m_doc);
    m_item->setPageNumber(0);
    m_doc->setFillColor(QStringLiteral("#ffff00"));
}

void TestHighlightSelection::cleanup()
{
    // The item works on the document, so it goes before the owner that takes the document with it;
    // m_doc is cleared because it would dangle.
    m_item.reset();
    m_owner.reset();
    m_doc = nullptr;
}

QList<KySignData *> TestHighlightSelection::highlights() const
{
    QList<KySignData *> list;
    for (QObject *object : m_doc->getSignDataWithPage(0)) {
        auto *data = qobject_cast<KySignData *>(object);
        if (data->signType() == KySignType::AnnotHighlightData && !data->hasDelete())
            list << data;
    }
    return list;
}

void TestHighlightSelection::doubleClickTogglesAWordHighlight()
{
    m_doc->setReaderType(KySignType::AnnotHighLight);
    // "Next" is the 14th to 17th character of the first line.
    m_item->doubleClickText(Left + CharWidth * 15 + 3.6f, 88);
    QCOMPARE(highlights().size(), 1);
    const QVariantList rects = highlights().first()->highlightRects();
    QCOMPARE(rects.size(), 1);
    const QRectF word = rects.first().toRectF();
    // Thirteen characters come before the word: 72 + 13 * 7.2 = 165.6, and four make it 28.8 wide.
    QVERIFY(qAbs(word.left() - (Left + CharWidth * 13)) < 0.5);
    QVERIFY(qAbs(word.width() - CharWidth * 4) < 0.5);
    QCOMPARE(highlights().first()->fillColor(), QStringLiteral("#ffff00"));

    m_item->doubleClickText(Left + CharWidth * 15 + 3.6f, 88);
    QVERIFY(highlights().isEmpty());
    // highlights() would also be empty for a marked one; this shows that the new highlight is
    // really gone.
    QVERIFY(m_doc->getSignDataWithPage(0).isEmpty());
}

void TestHighlightSelection::dragHighlightsEachLine()
{
    m_doc->setReaderType(KySignType::AnnotHighLight);
    // Two calls with the button down and one with it up make a drag. It runs from 4 points above
    // the first baseline to 4 above the third, so it takes in all three lines.
    QVERIFY(m_item->isMouseOverSelectableText(250, 88, true));
    m_item->isMouseOverSelectableText(200, 128, true);
    m_item->isMouseOverSelectableText(200, 128, false);
    QCOMPARE(highlights().size(), 1);
    QCOMPARE(highlights().first()->highlightRects().size(), 3);
}

void TestHighlightSelection::readingToolMakesNoHighlight()
{
    m_item->doubleClickText(Left + CharWidth * 15 + 3.6f, 88);
    // No tool was chosen since init(), so the double click that highlights elsewhere must leave no
    // object at all.
    QVERIFY(m_doc->getSignDataWithPage(0).isEmpty());
}

QUILLO_TEST_MAIN(TestHighlightSelection)
#include "tst_highlightselection.moc"
