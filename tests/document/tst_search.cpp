#include "quillotest.h"

#include "kydocument.h"
#include "ky_context.h"
#include "kymodal.h"
#include "renderfixtures.h"
#include "searchwait.h"

#include <QDialog>
#include <QMutexLocker>
#include <QPointer>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>
#include <optional>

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
    void oneHitSaysSoEveryTime();
    void blankNeedleChangesNothing_data();
    void blankNeedleChangesNothing();
    void noMatchWarnsAndReports();
    void sameTextStepsToTheNextHit();
    void clearSearchAlwaysEmits();
    void searchRunsBesideTheCaller();
    void searchWaitsForTheSurveyBesideTheCaller();
    void searchIsGivenUp_data();
    void searchIsGivenUp();

private:
    QTemporaryDir m_dir;
    QString m_prose;
    // The prose 250 times over: 1000 pages.
    QString m_long;
    KyDocument *m_doc = nullptr;
    QStringList m_boxes;
};

void TestSearch::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_prose = m_dir.filePath(QStringLiteral("prose.pdf"));
    QVERIFY(RenderFixtures::makePages(m_prose, {prosePage(0), prosePage(1), prosePage(2), prosePage(3)}));
    m_long = m_dir.filePath(QStringLiteral("long.pdf"));
    QStringList pages{QStringLiteral("--empty"), QStringLiteral("--pages")};
    for (int i = 0; i < 250; ++i)
        pages << m_prose;
    pages << QStringLiteral("--") << m_long;
    QCOMPARE(QuilloTest::run(QStringLiteral("qpdf"), pages), 0);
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
        QVERIFY(SearchWait::search(*m_doc, needle));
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
    QVERIFY(SearchWait::search(*m_doc, QStringLiteral("the")));
    QVERIFY(m_doc->searchHits().size() > 20);
}

void TestSearch::wrapsAroundAtBothEnds()
{
    QSignalSpy located(m_doc, &KyDocument::searchResultLocated);
    QVERIFY(SearchWait::search(*m_doc, QStringLiteral("theory of")));
    QCOMPARE(m_doc->searchHits().size(), 6);
    QCOMPARE(m_doc->searchIndex(), 0);
    QCOMPARE(located.count(), 1);
    QCOMPARE(located.at(0).at(0).toInt(), 0);
    QCOMPARE(located.at(0).at(1).toRectF(), m_doc->searchHits().at(0).rect);

    m_doc->previousSearchResult();
    QCOMPARE(m_doc->searchIndex(), 5);
    QCOMPARE(m_doc->searchNotice(), QString());
    // Past the last hit the search says so in its bar, not in a box, and wraps.
    m_doc->nextSearchResult();
    QCOMPARE(m_doc->searchNotice(), QStringLiteral("Quillo 已完成搜索文档。未找到更多匹配项目。"));
    QCOMPARE(m_doc->searchIndex(), 0);
    QCOMPARE(located.count(), 3);
    QCOMPARE(located.last().at(1).toRectF(), m_doc->searchHits().at(0).rect);
    m_doc->nextSearchResult();
    QCOMPARE(m_doc->searchIndex(), 1);
    QCOMPARE(m_doc->searchNotice(), QString());
    QVERIFY(m_boxes.isEmpty());
}

void TestSearch::oneHitSaysSoEveryTime()
{
    // The running numbers make "lamp. 4" unique.
    QVERIFY(SearchWait::search(*m_doc, QStringLiteral("lamp. 4")));
    QCOMPARE(m_doc->searchHits().size(), 1);
    QCOMPARE(m_doc->searchHits().at(0).page, 2);
    for (int step = 0; step < 2; ++step) {
        m_doc->nextSearchResult();
        QCOMPARE(m_doc->searchNotice(), QStringLiteral("Quillo 已完成搜索文档。未找到更多匹配项目。"));
    }
    QCOMPARE(m_doc->searchIndex(), 0);
    QVERIFY(m_boxes.isEmpty());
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
    QVERIFY(SearchWait::search(*m_doc, QStringLiteral("fox")));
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
    // Nothing is said before every page was searched.
    QCOMPARE(m_doc->searchNotice(), QString());
    QVERIFY(SearchWait::finished(*m_doc));
    // Said in the search bar; no box, whose event loop would run under the
    // bar's own handler.
    QCOMPARE(m_doc->searchNotice(), QStringLiteral("Quillo 已完成搜索文档。未找到匹配项目。"));
    QVERIFY(m_boxes.isEmpty());
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("未找到匹配内容"));
    QCOMPARE(m_doc->searchIndex(), -1);
    QCOMPARE(located.count(), 0);
    // The same text searches again and says so again.
    m_doc->search(QStringLiteral("zebra"));
    QCOMPARE(m_doc->searchNotice(), QString());
    QVERIFY(SearchWait::finished(*m_doc));
    QCOMPARE(m_doc->searchNotice(), QStringLiteral("Quillo 已完成搜索文档。未找到匹配项目。"));
    QCOMPARE(errors.count(), 2);
    // Closing the search bar clears it.
    m_doc->clearSearch();
    QCOMPARE(m_doc->searchNotice(), QString());
}

void TestSearch::sameTextStepsToTheNextHit()
{
    QVERIFY(SearchWait::search(*m_doc, QStringLiteral(" fox")));
    const qsizetype withSpace = m_doc->searchHits().size();
    QVERIFY(withSpace >= 2);
    QSignalSpy cleared(m_doc, &KyDocument::searchCleared);
    m_doc->search(QStringLiteral(" fox"));
    QVERIFY(!m_doc->isSearching());
    QCOMPARE(cleared.count(), 0);
    QCOMPARE(m_doc->searchIndex(), 1);
    // Without the space it is a new search, from its first hit.
    QVERIFY(SearchWait::search(*m_doc, QStringLiteral("fox")));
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

// The search returns at once; the pages are searched beside the caller, whose
// event loop brings in the hits, and the page count grows to the last page.
void TestSearch::searchRunsBesideTheCaller()
{
    std::unique_ptr<KyDocument> doc(RenderFixtures::open(m_long, nullptr));
    QVERIFY(doc);
    QSignalSpy located(doc.get(), &KyDocument::searchResultLocated);
    QSignalSpy state(doc.get(), &KyDocument::searchStateChanged);
    {
        // The pages wait for the engine lock, and the search returns all the same.
        QMutexLocker engine(&doc->engineMutex());
        doc->search(QStringLiteral("fox"));
        QVERIFY(doc->isSearching());
        QTest::qWait(100);
        QCOMPARE(doc->searchedPages(), 0);
        QCOMPARE(doc->searchPageCount(), 1000);
        QVERIFY(doc->searchHits().isEmpty());
    }
    QVERIFY(SearchWait::finished(*doc));
    QVERIFY(!doc->isSearching());
    // Two hits a line on the last of every four pages, six lines.
    QCOMPARE(doc->searchHits().size(), 250 * 6 * 2);
    for (int i = 1; i < doc->searchHits().size(); ++i)
        QVERIFY(doc->searchHits().at(i - 1).page <= doc->searchHits().at(i).page);
    QCOMPARE(located.count(), 1);
    QCOMPARE(located.at(0).at(0).toInt(), 3);
    QVERIFY(state.count() >= 2);
    QVERIFY(m_boxes.isEmpty());
}

// A search asked for while the file just opened is still being surveyed
// begins once the survey is applied; the call does not wait for it.
void TestSearch::searchWaitsForTheSurveyBesideTheCaller()
{
    initBaseContext();
    KyDocument doc(baseContext(), nullptr);
    QVERIFY(doc.openDocument(QUrl::fromLocalFile(m_long), QString(), true) > 0);
    QVERIFY(doc.surveyPending());
    doc.search(QStringLiteral("theory of"));
    QVERIFY(doc.isSearching());
    QVERIFY(SearchWait::finished(doc));
    QVERIFY(!doc.surveyPending());
    QCOMPARE(doc.searchHits().size(), 250 * 6);
    // Given up before the survey is applied, it never begins.
    KyDocument again(baseContext(), nullptr);
    QVERIFY(again.openDocument(QUrl::fromLocalFile(m_long), QString(), true) > 0);
    QVERIFY(again.surveyPending());
    again.search(QStringLiteral("theory of"));
    again.clearSearch();
    QVERIFY(!again.isSearching());
    QTRY_VERIFY(!again.surveyPending());
    QTest::qWait(100);
    QVERIFY(!again.isSearching());
    QVERIFY(again.searchHits().isEmpty());
}

void TestSearch::searchIsGivenUp_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("lockHeld");
    for (bool held : {true, false}) {
        const char *suffix = held ? ", at the first page" : ", in the middle";
        for (const char *how : {"bar closed", "new search", "document closed", "document deleted"})
            QTest::addRow("%s%s", how, suffix) << QString::fromLatin1(how) << held;
    }
}

// A search given up while it runs (the search bar closed, another search, the
// tab and its document closed) ends without a word: nothing found afterwards
// reaches the document, and the document can go at once.
void TestSearch::searchIsGivenUp()
{
    QFETCH(QString, how);
    QFETCH(bool, lockHeld);
    auto *doc = RenderFixtures::open(m_long, nullptr);
    QVERIFY(doc);
    QPointer<KyDocument> alive(doc);
    QSignalSpy errors(doc, &KyDocument::errorOccurred);
    // The walk is held in the middle: at its first page, or once the first
    // pages were searched and their hits arrived.
    std::optional<QMutexLocker<QMutex>> engine;
    if (lockHeld)
        engine.emplace(&doc->engineMutex());
    QMetaObject::Connection hold = connect(doc, &KyDocument::searchStateChanged, this, [&] {
        if (!engine && doc->isSearching() && doc->searchedPages() > 0)
            engine.emplace(&doc->engineMutex());
    });
    doc->search(QStringLiteral("theory"));
    QVERIFY(doc->isSearching());
    QTRY_VERIFY(engine);
    disconnect(hold);
    QVERIFY(doc->isSearching());
    QVERIFY(doc->searchedPages() < 1000);
    const QList<search_hit_record> foundBefore = doc->searchHits();
    QCOMPARE(doc->searchIndex(), foundBefore.isEmpty() ? -1 : 0);
    QSignalSpy locatedLater(doc, &KyDocument::searchResultLocated);

    // Closing takes the engine lock itself.
    if (how.startsWith(QLatin1String("document")))
        engine.reset();
    if (how == QLatin1String("bar closed"))
        doc->clearSearch();
    else if (how == QLatin1String("new search"))
        doc->search(QStringLiteral("theory of"));
    else if (how == QLatin1String("document closed"))
        doc->closeDocument();
    else
        delete doc;
    engine.reset();
    QTest::qWait(300);
    if (how == QLatin1String("document deleted")) {
        QVERIFY(!alive);
        return;
    }
    if (how == QLatin1String("new search")) {
        QVERIFY(SearchWait::finished(*doc));
        QCOMPARE(doc->searchHits().size(), 250 * 6);
        QCOMPARE(locatedLater.count(), 1);
    } else {
        // Closing the bar forgets the search; closing the document keeps what
        // was found, and finds no more.
        QVERIFY(!doc->isSearching());
        QCOMPARE(doc->searchHits().size(), how == QLatin1String("bar closed") ? 0 : foundBefore.size());
        QCOMPARE(locatedLater.count(), 0);
    }
    QCOMPARE(errors.count(), 0);
    QCOMPARE(doc->searchNotice(), QString());
    delete doc;
}

QUILLO_TEST_MAIN(TestSearch)
#include "tst_search.moc"
