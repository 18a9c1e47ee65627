#include "quillotest.h"

#include "kydocument.h"
#include "kymodal.h"
#include "renderfixtures.h"

#include <QDialog>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {
// Prose over four pages, one of them without the word searched for.
const char *const kProse[] = {
    "The theory of the engine is older than the engine itself.",
    "Nothing on this page mentions it at all, not once.",
    "Other readers gather there; they bathe in the light of the lamp.",
    "At the end the three foxes leave the field. The fox runs.",
};

QString prosePage(int index)
{
    QString page = QStringLiteral("%%MediaBox 0 0 612 792\n%%Font Helv Helvetica\n");
    // The page's sentence on several lines, with a running number that never matches.
    for (int line = 0; line < 6; ++line)
        page += QStringLiteral("BT /Helv 12 Tf 72 %1 Td (%2 %3) Tj ET\n")
                    .arg(700 - 20 * line)
                    .arg(QString::fromLatin1(kProse[index]))
                    .arg(line);
    return page;
}

int countInsensitive(const QString &haystack, const QString &needle)
{
    return int(haystack.count(needle, Qt::CaseInsensitive));
}
} // namespace

class TestSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void hitCountsAgreeWithOutsideTools();
    void wrapsAroundAtBothEnds();
    void oneHitShowsTheBoxEveryTime();
    void blankNeedleChangesNothing_data();
    void blankNeedleChangesNothing();
    void noMatchWarnsAndReports();
    void sameTextStepsToTheNextHit();
    void clearSearchAlwaysEmits();

private:
    QTemporaryDir m_dir;
    QString m_prose;
    KyDocument *m_doc = nullptr;
    QStringList m_boxes;
};

void TestSearch::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_prose = m_dir.filePath(QStringLiteral("prose.pdf"));
    QVERIFY(RenderFixtures::makePages(m_prose, {prosePage(0), prosePage(1), prosePage(2), prosePage(3)}));
    KyModal::setResponder([this](QDialog &dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(&dialog))
            m_boxes << box->windowTitle() + QLatin1Char('|') + box->text();
        return int(QMessageBox::Ok);
    });
}

void TestSearch::init()
{
    m_boxes.clear();
    m_doc = RenderFixtures::open(m_prose, this);
    QVERIFY(m_doc);
}

void TestSearch::cleanup()
{
    delete m_doc;
    m_doc = nullptr;
}

void TestSearch::hitCountsAgreeWithOutsideTools()
{
    for (const QString &needle : {QStringLiteral("the"), QStringLiteral("engine"), QStringLiteral("fox")}) {
        m_doc->clearSearch();
        m_doc->search(needle);
        QList<int> perPage(4, 0);
        for (const search_hit_record &hit : m_doc->searchHits()) {
            QVERIFY(hit.page >= 0 && hit.page < 4);
            QVERIFY(hit.rect.width() > 0 && hit.rect.height() > 0);
            QCOMPARE(hit.indexOnPage, perPage[hit.page]);
            ++perPage[hit.page];
        }
        for (int page = 1; page <= 4; ++page) {
            QByteArray mutoolText;
            QCOMPARE(QuilloTest::run(QStringLiteral("mutool"),
                                     {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-F"),
                                      QStringLiteral("txt"), QStringLiteral("-o"), QStringLiteral("-"), m_prose,
                                      QString::number(page)},
                                     &mutoolText),
                     0);
            QByteArray popplerText;
            QCOMPARE(QuilloTest::run(QStringLiteral("pdftotext"),
                                     {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                      QString::number(page), m_prose, QStringLiteral("-")},
                                     &popplerText),
                     0);
            const int expected = countInsensitive(QString::fromUtf8(mutoolText), needle);
            QCOMPARE(countInsensitive(QString::fromUtf8(popplerText), needle), expected);
            QVERIFY2(perPage[page - 1] == expected,
                     qPrintable(QStringLiteral("%1 on page %2: %3 hits, the text has %4")
                                    .arg(needle)
                                    .arg(page)
                                    .arg(perPage[page - 1])
                                    .arg(expected)));
        }
    }
    // The word is everywhere but on page 2, and page 1 holds it several times a line.
    m_doc->clearSearch();
    m_doc->search(QStringLiteral("the"));
    QVERIFY(m_doc->searchHits().size() > 20);
}

void TestSearch::wrapsAroundAtBothEnds()
{
    QSignalSpy located(m_doc, &KyDocument::searchResultLocated);
    m_doc->search(QStringLiteral("theory of"));
    QCOMPARE(m_doc->searchHits().size(), 6);
    QCOMPARE(m_doc->searchIndex(), 0);
    QCOMPARE(located.count(), 1);
    QCOMPARE(located.at(0).at(0).toInt(), 0);
    QCOMPARE(located.at(0).at(1).toRectF(), m_doc->searchHits().at(0).rect);

    m_doc->previousSearchResult();
    QCOMPARE(m_doc->searchIndex(), 5);
    QVERIFY(m_boxes.isEmpty());
    m_doc->nextSearchResult();
    QCOMPARE(m_boxes, QStringList{QStringLiteral("|Quillo 已完成搜索文档。未找到更多匹配项目。")});
    QCOMPARE(m_doc->searchIndex(), 0);
    QCOMPARE(located.count(), 3);
    QCOMPARE(located.last().at(1).toRectF(), m_doc->searchHits().at(0).rect);
    m_doc->nextSearchResult();
    QCOMPARE(m_doc->searchIndex(), 1);
    QCOMPARE(m_boxes.size(), 1);
}

void TestSearch::oneHitShowsTheBoxEveryTime()
{
    // The running numbers make "lamp. 4" unique.
    m_doc->search(QStringLiteral("lamp. 4"));
    QCOMPARE(m_doc->searchHits().size(), 1);
    QCOMPARE(m_doc->searchHits().at(0).page, 2);
    m_doc->nextSearchResult();
    m_doc->nextSearchResult();
    QCOMPARE(m_boxes.size(), 2);
    QCOMPARE(m_doc->searchIndex(), 0);
}

void TestSearch::blankNeedleChangesNothing_data()
{
    QTest::addColumn<QString>("needle");
    QTest::newRow("empty") << QString();
    QTest::newRow("spaces") << QStringLiteral("   ");
    QTest::newRow("tabs and newlines") << QStringLiteral("\t\n ");
}

void TestSearch::blankNeedleChangesNothing()
{
    QFETCH(QString, needle);
    m_doc->search(QStringLiteral("fox"));
    const int hits = int(m_doc->searchHits().size());
    QVERIFY(hits > 0);
    m_doc->nextSearchResult();
    QSignalSpy cleared(m_doc, &KyDocument::searchCleared);
    QSignalSpy located(m_doc, &KyDocument::searchResultLocated);
    m_doc->search(needle);
    QCOMPARE(cleared.count(), 0);
    QCOMPARE(located.count(), 0);
    QCOMPARE(m_doc->searchHits().size(), hits);
    QCOMPARE(m_doc->searchIndex(), 1);
}

void TestSearch::noMatchWarnsAndReports()
{
    QSignalSpy errors(m_doc, &KyDocument::errorOccurred);
    QSignalSpy located(m_doc, &KyDocument::searchResultLocated);
    m_doc->search(QStringLiteral("zebra"));
    QCOMPARE(m_boxes, QStringList{QStringLiteral("|Quillo 已完成搜索文档。未找到匹配项目。")});
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("未找到匹配内容"));
    QCOMPARE(m_doc->searchIndex(), -1);
    QCOMPARE(located.count(), 0);
    // The same text searches again and says so again.
    m_doc->search(QStringLiteral("zebra"));
    QCOMPARE(m_boxes.size(), 2);
    QCOMPARE(errors.count(), 2);
}

void TestSearch::sameTextStepsToTheNextHit()
{
    m_doc->search(QStringLiteral(" fox"));
    const qsizetype withSpace = m_doc->searchHits().size();
    QVERIFY(withSpace >= 2);
    QSignalSpy cleared(m_doc, &KyDocument::searchCleared);
    m_doc->search(QStringLiteral(" fox"));
    QCOMPARE(cleared.count(), 0);
    QCOMPARE(m_doc->searchIndex(), 1);
    // Without the space it is a new search, from its first hit.
    m_doc->search(QStringLiteral("fox"));
    QCOMPARE(cleared.count(), 1);
    QCOMPARE(m_doc->searchIndex(), 0);
}

void TestSearch::clearSearchAlwaysEmits()
{
    QSignalSpy cleared(m_doc, &KyDocument::searchCleared);
    m_doc->clearSearch();
    m_doc->clearSearch();
    QCOMPARE(cleared.count(), 2);
    QCOMPARE(m_doc->searchIndex(), -1);
    QVERIFY(m_doc->searchHits().isEmpty());
}

QUILLO_TEST_MAIN(TestSearch)
#include "tst_search.moc"
