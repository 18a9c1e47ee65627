#include "quillotest.h"

#include "hostilefixtures.h"
#include "imagerenderworker.h"
#include "kydocument.h"
#include "pdfimageitem.h"
#include "renderfixtures.h"

#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>

#include <memory>
#include <unistd.h>

namespace {
// The grey of a page that says it cannot be drawn.
bool showsFailure(const QImage &image)
{
    const int lightness = image.pixelColor(10, 10).lightness();
    return lightness < 245 && lightness > 200;
}
} // namespace

// The page item on pages that cannot be drawn or are far too large: bounded
// work and memory, and a page that says it cannot be shown.
class TestPageItemFailures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void failedRenderIsNotRetried_data();
    void failedRenderIsNotRetried();
    void hugePageStaysWithinItsBudget();

private:
    PdfImageItem *makeItem(KyDocument *doc, int page, const QSizeF &size, bool useTile);
    // Grabs the window over a while, letting the worker answer in between.
    QImage paintFor(int ms);

    QTemporaryDir m_dir;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QObject> m_owner;
};

void TestPageItemFailures::initTestCase()
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

void TestPageItemFailures::init()
{
    m_window = std::make_unique<QQuickWindow>();
    m_window->resize(400, 300);
    // The view that tiles are cut from.
    m_window->contentItem()->setSize(QSizeF(400, 300));
    m_window->show();
    m_owner = std::make_unique<QObject>();
}

void TestPageItemFailures::cleanup()
{
    m_window.reset();
    m_owner.reset();
}

PdfImageItem *TestPageItemFailures::makeItem(KyDocument *doc, int page, const QSizeF &size, bool useTile)
{
    auto *item = new PdfImageItem(m_window->contentItem());
    item->setFillColor(Qt::white);
    item->setDocument(doc);
    item->setPageNumber(page);
    item->setUseTile(useTile);
    item->setSize(size);
    return item;
}

QImage TestPageItemFailures::paintFor(int ms)
{
    QImage last;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        last = m_window->grabWindow();
        QTest::qWait(20);
    }
    return last;
}

void TestPageItemFailures::failedRenderIsNotRetried_data()
{
    QTest::addColumn<bool>("useTile");
    QTest::newRow("whole page") << false;
    QTest::newRow("tiles") << true;
}

void TestPageItemFailures::failedRenderIsNotRetried()
{
    QFETCH(bool, useTile);
    const QString path = m_dir.filePath(QStringLiteral("unrenderable.pdf"));
    QVERIFY(HostileFixtures::writeOne(QStringLiteral("unrenderable_page"), path));
    KyDocument *doc = RenderFixtures::open(path, m_owner.get());
    QVERIFY(doc);
    QCOMPARE(doc->getPageCount(), 2);
    // Page 2 can be neither measured nor drawn.
    PdfImageItem *item = makeItem(doc, 1, QSizeF(300, 250), useTile);

    const int before = ImageRenderWorker::postedJobs();
    // The page comes to say it cannot be drawn: grey, not blank.
    QTRY_VERIFY_WITH_TIMEOUT(showsFailure(m_window->grabWindow()), 20000);
    const int posted = ImageRenderWorker::postedJobs() - before;
    // One attempt for each request (the page, and its placeholder in tiles), not one a frame.
    QVERIFY2(posted >= 1 && posted <= 4, qPrintable(QString::number(posted)));
    paintFor(1000);
    QCOMPARE(ImageRenderWorker::postedJobs() - before, posted);

    // A change of scale is tried again, once.
    doc->setRenderScale(doc->renderScale() * 1.5f);
    doc->clearImgCache();
    item->update();
    const int again = ImageRenderWorker::postedJobs();
    paintFor(200);
    QTRY_COMPARE_WITH_TIMEOUT(ImageRenderWorker::finishedJobs(), ImageRenderWorker::postedJobs(), 20000);
    paintFor(1000);
    const int retried = ImageRenderWorker::postedJobs() - again;
    QVERIFY2(retried >= 1 && retried <= 4, qPrintable(QString::number(retried)));
    QVERIFY(showsFailure(m_window->grabWindow()));
}

void TestPageItemFailures::hugePageStaysWithinItsBudget()
{
    const QString path = m_dir.filePath(QStringLiteral("huge.pdf"));
    QVERIFY(HostileFixtures::writeOne(QStringLiteral("huge_page"), path));
    KyDocument *doc = RenderFixtures::open(path, m_owner.get());
    QVERIFY(doc);
    const QSizeF points = doc->getPageSize(0);
    QVERIFY(points.width() > 100000);
    HostileFixtures::resetPeakMemory();
    // The item as large as the page at 10 %: 36000 x 36000 units.
    PdfImageItem *item = makeItem(doc, 0, points * 0.1, true);
    // The visible corner comes to show the page's blue.
    QTRY_VERIFY_WITH_TIMEOUT(m_window->grabWindow().pixelColor(50, 50) == QColor(Qt::blue), 20000);
    // What it shows is cut to the view and its margins, not the page's size.
    const PdfImageItem::Frame frame = item->composeFrame();
    QVERIFY(!frame.pictures.isEmpty());
    for (const PdfImageItem::Picture &picture : frame.pictures)
        QVERIFY2(picture.image.width() <= 600 && picture.image.height() <= 500,
                 qPrintable(QStringLiteral("%1 x %2").arg(picture.image.width()).arg(picture.image.height())));
    const qint64 peak = HostileFixtures::peakMemoryKb(::getpid());
    QVERIFY2(peak < HostileFixtures::kPeakMemoryLimitKb, qPrintable(QString::number(peak)));
}

QUILLO_TEST_MAIN(TestPageItemFailures)
#include "tst_pageitem_failures.moc"
