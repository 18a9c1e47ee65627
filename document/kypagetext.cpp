#include "kypagetext.h"

#include "ky_text.h"

namespace KyPageText {

QList<text_line_record> records(const ky_page_text *text)
{
    QList<text_line_record> blocks;
    if (!text)
        return blocks;
    blocks.reserve(text->block_count);
    QList<QString> fonts;
    fonts.reserve(text->font_count);
    for (int i = 0; i < text->font_count; ++i)
        fonts.append(QString::fromUtf8(text->fonts[i]));
    const QString unknown = QStringLiteral("Unknown");
    for (int b = 0; b < text->block_count; ++b) {
        const ky_text_block &block = text->blocks[b];
        text_line_record record;
        record.rect = QRectF(QPointF(block.x0, block.y0), QPointF(block.x1, block.y1));
        record.chars.reserve(block.count);
        for (int c = block.first; c < block.first + block.count; ++c) {
            const ky_text_char &ch = text->chars[c];
            text_char_record character;
            character.codePoint = char32_t(ch.c);
            character.ch = QChar(char16_t(ch.c & 0xFFFFu));
            character.origin = QPointF(ch.origin_x, ch.origin_y);
            character.box = QRectF(ch.x0, ch.y0, ch.x1 - ch.x0, ch.y1 - ch.y0);
            character.fontName = ch.font >= 0 && ch.font < fonts.size() ? fonts.at(ch.font) : unknown;
            character.size = ch.size;
            character.color = QColor::fromRgb(QRgb(0xFF000000u | ch.color));
            record.chars.append(character);
        }
        blocks.append(record);
    }
    return blocks;
}

} // namespace KyPageText
