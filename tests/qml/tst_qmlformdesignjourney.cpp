#include "quillotest.h"

#include "formdrawings.h"
#include "kydocument.h"
#include "kyformmodel.h"
#include "mainwindowfixture.h"
#include "pdfcheck.h"
#include "outsidetools.h"

#include <QJsonArray>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

// A user designs a form in the real main window, with the mouse and the keys:
// the right bar's "表单", a field tool, a click on the page, the field's name
// typed into the property panel. The name box always shows the selected
// field's name, a typed name goes to the field it was typed for, and the
// saved file has the names (read back with pikepdf).
class TestQmlFormDesignJourney : public MainWindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void nameBoxShowsTheNewFieldsName();
    void designedFieldsShowWhereTheyAre();
    void designedCheckBoxSaves();

private:
    // Places a field with the form bar's tool of the index (its text given)
    // at a point of page 1; the field, once it is the selected one.
    KyFormModel *placeField(int tool, const QString &text, qreal x, qreal y);
    KyFormModel *placeTextField(qreal x, qreal y) { return placeField(1, QStringLiteral("文本"), x, y); }
    // The property panel's name box.
    QQuickItem *nameBox() const { return visibleItem(QStringLiteral("formNameField")); }
    QString shownName() const { return nameBox() ? nameBox()->property("text").toString() : QString(); }
    // Clicks into the name box and types over its text; Return when `enter`.
    void typeName(const QString &name, bool enter);

    QTemporaryDir m_dir;
};

void TestQmlFormDesignJourney::initTestCase()
{
    QVERIFY(m_dir.isValid());
    startMainWindow(QSize(1400, 900));
}

void TestQmlFormDesignJourney::cleanupTestCase()
{
    closeTabs();
    stopMainWindow();
}

KyFormModel *TestQmlFormDesignJourney::placeField(int index, const QString &text, qreal x, qreal y)
{
    KyFormModel *before = m_doc->selectFormModel();
    QQuickItem *tool = visibleItem(QStringLiteral("formTool%1").arg(index));
    if (!tool || tool->property("modelData").toMap().value(QStringLiteral("text")).toString() != text)
        return nullptr;
    click(tool);
    clickAt(at(x, y));
    if (!QTest::qWaitFor([&] { return m_doc->selectFormModel() && m_doc->selectFormModel() != before; }, 5000))
        return nullptr;
    return m_doc->selectFormModel();
}

void TestQmlFormDesignJourney::typeName(const QString &name, bool enter)
{
    click(nameBox());
    QTRY_VERIFY(nameBox()->hasActiveFocus());
    QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
    type(name);
    if (enter)
        QTest::keyClick(m_window, Qt::Key_Return);
}

void TestQmlFormDesignJourney::nameBoxShowsTheNewFieldsName()
{
    const QString path = m_dir.filePath(QStringLiteral("form.pdf"));
    QVERIFY(QuilloTest::makePdf(path, 1));
    QVERIFY(open(path));
    click(visibleItem(QStringLiteral("formBtn")));
    QTRY_VERIFY(visibleItem(QStringLiteral("formTool1")));

    KyFormModel *first = placeTextField(100, 100);
    QVERIFY(first);
    QTRY_VERIFY(nameBox());
    QTRY_COMPARE(shownName(), first->fieldName());
    typeName(QStringLiteral("applicant"), true);
    QTRY_COMPARE(first->fieldName(), QStringLiteral("applicant"));
    QCOMPARE(shownName(), QStringLiteral("applicant"));

    // The next field's box shows the next field's name, and the first keeps its own.
    KyFormModel *second = placeTextField(100, 300);
    QVERIFY(second);
    QVERIFY(second != first);
    QTRY_COMPARE(shownName(), second->fieldName());
    QVERIFY(second->fieldName() != QStringLiteral("applicant"));
    QCOMPARE(first->fieldName(), QStringLiteral("applicant"));

    // A name typed but not yet entered when another field is placed goes to
    // the field it was typed for; the box moves on to the new field.
    typeName(QStringLiteral("signer"), false);
    KyFormModel *third = placeTextField(300, 300);
    QVERIFY(third);
    QTRY_COMPARE(second->fieldName(), QStringLiteral("signer"));
    QTRY_COMPARE(shownName(), third->fieldName());
    const QString thirdName = third->fieldName();
    QVERIFY(thirdName != QStringLiteral("signer"));

    // Leaving the box renames nothing.
    click(visibleItem(QStringLiteral("formKindName")));
    QTest::qWait(100);
    QCOMPARE(first->fieldName(), QStringLiteral("applicant"));
    QCOMPARE(second->fieldName(), QStringLiteral("signer"));
    QCOMPARE(third->fieldName(), thirdName);

    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QTest::keyClick(m_window, Qt::Key_S, Qt::ControlModifier);
    QStringList expected{ QStringLiteral("applicant"), QStringLiteral("signer"), thirdName };
    expected.sort();
    const auto savedNames = [&path] {
        QStringList names;
        const QJsonValue fields = PdfCheck::pikepdf(
            QStringLiteral("import sys, json, pikepdf\n"
                           "pdf = pikepdf.open(sys.argv[1])\n"
                           "fields = pdf.Root.AcroForm.Fields if '/AcroForm' in pdf.Root else []\n"
                           "print(json.dumps(sorted(str(f.get('/T', '')) for f in fields)))\n"),
            path);
        for (const QJsonValue &name : fields.toArray())
            names << name.toString();
        return names;
    };
    QTRY_COMPARE_WITH_TIMEOUT(savedNames(), expected, 10000);
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(path, &report), qPrintable(report));
}

// A text field and a date field placed in the window show where they are: in
// the window once the form bar is closed, and to poppler in the saved file
// (the frame's ink inside each widget's /Rect). Typed into and saved, the
// text field holds the text and draws it.
void TestQmlFormDesignJourney::designedFieldsShowWhereTheyAre()
{
    closeTabs();
    const QString path = m_dir.filePath(QStringLiteral("framed.pdf"));
    QVERIFY(QuilloTest::makePdf(path, 1));
    QVERIFY(open(path));
    click(visibleItem(QStringLiteral("formBtn")));
    QTRY_VERIFY(visibleItem(QStringLiteral("formTool1")));
    KyFormModel *text = placeTextField(100, 100);
    QVERIFY(text);
    const QString textName = text->fieldName();
    KyFormModel *date = placeField(2, QStringLiteral("日期"), 100, 200);
    QVERIFY(date);
    const QString dateName = date->fieldName();
    click(visibleItem(QStringLiteral("formBarClose")));
    QTRY_COMPARE(m_doc->readerType(), KySignType::Normal);

    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QTest::keyClick(m_window, Qt::Key_S, Qt::ControlModifier);
    // Each widget's /Rect (PDF points) and /V, by field name.
    const auto widgets = [&path] {
        return PdfCheck::pikepdf(
                   QStringLiteral("import sys, json, pikepdf\n"
                                  "pdf = pikepdf.open(sys.argv[1])\n"
                                  "out = {}\n"
                                  "for a in pdf.pages[0].get('/Annots', []):\n"
                                  "    if a.get('/Subtype') == '/Widget':\n"
                                  "        out[str(a.get('/T', ''))] = {'rect': [float(v) for v in a.Rect],\n"
                                  "                                    'V': str(a.get('/V', ''))}\n"
                                  "print(json.dumps(out))\n"),
                   path)
            .toObject();
    };
    QTRY_COMPARE_WITH_TIMEOUT(widgets().size(), 2, 10000);
    const QJsonObject saved = widgets();
    for (const QString &name : { textName, dateName }) {
        const QJsonArray r = saved.value(name).toObject().value(QStringLiteral("rect")).toArray();
        QCOMPARE(r.size(), 4);
        const QRectF rect(QPointF(r[0].toDouble(), r[1].toDouble()), QPointF(r[2].toDouble(), r[3].toDouble()));
        // A 1-point frame inks a few hundredths of a field's area; an empty page none.
        const double ink = FormDrawings::inkIn(path, rect, 0);
        QVERIFY2(ink > 0.02, qPrintable(QStringLiteral("%1 draws %2 of its rectangle").arg(name).arg(ink)));
    }

    // Filling: the text field, reloaded from the file, is clicked and typed into.
    KyFormModel *field = nullptr;
    QTRY_VERIFY((field = [&]() -> KyFormModel * {
        for (QObject *form : m_doc->getFormDataWithPage(0)) {
            auto *model = qobject_cast<KyFormModel *>(form);
            if (model && model->fieldName() == textName && model->objNum() > 0)
                return model;
        }
        return nullptr;
    }()));
    QVERIFY(field->borderWidth() > 0);
    const QRectF shown = field->rectInPDF();
    clickAt(at(shown.center().x(), shown.center().y()));
    QTRY_VERIFY(visibleItem(QStringLiteral("formFillEditor")));
    type(QStringLiteral("Quillo"));
    QTest::keyClick(m_window, Qt::Key_S, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(widgets().value(textName).toObject().value(QStringLiteral("V")).toString(),
                              QStringLiteral("Quillo"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(OutsideTools::pageText(path, 1).contains(QStringLiteral("Quillo")), 10000);
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(path, &report), qPrintable(report));
}

// A text field and a check box placed in the window are saved with Ctrl+S:
// the save finishes, the file passes qpdf and holds both fields.
void TestQmlFormDesignJourney::designedCheckBoxSaves()
{
    closeTabs();
    const QString path = m_dir.filePath(QStringLiteral("ticks.pdf"));
    QVERIFY(QuilloTest::makePdf(path, 1));
    QVERIFY(open(path));
    click(visibleItem(QStringLiteral("formBtn")));
    QTRY_VERIFY(visibleItem(QStringLiteral("formTool1")));
    KyFormModel *text = placeTextField(100, 100);
    QVERIFY(text);
    const QString textName = text->fieldName();
    KyFormModel *box = placeField(4, QStringLiteral("多选框"), 100, 250);
    QVERIFY(box);
    const QString boxName = box->fieldName();
    click(visibleItem(QStringLiteral("formBarClose")));
    QTRY_COMPARE(m_doc->readerType(), KySignType::Normal);

    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QTest::keyClick(m_window, Qt::Key_S, Qt::ControlModifier);
    const auto savedFields = [&path] {
        QStringList names;
        const QJsonValue fields = PdfCheck::pikepdf(
            QStringLiteral("import sys, json, pikepdf\n"
                           "pdf = pikepdf.open(sys.argv[1])\n"
                           "fields = pdf.Root.AcroForm.Fields if '/AcroForm' in pdf.Root else []\n"
                           "print(json.dumps(sorted(str(f.get('/T', '')) + ':' + str(f.get('/FT', '')) for f in fields)))\n"),
            path);
        for (const QJsonValue &name : fields.toArray())
            names << name.toString();
        return names;
    };
    QStringList want{ textName + QStringLiteral(":/Tx"), boxName + QStringLiteral(":/Btn") };
    want.sort();
    QTRY_COMPARE_WITH_TIMEOUT(savedFields(), want, 10000);
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(path, &report), qPrintable(report));
}

QUILLO_TEST_MAIN(TestQmlFormDesignJourney)
#include "tst_qmlformdesignjourney.moc"
