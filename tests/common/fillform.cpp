/*
 * Builds the form in two stages: a blank page goes into a side file next to the target, then the
 * three fields are added to it in memory and the result is saved at the target path.
 */
#include "fillform.h"

#include "pdfcheck.h"
#include "quillotest.h"
#include "rv_acroform.h"

#include <QFile>

namespace FillForm {

bool make(const QString &path, Fields *fields)
{
    const QString blank = path + QStringLiteral(".blank.pdf");
    QFile::remove(path);
    if (!QuilloTest::makePdf(blank, 1))
        return false;
    bool ok = false;
    {
        // The inner block ends the document's life before the blank file it was opened from is
        // removed.
        PdfCheck::EngineDoc doc(blank);
        if (doc.isOpen()) {
            fz_context *ctx = doc.ctx();
            pdf_document *pdf = doc.doc();
            fields->name = rv_write_text_field(ctx, pdf, 0, fz_make_rect(60, 60, 300, 90), "name", "", 0, "Name", 0,
                                               0, 1, 0x000000, RV_FORMAT_NONE, "", "", 0, 0x000000);
            fields->amount = rv_write_text_field(ctx, pdf, 0, fz_make_rect(60, 110, 300, 140), "amount", "", 0,
                                                 "Amount", 0, 0, 1, 0x000000, RV_FORMAT_NUMBER, "", "", 0, 0x000000);
            fields->signature = rv_write_signature_field(ctx, pdf, 0, fz_make_rect(330, 60, 560, 140), "sign",
                                                         "Sign here", 0, 1.0f, 0x0000FF);
            // A result of 0 or less from one writer skips the save, so a form lacking a field is
            // not written.
            ok = fields->name > 0 && fields->amount > 0 && fields->signature > 0 && doc.save(path);
        }
    }
    QFile::remove(blank);
    return ok;
}

} // namespace FillForm
