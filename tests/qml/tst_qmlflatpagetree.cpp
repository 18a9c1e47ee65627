#include "quillotest.h"

#include "eventloopwatch.h"
#include "hostilefixtures.h"
#include "kydocument.h"
#include "kymupdfmanager.h"
#include "mainwindowfixture.h"
#include "mainwindowtab.h"
#include "quickitems.h"
#include "sanitizerwaits.h"

#include <QFile>
#include <QQuickWindow>
#include <QTemporaryDir>

namespace {
// Far longer than the background work on the largest file takes on a loaded
// machine: a wait that ends here has hung.
constexpr int kBackgroundLimitMs = 240000 * QuilloTest::kSanitizerSlowdown;
} // namespace

// Files whose page tree is one node listing every page, as every merge made by
// `qpdf --pages` has it, opened in the real main window: page 1 comes first,
// and nothing that goes through all the pages afterwards holds the window.
class FlatPageTreeTest : public MainWindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void memoryDoesNotGrowWithThePages();
    void windowKeepsResponding_data();
    void windowKeepsResponding();

private:
    QString makeFlat(int pages);
    // Opens the file through the window's own open path and waits until page
    // 1 was drawn for it; the document, or null.
    KyDocument *openAndWaitForPage(const QString &path, EventLoopWatch &watch);
    // Waits until the survey of every page was applied and the background
    // check of the file's own stamps went through every page.
    bool waitForBackgroundWork(KyDocument *doc);
    QObject *tabModel() const { return m_window->findChild<QObject *>("tabModel"); }

    QTemporaryDir m_dir;
};

void FlatPageTreeTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    startMainWindow(QSize(1366, 768));
    QVERIFY(m_window);
}

void FlatPageTreeTest::cleanup()
{
    QMetaObject::invokeMethod(tabModel(), "clear");
    QMetaObject::invokeMethod(m_window, "updateSelection", Q_ARG(QVariant, 0));
    KyMupdfManager::instance()->closeAllDocuments();
}

void FlatPageTreeTest::cleanupTestCase()
{
    stopMainWindow();
}

QString FlatPageTreeTest::makeFlat(int pages)
{
    const QString path = m_dir.filePath(QStringLiteral("flat %1.pdf").arg(pages));
    if (QFile::exists(path))
        return path;
    return HostileFixtures::writeFlat(path, pages) ? path : QString();
}

KyDocument *FlatPageTreeTest::openAndWaitForPage(const QString &path, EventLoopWatch &watch)
{
    watch.watchForPage(path, 0);
    KyDocument *doc = MainWindowTab::open(m_window, path);
    if (!doc || !doc->isOpened())
        return nullptr;
    return QTest::qWaitFor([&] { return watch.pageDrawn(); }, kBackgroundLimitMs) ? doc : nullptr;
}

bool FlatPageTreeTest::waitForBackgroundWork(KyDocument *doc)
{
    return QTest::qWaitFor([&] { return !doc->surveyPending() && !doc->probingStamps(); }, kBackgroundLimitMs);
}

// The process's peak with the 100,000-page file open, its pages surveyed and
// checked for stamps, stays within twice its peak with a 100-page file: what
// goes through every page holds no more than a bounded part of them at once.
void FlatPageTreeTest::memoryDoesNotGrowWithThePages()
{
    if (QuilloTest::kSanitizerAllocator)
        QSKIP("a sanitizer's allocator keeps what is freed in its quarantine: the peak says nothing of what the program holds");
    qint64 peaks[2] = {};
    const int counts[2] = { 100, 100000 };
    for (int i = 0; i < 2; ++i) {
        const QString path = makeFlat(counts[i]);
        QVERIFY(!path.isEmpty());
        QVERIFY(EventLoopWatch::resetPeakMemory());
        EventLoopWatch watch;
        KyDocument *doc = openAndWaitForPage(path, watch);
        QVERIFY(doc);
        QVERIFY(waitForBackgroundWork(doc));
        QCOMPARE(doc->getPageCount(), counts[i]);
        peaks[i] = EventLoopWatch::peakMemoryKb();
        QVERIFY(peaks[i] > 0);
        cleanup();
    }
    qInfo("peak with 100 pages %lld KB, with 100,000 pages %lld KB", peaks[0], peaks[1]);
    QVERIFY2(peaks[1] <= 2 * peaks[0], qPrintable(QStringLiteral("%1 KB against %2 KB").arg(peaks[1]).arg(peaks[0])));
}

void FlatPageTreeTest::windowKeepsResponding_data()
{
    QTest::addColumn<int>("pages");
    QTest::newRow("20,000 pages") << 20000;
    QTest::newRow("100,000 pages") << 100000;
}

// From page 1 on, the window handles its events without a stretch over 0.2 s
// while the pages are surveyed and checked for stamps, and while the user
// goes to the last page and back.
void FlatPageTreeTest::windowKeepsResponding()
{
    QFETCH(int, pages);
    const QString path = makeFlat(pages);
    QVERIFY(!path.isEmpty());
    EventLoopWatch watch;
    KyDocument *doc = openAndWaitForPage(path, watch);
    QVERIFY(doc);
    watch.restart();
    watch.setPhase(QStringLiteral("the survey and the stamp check"));
    QVERIFY(waitForBackgroundWork(doc));
    QCOMPARE(doc->getPageCount(), pages);

    QQuickItem *last = QuickItems::find(m_window->contentItem(), QStringLiteral("finalPageBtn"));
    QVERIFY(last);
    watch.watchForPage(path, pages - 1);
    watch.setPhase(QStringLiteral("the last page"));
    const QPoint centre = last->mapToScene(QPointF(last->width() / 2, last->height() / 2)).toPoint();
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre);
    QVERIFY(QTest::qWaitFor([&] { return watch.pageDrawn(); }, kBackgroundLimitMs));
    QTRY_COMPARE(doc->currentPage(), pages - 1);
    EventLoopWatch::settle();

    qInfo("%s", qPrintable(watch.verdict()));
    QVERIFY2(watch.keptFree(), qPrintable(watch.verdict()));
}

QUILLO_TEST_MAIN(FlatPageTreeTest)
#include "tst_qmlflatpagetree.moc"
