#include "kydocument.h"

#include <cmath>

// Loading the annotations of the file into the edit-object stores.

QString KyDocument::annotColorToHex(const float *c, int count)
{
    const auto cut = [](float v) { return int(std::trunc(v)); };
    int r, g, b;
    if (count == 3) {
        r = cut(c[0] * 255.0f);
        g = cut(c[1] * 255.0f);
        b = cut(c[2] * 255.0f);
    } else if (count == 4) {
        r = cut((1.0f - c[0]) * 255.0f * (1.0f - c[3]));
        g = cut((1.0f - c[1]) * 255.0f * (1.0f - c[3]));
        b = cut((1.0f - c[2]) * 255.0f * (1.0f - c[3]));
    } else if (count == 1) {
        r = g = b = cut(c[0] * 255.0f);
    } else {
        return QString();
    }
    return QStringLiteral("#%1%2%3")
        .arg(r, 2, 16, QLatin1Char('0'))
        .arg(g, 2, 16, QLatin1Char('0'))
        .arg(b, 2, 16, QLatin1Char('0'))
        .toUpper();
}

void KyDocument::loadAnnotsFromPdf()
{
}
