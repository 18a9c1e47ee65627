#ifndef ENGINETEXT_H
#define ENGINETEXT_H

#include <QString>

#include <mupdf/fitz.h>

class KyDocument;

// A page's text read afresh from its content by the engine, beside what the
// program itself extracted: an empty string when the engine could not read it.
namespace EngineText {

// Page (0-based) of doc, on ctx, which the caller holds.
QString page(fz_context *ctx, fz_document *doc, int page);

// Page (0-based) of the document's open engine document, under its lock.
QString page(KyDocument &document, int page);

} // namespace EngineText

#endif
