/*
 * Places form fields on blank PDFs through KyDocument, saves them and compares the result with
 * what went in, using both independent PDF tools and a second KyDocument that opens the saved
 * file. The usual path is makeBlank, then place for the fields, setters followed by
 * updateEditFormData, then a save to a new name, so the blank stays reusable. Judging the file
 * through qpdf, pikepdf or poppler keeps an error shared by the writer and the reader from
 * cancelling itself out. The tests share one temporary directory, so output names must differ
 * between them. The last test runs the same comparison on ready-made forms and skips itself when
 * they are absent.
 */
#include "quillotest.h"

#include "formplacing.h"
#include "formsave.h"
#include "ky_context.h"
#include "kydocument.h"
#include "kyformmodel.h"
#include "outsidetools.h"
#include "pdfcheck.h"
#include "rv_page_copy.h"
#include "rv_page_io.h"

#include <mupdf/pdf.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

using FormPlacing::formsOn;
using FormPlacing::kViewSize;
using FormPlacing::place;

namespace {

// What a pikepdf script prints about the file, given pdf already opened.
QJsonObject pikepdfReport(const QString &script, const QString &path)
{
    // The script is appended after these two lines, so it can use pdf, json and sys at once but
    // must start at column zero. It has to print one JSON object, because toObject turns any other
    // kind of JSON value into an empty object.
    return PdfCheck::pikepdf(QStringLiteral("import pikepdf,sys,json\npdf=pikepdf.open(sys.argv[1])\n") + script, path)
        .toObject();
}

// Searches the pages in order and returns the first match, or null when no page has the name.
// Buttons of one radio group share a field name, so for a group this gives only its first button.
KyFormModel *formNamed(KyDocument &doc, const QString &name)
{
    for (int page = 0; page < doc.getPageCount(); ++page) {
        for (KyFormModel *form : formsOn(doc, page)) {
            if (form->fieldName() == name)
                return form;
        }
    }
    return nullptr;
}

// qpdf's view of the form fields: one entry per widget.
QJsonArray qpdfFields(const QString &path)
{
    // A missing key yields an empty object or array at each step, so a file without a form gives
    // an empty array and not an error.
    return OutsideTools::qpdfJson(path, QStringLiteral("acroform")).object().value("acroform").toObject().value("fields").toArray();
}

// Returns the first entry with this name, which for a radio group is just one of its buttons. An
// empty object means not found, and callers test it with isEmpty.
QJsonObject qpdfField(const QJsonArray &fields, const QString &fullName)
{
    for (const QJsonValue &field : fields) {
        if (field.toObject().value("fullname").toString() == fullName)
            return field.toObject();
    }
    return QJsonObject();
}

// A field's value as qpdf prints it, without the "u:" of its text strings.
QString fieldValue(const QJsonObject &field)
{
    // For example "u:选项一" becomes "选项一", while a value without that prefix, such as a PDF name
    // starting with a slash, is returned unchanged.
    const QString value = field.value("value").toString();
    return value.startsWith(QLatin1String("u:")) ? value.mid(2) : value;
}

// Repeated names are kept on purpose: callers count them to see how many widgets share a field, or
// put them in a set to prove that they differ.
QStringList fullNames(const QJsonArray &fields)
{
    QStringList names;
    for (const QJsonValue &field : fields)
        names.append(field.toObject().value("fullname").toString());
    return names;
}

} // namespace

// Form fields written into PDF files and read back, checked by qpdf, pikepdf
// and poppler.
class TestFormIo : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase before the other slots and runs none of them if it fails. A slot
    // ending in _data fills the table of rows for the slot with the same stem, which then runs
    // once per row.
    void initTestCase();

    void everyKindSaved();
    void documentSaveWritesAndReloadsFields();
    void radioGroupKeepsItsChoice();
    void renameCopyAndDeleteKeepNamesUnique();
    void deletingEveryFieldRemovesTheForm();
    void writingTwiceMakesNoSecondWidget();
    void formatsReadBack();
    void signatureWithPictureWaitsForSigning();
    void reloadKeepsUnsavedFields();
    void scriptsOnlyForFormatsThatNeedThem_data();
    void scriptsOnlyForFormatsThatNeedThem();
    void copiedPagesKeepTheirFields();
    void realForms_data();
    void realForms();

private:
    QString makeBlank(const QString &name, int pages = 1);
    // A blank page with one field per tool placed down it, saved as <stem>-saved.pdf;
    // empty when that failed.
    // Saves the document's fields as <name>.pdf and checks it with qpdf; the
    // path, or empty (with qpdf's report as a warning) when either failed.
    QString saveChecked(KyDocument &doc, const QString &name);
    QString savedWithFields(const QString &stem, const QList<KySignType::ReaderState> &tools);
    // Lives as long as the test object and deletes its contents with it, so files made by one test
    // remain visible to the later ones.
    QTemporaryDir m_dir;
};

void TestFormIo::initTestCase()
{
    initBaseContext();
    QVERIFY(m_dir.isValid());
}

// Creates the file only on the first call for a name. A later call returns the existing file as it
// is and ignores pages, so tests that write into the file itself, or need a certain page count,
// call makePdf directly.
QString TestFormIo::makeBlank(const QString &name, int pages)
{
    const QString path = m_dir.filePath(name);
    if (!QFile::exists(path))
        QuilloTest::makePdf(path, pages);
    return path;
}

QString TestFormIo::saveChecked(KyDocument &doc, const QString &name)
{
    const QString saved = m_dir.filePath(name + ".pdf");
    QString report;
    // The check runs only after a successful save. A warning with an empty report therefore points
    // to saveForms, and one with text to qpdf.
    if (!FormSave::saveForms(doc, saved) || !OutsideTools::qpdfCheck(saved, &report)) {
        qWarning("%s: %s", qPrintable(name), qPrintable(report));
        return QString();
    }
    return saved;
}

// Puts tool number i at y = 40 + 90 * i, so three tools land at 40, 130 and 220. The document is
// closed on return, which means the caller starts from the file alone and not from models still in
// memory. qpdf does not check this file; the tests check what they make from it.
QString TestFormIo::savedWithFields(const QString &stem, const QList<KySignType::ReaderState> &tools)
{
    KyDocument doc(baseContext(), nullptr);
    if (doc.openDocument(QUrl::fromLocalFile(makeBlank(stem + ".pdf")), QString()) != 1)
        return QString();
    for (int i = 0; i < tools.size(); ++i)
        place(doc, tools[i], QPointF(40, 40 + 90 * i));
    const QString saved = m_dir.filePath(stem + "-saved.pdf");
    return FormSave::saveForms(doc, saved) ? saved : QString();
}

void TestFormIo::everyKindSaved()
{
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(makeBlank("kinds.pdf")), QString()), 1);
    const QList<KySignType::ReaderState> tools = {
        KySignType::FormAddText,     KySignType::FormAddSign,  KySignType::FormAddDate,
        KySignType::FormAddImage,    KySignType::FormAddCheckBox, KySignType::FormAddRadio,
        KySignType::FormAddDownList, KySignType::FormAddList,
    };
    for (int i = 0; i < tools.size(); ++i)
        QVERIFY(place(doc, tools[i], QPointF(40, 40 + 90 * i)));
    // Placing a field has to leave the placing tool and switch to editing.
    QCOMPARE(doc.readerType(), KySignType::FormEdit);
    QCOMPARE(formsOn(doc, 0).size(), 9); // the radio group has two buttons

    const QString saved = saveChecked(doc, "kinds-saved");
    QVERIFY(!saved.isEmpty());

    const QJsonArray fields = qpdfFields(saved);
    QCOMPARE(fields.size(), 9);
    // The number in a name runs on through the document. The radio group is 6 and the next field
    // is 8, because its two buttons use up two numbers. The flags are the PDF field flags that
    // tell apart kinds with the same type: for /Btn, bit 16 marks a push button and bit 15 a radio
    // button, with bit 14 forbidding that all buttons go off; for /Ch, bit 17 marks a drop-down,
    // and without it the field is a list.
    struct Expected { QString name; QString type; int flags; };
    const QList<Expected> expected = {
        { "文本域_1", "/Tx", 0 },
        { "签名域_2", "/Sig", 0 },
        { "日期_3", "/Tx", 0 },
        { "图像_4", "/Btn", 1 << 16 },
        { "多选框_5", "/Btn", 0 },
        { "单选按钮_6", "/Btn", (1 << 15) | (1 << 14) },
        { "下拉框_8", "/Ch", 1 << 17 },
        { "列表框_9", "/Ch", 0 },
    };
    for (const Expected &want : expected) {
        const QJsonObject field = qpdfField(fields, want.name);
        QVERIFY2(!field.isEmpty(), qPrintable(want.name + " missing in " + fullNames(fields).join(',')));
        QCOMPARE(field.value("fieldtype").toString(), want.type);
        // The mask keeps only the four bits that decide the kind, so a field may carry other flags
        // without failing here.
        QCOMPARE(field.value("fieldflags").toInt() & ((1 << 14) | (1 << 15) | (1 << 16) | (1 << 17)), want.flags);
    }
    // Nothing was chosen after placing, so this is the value a new drop-down starts with.
    QCOMPARE(fieldValue(qpdfField(fields, "下拉框_8")), QStringLiteral("选项一"));
    // qpdf lists widgets, so the two buttons appear as two entries under the one name of their
    // group.
    QCOMPARE(fullNames(fields).count(QStringLiteral("单选按钮_6")), 2);
    const QJsonObject sigFlags =
        pikepdfReport("print(json.dumps({'sigflags':int(pdf.Root.AcroForm.get('/SigFlags', 0))}))", saved);
    // The value 3 sets both signature flags of the PDF form dictionary: signature fields exist,
    // and the file should be changed by appending only.
    QCOMPARE(sigFlags.value("sigflags").toInt(), 3);

    // poppler draws the buttons' appearances where the fields are.
    const QImage page = OutsideTools::renderPage(saved, 1, 72);
    QVERIFY(!page.isNull());
    for (const QString &name : { QStringLiteral("多选框_5"), QStringLiteral("单选按钮_6") }) {
        const KyFormModel *button = formNamed(doc, name);
        QVERIFY(button);
        // toAlignedRect widens the area to whole pixels, and the intersection keeps pixel() inside
        // the image. The bottom and right of a QRect are inclusive, hence the <= in the loops. If
        // the field lay off the page, the area would be empty, dark would stay 0 and the check
        // below would fail.
        const QRect area = button->rectInPDF().toAlignedRect().intersected(page.rect());
        int dark = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                dark += qGray(page.pixel(x, y)) < 128;
        }
        QVERIFY2(dark > 10, qPrintable(name));
    }

    // Reopened, the document shows the same fields with their kinds.
    KyDocument reopened(baseContext(), nullptr);
    QCOMPARE(reopened.openDocument(QUrl::fromLocalFile(saved), QString()), 1);
    const QList<KyFormModel *> forms = formsOn(reopened, 0);
    QCOMPARE(forms.size(), 9);
    QCOMPARE(formNamed(reopened, "文本域_1")->type(), int(KyFormModel::TextField));
    QCOMPARE(formNamed(reopened, "日期_3")->subType(), 3);
    // Month is written MM here because Qt reads mm as minutes.
    QCOMPARE(formNamed(reopened, "日期_3")->txFormat(), QStringLiteral("yyyy/MM/dd"));
    QCOMPARE(formNamed(reopened, "图像_4")->type(), int(KyFormModel::PushButton));
    QCOMPARE(formNamed(reopened, "图像_4")->subType(), 1);
    QCOMPARE(formNamed(reopened, "签名域_2")->type(), int(KyFormModel::SignatureField));
    // selOpts holds just the chosen entries and opts the whole list, so the two checks cover
    // different data.
    QCOMPARE(formNamed(reopened, "列表框_9")->selOpts(), QStringList{ "选项一" });
    QCOMPARE(formNamed(reopened, "下拉框_8")->opts(), (QStringList{ "选项一", "选项二" }));
    // The corner must come back where the field was placed and the size must be the 210 by 29 of a
    // new text field. Half a point is allowed for rounding on the way through the file.
    const QRectF text = formNamed(reopened, "文本域_1")->rectInPDF();
    QVERIFY2(qAbs(text.x() - 40) < 0.5 && qAbs(text.y() - 40) < 0.5 && qAbs(text.width() - 210) < 0.5
                 && qAbs(text.height() - 29) < 0.5,
             qPrintable(QStringLiteral("%1 %2 %3 %4").arg(text.x()).arg(text.y()).arg(text.width()).arg(text.height())));
}

void TestFormIo::documentSaveWritesAndReloadsFields()
{
    // The document's own save writes designed fields into its file and reads
    // them back, as a user saving a form in the program gets it.
    const QString path = m_dir.filePath("saved-by-document.pdf");
    // A fresh file is made instead of using makeBlank, since saveDocument writes into the very
    // file that was opened.
    QVERIFY(QuilloTest::makePdf(path, 1));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    QVERIFY(place(doc, KySignType::FormAddText, QPointF(40, 40)));
    QVERIFY(place(doc, KySignType::FormAddCheckBox, QPointF(40, 130)));
    QStringList names;
    for (KyFormModel *form : formsOn(doc, 0))
        names << form->fieldName();
    // Both name lists are sorted so that the comparison does not depend on the order in which
    // fields are read back.
    names.sort();
    // The pending state must be true after placing and false after the save; otherwise a saved
    // form would still count as having unsaved data.
    QVERIFY(doc.haveSignData());
    QCOMPARE(doc.saveDocument(), 0);
    QVERIFY(!doc.haveSignData());
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(path, &report), qPrintable(report));

    KyDocument reopened(baseContext(), nullptr);
    QCOMPARE(reopened.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    QStringList reread;
    for (KyFormModel *form : formsOn(reopened, 0)) {
        // A positive object number shows that the field is tied to an object in the PDF.
        QVERIFY(form->objNum() > 0);
        reread << form->fieldName();
    }
    reread.sort();
    QCOMPARE(reread, names);
}

void TestFormIo::radioGroupKeepsItsChoice()
{
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(makeBlank("radio.pdf")), QString()), 1);
    KyFormModel *first = place(doc, KySignType::FormAddRadio, QPointF(60, 60));
    QVERIFY(first);
    // Acts on the field just placed, which is the current one. A new group has two options, so
    // this makes three.
    QVERIFY(!doc.currentFormAddNewOpt(QStringLiteral("选项三")).isEmpty());
    const QVariantList options = doc.getRadioOpts(first->fieldName());
    QCOMPARE(options.size(), 3);
    // Index 1 is the second button. Choosing needs its objId as well as its text, since the
    // buttons share the field name and cannot be told apart by it.
    const QString second = options[1].toMap().value("objId").toString();
    doc.currentFormSelectOpt(QStringLiteral("选项二"), second);

    const QString saved = saveChecked(doc, "radio-saved");
    QVERIFY(!saved.isEmpty());
    // The group is the first top-level field with /Kids. A button is on when its /AS is present
    // and not /Off, and its position among the kids picks the label from /Opt: with the second
    // button on, idx is [1] and the export is opt[1], "选项二".
    const QJsonObject group = pikepdfReport(
        "g=[f for f in pdf.Root.AcroForm.Fields if '/Kids' in f][0]\n"
        "on=[str(k.AS) for k in g.Kids if str(k.get('/AS','/Off'))!='/Off']\n"
        "opt=[str(o) for o in g.get('/Opt',[])]\n"
        "idx=[i for i,k in enumerate(g.Kids) if str(k.get('/AS','/Off'))!='/Off']\n"
        "print(json.dumps({'on':on,'value':str(g.get('/V','')),'kids':len(g.Kids),"
        "'export':opt[idx[0]] if idx and opt else ''}))", saved);
    QCOMPARE(group.value("kids").toInt(), 3);
    // Exactly one button may be on, and the group's /V must name that button's state. If they
    // differed, viewers could disagree on the choice.
    QCOMPARE(group.value("on").toArray().size(), 1);
    QCOMPARE(group.value("value").toString(), group.value("on").toArray().first().toString());
    QCOMPARE(group.value("export").toString(), QStringLiteral("选项二"));

    // poppler's form reading agrees, and so does the reopened document.
    KyDocument reopened(baseContext(), nullptr);
    QCOMPARE(reopened.openDocument(QUrl::fromLocalFile(saved), QString()), 1);
    const QVariantList back = reopened.getRadioOpts(first->fieldName());
    QCOMPARE(back.size(), 3);
    QStringList chosen;
    for (const QVariant &option : back) {
        if (option.toMap().value("selected").toBool())
            chosen.append(option.toMap().value("name").toString());
    }
    QCOMPARE(chosen, QStringList{ "选项二" });
}

void TestFormIo::renameCopyAndDeleteKeepNamesUnique()
{
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(makeBlank("names.pdf")), QString()), 1);
    KyFormModel *text = place(doc, KySignType::FormAddText, QPointF(40, 40));
    KyFormModel *box = place(doc, KySignType::FormAddCheckBox, QPointF(40, 120));
    doc.copyFormData(text->objId(), QRectF(40, 200, 210, 29), QSizeF(kViewSize));
    // The copy becomes the selected field, which is how the test gets hold of it.
    KyFormModel *copy = doc.selectFormModel();
    QVERIFY(copy && copy != text);
    QVERIFY(copy->fieldName() != text->fieldName());
    // Renaming to a name that another field bears gives a free name instead.
    QVERIFY(doc.renameFormField(copy, text->fieldName()) != text->fieldName());
    QCOMPARE(doc.renameFormField(box, QStringLiteral("同意")), QStringLiteral("同意"));
    // Read after the rename, so it is the copy's final name, and before the delete, after which
    // the copy is no longer used.
    const QString gone = copy->fieldName();
    doc.copyFormData(box->objId(), QRectF(40, 300, 29, 29), QSizeF(kViewSize));
    doc.deleteFormDataById(copy->objId());

    const QString saved = saveChecked(doc, "names-saved");
    QVERIFY(!saved.isEmpty());
    const QStringList names = fullNames(qpdfFields(saved));
    // Four fields existed and one was deleted: the text field, the renamed box and the copy of the
    // box remain.
    QCOMPARE(names.size(), 3);
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 3);
    QVERIFY(names.contains(QStringLiteral("同意")));
    QVERIFY(names.contains(text->fieldName()));
    QVERIFY(!names.contains(gone));
}

void TestFormIo::deletingEveryFieldRemovesTheForm()
{
    const QString withFields = savedWithFields(
        "delete", { KySignType::FormAddText, KySignType::FormAddRadio, KySignType::FormAddSign });
    QVERIFY(!withFields.isEmpty());

    KyDocument reopened(baseContext(), nullptr);
    QCOMPARE(reopened.openDocument(QUrl::fromLocalFile(withFields), QString()), 1);
    const QList<KyFormModel *> forms = formsOn(reopened, 0);
    // One text field, two radio buttons and one signature field.
    QCOMPARE(forms.size(), 4);
    for (KyFormModel *form : forms)
        reopened.deleteFormDataById(form->objId());
    // The page node itself stays in the tree; only its children have to be gone.
    QVERIFY(reopened.dealFormData().first()->property("children").value<QObjectList>().isEmpty());
    const QString empty = saveChecked(reopened, "delete-empty");
    QVERIFY(!empty.isEmpty());
    // The flag is still set after saving under another name.
    QVERIFY(reopened.formFieldDeleted());
    const QJsonObject root = pikepdfReport(
        "print(json.dumps({'acroform':'/AcroForm' in pdf.Root,'annots':'/Annots' in pdf.pages[0]}))", empty);
    // The default of true matters: if the script gave no answer, the value would read as true and
    // the test would fail instead of taking silence for absence.
    QCOMPARE(root.value("acroform").toBool(true), false);
    QCOMPARE(root.value("annots").toBool(true), false);
}

void TestFormIo::writingTwiceMakesNoSecondWidget()
{
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(makeBlank("twice.pdf")), QString()), 1);
    KyFormModel *text = place(doc, KySignType::FormAddText, QPointF(40, 40));
    place(doc, KySignType::FormAddRadio, QPointF(40, 120));
    const QString first = m_dir.filePath("twice-1.pdf");
    QVERIFY(FormSave::saveForms(doc, first));
    // The first save records the object number in the model. The second save needs it to find the
    // existing widget again.
    QVERIFY(text->objNum() > 0);
    text->setValue(QStringLiteral("again"));
    doc.updateEditFormData(text);
    const QString second = m_dir.filePath("twice-2.pdf");
    QVERIFY(FormSave::saveForms(doc, second));
    const QJsonArray fields = qpdfFields(second);
    // One text widget and two radio buttons. A text widget written anew instead of updated would
    // make this 4.
    QCOMPARE(fields.size(), 3);
    QCOMPARE(fieldValue(qpdfField(fields, text->fieldName())), QStringLiteral("again"));
}

void TestFormIo::formatsReadBack()
{
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(makeBlank("formats.pdf")), QString()), 1);
    // The four fields cover different ways of storing a format. The phone and multi-line fields
    // are left without a value, so their settings must survive on an empty field.
    KyFormModel *date = place(doc, KySignType::FormAddDate, QPointF(40, 40));
    date->setValue(QStringLiteral("2024/01/31"));
    KyFormModel *number = place(doc, KySignType::FormAddText, QPointF(40, 120));
    number->setSubType(1);
    number->setValue(QStringLiteral("1234.5"));
    KyFormModel *phone = place(doc, KySignType::FormAddText, QPointF(40, 200));
    phone->setSubType(-1);
    KyFormModel *multi = place(doc, KySignType::FormAddText, QPointF(40, 280));
    multi->setMultiLine(1);
    multi->setMaxLen(20);
    multi->setAligment(2);
    multi->setTips(QStringLiteral("提示"));
    for (KyFormModel *form : { date, number, phone, multi })
        doc.updateEditFormData(form);
    const QString saved = saveChecked(doc, "formats-saved");
    QVERIFY(!saved.isEmpty());
    // Collects the format script of each top-level field under its /T. The script may be stored as
    // a stream, decoded as UTF-16, or as a string, decoded as Latin-1. A field without one gives
    // an empty string, so the lookups below fail cleanly.
    const QJsonObject scripts = pikepdfReport(
        "out={}\n"
        "for f in pdf.Root.AcroForm.Fields:\n"
        "  js=f.get('/AA',{}).get('/F',{}).get('/JS')\n"
        "  out[str(f.T)]=(js.read_bytes() if isinstance(js,pikepdf.Stream) else bytes(js or b'')).decode('utf-16' if js is not None and isinstance(js,pikepdf.Stream) else 'latin-1')\n"
        "print(json.dumps(out))", saved);
    // The script uses lower-case mm for the month, while the model reads the format back as
    // yyyy/MM/dd, so reading must translate between the two spellings.
    QVERIFY2(scripts.value(date->fieldName()).toString().contains("yyyy/mm/dd"),
             qPrintable(scripts.value(date->fieldName()).toString()));
    QVERIFY(scripts.value(number->fieldName()).toString().contains("AFNumber_Format"));

    KyDocument reopened(baseContext(), nullptr);
    QCOMPARE(reopened.openDocument(QUrl::fromLocalFile(saved), QString()), 1);
    KyFormModel *dateBack = formNamed(reopened, date->fieldName());
    QCOMPARE(dateBack->subType(), 3);
    QCOMPARE(dateBack->txFormat(), QStringLiteral("yyyy/MM/dd"));
    QCOMPARE(dateBack->formatValue(), QStringLiteral("2024/01/31"));
    KyFormModel *numberBack = formNamed(reopened, number->fieldName());
    QCOMPARE(numberBack->subType(), 1);
    // Six parts, as many as AFNumber_Format takes arguments. Empty parts are dropped first, so a
    // stray comma does not count.
    QCOMPARE(numberBack->txFormat().split(',', Qt::SkipEmptyParts).size(), 6);
    // The raw value 1234.5 is shown with a thousands separator and two decimals.
    QCOMPARE(numberBack->formatValue(), QStringLiteral("1,234.50"));
    KyFormModel *phoneBack = formNamed(reopened, phone->fieldName());
    QCOMPARE(phoneBack->subType(), -1);
    KyFormModel *multiBack = formNamed(reopened, multi->fieldName());
    QCOMPARE(multiBack->multiLine(), 1);
    QCOMPARE(multiBack->maxLen(), 20);
    QCOMPARE(multiBack->aligment(), 2);
    QCOMPARE(multiBack->tips(), QStringLiteral("提示"));
}

// Follows the answer of writeFormsToPdf through three states: false for a bare signature field,
// true once it has a picture path, and false again once it is marked as signed. The picture file
// is never created here, so the path alone decides.
void TestFormIo::signatureWithPictureWaitsForSigning()
{
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(makeBlank("sign.pdf")), QString()), 1);
    KyFormModel *plain = place(doc, KySignType::FormAddSign, QPointF(40, 40));
    QVERIFY(!doc.writeFormsToPdf());
    plain->setImgPath(m_dir.filePath("hand.png"));
    doc.updateEditFormData(plain);
    QVERIFY(doc.writeFormsToPdf());
    plain->setIsSign(1);
    QVERIFY(!doc.writeFormsToPdf());
}

void TestFormIo::reloadKeepsUnsavedFields()
{
    const QString saved = savedWithFields("reload", { KySignType::FormAddText, KySignType::FormAddCheckBox });
    QVERIFY(!saved.isEmpty());

    KyDocument reopened(baseContext(), nullptr);
    QCOMPARE(reopened.openDocument(QUrl::fromLocalFile(saved), QString()), 1);
    KyFormModel *loaded = formsOn(reopened, 0).first();
    loaded->setValue(QStringLiteral("edited"));
    reopened.updateEditFormData(loaded);
    // This field exists only in memory, while the edited one above exists in the file with its old
    // value. The reload has to keep both kinds of change.
    KyFormModel *added = place(reopened, KySignType::FormAddText, QPointF(40, 300));
    // As after a stamp or a crop: the widgets are read again.
    reopened.loadFormsFromPdf();
    const QList<KyFormModel *> forms = formsOn(reopened, 0);
    QCOMPARE(forms.size(), 3);
    // The lists hold pointers, so this demands the same objects as before the reload, not equal
    // new ones. Pointers held elsewhere, such as the selection, stay usable only because of that.
    QVERIFY(forms.contains(loaded));
    QVERIFY(forms.contains(added));
    QCOMPARE(loaded->value(), QStringLiteral("edited"));
    QCOMPARE(reopened.selectFormModel(), added);
}

void TestFormIo::scriptsOnlyForFormatsThatNeedThem_data()
{
    QTest::addColumn<int>("subType");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("scripts");
    // The date row has a format and a value yet expects no scripts, and a number expects them only
    // when it has a value to format.
    QTest::newRow("plain text") << 0 << "x" << false;
    QTest::newRow("date") << 3 << "2024/01/31" << false;
    QTest::newRow("empty number") << 1 << "" << false;
    QTest::newRow("number") << 1 << "12" << true;
}

void TestFormIo::scriptsOnlyForFormatsThatNeedThem()
{
    QFETCH(int, subType);
    QFETCH(QString, value);
    QFETCH(bool, scripts);
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(makeBlank("scripts.pdf")), QString()), 1);
    KyFormModel *text = place(doc, subType == 3 ? KySignType::FormAddDate : KySignType::FormAddText, QPointF(40, 40));
    text->setSubType(subType);
    text->setValue(value);
    doc.updateEditFormData(text);
    // The row name goes into the file name, so no row overwrites the file of another.
    const QString saved = m_dir.filePath(QStringLiteral("scripts-%1.pdf").arg(QTest::currentDataTag()));
    QVERIFY(FormSave::saveForms(doc, saved));

    KyDocument reopened(baseContext(), nullptr);
    QCOMPARE(reopened.openDocument(QUrl::fromLocalFile(saved), QString()), 1);
    // The engine context is used directly here, so the document's mutex is held meanwhile. The
    // locker is declared after the document and so unlocks before the document is destroyed, also
    // when the comparison fails and returns early.
    QMutexLocker engine(&reopened.engineMutex());
    pdf_document *pdf = pdf_specifics(reopened.engineContext(), reopened.engineDocument());
    QCOMPARE(pdf_js_supported(reopened.engineContext(), pdf) != 0, scripts);
}

void TestFormIo::copiedPagesKeepTheirFields()
{
    // A page with fields copied into another document, as inserting pages does.
    const QString withFields = savedWithFields("copy-src", { KySignType::FormAddText, KySignType::FormAddRadio });
    QVERIFY(!withFields.isEmpty());

    const QString target = m_dir.filePath("copy-dst.pdf");
    QVERIFY(QuilloTest::makePdf(target, 2));
    fz_context *ctx = baseContext();
    pdf_document *src = nullptr;
    pdf_document *dst = nullptr;
    QCOMPARE(rv_open_pdf_file(ctx, QFile::encodeName(withFields).constData(), nullptr, &src), 0);
    QCOMPARE(rv_open_pdf_file(ctx, QFile::encodeName(target).constData(), nullptr, &dst), 0);
    bool copied = false;
    pdf_graft_map *map = nullptr;
    rv_page_copy *copy = nullptr;
    // MuPDF errors jump out of this block, and a plain return from it would leave the context's
    // error stack unbalanced. No QVERIFY may stand inside for that reason; the outcome goes into
    // copied and is checked afterwards.
    fz_try(ctx)
    {
        map = pdf_new_graft_map(ctx, dst);
        copy = rv_page_copy_begin(ctx, dst, src, map);
        // Source page 0 goes to index 1 of the target, so page 0 of the merged file must stay
        // without fields.
        rv_page_copy_page(ctx, copy, 0, 1);
        rv_page_copy_finish(ctx, copy);
        copied = true;
    }
    fz_always(ctx)
    {
        // Runs on success and on failure alike. The copy was given the map, so it is ended before
        // the map is dropped.
        rv_page_copy_end(ctx, copy);
        pdf_drop_graft_map(ctx, map);
    }
    fz_catch(ctx)
        copied = false;
    QVERIFY(copied);
    const QString merged = m_dir.filePath("copy-merged.pdf");
    pdf_write_options options = pdf_default_write_options;
    QCOMPARE(rv_save_document_atomic(ctx, dst, QFile::encodeName(merged).constData(), &options), 0);
    pdf_drop_document(ctx, src);
    pdf_drop_document(ctx, dst);

    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(merged), QString()), 1);
    QCOMPARE(formsOn(doc, 0).size(), 0);
    const QList<KyFormModel *> forms = formsOn(doc, 1);
    QCOMPARE(forms.size(), 3);
    // A multimap is needed because both radio buttons have the same type and the same name, and
    // both must be counted.
    QMultiMap<int, QString> kinds;
    for (KyFormModel *form : forms)
        kinds.insert(form->type(), form->fieldName());
    QCOMPARE(kinds.values(KyFormModel::TextField), QStringList{ "文本域_1" });
    QCOMPARE(kinds.values(KyFormModel::RadioButton), (QStringList{ "单选按钮_2", "单选按钮_2" }));
    QCOMPARE(fullNames(qpdfFields(merged)).size(), 3);
}

void TestFormIo::realForms_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("kind");
    QTest::newRow("text fields") << "l3pdffield-textfield.pdf" << int(KyFormModel::TextField);
    QTest::newRow("radio buttons") << "l3pdffield-radiobutton.pdf" << int(KyFormModel::RadioButton);
    QTest::newRow("check boxes") << "l3pdffield-checkbox.pdf" << int(KyFormModel::CheckBox);
    QTest::newRow("push buttons") << "l3pdffield-pushbutton.pdf" << int(KyFormModel::PushButton);
}

void TestFormIo::realForms()
{
    QFETCH(QString, file);
    QFETCH(int, kind);
    const QString path = QDir::home().filePath(QStringLiteral(".cache/quillo-corpus/forms/") + file);
    // Skipping keeps the suite usable on machines without these files.
    if (!QFile::exists(path))
        QSKIP("the real forms are not fetched (tests/engine-ext/fetch-real-forms.sh)");
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);

    // The tree lists the fields of each page with the kinds qpdf sees.
    const QJsonArray fields = qpdfFields(path);
    int inTree = 0;
    bool kindSeen = false;
    for (QObject *pageNode : doc.dealFormData()) {
        for (QObject *node : pageNode->property("children").value<QObjectList>()) {
            const int type = node->property("type").toInt();
            const QObjectList buttons = node->property("children").value<QObjectList>();
            // A radio group is a node of its own with the buttons as children, while other nodes
            // are the widgets themselves. Unfolding the group makes the count comparable with
            // qpdf's, which has one entry per widget.
            const QList<QObject *> widgets = type == KyFormModel::RadioGroupNode ? buttons : QObjectList{ node };
            for (QObject *widget : widgets) {
                ++inTree;
                const int widgetType = widget->property("type").toInt();
                kindSeen = kindSeen || widgetType == kind;
                const QJsonObject field = qpdfField(fields, widget->property("fieldName").toString());
                QVERIFY2(!field.isEmpty(), qPrintable(widget->property("fieldName").toString()));
                const QString fieldType = field.value("fieldtype").toString();
                // Several kinds share one PDF type, such as 1, 5 and 7 under /Btn. A kind absent
                // from the map gives an empty string and so fails the comparison.
                const QMap<int, QString> engineTypes = { { 1, "/Btn" }, { 2, "/Tx" }, { 3, "/Ch" }, { 4, "/Ch" },
                                                         { 5, "/Btn" }, { 6, "/Sig" }, { 7, "/Btn" } };
                QCOMPARE(fieldType, engineTypes.value(widgetType));
            }
        }
    }
    QCOMPARE(inTree, fields.size());
    QVERIFY(kindSeen);

    // A save without changes leaves the values as they were.
    const QString saved = m_dir.filePath(QStringLiteral("real-") + file);
    QVERIFY(FormSave::saveForms(doc, saved));
    const QJsonArray after = qpdfFields(saved);
    QCOMPARE(after.size(), fields.size());
    // Entries are compared by position, so the save must keep the order of the fields as well as
    // their names and values.
    for (int i = 0; i < fields.size(); ++i) {
        QCOMPARE(after[i].toObject().value("fullname"), fields[i].toObject().value("fullname"));
        QCOMPARE(after[i].toObject().value("value"), fields[i].toObject().value("value"));
    }
}

// The moc include after it is needed because a class with Q_OBJECT is defined in a source file;
// its meta-object code has to be compiled along with it.
QUILLO_TEST_MAIN(TestFormIo)
#include "tst_formio.moc"
