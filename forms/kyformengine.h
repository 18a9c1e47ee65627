#ifndef KYFORMENGINE_H
#define KYFORMENGINE_H

// The engine calls of the document's form layer that the engine-side writers
// and readers do not make: widget lookup on a loaded page, alignment, the
// format event, choice-option arrays and appearance pictures. Each catches the
// engine's errors and answers with a plain result. The caller holds the
// document's engine lock.

#include <QByteArray>
#include <QStringList>

typedef struct fz_context fz_context;
typedef struct fz_display_list fz_display_list;
typedef struct fz_document fz_document;
typedef struct fz_page fz_page;
typedef struct pdf_annot pdf_annot;
typedef struct pdf_document pdf_document;
typedef struct pdf_obj pdf_obj;

namespace KyFormEngine {

// The PDF side of an engine document, null for other documents.
pdf_document *pdfDocument(fz_context *ctx, fz_document *doc);

// The widget of the loaded page with the object number (borrowed from the
// page), or null.
pdf_annot *findWidget(fz_context *ctx, fz_page *page, int objNum);

// The widget's text alignment: 0 left, 1 centre, 2 right; 0 on an error.
int alignment(fz_context *ctx, pdf_annot *widget);

// Lets the engine run the document's scripts, which format events need.
// Stays on for the document. False on an error, and for a document with
// scripts other than plain calls of the built-in format functions (which then
// never run).
bool enableScripts(fz_context *ctx, pdf_document *doc);

// The text the field's format action makes of its current value (UTF-8),
// or an empty text on an error. The document is left as it was.
QByteArray formatEventText(fz_context *ctx, pdf_document *doc, pdf_annot *widget);

// Records the appearance of the widget with the object number on page, for
// drawing without the engine lock; the caller drops it. Null when the page has
// no such widget, and on an error. The caller holds the engine lock.
fz_display_list *recordAppearance(fz_context *ctx, fz_document *doc, int page, int objNum);

// Draws a recorded appearance, with alpha, at three times the widget's size
// or as large as the picture budget allows, into a PNG file, and drops the
// recording. Needs no engine lock. False on an error.
bool saveRecordedPng(fz_context *ctx, fz_display_list *list, const QByteArray &path);

// A new array of text strings for the choice writers (which take it), or null.
pdf_obj *textArray(fz_context *ctx, pdf_document *doc, const QStringList &texts);

} // namespace KyFormEngine

#endif
