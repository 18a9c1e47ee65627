#include "quillotest.h"

#include "eventloopwatch.h"
#include "formplacing.h"
#include "hostilefixtures.h"
#include "imagerenderworker.h"
#include "kydocument.h"
#include "kyformmodel.h"
#include "kymupdfmanager.h"
#include "ky_widget_picture.h"
#include "mainwindowharness.h"
#include "sanitizerwaits.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <unistd.h>

namespace {
// The longest the window may go without handling an event: longer, and a
// user sees it freeze.
constexpr qint64 kLongestStretchMs = 200 * QuilloTest::kSanitizerSlowdown;
// Far longer than the work on these files takes on a loaded machine: a wait
// that ends here has hung.
constexpr int kBackgroundLimitMs = 240000 * QuilloTest::kSanitizerSlowdown;
constexpr qint64 kMegabyteKb = 1024;
} // namespace

// Small files built to take a reader's window or its memory, opened as a user
// opens them, through the main window: the window handles its events
// throughout, from the open until everything the open started in the
// background is done, and the process stays within a bound of memory.
class HostileOpenTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void windowKeepsRespondingAndMemoryBounded_data();
    void windowKeepsRespondingAndMemoryBounded();

private:
    // Opens the file through the window's own open path and waits until page
    // 1 was drawn and the survey, the stamp check and the fields' pictures are
    // done; the document, or null. watch, when given, learns the phases.
    KyDocument *openAndSettle(const QString &path, EventLoopWatch *watch = nullptr);
    QObject *tabModel() const { return m_window->findChild<QObject *>("tabModel"); }

    QTemporaryDir m_dir;
    MainWindowHarness *m_harness = nullptr;
    QObject *m_window = nullptr;
};

void HostileOpenTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_harness = new MainWindowHarness;
    QVERIFY(m_harness->loadMainWindow(KyMupdfManager::instance()));
    m_window = m_harness->engine()->rootObjects().constLast();
    QVERIFY(m_window);
    auto *window = qobject_cast<QQuickWindow *>(m_window);
    QVERIFY(window);
    // A small window: drawing page 1 into it is the open's own cost on the
    // window's thread, whatever the file; what the file holds it for is what
    // is measured.
    window->resize(960, 640);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The reader's views are made once, by the first file opened: what the
    // test measures is the hostile file, not that.
    const QString plain = m_dir.filePath(QStringLiteral("plain.pdf"));
    QVERIFY(QuilloTest::makePdf(plain, 1));
    QVERIFY(openAndSettle(plain));
    cleanup();
}

void HostileOpenTest::cleanup()
{
    QMetaObject::invokeMethod(tabModel(), "clear");
    QMetaObject::invokeMethod(m_window, "updateSelection", Q_ARG(QVariant, 0));
    KyMupdfManager::instance()->closeAllDocuments();
}

void HostileOpenTest::cleanupTestCase()
{
    delete m_harness;
}

KyDocument *HostileOpenTest::openAndSettle(const QString &path, EventLoopWatch *watch)
{
    const auto phase = [watch](const char *name) {
        if (watch)
            watch->setPhase(QString::fromLatin1(name));
    };
    phase("the open");
    bool drawn = false;
    KyDocument *doc = nullptr;
    QObject rendered;
    connect(ImageRenderWorker::ensure(), &ImageRenderWorker::imageRendered, &rendered,
            [&](KyDocument *of, bool isThumb, int number, int, int, int, int, float, const QImage &image) {
                if (of == KyMupdfManager::instance()->getDocWithFileUrl(QUrl::fromLocalFile(path)) && !isThumb && number == 0 && !image.isNull() && !drawn) {
                    drawn = true;
                    phase("the work after page 1");
                }
            });
    QMetaObject::invokeMethod(m_window, "preOpenFile", Q_ARG(QVariant, QVariant(QStringList{ path })));
    if (!drawn)
        phase("page 1 and the views");
    // The file is read on a thread of its own; its tab fills when it is ready.
    const bool opened = QTest::qWaitFor(
        [&] {
            doc = KyMupdfManager::instance()->getDocWithFileUrl(QUrl::fromLocalFile(path));
            return doc && doc->isOpened();
        },
        kBackgroundLimitMs);
    if (!opened)
        return nullptr;
    const bool settled = QTest::qWaitFor(
        [&] { return drawn && !doc->surveyPending() && !doc->probingStamps() && !doc->drawingFieldPictures(); },
        kBackgroundLimitMs);
    // Some more turns of the event loop, so that a stretch that began with the
    // last of the work has ended and is counted.
    QTest::qWait(500);
    return settled ? doc : nullptr;
}

void HostileOpenTest::windowKeepsRespondingAndMemoryBounded_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<qint64>("peakLimitKb");
    // One signature field 250,000 pt wide whose appearance is 10 by 10 pt:
    // drawn at its size, its picture alone takes half a gigabyte.
    QTest::newRow("a signature field a hundred metres wide")
        << QStringLiteral("huge_signature_field") << QString() << 500 * kMegabyteKb;
    // 12 KB whose repair finds an object numbered 6,553,001: the engine's
    // table of objects alone takes a quarter of a gigabyte each time the file
    // is read, and twice that while it is built.
    QTest::newRow("a damaged file that repairs into millions of objects")
        << QString() << QStringLiteral("hostile/flatten-655-pages.pdf") << 1024 * kMegabyteKb;
}

void HostileOpenTest::windowKeepsRespondingAndMemoryBounded()
{
    QFETCH(QString, kind);
    QFETCH(QString, fixture);
    QFETCH(qint64, peakLimitKb);
    QString path = m_dir.filePath(kind + QStringLiteral(".pdf"));
    if (kind.isEmpty()) {
        path = m_dir.filePath(QFileInfo(fixture).fileName());
        QVERIFY(QFile::copy(QStringLiteral(QUILLO_TEST_FIXTURES "/") + fixture, path));
    } else {
        QVERIFY(HostileFixtures::writeOne(kind, path));
    }

    QVERIFY(HostileFixtures::resetPeakMemory());
    EventLoopWatch watch;
    KyDocument *doc = openAndSettle(path, &watch);
    QVERIFY(doc);
    const qint64 peakKb = HostileFixtures::peakMemoryKb(::getpid());
    qInfo("%d pages, longest stretch %lld ms during %s, peak %lld MB", doc->getPageCount(), watch.longestMs(),
          qPrintable(watch.longestDuring()), peakKb / kMegabyteKb);
    QVERIFY2(watch.longestMs() <= kLongestStretchMs,
             qPrintable(QStringLiteral("the window did not respond for %1 ms").arg(watch.longestMs())));
    if (!QuilloTest::kSanitizerAllocator)
        QVERIFY2(peakKb > 0 && peakKb < peakLimitKb, qPrintable(QStringLiteral("peak %1 KB").arg(peakKb)));

    if (kind != QLatin1String("huge_signature_field"))
        return;
    // The field still shows its picture, drawn within the budget.
    const QList<KyFormModel *> forms = FormPlacing::formsOn(*doc, 0);
    QCOMPARE(forms.size(), 1);
    QCOMPARE(forms.constFirst()->type(), int(KyFormModel::SignatureField));
    QTRY_VERIFY(!forms.constFirst()->imgPath().isEmpty());
    const QSize size = QImageReader(forms.constFirst()->imgPath()).size();
    QVERIFY2(size.width() > 0 && size.height() > 0, qPrintable(forms.constFirst()->imgPath()));
    QVERIFY2(qint64(size.width()) * size.height() <= qint64(KY_WIDGET_PICTURE_MAX_PIXELS) + 2 * KY_WIDGET_PICTURE_MAX_SIDE,
             qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
    QVERIFY(size.width() <= KY_WIDGET_PICTURE_MAX_SIDE + 1);
    QVERIFY(size.width() > 100 * size.height());
}

QUILLO_TEST_MAIN(HostileOpenTest)
#include "tst_qmlhostileopen.moc"
