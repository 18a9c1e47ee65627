/*
 * Pins down the conversions of KyUtil for sizes, dates, timestamps, random strings, UTF-8 lengths,
 * letters and image data URLs. Sizes, relative dates and UTF-8 lengths are table driven: the
 * _data() slot supplies rows and the slot of the same name runs once for each. The remaining slots
 * state their cases directly, and only the image slot works with files, in a temporary directory.
 */
#include "quillotest.h"

#include "kyutil.h"

#include <QDateTime>
#include <QImage>
#include <QTemporaryDir>

class UtilTest : public QObject
{
    Q_OBJECT

private slots:
    void formatBytes_data();
    void formatBytes();
    void formatDate_data();
    void formatDate();
    void formatTimestamp();
    void randomString();
    void utf8Length_data();
    void utf8Length();
    void englishLetter();
    void imageDataUrls();
};

void UtilTest::formatBytes_data()
{
    QTest::addColumn<qlonglong>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << 0LL << "0 B";
    QTest::newRow("1023") << 1023LL << "1023 B";
    QTest::newRow("1024") << 1024LL << "1 KB";
    // KB values are cut to whole numbers, MB values keep a fraction: 1536 / 1024 = 1.5 gives "1
    // KB", but 1572864 / 1048576 = 1.5 gives "1.5 MB". Nor is KB rounded up, as 1048575 stays at
    // 1023.
    QTest::newRow("1536 drops fraction") << 1536LL << "1 KB";
    QTest::newRow("1048575") << 1048575LL << "1023 KB";
    QTest::newRow("1 MB") << 1048576LL << "1 MB";
    QTest::newRow("1.5 MB") << 1572864LL << "1.5 MB";
    QTest::newRow("1 GB") << 1073741824LL << "1 GB";
    // TB is the largest unit: 2^50 bytes are 1024 times 2^40, so the number grows and the unit
    // stays.
    QTest::newRow("stays in TB") << (1LL << 50) << "1024 TB";
    QTest::newRow("negative") << -5LL << "-5 B";
}

void UtilTest::formatBytes()
{
    QFETCH(qlonglong, bytes);
    QFETCH(QString, expected);
    QCOMPARE(KyUtil::instance()->formatBytes(bytes), expected);
}

void UtilTest::formatDate_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("expected");

    // A fixed present moment keeps the expected texts independent of the day the test runs.
    const QDateTime noon(QDate(2026, 6, 15), QTime(12, 0, 0));
    QTest::newRow("30 s ago") << "2026-06-15T11:59:30" << noon << "刚才";
    QTest::newRow("future") << "2027-01-01T00:00:00" << noon << "刚才";
    // The "just now" range ends before 60 s: an age of 30 s is inside it, exactly 60 s already
    // shows the time of day.
    QTest::newRow("exactly 60 s ago") << "2026-06-15T11:59:00" << noon << "今天 11:59";
    QTest::newRow("space for T") << "2026-06-15 09:05:00" << noon << "今天 09:05";
    // The age is 30 + 40 = 70 s, past the one-minute range, so the calendar day decides and the
    // text says yesterday.
    QTest::newRow("yesterday across midnight") << "2026-06-14T23:59:30"
                                               << QDateTime(QDate(2026, 6, 15), QTime(0, 0, 40)) << "昨天 23:59";
    QTest::newRow("this year") << "2026-03-05T08:00:00" << noon << "3月5日";
    QTest::newRow("earlier year") << "2023-03-05T08:00:00" << noon << "2023-03-05";
    // Text that cannot be parsed is not reported as an error; it comes out as this fixed string.
    QTest::newRow("not a date") << "garbage" << noon << "0-00-00";
}

void UtilTest::formatDate()
{
    QFETCH(QString, date);
    QFETCH(QDateTime, now);
    QFETCH(QString, expected);
    QCOMPARE(KyUtil::formatDateRelativeTo(date, now), expected);
}

void UtilTest::formatTimestamp()
{
    KyUtil *util = KyUtil::instance();
    const QString format = "yyyy-MM-dd HH:mm:ss";
    // The size of the value picks the unit: 1700000000000 lies above the boundary of 1000000000000
    // and is read as milliseconds, which is the same moment as 1700000000 seconds.
    QCOMPARE(util->formatTimestamp(1700000000, format), util->formatTimestamp(1700000000000LL, format));
    QCOMPARE(util->formatTimestamp(1700000000, format),
             QDateTime::fromSecsSinceEpoch(1700000000).toLocalTime().toString(format));
    // The boundary itself is still read as seconds.
    QCOMPARE(util->formatTimestamp(1000000000000LL, "yyyy"),
             QDateTime::fromSecsSinceEpoch(1000000000000LL).toLocalTime().toString("yyyy"));
}

void UtilTest::randomString()
{
    KyUtil *util = KyUtil::instance();
    QVERIFY(util->getRandomString(0).isEmpty());
    QVERIFY(util->getRandomString(-3).isEmpty());
    const QString s = util->getRandomString(200);
    QCOMPARE(s.size(), 200);
    for (QChar c : s)
        QVERIFY2((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'), qPrintable(s));
    // With 62 possible characters in ten places, two equal results by chance are practically ruled
    // out.
    QVERIFY(util->getRandomString(10) != util->getRandomString(10));
}

void UtilTest::utf8Length_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bytes");
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("a") << "a" << 1;
    QTest::newRow("é") << QString::fromUtf8("é") << 2;
    QTest::newRow("中") << QString::fromUtf8("中") << 3;
    // This character takes two QChars but counts as one code point of 4 bytes, not as two halves
    // of 3.
    QTest::newRow("outside the basic plane") << QString::fromUtf8("😀") << 4;
    // An unpaired surrogate counts 3 bytes, so "a" plus the lone half makes 1 + 3 = 4.
    QTest::newRow("lone high surrogate at end") << QString("a") + QChar(0xD83D) << 4;
    QTest::newRow("lone low surrogate") << QString(QChar(0xDC00)) << 3;
    QTest::newRow("mixed") << QString::fromUtf8("a中😀") << 8;
}

void UtilTest::utf8Length()
{
    QFETCH(QString, text);
    QFETCH(int, bytes);
    QCOMPARE(KyUtil::instance()->utf8ByteLengthManual(text), bytes);
}

void UtilTest::englishLetter()
{
    KyUtil *util = KyUtil::instance();
    QVERIFY(!util->containsEnglishLetter("12345"));
    QVERIFY(util->containsEnglishLetter(QString::fromUtf8("中文x中文")));
    QVERIFY(!util->containsEnglishLetter(QString::fromUtf8("é")));
}

void UtilTest::imageDataUrls()
{
    QTemporaryDir dir;
    const QString png = dir.filePath("red.png");
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(png));
    // The name ends in .png but the content is text, so a check of the extension alone would not
    // be enough.
    const QString notImage = dir.filePath("x.png");
    QFile f(notImage);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not an image");
    // Closing writes out the buffered bytes before KyUtil opens the file by its name.
    f.close();

    KyUtil *util = KyUtil::instance();
    const QString url = util->imageFileToBase64(QUrl::fromLocalFile(png));
    QVERIFY(url.startsWith("data:image/png;base64,"));
    QImage decoded;
    // The prefix "data:image/png;base64," is 22 characters long; what follows is the Base64 text.
    QVERIFY(decoded.loadFromData(QByteArray::fromBase64(url.mid(22).toLatin1()), "PNG"));
    QCOMPARE(decoded.size(), QSize(64, 48));

    QVERIFY(util->imageFileToBase64(QUrl::fromLocalFile(notImage)).isEmpty());
    QVERIFY(util->compressImageToUnderSize(QUrl::fromLocalFile(notImage), 1 << 20).isEmpty());
    QVERIFY(util->compressImageToUnderSize(QUrl::fromLocalFile(png), 1 << 20).startsWith("data:image/png"));
    // The PNG signature alone takes 8 bytes, so 10 cannot be reached, and the result is empty
    // rather than an image over the limit.
    QVERIFY(util->compressImageToUnderSize(QUrl::fromLocalFile(png), 10).isEmpty());
}

QUILLO_TEST_MAIN(UtilTest)
#include "tst_util.moc"
