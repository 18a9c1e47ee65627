#ifndef KYTEXTFONT_H
#define KYTEXTFONT_H

#include <QString>

// The font that documents made from plain text are written in: a Simplified
// Chinese sans-serif face that also covers Japanese, Korean and Latin text,
// taken from the fonts the font manager found on the system. GUI thread only.
namespace KyTextFont {

struct Choice {
    QString path;      // the font file, empty when none was found
    QString family;    // the family chosen in it
    int faceIndex = 0; // the face of a collection
};

// The first installed family of a fixed order of preference (WenQuanYi Micro
// Hei first), else any Chinese-capable family the font manager holds.
Choice systemTextFont();

} // namespace KyTextFont

#endif
