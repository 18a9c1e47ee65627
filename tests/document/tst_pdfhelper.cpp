#include "quillotest.h"

#include "heavypagepdf.h"
#include "hostilefixtures.h"
#include "kyfilehelper.h"
#include "kypdfhelper.h"
#include "kypdfthumbnail.h"
#include "pdffixtures.h"

#include <QColor>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

// Qt PDF runs in the helper process: thumbnails and the open-password probe of
// ordinary files work, and hostile files cost a failed helper, not this process.
class TestPdfHelper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void drawsAThumbnail();
    void probesPasswords();
    void hostileFilesStayOutOfThisProcess_data();
    void hostileFilesStayOutOfThisProcess();
    void missingHelperFailsCleanly();
    void printPagesTakeTheTimeTheyNeed();
    void printedPagesKeepTheirColours();
    void aFieldDrawingOf750MbPrints();

private:
    QTemporaryDir m_dir;
    QString m_plain;
};

void TestPdfHelper::initTestCase()
{
    QVERIFY2(QFile::exists(KyPdfHelper::program()), qPrintable(KyPdfHelper::program()));
    m_plain = m_dir.filePath(QStringLiteral("plain.pdf"));
    QVERIFY(QuilloTest::makePdf(m_plain, 2, QStringLiteral("0 0 400 600")));
}

void TestPdfHelper::drawsAThumbnail()
{
    QSize fitted;
    const QImage image = KyPdfHelper::drawPage(m_plain, 1, 200, 200, &fitted);
    QVERIFY(!image.isNull());
    QCOMPARE(fitted, QSize(133, 200));
    QCOMPARE(image.size(), fitted);
    QVERIFY(KyPdfHelper::drawPage(m_plain, 2, 200, 200).isNull());

    // Through the thumbnail cache, as the file lists ask for it.
    const QString id = QString::fromUtf8(QUrl::toPercentEncoding(m_plain)) + QStringLiteral("?width=100&height=0&page=0");
    QSize size;
    const QImage thumb = KyPdfThumbnail::thumbnail(id, &size);
    QCOMPARE(size, QSize(100, 150));
    QCOMPARE(thumb.size(), QSize(100, 150));
}

void TestPdfHelper::probesPasswords()
{
    const QString locked = m_dir.filePath(QStringLiteral("locked.pdf"));
    QVERIFY(PdfFixtures::encrypt(m_plain, locked, QStringLiteral("user"), QStringLiteral("owner"), 256));
    QCOMPARE(KyPdfHelper::probePassword(locked, QStringLiteral("user")), int(KyPdfHelper::Done));
    QCOMPARE(KyPdfHelper::probePassword(locked, QStringLiteral("wrong")), int(KyPdfHelper::WrongPassword));
    QCOMPARE(KyPdfHelper::probePassword(m_plain, QString()), int(KyPdfHelper::Done));
    KyFileHelper &helper = *KyFileHelper::instance();
    QVERIFY(helper.checkFileOpenPWD(QUrl::fromLocalFile(locked).toString(), QStringLiteral("user")));
    QVERIFY(!helper.checkFileOpenPWD(locked, QStringLiteral("wrong")));
}

void TestPdfHelper::hostileFilesStayOutOfThisProcess_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("compression bomb") << QStringLiteral("compression_bomb");
    QTest::newRow("fifo") << QStringLiteral("fifo");
    QTest::newRow("dev zero") << QStringLiteral("dev_zero");
    QTest::newRow("huge count") << QStringLiteral("huge_count");
    QTest::newRow("deep outline") << QStringLiteral("deep_outline");
}

void TestPdfHelper::hostileFilesStayOutOfThisProcess()
{
    QFETCH(QString, kind);
    const QString path = m_dir.filePath(kind + QStringLiteral(".pdf"));
    if (!QFile::exists(path)) {
        if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == QLatin1String("dev_zero"))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        else
            QVERIFY(HostileFixtures::writeOne(kind, path));
    }
    HostileFixtures::resetPeakMemory();
    QElapsedTimer timer;
    timer.start();
    KyPdfHelper::drawPage(path, 0, 160, 220);
    QVERIFY(KyPdfHelper::probePassword(path, QStringLiteral("pw")) != KyPdfHelper::WrongPassword);
    // Within the helper's time limit twice, with room for a loaded machine.
    QVERIFY2(timer.elapsed() < 2 * KyPdfHelper::kTimeoutMs + 5000, qPrintable(QString::number(timer.elapsed())));
    const qint64 peak = HostileFixtures::peakMemoryKb(::getpid());
    // What Qt PDF takes for the bomb (1.5 GiB) stays in the helper.
    QVERIFY2(peak < HostileFixtures::kPeakMemoryLimitKb / 2, qPrintable(QString::number(peak)));
}

void TestPdfHelper::missingHelperFailsCleanly()
{
    const QByteArray saved = qgetenv("QUILLO_PDF_HELPER");
    qputenv("QUILLO_PDF_HELPER", QFile::encodeName(m_dir.filePath(QStringLiteral("no-such-helper"))));
    QVERIFY(KyPdfHelper::drawPage(m_plain, 0, 100, 100).isNull());
    QCOMPARE(KyPdfHelper::probePassword(m_plain, QString()), int(KyPdfHelper::Failed));
    qputenv("QUILLO_PDF_HELPER", saved);
}

void TestPdfHelper::printPagesTakeTheTimeTheyNeed()
{
    const QString heavy = m_dir.filePath(QStringLiteral("heavy.pdf"));
    QVERIFY(HeavyPagePdf::make(heavy));
    // A4 at 600 dots per inch.
    const QSize size(4960, 7016);
    const KyPdfHelper::Limits saved = KyPdfHelper::thumbnailLimits();
    const auto restore = qScopeGuard([saved] { KyPdfHelper::setThumbnailLimits(saved); });
    // Far less than drawing the page at that size takes.
    KyPdfHelper::setThumbnailLimits({200, 1});
    QElapsedTimer clock;
    clock.start();
    QVERIFY(KyPdfHelper::renderPage(heavy, 0, size, QString(), KyPdfHelper::PrintTime::Bounded).isNull());
    QVERIFY(KyPdfHelper::drawPage(heavy, 0, 4096, 4096).isNull());
    QVERIFY2(clock.elapsed() < 2 * KyPdfHelper::kTimeoutMs, qPrintable(QString::number(clock.elapsed())));

    // The print job's page is held to none of it.
    clock.restart();
    const QImage page = KyPdfHelper::renderPage(heavy, 0, size, QString(), KyPdfHelper::PrintTime::AsNeeded);
    const qint64 drawing = clock.elapsed();
    QCOMPARE(page.size(), size);
    QVERIFY2(drawing > 200, qPrintable(QString::number(drawing)));
    // The picture, dark, fills the page: the middle and the corners are drawn.
    for (const QPoint &at : {QPoint(size.width() / 2, size.height() / 2), QPoint(5, 5),
                             QPoint(size.width() - 5, size.height() - 5)})
        QVERIFY2(qGray(page.pixel(at)) < 160, qPrintable(QString::number(qGray(page.pixel(at)))));

    // And cancelling it ends the helper without waiting for the page.
    clock.restart();
    QVERIFY(KyPdfHelper::renderPage(heavy, 0, size, QString(), KyPdfHelper::PrintTime::AsNeeded, [] { return true; })
                .isNull());
    QVERIFY2(clock.elapsed() < drawing, qPrintable(QString::number(clock.elapsed())));
}

// Red, green and blue squares on white, drawn for printing at a width that
// is no multiple of four pixels: each colour where it was, none swapped.
void TestPdfHelper::printedPagesKeepTheirColours()
{
    const QString path = m_dir.filePath(QStringLiteral("colours.pdf"));
    const QString content = m_dir.filePath(QStringLiteral("colours.txt"));
    QFile file(content);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("%%MediaBox 0 0 300 100\n"
               "1 0 0 rg 0 0 100 100 re f\n0 1 0 rg 100 0 100 100 re f\n0 0 1 rg 200 50 100 50 re f\n");
    file.close();
    QCOMPARE(QuilloTest::run(QStringLiteral("mutool"), {QStringLiteral("create"), QStringLiteral("-o"), path, content}), 0);

    const QSize size(301, 101);
    const QImage page = KyPdfHelper::renderPage(path, 0, size, QString(), KyPdfHelper::PrintTime::AsNeeded);
    QCOMPARE(page.size(), size);
    const QList<QPair<QPoint, QRgb>> expected {
        {QPoint(50, 50), qRgb(255, 0, 0)},
        {QPoint(150, 50), qRgb(0, 255, 0)},
        {QPoint(250, 20), qRgb(0, 0, 255)},
        {QPoint(250, 80), qRgb(255, 255, 255)},
        {QPoint(300, 100), qRgb(255, 255, 255)},
    };
    for (const auto &[at, colour] : expected)
        QCOMPARE(QColor(page.pixel(at)).name(), QColor(colour).name());
}

// A text field whose drawing decodes to 750 MB: the page prints, and its
// thumbnail is drawn, with the page's own text, as for any page.
void TestPdfHelper::aFieldDrawingOf750MbPrints()
{
    const QString path = QStringLiteral(QUILLO_TEST_FIXTURES "/hostile/widget-appearance-750mb.pdf");
    const QSize size(595, 842);
    const QImage page = KyPdfHelper::renderPage(path, 0, size, QString(), KyPdfHelper::PrintTime::AsNeeded);
    QCOMPARE(page.size(), size);
    const QImage thumbnail = KyPdfHelper::drawPage(path, 0, 150, 212);
    QVERIFY(!thumbnail.isNull());
    for (const QImage &image : {page, thumbnail}) {
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                dark += qGray(image.pixel(x, y)) < 128;
        QVERIFY2(dark > 0, "the page's text is not drawn");
    }
}

QUILLO_TEST_MAIN(TestPdfHelper)
#include "tst_pdfhelper.moc"
