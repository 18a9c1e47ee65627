#ifndef KYFONTCOPY_H
#define KYFONTCOPY_H

#include <QString>

// The font file a text is written with (fontForText decides it, for new text
// and at save), and local copies of the font files that text boxes embed at
// save. The engine reads font files by path, so fonts held in the program's
// resources are copied out first; the copies live in the per-user private
// folder "fonts" (mode 0700). GUI thread only.
namespace KyFontCopy {

// A font to write text with: the family and its file.
struct TextFont {
    QString family; // also names the face of a collection
    QString path;   // a local path or a resource; empty when no font is installed
    bool fallback = false; // the Chinese fallback stands in for the family asked for
};

// The built-in fallback for Chinese text and for fonts that are missing: the
// program's own face when it has one, else the system's Chinese font.
TextFont fallbackFont();

// Whether the font file has a glyph for every character of the text but
// spaces (its first face, for a collection).
bool covers(const QString &path, const QString &text);

// Whether the file of a font ("qrc:/", ":/", a file URL or a local path) is there.
bool fontExists(const QString &path);

// The one answer to which font file a text is written with. A family the font
// manager holds is written with its face nearest to bold and italic: the
// regular face when neither is asked for. A family it does not hold keeps its
// own file (`path`) while that is there. The fallback takes over when no file
// can be read, for Chinese text in a family without Chinese, and for text the
// face lacks letters of that the fallback has. An empty text asks only for an
// installed font.
TextFont fontForText(const QString &family, const QString &path, bool bold, bool italic,
                     const QString &text = QString());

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
