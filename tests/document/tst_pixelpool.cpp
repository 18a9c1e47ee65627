#include "quillotest.h"

#include "kypixelpool.h"

#include <QThread>

// The memory of rendered pages: used again for the next page, released in
// bounds, and never shared between two images alive at once.
class TestPixelPool : public QObject
{
    Q_OBJECT

private slots:
    void releasedMemoryServesTheNextPage();
    void liveImagesNeverShareMemory();
    void keptMemoryStaysBounded();
    void releasedOnAnotherThread();
    void freshPageMemoryPreparesTheNext();
    void badSizesGiveNoImage();
};

void TestPixelPool::releasedMemoryServesTheNextPage()
{
    const uchar *first;
    {
        QImage image = KyPixelPool::rgbImage(816, 1056);
        QVERIFY(!image.isNull());
        QCOMPARE(image.format(), QImage::Format_RGB888);
        QCOMPARE(image.size(), QSize(816, 1056));
        QVERIFY(image.bytesPerLine() >= 3 * 816);
        image.fill(Qt::white);
        first = image.constBits();
    }
    QVERIFY(KyPixelPool::keptBytes() >= 816 * 3 * 1056);
    const QImage next = KyPixelPool::rgbImage(816, 1056);
    QCOMPARE(next.constBits(), first);
    // A page far smaller does not pin the large page's memory.
    const QImage thumb = KyPixelPool::rgbImage(100, 130);
    QVERIFY(thumb.constBits() != first);
}

void TestPixelPool::liveImagesNeverShareMemory()
{
    QList<QImage> images;
    for (int i = 0; i < 6; ++i) {
        images << KyPixelPool::rgbImage(600, 800);
        images.last().fill(QColor(i * 40, 0, 0));
    }
    images.removeAt(2);
    images << KyPixelPool::rgbImage(600, 800);
    images.last().fill(Qt::green);
    for (int i = 0; i < images.size(); ++i) {
        for (int j = i + 1; j < images.size(); ++j)
            QVERIFY(images.at(i).constBits() != images.at(j).constBits());
    }
    // Each kept what was drawn into it.
    QCOMPARE(images.at(0).pixelColor(10, 10), QColor(0, 0, 0));
    QCOMPARE(images.at(4).pixelColor(10, 10), QColor(200, 0, 0));
    QCOMPARE(images.last().pixelColor(599, 799), QColor(Qt::green));
    // A copy keeps the memory alive after the first goes.
    QImage copy = images.first();
    images.clear();
    QCOMPARE(copy.pixelColor(0, 0), QColor(0, 0, 0));
}

void TestPixelPool::keptMemoryStaysBounded()
{
    {
        QList<QImage> images;
        for (int i = 0; i < 12; ++i)
            images << KyPixelPool::rgbImage(1200, 1600);
    }
    QVERIFY(KyPixelPool::keptBytes() <= KyPixelPool::kKeptBytes);
    // An image larger than the bound goes back to the system at once.
    {
        const QImage huge = KyPixelPool::rgbImage(4000, 3000);
        QVERIFY(!huge.isNull());
    }
    QVERIFY(KyPixelPool::keptBytes() <= KyPixelPool::kKeptBytes);
}

void TestPixelPool::releasedOnAnotherThread()
{
    QImage image = KyPixelPool::rgbImage(300, 300);
    const uchar *bits = image.constBits();
    QThread *thread = QThread::create([moved = std::move(image)]() mutable { moved = QImage(); });
    thread->start();
    QVERIFY(thread->wait(60000));
    delete thread;
    const QImage again = KyPixelPool::rgbImage(300, 300);
    QCOMPARE(again.constBits(), bits);
}

void TestPixelPool::freshPageMemoryPreparesTheNext()
{
#ifdef Q_OS_LINUX
    // A page of a size not drawn before: its memory is fresh, and buffers for
    // the pages after it are made beside it.
    const qint64 bytes = qint64(1000 * 3) * 1300;
    const QImage first = KyPixelPool::rgbImage(1000, 1300);
    QVERIFY(!first.isNull());
    QTRY_VERIFY_WITH_TIMEOUT(KyPixelPool::keptBytes() >= 3 * bytes, 30000);
    QVERIFY(KyPixelPool::keptBytes() <= KyPixelPool::kKeptBytes);
    // The next pages take them while the first is still alive.
    const qint64 before = KyPixelPool::keptBytes();
    QList<QImage> next;
    for (int i = 0; i < 3; ++i) {
        next << KyPixelPool::rgbImage(1000, 1300);
        QVERIFY(!next.last().isNull());
        QVERIFY(next.last().constBits() != first.constBits());
    }
    QVERIFY(KyPixelPool::keptBytes() <= before - 3 * bytes);
#else
    QSKIP("fresh memory is prepared ahead where it is mapped in huge pages");
#endif
}

void TestPixelPool::badSizesGiveNoImage()
{
    QVERIFY(KyPixelPool::rgbImage(0, 10).isNull());
    QVERIFY(KyPixelPool::rgbImage(10, -1).isNull());
    QVERIFY(KyPixelPool::rgbImage(INT_MAX, 1).isNull());
}

QUILLO_TEST_MAIN(TestPixelPool)
#include "tst_pixelpool.moc"
