#ifndef KYRICHTEXTCOLOR_H
#define KYRICHTEXTCOLOR_H

#include <QString>

// The text colour of a free-text annotation's rich text (/RC): the first
// "color:" followed, anywhere later, by "#" and six hexadecimal digits.
struct KyRichTextColor
{
    int red = 0;
    int green = 0;
    int blue = 0;
    bool found = false;

    static KyRichTextColor parse(const QString &richText);
    // "#RRGGBB", upper case.
    QString text() const;
};

#endif
