/*
 * Finds a colour in rich text by scanning for "color:" and reading the hexadecimal digits after a
 * later "#", and formats it back as text.
 */
#include "kyrichtextcolor.h"

#include <algorithm>

namespace {
bool isHex(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}
} // namespace

KyRichTextColor KyRichTextColor::parse(const QString &rc)
{
    KyRichTextColor color;
    const QLatin1String key("color:");
    qsizetype at = 0;
    while (rc.size() - at >= 6) {
        if (QStringView(rc).mid(at, 6) != key) {
            ++at;
            continue;
        }
        // The "#" need not belong to this key: "color:red;border:#00ff00" gives 0, 255, 0.
        const qsizetype hash = rc.indexOf(QLatin1Char('#'), at);
        if (hash >= 0 && rc.size() - hash - 1 >= 6) {
            const QString digits = rc.mid(hash + 1, 6);
            if (std::all_of(digits.cbegin(), digits.cend(), isHex)) {
                color.red = digits.mid(0, 2).toInt(nullptr, 16);
                color.green = digits.mid(2, 2).toInt(nullptr, 16);
                color.blue = digits.mid(4, 2).toInt(nullptr, 16);
                color.found = true;
                return color;
            }
        }
        // The first "#" after this key gave no colour, so the search goes on at the next "color:".
        at += 6;
    }
    // Red, green and blue are 0 here, as for black; found tells the two apart.
    return color;
}

QString KyRichTextColor::text() const
{
    // Padding to two digits keeps the length fixed: 5 becomes "05".
    return QStringLiteral("#%1%2%3")
        .arg(red, 2, 16, QLatin1Char('0'))
        .arg(green, 2, 16, QLatin1Char('0'))
        .arg(blue, 2, 16, QLatin1Char('0'))
        .toUpper();
}
