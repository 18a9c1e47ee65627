/*
 * Fills form fields through KyDocument and compares the models with what outside tools read from
 * the saved file. A PDF with all the needed kinds of field is built once, and tests that save it
 * work on a copy from fresh(). Typed text goes through formatFormString(), ticks and picture
 * buttons through clickFormData(), while list, combo and date choices are set on the model and
 * handed over with updateEditFormData(). saveDocument() then writes to the opened path, and qpdf,
 * pikepdf or the page text show the result. Small handwritten PDFs cover scripts and appearances
 * that the shared file does not have.
 */
#include "quillotest.h"

#include "documentaccess.h"
#include "formfixtures.h"
#include "formplacing.h"
#include "ky_context.h"
#include "ky_form_fill.h"
#include "kydocument.h"
#include "kyformmodel.h"
#include "kymodal.h"
#include "modalrecorder.h"
#include "outsidetools.h"
#include "pdfcheck.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using FormPlacing::formsOn;
using FormPlacing::place;

namespace {

// Looks at page 0 only and returns the first match, or null. Buttons of a radio group share a
// name, so this cannot tell them apart; aRadioButtonSwitchesItsGroup() goes by object number
// instead.
KyFormModel *formNamed(KyDocument &doc, const QString &name)
{
    for (KyFormModel *form : formsOn(doc, 0)) {
        if (form->fieldName() == name)
            return form;
    }
    return nullptr;
}

// qpdf's entries of the form fields of a file (one per widget).
QJsonArray qpdfFields(const QString &path)
{
    // A missing key on the way yields an empty array, not an error, so a file without a form looks
    // like one without fields.
    return OutsideTools::qpdfJson(path, QStringLiteral("acroform")).object().value("acroform").toObject().value("fields").toArray();
}

// Without a match the result is an empty object, whose entries read as empty strings; the
// comparison in the calling test then fails on the value.
QJsonObject qpdfField(const QString &path, const QString &name)
{
    for (const QJsonValue &field : qpdfFields(path)) {
        if (field.toObject().value("fullname").toString() == name)
            return field.toObject();
    }
    return QJsonObject();
}

QString appearanceState(const QJsonObject &field)
{
    return field.value("annotation").toObject().value("appearancestate").toString();
}

// qpdf's newer JSON marks text strings with "u:", so "u:4321.5" becomes "4321.5". Names such as
// /Off have no such mark and pass unchanged.
QString valueOf(const QJsonObject &field)
{
    const QString value = field.value("value").toString();
    return value.startsWith(QLatin1String("u:")) ? value.mid(2) : value;
}

// A one-page PDF whose text field carries the given format and keystroke
// scripts, and whose catalog may carry document-level scripts.
bool writeScriptedField(const QString &path, const QByteArray &format, const QByteArray &keystroke,
                        const QByteArray &documentScript, const QByteArray &value)
{
    // Without a document script the catalog has no /Names entry, and nothing refers to object 6.
    const QByteArray names = documentScript.isEmpty() ? QByteArray()
                                                      : QByteArray(" /Names << /JavaScript << /Names [(a) 6 0 R] >> >>");
    // The position in the list is the object number, starting at 1: 4 is the widget, 5 the format
    // script, 6 the document script and 7 the keystroke script. The references inside the strings
    // depend on this order, so object 6 is written even when no document script is given. Scripts
    // are put between parentheses as they are; their own parentheses must balance and a backslash
    // would be read as a PDF escape.
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /DA (/Helv 10 Tf 0 g) >>" + names + " >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Annots [4 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (field) /Rect [20 100 200 130] /P 3 0 R /V (" + value
            + ") /DA (/Helv 10 Tf 0 g) /AA << /F 5 0 R /K 7 0 R >> >>",
        "<< /S /JavaScript /JS (" + format + ") >>",
        "<< /S /JavaScript /JS (" + (documentScript.isEmpty() ? QByteArray("1;") : documentScript) + ") >>",
        "<< /S /JavaScript /JS (" + (keystroke.isEmpty() ? QByteArray("AFNumber_Keystroke(2,0,0,0,\"\",true);") : keystroke)
            + ") >>",
    };
    return OutsideTools::writeRawPdf(path, objects);
}

} // namespace

// Filling form fields: clicks, typed values through the fields' own actions,
// and what the saved file then holds, read by qpdf and poppler.
class TestFormFill : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void plainScripts_data();
    void plainScripts();
    void aNumberIsFormattedByTheField_data();
    void aNumberIsFormattedByTheField();
    void aValueTheFieldRefusesIsReportedAndNotKept();
    void aTimeFieldRefusesAnInvalidTime();
    void theSameTextReturnsTheStoredDisplay();
    void aNewFieldKeepsWhatWasTyped();
    void aDateFieldKeepsItsPattern();
    void aCheckBoxTickedTwiceIsOff();
    void aTickKeepsTheFormsOwnAppearance_data();
    void aTickKeepsTheFormsOwnAppearance();
    void aRadioButtonSwitchesItsGroup();
    void aListBoxKeepsTheChosenOption();
    void anImageButtonGetsAPicture();
    void focusFollowsTheClickedFieldOnly();
    void percentAndSpecialFormats_data();
    void percentAndSpecialFormats();
    void documentScriptsDoNotRunInTheEngine_data();
    void documentScriptsDoNotRunInTheEngine();
    void openingMarksNothingChanged();

private:
    // Gives a test its own copy of m_kinds, or an empty string if copying fails.
    QString fresh(const QString &name) const;

    QTemporaryDir m_dir;
    QString m_picture;
    // Shared by the tests, so it is opened but not saved to; saving happens on copies.
    QString m_kinds;
    // Object numbers noted while writing m_kinds. They are compared with objNum() and with
    // references in saved files, so they have to survive both saves.
    FormFixtures::Written m_numbers;
    // Keeps file names distinct within m_dir, since QFile::copy() refuses to overwrite and data
    // rows run the same code again.
    int m_serial = 0;
};

// The fields are written by the engine itself, not by KyDocument, so the filling tests do not
// depend on the program's own form design.
void TestFormFill::initTestCase()
{
    initBaseContext();
    m_picture = m_dir.filePath(QStringLiteral("picture.png"));
    QVERIFY(FormFixtures::makePicture(m_picture));
    const QString blank = m_dir.filePath(QStringLiteral("blank.pdf"));
    QVERIFY(QuilloTest::makePdf(blank, 1));
    m_kinds = m_dir.filePath(QStringLiteral("kinds.pdf"));
    PdfCheck::EngineDoc doc(blank);
    QVERIFY(FormFixtures::writeAllKinds(doc.ctx(), doc.doc(), 0, m_picture, &m_numbers));
    QVERIFY(doc.save(m_kinds));
}

// Runs after failed tests as well. The responder in anImageButtonGetsAPicture() captures local
// variables by reference and must not outlive that test.
void TestFormFill::cleanup()
{
    KyModal::setResponder({});
}

QString TestFormFill::fresh(const QString &name) const
{
    // The cast lets a const method advance the counter; the first copy might be "0-number.pdf".
    const QString path = m_dir.filePath(QStringLiteral("%1-%2").arg(const_cast<TestFormFill *>(this)->m_serial++).arg(name));
    return QFile::copy(m_kinds, path) ? path : QString();
}

// A plain script is one or more calls to the known AF functions with literal arguments and nothing
// else.
void TestFormFill::plainScripts_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("plain");
    QTest::newRow("number") << "AFNumber_Format(2, 0, 0, 0, \"\", true);" << true;
    // Calls may be separated by a semicolon, and the last one needs none.
    QTest::newRow("two calls") << "AFNumber_Keystroke(2,0,0,0,\"\",true); AFRange_Validate(true,0,true,100)" << true;
    QTest::newRow("date") << "AFDate_FormatEx(\"yyyy/mm/dd\");" << true;
    QTest::newRow("loop") << "while(1){}" << false;
    // A permitted first call does not excuse what follows it.
    QTest::newRow("call after") << "AFNumber_Format(2,0,0,0,\"\",true); app.alert(1)" << false;
    // The outer function is known, but an argument is itself a call.
    QTest::newRow("call inside") << "AFNumber_Format(f(),0,0,0,\"\",true)" << false;
    // The script reads AFDate_FormatEx("\"); x("). To JavaScript that is a single string argument;
    // a scanner that ignored the backslash would end the string early and see a second call. Such
    // a string does not count as plain.
    QTest::newRow("escape in string") << "AFDate_FormatEx(\"\\\"); x(\")" << false;
    QTest::newRow("other function") << "Number_Format(2)" << false;
    // An empty script contains no call, so it is not plain either.
    QTest::newRow("empty") << "" << false;
}

void TestFormFill::plainScripts()
{
    QFETCH(QString, script);
    QFETCH(bool, plain);
    QCOMPARE(ky_form_script_is_plain(script.toUtf8().constData()) == 1, plain);
}

// The field starts with the value 1234.5 shown as 1,234.50, and its format asks for two decimals
// and a comma between thousands.
void TestFormFill::aNumberIsFormattedByTheField_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("new amount") << "4321.5" << "4,321.50";
    // The same number written otherwise is a new value, not a mismatch.
    QTest::newRow("trailing zero") << "1234.50" << "1,234.50";
    QTest::newRow("negative") << "-7" << "-7.00";
}

// The typed text and the shown text are kept apart: value() and the saved /V hold "4321.5", while
// formatValue() and the drawn page hold "4,321.50".
void TestFormFill::aNumberIsFormattedByTheField()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    const QString path = fresh(QStringLiteral("number.pdf"));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    KyFormModel *amount = formNamed(doc, QStringLiteral("amount"));
    QVERIFY(amount);
    QCOMPARE(amount->formatValue(), QStringLiteral("1,234.50"));
    ModalRecorder boxes;

    QCOMPARE(doc.formatFormString(amount, typed), shown);

    // No message box appeared, so the field's own check accepted the text.
    QCOMPARE(boxes.texts(), QStringList());
    QCOMPARE(amount->value(), typed);
    QCOMPARE(amount->formatValue(), shown);
    QCOMPARE(doc.saveDocument(), 0);
    QVERIFY2(OutsideTools::pageText(path, 1).contains(shown), qPrintable(OutsideTools::pageText(path, 1)));
    QCOMPARE(valueOf(qpdfField(path, QStringLiteral("amount"))), typed);
}

// A refusal returns the display from before, so the caller can put it back in the editor. The
// value stays 1234.5, and the document does not count as changed.
void TestFormFill::aValueTheFieldRefusesIsReportedAndNotKept()
{
    const QString path = fresh(QStringLiteral("refused.pdf"));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    KyFormModel *amount = formNamed(doc, QStringLiteral("amount"));
    ModalRecorder boxes;

    QCOMPARE(doc.formatFormString(amount, QStringLiteral("twelve")), QStringLiteral("1,234.50"));

    QCOMPARE(boxes.texts(), QStringList{ QStringLiteral("输入的值与域格式不匹配[amount]") });
    QCOMPARE(amount->value(), QStringLiteral("1234.5"));
    QVERIFY(!doc.haveSignData());
}

// The field was only just placed, and its times are checked all the same. There is no earlier
// display to fall back on, so the refused 25:00 returns an empty string.
void TestFormFill::aTimeFieldRefusesAnInvalidTime()
{
    const QString path = fresh(QStringLiteral("time.pdf"));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    KyFormModel *time = place(doc, KySignType::FormAddText, QPointF(40, 400));
    time->setSubType(4);
    ModalRecorder boxes;
    QCOMPARE(doc.formatFormString(time, QStringLiteral("25:00")), QString());
    QCOMPARE(boxes.texts().size(), 1);
    QCOMPARE(time->value(), QString());
    QCOMPARE(doc.formatFormString(time, QStringLiteral("9:30 PM")), QStringLiteral("9:30 PM"));
    // Still the one box from the refused time; the valid one added none.
    QCOMPARE(boxes.texts().size(), 1);
}

// Text equal to the stored value, "1234.5", returns the stored display without a change being
// recorded. Empty text comes back empty, and that records no change either.
void TestFormFill::theSameTextReturnsTheStoredDisplay()
{
    const QString path = fresh(QStringLiteral("same.pdf"));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    KyFormModel *amount = formNamed(doc, QStringLiteral("amount"));
    QCOMPARE(doc.formatFormString(amount, QStringLiteral("1234.5")), QStringLiteral("1,234.50"));
    QCOMPARE(doc.formatFormString(amount, QString()), QString());
    QVERIFY(!doc.haveSignData());
}

// Until it is saved, a new number field returns the typed text as its display, unlike the amount
// field, whose format is already in the file.
void TestFormFill::aNewFieldKeepsWhatWasTyped()
{
    const QString path = fresh(QStringLiteral("new.pdf"));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    KyFormModel *number = place(doc, KySignType::FormAddText, QPointF(40, 400));
    number->setSubType(1);
    doc.setReaderType(KySignType::Normal);
    QCOMPARE(doc.formatFormString(number, QStringLiteral("88.5")), QStringLiteral("88.5"));
    QCOMPARE(number->value(), QStringLiteral("88.5"));
    QCOMPARE(doc.saveDocument(), 0);
    // Written with its format, the page shows the number formatted.
    QVERIFY2(OutsideTools::pageText(path, 1).contains(QStringLiteral("88.50")), qPrintable(OutsideTools::pageText(path, 1)));
}

// Saving a date must keep the field's format script, not just the new text, or the reopened field
// would lose its pattern.
void TestFormFill::aDateFieldKeepsItsPattern()
{
    const QString path = fresh(QStringLiteral("date.pdf"));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    KyFormModel *date = formNamed(doc, QStringLiteral("date"));
    QCOMPARE(date->subType(), 3);
    // What the date field's view stores when it loses the focus.
    date->setValue(QStringLiteral("2025/03/09"));
    date->setFormatValue(QStringLiteral("2025/03/09"));
    // The setters change the model; this call hands the edited field to the document before the
    // save.
    doc.updateEditFormData(date);
    QCOMPARE(doc.saveDocument(), 0);

    QVERIFY(OutsideTools::pageText(path, 1).contains(QStringLiteral("2025/03/09")));
    // A script in a PDF may be a string or a stream; the stream form is decoded as UTF-16 here,
    // and both end up as text in the JSON.
    const QJsonValue script = PdfCheck::pikepdf(QStringLiteral(
        "import pikepdf,sys,json\npdf=pikepdf.open(sys.argv[1])\n"
        "f=[f for f in pdf.Root.AcroForm.Fields if str(f.T)=='date'][0]\n"
        "js=f.AA.F.JS\n"
        "print(json.dumps({'js': js.read_bytes().decode('utf-16') if isinstance(js,pikepdf.Stream) else str(js)}))"), path);
    const QString js = script.toObject().value(QStringLiteral("js")).toString();
    QVERIFY2(js.contains(QStringLiteral("AFDate_FormatEx(\"yyyy/mm/dd\")")), qPrintable(js));
    KyDocument reopened(baseContext(), nullptr);
    QCOMPARE(reopened.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    // The same pattern in two spellings: the PDF script writes the month as mm, whereas Qt uses
    // MM, because mm means minutes there.
    QCOMPARE(formNamed(reopened, QStringLiteral("date"))->txFormat(), QStringLiteral("yyyy/MM/dd"));
}

// The box starts on, and three clicks take it off, on and off again. The save must therefore write
// /Off both as the value and as the appearance state.
void TestFormFill::aCheckBoxTickedTwiceIsOff()
{
    const QString path = fresh(QStringLiteral("check.pdf"));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    KyFormModel *agree = formNamed(doc, QStringLiteral("agree"));
    QCOMPARE(agree->isSelect(), 1);
    doc.clickFormData(agree);
    QCOMPARE(agree->isSelect(), 0);
    QCOMPARE(KyDocumentTestAccess::editedFormCount(doc), 1);
    doc.clickFormData(agree);
    QCOMPARE(agree->isSelect(), 1);
    doc.clickFormData(agree);
    QCOMPARE(doc.saveDocument(), 0);
    const QJsonObject field = qpdfField(path, QStringLiteral("agree"));
    // The value is a PDF name and not a text string, so it is compared without valueOf().
    QCOMPARE(field.value("value").toString(), QStringLiteral("/Off"));
    QCOMPARE(appearanceState(field), QStringLiteral("/Off"));
}

// The states go into the widget's normal appearance; 5 and 6 are the on and off drawings, numbered
// by their place in the test's object list.
void TestFormFill::aTickKeepsTheFormsOwnAppearance_data()
{
    QTest::addColumn<QByteArray>("states");
    QTest::addColumn<bool>("onStateDrawn");
    // The form's own drawing of both states, as LaTeX's form package writes it.
    QTest::newRow("both states drawn") << QByteArray("/Yes 5 0 R /Off 6 0 R") << true;
    // Only the off state drawn: the on-state gets an appearance of ours.
    QTest::newRow("on-state missing") << QByteArray("/Off 6 0 R") << false;
}

void TestFormFill::aTickKeepsTheFormsOwnAppearance()
{
    QFETCH(QByteArray, states);
    QFETCH(bool, onStateDrawn);
    const QString path = m_dir.filePath(QStringLiteral("own-tick-%1.pdf").arg(m_serial++));
    // In the row without an on-state, object 5 is still written so that 6 keeps its number, but
    // the widget does not refer to it.
    QVERIFY(OutsideTools::writeRawPdf(path, {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Annots [4 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Btn /T (own) /Rect [20 100 44 124] /P 3 0 R /F 4 /V /Off /AS /Off "
        "/AP << /N << " + states + " >> >> >>",
        OutsideTools::pdfStream("/BBox [0 0 24 24]", "0.525 0.35 0.175 rg 4 4 m 12 20 l 20 4 l f"),
        OutsideTools::pdfStream("/BBox [0 0 24 24]", "0.5 G 2 2 20 20 re S"),
    }));
    // Takes a fingerprint of the widget: its sorted keys, a hash per drawn state, the value and
    // the current state. read_bytes() returns the decoded stream, so different compression alone
    // does not count as a change.
    const QString read = QStringLiteral(
        "import pikepdf,sys,json,hashlib\npdf=pikepdf.open(sys.argv[1])\n"
        "w=pdf.pages[0].Annots[0]\nn=w.AP.N\n"
        "print(json.dumps({'keys': sorted(str(k) for k in w.keys()),"
        " 'states': {str(k): hashlib.sha1(n[k].read_bytes()).hexdigest() for k in n.keys()},"
        " 'v': str(w.get('/V')), 'as': str(w.get('/AS'))}))");
    const QJsonObject before = PdfCheck::pikepdf(read, path).toObject();
    // If the script had returned nothing, comparing before and after would prove nothing.
    QVERIFY(!before.isEmpty());

    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    KyFormModel *own = formNamed(doc, QStringLiteral("own"));
    QVERIFY(own);
    QCOMPARE(own->isSelect(), 0);
    doc.clickFormData(own);
    QCOMPARE(own->isSelect(), 1);
    QCOMPARE(doc.saveDocument(), 0);

    const QJsonObject after = PdfCheck::pikepdf(read, path).toObject();
    // /Yes is expected in both rows, including the one where the form had drawn no on-state to
    // take a name from.
    QCOMPARE(after.value("v").toString(), QStringLiteral("/Yes"));
    QCOMPARE(after.value("as").toString(), QStringLiteral("/Yes"));
    // Ticking changes the state and nothing else of the widget (the program
    // marks a widget it touches with its language).
    QStringList keysAfter = after.value("keys").toVariant().toStringList();
    keysAfter.removeAll(QStringLiteral("/Lang"));
    QCOMPARE(keysAfter, before.value("keys").toVariant().toStringList());
    const QJsonObject drawnBefore = before.value("states").toObject();
    const QJsonObject drawnAfter = after.value("states").toObject();
    // The off drawing must stay the same even when the program had to add the on drawing.
    QCOMPARE(drawnAfter.value("/Off"), drawnBefore.value("/Off"));
    // A drawing the form brought along must keep its exact content; where there was none, it is
    // enough that one now exists.
    if (onStateDrawn)
        QCOMPARE(drawnAfter.value("/Yes"), drawnBefore.value("/Yes"));
    else
        QVERIFY2(drawnAfter.contains("/Yes"), qPrintable(QJsonDocument(drawnAfter).toJson()));
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(path, &report), qPrintable(report));

    // The real LaTeX sample, when the corpus has been fetched.
    const QString sample = QStringLiteral("/root/.cache/quillo-corpus/forms/l3pdffield-checkbox.pdf");
    // The rest needs the fetched sample and runs for the first row only. Without the sample the
    // test ends here and passes.
    if (!onStateDrawn || !QFileInfo::exists(sample))
        return;
    const QString copy = m_dir.filePath(QStringLiteral("l3pdffield-%1.pdf").arg(m_serial++));
    QVERIFY(QFile::copy(sample, copy));
    // QFile::copy() carries the permissions over, so a read-only sample would give a copy that
    // cannot be saved.
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    // Reads the first annotation that has a state, while the loop below clicks the first check box
    // the document lists. The comparison holds because both are the same widget in this sample.
    const QString readFirst = QStringLiteral(
        "import pikepdf,sys,json,hashlib\npdf=pikepdf.open(sys.argv[1])\n"
        "w=[a for a in pdf.pages[0].Annots if '/AS' in a][0]\n"
        "print(json.dumps({'yes': hashlib.sha1(w.AP.N.Yes.read_bytes()).hexdigest(), 'as': str(w.AS)}))");
    const QJsonObject sampleBefore = PdfCheck::pikepdf(readFirst, copy).toObject();
    KyDocument real(baseContext(), nullptr);
    QCOMPARE(real.openDocument(QUrl::fromLocalFile(copy), QString()), 1);
    KyFormModel *first = nullptr;
    for (KyFormModel *form : formsOn(real, 0)) {
        if (form->type() == KyFormModel::CheckBox && !first)
            first = form;
    }
    QVERIFY(first);
    real.clickFormData(first);
    QCOMPARE(real.saveDocument(), 0);
    const QJsonObject sampleAfter = PdfCheck::pikepdf(readFirst, copy).toObject();
    QCOMPARE(sampleAfter.value("as").toString(), QStringLiteral("/Yes"));
    QCOMPARE(sampleAfter.value("yes"), sampleBefore.value("yes"));
}

// Both buttons bear the name "choice", so they are told apart by the object number noted when the
// file was written. The group starts with "no" on.
void TestFormFill::aRadioButtonSwitchesItsGroup()
{
    const QString path = fresh(QStringLiteral("radio.pdf"));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    KyFormModel *yes = nullptr;
    KyFormModel *no = nullptr;
    for (KyFormModel *form : formsOn(doc, 0)) {
        if (form->type() == KyFormModel::RadioButton)
            (form->objNum() == m_numbers.radioYes ? yes : no) = form;
    }
    QVERIFY(yes && no);
    QCOMPARE(no->isSelect(), 1);
    // The button that is on already: nothing to record.
    doc.clickFormData(no);
    QCOMPARE(KyDocumentTestAccess::editedFormCount(doc), 0);
    // Switching one button on has to switch the other off, since a group holds one choice.
    doc.clickFormData(yes);
    QCOMPARE(yes->isSelect(), 1);
    QCOMPARE(no->isSelect(), 0);
    QVERIFY(yes->isOnFocus());
    QCOMPARE(doc.saveDocument(), 0);

    // qpdf lists the buttons separately, so the loop counts those that are not /Off. Exactly one
    // may be on, and its object reference must be that of the clicked button.
    int on = 0;
    for (const QJsonValue &value : qpdfFields(path)) {
        const QJsonObject field = value.toObject();
        if (field.value("fullname").toString() != QLatin1String("choice"))
            continue;
        if (appearanceState(field) != QLatin1String("/Off")) {
            ++on;
            QCOMPARE(field.value("object").toString(), QStringLiteral("%1 0 R").arg(m_numbers.radioYes));
        }
    }
    QCOMPARE(on, 1);
}

// A list box keeps its choice in selOpts(), a combo box in value(); in the saved file both are
// read from the field's value.
void TestFormFill::aListBoxKeepsTheChosenOption()
{
    const QString path = fresh(QStringLiteral("list.pdf"));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    KyFormModel *fruits = formNamed(doc, QStringLiteral("fruits"));
    KyFormModel *city = formNamed(doc, QStringLiteral("city"));
    // What the list and combo views do on a choice.
    fruits->setSelOpts({ QStringLiteral("c") });
    doc.updateEditFormData(fruits);
    city->setValue(QStringLiteral("Paris"));
    doc.updateEditFormData(city);
    QCOMPARE(doc.saveDocument(), 0);
    QCOMPARE(valueOf(qpdfField(path, QStringLiteral("fruits"))), QStringLiteral("c"));
    QCOMPARE(valueOf(qpdfField(path, QStringLiteral("city"))), QStringLiteral("Paris"));
    KyDocument reopened(baseContext(), nullptr);
    QCOMPARE(reopened.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    QCOMPARE(formNamed(reopened, QStringLiteral("fruits"))->selOpts(), QStringList{ QStringLiteral("c") });
}

// The button is placed and saved first, so the picture goes into a field that is already in the
// file.
void TestFormFill::anImageButtonGetsAPicture()
{
    const QString blank = m_dir.filePath(QStringLiteral("button-blank.pdf"));
    QVERIFY(QuilloTest::makePdf(blank, 1));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(blank), QString()), 1);
    KyFormModel *button = place(doc, KySignType::FormAddImage, QPointF(100, 100));
    QVERIFY(button);
    QCOMPARE(doc.saveDocument(), 0);
    QVERIFY(!PdfCheck::pdfImages(blank).contains(QLatin1String("image")));
    // The model is looked up again after the save instead of using the pointer from before it.
    button = nullptr;
    for (KyFormModel *form : formsOn(doc, 0))
        button = form->type() == KyFormModel::PushButton ? form : button;
    QVERIFY(button);

    QStringList captions;
    // Plays the user: it notes the title and filters of a file dialog, picks the picture and
    // accepts. Other dialogs are rejected, so an unexpected message box cannot block the test.
    KyModal::setResponder([&](QDialog &dialog) {
        auto *files = qobject_cast<QFileDialog *>(&dialog);
        if (!files)
            return int(QDialog::Rejected);
        captions << files->windowTitle() << files->nameFilters().join(';');
        files->selectFile(m_picture);
        return int(QDialog::Accepted);
    });
    doc.clickFormData(button);
    QCOMPARE(captions, (QStringList{ QStringLiteral("选择 图片"), QStringLiteral("图片文件 (*.png *.jpg *.jpeg *.bmp)") }));
    QCOMPARE(button->imgPath(), m_picture);
    QCOMPARE(button->haveImg(), 1);
    QCOMPARE(doc.saveDocument(), 0);
    // Before the picture was chosen the same listing showed no image, so this one comes from the
    // click.
    QVERIFY2(PdfCheck::pdfImages(blank).contains(QLatin1String("image")), qPrintable(PdfCheck::pdfImages(blank)));

    // A cancelled dialog changes nothing.
    KyModal::setResponder([](QDialog &) { return int(QDialog::Rejected); });
    for (KyFormModel *form : formsOn(doc, 0))
        button = form->type() == KyFormModel::PushButton ? form : button;
    // Read after the second save, because the document may hold another path for the picture by
    // then; the check is that cancelling leaves it as it was.
    const QString before = button->imgPath();
    doc.clickFormData(button);
    QCOMPARE(button->imgPath(), before);
    QVERIFY(!doc.haveSignData());
}

// Two new fields carry the same object number, so focus has to follow the clicked model itself.
// Matching by number would light up both.
void TestFormFill::focusFollowsTheClickedFieldOnly()
{
    const QString blank = m_dir.filePath(QStringLiteral("focus.pdf"));
    QVERIFY(QuilloTest::makePdf(blank, 1));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(blank), QString()), 1);
    KyFormModel *first = place(doc, KySignType::FormAddText, QPointF(40, 40));
    KyFormModel *second = place(doc, KySignType::FormAddText, QPointF(40, 140));
    doc.setReaderType(KySignType::Normal);
    QCOMPARE(first->objNum(), second->objNum());
    doc.clickFormData(second);
    QVERIFY(second->isOnFocus());
    QVERIFY(!first->isOnFocus());
    doc.clickFormData(first);
    QVERIFY(first->isOnFocus());
    QVERIFY(!second->isOnFocus());
}

void TestFormFill::percentAndSpecialFormats_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QByteArray>("keystroke");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // A percent format multiplies by 100: 0.12 with two decimals becomes 12.00%.
    QTest::newRow("percent") << QByteArray("AFPercent_Format(2,0);") << QByteArray("AFPercent_Keystroke(2,0);")
                             << "0.12" << "12.00%";
    QTest::newRow("zip code") << QByteArray("AFSpecial_Format(0);") << QByteArray("AFSpecial_Keystroke(0);")
                              << "12345" << "12345";
    // Ten digits are grouped as area code and number; the ZIP code row above needs no change to
    // its five digits.
    QTest::newRow("phone") << QByteArray("AFSpecial_Format(2);") << QByteArray("AFSpecial_Keystroke(2);")
                           << "5551234567" << "(555) 123-4567";
}

void TestFormFill::percentAndSpecialFormats()
{
    QFETCH(QByteArray, format);
    QFETCH(QByteArray, keystroke);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    // The row's name becomes part of the file name with spaces replaced, as in
    // "special-zip-code.pdf".
    const QString path = m_dir.filePath(QStringLiteral("special-%1.pdf").arg(QString::fromLatin1(QTest::currentDataTag())).replace(' ', '-'));
    // The field starts with "1", different from the typed texts, so the shortcut for unchanged
    // text is not taken.
    QVERIFY(writeScriptedField(path, format, keystroke, QByteArray(), "1"));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    KyFormModel *field = formNamed(doc, QStringLiteral("field"));
    QVERIFY(field);
    ModalRecorder boxes;
    QCOMPARE(doc.formatFormString(field, typed), shown);
    QCOMPARE(boxes.texts(), QStringList());
}

// The endless loop moves from row to row: format script, keystroke script, document script. The
// other scripts are harmless ones, and an empty keystroke gets the default of
// writeScriptedField().
void TestFormFill::documentScriptsDoNotRunInTheEngine_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QByteArray>("keystroke");
    QTest::addColumn<QByteArray>("documentScript");
    QTest::newRow("endless format") << QByteArray("while(1){}") << QByteArray() << QByteArray();
    QTest::newRow("endless keystroke") << QByteArray("AFNumber_Format(2,0,0,0,\"\",true);") << QByteArray("for(;;){}")
                                       << QByteArray();
    // The field's own scripts are plain here, and yet 42 is expected, not 42.00: a script at
    // document level is enough to leave the value unformatted.
    QTest::newRow("endless document script") << QByteArray("AFNumber_Format(2,0,0,0,\"\",true);") << QByteArray()
                                             << QByteArray("while(true){}");
}

void TestFormFill::documentScriptsDoNotRunInTheEngine()
{
    QFETCH(QByteArray, format);
    QFETCH(QByteArray, keystroke);
    QFETCH(QByteArray, documentScript);
    const QString path = m_dir.filePath(QStringLiteral("hostile-%1.pdf").arg(QString::fromLatin1(QTest::currentDataTag())).replace(' ', '-'));
    QVERIFY(writeScriptedField(path, format, keystroke, documentScript, "5"));
    // Started before opening, because a script could already run then and not just while the value
    // is formatted.
    QElapsedTimer clock;
    clock.start();
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    KyFormModel *field = formNamed(doc, QStringLiteral("field"));
    QVERIFY(field);
    // Taken as typed, unformatted: the engine ran none of the document's scripts.
    QCOMPARE(doc.formatFormString(field, QStringLiteral("42")), QStringLiteral("42"));
    QCOMPARE(field->value(), QStringLiteral("42"));
    // Reached only if the calls above returned, so the limit catches a loop that ran for a while
    // and was then stopped.
    QVERIFY(clock.elapsed() < 20000);
}

// Opening must neither mark the document as changed nor write to the file, which the hash taken
// before and after shows.
void TestFormFill::openingMarksNothingChanged()
{
    // A check box without /AS, as some writers leave them, reads as off.
    const QString raw = m_dir.filePath(QStringLiteral("no-as.pdf"));
    // One drawing serves as both states, and the widget has neither /AS nor /V, so nothing says
    // that the box is on.
    QVERIFY(OutsideTools::writeRawPdf(raw, {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Annots [4 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Btn /T (box) /Rect [20 100 40 120] /P 3 0 R "
        "/AP << /N << /Yes 5 0 R /Off 5 0 R >> >> >>",
        OutsideTools::pdfStream("", "0 0 m 20 20 l S"),
    }));
    QStringList files;
    // If the folder is missing, the list is simply empty and the two files added below are still
    // checked.
    const QDir corpus(QStringLiteral("/root/.cache/quillo-corpus/forms"));
    for (const QString &name : corpus.entryList({ QStringLiteral("*.pdf") }, QDir::Files, QDir::Name))
        files << corpus.filePath(name);
    files << raw << m_kinds;
    for (const QString &file : std::as_const(files)) {
        const QByteArray before = OutsideTools::fileHash(file);
        KyDocument doc(baseContext(), nullptr);
        QCOMPARE(doc.openDocument(QUrl::fromLocalFile(file), QString()), 1);
        QVERIFY2(!doc.haveSignData(), qPrintable(file));
        QCOMPARE(OutsideTools::fileHash(file), before);
    }
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(raw), QString()), 1);
    KyFormModel *box = formNamed(doc, QStringLiteral("box"));
    QVERIFY(box);
    QCOMPARE(box->isSelect(), 0);
}

// The class with Q_OBJECT lives in this .cpp, so the moc output is included below, after the class
// it describes.
QUILLO_TEST_MAIN(TestFormFill)
#include "tst_formfill.moc"
