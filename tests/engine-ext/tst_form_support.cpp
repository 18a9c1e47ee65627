/*
 * Tests the C helpers that read and change PDF forms: finding and counting widgets, registering
 * fields, storing and judging scripts, filling list boxes, naming annotations, and the small text
 * conversions beside them. A Python script run once at the start writes a sample form, and most
 * form tests open that file afresh, so changes made in memory by one do not reach the next. Edits
 * are checked through the engine's own objects. Where the written file matters, it is saved under
 * another name and handed to outside tools, and list box rows are also judged by the colours of a
 * rendered page. The text conversions need at most the shared base context and no document.
 */
#include "pdfcheck.h"
#include "quillotest.h"

#include "ky_form_fill.h"
#include "rv_acroform.h"
#include "rv_form_script.h"
#include "rv_form_support.h"
#include "ky_context.h"

#include <QImage>
#include <QJsonObject>
#include <QTemporaryDir>

using PdfCheck::EngineDoc;

namespace {

// A page with a list box "form.colours" (options a, b, c; parent field "form"),
// a text field "name" and two annotations named fitz-x0 and fitz-x1. Multi-select
// is on, so that one widget can hold two selected rows.
const char *const kFormScript = R"PY(
import sys, json, pikepdf
from pikepdf import Name, Dictionary, Array, String
pdf = pikepdf.new()
pdf.add_blank_page(page_size=(595, 842))
page = pdf.pages[0]
helv = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica, Encoding=Name.WinAnsiEncoding))
parent = pdf.make_indirect(Dictionary(T=String('form')))
lb = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Widget, FT=Name.Ch, T=String('colours'), Ff=2097152,
    Opt=Array([String('a'), String('b'), String('c')]), Rect=Array([100, 600, 250, 660]), Parent=parent,
    DA=String('/Helv 12 Tf 0 g'), MK=Dictionary(BC=Array([0, 0, 0]), BG=Array([1, 1, 1])), F=4, P=page.obj))
parent.Kids = Array([lb])
tx = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Widget, FT=Name.Tx, T=String('name'),
    Rect=Array([100, 500, 250, 520]), DA=String('/Helv 10 Tf 0 g'), F=4, P=page.obj))
n0 = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Square, Rect=Array([10, 10, 20, 20]), NM=String('fitz-x0')))
n1 = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Square, Rect=Array([30, 10, 40, 20]), NM=String('fitz-x1')))
page.obj.Annots = Array([lb, tx, n0, n1])
pdf.Root.AcroForm = Dictionary(Fields=Array([parent, tx]), DR=Dictionary(Font=Dictionary(Helv=helv)), DA=String('/Helv 0 Tf 0 g'))
pdf.save(sys.argv[1])
saved = pikepdf.open(sys.argv[1])
numbers = {str(a.T): a.objgen[0] for a in saved.pages[0].Annots if '/T' in a}
print(json.dumps({'listbox': numbers['colours'], 'text': numbers['name']}))
)PY";

// Returns the decoded bytes of a stream object. The caller keeps its reference to the stream.
QByteArray streamBytes(fz_context *ctx, pdf_obj *stream)
{
    fz_buffer *buffer = pdf_load_stream(ctx, stream);
    unsigned char *data;
    const size_t length = fz_buffer_storage(ctx, buffer, &data);
    // The storage belongs to the buffer, so the bytes are copied out before the buffer is dropped.
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(length));
    fz_drop_buffer(ctx, buffer);
    return bytes;
}

} // namespace

// Qt Test runs initTestCase first, then the other slots. A slot ending in _data supplies the rows
// for the slot of the same name, which runs once per row and reads its columns with QFETCH.
class TestFormSupport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rgbText_data();
    void rgbText();
    void fieldIsRegisteredOnce();
    void widgetsAreCountedAndFound();
    void aFieldListedUnderManyFieldsIsWalkedOnce_data();
    void aFieldListedUnderManyFieldsIsWalkedOnce();
    void aWidgetNoFieldListsHasItsScriptsChecked_data();
    void aWidgetNoFieldListsHasItsScriptsChecked();
    void aFieldThatIsItsOwnKidIsNotFilled();
    void utf16_data();
    void utf16();
    void scriptActions();
    void uniqueAnnotationName();
    void listBoxRows_data();
    void listBoxRows();
    void splitString_data();
    void splitString();

private:
    QString m_form;
    // Object numbers inside m_form, known only once the script has saved the file. Zero means not
    // found, as object 0 is never a usable object in a PDF.
    int m_listBox = 0;
    int m_textField = 0;
    // Holds the sample form and the files the tests save. The directory is removed together with
    // the test object.
    QTemporaryDir m_dir;
};

void TestFormSupport::initTestCase()
{
    m_form = m_dir.filePath(QStringLiteral("form.pdf"));
    // The script saves to the path it is given, then reopens the file to read the object numbers,
    // since saving may number the objects anew. It prints them as JSON keyed by "listbox" and
    // "text".
    const QJsonObject numbers = PdfCheck::pikepdf(QString::fromLatin1(kFormScript), m_form).toObject();
    m_listBox = numbers.value(QStringLiteral("listbox")).toInt();
    m_textField = numbers.value(QStringLiteral("text")).toInt();
    // A key missing from the JSON converts to 0, so a script that failed stops the run here and
    // not in some later lookup.
    QVERIFY(m_listBox > 0 && m_textField > 0);
}

void TestFormSupport::rgbText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("isNull");
    QTest::addColumn<int>("parsed");
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("green");
    QTest::addColumn<int>("blue");
    QTest::newRow("red") << QByteArray("255,0,0") << false << 1 << 255 << 0 << 0;
    QTest::newRow("spaces") << QByteArray(" 10, 20 ,30 ") << false << 1 << 10 << 20 << 30;
    QTest::newRow("unreadable part") << QByteArray("x,2,3") << false << 1 << 0 << 2 << 3;
    QTest::newRow("empty part") << QByteArray(",2,3") << false << 1 << 0 << 2 << 3;
    // Numbers outside 0 to 255 are clamped, not refused: 300 becomes 255 and -4 becomes 0.
    QTest::newRow("out of range") << QByteArray("300,-4,7") << false << 1 << 255 << 0 << 7;
    // Anything but three parts is refused, and the -1 columns say that the outputs must then be
    // left untouched.
    QTest::newRow("two parts") << QByteArray("1,2") << false << 0 << -1 << -1 << -1;
    QTest::newRow("four parts") << QByteArray("1,2,3,4") << false << 0 << -1 << -1 << -1;
    QTest::newRow("empty") << QByteArray("") << false << 0 << -1 << -1 << -1;
    // A null QByteArray still hands out a pointer to an empty string, so a separate flag is needed
    // to test a real null pointer.
    QTest::newRow("none") << QByteArray() << true << 0 << -1 << -1 << -1;
}

void TestFormSupport::rgbText()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, isNull);
    QFETCH(int, parsed);
    QFETCH(int, red);
    QFETCH(int, green);
    QFETCH(int, blue);
    // The outputs start at a value no parsed colour can have, so a write made in spite of a
    // refusal shows up.
    int r = -1, g = -1, b = -1;
    QCOMPARE(rv_parse_rgb_text(isNull ? nullptr : text.constData(), &r, &g, &b), parsed);
    QCOMPARE(r, red);
    QCOMPARE(g, green);
    QCOMPARE(b, blue);
}

void TestFormSupport::fieldIsRegisteredOnce()
{
    const QString path = m_dir.filePath(QStringLiteral("bare.pdf"));
    QVERIFY(PdfCheck::makePage(path, "BT ET\n"));
    EngineDoc doc(path);
    fz_context *ctx = doc.ctx();
    // Makes sure the page starts without a form, so that the first registration has to create both
    // the form dictionary and its field list.
    QVERIFY(!pdf_dict_getp(ctx, pdf_trailer(ctx, doc.doc()), "Root/AcroForm"));
    pdf_obj *field = pdf_new_dict(ctx, doc.doc(), 2);
    pdf_dict_put_text_string(ctx, field, PDF_NAME(T), "first");
    pdf_obj *ref = rv_add_to_acroform_fields(ctx, doc.doc(), field);
    // The test gives up its own reference to the dictionary; from here on the field is reached
    // through the returned reference, which the caller must drop.
    pdf_drop_obj(ctx, field);
    QVERIFY(pdf_is_indirect(ctx, ref));
    pdf_obj *fields = pdf_dict_getp(ctx, pdf_trailer(ctx, doc.doc()), "Root/AcroForm/Fields");
    QCOMPARE(pdf_array_len(ctx, fields), 1);
    QCOMPARE(pdf_to_num(ctx, pdf_array_get(ctx, fields, 0)), pdf_to_num(ctx, ref));
    QCOMPARE(QByteArray(pdf_dict_get_text_string(ctx, ref, PDF_NAME(T))), QByteArray("first"));

    field = pdf_new_dict(ctx, doc.doc(), 2);
    pdf_obj *second = rv_add_to_acroform_fields(ctx, doc.doc(), field);
    pdf_drop_obj(ctx, field);
    // The list is read through the pointer fetched before the second call, so the new field must
    // have been appended to the existing array and not to a replacement.
    QCOMPARE(pdf_array_len(ctx, fields), 2);
    QVERIFY(pdf_to_num(ctx, second) != pdf_to_num(ctx, ref));
    pdf_drop_obj(ctx, second);
    pdf_drop_obj(ctx, ref);

    const QString out = path + QStringLiteral(".out.pdf");
    QVERIFY(doc.save(out));
    QVERIFY(PdfCheck::qpdfClean(out));
}

void TestFormSupport::widgetsAreCountedAndFound()
{
    EngineDoc doc(m_form);
    fz_context *ctx = doc.ctx();
    // The list box, found below its parent field, and the text field. The parent has no widget
    // subtype, and the two squares are annotations but not form widgets.
    QCOMPARE(rv_count_form_widgets(ctx, doc.doc()), 2);

    pdf_page *page = pdf_load_page(ctx, doc.doc(), 0);
    // The full name joins the parent's name and the field's own with a dot: "form" and "colours".
    // The widget returned is the caller's to drop.
    pdf_annot *widget = rv_find_widget_by_name(ctx, page, "form.colours");
    QVERIFY(widget);
    QCOMPARE(pdf_to_num(ctx, pdf_annot_obj(ctx, widget)), m_listBox);
    // The script writes no language into the form, so this value is not read from the file.
    QCOMPARE(pdf_annot_language(ctx, widget), FZ_LANG_zh_Hans);
    pdf_drop_annot(ctx, widget);
    QVERIFY(!rv_find_widget_by_name(ctx, page, "colours")); // the full name is needed
    QVERIFY(!rv_find_widget_by_name(ctx, page, "nothing"));
    widget = rv_find_widget_by_xref(ctx, page, m_textField);
    QVERIFY(widget);
    pdf_drop_annot(ctx, widget);
    fz_drop_page(ctx, (fz_page *)page);

    // A field tree that loops back on itself is counted without hanging.
    pdf_obj *parent = pdf_array_get(ctx, pdf_dict_getp(ctx, pdf_trailer(ctx, doc.doc()), "Root/AcroForm/Fields"), 0);
    // The parent now stands in its own Kids, after the list box. The expected count stays at 2
    // because a field already visited must not be entered again.
    pdf_array_push(ctx, pdf_dict_get(ctx, parent, PDF_NAME(Kids)), parent);
    QCOMPARE(rv_count_form_widgets(ctx, doc.doc()), 2);
}

void TestFormSupport::aFieldListedUnderManyFieldsIsWalkedOnce_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("plain");
    // One script of each verdict: the walk has to reach the action at the bottom as well as finish
    // quickly, since stopping early would report the endless loop as plain.
    QTest::newRow("plain") << QByteArray("AFNumber_Format(2, 0, 0, 0, \"\", true);") << 1;
    QTest::newRow("not plain") << QByteArray("while (true) {}") << 0;
}

// A damaged form whose fields each list their one kid twice, 30 levels down:
// every walk of the tree that follows each listing doubles at each level.
void TestFormSupport::aFieldListedUnderManyFieldsIsWalkedOnce()
{
    QFETCH(QByteArray, script);
    QFETCH(int, plain);
    EngineDoc doc(m_form);
    fz_context *ctx = doc.ctx();
    pdf_document *pdf = doc.doc();
    // The innermost object is the only widget here and carries the script as its format action,
    // under AA/F.
    pdf_obj *kid = pdf_add_new_dict(ctx, pdf, 4);
    pdf_dict_put(ctx, kid, PDF_NAME(Type), PDF_NAME(Annot));
    pdf_dict_put(ctx, kid, PDF_NAME(Subtype), PDF_NAME(Widget));
    pdf_obj *format = pdf_dict_put_dict(ctx, pdf_dict_put_dict(ctx, kid, PDF_NAME(AA), 1), PDF_NAME(F), 2);
    pdf_dict_put(ctx, format, PDF_NAME(S), PDF_NAME(JavaScript));
    pdf_dict_put_string(ctx, format, PDF_NAME(JS), script.constData(), size_t(script.size()));
    // Each round wraps the last object in a new field that lists it twice. After 30 rounds there
    // are 2 to the power of 30 paths to the one widget, over a thousand million, so a walk without
    // a record of visited objects would not end in useful time.
    for (int level = 0; level < 30; ++level) {
        pdf_obj *field = pdf_add_new_dict(ctx, pdf, 2);
        pdf_obj *kids = pdf_dict_put_array(ctx, field, PDF_NAME(Kids), 2);
        pdf_array_push(ctx, kids, kid);
        pdf_array_push(ctx, kids, kid);
        // The array holds references of its own, so this one can go before the variable moves up
        // to the new field.
        pdf_drop_obj(ctx, kid);
        kid = field;
    }
    // Only the outermost field is listed in the form; the others are reached through Kids.
    pdf_array_push(ctx, pdf_dict_getp(ctx, pdf_trailer(ctx, pdf), "Root/AcroForm/Fields"), kid);
    pdf_drop_obj(ctx, kid);

    QCOMPARE(rv_count_form_widgets(ctx, pdf), 3); // the list box, the text field and the one kid
    QCOMPARE(ky_form_scripts_are_plain(ctx, pdf, nullptr, 0), plain);
}

void TestFormSupport::aWidgetNoFieldListsHasItsScriptsChecked_data()
{
    QTest::addColumn<QByteArray>("holder"); // whose keystroke script it is
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("plain");
    const QByteArray endless("while (true) {}");
    const QByteArray format("AFNumber_Keystroke(2, 0, 0, 0, \"\", true);");
    QTest::newRow("the widget's own") << QByteArray("widget") << endless << 0;
    QTest::newRow("its parent's") << QByteArray("parent") << endless << 0;
    QTest::newRow("a calculated field's") << QByteArray("calculated") << endless << 0;
    QTest::newRow("plain, the widget's own") << QByteArray("widget") << format << 1;
    QTest::newRow("plain, its parent's") << QByteArray("parent") << format << 1;
}

// The engine runs a widget's actions, and those of its parents, whether or not
// the form's field list holds them; the calculated fields' scripts run on each
// change.
void TestFormSupport::aWidgetNoFieldListsHasItsScriptsChecked()
{
    QFETCH(QByteArray, holder);
    QFETCH(QByteArray, script);
    QFETCH(int, plain);
    EngineDoc doc(m_form);
    fz_context *ctx = doc.ctx();
    pdf_document *pdf = doc.doc();
    // The sample form has no scripts and counts as plain, so a different answer at the end can
    // only come from what is added below.
    QCOMPARE(ky_form_scripts_are_plain(ctx, pdf, nullptr, 0), 1);

    pdf_obj *parent = pdf_add_new_dict(ctx, pdf, 2);
    pdf_obj *widget = pdf_add_new_dict(ctx, pdf, 4);
    pdf_dict_put(ctx, widget, PDF_NAME(Type), PDF_NAME(Annot));
    pdf_dict_put(ctx, widget, PDF_NAME(Subtype), PDF_NAME(Widget));
    pdf_dict_put(ctx, widget, PDF_NAME(Parent), parent);
    // The parent gets no Kids entry, so walking down from a field cannot lead to the widget. The
    // only link between them is the widget's Parent.
    pdf_dict_put_text_string(ctx, parent, PDF_NAME(T), "hidden");
    pdf_dict_put(ctx, parent, PDF_NAME(FT), PDF_NAME(Tx));
    pdf_obj *acroForm = pdf_dict_getp(ctx, pdf_trailer(ctx, pdf), "Root/AcroForm");
    // Each holder leaves one route to the script. A calculated field is listed in the calculation
    // order CO and its widget is put on no page; otherwise the widget is among the page's
    // annotations and the parent is found by climbing from it. None of them is added to Fields.
    if (holder == "calculated") {
        pdf_dict_puts_drop(ctx, acroForm, "CO", pdf_new_array(ctx, pdf, 1));
        pdf_array_push(ctx, pdf_dict_gets(ctx, acroForm, "CO"), parent);
    } else
        pdf_array_push(ctx, pdf_dict_get(ctx, pdf_lookup_page_obj(ctx, pdf, 0), PDF_NAME(Annots)), widget);
    // The widget holds the action itself only in the "widget" rows; in the others the parent does.
    // Calculation scripts sit under C, keystroke scripts under K.
    pdf_obj *action = pdf_dict_put_dict(ctx, pdf_dict_put_dict(ctx, holder == "widget" ? widget : parent,
                                                               PDF_NAME(AA), 1),
                                        holder == "calculated" ? PDF_NAME(C) : PDF_NAME(K), 2);
    pdf_dict_put(ctx, action, PDF_NAME(S), PDF_NAME(JavaScript));
    pdf_dict_put_string(ctx, action, PDF_NAME(JS), script.constData(), size_t(script.size()));
    pdf_drop_obj(ctx, widget);
    pdf_drop_obj(ctx, parent);

    QCOMPARE(ky_form_scripts_are_plain(ctx, pdf, nullptr, 0), plain);
}

// A damaged form whose text field lists itself among its kids: the engine
// would mark the kids changed round and round until the stack ends.
void TestFormSupport::aFieldThatIsItsOwnKidIsNotFilled()
{
    EngineDoc doc(m_form);
    fz_context *ctx = doc.ctx();
    pdf_document *pdf = doc.doc();
    pdf_obj *field = pdf_load_object(ctx, pdf, m_textField);
    pdf_array_push(ctx, pdf_dict_put_array(ctx, field, PDF_NAME(Kids), 1), field);
    pdf_drop_obj(ctx, field);

    // The refusal must come back as -1 before any value is written, since changing the value is
    // what sets off the marking of kids.
    QCOMPARE(rv_set_text_value_by_xref(ctx, pdf, 0, m_textField, "typed"), -1);
    pdf_page *page = pdf_load_page(ctx, pdf, 0);
    pdf_annot *widget = rv_find_widget_by_xref(ctx, page, m_textField);
    QVERIFY(widget);
    // These two calls take a widget already found, not an object number, so they have to notice
    // the loop for themselves.
    QCOMPARE(ky_form_set_text_value(ctx, widget, "typed"), -1);
    QCOMPARE(ky_form_restore_text_value(ctx, pdf, widget, "typed"), -1);
    pdf_drop_annot(ctx, widget);
    fz_drop_page(ctx, (fz_page *)page);
}

void TestFormSupport::utf16_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("ascii") << QByteArray("ab") << QByteArray::fromHex("feff00610062");
    // Two bytes become U+00E9 and three become U+8EAB, each one UTF-16 unit after the byte-order
    // mark.
    QTest::newRow("two and three bytes") << QByteArray("\xC3\xA9\xE8\xBA\xAB") << QByteArray::fromHex("feff00e98eab");
    // The character is U+1F600. Less 0x10000 that leaves 0xF600, whose upper ten bits give d83d
    // and lower ten bits de00.
    QTest::newRow("outside the basic plane") << QByteArray("\xF0\x9F\x98\x80") << QByteArray::fromHex("feffd83dde00");
    // The literal is split because a hex escape takes in every hex digit after it, and b is one. A
    // continuation byte on its own and a byte that UTF-8 never uses are dropped without a
    // replacement character.
    QTest::newRow("stray bytes skipped") << QByteArray("a\x80\xFF" "b") << QByteArray::fromHex("feff00610062");
    QTest::newRow("empty") << QByteArray("") << QByteArray::fromHex("feff");
}

void TestFormSupport::utf16()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    // No document is opened here, so the shared context has to be set up by hand before it is
    // used.
    initBaseContext();
    fz_context *ctx = baseContext();
    fz_buffer *buffer = rv_utf8_to_utf16be_bom(ctx, text.constData());
    QVERIFY(buffer);
    unsigned char *data;
    const size_t length = fz_buffer_storage(ctx, buffer, &data);
    // Compared by length, as UTF-16 text is full of zero bytes that would end a C string early.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(data), qsizetype(length)), expected);
    fz_drop_buffer(ctx, buffer);
}

void TestFormSupport::scriptActions()
{
    EngineDoc doc(m_form);
    fz_context *ctx = doc.ctx();
    pdf_obj *field = pdf_new_indirect(ctx, doc.doc(), m_textField, 0);

    // A format action under AA/F, stored as UTF-16 with the byte-order mark.
    QCOMPARE(rv_put_js_action(ctx, field, PDF_NAME(AA), PDF_NAME(F), "ab"), 0);
    pdf_obj *action = pdf_dict_getp(ctx, field, "AA/F");
    QVERIFY(pdf_is_indirect(ctx, action));
    QCOMPARE(pdf_name_eq(ctx, pdf_dict_get(ctx, action, PDF_NAME(S)), PDF_NAME(JavaScript)), 1);
    QCOMPARE(streamBytes(ctx, pdf_dict_get(ctx, action, PDF_NAME(JS))), QByteArray::fromHex("feff00610062"));
    pdf_obj *text = rv_get_js_action_text(ctx, action);
    // Only the mark comes back: the stream holds fe ff 00 61 00 62, and the text read ends at the
    // first zero byte.
    QCOMPARE(QByteArray(pdf_to_str_buf(ctx, text), int(pdf_to_str_len(ctx, text))), QByteArray("\xFE\xFF"));
    pdf_drop_obj(ctx, text);

    // Written again: the stored stream never equals a script, so a new action.
    const int first = pdf_to_num(ctx, action);
    QCOMPARE(rv_put_js_action(ctx, field, PDF_NAME(AA), PDF_NAME(F), "ab"), 0);
    QVERIFY(pdf_to_num(ctx, pdf_dict_getp(ctx, field, "AA/F")) != first);

    // An action whose /JS is an equal string is left in place.
    pdf_obj *plain = pdf_add_new_dict(ctx, doc.doc(), 2);
    pdf_dict_put(ctx, plain, PDF_NAME(S), PDF_NAME(JavaScript));
    pdf_dict_put_text_string(ctx, plain, PDF_NAME(JS), "app.alert(1);");
    pdf_dict_put(ctx, field, PDF_NAME(A), plain);
    // With no second key the action is stored directly under A, not in a dictionary below it. The
    // script equals the stored string, so the object number must not change.
    QCOMPARE(rv_put_js_action(ctx, field, PDF_NAME(A), nullptr, "app.alert(1);"), 0);
    QCOMPARE(pdf_to_num(ctx, pdf_dict_get(ctx, field, PDF_NAME(A))), pdf_to_num(ctx, plain));
    QCOMPARE(rv_put_js_action(ctx, field, PDF_NAME(A), nullptr, "app.alert(2);"), 0);
    QVERIFY(pdf_to_num(ctx, pdf_dict_get(ctx, field, PDF_NAME(A))) != pdf_to_num(ctx, plain));
    pdf_drop_obj(ctx, plain);

    // Removing: with a second key only that entry goes.
    pdf_dict_putp_drop(ctx, field, "AA/K", pdf_new_int(ctx, 1));
    QCOMPARE(rv_put_js_action(ctx, field, PDF_NAME(AA), PDF_NAME(F), nullptr), 0);
    QVERIFY(!pdf_dict_getp(ctx, field, "AA/F"));
    QVERIFY(pdf_dict_getp(ctx, field, "AA/K"));
    QCOMPARE(rv_put_js_action(ctx, field, PDF_NAME(A), nullptr, nullptr), 0);
    QVERIFY(!pdf_dict_get(ctx, field, PDF_NAME(A)));

    // Something that is not a script action reads as none.
    pdf_obj *uri = pdf_new_dict(ctx, doc.doc(), 1);
    pdf_dict_put(ctx, uri, PDF_NAME(S), PDF_NAME(URI));
    QVERIFY(!rv_get_js_action_text(ctx, uri));
    pdf_drop_obj(ctx, uri);
    pdf_drop_obj(ctx, field);

    const QString out = m_dir.filePath(QStringLiteral("scripts.pdf"));
    QVERIFY(doc.save(out));
    QVERIFY(PdfCheck::qpdfClean(out));
}

void TestFormSupport::uniqueAnnotationName()
{
    EngineDoc doc(m_form);
    fz_context *ctx = doc.ctx();
    pdf_page *page = pdf_load_page(ctx, doc.doc(), 0);
    pdf_obj *ids = rv_collect_annot_ids(ctx, page);
    // Only the two squares carry a name; the widgets on the same page have none and are not
    // collected.
    QCOMPARE(pdf_array_len(ctx, ids), 2);
    pdf_drop_obj(ctx, ids);
    pdf_obj *nm = pdf_new_name(ctx, "NM");
    pdf_annot *annot = pdf_create_annot(ctx, page, PDF_ANNOT_SQUARE);
    // The number after the stem is the first one free on the page: x0 and x1 are taken, so this
    // becomes x2. The stem y has no names yet and starts at 0.
    QCOMPARE(rv_add_annot_unique_id(ctx, annot, "x"), 0);
    QCOMPARE(QByteArray(pdf_dict_get_text_string(ctx, pdf_annot_obj(ctx, annot), nm)),
             QByteArray("fitz-x2"));
    pdf_annot *other = pdf_create_annot(ctx, page, PDF_ANNOT_SQUARE);
    QCOMPARE(rv_add_annot_unique_id(ctx, other, "y"), 0);
    QCOMPARE(QByteArray(pdf_dict_get_text_string(ctx, pdf_annot_obj(ctx, other), nm)),
             QByteArray("fitz-y0"));
    pdf_drop_annot(ctx, other);
    pdf_drop_annot(ctx, annot);
    pdf_drop_obj(ctx, nm);
    fz_drop_page(ctx, (fz_page *)page);
}

void TestFormSupport::listBoxRows_data()
{
    QTest::addColumn<QStringList>("values");
    // Rows are counted from 1, in the order of the options a, b, c.
    QTest::addColumn<QList<int>>("rows");
    QTest::newRow("second row") << QStringList{ QStringLiteral("b") } << QList<int>{ 2 };
    QTest::newRow("two rows") << QStringList{ QStringLiteral("a"), QStringLiteral("c") } << QList<int>{ 1, 3 };
    QTest::newRow("no selection") << QStringList() << QList<int>();
    // An unknown value is still accepted by the call, which returns 1, but highlights nothing.
    QTest::newRow("value not among the options") << QStringList{ QStringLiteral("zz") } << QList<int>();
}

// The selected rows are filled behind their text; checked on the page as
// poppler draws the appearance stream.
void TestFormSupport::listBoxRows()
{
    QFETCH(QStringList, values);
    QFETCH(QList<int>, rows);
    // Each data row saves under its own name, "two rows" as list-two-rows.pdf, so no result
    // overwrites another.
    const QString out = m_dir.filePath(QStringLiteral("list-%1.pdf").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'))));
    {
        // The inner block closes the document before the outside tools read the saved file.
        EngineDoc doc(m_form);
        fz_context *ctx = doc.ctx();
        QList<QByteArray> bytes;
        QList<const char *> pointers;
        for (const QString &v : values) {
            // The byte arrays must outlive the calls below, which take bare pointers. The list may
            // move its elements as it grows, but the characters they point to stay where they are.
            bytes << v.toUtf8();
            pointers << bytes.last().constData();
        }
        // One value goes through the call by name, none or several through the call by object
        // number, so the rows cover both ways in.
        if (values.size() == 1)
            QCOMPARE(rv_choice_set_value_by_name(ctx, doc.doc(), 0, "form.colours", pointers.first()), 1);
        else
            QCOMPARE(rv_choice_set_values_by_xref(ctx, doc.doc(), 0, m_listBox, pointers.constData(), int(pointers.size())), 1);
        pdf_obj *widget = pdf_new_indirect(ctx, doc.doc(), m_listBox, 0);
        const QByteArray stream = streamBytes(ctx, pdf_dict_getp(ctx, widget, "AP/N"));
        pdf_drop_obj(ctx, widget);
        // The highlight colour may be set only when a row is selected. The background rectangle
        // counted next comes from the BG colour that the script gives the list box.
        QCOMPARE(stream.contains("0.600006 0.756866 0.854904 rg\n"), !rows.isEmpty());
        QCOMPARE(stream.count(" re\nf\n"), 1 + rows.size()); // the background, then the rows
        QVERIFY(doc.save(out));
    }
    QVERIFY(PdfCheck::qpdfClean(out));
    const QString render = out + QStringLiteral(".png");
    // At 72 dots per inch one pixel is one point, so page coordinates can be used as pixels once y
    // is counted from the top. The ending is cut off the name because pdftoppm adds .png itself.
    QCOMPARE(QuilloTest::run(QStringLiteral("pdftoppm"), { QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                                                          QStringLiteral("-singlefile"), out, render.chopped(4) }),
             0);
    const QImage page(render);
    QVERIFY(!page.isNull());
    // Rows are 13.392 points apart from the top of the inner box (842 - 660 + 2).
    for (int row = 1; row <= 3; ++row) {
        // Samples two pixels below the middle of each row: 192, 206 and 219 for rows 1 to 3.
        const int y = int(184 + (row - 0.5) * 13.392 + 2);
        const QColor c = page.pixelColor(240, y); // right of the text
        // The highlight is about 153, 193, 218 in red, green and blue. White has enough blue but
        // too much red, so it does not pass.
        const bool blue = c.blue() > 200 && c.red() < 180;
        // Checked both ways: a selected row must be blue and an unselected one must not be.
        QVERIFY2(blue == rows.contains(row), qPrintable(QStringLiteral("row %1: %2").arg(row).arg(c.name())));
    }
}

void TestFormSupport::splitString_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("pieces");
    QTest::newRow("lines") << QByteArray("a\nb\nc") << QStringList{ "a", "b", "c" };
    // The delimiter ends a piece instead of standing between two, so a last one adds no empty
    // piece. By the same rule empty text gives no pieces and a lone delimiter gives one empty
    // piece.
    QTest::newRow("trailing delimiter") << QByteArray("a\nb\n") << QStringList{ "a", "b" };
    QTest::newRow("empty piece") << QByteArray("a\n\nb") << QStringList{ "a", "", "b" };
    QTest::newRow("empty text") << QByteArray("") << QStringList();
    QTest::newRow("only a delimiter") << QByteArray("\n") << QStringList{ "" };
}

void TestFormSupport::splitString()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, pieces);
    initBaseContext();
    char **out = nullptr;
    const int count = rv_split_string(baseContext(), text.constData(), '\n', &out);
    QStringList got;
    for (int i = 0; i < count; ++i)
        got << QString::fromUtf8(out[i]);
    // The pieces are copied into QStrings first and freed before the comparison, because a failing
    // QCOMPARE returns at once and would skip the release.
    rv_free_split(baseContext(), out, count);
    QCOMPARE(got, pieces);
}

QUILLO_TEST_MAIN(TestFormSupport)
#include "tst_form_support.moc"
