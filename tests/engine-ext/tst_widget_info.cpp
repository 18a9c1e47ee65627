/*
 * Checks that the widgets of a PDF page are read into field_info records with the right values and
 * without altering the document, and that format texts convert between the form model's notation
 * and that of Acrobat's scripts. initTestCase makes two files that later tests reopen: one written
 * by the form fixtures, whose widgets are looked up by object number, and one built by a pikepdf
 * script, looked up mostly by field name. Records owns what one page read returns, while small
 * helpers turn C strings into Qt ones for comparison. The last test reads LaTeX sample forms and
 * is skipped where none are found.
 */
#include "formfixtures.h"
#include "pdfcheck.h"
#include "quillotest.h"

#include "ky_field_info.h"
#include "ky_field_info_format.h"
#include "rv_acroform.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

using PdfCheck::EngineDoc;

namespace {

// Widgets a writer of this program never makes: a check box and a radio group
// without /AS, a special format, a keystroke script only, a date script held in
// a plain string, gray and CMYK colours, and a widget of no known kind.
const char *const kOddWidgetsScript = R"PY(
import sys, json, pikepdf
from pikepdf import Name, Dictionary, Array, String
pdf = pikepdf.new()
pdf.add_blank_page(page_size=(595, 842))
pdf.add_blank_page(page_size=(595, 842))
page = pdf.pages[0]
def widget(**entries):
    return pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Widget, P=page.obj, **entries))
def js(text):
    return Dictionary(S=Name.JavaScript, JS=String(text))
box = widget(FT=Name.Btn, T=String('box'), Rect=Array([100, 700, 116, 716]),
             MK=Dictionary(BG=Array([0.5]), BC=Array([0, 0, 0, 1])))
group = pdf.make_indirect(Dictionary(FT=Name.Btn, Ff=49152, T=String('group')))
r1 = widget(Parent=group, Rect=Array([100, 650, 116, 666]), AP=Dictionary(N=Dictionary(Off=pdf.make_stream(b''), On=pdf.make_stream(b''))))
r2 = widget(Parent=group, Rect=Array([130, 650, 146, 666]), AP=Dictionary(N=Dictionary(Off=pdf.make_stream(b''), Two=pdf.make_stream(b''))))
group.Kids = Array([r1, r2])
zip_code = widget(FT=Name.Tx, T=String('zip'), Rect=Array([100, 600, 200, 620]), V=String('12345'),
                  AA=Dictionary(F=js('AFSpecial_Format(0);'), K=js('AFSpecial_Keystroke(0);')))
keyed = widget(FT=Name.Tx, T=String('keyed'), Rect=Array([100, 560, 200, 580]), AA=Dictionary(K=js('AFNumber_Keystroke(1, 0, 0, 0, "", true);')))
dated = widget(FT=Name.Tx, T=String('dated'), Ff=4098, Rect=Array([100, 520, 200, 540]), AA=Dictionary(F=js('AFDate_FormatEx("dd.mm.yyyy");')))
other = widget(FT=Name('/Xx'), T=String('odd'), Rect=Array([100, 480, 200, 500]))
page.obj.Annots = Array([box, r1, r2, zip_code, keyed, dated, other])
pdf.Root.AcroForm = Dictionary(Fields=Array([box, group, zip_code, keyed, dated, other]), DA=String('/Helv 10 Tf 0 0 1 rg'))
pdf.save(sys.argv[1])
print(json.dumps({'ok': True}))
)PY";

// The records of one page, released with the object.
class Records
{
public:
    // The context is borrowed, not owned. It has to outlive this object, so tests declare the
    // EngineDoc first and the records are destroyed before it.
    Records(fz_context *ctx, pdf_document *doc, int page) : m_ctx(ctx)
    {
        m_count = get_page_field_infos(ctx, doc, page, &m_infos);
    }
    ~Records()
    {
        // Two steps: the first call needs the array to reach what the records hold, and the array
        // itself is then freed on its own. Swapping them would pass freed memory to
        // free_field_infos.
        free_field_infos(m_ctx, m_infos, m_count);
        fz_free(m_ctx, m_infos);
    }
    // A copy would hold the same array and release it a second time.
    Records(const Records &) = delete;
    Records &operator=(const Records &) = delete;

    int count() const { return m_count; }
    const field_info *infos() const { return m_infos; }
    // Finds the record of one widget object, or null when the page has none with that number.
    // Callers check the result before reading from it.
    const field_info *byNumber(int number) const
    {
        for (int i = 0; i < m_count; ++i)
            if (m_infos[i].obj_num == number)
                return &m_infos[i];
        return nullptr;
    }
    // Returns the first record of that name and passes over records without one. Radio buttons of
    // a group share their name, so this cannot tell them apart; use byNumber or walk the records.
    const field_info *byName(const char *name) const
    {
        for (int i = 0; i < m_count; ++i)
            if (m_infos[i].field_name && !strcmp(m_infos[i].field_name, name))
                return &m_infos[i];
        return nullptr;
    }

private:
    fz_context *m_ctx;
    field_info *m_infos = nullptr;
    int m_count = 0;
};

// A null pointer becomes a null QString, which compares equal to an empty one. Where null itself
// matters, the tests check the pointer instead.
QString text(const char *value)
{
    return value ? QString::fromUtf8(value) : QString();
}

// A null array gives an empty list whatever the count says. That combination does occur: a combo
// box reports one selected value with no array behind it.
QStringList texts(char **values, int count)
{
    QStringList list;
    for (int i = 0; values && i < count; ++i)
        list << QString::fromUtf8(values[i]);
    return list;
}

// A text made by the format helpers, released with free().
QString owned(char *value)
{
    // The text is copied before its buffer is freed. These helpers allocate with malloc, so
    // fz_free would be the wrong release here.
    const QString result = text(value);
    std::free(value);
    return result;
}

} // namespace

// Reading the widgets of a page into records, and the format texts between the
// form model and the scripts.
class TestWidgetInfo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void recordHasItsFixedSize();
    void everyKindReadsBackAsWritten();
    void readingChangesNothing();
    void oddWidgets();
    void pageWithoutWidgets();
    void colourTexts_data();
    void colourTexts();
    void formatTextsToScript_data();
    void formatTextsToScript();
    void formatTextsFromScript_data();
    void formatTextsFromScript();
    void textSubTypes_data();
    void textSubTypes();
    void realForms_data();
    void realForms();

private:
    // Holds each file the tests make and is deleted together with the test object.
    QTemporaryDir m_dir;
    QString m_written;
    QString m_odd;
    // Object numbers of the widgets in m_written, filled in by the fixture writer. They stay
    // usable only as long as saving keeps the numbering.
    FormFixtures::Written m_numbers;
    QString path(const QString &name) const { return m_dir.filePath(name); }
};

void TestWidgetInfo::initTestCase()
{
    const QString blank = path(QStringLiteral("blank.pdf"));
    // Widgets go on the first page only; the second stays blank for pageWithoutWidgets.
    QVERIFY(QuilloTest::makePdf(blank, 2));
    const QString picture = path(QStringLiteral("picture.png"));
    QVERIFY(FormFixtures::makePicture(picture));
    m_written = path(QStringLiteral("written.pdf"));
    EngineDoc doc(blank);
    QVERIFY(FormFixtures::writeAllKinds(doc.ctx(), doc.doc(), 0, picture, &m_numbers));
    QVERIFY(doc.save(m_written));
    m_odd = path(QStringLiteral("odd.pdf"));
    // The script prints its "ok" after saving, so a true value here means the file was written.
    QVERIFY(PdfCheck::pikepdf(QString::fromLatin1(kOddWidgetsScript), m_odd).toObject().value(QStringLiteral("ok")).toBool());
}

void TestWidgetInfo::recordHasItsFixedSize()
{
    // Fails as soon as a member is added, removed or retyped in a way that changes the size of the
    // record.
    QCOMPARE(sizeof(field_info), size_t(168));
}

void TestWidgetInfo::everyKindReadsBackAsWritten()
{
    EngineDoc doc(m_written);
    QVERIFY(doc.isOpen());
    const Records records(doc.ctx(), doc.doc(), 0);
    // With the membership check in the loop, equal counts guard against both a missing widget and
    // a record for an object the fixtures did not write.
    QCOMPARE(records.count(), m_numbers.all().size());
    for (int i = 0; i < records.count(); ++i) {
        const field_info &info = records.infos()[i];
        QCOMPARE(info.page, 0);
        QCOMPARE(info.page_width, 595.0f);
        QCOMPARE(info.page_height, 842.0f);
        QVERIFY(m_numbers.all().contains(info.obj_num));
    }

    const field_info *name = records.byNumber(m_numbers.text);
    QVERIFY(name);
    QCOMPARE(name->type, 2);
    QCOMPARE(text(name->field_name), QStringLiteral("name"));
    // Left and vertical position come first, then width and height, with two decimals each. The
    // check box below shows that the last pair is a size: 16 by 16 at 50, 200.
    QCOMPARE(text(name->rect_text), QStringLiteral("50.00,50.00,200.00,40.00"));
    QCOMPARE(text(name->value), QStringLiteral("Alice"));
    QCOMPARE(text(name->tooltip), QStringLiteral("Your name"));
    QCOMPARE(name->multiline, 1);
    QCOMPARE(name->max_len, 20);
    QCOMPARE(name->font_size, 12.0f);
    QCOMPARE(text(name->text_color), QStringLiteral("255,0,0"));
    // A field without a format has text_format 0 and null pointers, not empty strings, so a reader
    // has to test for null.
    QCOMPARE(name->text_format, 0);
    QVERIFY(!name->format_args && !name->format_script && !name->fill_color);

    const field_info *amount = records.byNumber(m_numbers.number);
    QVERIFY(amount);
    QCOMPARE(amount->text_format, 1);
    // The arguments are the text between the parentheses of the script call, copied with their
    // spacing and quotes, while format_script keeps the whole call with its semicolon.
    QCOMPARE(text(amount->format_args), QStringLiteral("2, 0, 0, 0, \"\", true"));
    QCOMPARE(text(amount->format_script), QStringLiteral("AFNumber_Format(2, 0, 0, 0, \"\", true);"));
    QCOMPARE(ky_text_field_sub_type(amount->text_format, amount->format_args, nullptr), 1);
    // The six are 2, 0, 0, 0, "" and true: the empty quoted text counts as an argument.
    QCOMPARE(ky_format_args_count(amount->format_args), 6);

    const field_info *date = records.byNumber(m_numbers.date);
    QVERIFY(date);
    QCOMPARE(date->text_format, 3);
    // The record keeps the script's notation, quotes included. The helper then strips the quotes
    // and turns the month's mm into MM.
    QCOMPARE(text(date->format_args), QStringLiteral("\"yyyy/mm/dd\""));
    QCOMPARE(owned(ky_format_text_from_script(date->text_format, date->format_args)), QStringLiteral("yyyy/MM/dd"));
    QCOMPARE(text(date->value), QStringLiteral("2024/01/31"));

    const field_info *sign = records.byNumber(m_numbers.signature);
    QVERIFY(sign);
    QCOMPARE(sign->type, 6);
    QCOMPARE(sign->is_signed, 0);
    QCOMPARE(sign->border_width, 1.0f);
    QCOMPARE(text(sign->border_color), QStringLiteral("0,0,255"));
    QCOMPARE(text(sign->tooltip), QStringLiteral("Sign here"));

    const field_info *photo = records.byNumber(m_numbers.imageButton);
    QVERIFY(photo);
    QCOMPARE(photo->type, 7);
    QCOMPARE(photo->text_format, 1);
    QCOMPARE(photo->has_image, 1);
    QCOMPARE(text(photo->border_color), QStringLiteral("0,255,0"));
    QCOMPARE(text(photo->tooltip), QStringLiteral("Photo"));

    const field_info *agree = records.byNumber(m_numbers.checkBox);
    QVERIFY(agree);
    QCOMPARE(agree->type, 5);
    QCOMPARE(agree->checked, 1);
    QCOMPARE(text(agree->value), QStringLiteral("Yes"));
    QCOMPARE(text(agree->rect_text), QStringLiteral("50.00,200.00,16.00,16.00"));

    // Both buttons carry the group's name, hence the lookup by number. Their value is the button's
    // own choice, not the group's current one; checked tells which button is on.
    const field_info *yes = records.byNumber(m_numbers.radioYes);
    const field_info *no = records.byNumber(m_numbers.radioNo);
    QVERIFY(yes && no);
    QCOMPARE(yes->type, 1);
    QCOMPARE(text(yes->field_name), QStringLiteral("choice"));
    QCOMPARE(text(no->field_name), QStringLiteral("choice"));
    QCOMPARE(text(yes->value), QStringLiteral("yes"));
    QCOMPARE(text(no->value), QStringLiteral("no"));
    QCOMPARE(yes->checked, 0);
    QCOMPARE(no->checked, 1);
    QCOMPARE(text(yes->fill_color), QStringLiteral("255,255,255"));
    QCOMPARE(text(yes->border_color), QStringLiteral("0,0,0"));

    const field_info *city = records.byNumber(m_numbers.combo);
    QVERIFY(city);
    QCOMPARE(city->type, 3);
    QCOMPARE(city->option_count, 2);
    QCOMPARE(texts(city->options, city->option_count), QStringList({ QStringLiteral("Paris"), QStringLiteral("Rome") }));
    QCOMPARE(text(city->value), QStringLiteral("Rome"));
    // A combo box gives its choice in value and leaves selected_values null although the count is
    // 1. The list box below fills selected_values, so the count alone does not allow indexing that
    // array.
    QCOMPARE(city->selected_count, 1);
    QVERIFY(!city->selected_values);
    QCOMPARE(city->multi_select, 0);

    const field_info *fruits = records.byNumber(m_numbers.list);
    QVERIFY(fruits);
    QCOMPARE(fruits->type, 4);
    QCOMPARE(texts(fruits->options, fruits->option_count),
             QStringList({ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") }));
    QCOMPARE(texts(fruits->selected_values, fruits->selected_count), QStringList({ QStringLiteral("b") }));
    QCOMPARE(text(fruits->tooltip), QStringLiteral("Fruits"));
}

void TestWidgetInfo::readingChangesNothing()
{
    for (const QString &file : { m_written, m_odd }) {
        EngineDoc doc(file);
        QVERIFY(doc.isOpen());
        // Both files have two pages. Each record set is built and released within one pass, so
        // releasing is covered by the check as well.
        for (int page = 0; page < 2; ++page)
            const Records records(doc.ctx(), doc.doc(), page);
        // Catches a reader that fills in something absent, such as an appearance state, while it
        // looks at a widget.
        QVERIFY2(!pdf_has_unsaved_changes(doc.ctx(), doc.doc()), qPrintable(file));
    }
}

void TestWidgetInfo::oddWidgets()
{
    EngineDoc doc(m_odd);
    fz_context *ctx = doc.ctx();
    const Records records(ctx, doc.doc(), 0);
    // The check box, two radio buttons, three text fields and the widget of unknown type. The
    // radio group's parent object is no widget and gets no record.
    QCOMPARE(records.count(), 7);

    // A check box without /AS is off and stays without one.
    const field_info *box = records.byName("box");
    QVERIFY(box);
    QCOMPARE(box->type, 5);
    QCOMPARE(box->checked, 0);
    // The gray 0.5 gives 0.5 * 255 = 127.5, cut down to 127 and repeated for the three channels.
    QCOMPARE(text(box->fill_color), QStringLiteral("127,127,127"));
    QCOMPARE(text(box->border_color), QStringLiteral("0,0,0"));
    // Loading returns a reference that must be dropped, while the dictionary lookup only borrows
    // its entry.
    pdf_obj *boxObj = pdf_load_object(ctx, doc.doc(), box->obj_num);
    QVERIFY(!pdf_dict_get(ctx, boxObj, PDF_NAME(AS)));
    pdf_drop_obj(ctx, boxObj);

    // Radio buttons without /Opt take their on-state names, whatever their order.
    int radios = 0;
    QStringList values;
    // Both buttons are named after their group, so they are found by type. Neither has a selected
    // state, so both count as off.
    for (int i = 0; i < records.count(); ++i) {
        if (records.infos()[i].type == 1) {
            ++radios;
            values << text(records.infos()[i].value);
            QCOMPARE(records.infos()[i].checked, 0);
        }
    }
    QCOMPARE(radios, 2);
    // The names are the keys of each button's normal appearances other than Off: On for the first,
    // Two for the second.
    QCOMPARE(values, QStringList({ QStringLiteral("On"), QStringLiteral("Two") }));

    // A special format is not a percent field, and shows no percent sign.
    const field_info *zip = records.byName("zip");
    QVERIFY(zip);
    QCOMPARE(zip->text_format, 2);
    QCOMPARE(text(zip->format_args), QStringLiteral("0"));
    // Starts at -1 so that the 0 below shows the helper set it.
    int percent = -1;
    QCOMPARE(ky_text_field_sub_type(zip->text_format, zip->format_args, &percent), 2);
    QCOMPARE(percent, 0);
    QCOMPARE(text(zip->value), QStringLiteral("12345"));
    // The field has no appearance string of its own, so the form's default applies: "0 0 1 rg"
    // becomes 0,0,255 and "10 Tf" the size 10.
    QCOMPARE(text(zip->text_color), QStringLiteral("0,0,255"));
    QCOMPARE(zip->font_size, 10.0f);

    // Without a format script the keystroke script gives the arguments.
    const field_info *keyed = records.byName("keyed");
    QVERIFY(keyed);
    QCOMPARE(text(keyed->format_args), QStringLiteral("1, 0, 0, 0, \"\", true"));
    // format_script stays null, so the arguments can be present without it; neither may be
    // inferred from the other.
    QVERIFY(!keyed->format_script);

    const field_info *dated = records.byName("dated");
    QVERIFY(dated);
    // The flags 4098 are 4096 + 2, and 4096 is PDF's multiline bit.
    QCOMPARE(dated->multiline, 1);
    QCOMPARE(dated->text_format, 3);
    QCOMPARE(text(dated->format_args), QStringLiteral("\"dd.mm.yyyy\""));
    QCOMPARE(text(dated->format_script), QStringLiteral("AFDate_FormatEx(\"dd.mm.yyyy\");"));

    const field_info *odd = records.byName("odd");
    QVERIFY(odd);
    // A field type the reader does not know gives type 0, but the widget is still listed with its
    // name.
    QCOMPARE(odd->type, 0);
}

void TestWidgetInfo::pageWithoutWidgets()
{
    EngineDoc doc(m_written);
    // A pointer that is not null and is never followed: the null check below passes only if the
    // call overwrote it.
    field_info *infos = reinterpret_cast<field_info *>(0x1);
    QCOMPARE(get_page_field_infos(doc.ctx(), doc.doc(), 1, &infos), 0);
    QVERIFY(!infos);
    infos = reinterpret_cast<field_info *>(0x1);
    // The file has two pages, so index 7 does not exist. That gives the same result as a page
    // without widgets, and the caller cannot tell the two apart.
    QCOMPARE(get_page_field_infos(doc.ctx(), doc.doc(), 7, &infos), 0);
    QVERIFY(!infos);
    // Page 0 does have widgets, but with nowhere to put the records the count is 0.
    QCOMPARE(get_page_field_infos(doc.ctx(), doc.doc(), 0, nullptr), 0);
}

void TestWidgetInfo::colourTexts_data()
{
    QTest::addColumn<QList<double>>("entries");
    QTest::addColumn<QString>("expected");
    QTest::newRow("gray") << QList<double>({ 0.5 }) << QStringLiteral("127,127,127");
    // Components are scaled by 255 and cut, not rounded: 0.5 gives 127.
    QTest::newRow("rgb") << QList<double>({ 1, 0, 0.5 }) << QStringLiteral("255,0,127");
    QTest::newRow("black ink") << QList<double>({ 0, 0, 0, 1 }) << QStringLiteral("0,0,0");
    // Ink takes light away: full cyan leaves no red, and green and blue stay at 255.
    QTest::newRow("cyan ink") << QList<double>({ 1, 0, 0, 0 }) << QStringLiteral("0,255,255");
    // A damaged file's components beyond 0..1 count as the nearer end.
    QTest::newRow("gray far beyond white") << QList<double>({ 2.4e11 }) << QStringLiteral("255,255,255");
    // -3e10 counts as 0 and 7 as 1, giving 0 and 255, while the 0.5 between them is converted as
    // usual.
    QTest::newRow("rgb below black") << QList<double>({ -3e10, 0.5, 7 }) << QStringLiteral("0,127,255");
    QTest::newRow("ink beyond full") << QList<double>({ -5e9, 0, 0, 9e9 }) << QStringLiteral("0,0,0");
    // Gray, RGB and CMYK have one, three and four components, so two entries name no colour and no
    // text is expected.
    QTest::newRow("two entries") << QList<double>({ 1, 0 }) << QString();
    QTest::newRow("empty") << QList<double>() << QString();
}

void TestWidgetInfo::colourTexts()
{
    QFETCH(QList<double>, entries);
    QFETCH(QString, expected);
    EngineDoc doc(m_written);
    fz_context *ctx = doc.ctx();
    // The 4 is only the initial capacity. The array is never attached to the document, so the test
    // drops it itself.
    pdf_obj *array = pdf_new_array(ctx, doc.doc(), 4);
    for (double entry : entries)
        pdf_array_push_real(ctx, array, entry);
    char *result = rv_color_array_text(ctx, array);
    QCOMPARE(text(result), expected);
    // This text comes from the engine's allocator, unlike those of the format helpers, which
    // owned() releases with free().
    fz_free(ctx, result);
    pdf_drop_obj(ctx, array);
    pdf_obj *name = pdf_new_name(ctx, "Red");
    // An object that is not an array and a null pointer both give null rather than an error.
    QVERIFY(!rv_color_array_text(ctx, name));
    QVERIFY(!rv_color_array_text(ctx, nullptr));
    pdf_drop_obj(ctx, name);
}

void TestWidgetInfo::formatTextsToScript_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("script");
    QTest::newRow("date") << QStringLiteral("yyyy/MM/dd") << QStringLiteral("yyyy/mm/dd");
    QTest::newRow("chinese date") << QStringLiteral("yyyy年MM月dd日") << QStringLiteral("yyyy年mm月dd日");
    QTest::newRow("weekday") << QStringLiteral("EEEE, yyyy-MM-dd") << QStringLiteral("dddd, yyyy-mm-dd");
    QTest::newRow("short weekday") << QStringLiteral("E d MMM") << QStringLiteral("ddd d mmm");
    // The model writes months as MM and minutes as mm, the scripts the other way round. Both occur
    // here, so replacing one after the other without care would merge them.
    QTest::newRow("date and time") << QStringLiteral("yyyy-MM-dd HH:mm") << QStringLiteral("yyyy-mm-dd HH:MM");
    // Number arguments hold none of the date letters and pass through unchanged.
    QTest::newRow("number") << QStringLiteral("2, 0, 0, 0, \"\", true") << QStringLiteral("2, 0, 0, 0, \"\", true");
}

void TestWidgetInfo::formatTextsToScript()
{
    QFETCH(QString, model);
    QFETCH(QString, script);
    QCOMPARE(owned(ky_format_text_to_script(model.toUtf8().constData())), script);
    // Written and read back, a date format is what it was.
    const QString quoted = QLatin1Char('"') + script + QLatin1Char('"');
    // Leaves out the number row, which has commas but no E and is no date. The weekday row has a
    // comma too, but its E lets it in.
    if (!model.contains(QLatin1Char(',')) || model.contains(QLatin1Char('E')))
        QCOMPARE(owned(ky_format_text_from_script(3, quoted.toUtf8().constData())), model);
    QVERIFY(!ky_format_text_to_script(nullptr));
}

void TestWidgetInfo::formatTextsFromScript_data()
{
    QTest::addColumn<int>("textFormat");
    QTest::addColumn<QString>("args");
    QTest::addColumn<QString>("model");
    QTest::newRow("double quotes") << 3 << QStringLiteral("\"yyyy/mm/dd\"") << QStringLiteral("yyyy/MM/dd");
    QTest::newRow("single quotes") << 3 << QStringLiteral("'yyyy-mm-dd'") << QStringLiteral("yyyy-MM-dd");
    QTest::newRow("weekday") << 3 << QStringLiteral("\"dddd, dd.mm.yyyy\"") << QStringLiteral("EEEE, dd.MM.yyyy");
    QTest::newRow("short weekday") << 3 << QStringLiteral("\"ddd d mmm\"") << QStringLiteral("E d MMM");
    QTest::newRow("minutes") << 3 << QStringLiteral("\"dd.mm.yy HH:MM\"") << QStringLiteral("dd.MM.yy HH:mm");
    // For a number the quotes belong to an argument and stay; only the date rows lose their outer
    // quotes.
    QTest::newRow("number") << 1 << QStringLiteral("2, 0, 0, 0, \"\", true") << QStringLiteral("2, 0, 0, 0, \"\", true");
    // The null QString reaches the helper as a pointer to an empty text, not as a null pointer,
    // which the test checks separately.
    QTest::newRow("empty") << 3 << QString() << QString();
}

void TestWidgetInfo::formatTextsFromScript()
{
    QFETCH(int, textFormat);
    QFETCH(QString, args);
    QFETCH(QString, model);
    QCOMPARE(owned(ky_format_text_from_script(textFormat, args.toUtf8().constData())), model);
    QVERIFY(!ky_format_text_from_script(textFormat, nullptr));
}

void TestWidgetInfo::textSubTypes_data()
{
    QTest::addColumn<int>("textFormat");
    QTest::addColumn<QString>("args");
    QTest::addColumn<int>("subType");
    QTest::addColumn<int>("percentSign");
    // With a stored format of 0 the arguments alone have to decide: two of them mean a percent
    // field with its sign shown, six a number, none no format.
    QTest::newRow("percent") << 0 << QStringLiteral("2, 0") << 2 << 1;
    QTest::newRow("special") << 2 << QStringLiteral("0") << 2 << 0;
    // The same two-argument shape as the percent row, but the stored format 2 takes precedence and
    // no sign is reported.
    QTest::newRow("special of two") << 2 << QStringLiteral("0, 1") << 2 << 0;
    QTest::newRow("number") << 1 << QStringLiteral("2, 0, 0, 0, \"\", true") << 1 << 0;
    // The fifth argument is empty without quotes and must still hold its place for the six to be
    // recognised.
    QTest::newRow("number, older default") << 0 << QStringLiteral("2, 0, 0, 0, , true") << 1 << 0;
    QTest::newRow("date") << 3 << QStringLiteral("\"yyyy\"") << 3 << 0;
    QTest::newRow("time") << 4 << QStringLiteral("\"HH:MM\"") << 4 << 0;
    QTest::newRow("none") << 0 << QString() << 0 << 0;
}

void TestWidgetInfo::textSubTypes()
{
    QFETCH(int, textFormat);
    QFETCH(QString, args);
    QFETCH(int, subType);
    QFETCH(int, percentSign);
    int percent = -1;
    const QByteArray bytes = args.toUtf8();
    // Only the row with a null QString passes a null pointer; the others pass their text.
    QCOMPARE(ky_text_field_sub_type(textFormat, args.isNull() ? nullptr : bytes.constData(), &percent), subType);
    QCOMPARE(percent, percentSign);
}

void TestWidgetInfo::realForms_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("kind");
    // A lower bound on the widgets of that kind in the whole file, so a form that has more of them
    // still passes.
    QTest::addColumn<int>("least");
    QTest::newRow("text fields") << QStringLiteral("l3pdffield-textfield.pdf") << 2 << 2;
    QTest::newRow("radio buttons") << QStringLiteral("l3pdffield-radiobutton.pdf") << 1 << 12;
    QTest::newRow("check boxes") << QStringLiteral("l3pdffield-checkbox.pdf") << 5 << 1;
    QTest::newRow("push buttons") << QStringLiteral("l3pdffield-pushbutton.pdf") << 7 << 2;
}

void TestWidgetInfo::realForms()
{
    QFETCH(QString, file);
    QFETCH(int, kind);
    QFETCH(int, least);
    // Debian's LaTeX documentation holds real forms; tests/engine-ext/fetch-real-forms.sh
    // fetches them where no documentation is installed.
    const QStringList places = { qEnvironmentVariable("QUILLO_REAL_FORMS_DIR"),
                                 QStringLiteral("/usr/share/doc/texlive-doc/latex/pdfmanagement-testphase"),
                                 QDir::home().filePath(QStringLiteral(".cache/quillo-corpus/forms")) };
    QString found;
    // An unset variable gives an empty place. It is skipped because an empty QDir path would mean
    // the current directory.
    for (const QString &place : places)
        if (!place.isEmpty() && QFileInfo::exists(QDir(place).filePath(file)))
            found = QDir(place).filePath(file);
    if (found.isEmpty())
        QSKIP("no real forms here: run tests/engine-ext/fetch-real-forms.sh to fetch them");

    EngineDoc doc(found);
    QVERIFY(doc.isOpen());
    fz_context *ctx = doc.ctx();
    const int pages = pdf_count_pages(ctx, doc.doc());
    int ofKind = 0;
    for (int page = 0; page < pages; ++page) {
        const Records records(ctx, doc.doc(), page);
        for (int i = 0; i < records.count(); ++i) {
            const field_info &info = records.infos()[i];
            // Every widget must be an indirect object, since its number is what identifies it to
            // callers.
            QVERIFY(info.obj_num > 0);
            // These two texts are expected on every record, even where a widget sets no colour
            // itself.
            QVERIFY(info.rect_text && info.text_color);
            QCOMPARE(info.page, page);
            if (info.type == kind)
                ++ofKind;
            // A radio button needs its name to be grouped with the others and its value to be told
            // from them.
            if (info.type == 1)
                QVERIFY(info.value && info.field_name);
        }
    }
    QVERIFY2(ofKind >= least, qPrintable(QStringLiteral("%1 widgets of kind %2").arg(ofKind).arg(kind)));
    // Forms from another producer must also come through reading without being marked as changed.
    QVERIFY(!pdf_has_unsaved_changes(ctx, doc.doc()));
}

QUILLO_TEST_MAIN(TestWidgetInfo)
#include "tst_widget_info.moc"
