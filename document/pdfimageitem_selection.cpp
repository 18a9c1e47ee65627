#include "pdfimageitem.h"

#include "kydocument.h"

// Text selection with the mouse. The selection lives in the document (one per
// document): the selected characters of each page and their text.

namespace {
using SelectedChars = QList<QPair<QChar, QRectF>>;

QRectF viewBox(const text_char_record &record, qreal s)
{
    const QRectF box = record.box();
    return QRectF(box.x() * s, box.y() * s, box.width() * s, box.height() * s);
}

// A character joins the selection whole: characters beyond the 16-bit range as
// their two UTF-16 halves, each with the character's box, so the text copies right.
void appendSelected(SelectedChars &selected, const text_char_record &record)
{
    const char32_t code = record.codePoint;
    const QRectF box = record.box();
    if (QChar::requiresSurrogates(code)) {
        selected.append({QChar(QChar::highSurrogate(code)), box});
        selected.append({QChar(QChar::lowSurrogate(code)), box});
    } else {
        selected.append({QChar(char16_t(code)), box});
    }
}

// The text of a selection as it is copied: the characters in the page's
// order, a line break between two that stand on different lines. The
// character records hold a ligature's letters each on its own, so "ffi"
// copies as three letters.
class SelectionText
{
public:
    // Call for every character of the page in order, with whether it is selected.
    void walk(const text_char_record &record, bool selected, bool blockStart)
    {
        if (blockStart || record.lineStart)
            ++m_line;
        if (!selected)
            return;
        if (m_takenLine >= 0 && m_takenLine != m_line)
            m_text.append(QLatin1Char('\n'));
        m_takenLine = m_line;
        m_text.append(QString::fromUcs4(&record.codePoint, 1));
    }
    const QString &text() const { return m_text; }

private:
    QString m_text;
    int m_line = -1; // of the character walked last
    int m_takenLine = -1; // of the character taken last
};

bool breaksWord(const text_char_record &record)
{
    const char32_t code = record.codePoint;
    return QChar::isSpace(code) || QChar::isPunct(code);
}
} // namespace

bool PdfImageItem::selectsCharacter(const QRectF &selection, const QRectF &box)
{
    const qreal top = box.y();
    const qreal bottom = box.y() + box.height();
    const qreal sTop = selection.top();
    const qreal sBottom = selection.bottom();
    if (sTop < top && sBottom > bottom) // a middle line
        return true;
    if (sBottom > bottom && top <= sTop && sTop <= bottom) // the first line
        return selection.intersects(box) || box.x() >= selection.left();
    if (sTop < top && top <= sBottom && sBottom <= bottom) // the last line
        return box.x() + box.width() <= selection.right();
    if (top <= sTop && sBottom <= bottom) { // within one line
        // Met across: the rectangle of a level drag has no height, which
        // QRectF::intersects would never count as meeting anything.
        const bool met = selection.left() < box.x() + box.width() && selection.right() > box.x();
        return met && box.x() + box.width() <= selection.right();
    }
    return false;
}

void PdfImageItem::storeSelectedText(const QString &text)
{
    if (text != m_document->selectedText())
        m_document->setSelectedText(text);
}

bool PdfImageItem::isMouseOverSelectableText(float mouseX, float mouseY, bool isPressed)
{
    if (!m_document)
        return false;
    const QPointF p(mouseX, mouseY);
    const qreal s = renderScale();
    const QList<text_line_record> blocks = m_document->pageText(m_pageNumber);

    bool over = false;
    for (const text_line_record &block : blocks) {
        for (const text_char_record &record : block.chars) {
            if (viewBox(record, s).contains(p)) {
                over = true;
                break;
            }
        }
    }

    if (isPressed && !m_buttonDown) {
        m_buttonDown = true;
        m_pressPoint = p;
    }
    if (isPressed && !m_isSelectText && over) {
        m_isSelectText = true;
        // A drag begun on the paper beside the text (left of a line, say)
        // selects from where it began, not from where it first met a
        // character: the line's start is taken whatever the pointer's speed.
        m_selectionAnchor = m_pressPoint;
        emit m_document->isSelectText(m_pageNumber, true);
        emit isSelecttingChanged(true);
    }
    if (m_isSelectText) {
        const QRectF selection = QRectF(m_selectionAnchor, p).normalized();
        m_document->m_selectedChars.clear();
        SelectedChars taken;
        SelectionText text;
        for (const text_line_record &block : blocks) {
            for (qsizetype i = 0; i < block.chars.size(); ++i) {
                const text_char_record &record = block.chars.at(i);
                const bool selected = selectsCharacter(selection, viewBox(record, s));
                if (selected)
                    appendSelected(taken, record);
                text.walk(record, selected, i == 0);
            }
        }
        m_document->m_selectedChars.insert(m_pageNumber, taken);
        if (!taken.isEmpty())
            storeSelectedText(text.text());
    }
    if (!isPressed) {
        m_buttonDown = false;
        m_isSelectText = false;
        emit m_document->isSelectText(m_pageNumber, false);
        emit isSelecttingChanged(false);
        if (readerType() == KySignType::AnnotHighLight) {
            // The highlight tool turns the selection into a highlight (or takes
            // the same highlight away); the selection itself ends here.
            m_document->toggleHighlightFromSelection(m_pageNumber, m_document->m_selectedChars.value(m_pageNumber));
            m_document->m_selectedChars[m_pageNumber].clear();
            update();
        }
    }
    if (!m_document->m_selectedChars.value(m_pageNumber).isEmpty())
        update();
    return over;
}

void PdfImageItem::doubleClickText(float mouseX, float mouseY)
{
    if (!m_document)
        return;
    const QList<text_line_record> blocks = m_document->pageText(m_pageNumber);
    if (blocks.isEmpty())
        return;
    const QPointF p(mouseX, mouseY);
    const qreal s = renderScale();
    QString wordText;
    for (const text_line_record &block : blocks) {
        const QList<text_char_record> &chars = block.chars;
        qsizetype hit = -1;
        for (qsizetype i = 0; i < chars.size(); ++i) {
            if (viewBox(chars.at(i), s).contains(p)) {
                hit = i;
                break;
            }
        }
        if (hit < 0)
            continue;
        // A word ends at a space, a punctuation mark or its line's end.
        qsizetype start = hit;
        while (start > 0 && !chars.at(start).lineStart && !breaksWord(chars.at(start - 1)))
            --start;
        qsizetype end = hit;
        while (end < chars.size() - 1 && !chars.at(end + 1).lineStart && !breaksWord(chars.at(end + 1)))
            ++end;
        SelectedChars word;
        SelectionText text;
        for (qsizetype i = start; i <= end; ++i) {
            appendSelected(word, chars.at(i));
            text.walk(chars.at(i), true, i == start);
        }
        m_document->m_selectedChars.clear();
        m_document->m_selectedChars.insert(m_pageNumber, word);
        wordText = text.text();
    }
    SelectedChars &selected = m_document->m_selectedChars[m_pageNumber];
    if (selected.isEmpty())
        return;
    if (readerType() == KySignType::AnnotHighLight) {
        m_document->toggleHighlightFromSelection(m_pageNumber, SelectedChars(selected));
        selected.clear();
    }
    update();
    storeSelectedText(selected.isEmpty() ? QString() : wordText);
}

void PdfImageItem::clearSelectedText()
{
    if (!m_document)
        return;
    auto page = m_document->m_selectedChars.find(m_pageNumber);
    if (page == m_document->m_selectedChars.end() || page->isEmpty())
        return;
    page->clear();
    update();
}
