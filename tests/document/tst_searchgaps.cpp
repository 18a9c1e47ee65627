#include "quillotest.h"

#include "kydocument.h"
#include "kymodal.h"
#include "renderfixtures.h"
#include "searchwait.h"

#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>

#include <memory>

// Chinese set apart from digits and Latin by a gap and not by a space glyph,
// as XeTeX sets "1990 年": the page's text reads a space there, as pdftotext
// writes it. Search finds the words typed with or without that space, and
// finds text set without a gap whether the user types one or not.
class TestSearchGaps : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void popplerReadsTheGaps();
    void findsWithAndWithoutTheSpace_data();
    void findsWithAndWithoutTheSpace();
    void hitCoversTheWord();

private:
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<QObject> m_owner;
    KyDocument *m_doc = nullptr;
};

void TestSearchGaps::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_path = m_dir.filePath(QStringLiteral("gapped chinese.pdf"));
    QVERIFY(QuilloTest::run(QStringLiteral("/usr/bin/python3"),
                            {QStringLiteral(QUILLO_TEST_DIR "/common/make_gapped_chinese.py"), m_path})
            == 0);
    KyModal::setResponder([](QDialog &) { return int(QMessageBox::Ok); });
}

void TestSearchGaps::init()
{
    m_owner = std::make_unique<QObject>();
    m_doc = RenderFixtures::open(m_path, m_owner.get());
    QVERIFY(m_doc);
}

void TestSearchGaps::cleanup()
{
    m_owner.reset();
    m_doc = nullptr;
}

// The fixture stands for what it should: poppler spaces the gaps.
void TestSearchGaps::popplerReadsTheGaps()
{
    QByteArray poppler;
    QCOMPARE(QuilloTest::run(QStringLiteral("pdftotext"), {m_path, QStringLiteral("-")}, &poppler), 0);
    const QString text = QString::fromUtf8(poppler);
    for (const QString &spaced : {QStringLiteral("1990 年"), QStringLiteral("第 200 页"), QStringLiteral("第 14 节"),
                                  QStringLiteral("使用 PDF 文件")})
        QVERIFY2(text.contains(spaced), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("1990年")), qPrintable(text));
}

void TestSearchGaps::findsWithAndWithoutTheSpace_data()
{
    QTest::addColumn<QString>("needle");
    QTest::addColumn<int>("hits");
    QTest::newRow("a year, typed together") << QStringLiteral("1990年") << 1;
    QTest::newRow("a year, typed as poppler writes it") << QStringLiteral("1990 年") << 1;
    QTest::newRow("a page number") << QStringLiteral("第200页") << 1;
    QTest::newRow("a page number, spaced") << QStringLiteral("第 200 页") << 1;
    QTest::newRow("a section") << QStringLiteral("第14节") << 1;
    QTest::newRow("a section, space on one side") << QStringLiteral("第14 节") << 1;
    QTest::newRow("Latin beside Chinese") << QStringLiteral("使用PDF文件") << 1;
    QTest::newRow("without a gap, typed with a space") << QStringLiteral("条款 29") << 1;
    QTest::newRow("without a gap, typed together") << QStringLiteral("条款29") << 1;
    QTest::newRow("digits alone") << QStringLiteral("14") << 1;
    // A space between two Chinese characters still counts.
    QTest::newRow("a space between Chinese characters") << QStringLiteral("这本 书") << 0;
    QTest::newRow("a space between digits") << QStringLiteral("19 90") << 0;
}

void TestSearchGaps::findsWithAndWithoutTheSpace()
{
    QFETCH(QString, needle);
    QFETCH(int, hits);
    QVERIFY(SearchWait::search(*m_doc, needle));
    QCOMPARE(int(m_doc->searchHits().size()), hits);
}

// A hit found across a gap covers its characters and the gap, on its line.
void TestSearchGaps::hitCoversTheWord()
{
    QVERIFY(SearchWait::search(*m_doc, QStringLiteral("第200页")));
    QCOMPARE(m_doc->searchHits().size(), 1);
    const QRectF hit = m_doc->searchHits().constFirst().rect;
    // "请见" before it: 14-point characters from x 72; the word starts at
    // x 100, ends after three digits of 6.672 points and two gaps of 3.5.
    QVERIFY2(qAbs(hit.left() - 100) < 0.5, qPrintable(QString::number(hit.left())));
    QVERIFY2(qAbs(hit.right() - (100 + 14 + 3.5 + 3 * 6.672 + 3.5 + 14)) < 0.5, qPrintable(QString::number(hit.right())));
    const qreal baseline = 841.8898 - 720;
    QVERIFY(hit.top() < baseline && hit.bottom() > baseline);
}

QUILLO_TEST_MAIN(TestSearchGaps)
#include "tst_searchgaps.moc"
