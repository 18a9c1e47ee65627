#include "quillotest.h"

#include "documentaccess.h"
#include "kydocument.h"
#include "pdfimageitem.h"
#include "renderfixtures.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace {
// A record of one character on a line of 10-unit boxes starting at (x, top).
text_char_record character(char32_t code, qreal x, qreal top)
{
    text_char_record record;
    record.codePoint = code;
    record.setBox(QRectF(x, top, 10, 12));
    return record;
}
} // namespace

class TestSelection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void lineRules_data();
    void lineRules();
    void dragAcrossThreeLines();
    void pressAndReleaseSelectsNothing();
    void dragFromEmptyPaperDoesNotStart();
    void dragFromBesideALineStartsAtItsFirstCharacter();
    void doubleClick_data();
    void doubleClick();
    void charactersBeyondSixteenBitsCopyWhole();
    void highlightToolLeavesNoSelection();
    void clearDropsThePageSelection();

private:
    // The three-line document, its page rendered once so that its text is known.
    KyDocument *openLines(QObject *owner);

    QTemporaryDir m_dir;
    QString m_lines;
    // Each test's three-line document and an item of its page.
    std::unique_ptr<QObject> m_owner;
    KyDocument *m_doc = nullptr;
    std::unique_ptr<PdfImageItem> m_item;
};

KyDocument *TestSelection::openLines(QObject *owner)
{
    KyDocument *doc = RenderFixtures::open(m_lines, owner);
    if (doc && doc->renderPageToImage(0, 1.0, false, 10, 10, 0, 0, 612, 792).isNull())
        return nullptr;
    return doc;
}

void TestSelection::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_lines = m_dir.filePath(QStringLiteral("lines.pdf"));
    QVERIFY(RenderFixtures::makeThreeLines(m_lines));
}

void TestSelection::init()
{
    m_owner = std::make_unique<QObject>();
    m_doc = openLines(m_owner.get());
    QVERIFY(m_doc);
    m_item = std::make_unique<PdfImageItem>();
    m_item->setDocument(m_doc);
    m_item->setPageNumber(0);
}

void TestSelection::cleanup()
{
    m_item.reset();
    m_owner.reset();
    m_doc = nullptr;
}

void TestSelection::lineRules_data()
{
    QTest::addColumn<QRectF>("selection");
    QTest::addColumn<QRectF>("box");
    QTest::addColumn<bool>("selected");

    const QRectF box(100, 10, 7, 12); // top 10, bottom 22, left 100, right 107
    QTest::newRow("middle line") << QRectF(0, 0, 50, 40) << box << true;
    QTest::newRow("first line, right of the start") << QRectF(90, 15, 5, 40) << box << true;
    QTest::newRow("first line, met by the rectangle") << QRectF(104, 15, 5, 40) << box << true;
    QTest::newRow("first line, left of the start") << QRectF(108, 15, 5, 40) << box << false;
    QTest::newRow("last line, ends before the end") << QRectF(0, 0, 107, 20) << box << true;
    QTest::newRow("last line, ends after the end") << QRectF(0, 0, 106, 20) << box << false;
    QTest::newRow("one line, inside") << QRectF(95, 12, 12, 5) << box << true;
    QTest::newRow("one line, reaching past") << QRectF(95, 12, 11, 5) << box << false;
    QTest::newRow("one line, not met") << QRectF(80, 12, 10, 5) << box << false;
    // A level drag gives a rectangle without height: it still meets the characters it crosses.
    QTest::newRow("one line, dragged level") << QRectF(95, 12, 12, 0) << box << true;
    QTest::newRow("one line, dragged level, reaching past") << QRectF(95, 12, 11, 0) << box << false;
    QTest::newRow("one line, dragged level, not met") << QRectF(80, 12, 10, 0) << box << false;
    QTest::newRow("above the line") << QRectF(0, 0, 200, 5) << box << false;
    QTest::newRow("below the line") << QRectF(0, 30, 200, 5) << box << false;
}

void TestSelection::lineRules()
{
    QFETCH(QRectF, selection);
    QFETCH(QRectF, box);
    QFETCH(bool, selected);
    QCOMPARE(PdfImageItem::selectsCharacter(selection, box), selected);
}

void TestSelection::dragAcrossThreeLines()
{
    KyDocument *doc = m_doc;
    PdfImageItem &item = *m_item;
    QSignalSpy docSelecting(doc, &KyDocument::isSelectText);
    QSignalSpy itemSelecting(&item, &PdfImageItem::isSelecttingChanged);

    // Courier 12: 7.2 points a character from x 72; baselines at 92, 112 and 132
    // from the top. From x 250 on line 1 down to x 200 on line 3.
    QVERIFY(item.isMouseOverSelectableText(250, 88, true));
    QVERIFY(item.isSelectText());
    QCOMPARE(docSelecting.count(), 1);
    QCOMPARE(docSelecting.at(0), (QVariantList{0, true}));
    QCOMPARE(itemSelecting.at(0), QVariantList{true});
    item.isMouseOverSelectableText(220, 110, true);
    QVERIFY(item.isMouseOverSelectableText(200, 128, true));
    QCOMPARE(doc->selectedText(),
             QStringLiteral(" words here\nThe second line of text here\nA third line closes the "));

    QSignalSpy textChanged(doc, &KyDocument::selectedTextChanged);
    item.isMouseOverSelectableText(200, 128, false);
    QVERIFY(!item.isSelectText());
    QCOMPARE(docSelecting.last(), (QVariantList{0, false}));
    QCOMPARE(itemSelecting.last(), QVariantList{false});
    // The reading tool keeps the selection after the drag.
    QCOMPARE(textChanged.count(), 0);
    QVERIFY(doc->selectedText().endsWith(QLatin1String("closes the ")));
}

void TestSelection::pressAndReleaseSelectsNothing()
{
    KyDocument *doc = m_doc;
    PdfImageItem &item = *m_item;
    QVERIFY(item.isMouseOverSelectableText(100, 88, true));
    QVERIFY(item.isMouseOverSelectableText(100, 88, false));
    QVERIFY(doc->selectedText().isEmpty());
}

void TestSelection::dragFromEmptyPaperDoesNotStart()
{
    KyDocument *doc = m_doc;
    PdfImageItem &item = *m_item;
    QSignalSpy selecting(&item, &PdfImageItem::isSelecttingChanged);
    QVERIFY(!item.isMouseOverSelectableText(400, 400, true));
    QVERIFY(!item.isSelectText());
    QCOMPARE(selecting.count(), 0);
    QVERIFY(doc->selectedText().isEmpty());
    // Every release reports the end, even without a drag.
    item.isMouseOverSelectableText(150, 88, false);
    QCOMPARE(selecting.count(), 1);
    QCOMPARE(selecting.at(0), QVariantList{false});
}

void TestSelection::dragFromBesideALineStartsAtItsFirstCharacter()
{
    KyDocument *doc = m_doc;
    PdfImageItem &item = *m_item;
    // Pressed left of "Hello world." (its first character at x 72), dragged
    // right: the first move to reach the text comes three characters in, as
    // a quick hand's does.
    QVERIFY(!item.isMouseOverSelectableText(60, 88, true));
    QVERIFY(!item.isSelectText());
    QVERIFY(item.isMouseOverSelectableText(100, 88, true));
    QVERIFY(item.isSelectText());
    item.isMouseOverSelectableText(140, 88, true);
    QCOMPARE(doc->selectedText(), QStringLiteral("Hello wor"));
    item.isMouseOverSelectableText(140, 88, false);
    // The next drag, begun on the text, starts where it was pressed.
    QVERIFY(item.isMouseOverSelectableText(115, 88, true));
    item.isMouseOverSelectableText(140, 88, true);
    QCOMPARE(doc->selectedText(), QStringLiteral(" wor"));
    item.isMouseOverSelectableText(140, 88, false);
}

void TestSelection::doubleClick_data()
{
    QTest::addColumn<qreal>("x");
    QTest::addColumn<qreal>("y");
    QTest::addColumn<QString>("word");
    // Character i of a line is centred on 72 + 7.2 i + 3.6.
    QTest::newRow("inside a word") << 72 + 7.2 * 15 + 3.6 << 88.0 << QStringLiteral("Next");
    QTest::newRow("space joins two words") << 72 + 7.2 * 5 + 3.6 << 88.0 << QStringLiteral("Hello world");
    QTest::newRow("full stop ends the word") << 72 + 7.2 * 11 + 3.6 << 88.0 << QStringLiteral("world.");
    QTest::newRow("first word of a line") << 72 + 3.6 << 108.0 << QStringLiteral("The");
    QTest::newRow("last word of a line") << 72 + 7.2 * 27 + 3.6 << 128.0 << QStringLiteral("page");
}

void TestSelection::doubleClick()
{
    QFETCH(qreal, x);
    QFETCH(qreal, y);
    QFETCH(QString, word);
    KyDocument *doc = m_doc;
    PdfImageItem &item = *m_item;
    QSignalSpy changed(doc, &KyDocument::selectedTextChanged);
    item.doubleClickText(float(x), float(y));
    QCOMPARE(doc->selectedText(), word);
    QCOMPARE(changed.count(), 1);
    // At another scale the same point of the page hits the same word.
    doc->setRenderScale(2.0f);
    doc->setSelectedText(QString());
    item.doubleClickText(float(2 * x), float(2 * y));
    QCOMPARE(doc->selectedText(), word);
}

void TestSelection::charactersBeyondSixteenBitsCopyWhole()
{
    KyDocument doc(nullptr, nullptr);
    text_line_record line;
    const char32_t smile = 0x1F600;
    line.chars = {character(U'a', 0, 0), character(smile, 10, 0), character(U'b', 20, 0), character(U' ', 30, 0),
                  character(U'c', 40, 0)};
    QCOMPARE(line.chars.at(1).ch().unicode(), char16_t(0xF600));
    KyDocumentTestAccess::setPageText(doc, 0, {line});
    PdfImageItem item;
    item.setDocument(&doc);
    item.setPageNumber(0);

    item.doubleClickText(15, 5);
    QCOMPARE(doc.selectedText(), QStringLiteral("a") + QString::fromUcs4(&smile, 1) + QStringLiteral("b"));
    QCOMPARE(doc.selectedText().size(), 4);

    // A drag over the same line copies it the same way.
    QVERIFY(item.isMouseOverSelectableText(1, 5, true));
    item.isMouseOverSelectableText(50, 6, true);
    QCOMPARE(doc.selectedText(), QStringLiteral("a") + QString::fromUcs4(&smile, 1) + QStringLiteral("b c"));
}

void TestSelection::highlightToolLeavesNoSelection()
{
    KyDocument *doc = m_doc;
    PdfImageItem &item = *m_item;
    doc->setSelectedText(QStringLiteral("earlier"));
    doc->setReaderType(KySignType::AnnotHighLight);
    item.doubleClickText(float(72 + 7.2 * 15 + 3.6), 88);
    QCOMPARE(doc->selectedText(), QString());

    // A drag keeps the text of its last step; the selection itself is gone.
    QVERIFY(item.isMouseOverSelectableText(80, 88, true));
    item.isMouseOverSelectableText(120, 89, true);
    const QString dragged = doc->selectedText();
    QVERIFY(!dragged.isEmpty());
    item.isMouseOverSelectableText(120, 89, false);
    QCOMPARE(doc->selectedText(), dragged);
    doc->setSelectedText(QString());
    item.isMouseOverSelectableText(300, 300, false);
    QCOMPARE(doc->selectedText(), QString());
}

void TestSelection::clearDropsThePageSelection()
{
    KyDocument *doc = m_doc;
    PdfImageItem &item = *m_item;
    item.doubleClickText(float(72 + 7.2 * 15 + 3.6), 88);
    QCOMPARE(doc->selectedText(), QStringLiteral("Next"));
    item.clearSelectedText();
    // The text stays, the characters go: a mouse move no longer restores the text.
    QCOMPARE(doc->selectedText(), QStringLiteral("Next"));
    doc->setSelectedText(QString());
    item.isMouseOverSelectableText(500, 500, false);
    QCOMPARE(doc->selectedText(), QString());
}

QUILLO_TEST_MAIN(TestSelection)
#include "tst_selection.moc"
