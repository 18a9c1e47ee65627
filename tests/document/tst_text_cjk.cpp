#include "quillotest.h"

#include "kydocument.h"
#include "kymodal.h"
#include "pdfimageitem.h"
#include "renderfixtures.h"
#include "searchwait.h"
#include "spacedchinese.h"

#include <QMessageBox>
#include <QTemporaryDir>

#include <memory>

// Chinese whose glyphs the engine sees spaced apart, as in files ReportLab
// writes: search finds its words, and copied text holds no space the file
// does not, while the file's own spaces, Latin ones too, stay.
class TestTextCjk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void theEngineSpacesTheGlyphs();
    void searchFindsWhatPopplerFinds_data();
    void searchFindsWhatPopplerFinds();
    void hitCoversItsCharacters();
    void dragCopiesTheLine_data();
    void dragCopiesTheLine();

private:
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<QObject> m_owner;
    KyDocument *m_doc = nullptr;
};

void TestTextCjk::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_path = m_dir.filePath(QStringLiteral("spaced chinese.pdf"));
    QVERIFY(SpacedChinese::write(m_path));
    // No box is expected; one that comes anyway is answered.
    KyModal::setResponder([](QDialog &) { return int(QMessageBox::Ok); });
}

void TestTextCjk::init()
{
    m_owner = std::make_unique<QObject>();
    m_doc = RenderFixtures::open(m_path, m_owner.get());
    QVERIFY(m_doc);
}

void TestTextCjk::cleanup()
{
    m_owner.reset();
    m_doc = nullptr;
}

// The fixture shows what it stands for: the engine's own text of the page
// spaces every two characters of the sentence, poppler's does not.
void TestTextCjk::theEngineSpacesTheGlyphs()
{
    QByteArray engine;
    QCOMPARE(QuilloTest::run(QStringLiteral("mutool"),
                             {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("txt"),
                              QStringLiteral("-o"), QStringLiteral("-"), m_path},
                             &engine),
             0);
    QVERIFY2(QString::fromUtf8(engine).contains(QStringLiteral("甲 方 与 乙 方")), engine.constData());
    QByteArray poppler;
    QCOMPARE(QuilloTest::run(QStringLiteral("pdftotext"), {m_path, QStringLiteral("-")}, &poppler), 0);
    QVERIFY2(QString::fromUtf8(poppler).contains(SpacedChinese::kSentence), poppler.constData());
}

void TestTextCjk::searchFindsWhatPopplerFinds_data()
{
    QTest::addColumn<QString>("needle");
    QTest::newRow("two characters, on two lines") << QStringLiteral("合同");
    QTest::newRow("four characters") << QStringLiteral("友好协商");
    QTest::newRow("full-width comma") << QStringLiteral("协商，签订");
    QTest::newRow("Latin between the file's spaces") << QStringLiteral("PDF 合同");
    QTest::newRow("Latin") << SpacedChinese::kLatin;
}

void TestTextCjk::searchFindsWhatPopplerFinds()
{
    QFETCH(QString, needle);
    QByteArray poppler;
    QCOMPARE(QuilloTest::run(QStringLiteral("pdftotext"), {m_path, QStringLiteral("-")}, &poppler), 0);
    const int expected = int(QString::fromUtf8(poppler).count(needle));
    QVERIFY(expected > 0);
    QVERIFY(SearchWait::search(*m_doc, needle));
    QCOMPARE(int(m_doc->searchHits().size()), expected);
    for (const search_hit_record &hit : m_doc->searchHits()) {
        QCOMPARE(hit.page, 0);
        QVERIFY(hit.rect.width() > 0 && hit.rect.height() > 0);
    }
}

// A hit is one box over its characters, from the first one's left edge to the
// last one's right edge, as the page's text places them, and these cover the
// glyphs the page draws.
void TestTextCjk::hitCoversItsCharacters()
{
    m_doc->ensurePageText(0);
    const QList<text_line_record> blocks = m_doc->pageText(0);
    QRectF characters;
    QString sentence;
    for (const text_line_record &block : blocks) {
        for (const text_char_record &record : block.chars) {
            if (record.box().center().y() > SpacedChinese::baseline(0))
                continue;
            sentence += QString::fromUcs4(&record.codePoint, 1);
            if (QStringLiteral("友好协商").contains(QString::fromUcs4(&record.codePoint, 1)))
                characters |= record.box();
        }
    }
    // The page's text holds the sentence as the file does, each character
    // as wide as the file sets it: 友 to 商 are its seventh to tenth.
    QCOMPARE(sentence, SpacedChinese::kSentence);
    QCOMPARE(characters.left(), SpacedChinese::kLeft + 6 * SpacedChinese::kEm);
    QVERIFY(qAbs(characters.right() - (SpacedChinese::kLeft + 10 * SpacedChinese::kEm)) < 0.01);

    QVERIFY(SearchWait::search(*m_doc, QStringLiteral("友好协商")));
    QCOMPARE(m_doc->searchHits().size(), 1);
    const QRectF hit = m_doc->searchHits().at(0).rect;
    QVERIFY2(qAbs(hit.left() - characters.left()) < 0.01 && qAbs(hit.right() - characters.right()) < 0.01
                 && qAbs(hit.top() - characters.top()) < 0.01 && qAbs(hit.bottom() - characters.bottom()) < 0.01,
             qPrintable(QStringLiteral("hit %1,%2 %3x%4, characters %5,%6 %7x%8")
                            .arg(hit.x()).arg(hit.y()).arg(hit.width()).arg(hit.height())
                            .arg(characters.x()).arg(characters.y()).arg(characters.width())
                            .arg(characters.height())));
}

void TestTextCjk::dragCopiesTheLine_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("copied");
    QTest::newRow("sentence") << 0 << SpacedChinese::kSentence;
    QTest::newRow("a space of the file between two characters") << 1 << SpacedChinese::kSpacedName;
    QTest::newRow("Latin between spaces of the file") << 2 << SpacedChinese::kMixed;
    QTest::newRow("Latin words") << 3 << SpacedChinese::kLatin;
}

// A drag along a line from its first character to past its end copies it.
void TestTextCjk::dragCopiesTheLine()
{
    QFETCH(int, line);
    QFETCH(QString, copied);
    m_doc->setRenderScale(1.0f);
    m_doc->ensurePageText(0);
    PdfImageItem item;
    item.setDocument(m_doc);
    item.setPageNumber(0);
    const float y = float(SpacedChinese::baseline(line) - 4);
    QVERIFY(item.isMouseOverSelectableText(float(SpacedChinese::kLeft + 2), y, true));
    item.isMouseOverSelectableText(400, y, true);
    item.isMouseOverSelectableText(400, y, false);
    QCOMPARE(m_doc->selectedText(), copied);
}

QUILLO_TEST_MAIN(TestTextCjk)
#include "tst_text_cjk.moc"
