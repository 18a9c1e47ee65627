/*
 * Writes sample form fields into an engine document, so that form tests start from known names,
 * values and states. The image button takes its picture by path, and makePicture() can supply that
 * file beforehand. The numbers the writers return are kept in Written, and the last steps work
 * from them: first the check that the fields were written, then the switching on of one radio
 * button.
 */
#include "formfixtures.h"

#include "rv_acroform.h"

#include <QImage>

namespace FormFixtures {

bool makePicture(const QString &path)
{
    // RGB32 has no alpha channel, which is what makes the saved PNG opaque.
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    return image.save(path, "PNG");
}

// Returns null when the engine throws: the error ends here and is not passed on to the caller.
pdf_obj *textArray(fz_context *ctx, pdf_document *doc, const QStringList &texts)
{
    // Converted before fz_try, because an engine error leaves that block by longjmp, which would
    // skip the destructors of C++ objects created inside it.
    QList<QByteArray> utf8;
    for (const QString &text : texts)
        utf8 << text.toUtf8();
    pdf_obj *array = nullptr;
    fz_try(ctx)
    {
        array = pdf_new_array(ctx, doc, int(utf8.size()));
        for (const QByteArray &text : std::as_const(utf8))
            pdf_array_push_text_string(ctx, array, text.constData());
    }
    fz_catch(ctx)
    {
        pdf_drop_obj(ctx, array);
        array = nullptr;
    }
    return array;
}

bool writeAllKinds(fz_context *ctx, pdf_document *doc, int page, const QString &picture, Written *w)
{
    const QByteArray picturePath = picture.toUtf8();
    w->text = rv_write_text_field(ctx, doc, page, fz_make_rect(50, 50, 250, 90), "name", "Alice", 0, "Your name", 1,
                                  20, 0, 0, RV_FORMAT_NONE, "", "", 1, 0xFF0000);
    w->number = rv_write_text_field(ctx, doc, page, fz_make_rect(50, 100, 250, 120), "amount", "1234.5", 0, "", 0, 0,
                                    0, 0, RV_FORMAT_NUMBER, "", "", 2, 0x000000);
    w->date = rv_write_text_field(ctx, doc, page, fz_make_rect(50, 130, 250, 150), "date", "2024/01/31", 0, "", 0, 0,
                                  0, 0, RV_FORMAT_DATE, "yyyy/mm/dd", "", 0, 0x000000);
    w->signature = rv_write_signature_field(ctx, doc, page, fz_make_rect(300, 50, 500, 120), "sign", "Sign here", 0,
                                            1.0f, 0x0000FF);
    w->imageButton = rv_write_image_button(ctx, doc, page, fz_make_rect(300, 130, 400, 180), "photo", "Photo", 0,
                                           1.0f, 0x00FF00, picturePath.constData());
    w->checkBox = rv_write_check_box(ctx, doc, page, fz_make_rect(50, 200, 66, 216), "agree", "I agree", 0, 1, 1.0f,
                                     0x000000);
    w->radioYes = rv_write_radio_button(ctx, doc, page, fz_make_rect(50, 240, 66, 256), "choice", "yes", 0, 1.0f, 0);
    w->radioNo = rv_write_radio_button(ctx, doc, page, fz_make_rect(100, 240, 116, 256), "choice", "no", 0, 1.0f, 0);
    // The count after the array has to match its strings: 2 here, 3 for the list box below.
    w->combo = rv_write_combo_box(ctx, doc, page, fz_make_rect(50, 280, 200, 300), "city", "City",
                                  0, textArray(ctx, doc, { QStringLiteral("Paris"), QStringLiteral("Rome") }), 2,
                                  "Rome", 0, 0);
    const char *chosen[] = { "b" };
    w->list = rv_write_list_box(ctx, doc, page, fz_make_rect(250, 280, 400, 340), "fruits", "Fruits", 0,
                                textArray(ctx, doc, { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") }),
                                3, chosen, 1, 0, 0);
    bool ok = true;
    // One number of 0 or less makes ok false for good and the switch below is skipped, but fields
    // already written stay in the document.
    for (int number : w->all())
        ok = ok && number > 0;
    return ok && rv_set_button_state_by_xref(ctx, doc, page, w->radioNo, 1) == 1;
}

} // namespace FormFixtures
