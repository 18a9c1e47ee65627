#ifndef KYUTIL_H
#define KYUTIL_H

#include <QObject>
#include <QString>
#include <QUrl>

// Small text and image helpers shared by the views: byte counts, relative dates,
// timestamps, random names, UTF-8 lengths and PNG data URLs. Stateless.
class KyUtil : public QObject
{
    Q_OBJECT
public:
    static KyUtil *instance();

    // "512 B", "1 KB", "1.5 MB"; kilobytes drop their fraction.
    Q_INVOKABLE QString formatBytes(qlonglong bytes) const;
    // "刚才", "今天 09:05", "昨天 23:40", "3月5日" or "2023-03-05".
    Q_INVOKABLE QString formatDate(const QString &dateStr) const;
    // Seconds up to 1e12, milliseconds above; local time in the given format.
    Q_INVOKABLE QString formatTimestamp(qlonglong timestamp, const QString &format) const;
    // Random letters and digits; empty for a length of 0 or less.
    Q_INVOKABLE QString getRandomString(int length) const;
    Q_INVOKABLE int utf8ByteLengthManual(const QString &str) const;
    Q_INVOKABLE bool containsEnglishLetter(const QString &text) const;
    // "data:image/png;base64,..." of an image file, or empty when it is no image.
    Q_INVOKABLE QString imageFileToBase64(const QUrl &fileUrl) const;
    // As imageFileToBase64, at most maxSizeBytes of PNG data, or empty.
    Q_INVOKABLE QString compressImageToUnderSize(const QUrl &fileUrl, int maxSizeBytes) const;

    // Used directly by tests; formatDate() calls it with the current time.
    static QString formatDateRelativeTo(const QString &dateStr, const QDateTime &now);

private:
    explicit KyUtil(QObject *parent = nullptr);
};

#endif
