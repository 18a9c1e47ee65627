/*
 * Writes the form fields into the engine document and then that document into a file, holding the
 * engine mutex from the first use of the engine context until the save is done.
 */
#include "formsave.h"

#include "kydocument.h"
#include "rv_page_io.h"

#include <QFile>

namespace FormSave {

bool saveForms(KyDocument &doc, const QString &path)
{
    doc.writeFormsToPdf();
    QMutexLocker engine(&doc.engineMutex());
    fz_context *ctx = doc.engineContext();
    // pdf_specifics() gives null for a document that is not a PDF, which then fails like a missing
    // one.
    pdf_document *pdf = doc.engineDocument() ? pdf_specifics(ctx, doc.engineDocument()) : nullptr;
    if (!pdf)
        return false;
    pdf_write_options options = pdf_default_write_options;
    if (doc.formFieldDeleted())
        options.do_garbage = 1;
    return rv_save_document_atomic(ctx, pdf, QFile::encodeName(path).constData(), &options) == 0;
}

} // namespace FormSave
