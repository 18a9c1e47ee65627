/*
 * Extracts a page's text with MuPDF, either on a context the caller holds or on a document's own
 * context under its lock.
 */
#include "enginetext.h"

#include "kydocument.h"

#include <QByteArray>
#include <QMutexLocker>

namespace EngineText {

QString page(fz_context *ctx, fz_document *doc, int page)
{
    fz_stext_page *text = nullptr;
    fz_buffer *buf = nullptr;
    // fz_try works by setjmp, so variables changed inside it need fz_var to keep their values
    // after an error.
    fz_var(text);
    fz_var(buf);
    fz_try(ctx)
    {
        text = fz_new_stext_page_from_page_number(ctx, doc, page, nullptr);
        buf = fz_new_buffer_from_stext_page(ctx, text);
    }
    fz_catch(ctx)
    {
        // Read as an empty text.
    }
    QByteArray bytes;
    if (buf) {
        unsigned char *data = nullptr;
        const size_t len = fz_buffer_storage(ctx, buf, &data);
        // Copies the bytes, which belong to the buffer dropped below.
        bytes = QByteArray(reinterpret_cast<const char *>(data), qsizetype(len));
    }
    // Dropping null is allowed, so this also serves when extraction failed halfway.
    fz_drop_buffer(ctx, buf);
    fz_drop_stext_page(ctx, text);
    return QString::fromUtf8(bytes);
}

QString page(KyDocument &document, int page)
{
    // Held until the text is extracted, as the context and document are used throughout.
    QMutexLocker engine(&document.engineMutex());
    return EngineText::page(document.engineContext(), document.engineDocument(), page);
}

} // namespace EngineText
