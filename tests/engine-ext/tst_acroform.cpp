/*
 * Exercises the form-field functions of the engine extension on small PDFs and judges the result
 * by reading the saved file back. A typical test opens a source through EngineDoc, calls a writer
 * that returns the widget's object number, saves to a file of its own, and looks that number up in
 * the JSON that a pikepdf script prints. The tests therefore depend on a save keeping object
 * numbers, and a change has to be saved before it can be checked. The sources are made once by the
 * initial slot, which Qt Test runs first, and are left unmodified because results go to other
 * names in the shared temporary directory. Slots ending in _data supply the rows for the test of
 * the same name.
 */
#include "formdrawings.h"
#include "formfixtures.h"
#include "outsidetools.h"
#include "pdfcheck.h"
#include "quillotest.h"

#include "rv_acroform.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>

using PdfCheck::EngineDoc;

namespace {

// Field entries of every widget and group of a file, by object number: T, FT, Ff,
// AS, V, on-states, Opt, Kids, Parent, Lock, Lang, MK/R, Rotate; and SigFlags.
const char *const kFieldsScript = R"PY(
import sys, json, pikepdf
pdf = pikepdf.open(sys.argv[1])
def value(v):
    if isinstance(v, pikepdf.Array):
        return [float(x) for x in v]
    if isinstance(v, pikepdf.Name):
        return str(v)
    try:
        return int(v)
    except Exception:
        return str(v)
def script(js):
    raw = js.read_bytes() if isinstance(js, pikepdf.Stream) else bytes(js)
    return raw[2:].decode('utf-16-be') if raw[:2] == b'\xfe\xff' else raw.decode('latin-1')
def entry(o):
    d = {}
    for key in ('/T', '/FT', '/V', '/AS', '/Lang', '/TU', '/MaxLen', '/Q', '/DA'):
        if key in o:
            d[key[1:]] = str(o[key])
    for key in ('/Ff', '/F', '/Rotate'):
        if key in o:
            d[key[1:]] = int(o[key])
    d['Lock'] = '/Lock' in o
    if '/MK' in o:
        d['MK'] = {k[1:]: value(v) for k, v in o.MK.items()}
    if '/AP' in o and '/N' in o.AP and not isinstance(o.AP.N, pikepdf.Stream):
        d['states'] = sorted(k[1:] for k in o.AP.N.keys())
    if '/Opt' in o:
        d['Opt'] = [str(x) for x in o.Opt]
    if '/Kids' in o:
        d['Kids'] = [k.objgen[0] for k in o.Kids]
    if '/Parent' in o:
        d['Parent'] = o.Parent.objgen[0]
    if '/A' in o and '/JS' in o.A:
        d['A'] = script(o.A.JS)
    if '/AA' in o and '/F' in o.AA:
        d['format'] = script(o.AA.F.JS)
    return d
out = {'objects': {}, 'fields': [], 'annots': {}}
form = pdf.Root.get('/AcroForm')
out['hasForm'] = form is not None
if form is not None:
    out['SigFlags'] = int(form.SigFlags) if '/SigFlags' in form else None
    out['fields'] = [f.objgen[0] for f in form.get('/Fields', [])]
    for f in form.get('/Fields', []):
        out['objects'][str(f.objgen[0])] = entry(f)
for i, page in enumerate(pdf.pages):
    out['annots'][str(i)] = '/Annots' in page.obj
    for a in page.obj.get('/Annots', []):
        out['objects'][str(a.objgen[0])] = entry(a)
print(json.dumps(out))
)PY";

// Gives the engine's C functions their char pointers. The returned array is a temporary that lives
// until the end of the full expression, so utf8(x).constData() is valid as an argument of a call
// but must not be stored in a pointer for later use.
QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

// A page with the text fields "form.a" and "form.b", kids of the field "form".
const char *const kNestedScript = R"PY(
import sys, json, pikepdf
from pikepdf import Name, Dictionary, Array, String
pdf = pikepdf.new()
pdf.add_blank_page(page_size=(595, 842))
page = pdf.pages[0]
parent = pdf.make_indirect(Dictionary(T=String('form'), FT=Name.Tx))
kids = [pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Widget, T=String(n), Parent=parent, P=page.obj,
                                     Rect=Array([100, 700 - 40 * i, 300, 720 - 40 * i]), DA=String('/Helv 10 Tf 0 g')))
        for i, n in enumerate(['a', 'b'])]
parent.Kids = Array(kids)
page.obj.Annots = Array(kids)
pdf.Root.AcroForm = Dictionary(Fields=Array([parent]), DA=String('/Helv 0 Tf 0 g'))
pdf.save(sys.argv[1])
saved = pikepdf.open(sys.argv[1])
form = saved.Root.AcroForm.Fields[0]
print(json.dumps({'parent': form.objgen[0], 'a': form.Kids[0].objgen[0], 'b': form.Kids[1].objgen[0]}))
)PY";

// A radio group "g" whose buttons have the on-states On and Two and no /Opt.
const char *const kGroupWithoutOptScript = R"PY(
import sys, json, pikepdf
from pikepdf import Name, Dictionary, Array, String
pdf = pikepdf.new()
pdf.add_blank_page(page_size=(595, 842))
page = pdf.pages[0]
group = pdf.make_indirect(Dictionary(FT=Name.Btn, Ff=49152, T=String('g'), V=Name('/Two')))
def button(state, x, on):
    return pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Widget, Parent=group, P=page.obj,
        Rect=Array([x, 700, x + 16, 716]), AS=Name('/' + state) if on else Name.Off,
        AP=Dictionary(N=Dictionary(Off=pdf.make_stream(b''), **{state: pdf.make_stream(b'0 g 0 0 16 16 re f')}))))
kids = [button('On', 100, False), button('Two', 140, True)]
group.Kids = Array(kids)
page.obj.Annots = Array(kids)
pdf.Root.AcroForm = Dictionary(Fields=Array([group]))
pdf.save(sys.argv[1])
saved = pikepdf.open(sys.argv[1])
form = saved.Root.AcroForm.Fields[0]
print(json.dumps({'group': form.objgen[0], 'a': form.Kids[0].objgen[0], 'b': form.Kids[1].objgen[0]}))
)PY";

// A group of two buttons drawn for one on-state name, /Yes, both off; the test
// puts the field's flags in place of FLAGS.
const char *const kSharedStateScript = R"PY(
import sys, json, pikepdf
from pikepdf import Name, Dictionary, Array, String
pdf = pikepdf.new()
pdf.add_blank_page(page_size=(595, 842))
page = pdf.pages[0]
group = pdf.make_indirect(Dictionary(FT=Name.Btn, Ff=FLAGS, T=String('g'), V=Name.Off))
def button(x):
    return pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Widget, Parent=group, P=page.obj,
        Rect=Array([x, 700, x + 16, 716]), AS=Name.Off,
        AP=Dictionary(N=Dictionary(Off=pdf.make_stream(b''), Yes=pdf.make_stream(b'0 g 0 0 16 16 re f')))))
kids = [button(100), button(140)]
group.Kids = Array(kids)
page.obj.Annots = Array(kids)
pdf.Root.AcroForm = Dictionary(Fields=Array([group]))
pdf.save(sys.argv[1])
saved = pikepdf.open(sys.argv[1])
form = saved.Root.AcroForm.Fields[0]
print(json.dumps({'a': form.Kids[0].objgen[0], 'b': form.Kids[1].objgen[0]}))
)PY";

} // namespace

// Writing form fields of every kind, checked with qpdf, pikepdf and poppler.
class TestAcroForm : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds the private slots by name and runs them in the order declared here. A slot
    // called something_data fills the table for the slot something, which then runs once for each
    // row, so the two names have to be changed together.
    void initTestCase();
    void typeCodes_data();
    void typeCodes();
    void allFieldKinds();
    void radioButtonsExcludeEachOther();
    void numberFieldIsFormattedByTheEngine();
    void formatScripts_data();
    void formatScripts();
    void newFieldsNeverTakeOverOldOnes();
    void textFieldSettingsAreWrittenAndCleared();
    void radioGroupsKeepExportTextsInKidOrder();
    void deletedRadioButtonTakesItsExportText();
    void unisonGroupKeepsItsStatesWhenAButtonGoes_data();
    void unisonGroupKeepsItsStatesWhenAButtonGoes();
    void deletingEveryFieldLeavesNoForm();
    void signatureFieldsCarryNoLock();
    void imageButtons();
    void checkBoxStates();
    void fieldsOnTurnedPagesTurnWithThePage();
    void choicesWithoutOptionsAreRefused();
    void choiceBordersAreDrawnAndKept_data();
    void choiceBordersAreDrawnAndKept();
    void fieldsMadeWithoutAModel();
    void fieldsBelowAParent();
    void radioGroupWithoutExportTexts();
    void radioButtonsSharingAStateName_data();
    void radioButtonsSharingAStateName();
    void buttonDrawingsOutlastTheOtherFieldsWrites_data();
    void buttonDrawingsOutlastTheOtherFieldsWrites();

private:
    // Holds every file the tests make and is deleted with the test object. All tests share it, so
    // a new test needs a file name that no other test uses, or has to remove the old file first as
    // formatScripts does.
    QTemporaryDir m_dir;
    // A two-page document, the usual starting point. Page 1 is used where a test needs a second
    // page, for example to show that an object number from page 0 is not accepted there.
    QString m_blank;
    // One page turned by 90 degrees, for checking that widgets are turned along with their page.
    QString m_turned;
    QString m_picture;
    // Counts up for file names that must differ between rows. copyOf and the drawings test draw
    // from the same counter, so a number is not used twice within a run.
    int m_serial = 0;

    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString copyOf(const QString &source);
    QJsonObject fields(const QString &file) const;
    // Finds the entries of one object in the JSON made by fields(). An unknown number gives an
    // empty object, in which a missing key reads as 0, false or an empty string. A check that
    // something is absent therefore passes for a missing object too, and means something only
    // beside a check that the object is there.
    static QJsonObject object(const QJsonObject &fields, int number)
    {
        return fields.value(QStringLiteral("objects")).toObject().value(QString::number(number)).toObject();
    }
};

// Builds the sources that the other tests open. If one of these checks fails, Qt Test does not run
// the tests, which would otherwise fail one by one for want of a source.
void TestAcroForm::initTestCase()
{
    m_blank = path(QStringLiteral("blank.pdf"));
    QVERIFY(QuilloTest::makePdf(m_blank, 2));
    m_turned = path(QStringLiteral("turned.pdf"));
    QVERIFY(PdfCheck::makePage(m_turned, "BT /F1 12 Tf 72 720 Td (Turned) Tj ET\n", 90));
    m_picture = path(QStringLiteral("picture.png"));
    QVERIFY(FormFixtures::makePicture(m_picture));
}

// Makes a private copy that a test may change and save over. QFile::copy does not overwrite an
// existing file, hence a new name from the counter on each call: work1.pdf, then a higher number.
QString TestAcroForm::copyOf(const QString &source)
{
    const QString target = path(QStringLiteral("work%1.pdf").arg(++m_serial));
    QFile::copy(source, target);
    return target;
}

// Runs kFieldsScript on a saved file. The result holds the top-level fields and the annotations of
// each page, keyed by object number as text, so a group is found only if it is listed in the
// form's /Fields. The script passes /V, /AS, /Q and /MaxLen through str(), which is why the tests
// compare them as text such as "/Yes" or "40", while /Ff, /F and /Rotate arrive as integers.
QJsonObject TestAcroForm::fields(const QString &file) const
{
    return PdfCheck::pikepdf(QString::fromLatin1(kFieldsScript), file).toObject();
}

// Pairs each form type with the engine's widget type. Type 7 occurs twice and is told apart by the
// image flag: with it the result is a push button, without it 0, which stands for no counterpart.
void TestAcroForm::typeCodes_data()
{
    QTest::addColumn<int>("formType");
    QTest::addColumn<bool>("imageButton");
    QTest::addColumn<int>("engineType");
    QTest::newRow("radio") << 1 << false << int(RV_WIDGET_RADIO_BUTTON);
    QTest::newRow("text") << 2 << false << int(RV_WIDGET_TEXT);
    QTest::newRow("combo") << 3 << false << int(RV_WIDGET_COMBO_BOX);
    QTest::newRow("list") << 4 << false << int(RV_WIDGET_LIST_BOX);
    QTest::newRow("check box") << 5 << false << int(RV_WIDGET_CHECK_BOX);
    QTest::newRow("signature") << 6 << false << int(RV_WIDGET_SIGNATURE);
    QTest::newRow("image button") << 7 << true << int(RV_WIDGET_PUSH_BUTTON);
    QTest::newRow("plain button") << 7 << false << 0;
    QTest::newRow("other") << 0 << false << 0;
}

void TestAcroForm::typeCodes()
{
    QFETCH(int, formType);
    QFETCH(bool, imageButton);
    QFETCH(int, engineType);
    QCOMPARE(rv_engine_type_for_form_type(formType, imageButton), engineType);
    // Only types with a counterpart are mapped back. A plain button and type 0 both give 0, so
    // there is no single form type to expect for it.
    if (engineType)
        QCOMPARE(rv_form_type_for_engine_type(engineType), formType);
}

// Writes one field of each kind on a single page, then compares what several independent readers
// make of the file. Names, types and flags come from qpdf; the group structure and the entries
// qpdf does not report here come from pikepdf.
void TestAcroForm::allFieldKinds()
{
    const QString file = path(QStringLiteral("all.pdf"));
    {
        // The inner scope closes the document before the outside tools read the saved file.
        EngineDoc doc(m_blank);
        QVERIFY(doc.isOpen());
        FormFixtures::Written w;
        QVERIFY(FormFixtures::writeAllKinds(doc.ctx(), doc.doc(), 0, m_picture, &w));
        QVERIFY(doc.save(file));
    }
    QString report;
    QVERIFY2(PdfCheck::qpdfClean(file, &report), qPrintable(report));
    QVERIFY2(PdfCheck::renderComplaints(file).isEmpty(), qPrintable(PdfCheck::renderComplaints(file)));

    // qpdf's view of the form: every field with its full name, type and flags.
    QByteArray out;
    QCOMPARE(QuilloTest::run(QStringLiteral("qpdf"), { QStringLiteral("--json"), QStringLiteral("--json-key=acroform"), file },
                             &out),
             0);
    const QJsonObject acroform = QJsonDocument::fromJson(out).object().value(QStringLiteral("acroform")).toObject();
    QVERIFY(acroform.value(QStringLiteral("hasacroform")).toBool());
    // Keyed by full name, so the two buttons of "choice" fall together into one entry. They are
    // counted separately in radioWidgets, or a lost button would go unnoticed.
    QMap<QString, QPair<QString, int>> kinds;
    int radioWidgets = 0;
    for (const QJsonValue &value : acroform.value(QStringLiteral("fields")).toArray()) {
        const QJsonObject field = value.toObject();
        const QString name = field.value(QStringLiteral("fullname")).toString();
        kinds.insert(name, { field.value(QStringLiteral("fieldtype")).toString(), field.value(QStringLiteral("fieldflags")).toInt() });
        if (field.value(QStringLiteral("isradiobutton")).toBool())
            ++radioWidgets;
    }
    QMap<QString, QPair<QString, int>> expected;
    // The flags are the /Ff bits of the PDF standard: 0x1000 is multiline text, 0x10000 a push
    // button, 0x20000 a combo box. 0xC000 is 0x8000 for a radio button plus 0x4000, which keeps a
    // click from switching the chosen button off. A list box has no flag of its own, so "fruits"
    // differs from "city" by the missing 0x20000.
    expected.insert(QStringLiteral("name"), { QStringLiteral("/Tx"), 0x1000 });
    expected.insert(QStringLiteral("amount"), { QStringLiteral("/Tx"), 0 });
    expected.insert(QStringLiteral("date"), { QStringLiteral("/Tx"), 0 });
    expected.insert(QStringLiteral("sign"), { QStringLiteral("/Sig"), 0 });
    expected.insert(QStringLiteral("photo"), { QStringLiteral("/Btn"), 0x10000 });
    expected.insert(QStringLiteral("agree"), { QStringLiteral("/Btn"), 0 });
    expected.insert(QStringLiteral("choice"), { QStringLiteral("/Btn"), 0xC000 });
    expected.insert(QStringLiteral("city"), { QStringLiteral("/Ch"), 0x20000 });
    expected.insert(QStringLiteral("fruits"), { QStringLiteral("/Ch"), 0 });
    QCOMPARE(kinds, expected);
    QCOMPARE(radioWidgets, 2);

    // pikepdf: the form's signature flags, the radio group and the widgets' language.
    const QJsonObject f = fields(file);
    // 3 is both bits of /SigFlags: 1 says that the form has signature fields, 2 that the file
    // should be changed only by appending to it.
    QCOMPARE(f.value(QStringLiteral("SigFlags")).toInt(), 3);
    int groups = 0;
    // Walks the top-level fields only. The radio group is the one entry with /Kids; the others are
    // field and widget in one object, so their annotation flags can be read from the same entry.
    for (const QJsonValue &number : f.value(QStringLiteral("fields")).toArray()) {
        const QJsonObject field = object(f, number.toInt());
        if (field.contains(QStringLiteral("Kids"))) {
            ++groups;
            QCOMPARE(field.value(QStringLiteral("T")).toString(), QStringLiteral("choice"));
            QCOMPARE(field.value(QStringLiteral("FT")).toString(), QStringLiteral("/Btn"));
            QCOMPARE(field.value(QStringLiteral("Ff")).toInt(), 0xC000);
            QCOMPARE(field.value(QStringLiteral("Lang")).toString(), QStringLiteral("zh-Hans"));
        } else {
            QCOMPARE(field.value(QStringLiteral("Lang")).toString(), QStringLiteral("zh-Hans"));
            // 4 is the print bit of the annotation flags. Without it a viewer shows the field but
            // leaves it off the paper.
            QCOMPARE(field.value(QStringLiteral("F")).toInt(), 4);
        }
    }
    QCOMPARE(groups, 1);
    // Nine top-level entries for the nine names expected above: the radio buttons hang below their
    // group and must not be listed beside it.
    QCOMPARE(f.value(QStringLiteral("fields")).toArray().size(), 9);
}

// Two buttons written with the same group name must form one group in which at most one is on. The
// on-states are named by position, /0 and /1, so choosing the second has to set its /AS to /1, the
// first one's to /Off and the group's /V to /1.
void TestAcroForm::radioButtonsExcludeEachOther()
{
    const QString file = path(QStringLiteral("radio.pdf"));
    int yes = 0, no = 0;
    {
        EngineDoc doc(m_blank);
        fz_context *ctx = doc.ctx();
        yes = rv_write_radio_button(ctx, doc.doc(), 0, fz_make_rect(100, 100, 130, 130), "choice", "yes", 0, 1, 0);
        no = rv_write_radio_button(ctx, doc.doc(), 0, fz_make_rect(200, 100, 230, 130), "choice", "no", 0, 1, 0);
        QVERIFY(yes > 0 && no > 0);
        // Choose the first, then the second.
        QCOMPARE(rv_set_button_state_by_xref(ctx, doc.doc(), 0, yes, 1), 1);
        // The second choice is the real test: the call is given the second button only and has to
        // switch off the first by itself.
        QCOMPARE(rv_set_button_state_by_xref(ctx, doc.doc(), 0, no, 1), 1);
        QVERIFY(doc.save(file));
    }
    const QJsonObject f = fields(file);
    const QJsonObject first = object(f, yes);
    const QJsonObject second = object(f, no);
    QCOMPARE(first.value(QStringLiteral("AS")).toString(), QStringLiteral("/Off"));
    QCOMPARE(second.value(QStringLiteral("AS")).toString(), QStringLiteral("/1"));
    QCOMPARE(first.value(QStringLiteral("states")).toArray(), QJsonArray({ QStringLiteral("0"), QStringLiteral("Off") }));
    QCOMPARE(second.value(QStringLiteral("states")).toArray(), QJsonArray({ QStringLiteral("1"), QStringLiteral("Off") }));
    // The value is kept in the parent and not in the buttons, so it is reached through the
    // button's /Parent.
    QCOMPARE(object(f, first.value(QStringLiteral("Parent")).toInt()).value(QStringLiteral("V")).toString(), QStringLiteral("/1"));

    // Poppler draws the dot of the second button only.
    QTemporaryDir render;
    // At 72 dpi one pixel is one point, so positions in the picture equal the page coordinates
    // given to the writer. With -singlefile the output is page.png, without a page number added to
    // the name.
    QVERIFY(QuilloTest::run(QStringLiteral("pdftoppm"), { QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"),
                                                          QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                                          QStringLiteral("-png"), QStringLiteral("-singlefile"), file,
                                                          render.filePath(QStringLiteral("page")) })
            == 0);
    const QImage page(render.filePath(QStringLiteral("page.png")));
    QVERIFY(!page.isNull());
    // (115, 115) is the middle of the first rectangle, 100 to 130 both ways, and (215, 115) the
    // middle of the second. The limits 200 and 80 leave room for smoothing between paper and dot.
    QVERIFY2(qGray(page.pixel(115, 115)) > 200, "the first button is drawn on");
    QVERIFY2(qGray(page.pixel(215, 115)) < 80, "the second button is drawn off");
}

// Writes 1234.5 with a number format and expects 1,234.50, once from the engine's format event and
// once in the text of the saved page. The first proves that the script runs, the second that its
// result was put into the drawing.
void TestAcroForm::numberFieldIsFormattedByTheEngine()
{
    const QString file = path(QStringLiteral("number.pdf"));
    {
        EngineDoc doc(m_blank);
        fz_context *ctx = doc.ctx();
        // Has to come before the field is written: the format is a JavaScript action, and without
        // a script engine the raw 1234.5 would be drawn.
        pdf_enable_js(ctx, doc.doc());
        const int number = rv_write_text_field(ctx, doc.doc(), 0, fz_make_rect(100, 100, 300, 130), "amount", "1234.5", 0,
                                               "", 0, 0, 0, 0, RV_FORMAT_NUMBER, "", "", 0, 0);
        QVERIFY(number > 0);
        // Makes a reference to the widget from its number. The test owns this reference and the
        // returned string, and gives both back below.
        pdf_obj *field = pdf_new_indirect(ctx, doc.doc(), number, 0);
        char *shown = pdf_field_event_format(ctx, doc.doc(), field);
        QCOMPARE(QByteArray(shown), QByteArray("1,234.50"));
        fz_free(ctx, shown);
        pdf_drop_obj(ctx, field);
        QVERIFY(doc.save(file));
    }
    // The appearance shows the formatted number to every reader.
    QVERIFY2(PdfCheck::pdfText(file, 1).contains(QStringLiteral("1,234.50")), qPrintable(PdfCheck::pdfText(file, 1)));
}

// Lists what goes in, as format type, format text and script, and the exact script that must be
// stored. A null format text is passed on as a null pointer, and an empty "stored" means that no
// format action is expected.
void TestAcroForm::formatScripts_data()
{
    QTest::addColumn<int>("formatType");
    QTest::addColumn<QString>("formatText");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("stored");
    // 311 characters in all, 11 for the pattern and the space and 300 for the filling, to show
    // that a long format is not cut to a fixed size.
    const QString longFormat = QStringLiteral("yyyy/mm/dd ") + QString(300, QLatin1Char('x'));
    QTest::newRow("number without format") << 1 << QString() << QString()
                                           << QStringLiteral("AFNumber_Format(2, 0, 0, 0, \"\", true);");
    QTest::newRow("number with format") << 1 << QStringLiteral("0, 1, 0, 0, \"¥\", true") << QString()
                                        << QStringLiteral("AFNumber_Format(0, 1, 0, 0, \"¥\", true);");
    QTest::newRow("date") << 3 << QStringLiteral("yyyy/mm/dd") << QString()
                          << QStringLiteral("AFDate_FormatEx(\"yyyy/mm/dd\");");
    // A format that already stands in quotes is taken as it is. Quoting it again would make the
    // quotes part of the date pattern.
    QTest::newRow("date in single quotes") << 3 << QStringLiteral("'yyyy-mm-dd'") << QString()
                                           << QStringLiteral("AFDate_FormatEx('yyyy-mm-dd');");
    QTest::newRow("date without format") << 3 << QString() << QString()
                                         << QStringLiteral("AFDate_FormatEx('yyyy-mm-dd');");
    // The inner quote must be escaped, or it would end the string early and leave a script that
    // does not parse: yyyy"年 becomes "yyyy\"年" in the stored call.
    QTest::newRow("date with a quote") << 3 << QStringLiteral("yyyy\"年") << QString()
                                       << QStringLiteral("AFDate_FormatEx(\"yyyy\\\"年\");");
    QTest::newRow("long date, not cut") << 3 << longFormat << QString()
                                        << QStringLiteral("AFDate_FormatEx(\"%1\");").arg(longFormat);
    // A script of the caller's own replaces the one built from the format. The backslash in \d
    // must also arrive unchanged.
    QTest::newRow("script replaces number") << 1 << QString() << QStringLiteral("check(/^1\\d{10}$/);")
                                            << QStringLiteral("check(/^1\\d{10}$/);");
    QTest::newRow("script replaces date") << 3 << QStringLiteral("yyyy") << QStringLiteral("身份证();")
                                          << QStringLiteral("身份证();");
    // Types 0 and 4 store no action even though a format text is given.
    QTest::newRow("plain") << 0 << QStringLiteral("yyyy") << QString() << QString();
    QTest::newRow("time") << 4 << QStringLiteral("HH:MM") << QString() << QString();
}

// Writes a text field with one row's format, then writes it again by its object number and
// compares the stored script. The second pass would show a script that was escaped twice, added
// twice or dropped.
void TestAcroForm::formatScripts()
{
    QFETCH(int, formatType);
    QFETCH(QString, formatText);
    QFETCH(QString, script);
    QFETCH(QString, stored);
    const QString file = path(QStringLiteral("format.pdf"));
    // All rows save under this name. Removing the old file keeps a row whose save fails from being
    // judged by the result of the row before it.
    QFile::remove(file);
    int number = 0;
    {
        EngineDoc doc(m_blank);
        // The conditional keeps null apart from empty text. The array made by utf8 in its second
        // branch still lives until the call returns, so the pointer is valid throughout.
        number = rv_write_text_field(doc.ctx(), doc.doc(), 0, fz_make_rect(100, 100, 300, 130), "field", "", 0, "", 0, 0, 0,
                                     0, formatType, formatText.isNull() ? nullptr : utf8(formatText).constData(),
                                     utf8(script).constData(), 0, 0);
        QVERIFY(number > 0);
        // Writing the field again stores the script again, unchanged.
        QCOMPARE(rv_write_text_field(doc.ctx(), doc.doc(), 0, fz_make_rect(100, 100, 300, 130), "field", nullptr, number,
                                     nullptr, 0, 0, 0, 0, formatType,
                                     formatText.isNull() ? nullptr : utf8(formatText).constData(), utf8(script).constData(),
                                     -1, -1),
                 number);
        QVERIFY(doc.save(file));
    }
    const QJsonObject widget = object(fields(file), number);
    // A widget without a format action has no such key and reads as empty text, which matches the
    // empty "stored" of the plain and time rows.
    QCOMPARE(widget.value(QStringLiteral("format")).toString(), stored);
}

// A field is identified by its object number and page, not by its name. Number 0 asks for a new
// field, so two fields called "name" stay two objects, each with its own value.
void TestAcroForm::newFieldsNeverTakeOverOldOnes()
{
    const QString file = path(QStringLiteral("names.pdf"));
    int first = 0, second = 0;
    {
        EngineDoc doc(m_blank);
        fz_context *ctx = doc.ctx();
        first = rv_write_text_field(ctx, doc.doc(), 0, fz_make_rect(100, 100, 300, 130), "name", "old", 0, "", 0, 0, 0, 0,
                                    0, "", "", 0, 0);
        second = rv_write_text_field(ctx, doc.doc(), 0, fz_make_rect(100, 200, 300, 230), "name", "new", 0, "", 0, 0, 0, 0,
                                     0, "", "", 0, 0);
        QVERIFY(first > 0 && second > 0);
        QVERIFY(first != second);
        // An object number that is on the page names the field to update.
        QCOMPARE(rv_write_text_field(ctx, doc.doc(), 0, fz_make_rect(100, 300, 300, 330), "renamed", "changed", first, "",
                                     0, 0, 0, 0, 0, "", "", 0, 0),
                 first);
        // One that is not on this page makes a new field.
        const int elsewhere = rv_write_check_box(ctx, doc.doc(), 1, fz_make_rect(100, 100, 120, 120), "box", "", first, 0,
                                                 1, 0);
        QVERIFY(elsewhere > 0 && elsewhere != first);
        QVERIFY(doc.save(file));
    }
    const QJsonObject f = fields(file);
    QCOMPARE(object(f, first).value(QStringLiteral("T")).toString(), QStringLiteral("renamed"));
    QCOMPARE(object(f, first).value(QStringLiteral("V")).toString(), QStringLiteral("changed"));
    QCOMPARE(object(f, second).value(QStringLiteral("T")).toString(), QStringLiteral("name"));
    QCOMPARE(object(f, second).value(QStringLiteral("V")).toString(), QStringLiteral("new"));
    // Three fields: the renamed first, the second, and the check box on page 1. Had the number
    // from page 0 been accepted there, the first field would have been overwritten and only two
    // would be left.
    QCOMPARE(f.value(QStringLiteral("fields")).toArray().size(), 3);
}

// Writes a field with every setting on, then again with them off, while the document stays open.
// This shows that a rewrite removes entries and does not merely add them.
void TestAcroForm::textFieldSettingsAreWrittenAndCleared()
{
    const QString file = path(QStringLiteral("settings.pdf"));
    int number = 0;
    EngineDoc doc(m_blank);
    fz_context *ctx = doc.ctx();
    // The arguments after the tooltip show up below in this order: multiline as /Ff 0x1000, the
    // length limit 40 as /MaxLen, border width 2 with colour 0x00FF00, no format, alignment 2 as
    // /Q, and text colour 0x0000FF.
    number = rv_write_text_field(ctx, doc.doc(), 0, fz_make_rect(100, 100, 300, 160), "memo", "a\nb", 0, "Notes", 1, 40,
                                 2, 0x00FF00, 0, "", "", 2, 0x0000FF);
    QVERIFY(number > 0);
    QVERIFY(doc.save(file));
    QJsonObject widget = object(fields(file), number);
    QCOMPARE(widget.value(QStringLiteral("TU")).toString(), QStringLiteral("Notes"));
    QCOMPARE(widget.value(QStringLiteral("MaxLen")).toString(), QStringLiteral("40"));
    QCOMPARE(widget.value(QStringLiteral("Ff")).toInt(), 0x1000);
    QCOMPARE(widget.value(QStringLiteral("Q")).toString(), QStringLiteral("2"));
    // The colour 0x0000FF is split into red, green and blue parts between 0 and 1, which gives "0
    // 0 1 rg". The border colour 0x00FF00 becomes 0 1 0 in /BC in the same way.
    QVERIFY2(widget.value(QStringLiteral("DA")).toString().contains(QStringLiteral("/Helv 12 Tf 0 0 1 rg")),
             qPrintable(widget.value(QStringLiteral("DA")).toString()));
    QCOMPARE(widget.value(QStringLiteral("MK")).toObject().value(QStringLiteral("BC")).toArray(), QJsonArray({ 0, 1, 0 }));

    // Turning the settings off again sticks; an alignment out of range keeps /Q.
    QCOMPARE(rv_write_text_field(ctx, doc.doc(), 0, fz_make_rect(100, 100, 300, 160), "memo", "", number, "", 0, 0, 0, 0,
                                 0, "", "", 7, -1),
             number);
    QVERIFY(doc.save(file));
    // The empty tooltip and the limit 0 must remove their keys, not store an empty text or a zero.
    // A /MaxLen of 0 would leave a field that takes no text at all.
    widget = object(fields(file), number);
    QVERIFY(!widget.contains(QStringLiteral("TU")));
    QVERIFY(!widget.contains(QStringLiteral("MaxLen")));
    QCOMPARE(widget.value(QStringLiteral("Ff")).toInt(), 0);
    QCOMPARE(widget.value(QStringLiteral("Q")).toString(), QStringLiteral("2"));
    QCOMPARE(widget.value(QStringLiteral("V")).toString(), QString());
}

// The group's /Opt holds one export text per button, matched to /Kids by position alone. Each
// write, move or removal has to change both arrays at the same index, or a button would export its
// neighbour's text.
void TestAcroForm::radioGroupsKeepExportTextsInKidOrder()
{
    const QString file = path(QStringLiteral("groups.pdf"));
    int a = 0, b = 0, group = 0;
    {
        EngineDoc doc(m_blank);
        fz_context *ctx = doc.ctx();
        a = rv_write_radio_button(ctx, doc.doc(), 0, fz_make_rect(100, 100, 120, 120), "size", "small", 0, 1, 0);
        // On the other page but with the same group name: a group belongs to the whole form, not
        // to a page, so the button has to join the existing one.
        b = rv_write_radio_button(ctx, doc.doc(), 1, fz_make_rect(100, 100, 120, 120), "size", "large", 0, 1, 0);
        QVERIFY(a > 0 && b > 0);
        // Writing a button again keeps its place in the group.
        QCOMPARE(rv_write_radio_button(ctx, doc.doc(), 0, fz_make_rect(100, 150, 120, 170), "size", "tiny", a, 1, 0), a);
        QVERIFY(doc.save(file));
    }
    QJsonObject f = fields(file);
    group = object(f, a).value(QStringLiteral("Parent")).toInt();
    QCOMPARE(object(f, b).value(QStringLiteral("Parent")).toInt(), group);
    QCOMPARE(object(f, group).value(QStringLiteral("Kids")).toArray(), QJsonArray({ a, b }));
    // "tiny" has taken the place of "small" at index 0. Appending it instead would have given
    // "small", "large", "tiny" for two buttons.
    QCOMPARE(object(f, group).value(QStringLiteral("Opt")).toArray(),
             QJsonArray({ QStringLiteral("tiny"), QStringLiteral("large") }));
    // The name belongs to the group. A /T in the button as well would make it a separate field
    // with a longer full name.
    QVERIFY(!object(f, a).contains(QStringLiteral("T")));

    // Moving both buttons into another group empties the first, which goes.
    {
        EngineDoc doc(file);
        fz_context *ctx = doc.ctx();
        QCOMPARE(rv_write_radio_button(ctx, doc.doc(), 1, fz_make_rect(100, 100, 120, 120), "other", "large", b, 1, 0), b);
        QVERIFY(doc.save(file));
        f = fields(file);
        // Only b has moved so far. The old group still exists with one button, and its export
        // texts have shrunk along with its kids.
        QCOMPARE(object(f, group).value(QStringLiteral("Opt")).toArray(), QJsonArray({ QStringLiteral("tiny") }));
        QCOMPARE(rv_write_radio_button(ctx, doc.doc(), 0, fz_make_rect(100, 100, 120, 120), "other", "small", a, 1, 0), a);
        QVERIFY(doc.save(file));
    }
    f = fields(file);
    const QJsonArray top = f.value(QStringLiteral("fields")).toArray();
    // The first group lost its last button with the second move, so "other" is the only field
    // left. An empty group remaining in /Fields would make this 2.
    QCOMPARE(top.size(), 1);
    const QJsonObject other = object(f, top.at(0).toInt());
    QCOMPARE(other.value(QStringLiteral("T")).toString(), QStringLiteral("other"));
    // The order is that of joining: b was moved first and a second, although a was made first and
    // lies on the earlier page.
    QCOMPARE(other.value(QStringLiteral("Kids")).toArray(), QJsonArray({ b, a }));
    QCOMPARE(other.value(QStringLiteral("Opt")).toArray(), QJsonArray({ QStringLiteral("large"), QStringLiteral("small") }));
    QString report;
    QVERIFY2(PdfCheck::qpdfClean(file, &report), qPrintable(report));
}

// Three buttons are made with the on-states /0, /1 and /2, the third is switched on, and the first
// is deleted. Kids and export texts close up, but the on-state names must not be renumbered to fit
// the new positions.
void TestAcroForm::deletedRadioButtonTakesItsExportText()
{
    const QString file = path(QStringLiteral("deleteradio.pdf"));
    EngineDoc doc(m_blank);
    fz_context *ctx = doc.ctx();
    const int a = rv_write_radio_button(ctx, doc.doc(), 0, fz_make_rect(100, 100, 120, 120), "g", "first", 0, 1, 0);
    const int b = rv_write_radio_button(ctx, doc.doc(), 0, fz_make_rect(150, 100, 170, 120), "g", "second", 0, 1, 0);
    const int c = rv_write_radio_button(ctx, doc.doc(), 0, fz_make_rect(200, 100, 220, 120), "g", "third", 0, 1, 0);
    QCOMPARE(rv_set_button_state_by_xref(ctx, doc.doc(), 0, c, 1), 1);
    QCOMPARE(rv_delete_form_field(ctx, doc.doc(), 0, a), 1);
    // Deleting the same number again returns 0: there is nothing left to delete, and the other
    // buttons stay as they are.
    QCOMPARE(rv_delete_form_field(ctx, doc.doc(), 0, a), 0);
    QVERIFY(doc.save(file));

    const QJsonObject f = fields(file);
    const QJsonObject group = object(f, object(f, b).value(QStringLiteral("Parent")).toInt());
    QCOMPARE(group.value(QStringLiteral("Kids")).toArray(), QJsonArray({ b, c }));
    QCOMPARE(group.value(QStringLiteral("Opt")).toArray(), QJsonArray({ QStringLiteral("second"), QStringLiteral("third") }));
    // The buttons after it keep their on-state names, which the group's value
    // names, and their state.
    QCOMPARE(object(f, b).value(QStringLiteral("states")).toArray(), QJsonArray({ QStringLiteral("1"), QStringLiteral("Off") }));
    // The third button is now at index 1 but still answers to /2. Renamed to /1 it would no longer
    // match the group's value, and the choice would be lost.
    QCOMPARE(object(f, c).value(QStringLiteral("AS")).toString(), QStringLiteral("/2"));
    QCOMPARE(group.value(QStringLiteral("V")).toString(), QStringLiteral("/2"));
}

// Each row is an index into the group's six buttons. Index 1 is the case with most to lose: the
// deleted button is on, but its partner at index 4 shares the state /1, so the group's value must
// stay.
void TestAcroForm::unisonGroupKeepsItsStatesWhenAButtonGoes_data()
{
    QTest::addColumn<int>("deleted");
    QTest::newRow("the last button") << 5;
    QTest::newRow("a button that is on") << 1;
    QTest::newRow("the first button") << 0;
}

// LaTeX's radio group in unison (on-states /0 /1 /2 /0 /1 /2, /V /1): a button
// deleted takes its export text along, and the others keep their on-state
// names, so the group's value, every /AS and the pairs stay as they were.
void TestAcroForm::unisonGroupKeepsItsStatesWhenAButtonGoes()
{
    QFETCH(int, deleted);
    // One file per row, named after the index. The script is read from the test directory that the
    // build passes in as QUILLO_TEST_DIR.
    const QString file = path(QStringLiteral("unison-%1.pdf").arg(deleted));
    QFile script(QStringLiteral(QUILLO_TEST_DIR "/common/make_unison_radios.py"));
    QVERIFY(script.open(QIODevice::ReadOnly));
    const QJsonObject made = PdfCheck::pikepdf(QString::fromUtf8(script.readAll()), file).toObject();
    const int group = made.value(QStringLiteral("group")).toInt();
    QJsonArray kids = made.value(QStringLiteral("kids")).toArray();
    QCOMPARE(kids.size(), 6);
    {
        EngineDoc doc(file);
        QCOMPARE(rv_delete_form_field(doc.ctx(), doc.doc(), 0, kids.at(deleted).toInt()), 1);
        QVERIFY(doc.save(file));
    }
    // The expected names and texts run parallel to the kids, so the same index is taken out of all
    // three. For index 1 the names left are 0, 2, 0, 1, 2, and the button that is on moves from
    // index 4 to 3.
    QStringList names{ "0", "1", "2", "0", "1", "2" };
    QStringList texts{ "Bear", "Siegl", "Duck", "Bear", "Siegl", "Duck" };
    names.removeAt(deleted);
    texts.removeAt(deleted);
    kids.removeAt(deleted);

    const QJsonObject f = fields(file);
    const QJsonObject field = object(f, group);
    QCOMPARE(field.value(QStringLiteral("Kids")).toArray(), kids);
    QCOMPARE(field.value(QStringLiteral("Opt")).toArray(), QJsonArray::fromStringList(texts));
    QCOMPARE(field.value(QStringLiteral("V")).toString(), QStringLiteral("/1"));
    for (int i = 0; i < kids.size(); ++i) {
        const QJsonObject kid = object(f, kids.at(i).toInt());
        QCOMPARE(kid.value(QStringLiteral("states")).toArray(), QJsonArray({ names.at(i), QStringLiteral("Off") }));
        // A button is on exactly when its state name is that of the group's value. With index 1
        // deleted one button stays on, with the other rows both do.
        QCOMPARE(kid.value(QStringLiteral("AS")).toString(),
                 names.at(i) == QLatin1String("1") ? QStringLiteral("/1") : QStringLiteral("/Off"));
    }
    QString report;
    QVERIFY2(PdfCheck::qpdfClean(file, &report), qPrintable(report));
}

// Deleting has to clean up after itself: once the last field has gone, the /AcroForm must go too,
// and a page left without annotations must lose its /Annots. Page 1 also carries a note, which
// shows that annotations other than fields are kept.
void TestAcroForm::deletingEveryFieldLeavesNoForm()
{
    const QString file = path(QStringLiteral("deleted.pdf"));
    {
        EngineDoc doc(m_blank);
        fz_context *ctx = doc.ctx();
        FormFixtures::Written w;
        QVERIFY(FormFixtures::writeAllKinds(ctx, doc.doc(), 0, m_picture, &w));
        const int other = rv_write_check_box(ctx, doc.doc(), 1, fz_make_rect(100, 100, 120, 120), "second", "", 0, 0, 1, 0);
        pdf_annot *note = nullptr;
        // MuPDF reports errors by a long jump, so calls that may throw stand in fz_try. QFAIL
        // returns from the function, which is allowed in fz_catch but not inside fz_try, where it
        // would leave the handler on the stack.
        fz_try(ctx)
        {
            pdf_page *page = pdf_load_page(ctx, doc.doc(), 1);
            note = pdf_create_annot(ctx, page, PDF_ANNOT_TEXT);
            // The page is only needed for creating the note. The note has a reference of its own
            // and is dropped after the block.
            fz_drop_page(ctx, (fz_page *)page);
        }
        fz_catch(ctx)
            QFAIL("cannot add a note");
        pdf_drop_annot(ctx, note);
        for (int number : w.all())
            QCOMPARE(rv_delete_form_field(ctx, doc.doc(), 0, number), 1);
        QCOMPARE(rv_delete_form_field(ctx, doc.doc(), 1, other), 1);
        QVERIFY(doc.save(file));
    }
    const QJsonObject f = fields(file);
    QVERIFY(!f.value(QStringLiteral("hasForm")).toBool());
    // Page 0 held nothing but fields, so the /Annots key itself must be gone and not just be an
    // empty array.
    QVERIFY(!f.value(QStringLiteral("annots")).toObject().value(QStringLiteral("0")).toBool());
    // The note keeps the array of page 1 alive after its check box was deleted.
    QVERIFY(f.value(QStringLiteral("annots")).toObject().value(QStringLiteral("1")).toBool());
    QString report;
    QVERIFY2(PdfCheck::qpdfClean(file, &report), qPrintable(report));
    QByteArray out;
    QCOMPARE(QuilloTest::run(QStringLiteral("qpdf"), { QStringLiteral("--json"), QStringLiteral("--json-key=acroform"), file },
                             &out),
             0);
    const QJsonObject acroform = QJsonDocument::fromJson(out).object().value(QStringLiteral("acroform")).toObject();
    QVERIFY(acroform.value(QStringLiteral("fields")).toArray().isEmpty());
}

// A signature field is written with and without a border. Neither may carry a /Lock, which would
// name fields to be closed to changes once the signature is made.
void TestAcroForm::signatureFieldsCarryNoLock()
{
    const QString file = path(QStringLiteral("signature.pdf"));
    int first = 0, second = 0;
    {
        EngineDoc doc(m_blank);
        fz_context *ctx = doc.ctx();
        first = rv_write_signature_field(ctx, doc.doc(), 0, fz_make_rect(100, 100, 250, 160), "first", nullptr, 0, 1,
                                         0xFF0000);
        second = rv_write_signature_field(ctx, doc.doc(), 0, fz_make_rect(300, 100, 450, 160), "second", "", 0, 0, 0);
        QVERIFY(first > 0 && second > 0);
        QVERIFY(doc.save(file));
    }
    const QJsonObject f = fields(file);
    QCOMPARE(f.value(QStringLiteral("SigFlags")).toInt(), 3);
    for (int number : { first, second }) {
        // Checked before the lock: a missing object would read as having no lock, but it has no
        // /FT either and fails here.
        QCOMPARE(object(f, number).value(QStringLiteral("FT")).toString(), QStringLiteral("/Sig"));
        QVERIFY(!object(f, number).value(QStringLiteral("Lock")).toBool());
    }
    QVERIFY(!object(f, first).contains(QStringLiteral("TU")));
    // Accepts an empty tooltip as well as none, since a missing key reads as empty text. The line
    // before it is stricter for the null tooltip: there the key itself must be absent.
    QCOMPARE(object(f, second).value(QStringLiteral("TU")).toString(), QString());
    QCOMPARE(object(f, first).value(QStringLiteral("MK")).toObject().value(QStringLiteral("BC")).toArray(), QJsonArray({ 1, 0, 0 }));
}

// Makes a push button that shows a picture, then tries the functions that replace the picture.
// These return 0 when done and -1 when refused, unlike the functions for button states, which
// return 1 when done.
void TestAcroForm::imageButtons()
{
    const QString file = path(QStringLiteral("image.pdf"));
    int button = 0, text = 0;
    {
        EngineDoc doc(m_blank);
        fz_context *ctx = doc.ctx();
        button = rv_write_image_button(ctx, doc.doc(), 0, fz_make_rect(100, 100, 200, 150), "photo", "Photo", 0, 2,
                                       0x0000FF, utf8(m_picture).constData());
        text = rv_write_text_field(ctx, doc.doc(), 0, fz_make_rect(100, 200, 200, 220), "t", "", 0, "", 0, 0, 0, 0, 0, "",
                                   "", 0, 0);
        QVERIFY(button > 0 && text > 0);
        // Three refusals are covered around the one call that works: a number that belongs to a
        // text field, a name that no field has, and no widget at all.
        QCOMPARE(rv_set_image_button_image_by_xref(ctx, doc.doc(), 0, text, utf8(m_picture).constData()), -1);
        QCOMPARE(rv_set_image_button_image_by_name(ctx, doc.doc(), 0, "missing", utf8(m_picture).constData()), -1);
        QCOMPARE(rv_set_image_button_image_by_name(ctx, doc.doc(), 0, "photo", utf8(m_picture).constData()), 0);
        QCOMPARE(rv_set_image_button_image(ctx, nullptr, utf8(m_picture).constData()), -1);
        QVERIFY(doc.save(file));
    }
    QJsonObject widget = object(fields(file), button);
    QCOMPARE(widget.value(QStringLiteral("A")).toString(), QStringLiteral(RV_IMAGE_BUTTON_SCRIPT));
    QCOMPARE(widget.value(QStringLiteral("TU")).toString(), QStringLiteral("Photo"));
    const QJsonObject mk = widget.value(QStringLiteral("MK")).toObject();
    QCOMPARE(mk.value(QStringLiteral("CA")).toString(), QStringLiteral("Photo"));
    // /TP 1 means that only the icon is drawn. The caption is stored in /CA but does not appear on
    // the button.
    QCOMPARE(mk.value(QStringLiteral("TP")).toInt(), 1);
    QCOMPARE(mk.value(QStringLiteral("BC")).toArray(), QJsonArray({ 0, 0, 1 }));
    QVERIFY(PdfCheck::pdfImages(file).contains(QStringLiteral("image")));

    // Written again without a border, it loses the border colour and keeps its picture.
    {
        EngineDoc doc(file);
        // Border width 0 removes the border here, whereas a combo or list box written again with
        // width 0 keeps the one it has. The empty path leaves the existing picture in place.
        QCOMPARE(rv_write_image_button(doc.ctx(), doc.doc(), 0, fz_make_rect(100, 100, 200, 150), "photo", nullptr, button, 0,
                                       0, ""),
                 button);
        QVERIFY(doc.save(file));
    }
    widget = object(fields(file), button);
    QVERIFY(!widget.value(QStringLiteral("MK")).toObject().contains(QStringLiteral("BC")));
    QVERIFY(PdfCheck::pdfImages(file).contains(QStringLiteral("image")));
}

// Follows one check box from off to on and back, saving after each step. /AS, which selects the
// drawing, and /V, which is the field's value, have to change together, or viewers and form
// readers would disagree.
void TestAcroForm::checkBoxStates()
{
    const QString file = path(QStringLiteral("check.pdf"));
    int box = 0, text = 0;
    {
        EngineDoc doc(m_blank);
        fz_context *ctx = doc.ctx();
        box = rv_write_check_box(ctx, doc.doc(), 0, fz_make_rect(100, 100, 116, 116), "box", "", 0, 0, 1, 0);
        text = rv_write_text_field(ctx, doc.doc(), 0, fz_make_rect(100, 200, 200, 220), "t", "", 0, "", 0, 0, 0, 0, 0, "",
                                   "", 0, 0);
        QVERIFY(box > 0 && text > 0);
        QVERIFY(doc.save(file));
        QJsonObject widget = object(fields(file), box);
        QCOMPARE(widget.value(QStringLiteral("AS")).toString(), QStringLiteral("/Off"));
        QCOMPARE(widget.value(QStringLiteral("V")).toString(), QStringLiteral("/Off"));
        QCOMPARE(widget.value(QStringLiteral("states")).toArray(), QJsonArray({ QStringLiteral("Off"), QStringLiteral("Yes") }));

        QCOMPARE(rv_set_button_state_by_xref(ctx, doc.doc(), 0, box, 1), 1);
        // "Other" is not an on-state of this box, so the call is refused. The text field and the
        // unknown number 99999 are refused likewise, and the /Yes found after the next save shows
        // that none of the three disturbed the box.
        QCOMPARE(rv_set_button_state_by_name(ctx, doc.doc(), 0, "box", "Other", 0), -1);
        QCOMPARE(rv_set_button_state_by_xref(ctx, doc.doc(), 0, text, 1), -1);
        QCOMPARE(rv_set_button_state_by_xref(ctx, doc.doc(), 0, 99999, 1), -1);
        QVERIFY(doc.save(file));
        widget = object(fields(file), box);
        QCOMPARE(widget.value(QStringLiteral("AS")).toString(), QStringLiteral("/Yes"));
        QCOMPARE(widget.value(QStringLiteral("V")).toString(), QStringLiteral("/Yes"));

        // By name, the on-state says which button is meant and the last argument whether it is to
        // be on. "Yes" with 0 therefore switches the box off.
        QCOMPARE(rv_set_button_state_by_name(ctx, doc.doc(), 0, "box", "Yes", 0), 1);
        QVERIFY(doc.save(file));
    }
    QCOMPARE(object(fields(file), box).value(QStringLiteral("AS")).toString(), QStringLiteral("/Off"));
}

// On a page turned by 90 degrees a widget needs the same turn in its /MK /R, or its contents would
// lie on their side when the page is displayed. Callers go on giving rectangles as seen on the
// turned page.
void TestAcroForm::fieldsOnTurnedPagesTurnWithThePage()
{
    const QString file = path(QStringLiteral("turnedfields.pdf"));
    const fz_rect rect = fz_make_rect(100, 200, 300, 230);
    int box = 0, text = 0;
    {
        EngineDoc doc(m_turned);
        fz_context *ctx = doc.ctx();
        box = rv_write_check_box(ctx, doc.doc(), 0, fz_make_rect(100, 100, 120, 120), "box", "", 0, 1, 1, 0);
        text = rv_write_text_field(ctx, doc.doc(), 0, rect, "t", "Upright", 0, "", 0, 0, 0, 0, 0, "", "", 0, 0);
        QVERIFY(box > 0 && text > 0);
        // The rectangle comes back in page space as it was given.
        pdf_page *page = pdf_load_page(ctx, doc.doc(), 0);
        pdf_annot *widget = pdf_first_widget(ctx, page);
        // Looks for the text field by its object number, since the check box written before it is
        // a widget of the same page.
        while (widget && pdf_to_num(ctx, pdf_annot_obj(ctx, widget)) != text)
            widget = pdf_next_widget(ctx, widget);
        QVERIFY(widget);
        // Read before the page is dropped: the widget belongs to the page, and its pointer is not
        // valid afterwards.
        const fz_rect back = pdf_bound_widget(ctx, widget);
        fz_drop_page(ctx, (fz_page *)page);
        // QRectF takes width and height and not a second corner: 300 - 100 gives 200, and 230 -
        // 200 gives 30.
        QCOMPARE(QRectF(back.x0, back.y0, back.x1 - back.x0, back.y1 - back.y0), QRectF(100, 200, 200, 30));
        QVERIFY(doc.save(file));
    }
    const QJsonObject f = fields(file);
    for (int number : { box, text }) {
        QCOMPARE(object(f, number).value(QStringLiteral("Rotate")).toInt(), 90);
        QCOMPARE(object(f, number).value(QStringLiteral("MK")).toObject().value(QStringLiteral("R")).toInt(), 90);
    }
    // The text reads upright on the displayed page.
    QVERIFY2(PdfCheck::pdfText(file, 1).contains(QStringLiteral("Upright")), qPrintable(PdfCheck::pdfText(file, 1)));
}

// A combo or list box needs at least one option. Without any the writers return 0, while a page
// that does not exist gives -1; 99 lies far beyond the two pages of the blank document.
void TestAcroForm::choicesWithoutOptionsAreRefused()
{
    EngineDoc doc(m_blank);
    fz_context *ctx = doc.ctx();
    QCOMPARE(rv_write_combo_box(ctx, doc.doc(), 0, fz_make_rect(100, 100, 200, 120), "c", "", 0, nullptr, 0, "x", 0, 0), 0);
    QCOMPARE(rv_write_list_box(ctx, doc.doc(), 0, fz_make_rect(100, 100, 200, 120), "l", "", 0,
                               FormFixtures::textArray(ctx, doc.doc(), {}), 0, nullptr, 0, 0, 0),
             0);
    QCOMPARE(rv_write_combo_box(ctx, doc.doc(), 99, fz_make_rect(100, 100, 200, 120), "c", "", 0,
                                FormFixtures::textArray(ctx, doc.doc(), { QStringLiteral("x") }), 1, "x", 0, 0),
             -1);
    // The refusal has to come before anything is written. A half-made field would mark the
    // document as changed.
    QVERIFY(!pdf_has_unsaved_changes(ctx, doc.doc()));
}

void TestAcroForm::choiceBordersAreDrawnAndKept_data()
{
    QTest::addColumn<bool>("list");
    QTest::newRow("combo") << false;
    QTest::newRow("list") << true;
}

// A combo or list box written with a border has it in /MK /BC and /BS and
// draws it; written again without one, it keeps the border it has.
void TestAcroForm::choiceBordersAreDrawnAndKept()
{
    QFETCH(bool, list);
    const QString file = path(QStringLiteral("choice-border.pdf"));
    const fz_rect rect = fz_make_rect(100, 100, 250, 160);
    EngineDoc doc(m_blank);
    fz_context *ctx = doc.ctx();
    // Writes the same choice field with only the object number and border width left to vary, so
    // the second pass differs from the first in nothing but these two. Number 0 makes the field,
    // and its own number rewrites it.
    const auto write = [&](int number, float width) {
        pdf_obj *options = FormFixtures::textArray(ctx, doc.doc(), { QStringLiteral("one"), QStringLiteral("two") });
        const char *chosen[] = { "two" };
        return list ? rv_write_list_box(ctx, doc.doc(), 0, rect, "choice", "", number, options, 2, chosen, 1, width,
                                        0x0000FF)
                    : rv_write_combo_box(ctx, doc.doc(), 0, rect, "choice", "", number, options, 2, "two", width,
                                         0x0000FF);
    };
    const int number = write(0, 1);
    QVERIFY(number > 0);
    // Pass 0 checks the field as it was made with width 1. Pass 1 writes it again with width 0 and
    // expects the same three results: width, colour and drawn frame.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1)
            QCOMPARE(write(number, 0), number);
        QVERIFY(doc.save(file));
        pdf_obj *widget = pdf_load_object(ctx, doc.doc(), number);
        const float width = pdf_to_real(ctx, pdf_dict_getp(ctx, widget, "BS/W"));
        // The rectangle is read from the widget because it is needed as the file stores it,
        // counted from the bottom of the page, while the one given to the writer counts from the
        // top.
        const fz_rect box = pdf_dict_get_rect(ctx, widget, PDF_NAME(Rect));
        pdf_drop_obj(ctx, widget);
        QCOMPARE(width, 1.0f);
        QCOMPARE(object(fields(file), number).value(QStringLiteral("MK")).toObject().value(QStringLiteral("BC")).toArray(),
                 QJsonArray({ 0, 0, 1 }));
        const double frame = FormDrawings::frameAround(file, QRectF(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0), 2);
        // The dictionaries alone would not show a border that is stored but never drawn, so the
        // rendered page is examined as well. Nearly the whole outline must be there, with a little
        // left for smoothing.
        QVERIFY2(frame > 0.95, qPrintable(QStringLiteral("pass %1: framed along %2 of its sides").arg(pass).arg(frame)));
    }
}

// Covers the functions that create fields from a few plain arguments. Where no name is passed the
// engine makes one up, here t1, b2 and Signature1.
void TestAcroForm::fieldsMadeWithoutAModel()
{
    const QString file = path(QStringLiteral("generated.pdf"));
    int text = 0, button = 0, signature = 0, box = 0, combo = 0, radio = 0;
    {
        EngineDoc doc(m_blank);
        fz_context *ctx = doc.ctx();
        text = rv_new_text_widget(ctx, doc.doc(), 0, fz_make_rect(100, 100, 300, 130), 8, 1, 1, 0);
        button = rv_new_image_button_widget(ctx, doc.doc(), 0, fz_make_rect(100, 150, 200, 200), "Picture", 1, 0);
        signature = rv_new_signature_widget(ctx, doc.doc(), 0, fz_make_rect(300, 150, 450, 200), 1, 0);
        // Without a tooltip text this function refuses with -1. The same call with "Tick" succeeds
        // next, so the refused attempt does not stand in the way of the name "box".
        QCOMPARE(rv_new_check_box_widget(ctx, doc.doc(), 0, fz_make_rect(100, 250, 116, 266), "box", nullptr, 1, 0), -1);
        box = rv_new_check_box_widget(ctx, doc.doc(), 0, fz_make_rect(100, 250, 116, 266), "box", "Tick", 1, 0);
        const char *options[] = { "one", "two" };
        // An option count of 0 is refused with -1 here, whereas rv_write_combo_box answers a
        // missing list with 0.
        QCOMPARE(rv_new_combo_box_widget(ctx, doc.doc(), 0, fz_make_rect(100, 300, 200, 320), "combo", "Pick", options, 0,
                                         nullptr),
                 -1);
        combo = rv_new_combo_box_widget(ctx, doc.doc(), 0, fz_make_rect(100, 300, 200, 320), "combo", "Pick", options, 2,
                                        "two");
        radio = rv_add_radio_button_simple(ctx, doc.doc(), 0, fz_make_rect(100, 350, 116, 366), "radio", "on", 1, 0);
        for (int number : { text, button, signature, box, combo, radio })
            QVERIFY(number > 0);
        // Uses the name the engine made up for the text field. The two refusals after it are a
        // number that belongs to a check box and a name that does not exist.
        QCOMPARE(rv_set_text_value_by_name(ctx, doc.doc(), 0, "t1", "by name"), 1);
        QCOMPARE(rv_set_text_value_by_xref(ctx, doc.doc(), 0, box, "not text"), -1);
        QCOMPARE(rv_set_text_value_by_name(ctx, doc.doc(), 0, "missing", "x"), -1);
        QVERIFY(doc.save(file));
    }
    const QJsonObject f = fields(file);
    QCOMPARE(object(f, text).value(QStringLiteral("T")).toString(), QStringLiteral("t1"));
    QCOMPARE(object(f, text).value(QStringLiteral("V")).toString(), QStringLiteral("by name"));
    QCOMPARE(object(f, text).value(QStringLiteral("MaxLen")).toString(), QStringLiteral("8"));
    QCOMPARE(object(f, button).value(QStringLiteral("T")).toString(), QStringLiteral("b2"));
    QCOMPARE(object(f, signature).value(QStringLiteral("T")).toString(), QStringLiteral("Signature1"));
    QCOMPARE(object(f, box).value(QStringLiteral("TU")).toString(), QStringLiteral("Tick"));
    QCOMPARE(object(f, combo).value(QStringLiteral("V")).toString(), QStringLiteral("two"));
    QCOMPARE(object(f, combo).value(QStringLiteral("Opt")).toArray(), QJsonArray({ QStringLiteral("one"), QStringLiteral("two") }));
    QCOMPARE(object(f, object(f, radio).value(QStringLiteral("Parent")).toInt()).value(QStringLiteral("Opt")).toArray(),
             QJsonArray({ QStringLiteral("on") }));
}

// Fields can be nested, with a full name made of the parts joined by dots. Writing or deleting a
// kid must leave the parent alone as long as it has another kid, and deleting the last one must
// take the parent and the form with it.
void TestAcroForm::fieldsBelowAParent()
{
    const QString file = path(QStringLiteral("nested.pdf"));
    const QJsonObject numbers = PdfCheck::pikepdf(QString::fromLatin1(kNestedScript), file).toObject();
    const int parent = numbers.value(QStringLiteral("parent")).toInt();
    const int a = numbers.value(QStringLiteral("a")).toInt();
    const int b = numbers.value(QStringLiteral("b")).toInt();
    QVERIFY(parent > 0 && a > 0 && b > 0);
    {
        EngineDoc doc(file);
        fz_context *ctx = doc.ctx();
        // A full name below the parent renames the kid only.
        QCOMPARE(rv_write_text_field(ctx, doc.doc(), 0, fz_make_rect(100, 100, 300, 120), "form.c", "x", a, nullptr, 0, 0,
                                     0, 0, 0, nullptr, nullptr, -1, -1),
                 a);
        QCOMPARE(rv_delete_form_field(ctx, doc.doc(), 0, b), 1);
        QVERIFY(doc.save(file));
    }
    QJsonObject f = fields(file);
    // The parent must still be the only top-level field. A kid listed here as well would be in the
    // form twice.
    QCOMPARE(f.value(QStringLiteral("fields")).toArray(), QJsonArray({ parent }));
    QCOMPARE(object(f, parent).value(QStringLiteral("Kids")).toArray(), QJsonArray({ a }));
    QCOMPARE(object(f, a).value(QStringLiteral("T")).toString(), QStringLiteral("c"));
    {
        EngineDoc doc(file);
        QCOMPARE(rv_delete_form_field(doc.ctx(), doc.doc(), 0, a), 1);
        QVERIFY(doc.save(file));
    }
    f = fields(file);
    QVERIFY(!f.value(QStringLiteral("hasForm")).toBool());
    QString report;
    QVERIFY2(PdfCheck::qpdfClean(file, &report), qPrintable(report));
}

// A group made elsewhere may lack /Opt, and then a button's on-state name is what it exports.
// Giving one button an export text creates /Opt for the whole group, so the other one's entry has
// to be filled in from its state name, "Two".
void TestAcroForm::radioGroupWithoutExportTexts()
{
    const QString file = path(QStringLiteral("noopt.pdf"));
    const QJsonObject numbers = PdfCheck::pikepdf(QString::fromLatin1(kGroupWithoutOptScript), file).toObject();
    const int group = numbers.value(QStringLiteral("group")).toInt();
    const int a = numbers.value(QStringLiteral("a")).toInt();
    const int b = numbers.value(QStringLiteral("b")).toInt();
    QVERIFY(group > 0 && a > 0 && b > 0);
    {
        EngineDoc doc(file);
        // The rectangle is the button's old place seen from the top: the page is 842 high and the
        // button reaches from 700 to 716, so it becomes 842 - 716 = 126 to 842 - 700 = 142. Only
        // the export text is new.
        QCOMPARE(rv_write_radio_button(doc.ctx(), doc.doc(), 0, fz_make_rect(100, 126, 116, 142), "g", "first", a, 1, 0), a);
        QVERIFY(doc.save(file));
    }
    // The other button keeps its export text, and stays the one that is on.
    const QJsonObject f = fields(file);
    QCOMPARE(object(f, group).value(QStringLiteral("Opt")).toArray(), QJsonArray({ QStringLiteral("first"), QStringLiteral("Two") }));
    QCOMPARE(object(f, b).value(QStringLiteral("AS")).toString(), QStringLiteral("/Two"));
    QCOMPARE(object(f, a).value(QStringLiteral("AS")).toString(), QStringLiteral("/Off"));
    QCOMPARE(object(f, group).value(QStringLiteral("V")).toString(), QStringLiteral("/Two"));
}

// 49152 is 0xC000, the flags of an ordinary radio group. Bit 25 on top says that buttons with the
// same on-state go on and off together, so the other button is expected to be /Off in the first
// row and /Yes in the second.
void TestAcroForm::radioButtonsSharingAStateName_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("other");

    QTest::newRow("one choice each") << 49152 << QStringLiteral("/Off");
    QTest::newRow("in unison") << (49152 | (1 << 25)) << QStringLiteral("/Yes");
}

// Both buttons call their on-state /Yes, so the state name alone does not tell which one was
// chosen. Switching on b must reach a only if the flags say so.
void TestAcroForm::radioButtonsSharingAStateName()
{
    QFETCH(int, flags);
    QFETCH(QString, other);

    const QString file = path(QStringLiteral("shared-state.pdf"));
    // The flags are put in as a decimal number because the text becomes part of a Python
    // expression. The word FLAGS occurs once in the script.
    const QString script = QString::fromLatin1(kSharedStateScript).replace(QStringLiteral("FLAGS"),
                                                                          QString::number(flags));
    const QJsonObject numbers = PdfCheck::pikepdf(script, file).toObject();
    const int a = numbers.value(QStringLiteral("a")).toInt();
    const int b = numbers.value(QStringLiteral("b")).toInt();
    QVERIFY(a > 0 && b > 0);
    {
        EngineDoc doc(file);
        QCOMPARE(rv_set_button_state_by_xref(doc.ctx(), doc.doc(), 0, b, 1), 1);
        QVERIFY(doc.save(file));
    }
    const QJsonObject f = fields(file);
    QCOMPARE(object(f, b).value(QStringLiteral("AS")).toString(), QStringLiteral("/Yes"));
    QCOMPARE(object(f, a).value(QStringLiteral("AS")).toString(), other);
}

// Columns: the object number to switch, the key under which FormDrawings lists that widget, its
// on-state, whether it starts on, whether it is switched on, and whether it keeps the drawings of
// the form.
void TestAcroForm::buttonDrawingsOutlastTheOtherFieldsWrites_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("onState");
    QTest::addColumn<bool>("startsOn");
    QTest::addColumn<bool>("on");
    QTest::addColumn<bool>("drawnByTheForm");

    // ReportLab's form: the check box "agree" (13) draws /Yes and /Off for
    // /N, /D and /R; the radio button 22 of "colour" draws /green and /Off.
    const QString box = QStringLiteral("agree");
    const QString green = QStringLiteral("colour#1");
    QTest::newRow("the form's box ticked") << 13 << box << "/Yes" << false << true << true;
    QTest::newRow("the form's box unticked") << 13 << box << "/Yes" << true << false << true;
    QTest::newRow("the form's radio button switched on") << 22 << green << "/green" << false << true << true;
    QTest::newRow("a box without drawings ticked") << 13 << box << "/Yes" << false << true << false;
}

// A button's state is set, and then other fields are written, as a save writes
// the fields in no particular order: the drawings of every button stay byte
// for byte, and poppler draws the new state. A state the form does not draw
// gets our drawing, made of paths, never text in a font.
void TestAcroForm::buttonDrawingsOutlastTheOtherFieldsWrites()
{
    QFETCH(int, button);
    QFETCH(QString, widget);
    QFETCH(QString, onState);
    QFETCH(bool, startsOn);
    QFETCH(bool, on);
    QFETCH(bool, drawnByTheForm);
    // A fresh copy for each row, because the preparation below may change it and save it in place,
    // and the fixture must stay as it is.
    const QString source = copyOf(QuilloTest::fixture(QStringLiteral("reportlab-form.pdf")));
    if (startsOn || !drawnByTheForm) {
        // Ticked, or stripped of its drawings, as another program would.
        EngineDoc doc(source);
        fz_context *ctx = doc.ctx();
        pdf_obj *widget = nullptr;
        // The pointer is assigned inside fz_try and read in fz_always. After a long jump a local
        // variable changed in between has no reliable value unless it is marked with fz_var.
        fz_var(widget);
        fz_try(ctx)
        {
            widget = pdf_load_object(ctx, doc.doc(), button);
            if (!drawnByTheForm)
                pdf_dict_del(ctx, widget, PDF_NAME(AP));
            if (startsOn) {
                // Written for the check box, whose on-state is Yes. In the rows only the box
                // starts on; a radio button would need its own state name here and its value in
                // the group.
                pdf_dict_put(ctx, widget, PDF_NAME(AS), PDF_NAME(Yes));
                pdf_dict_put(ctx, widget, PDF_NAME(V), PDF_NAME(Yes));
            }
        }
        fz_always(ctx)
            pdf_drop_obj(ctx, widget);
        fz_catch(ctx)
            QFAIL(fz_caught_message(ctx));
        QVERIFY(doc.save(source));
    }
    // Taken after the preparation, so the comparison at the end is with the file the engine
    // actually opened. An empty result would make every later comparison pass on nothing, hence
    // the check.
    const QJsonObject before = FormDrawings::widgets(source);
    QVERIFY(!before.isEmpty());

    const QString file = path(QStringLiteral("drawings%1.pdf").arg(++m_serial));
    {
        EngineDoc doc(source);
        fz_context *ctx = doc.ctx();
        // The page stays loaded, as the program's page cache holds it: the
        // engine draws anew the widgets of the pages that are loaded.
        fz_page *page = nullptr;
        fz_try(ctx)
            page = fz_load_page(ctx, reinterpret_cast<fz_document *>(doc.doc()), 0);
        fz_catch(ctx)
            QFAIL(fz_caught_message(ctx));
        // A failing QCOMPARE returns from the function at once, and the guard drops the page on
        // that way out too. It is declared after the document, so it runs first, while the context
        // still exists.
        const auto dropPage = qScopeGuard([ctx, page] { fz_drop_page(ctx, page); });
        // The state is set before the other fields are written. In the opposite order no later
        // write could damage the new state, and the test would prove little.
        QCOMPARE(rv_set_button_state_by_xref(ctx, doc.doc(), 0, button, on ? 1 : 0), 1);
        // 6, 26 and 29 are the object numbers of existing fields in the form. Getting the same
        // number back shows that each was updated in place and not made anew.
        QCOMPARE(rv_write_text_field(ctx, doc.doc(), 0, fz_make_rect(160, 98, 410, 122), "name",
                                     "张三", 6, "", 0, 0, 0, 0, 0, "", "", 0, 0),
                 6);
        const char *city[] = { "Rome" };
        QCOMPARE(rv_write_list_box(ctx, doc.doc(), 0, fz_make_rect(160, 242, 310, 322), "city", "", 26,
                                   FormFixtures::textArray(ctx, doc.doc(), { "Paris", "Berlin", "Rome", "Madrid" }), 4,
                                   city, 1, 0, 0),
                 26);
        QCOMPARE(rv_write_combo_box(ctx, doc.doc(), 0, fz_make_rect(160, 348, 260, 372), "size", "", 29,
                                    FormFixtures::textArray(ctx, doc.doc(), { "S", "M", "L" }), 3, "L", 0, 0),
                 29);
        QVERIFY(doc.save(file));
    }
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(file, &report), qPrintable(report));

    const QJsonObject after = FormDrawings::widgets(file);
    QCOMPARE(after.value(widget).toObject().value(QStringLiteral("AS")).toString(), on ? onState : QStringLiteral("/Off"));
    // Looks at all the buttons listed, not just the one switched. Those left alone must keep their
    // drawings too, and so must the switched one if the form drew it, since only /AS selects
    // another drawing.
    for (const QString &other : { QStringLiteral("agree"), QStringLiteral("colour#0"), QStringLiteral("colour#1"),
                                  QStringLiteral("colour#2") }) {
        const QJsonObject now = after.value(other).toObject();
        if (other == widget && !drawnByTheForm) {
            // Ours: both states drawn, without a font.
            const QJsonObject drawings = now.value(QStringLiteral("drawings")).toObject();
            // Both states are needed: with only one of them the box would have nothing to show
            // after the next change.
            QVERIFY2(drawings.contains(QStringLiteral("N/Yes")) && drawings.contains(QStringLiteral("N/Off")),
                     qPrintable(QJsonDocument(now).toJson()));
            QCOMPARE(now.value(QStringLiteral("fonts")).toArray(), QJsonArray());
            continue;
        }
        QVERIFY2(now.value(QStringLiteral("drawings")) == before.value(other).toObject().value(QStringLiteral("drawings")),
                 qPrintable(other + QStringLiteral(" lost its drawings: ") + QJsonDocument(now).toJson()));
    }

    // The place of the switched button, for the box 13 or else for the radio button 22. A new row
    // with another button needs its own rectangle here.
    const QRectF rect = button == 13 ? QRectF(160, 676, 18, 18) : QRectF(240, 636, 18, 18);
    const double ink = FormDrawings::inkIn(file, rect, 3);
    if (on)
        QVERIFY2(ink > 0.05, qPrintable(QStringLiteral("poppler draws %1 of the button dark").arg(ink)));
    else
        QCOMPARE(ink, 0.0);
}

// Supplies the main function that runs the slots. The moc output is included after it because a
// class with Q_OBJECT that is declared in a source file has its meta-object code compiled together
// with that file.
QUILLO_TEST_MAIN(TestAcroForm)
#include "tst_acroform.moc"
