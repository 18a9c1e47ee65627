#ifndef KY_TEXT_SCRIPT_H
#define KY_TEXT_SCRIPT_H

// Which scripts a character of page text belongs to, as the text and search
// code tells words apart.

// Whether c belongs to the scripts written without spaces between words: Han
// ideographs, kana, bopomofo, and the CJK punctuation and full-width forms
// set among them.
static inline int ky_is_unspaced_script(int c)
{
    return (c >= 0x2E80 && c <= 0x2FDF)       // radicals
        || (c >= 0x3001 && c <= 0x312F)       // CJK punctuation, kana, bopomofo
        || (c >= 0x3190 && c <= 0x31FF)       // kanbun, bopomofo and katakana extensions, strokes
        || (c >= 0x3200 && c <= 0x4DBF)       // enclosed and compatibility forms, extension A
        || (c >= 0x4E00 && c <= 0x9FFF)       // unified ideographs
        || (c >= 0xF900 && c <= 0xFAFF)       // compatibility ideographs
        || (c >= 0xFE30 && c <= 0xFE4F)       // vertical compatibility forms
        || (c >= 0xFF01 && c <= 0xFF9F)       // full-width forms, half-width kana
        || (c >= 0xFFE0 && c <= 0xFFE6)       // full-width signs
        || (c >= 0x20000 && c <= 0x3FFFF);    // supplementary ideographs
}

// Hangul: Korean, which spaces its words.
static inline int ky_is_hangul(int c)
{
    return (c >= 0x1100 && c <= 0x11FF)       // jamo
        || (c >= 0x3130 && c <= 0x318F)       // compatibility jamo
        || (c >= 0xA960 && c <= 0xA97F)       // jamo extension A
        || (c >= 0xAC00 && c <= 0xD7FF)       // syllables, jamo extension B
        || (c >= 0xFFA0 && c <= 0xFFDC);      // half-width forms
}

static inline int ky_is_cjk(int c)
{
    return ky_is_unspaced_script(c) || ky_is_hangul(c);
}

// Digits and the letters of the Latin script (basic, Latin-1 and the
// extensions A and B), the signs × and ÷ left out.
static inline int ky_is_latin_or_digit(int c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')
        || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7);
}

#endif
