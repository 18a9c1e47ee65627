/*
 * Turns sizes, dates and images into text for display or embedding, and supplies random strings
 * and UTF-8 lengths. The calls keep no state between them, so their order does not matter.
 * formatDate() only adds the current time to formatDateRelativeTo(), whose result depends on its
 * arguments alone. Both image methods decode through loadImage(), encode as PNG in memory and
 * return empty text when decoding fails.
 */
#include "kyutil.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>

namespace {

QString pngDataUrl(const QByteArray &png)
{
    return QStringLiteral("data:image/png;base64,%1").arg(QString::fromLatin1(png.toBase64()));
}

QImage loadImage(const QUrl &fileUrl)
{
    // A bare path such as "/tmp/a.png" has no scheme and is not a local-file URL; toString() gives
    // it back unchanged.
    const QString path = fileUrl.isLocalFile() ? fileUrl.toLocalFile() : fileUrl.toString();
    return QImage(path);
}

} // namespace

KyUtil::KyUtil(QObject *parent)
    : QObject(parent)
{
}

KyUtil *KyUtil::instance()
{
    static KyUtil *util = new KyUtil;
    return util;
}

QString KyUtil::formatBytes(qlonglong bytes) const
{
    static const QStringList units = { "B", "KB", "MB", "GB", "TB" };
    static const QRegularExpression trailingZero(QStringLiteral("\\.0$"));

    double size = static_cast<double>(bytes);
    int unit = 0;
    while (size >= 1024.0 && unit < units.size() - 1) {
        size /= 1024.0;
        ++unit;
    }
    // Bytes and KB are cut to whole numbers, larger units keep one decimal unless it is 0: 1536
    // gives "1 KB", 1572864 gives "1.5 MB", 1048576 gives "1 MB". Negative sizes never enter the
    // loop and stay in bytes.
    if (unit > 1) {
        QString number = QString::number(size, 'f', 1);
        number.remove(trailingZero);
        return number + QLatin1Char(' ') + units.at(unit);
    }
    return QStringLiteral("%1 %2").arg(static_cast<qlonglong>(size)).arg(units.at(unit));
}

QString KyUtil::formatDate(const QString &dateStr) const
{
    return formatDateRelativeTo(dateStr, QDateTime::currentDateTime());
}

QString KyUtil::formatDateRelativeTo(const QString &dateStr, const QDateTime &now)
{
    const QDateTime when = QDateTime::fromString(dateStr, Qt::ISODate);
    // A time ahead of now gives a negative difference and lands here too. 59999 ms still counts,
    // 60000 ms does not.
    if (now.toMSecsSinceEpoch() - when.toMSecsSinceEpoch() <= 59999)
        return QStringLiteral("刚才");

    const QDate date = when.date();
    const QString clock = QStringLiteral("%1:%2")
                              .arg(when.time().hour(), 2, 10, QLatin1Char('0'))
                              .arg(when.time().minute(), 2, 10, QLatin1Char('0'));
    if (date == now.date())
        return QStringLiteral("今天 ") + clock;
    // Tested before the year, so on 1 January the day before is still yesterday.
    if (date == now.addDays(-1).date())
        return QStringLiteral("昨天 ") + clock;
    if (date.year() == now.date().year())
        return QStringLiteral("%1月%2日").arg(date.month()).arg(date.day());
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString KyUtil::formatTimestamp(qlonglong timestamp, const QString &format) const
{
    // Values up to the limit count as seconds: 1700000000 becomes 1700000000000, which itself
    // would pass unchanged.
    const qlonglong msecs = timestamp <= 1000000000000LL ? timestamp * 1000 : timestamp;
    return QDateTime::fromMSecsSinceEpoch(msecs).toLocalTime().toString(format);
}

QString KyUtil::getRandomString(int length) const
{
    static const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString result;
    if (length <= 0)
        return result;
    result.reserve(length);
    for (int i = 0; i < length; ++i) {
        quint64 pick;
        do {
            // Six bits give 0 to 63 for 62 characters, so 62 and 63 are drawn again. A modulo
            // would make "A" and "B" twice as likely as the others.
            pick = QRandomGenerator::system()->generate64() & 0x3F;
        } while (pick >= static_cast<quint64>(alphabet.size()));
        result.append(alphabet.at(static_cast<int>(pick)));
    }
    return result;
}

int KyUtil::utf8ByteLengthManual(const QString &str) const
{
    int bytes = 0;
    for (int i = 0; i < str.size(); ++i) {
        const ushort unit = str.at(i).unicode();
        if (unit < 0x80) {
            bytes += 1;
        } else if (unit < 0x800) {
            bytes += 2;
        } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < str.size()) {
            // A surrogate pair is one character of four bytes, and the extra step skips its second
            // half. "aé中😀" counts 1 + 2 + 3 + 4 = 10.
            bytes += 4;
            ++i;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

bool KyUtil::containsEnglishLetter(const QString &text) const
{
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    return latin.match(text).hasMatch();
}

QString KyUtil::imageFileToBase64(const QUrl &fileUrl) const
{
    const QImage image = loadImage(fileUrl);
    if (image.isNull())
        return QString();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return pngDataUrl(png);
}

QString KyUtil::compressImageToUnderSize(const QUrl &fileUrl, int maxSizeBytes) const
{
    const QImage image = loadImage(fileUrl);
    if (image.isNull())
        return QString();
    QByteArray png;
    // PNG is lossless, so a lower quality asks for stronger compression and the pixels stay the
    // same; the image is never scaled down. The limit applies to the PNG bytes, before Base64 adds
    // a third: 300000 bytes become 400000 characters plus the prefix. If no pass fits, the result
    // is empty, as for an unreadable image.
    for (int quality = 95; quality >= 10; quality -= 5) {
        png.clear();
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG", quality);
        if (png.size() <= maxSizeBytes)
            return pngDataUrl(png);
    }
    return QString();
}
