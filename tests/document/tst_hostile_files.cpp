#include "quillotest.h"

#include "hostilefixtures.h"
#include "ky_context.h"
#include "kydocument.h"
#include "kypdfoutlinemodel.h"
#include "sanitizerwaits.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <unistd.h>

namespace {
// Far longer than any file takes to open, lay out and draw its first pages on a
// loaded machine, under a sanitizer too: an open still running then has frozen.
constexpr qint64 kHangMs = 60000 * QuilloTest::kSanitizerSlowdown;

// Ends the test run when an open freezes or eats memory far past the limit, so
// that a fault shows as a failure instead of a stuck or swapping machine.
class Watchdog
{
public:
    explicit Watchdog(const char *what)
        : m_thread([this, what] {
              for (int tick = 0; !m_done.load(); ++tick) {
                  const qint64 peak = HostileFixtures::peakMemoryKb(::getpid());
                  if (tick * 50 > kHangMs || peak > 3 * HostileFixtures::kPeakMemoryLimitKb) {
                      std::fprintf(stderr, "FAIL: %s froze or exhausted memory (%lld KiB)\n", what,
                                   static_cast<long long>(peak));
                      std::_Exit(3);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(50));
              }
          })
    {
    }
    ~Watchdog()
    {
        m_done.store(true);
        m_thread.join();
    }

private:
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

bool hasInk(const QImage &image)
{
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            if (image.pixelColor(x, y).lightness() < 128)
                return true;
        }
    }
    return false;
}
} // namespace

// Crafted files opened through the document object: each open ends within a
// bounded time and memory with a document or an error, and another document
// still opens and renders afterwards.
class TestHostileFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void corpus_data();
    void corpus();
    void pageCountsComeFromTheTree_data();
    void pageCountsComeFromTheTree();
    void outlineDepthLimit();
    void aFieldDrawingOf750MbIsLeftOut();

private:
    QTemporaryDir m_dir;
    QStringList m_names;
    QString m_normal;
};

void TestHostileFiles::initTestCase()
{
    initBaseContext();
    QVERIFY(baseContext());
    QString error;
    m_names = HostileFixtures::write(m_dir.path(), &error);
    QVERIFY2(!m_names.isEmpty(), qPrintable(error));
    m_normal = m_dir.filePath(QStringLiteral("normal.pdf"));
    QVERIFY(QuilloTest::makePdf(m_normal, 2));
}

void TestHostileFiles::corpus_data()
{
    QTest::addColumn<QString>("name");
    for (const QString &name : m_names)
        QTest::newRow(qPrintable(name)) << name;
}

void TestHostileFiles::corpus()
{
    QFETCH(QString, name);
    const QByteArray label = name.toUtf8();
    HostileFixtures::resetPeakMemory();
    {
        const Watchdog watchdog(label.constData());
        KyDocument doc(baseContext(), nullptr);
        const int result = doc.openDocument(QUrl::fromLocalFile(m_dir.filePath(name)), QString());
        if (result > 0) {
            const int count = doc.getPageCount();
            // Never more pages than the file really holds.
            QVERIFY2(count >= 1 && count <= 2, qPrintable(QString::number(count)));
            doc.outlineModel();
            doc.getMaxWidth();
            doc.getMaxHeight();
            for (int page = 0; page < qMin(count, 2); ++page) {
                const QSizeF size = doc.getPageSize(page);
                // As the page item asks: the whole page at its size in points,
                // and a view-sized tile at its top left.
                if (size.width() > 0 && size.height() > 0) {
                    const float w = float(size.width());
                    const float h = float(size.height());
                    doc.renderPageToImage(page, 1.0, false, w, h, 0, 0, w, h);
                    doc.renderPageToImage(page, 1.0, false, 800, 600, 0, 0, 800, 800 * h / w);
                }
                doc.renderPageToImage(page, 1.0, true, 150, 200, 0, 0, 150, 200);
            }
        }
        doc.closeDocument();
    }
    const qint64 peak = HostileFixtures::peakMemoryKb(::getpid());
    QVERIFY2(peak < HostileFixtures::kPeakMemoryLimitKb, qPrintable(QString::number(peak)));

    KyDocument normal(baseContext(), nullptr);
    QCOMPARE(normal.openDocument(QUrl::fromLocalFile(m_normal), QString()), 1);
    const QImage image = normal.renderPageToImage(0, 1.0, false, 595, 842, 0, 0, 595, 842);
    QVERIFY(!image.isNull());
    QVERIFY(hasInk(image));
}

void TestHostileFiles::pageCountsComeFromTheTree_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("pages");
    QTest::newRow("two billion claimed") << QStringLiteral("huge-count.pdf") << 1;
    QTest::newRow("loops in the kids") << QStringLiteral("kids-loop.pdf") << 1;
    QTest::newRow("nodes listed twice") << QStringLiteral("page-tree-doubling.pdf") << 2;
    QTest::newRow("page that cannot load") << QStringLiteral("unrenderable-page.pdf") << 2;
}

void TestHostileFiles::pageCountsComeFromTheTree()
{
    QFETCH(QString, name);
    QFETCH(int, pages);
    KyDocument doc(baseContext(), nullptr);
    QVERIFY(doc.openDocument(QUrl::fromLocalFile(m_dir.filePath(name)), QString()) > 0);
    QCOMPARE(doc.getPageCount(), pages);
    // The page list and the sizes agree with the count.
    doc.reloadPages();
    QCOMPARE(doc.getPageCount(), pages);
    QVERIFY(doc.getPageSize(0).width() > 0);
    QCOMPARE(doc.getPageSize(pages), QSizeF(-1, -1));
}

void TestHostileFiles::outlineDepthLimit()
{
    // An outline as deep as the limit is read whole; one level more is not read.
    const QString atLimit = m_dir.filePath(QStringLiteral("outline-100.pdf"));
    const QString beyond = m_dir.filePath(QStringLiteral("outline-101.pdf"));
    QVERIFY(HostileFixtures::writeOne(QStringLiteral("outline_at_depth_limit"), atLimit));
    QVERIFY(HostileFixtures::writeOne(QStringLiteral("outline_past_depth_limit"), beyond));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(atLimit), QString()), 1);
    auto roots = doc.kyGetOutline();
    QCOMPARE(roots.size(), 1);
    int depth = 1;
    for (auto item = roots.first(); !item->children.isEmpty(); item = item->children.first())
        ++depth;
    QCOMPARE(depth, 100);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(beyond), QString()), 1);
    QVERIFY(doc.kyGetOutline().isEmpty());
}

// A text field whose drawing is a fax stream that decodes to 750 MB, found by
// the fuzzers: the document opens, and page 1, its thumbnail (fields drawn
// in) and its text come as for any page, without that drawing, within a few
// tens of megabytes. The other fields still draw.
void TestHostileFiles::aFieldDrawingOf750MbIsLeftOut()
{
    const QString path = m_dir.filePath(QStringLiteral("widget-appearance-750mb.pdf"));
    QVERIFY(QFile::copy(QStringLiteral(QUILLO_TEST_FIXTURES "/hostile/widget-appearance-750mb.pdf"), path));
    QVERIFY(HostileFixtures::resetPeakMemory());
    const qint64 before = HostileFixtures::peakMemoryKb(::getpid());
    {
        const Watchdog watchdog("the field's drawing of 750 MB");
        KyDocument doc(baseContext(), nullptr);
        QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
        const QImage page = doc.renderPageToImage(0, 1.0, false, 595, 842, 0, 0, 595, 842);
        QVERIFY(!page.isNull());
        QVERIFY(hasInk(page));
        const QImage thumbnail = doc.renderPageToImage(0, 1.0, true, 150, 212, 0, 0, 150, 212);
        QVERIFY(!thumbnail.isNull());
        QVERIFY(hasInk(thumbnail));
        doc.ensurePageText(0);
        QString text;
        for (const text_line_record &block : doc.pageText(0))
            for (const text_char_record &ch : block.chars)
                text.append(ch.ch());
        QVERIFY2(text.contains(QStringLiteral("Application form test page")), qPrintable(text));
        // The choice field's drawing, beside the one left out.
        QVERIFY2(text.contains(QStringLiteral("red")), qPrintable(text));
        doc.closeDocument();
    }
    const qint64 peak = HostileFixtures::peakMemoryKb(::getpid());
    if (!QuilloTest::kSanitizerAllocator)
        QVERIFY2(peak - before < 100 * 1024, qPrintable(QStringLiteral("%1 KB more at the peak").arg(peak - before)));
}

QUILLO_TEST_MAIN(TestHostileFiles)
#include "tst_hostile_files.moc"
