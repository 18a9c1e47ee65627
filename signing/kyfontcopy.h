#ifndef KYFONTCOPY_H
#define KYFONTCOPY_H

#include <QString>

// Local copies of the font files that text boxes embed at save. The engine reads
// font files by path, so fonts held in the program's resources are copied out
// first; the copies live in the per-user private folder "fonts" (mode 0700).
// GUI thread only.
namespace KyFontCopy {

// A font to write text with: the family and its file.
struct TextFont {
    QString family;
    QString path; // a local path or a resource; empty when no font is installed
};

// The built-in fallback for Chinese text in a font without Chinese: the
// program's own face when it has one, else the system's Chinese font.
QString fallbackChineseFont();

// Whether the font file has a glyph for every character of the text but
// spaces (its first face, for a collection).
bool covers(const QString &path, const QString &text);

// Whether the file of a font ("qrc:/", ":/", a file URL or a local path) is there.
bool fontExists(const QString &path);

// The font text set in `family` (with the file `path`) is written with: that
// file when it is there, else the family's style nearest to bold and italic
// through the font manager, else the system's Chinese font.
TextFont usableFont(const QString &family, const QString &path, bool bold = false, bool italic = false);

// The face to take from a font collection for the fallback font (empty for a
// single-face file).
QString fallbackChineseFamily();

// True when the text holds a character from U+3400 to U+9FFF.
bool containsCjk(const QString &text);

// The local path of a font file given as a "qrc:/" or ":/" resource, a file URL
// or a local path: local files as they are, resources through a copy in the
// private font folder. A copy already there is used only when its size and
// SHA-256 equal the source's; otherwise it is written again (temporary file,
// then rename). Empty when the source is missing or cannot be copied.
QString copyFontToProgramData(const QString &resourcePath);

// The private font folder, created when missing; empty when that fails.
QString fontFolder();

} // namespace KyFontCopy

#endif
