/*
 * Finds a calendar date in free text and writes it in a requested format, and reads times of day
 * for validation only. Text with a Chinese date mark goes to one expression; other text is first
 * tried as a plain run of digits and then against a fixed list of layouts. An invalid QDate or
 * QTime is the sign of failure between the steps, and the callers that return text turn it into an
 * empty string. Two century rules exist side by side: a fixed split at 50 for free text, and a
 * window moving with today's year when the caller supplies the format.
 */
#include "kydatehelper.h"

#include <QLocale>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStringList>

Q_LOGGING_CATEGORY(lcDate, "quillo.date")

namespace {

// Not anchored, so a date inside a longer sentence is found too.
const QRegularExpression &chineseDateExpression()
{
    static const QRegularExpression expression(QStringLiteral("(\\d{1,4})年\\s*(\\d{1,2})月\\s*(\\d{1,2})日"));
    return expression;
}

// Covers formats such as "HH.mm" or "h:mm am". It has no "tt", which is why isTimeFormat also
// keeps a list of exact form formats.
const QRegularExpression &timeFormatExpression()
{
    static const QRegularExpression expression(
        QStringLiteral("^(?:[Hh]{1,2}[:.][mM]{1,2}(?:[:.][sS]{1,2})?(?:\\s?[aApP][mM])?)$"));
    return expression;
}

const QRegularExpression &nonDigitExpression()
{
    static const QRegularExpression expression(QStringLiteral("[^\\d]"));
    return expression;
}

const QStringList &timeFormats()
{
    static const QStringList formats = {
        QStringLiteral("HH:mm:ss"),   QStringLiteral("HH:mm"),   QStringLiteral("h:mm:ss ap"),
        QStringLiteral("h:mm ap"),    QStringLiteral("h:mm:ss AP"), QStringLiteral("h:mm AP"),
    };
    return formats;
}

// A two-digit year read from text: below 50 it is this century, else the last.
int expandShortYear(int year)
{
    // 49 becomes 2049 and 50 becomes 1950.
    return year >= 50 ? 1900 + year : 2000 + year;
}

QDate checkedDate(int year, int month, int day)
{
    // These bounds catch only gross errors; QDate itself turns an impossible day such as 30
    // February into an invalid date.
    if (year < 1900 || year > 2100 || month < 1 || month > 12 || day < 1 || day > 31)
        return QDate();
    return QDate(year, month, day);
}

} // namespace

KyDateHelper::KyDateHelper(QObject *parent)
    : QObject(parent)
{
}

KyDateHelper *KyDateHelper::instance()
{
    static KyDateHelper *object = new KyDateHelper;
    return object;
}

QString KyDateHelper::parseAndFormatDate(const QString &input, const QString &targetFormat,
                                         const QString &oriValue)
{
    Q_UNUSED(oriValue)
    qCDebug(lcDate) << "input:" << input;
    qCDebug(lcDate) << "targetFormat:" << targetFormat;
    const QDate date = parseDate(input);
    qCDebug(lcDate) << "date:" << date;
    if (!date.isValid()) {
        qCWarning(lcDate) << "无法解析日期:" << input;
        return QString();
    }
    return date.toString(targetFormat);
}

QString KyDateHelper::formatDate(const QDate &date, const QString &format)
{
    if (!date.isValid())
        return QString();
    return date.toString(format);
}

QDate KyDateHelper::parseDateWithFormat(const QString &input, const QString &format)
{
    if (input.isEmpty() || format.isEmpty())
        return QDate();

    // Both readers take a two-digit year as 19xx.
    QDate date = QLocale::c().toDate(input, format);
    // The second reader is a fallback, tried only when the first finds no date.
    if (!date.isValid())
        date = QDate::fromString(input, format);
    if (!date.isValid())
        return QDate();

    // "yyyy" also contains "yy", so both tests are needed to leave four-digit years alone.
    if (format.contains(QLatin1String("yy")) && !format.contains(QLatin1String("yyyy"))) {
        // The remainder recovers the digits as typed: "24" is read as 1924, gives 24 again, and
        // with 2025 as the current year ends as 2024.
        const int year = windowedYear(date.year() % 100, QDate::currentDate().year());
        return QDate(year, date.month(), date.day());
    }
    return date;
}

int KyDateHelper::windowedYear(int twoDigitYear, int currentYear)
{
    // Starts in the current century and moves by at most one. For 2025, 74 stays 2074 (49 ahead)
    // but 80 gives 2080 (55 ahead) and so 1980; for 2060, 5 gives 2005 (55 behind) and so 2105.
    const int candidate = currentYear / 100 * 100 + twoDigitYear % 100;
    const int distance = candidate - currentYear;
    if (distance >= 50)
        return candidate - 100;
    if (distance < -50)
        return candidate + 100;
    return candidate;
}

bool KyDateHelper::isTimeFormat(const QString &format) const
{
    static const QStringList formFormats = {
        QStringLiteral("HH:MM"), QStringLiteral("h:MM tt"), QStringLiteral("HH:MM:ss"),
        QStringLiteral("h:MM:ss tt"),
    };
    if (formFormats.contains(format))
        return true;
    return timeFormatExpression().match(format).hasMatch();
}

bool KyDateHelper::isValidTime(const QString &text) const
{
    return parseTime(text).isValid();
}

QDate KyDateHelper::parseDate(const QString &text) const
{
    // A single mark decides the route, with no way back to the numeric reader: "3月5日", lacking a
    // year, yields no date.
    if (text.contains(QStringLiteral("年")) || text.contains(QStringLiteral("月"))
        || text.contains(QStringLiteral("日")))
        return parseChineseDate(text);
    return parseNumericDate(text);
}

QDate KyDateHelper::parseChineseDate(const QString &text) const
{
    const QRegularExpressionMatch match = chineseDateExpression().match(text);
    if (!match.hasMatch())
        return QDate();
    int year = match.captured(1).toInt();
    const int month = match.captured(2).toInt();
    const int day = match.captured(3).toInt();
    if (year < 100)
        year = expandShortYear(year);
    return checkedDate(year, month, day);
}

QDate KyDateHelper::parseNumericDate(const QString &text) const
{
    QString digits = text;
    digits.remove(nonDigitExpression());

    // "2024-3-5" also holds six digits, which would be cut into 20, 24 and 35, so separated text
    // must skip the fixed-width cuts. Blanks do not count as separators: "2024 03 05" is read as
    // 20240305.
    const bool separated = text.contains(QLatin1Char('/')) || text.contains(QLatin1Char('-'))
        || text.contains(QLatin1Char('.'));
    if (!separated && digits.size() == 8)
        return checkedDate(digits.left(4).toInt(), digits.mid(4, 2).toInt(), digits.mid(6, 2).toInt());
    if (!separated && digits.size() == 6)
        return checkedDate(expandShortYear(digits.left(2).toInt()), digits.mid(2, 2).toInt(),
                           digits.mid(4, 2).toInt());

    // The first layout that fits wins, so the order settles ambiguous text: "3/4/2024" is 4 March,
    // while "25/12/2024" fails as month first and is then read day first.
    static const QStringList patterns = {
        QStringLiteral("yyyy-M-d"), QStringLiteral("yyyy/M/d"), QStringLiteral("yyyy.M.d"),
        QStringLiteral("yy-M-d"),   QStringLiteral("yy/M/d"),   QStringLiteral("yy.M.d"),
        QStringLiteral("M/d/yyyy"), QStringLiteral("M-d-yyyy"), QStringLiteral("M.d.yyyy"),
        QStringLiteral("d/M/yyyy"), QStringLiteral("d-M-yyyy"), QStringLiteral("d.M.yyyy"),
        QStringLiteral("yyyyMMdd"), QStringLiteral("yyMMdd"),
    };
    // The reader puts a two-digit year in 19xx; it gets the same century rule
    // as the Chinese and six-digit forms, so "24-3-5" is 2024 like "240305".
    const QLocale c = QLocale::c();
    for (const QString &pattern : patterns) {
        const QDate date = c.toDate(text, pattern);
        if (!date.isValid())
            continue;
        // A layout with a four-digit year needs no century correction.
        if (pattern.startsWith(QLatin1String("yyyy")) || pattern.endsWith(QLatin1String("yyyy")))
            return date;
        return QDate(expandShortYear(date.year() % 100), date.month(), date.day());
    }
    return QDate();
}

QTime KyDateHelper::parseTime(const QString &text) const
{
    const QString normalized = normalizeTimeText(text);
    // The whole text must fit a layout; trailing characters make it fail.
    for (const QString &format : timeFormats()) {
        const QTime time = QTime::fromString(normalized, format);
        if (time.isValid())
            return time;
    }
    return QTime();
}

QString KyDateHelper::normalizeTimeText(const QString &text)
{
    QString normalized = text;
    normalized.replace(QLatin1Char('M'), QLatin1Char('m'));
    normalized.replace(QLatin1Char('P'), QLatin1Char('p'));
    return normalized;
}
