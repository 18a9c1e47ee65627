#include "quillotest.h"

#include "eventloopwatch.h"
#include "hostilefixtures.h"
#include "imagerenderworker.h"
#include "kydocument.h"
#include "kymupdfmanager.h"
#include "mainwindowharness.h"
#include "mainwindowtab.h"
#include "quickitems.h"
#include "sanitizerwaits.h"

#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <unistd.h>

namespace {
// The longest the window may go without handling an event once page 1 is on
// the screen: longer, and a user sees it freeze.
constexpr qint64 kLongestStretchMs = 200 * QuilloTest::kSanitizerSlowdown;
// Far longer than the background work on the largest file takes on a loaded
// machine: a wait that ends here has hung.
constexpr int kBackgroundLimitMs = 240000 * QuilloTest::kSanitizerSlowdown;
} // namespace

// Files whose page tree is one node listing every page, as every merge made by
// `qpdf --pages` has it, opened in the real main window: page 1 comes first,
// and nothing that goes through all the pages afterwards holds the window.
class FlatPageTreeTest : public QObject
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
    KyDocument *openAndWaitForPage(const QString &path, int page);
    // Waits until the survey of every page was applied and the background
    // check of the file's own stamps went through every page.
    bool waitForBackgroundWork(KyDocument *doc);
    QObject *tabModel() const { return m_window->findChild<QObject *>("tabModel"); }

    QTemporaryDir m_dir;
    MainWindowHarness *m_harness = nullptr;
    QObject *m_window = nullptr;
};

void FlatPageTreeTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_harness = new MainWindowHarness;
    QVERIFY(m_harness->loadMainWindow(KyMupdfManager::instance()));
    m_window = m_harness->engine()->rootObjects().constLast();
    QVERIFY(m_window);
    auto *window = qobject_cast<QQuickWindow *>(m_window);
    QVERIFY(window);
    window->resize(1366, 768);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

void FlatPageTreeTest::cleanup()
{
    QMetaObject::invokeMethod(tabModel(), "clear");
    QMetaObject::invokeMethod(m_window, "updateSelection", Q_ARG(QVariant, 0));
    KyMupdfManager::instance()->closeAllDocuments();
}

void FlatPageTreeTest::cleanupTestCase()
{
    delete m_harness;
}

QString FlatPageTreeTest::makeFlat(int pages)
{
    const QString path = m_dir.filePath(QStringLiteral("flat %1.pdf").arg(pages));
    if (QFile::exists(path))
        return path;
    return HostileFixtures::writeFlat(path, pages) ? path : QString();
}

KyDocument *FlatPageTreeTest::openAndWaitForPage(const QString &path, int page)
{
    bool drawn = false;
    KyDocument *doc = nullptr;
    QObject watch;
    connect(ImageRenderWorker::ensure(), &ImageRenderWorker::imageRendered, &watch,
            [&](KyDocument *of, bool isThumb, int number, int, int, int, int, float, const QImage &image) {
                if (of == doc && !isThumb && number == page && !image.isNull())
                    drawn = true;
            });
    doc = MainWindowTab::open(m_window, path);
    if (!doc || !doc->isOpened())
        return nullptr;
    return QTest::qWaitFor([&] { return drawn; }, kBackgroundLimitMs) ? doc : nullptr;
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
        QVERIFY(HostileFixtures::resetPeakMemory());
        KyDocument *doc = openAndWaitForPage(path, 0);
        QVERIFY(doc);
        QVERIFY(waitForBackgroundWork(doc));
        QCOMPARE(doc->getPageCount(), counts[i]);
        peaks[i] = HostileFixtures::peakMemoryKb(::getpid());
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
    KyDocument *doc = openAndWaitForPage(path, 0);
    QVERIFY(doc);
    watch.restart();
    watch.setPhase(QStringLiteral("the survey and the stamp check"));
    QVERIFY(waitForBackgroundWork(doc));
    QCOMPARE(doc->getPageCount(), pages);

    auto *window = qobject_cast<QQuickWindow *>(m_window);
    QQuickItem *last = QuickItems::find(window->contentItem(), QStringLiteral("finalPageBtn"));
    QVERIFY(last);
    bool drawn = false;
    QObject rendered;
    connect(ImageRenderWorker::ensure(), &ImageRenderWorker::imageRendered, &rendered,
            [&](KyDocument *of, bool isThumb, int number, int, int, int, int, float, const QImage &image) {
                if (of == doc && !isThumb && number == pages - 1 && !image.isNull())
                    drawn = true;
            });
    watch.setPhase(QStringLiteral("the last page"));
    const QPoint centre = last->mapToScene(QPointF(last->width() / 2, last->height() / 2)).toPoint();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre);
    QVERIFY(QTest::qWaitFor([&] { return drawn; }, kBackgroundLimitMs));
    QTRY_COMPARE(doc->currentPage(), pages - 1);
    // Some more turns of the event loop, so a stretch that began with the last
    // page's drawing has ended and is counted.
    QTest::qWait(500);

    qInfo("longest stretch %lld ms, during %s", watch.longestMs(), qPrintable(watch.longestDuring()));
    QVERIFY2(watch.longestMs() <= kLongestStretchMs,
             qPrintable(QStringLiteral("the window did not respond for %1 ms during %2")
                            .arg(watch.longestMs())
                            .arg(watch.longestDuring())));
}

QUILLO_TEST_MAIN(FlatPageTreeTest)
#include "tst_qmlflatpagetree.moc"
