#ifndef KYDATEHELPER_H
#define KYDATEHELPER_H

#include <QDate>
#include <QObject>
#include <QString>
#include <QTime>

// Reads dates typed into (or stored in) date fields of forms, in whatever
// layout they come, and writes them in a field's format; tells time formats
// and valid times apart. Stateless; its fixed tables are built once, safely
// from any thread.
class KyDateHelper : public QObject
{
    Q_OBJECT
public:
    static KyDateHelper *instance();

    // The date found in input, written in targetFormat; empty when no date is
    // found. oriValue, the field's previous value, does not change the result.
    Q_INVOKABLE QString parseAndFormatDate(const QString &input, const QString &targetFormat,
                                           const QString &oriValue);
    // The date in format; empty for an invalid date.
    Q_INVOKABLE QString formatDate(const QDate &date, const QString &format);
    // The date read with format; a two-digit year is placed within the
    // hundred years around today. Invalid when the text does not fit.
    Q_INVOKABLE QDate parseDateWithFormat(const QString &input, const QString &format);

    // Whether format is one of the form time formats or looks like one.
    bool isTimeFormat(const QString &format) const;
    // Whether text reads as a time of day in one of the accepted layouts.
    bool isValidTime(const QString &text) const;

    // The year a two-digit year stands for, from 50 years before currentYear
    // to 49 years after it.
    static int windowedYear(int twoDigitYear, int currentYear);

private:
    explicit KyDateHelper(QObject *parent = nullptr);

    QDate parseDate(const QString &text) const;
    QDate parseChineseDate(const QString &text) const;
    QDate parseNumericDate(const QString &text) const;
    QTime parseTime(const QString &text) const;
    static QString normalizeTimeText(const QString &text);
};

#endif
