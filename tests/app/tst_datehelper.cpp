/*
 * Checks how the date helper turns typed text into dates and back, how it widens two-digit years,
 * and which time layouts and time texts it accepts. Apart from two plain tests, each check is a
 * pair: the _data function declares columns and fills rows, and the function of the same name
 * fetches one row and compares the helper's answer with it. In the expected columns for dates, an
 * empty string or a null QDate stands for input that must be refused.
 */
#include "quillotest.h"

#include "kydatehelper.h"

// Dates typed into date fields, in every layout the reader accepts, and times.
class DateHelperTest : public QObject
{
    Q_OBJECT

private slots:
    void parseAndFormat_data();
    void parseAndFormat();
    void previousValueIgnored();
    void parseWithFormat_data();
    void parseWithFormat();
    void yearWindow_data();
    void yearWindow();
    void formatDate();
    void timeFormat_data();
    void timeFormat();
    void validTime_data();
    void validTime();

private:
    KyDateHelper *helper() { return KyDateHelper::instance(); }
};

void DateHelperTest::parseAndFormat_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected"); // yyyy-MM-dd, empty when invalid

    // Chinese year-month-day.
    QTest::newRow("chinese full year") << "2024年3月5日" << "2024-03-05";
    QTest::newRow("chinese short year") << "24年3月5日" << "2024-03-05";
    QTest::newRow("chinese short year last century") << "99年12月31日" << "1999-12-31";
    QTest::newRow("chinese spaces") << "2024年 3月 5日" << "2024-03-05";
    QTest::newRow("chinese with label and weekday") << "签署日期：2024年3月5日 星期二" << "2024-03-05";
    // A day the month lacks is refused, not carried over into March.
    QTest::newRow("chinese missing day") << "2024年2月30日" << "";
    QTest::newRow("chinese month out of range") << "2024年13月1日" << "";
    QTest::newRow("chinese year too early") << "1899年1月1日" << "";
    QTest::newRow("chinese year too late") << "2101年1月1日" << "";
    QTest::newRow("chinese three-digit year") << "999年1月1日" << "";
    QTest::newRow("month and day only") << "3月5日" << "";
    // 月 without 年 still goes to the Chinese reader, digits or not.
    QTest::newRow("month sign with numeric date") << "20240305月" << "";

    // Digits only.
    QTest::newRow("eight digits") << "20240305" << "2024-03-05";
    QTest::newRow("six digits") << "240305" << "2024-03-05";
    // Here 50 is expected as 1950 and 49 as 2049 whatever the current year is. The window around
    // the current year, tested in yearWindow(), would differ: in 2025 it reaches from 1975 to 2074
    // and makes 50 into 2050.
    QTest::newRow("six digits 50") << "500101" << "1950-01-01";
    QTest::newRow("six digits 49") << "490101" << "2049-01-01";
    QTest::newRow("eight digits month 13") << "20241305" << "";
    QTest::newRow("eight digits year too early") << "18991231" << "";
    QTest::newRow("eight digits missing day") << "20230229" << "";
    QTest::newRow("seven digits") << "2024035" << "";
    QTest::newRow("digits among spaces") << "2024 03 05" << "2024-03-05";

    // Separated numbers, through the patterns in order.
    QTest::newRow("year first dashes") << "2024-3-5" << "2024-03-05";
    QTest::newRow("year first slashes") << "2024/03/05" << "2024-03-05";
    QTest::newRow("year first dots") << "2024.3.5" << "2024-03-05";
    // 3/5 could be read in either order, and month first wins, which gives 5 March. Day first is
    // left for dates like 25/3 in the next row, where 25 cannot be a month.
    QTest::newRow("month first") << "3/5/2024" << "2024-03-05";
    QTest::newRow("day first when month cannot be") << "25/3/2024" << "2024-03-25";
    QTest::newRow("day first dots") << "25.3.2024" << "2024-03-25";
    QTest::newRow("short year dashes") << "24-3-5" << "2024-03-05";
    QTest::newRow("short year slashes last century") << "99/12/31" << "1999-12-31";
    QTest::newRow("short year dots") << "49.1.2" << "2049-01-02";
    QTest::newRow("missing day separated") << "2023-2-29" << "";
    QTest::newRow("words") << "tomorrow" << "";
    QTest::newRow("empty") << "" << "";
}

void DateHelperTest::parseAndFormat()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);

    // The helper warns about each text it cannot read. The message has to be announced before the
    // call, and Qt Test fails a row whose announced warning never comes, so this also proves the
    // warning.
    if (expected.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("无法解析日期:")));
    QCOMPARE(helper()->parseAndFormatDate(input, "yyyy-MM-dd", QString()), expected);
}

void DateHelperTest::previousValueIgnored()
{
    // The third argument is a previous value. Whether it is empty, a valid other date or garbage,
    // it must leave the result alone.
    for (const QString &previous : { QString(), QStringLiteral("1999-01-01"), QStringLiteral("垃圾") })
        QCOMPARE(helper()->parseAndFormatDate("2024年3月5日", "yyyy年M月d日", previous), QString("2024年3月5日"));
}

void DateHelperTest::parseWithFormat_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QDate>("expected");

    QTest::newRow("four-digit year") << "1980-01-01" << "yyyy-MM-dd" << QDate(1980, 1, 1);
    // Four written digits are taken as they are: 2174 must not be moved by a century to come
    // closer to today.
    QTest::newRow("four-digit year far ahead") << "2174-01-01" << "yyyy-MM-dd" << QDate(2174, 1, 1);
    QTest::newRow("chinese format") << "2024年03月05日" << "yyyy年MM月dd日" << QDate(2024, 3, 5);
    QTest::newRow("wrong layout") << "05/03/2024" << "yyyy-MM-dd" << QDate();
    QTest::newRow("empty input") << "" << "yyyy-MM-dd" << QDate();
    QTest::newRow("empty format") << "2024-03-05" << "" << QDate();

    // Two-digit years fall within 50 years before and 49 after this year.
    const int year = QDate::currentDate().year();
    // Worked out from today so that the rows stay right in later years. In 2025 the edges are 1975
    // and 2074, typed as 75 and 74; the span is exactly 100 years, so two digits name one year
    // only.
    const int pastEdge = year - 50;
    const int futureEdge = year + 49;
    // Padded to two digits, because yy stands for both: an edge of 2005 must be typed as 05, not
    // 5.
    const QString past = QStringLiteral("%1-06-15").arg(pastEdge % 100, 2, 10, QLatin1Char('0'));
    const QString future = QStringLiteral("%1-06-15").arg(futureEdge % 100, 2, 10, QLatin1Char('0'));
    QTest::newRow("window earliest") << past << "yy-MM-dd" << QDate(pastEdge, 6, 15);
    QTest::newRow("window latest") << future << "yy-MM-dd" << QDate(futureEdge, 6, 15);
    const QString now = QStringLiteral("%1-06-15").arg(year % 100, 2, 10, QLatin1Char('0'));
    QTest::newRow("window this year") << now << "yy-MM-dd" << QDate(year, 6, 15);
}

void DateHelperTest::parseWithFormat()
{
    QFETCH(QString, input);
    QFETCH(QString, format);
    QFETCH(QDate, expected);

    QCOMPARE(helper()->parseDateWithFormat(input, format), expected);
}

void DateHelperTest::yearWindow_data()
{
    QTest::addColumn<int>("twoDigits");
    QTest::addColumn<int>("currentYear");
    QTest::addColumn<int>("expected");

    // In 2025 the window runs from 1975 to 2074. 80 would be 2080, which is too late, so it
    // becomes 1980; 74 and 75 sit on either side of the seam.
    QTest::newRow("80 in 2025") << 80 << 2025 << 1980;
    QTest::newRow("74 in 2025") << 74 << 2025 << 2074;
    QTest::newRow("75 in 2025") << 75 << 2025 << 1975;
    QTest::newRow("25 in 2025") << 25 << 2025 << 2025;
    // In 2099 the window runs from 2049 to 2148, so 48 belongs to the next century and 49 to this
    // one.
    QTest::newRow("48 in 2099") << 48 << 2099 << 2148;
    QTest::newRow("49 in 2099") << 49 << 2099 << 2049;
    QTest::newRow("0 in 2000") << 0 << 2000 << 2000;
    QTest::newRow("50 in 2000") << 50 << 2000 << 1950;
}

void DateHelperTest::yearWindow()
{
    QFETCH(int, twoDigits);
    QFETCH(int, currentYear);
    QFETCH(int, expected);

    // The year is handed in, so these rows do not depend on the clock as the window rows of
    // parseWithFormat_data() do.
    QCOMPARE(KyDateHelper::windowedYear(twoDigits, currentYear), expected);
}

void DateHelperTest::formatDate()
{
    QCOMPARE(helper()->formatDate(QDate(2024, 3, 5), "yyyy/MM/dd"), QString("2024/03/05"));
    QCOMPARE(helper()->formatDate(QDate(2024, 3, 5), "yyyy年M月d日"), QString("2024年3月5日"));
    QCOMPARE(helper()->formatDate(QDate(), "yyyy/MM/dd"), QString());
}

void DateHelperTest::timeFormat_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("expected");

    // Upper-case MM after the hours counts as minutes, while the lower-case mm in yyyy-mm-dd below
    // does not make a date into a time format.
    QTest::newRow("form list 24h") << "HH:MM" << true;
    QTest::newRow("form list 12h") << "h:MM tt" << true;
    QTest::newRow("form list seconds") << "h:MM:ss tt" << true;
    QTest::newRow("expression dots and marker") << "hh.mm AM" << true;
    QTest::newRow("expression seconds") << "HH:mm:ss" << true;
    QTest::newRow("milliseconds") << "HH:MM:SS:ms" << false;
    QTest::newRow("date") << "yyyy-mm-dd" << false;
    QTest::newRow("empty") << "" << false;
}

void DateHelperTest::timeFormat()
{
    QFETCH(QString, format);
    QFETCH(bool, expected);

    QCOMPARE(helper()->isTimeFormat(format), expected);
}

void DateHelperTest::validTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");

    QTest::newRow("hours and minutes") << "23:59" << true;
    QTest::newRow("with seconds") << "23:59:59" << true;
    QTest::newRow("afternoon lower case") << "9:05 pm" << true;
    QTest::newRow("afternoon upper case") << "9:05 PM" << true;
    QTest::newRow("morning with seconds") << "11:30:15 am" << true;
    QTest::newRow("hour 24") << "24:00" << false;
    QTest::newRow("minute 60") << "12:60" << false;
    QTest::newRow("words") << "noon" << false;
    QTest::newRow("empty") << "" << false;
}

void DateHelperTest::validTime()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);

    QCOMPARE(helper()->isValidTime(text), expected);
}

QUILLO_TEST_MAIN(DateHelperTest)
#include "tst_datehelper.moc"
