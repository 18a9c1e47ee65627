#include "quillotest.h"

#include "kypagecachewriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <memory>

// The page-image cache's writer thread: what reaches the disk, when, and what a
// clearing of the cache keeps out of it.
class TestPageCacheWriter : public QObject
{
    Q_OBJECT

private slots:
    void writesTheImageAndNothingElse();
    void encodesEveryImageFormat_data();
    void encodesEveryImageFormat();
    void manyImagesReachTheirOwnFiles();
    void imageIsServedUntilItsFileExists();
    void discardKeepsQueuedImagesOffTheDisk();
    void discardWhileWritingSeesOnlyWholeFiles();
    void staleGenerationIsRefused();
    void drawnAgainAfterClearingIsWritten();
    void failureIsReported();
    void destroyingWithQueuedImages();
    void destroyingWhileWritingLeavesWholeFiles();

private:
    // Noise does not compress: each of these keeps the writer busy for a while.
    static QImage noise(int size = 2000);
    static QStringList files(const QString &folder);
};

namespace {
// A writer whose every thread is held, each with an image in hand, so that
// what is queued stays queued: the images go to a folder that does not exist,
// and the failure report keeps the thread until the test has queued the
// image at `queued` (release()) and that image has left the queue, dropped by
// a clearing or by the writer's end. Whatever the timing, nothing queued can
// be written before that.
class HeldWriter
{
public:
    HeldWriter(const QString &folder, const QString &queued)
        : m_queued(queued)
    {
        writer = std::make_unique<KyPageCacheWriter>([this](const QString &) {
            ++m_held;
            // Through its own pointer: the writer's may be cleared while it
            // ends.
            while (!m_released || !m_writer->pending(m_queued).isNull())
                QThread::msleep(1);
        });
        m_writer = writer.get();
        const QImage image(8, 8, QImage::Format_RGB888);
        for (int i = 0; i < KyPageCacheWriter::encoderCount(); ++i) {
            writer->enqueue(QDir(folder).filePath(QStringLiteral("missing/held_%1.jpg").arg(i)), image,
                            writer->generation());
            // The next image starts the next thread only once this one is held.
            while (m_held < i + 1)
                QThread::msleep(1);
        }
    }
    ~HeldWriter()
    {
        release();
        writer.reset();
    }

    // The threads go on once the queued image has left the queue.
    void release() { m_released = true; }

private:
    const QString m_queued;
    std::atomic<int> m_held { 0 };
    std::atomic<bool> m_released { false };
    KyPageCacheWriter *m_writer = nullptr;

public:
    // Last, so that it goes first.
    std::unique_ptr<KyPageCacheWriter> writer;
};
} // namespace

QImage TestPageCacheWriter::noise(int size)
{
    QImage image(size, size, QImage::Format_RGB888);
    for (int y = 0; y < size; ++y)
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(image.scanLine(y)),
                                              int(image.bytesPerLine() / 4));
    return image;
}

QStringList TestPageCacheWriter::files(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

void TestPageCacheWriter::writesTheImageAndNothingElse()
{
    QTemporaryDir dir;
    QAtomicInt failures = 0;
    KyPageCacheWriter writer([&](const QString &) { failures.ref(); });
    QImage image(300, 200, QImage::Format_RGB888);
    image.fill(QColor(200, 40, 40));
    const QString path = dir.filePath(QStringLiteral("page_0_1.00_300x200_0_0.jpg"));
    writer.enqueue(path, image, writer.generation());
    writer.waitForIdle();

    QCOMPARE(files(dir.path()), QStringList {QFileInfo(path).fileName()});
    QImageReader reader(path);
    QCOMPARE(QByteArray(reader.format()), QByteArray("jpeg"));
    const QImage stored = reader.read();
    QCOMPARE(stored.size(), image.size());
    const QColor centre = stored.pixelColor(150, 100);
    QVERIFY(qAbs(centre.red() - 200) <= 2 && qAbs(centre.green() - 40) <= 2 && qAbs(centre.blue() - 40) <= 2);
    QVERIFY(writer.pending(path).isNull());
    QCOMPARE(failures.loadRelaxed(), 0);
}

void TestPageCacheWriter::encodesEveryImageFormat_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("width");
    // A rendered page, also with rows padded past three bytes a pixel; images
    // of other formats are converted first.
    QTest::newRow("rgb") << int(QImage::Format_RGB888) << 300;
    QTest::newRow("rgb, padded rows") << int(QImage::Format_RGB888) << 301;
    QTest::newRow("argb") << int(QImage::Format_ARGB32_Premultiplied) << 257;
    QTest::newRow("gray") << int(QImage::Format_Grayscale8) << 120;
}

void TestPageCacheWriter::encodesEveryImageFormat()
{
    QFETCH(int, format);
    QFETCH(int, width);
    // Top half one colour, bottom half another: rows in the right order and place.
    const bool gray = format == QImage::Format_Grayscale8;
    const QColor top = gray ? QColor(60, 60, 60) : QColor(220, 30, 30);
    const QColor bottom = gray ? QColor(200, 200, 200) : QColor(30, 30, 220);
    QImage image(width, 160, QImage::Format(format));
    image.fill(top);
    for (int y = 80; y < 160; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, bottom);
    }
    if (format == QImage::Format_RGB888)
        QVERIFY(image.bytesPerLine() >= 3 * width);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.jpg"));
    QVERIFY(KyPageCacheWriter::writeJpeg(path, image));
    QImageReader reader(path);
    QCOMPARE(QByteArray(reader.format()), QByteArray("jpeg"));
    const QImage stored = reader.read();
    QCOMPARE(stored.size(), image.size());
    const auto near = [](const QColor &a, const QColor &b) {
        return qAbs(a.red() - b.red()) <= 3 && qAbs(a.green() - b.green()) <= 3 && qAbs(a.blue() - b.blue()) <= 3;
    };
    for (const QPoint &point : {QPoint(0, 0), QPoint(width - 1, 40), QPoint(width / 2, 70)})
        QVERIFY2(near(stored.pixelColor(point), top), qPrintable(stored.pixelColor(point).name()));
    for (const QPoint &point : {QPoint(0, 159), QPoint(width - 1, 120), QPoint(width / 2, 90)})
        QVERIFY2(near(stored.pixelColor(point), bottom), qPrintable(stored.pixelColor(point).name()));
    QCOMPARE(files(dir.path()), QStringList {QStringLiteral("page.jpg")});

    // Nothing to encode gives no file.
    QVERIFY(!KyPageCacheWriter::writeJpeg(dir.filePath(QStringLiteral("none.jpg")), QImage()));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("none.jpg"))));
}

void TestPageCacheWriter::manyImagesReachTheirOwnFiles()
{
    // Images queued faster than they are written, each of its own colour: every
    // file holds its own image, however the writing threads share them.
    QTemporaryDir dir;
    QAtomicInt failures = 0;
    KyPageCacheWriter writer([&](const QString &) { failures.ref(); });
    constexpr int kImages = 24;
    QStringList paths;
    for (int i = 0; i < kImages; ++i) {
        QImage image(700, 900, QImage::Format_RGB888);
        image.fill(QColor(i * 10, 255 - i * 10, 128));
        paths << dir.filePath(QStringLiteral("page_%1.jpg").arg(i));
        writer.enqueue(paths.last(), image, writer.generation());
    }
    writer.waitForIdle();
    QCOMPARE(failures.loadRelaxed(), 0);
    QCOMPARE(files(dir.path()).size(), kImages);
    for (int i = 0; i < kImages; ++i) {
        const QImage stored = QImageReader(paths.at(i)).read();
        QCOMPARE(stored.size(), QSize(700, 900));
        const QColor colour = stored.pixelColor(350, 450);
        QVERIFY2(qAbs(colour.red() - i * 10) <= 3 && qAbs(colour.green() - (255 - i * 10)) <= 3,
                 qPrintable(paths.at(i) + QLatin1Char(' ') + colour.name()));
        QVERIFY(writer.pending(paths.at(i)).isNull());
    }
}

void TestPageCacheWriter::imageIsServedUntilItsFileExists()
{
    QTemporaryDir dir;
    KyPageCacheWriter writer({});
    QStringList paths;
    const QImage tile = noise();
    for (int i = 0; i < KyPageCacheWriter::kMaxQueued; ++i) {
        paths << dir.filePath(QStringLiteral("tile_%1.jpg").arg(i));
        writer.enqueue(paths.last(), tile, writer.generation());
    }
    // At no moment is a tile neither in memory nor on the disk.
    bool sawPending = false;
    for (int round = 0; round < 100000; ++round) {
        bool allWritten = true;
        for (const QString &path : std::as_const(paths)) {
            const bool pending = !writer.pending(path).isNull();
            const bool written = QFileInfo::exists(path);
            QVERIFY2(pending || written, qPrintable(path));
            sawPending = sawPending || pending;
            allWritten = allWritten && written && !pending;
        }
        if (allWritten)
            break;
    }
    QVERIFY(sawPending);
    writer.waitForIdle();
    for (const QString &path : std::as_const(paths)) {
        QVERIFY(QFileInfo::exists(path));
        QVERIFY(writer.pending(path).isNull());
    }
}

void TestPageCacheWriter::discardKeepsQueuedImagesOffTheDisk()
{
    QTemporaryDir dir;
    const int queued = KyPageCacheWriter::kMaxQueued;
    HeldWriter held(dir.path(), dir.filePath(QStringLiteral("tile_0.jpg")));
    KyPageCacheWriter &writer = *held.writer;
    const quint64 before = writer.generation();
    const QImage tile = noise(64);
    for (int i = 0; i < queued; ++i)
        writer.enqueue(dir.filePath(QStringLiteral("tile_%1.jpg").arg(i)), tile, before);
    for (int i = 0; i < queued; ++i)
        QVERIFY(!writer.pending(dir.filePath(QStringLiteral("tile_%1.jpg").arg(i))).isNull());
    held.release();

    // The clean-up runs with no file being written.
    int cleanUps = 0;
    QStringList seen;
    writer.discard([&] {
        ++cleanUps;
        seen = files(dir.path());
    });
    QCOMPARE(cleanUps, 1);
    QCOMPARE(seen, QStringList());
    QVERIFY(writer.generation() > before);

    // Nothing queued before the clearing is written after it, and what comes
    // after it is.
    writer.waitForIdle();
    QCOMPARE(files(dir.path()), QStringList());
    for (int i = 0; i < queued; ++i)
        QVERIFY(writer.pending(dir.filePath(QStringLiteral("tile_%1.jpg").arg(i))).isNull());
    writer.enqueue(dir.filePath(QStringLiteral("after.jpg")), tile, writer.generation());
    writer.waitForIdle();
    QCOMPARE(files(dir.path()), QStringList { QStringLiteral("after.jpg") });
}

// A clean-up that empties the folder while images are being written: whatever
// it sees is complete, and nothing queued before it reaches the folder after.
void TestPageCacheWriter::discardWhileWritingSeesOnlyWholeFiles()
{
    QTemporaryDir dir;
    KyPageCacheWriter writer({});
    const quint64 before = writer.generation();
    const int queued = KyPageCacheWriter::kMaxQueued;
    const QImage tile = noise();
    for (int i = 0; i < queued; ++i)
        writer.enqueue(dir.filePath(QStringLiteral("tile_%1.jpg").arg(i)), tile, before);

    QStringList seen;
    writer.discard([&] {
        seen = files(dir.path());
        for (const QString &name : std::as_const(seen))
            QVERIFY(QFile::remove(dir.filePath(name)));
    });
    for (const QString &name : std::as_const(seen))
        QVERIFY2(name.endsWith(QLatin1String(".jpg")), qPrintable(name));
    writer.waitForIdle();
    QCOMPARE(files(dir.path()), QStringList());
}

void TestPageCacheWriter::staleGenerationIsRefused()
{
    QTemporaryDir dir;
    KyPageCacheWriter writer({});
    const quint64 drawnIn = writer.generation();
    writer.discard();
    const QString path = dir.filePath(QStringLiteral("old.jpg"));
    QImage image(50, 50, QImage::Format_RGB888);
    image.fill(Qt::white);
    writer.enqueue(path, image, drawnIn);
    QVERIFY(writer.pending(path).isNull());
    writer.waitForIdle();
    QVERIFY(!QFileInfo::exists(path));
}

void TestPageCacheWriter::drawnAgainAfterClearingIsWritten()
{
    // The page's old image is most likely being encoded when the cache is
    // cleared; the page drawn again after the clearing still reaches the disk.
    // The clearing removes the files, as the document's does: an old image
    // whose writing had begun before it may be on the disk by then.
    QTemporaryDir dir;
    KyPageCacheWriter writer({});
    const QString path = dir.filePath(QStringLiteral("page.jpg"));
    writer.enqueue(path, noise(), writer.generation());
    writer.enqueue(dir.filePath(QStringLiteral("other.jpg")), noise(), writer.generation());
    writer.discard([&] {
        for (const QString &name : files(dir.path()))
            QFile::remove(dir.filePath(name));
    });
    QVERIFY(writer.pending(path).isNull());
    QImage again(400, 300, QImage::Format_RGB888);
    again.fill(QColor(10, 200, 10));
    writer.enqueue(path, again, writer.generation());
    // Served from memory until its file is written, which may be done already.
    const QImage pending = writer.pending(path);
    QVERIFY(pending == again || (pending.isNull() && QFile::exists(path)));
    writer.waitForIdle();
    const QImage stored = QImageReader(path).read();
    QCOMPARE(stored.size(), again.size());
    QVERIFY(qAbs(stored.pixelColor(200, 150).green() - 200) <= 3);
}

void TestPageCacheWriter::failureIsReported()
{
    QTemporaryDir dir;
    QMutex mutex;
    QStringList failed;
    KyPageCacheWriter writer([&](const QString &path) {
        QMutexLocker lock(&mutex);
        failed << path;
    });
    const QString missing = dir.filePath(QStringLiteral("gone/page.jpg"));
    QImage image(50, 50, QImage::Format_RGB888);
    image.fill(Qt::white);
    writer.enqueue(missing, image, writer.generation());
    writer.waitForIdle();
    QMutexLocker lock(&mutex);
    QCOMPARE(failed, QStringList {missing});
    QVERIFY(!QFileInfo::exists(missing));
}

void TestPageCacheWriter::destroyingWithQueuedImages()
{
    QTemporaryDir dir;
    const QImage tile = noise(64);
    {
        HeldWriter held(dir.path(), dir.filePath(QStringLiteral("tile_0.jpg")));
        for (int i = 0; i < KyPageCacheWriter::kMaxQueued; ++i)
            held.writer->enqueue(dir.filePath(QStringLiteral("tile_%1.jpg").arg(i)), tile, held.writer->generation());
        held.release();
    }
    // The queue was dropped.
    QCOMPARE(files(dir.path()), QStringList());
}

// The writer's end while it writes: what it had in hand is finished, and no
// half-written or temporary file stays.
void TestPageCacheWriter::destroyingWhileWritingLeavesWholeFiles()
{
    QTemporaryDir dir;
    const QImage tile = noise();
    {
        KyPageCacheWriter writer({});
        for (int i = 0; i < KyPageCacheWriter::kMaxQueued; ++i)
            writer.enqueue(dir.filePath(QStringLiteral("tile_%1.jpg").arg(i)), tile, writer.generation());
    }
    const QStringList left = files(dir.path());
    for (const QString &name : left) {
        QVERIFY2(name.endsWith(QLatin1String(".jpg")), qPrintable(name));
        QVERIFY2(QImageReader(dir.filePath(name)).canRead(), qPrintable(name));
    }
}

QUILLO_TEST_MAIN(TestPageCacheWriter)
#include "tst_pagecachewriter.moc"
