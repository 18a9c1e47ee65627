#include "quillotest.h"

#include "eventloopwatch.h"
#include "formplacing.h"
#include "hostilefixtures.h"
#include "kydocument.h"
#include "kyformmodel.h"
#include "kymupdfmanager.h"
#include "ky_widget_picture.h"
#include "mainwindowfixture.h"
#include "sanitizerwaits.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QQuickWindow>
#include <QTemporaryDir>

namespace {
// Far longer than the work on these files takes on a loaded machine: a wait
// that ends here has hung.
constexpr int kBackgroundLimitMs = 240000 * QuilloTest::kSanitizerSlowdown;
constexpr qint64 kMegabyteKb = 1024;
} // namespace

// Small files built to take a reader's window or its memory, opened as a user
// opens them, through the main window: the window handles its events
// throughout, from the open until everything the open started in the
// background is done, and the process stays within a bound of memory.
class HostileOpenTest : public MainWindowFixture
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
    // done; the document, or null. The watch learns the phases.
    KyDocument *openAndSettle(const QString &path, EventLoopWatch &watch);
    QObject *tabModel() const { return m_window->findChild<QObject *>("tabModel"); }

    QTemporaryDir m_dir;
};

void HostileOpenTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // A small window: drawing page 1 into it is the open's own cost on the
    // window's thread, whatever the file; what the file holds it for is what
    // is measured.
    startMainWindow(QSize(960, 640));
    QVERIFY(m_window);
    // The reader's views are made once, by the first file opened: what the
    // test measures is the hostile file, not that.
    const QString plain = m_dir.filePath(QStringLiteral("plain.pdf"));
    QVERIFY(QuilloTest::makePdf(plain, 1));
    EventLoopWatch watch;
    QVERIFY(openAndSettle(plain, watch));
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
    stopMainWindow();
}

KyDocument *HostileOpenTest::openAndSettle(const QString &path, EventLoopWatch &watch)
{
    watch.setPhase(QStringLiteral("the open"));
    watch.watchForPage(path, 0, QStringLiteral("the work after page 1"));
    QMetaObject::invokeMethod(m_window, "preOpenFile", Q_ARG(QVariant, QVariant(QStringList{ path })));
    if (!watch.pageDrawn())
        watch.setPhase(QStringLiteral("page 1 and the views"));
    // The file is read on a thread of its own; its tab fills when it is ready.
    KyDocument *doc = nullptr;
    const bool opened = QTest::qWaitFor(
        [&] {
            doc = KyMupdfManager::instance()->getDocWithFileUrl(QUrl::fromLocalFile(path));
            return doc && doc->isOpened();
        },
        kBackgroundLimitMs);
    if (!opened)
        return nullptr;
    const bool settled = QTest::qWaitFor(
        [&] {
            return watch.pageDrawn() && !doc->surveyPending() && !doc->probingStamps()
                && !doc->drawingFieldPictures();
        },
        kBackgroundLimitMs);
    EventLoopWatch::settle();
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

    QVERIFY(EventLoopWatch::resetPeakMemory());
    EventLoopWatch watch;
    KyDocument *doc = openAndSettle(path, watch);
    QVERIFY(doc);
    const qint64 peakKb = EventLoopWatch::peakMemoryKb();
    qInfo("%d pages, %s, peak %lld MB", doc->getPageCount(), qPrintable(watch.verdict()), peakKb / kMegabyteKb);
    QVERIFY2(watch.keptFree(), qPrintable(watch.verdict()));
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
