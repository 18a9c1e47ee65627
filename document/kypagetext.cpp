/*
 * Copies an engine page's text into Qt records, one per block; a null page gives an empty list.
 */
#include "kypagetext.h"

#include "ky_text.h"

namespace KyPageText {

QList<text_line_record> records(const ky_page_text *text)
{
    QList<text_line_record> blocks;
    if (!text)
        return blocks;
    blocks.reserve(text->block_count);
    QStringList fonts;
    fonts.reserve(text->font_count);
    for (int i = 0; i < text->font_count; ++i)
        fonts.append(QString::fromUtf8(text->fonts[i]));
    for (int b = 0; b < text->block_count; ++b) {
        const ky_text_block &block = text->blocks[b];
        text_line_record record;
        record.rect = QRectF(QPointF(block.x0, block.y0), QPointF(block.x1, block.y1));
        // Each block gets the whole page's font list, so a character's fontIndex counts the same
        // way in all of them.
        record.fonts = fonts;
        record.chars.reserve(block.count);
        // Blocks are ranges of the page's one character array: first 10 and count 3 read
        // characters 10 to 12.
        for (int c = block.first; c < block.first + block.count; ++c) {
            const ky_text_char &ch = text->chars[c];
            text_char_record character;
            character.codePoint = char32_t(ch.c);
            character.originX = ch.origin_x;
            character.originY = ch.origin_y;
            character.x0 = ch.x0;
            character.y0 = ch.y0;
            character.x1 = ch.x1;
            character.y1 = ch.y1;
            character.size = ch.size;
            character.rgb = QRgb(0xFF000000u | ch.color);
            // With two fonts only 0 and 1 pass; other numbers become -1, so check before indexing
            // fonts.
            character.fontIndex = qint16(ch.font >= 0 && ch.font < fonts.size() ? ch.font : -1);
            character.lineStart = ch.line_start != 0;
            record.chars.append(character);
        }
        blocks.append(record);
    }
    return blocks;
}

} // namespace KyPageText
