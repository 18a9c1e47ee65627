#include "quillotest.h"

#include "kydocument.h"
#include "kymodal.h"
#include "pdfimageitem.h"
#include "renderfixtures.h"
#include "searchwait.h"
#include "spacedchinese.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

// Chinese whose glyphs the engine sees spaced apart, as in files ReportLab
// writes: search finds its words, digits and Latin beside them too, and
// copied text holds no space the file does not, while the file's own spaces,
// Latin ones too, stay.
namespace {

bool sameBox(const QRectF &a, const QRectF &b)
{
    return qAbs(a.left() - b.left()) < 0.01 && qAbs(a.right() - b.right()) < 0.01 && qAbs(a.top() - b.top()) < 0.01
        && qAbs(a.bottom() - b.bottom()) < 0.01;
}

QString boxes(const QRectF &hit, const QRectF &characters)
{
    return QStringLiteral("hit %1,%2 %3x%4, characters %5,%6 %7x%8")
        .arg(hit.x()).arg(hit.y()).arg(hit.width()).arg(hit.height())
        .arg(characters.x()).arg(characters.y()).arg(characters.width()).arg(characters.height());
}

} // namespace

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
    void hitBesideDigitsCoversItsCharacters_data();
    void hitBesideDigitsCoversItsCharacters();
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
    QVERIFY2(QString::fromUtf8(engine).contains(QStringLiteral("条 款 29")), engine.constData());
    QByteArray poppler;
    QCOMPARE(QuilloTest::run(QStringLiteral("pdftotext"), {m_path, QStringLiteral("-")}, &poppler), 0);
    QVERIFY2(QString::fromUtf8(poppler).contains(SpacedChinese::kSentence), poppler.constData());
}

void TestTextCjk::searchFindsWhatPopplerFinds_data()
{
    QTest::addColumn<QString>("needle");
    QTest::newRow("two characters, on several lines") << QStringLiteral("合同");
    QTest::newRow("four characters") << QStringLiteral("友好协商");
    QTest::newRow("full-width comma") << QStringLiteral("协商，签订");
    QTest::newRow("Latin between the file's spaces") << QStringLiteral("PDF 合同");
    QTest::newRow("Latin between the file's spaces, whole") << SpacedChinese::kMixed;
    QTest::newRow("Latin") << SpacedChinese::kLatin;
    QTest::newRow("digits after Chinese, on two lines") << QStringLiteral("条款29");
    QTest::newRow("a digit inside Chinese") << QStringLiteral("第3条");
    QTest::newRow("a date") << QStringLiteral("2026年12月17日");
    QTest::newRow("Latin before Chinese") << QStringLiteral("PDF合同");
    QTest::newRow("digits and full-width punctuation") << QStringLiteral("见条款29。");
    QTest::newRow("a space of the file after Chinese") << QStringLiteral("第3条 签订PDF");
    QTest::newRow("a space of the file before digits") << QStringLiteral("条款 29");
    QTest::newRow("Korean words") << QStringLiteral("한국어 텍스트");
    QTest::newRow("digits before Korean") << QStringLiteral("2026년");
    QTest::newRow("Latin before katakana") << QStringLiteral("PDFファイル");
}

void TestTextCjk::searchFindsWhatPopplerFinds()
{
    QFETCH(QString, needle);
    QByteArray poppler;
    QCOMPARE(QuilloTest::run(QStringLiteral("pdftotext"), {m_path, QStringLiteral("-")}, &poppler), 0);
    // A space between Chinese and a digit or Latin letter counts for nothing
    // in matching, in the page and in the needle alike.
    const int expected = int(SpacedChinese::unspacedBesideLatin(QString::fromUtf8(poppler))
                                 .count(SpacedChinese::unspacedBesideLatin(needle)));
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
    QVERIFY2(sameBox(hit, characters), qPrintable(boxes(hit, characters)));
}

void TestTextCjk::hitBesideDigitsCoversItsCharacters_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("needle");
    QTest::newRow("digits after Chinese") << 4 << SpacedChinese::kDigits << QStringLiteral("条款29");
    QTest::newRow("a date") << 4 << SpacedChinese::kDigits << QStringLiteral("2026年12月17日");
    QTest::newRow("Latin before Chinese") << 5 << SpacedChinese::kSpacedRun << QStringLiteral("PDF合同");
    QTest::newRow("digits at the end") << 5 << SpacedChinese::kSpacedRun << QStringLiteral("条款29。");
    QTest::newRow("digits before Korean") << 7 << SpacedChinese::kKorean << QStringLiteral("2026년");
    QTest::newRow("Latin before katakana") << 8 << SpacedChinese::kKana << QStringLiteral("PDFファイル");
}

// A hit beside digits or Latin is one box over its characters too: the line
// reads as the file writes it, its characters' boxes meet, and the hit on it
// spans the needle's characters from the first's left edge to the last's right.
void TestTextCjk::hitBesideDigitsCoversItsCharacters()
{
    QFETCH(int, line);
    QFETCH(QString, written);
    QFETCH(QString, needle);
    m_doc->ensurePageText(0);
    QList<text_char_record> chars;
    for (const text_line_record &block : m_doc->pageText(0)) {
        for (const text_char_record &record : block.chars) {
            if (qAbs(record.originY - SpacedChinese::baseline(line)) < 0.5)
                chars.append(record);
        }
    }
    QString read;
    for (const text_char_record &record : chars)
        read += QString::fromUcs4(&record.codePoint, 1);
    QCOMPARE(read, written);
    // Characters, not UTF-16 units: the line's records are one a character.
    const QList<uint> codes = written.toUcs4();
    const QList<uint> wanted = needle.toUcs4();
    const int start = int(std::search(codes.begin(), codes.end(), wanted.begin(), wanted.end()) - codes.begin());
    const int end = start + int(wanted.size());
    QVERIFY(end <= chars.size());
    QRectF characters;
    for (int i = start; i < end; ++i) {
        characters |= chars.at(i).box();
        if (i + 1 < chars.size())
            QVERIFY2(qAbs(chars.at(i).x1 - chars.at(i + 1).originX) < 0.01,
                     qPrintable(QStringLiteral("character %1 ends at %2, the next starts at %3")
                                    .arg(i).arg(chars.at(i).x1).arg(chars.at(i + 1).originX)));
    }
    QCOMPARE(characters.left(), qreal(chars.at(start).originX));

    QVERIFY(SearchWait::search(*m_doc, needle));
    QRectF hit;
    for (const search_hit_record &found : m_doc->searchHits()) {
        if (found.rect.top() < SpacedChinese::baseline(line) && found.rect.bottom() > SpacedChinese::baseline(line))
            hit = found.rect;
    }
    QVERIFY2(sameBox(hit, characters), qPrintable(boxes(hit, characters)));
}

void TestTextCjk::dragCopiesTheLine_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("copied");
    QTest::newRow("sentence") << 0 << SpacedChinese::kSentence;
    QTest::newRow("a space of the file between two characters") << 1 << SpacedChinese::kSpacedName;
    QTest::newRow("Latin between spaces of the file") << 2 << SpacedChinese::kMixed;
    QTest::newRow("Latin words") << 3 << SpacedChinese::kLatin;
    QTest::newRow("digits beside Chinese") << 4 << SpacedChinese::kDigits;
    QTest::newRow("a space of the file after Chinese") << 5 << SpacedChinese::kSpacedRun;
    QTest::newRow("spaces of the file beside digits and Latin") << 6 << SpacedChinese::kSpacedDigits;
    QTest::newRow("Korean") << 7 << SpacedChinese::kKorean;
    QTest::newRow("Latin beside katakana") << 8 << SpacedChinese::kKana;
}

// A drag along a line from its first character to past its end selects it,
// and copying puts it on the clipboard as the file writes it.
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
    QGuiApplication::clipboard()->clear();
    m_doc->copyTextToClipboard(m_doc->selectedText());
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
}

QUILLO_TEST_MAIN(TestTextCjk)
#include "tst_text_cjk.moc"
