#include "quillotest.h"

#include "formdrawings.h"
#include "formfixtures.h"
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
// saved file has the names (read back with pikepdf). Each field placed is
// framed in the file so that other readers show where it is.
class TestQmlFormDesignJourney : public MainWindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void nameBoxShowsTheNewFieldsName();
    void designedFieldsShowWhereTheyAre_data();
    void designedFieldsShowWhereTheyAre();
    void fieldsFromTheFileKeepTheirFrame();
    void designedCheckBoxSaves();

private:
    // Opens the file in a tab and turns on the form bar with the right bar's
    // "表单"; false when either did not happen.
    bool openDesigning(const QString &path);
    // A new one-page file of the name, opened for designing; its path, or an
    // empty text on failure.
    QString openNewDesigning(const QString &fileName);
    // Places a field with the form bar's tool of the text ("文本", "下拉框", ...)
    // at a point of page 1; the field, once it is the selected one.
    KyFormModel *placeField(const QString &tool, qreal x, qreal y);
    KyFormModel *placeTextField(qreal x, qreal y) { return placeField(QStringLiteral("文本"), x, y); }
    // Closes the form bar with its "关闭"; false when design mode stays.
    bool closeFormBar();
    // Saves the tab with Ctrl+S in the window, once it is the active one;
    // false when it did not become active.
    bool save();
    // The field of the tab on page 1 with the name that is in the file.
    KyFormModel *fieldInFile(const QString &name) const;
    // The property panel's name box.
    QQuickItem *nameBox() const { return visibleItem(QStringLiteral("formNameField")); }
    QString shownName() const { return nameBox() ? nameBox()->property("text").toString() : QString(); }
    // Clicks into the name box and types over its text; Return when `enter`.
    void typeName(const QString &name, bool enter);
    // The fields of the file's form, sorted by name: {"T", "FT", "V", "rect"
    // (PDF points), "BC" (/MK /BC), "BS" (/BS /W; -1 without /BS), "onPage"
    // (whether page 1 lists the widget)}, read with pikepdf.
    static QJsonArray savedFields(const QString &path);
    static QStringList savedNames(const QString &path, bool withType = false);
    static QJsonObject savedField(const QString &path, const QString &name);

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

bool TestQmlFormDesignJourney::openDesigning(const QString &path)
{
    closeTabs();
    if (!open(path))
        return false;
    click(visibleItem(QStringLiteral("formBtn")));
    return QTest::qWaitFor([&] { return visibleItem(QStringLiteral("formTool0")) != nullptr; }, 5000);
}

QString TestQmlFormDesignJourney::openNewDesigning(const QString &fileName)
{
    const QString path = m_dir.filePath(fileName);
    if (!QuilloTest::makePdf(path, 1) || !openDesigning(path))
        return QString();
    return path;
}

KyFormModel *TestQmlFormDesignJourney::placeField(const QString &text, qreal x, qreal y)
{
    KyFormModel *before = m_doc->selectFormModel();
    QQuickItem *tool = nullptr;
    for (int index = 0; !tool; ++index) {
        QQuickItem *item = visibleItem(QStringLiteral("formTool%1").arg(index));
        if (!item)
            return nullptr;
        if (item->property("modelData").toMap().value(QStringLiteral("text")).toString() == text)
            tool = item;
    }
    click(tool);
    clickAt(at(x, y));
    if (!QTest::qWaitFor([&] { return m_doc->selectFormModel() && m_doc->selectFormModel() != before; }, 5000))
        return nullptr;
    return m_doc->selectFormModel();
}

bool TestQmlFormDesignJourney::closeFormBar()
{
    click(visibleItem(QStringLiteral("formBarClose")));
    return QTest::qWaitFor([&] { return m_doc->readerType() == KySignType::Normal; }, 5000);
}

bool TestQmlFormDesignJourney::save()
{
    m_window->requestActivate();
    if (!QTest::qWaitForWindowActive(m_window, QuilloTest::kPatientWaitMs))
        return false;
    QTest::keyClick(m_window, Qt::Key_S, Qt::ControlModifier);
    return true;
}

KyFormModel *TestQmlFormDesignJourney::fieldInFile(const QString &name) const
{
    for (QObject *form : m_doc->getFormDataWithPage(0)) {
        auto *model = qobject_cast<KyFormModel *>(form);
        if (model && model->fieldName() == name && model->objNum() > 0)
            return model;
    }
    return nullptr;
}

QJsonArray TestQmlFormDesignJourney::savedFields(const QString &path)
{
    return PdfCheck::pikepdf(
               QStringLiteral(
                   "import sys, json, pikepdf\n"
                   "pdf = pikepdf.open(sys.argv[1])\n"
                   "fields = pdf.Root.AcroForm.Fields if '/AcroForm' in pdf.Root else []\n"
                   "shown = [a.objgen for a in pdf.pages[0].get('/Annots', [])]\n"
                   "out = []\n"
                   "for f in fields:\n"
                   "    mk = f.get('/MK', pikepdf.Dictionary())\n"
                   "    v = f.get('/V', '')\n"
                   "    bs = f.get('/BS', None)\n"
                   "    out.append({'T': str(f.get('/T', '')), 'FT': str(f.get('/FT', '')),\n"
                   "                'V': [str(x) for x in v] if isinstance(v, pikepdf.Array) else str(v),\n"
                   "                'rect': [float(n) for n in f.get('/Rect', [])],\n"
                   "                'BC': [float(n) for n in mk.get('/BC', [])],\n"
                   "                'BS': -1 if bs is None else float(bs.get('/W', 1)),\n"
                   "                'onPage': f.objgen in shown})\n"
                   "print(json.dumps(sorted(out, key=lambda f: f['T'])))\n"),
               path)
        .toArray();
}

QStringList TestQmlFormDesignJourney::savedNames(const QString &path, bool withType)
{
    QStringList names;
    for (const QJsonValue &field : savedFields(path)) {
        const QJsonObject f = field.toObject();
        names << f.value(QStringLiteral("T")).toString()
                + (withType ? QLatin1Char(':') + f.value(QStringLiteral("FT")).toString() : QString());
    }
    return names;
}

QJsonObject TestQmlFormDesignJourney::savedField(const QString &path, const QString &name)
{
    for (const QJsonValue &field : savedFields(path)) {
        if (field.toObject().value(QStringLiteral("T")).toString() == name)
            return field.toObject();
    }
    return QJsonObject();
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
    const QString path = openNewDesigning(QStringLiteral("form.pdf"));
    QVERIFY(!path.isEmpty());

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

    QVERIFY(save());
    QStringList expected{ QStringLiteral("applicant"), QStringLiteral("signer"), thirdName };
    expected.sort();
    QTRY_COMPARE_WITH_TIMEOUT(savedNames(path), expected, 10000);
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(path, &report), qPrintable(report));
}

void TestQmlFormDesignJourney::designedFieldsShowWhereTheyAre_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("fieldType");
    // Typed into the field once it is read back from the file; empty for none.
    QTest::addColumn<QString>("typed");
    QTest::newRow("text") << QStringLiteral("文本") << QStringLiteral("/Tx") << QStringLiteral("Quillo");
    QTest::newRow("date") << QStringLiteral("日期") << QStringLiteral("/Tx") << QString();
    QTest::newRow("combo") << QStringLiteral("下拉框") << QStringLiteral("/Ch") << QString();
    QTest::newRow("list") << QStringLiteral("列表框") << QStringLiteral("/Ch") << QString();
}

// A field placed in the window shows where it is: in the window once the form
// bar is closed, and in the saved file, whose widget has a 1-point black
// border (/MK /BC, /BS /W) that poppler draws all round its /Rect. A text
// field typed into and saved holds the text and draws it.
void TestQmlFormDesignJourney::designedFieldsShowWhereTheyAre()
{
    QFETCH(QString, tool);
    QFETCH(QString, fieldType);
    QFETCH(QString, typed);
    const QString path = openNewDesigning(QStringLiteral("framed-%1.pdf").arg(QTest::currentDataTag()));
    QVERIFY(!path.isEmpty());
    KyFormModel *placed = placeField(tool, 100, 100);
    QVERIFY(placed);
    const QString name = placed->fieldName();
    QVERIFY(closeFormBar());
    QVERIFY(save());

    QTRY_VERIFY_WITH_TIMEOUT(!savedField(path, name).isEmpty(), 10000);
    const QJsonObject saved = savedField(path, name);
    QCOMPARE(saved.value(QStringLiteral("FT")).toString(), fieldType);
    QVERIFY(saved.value(QStringLiteral("onPage")).toBool());
    const QJsonArray r = saved.value(QStringLiteral("rect")).toArray();
    QCOMPARE(r.size(), 4);
    const QRectF rect(QPointF(r[0].toDouble(), r[1].toDouble()), QPointF(r[2].toDouble(), r[3].toDouble()));
    // The frame's line lies along every side; an empty page has no ink there,
    // and what the field shows inside (its value, a selected row) never runs
    // all along a side.
    const double frame = FormDrawings::frameAround(path, rect, 2);
    QVERIFY2(frame > 0.95, qPrintable(QStringLiteral("%1 is framed along %2 of its sides").arg(name).arg(frame)));
    QCOMPARE(saved.value(QStringLiteral("BC")).toArray(), QJsonArray({ 0.0, 0.0, 0.0 }));
    QCOMPARE(saved.value(QStringLiteral("BS")).toDouble(), 1.0);

    // Shown while filling too, as the file's field.
    KyFormModel *field = nullptr;
    QTRY_VERIFY((field = fieldInFile(name)));
    QVERIFY(field->borderWidth() > 0);
    if (typed.isEmpty())
        return;
    const QRectF shown = field->rectInPDF();
    clickAt(at(shown.center().x(), shown.center().y()));
    QTRY_VERIFY(visibleItem(QStringLiteral("formFillEditor")));
    type(typed);
    QTest::keyClick(m_window, Qt::Key_S, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(savedField(path, name).value(QStringLiteral("V")).toString(), typed, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(OutsideTools::pageText(path, 1).contains(typed), 10000);
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(path, &report), qPrintable(report));
}

// Fields that come with the file keep the frame they have, none here, when
// they are changed in the window and saved: a combo and a list box renamed in
// the property panel.
void TestQmlFormDesignJourney::fieldsFromTheFileKeepTheirFrame()
{
    const QString blank = m_dir.filePath(QStringLiteral("unframed-blank.pdf"));
    const QString picture = m_dir.filePath(QStringLiteral("unframed.png"));
    const QString path = m_dir.filePath(QStringLiteral("unframed.pdf"));
    QVERIFY(QuilloTest::makePdf(blank, 1));
    QVERIFY(FormFixtures::makePicture(picture));
    {
        PdfCheck::EngineDoc doc(blank);
        FormFixtures::Written written;
        QVERIFY(FormFixtures::writeAllKinds(doc.ctx(), doc.doc(), 0, picture, &written));
        QVERIFY(doc.save(path));
    }
    const QJsonObject city = savedField(path, QStringLiteral("city"));
    const QJsonObject fruits = savedField(path, QStringLiteral("fruits"));
    QCOMPARE(city.value(QStringLiteral("BC")).toArray(), QJsonArray());
    QCOMPARE(fruits.value(QStringLiteral("BC")).toArray(), QJsonArray());

    QVERIFY(openDesigning(path));
    const QList<QPair<QString, QString>> renames{ { QStringLiteral("city"), QStringLiteral("town") },
                                                  { QStringLiteral("fruits"), QStringLiteral("basket") } };
    for (const auto &[from, to] : renames) {
        KyFormModel *field = nullptr;
        QTRY_VERIFY((field = fieldInFile(from)));
        const QRectF shown = field->rectInPDF();
        clickAt(at(shown.center().x(), shown.center().y()));
        QTRY_COMPARE(m_doc->selectFormModel(), field);
        // The panel of a form that has fields opens on their list: its 属性 tab.
        click(visibleItem(QStringLiteral("formListTab0")));
        QTRY_COMPARE(shownName(), from);
        typeName(to, true);
        QTRY_COMPARE(field->fieldName(), to);
    }
    QVERIFY(closeFormBar());
    QVERIFY(save());
    QTRY_VERIFY_WITH_TIMEOUT(!savedField(path, QStringLiteral("basket")).isEmpty(), 10000);
    const QList<QPair<QJsonObject, QString>> kept{ { city, QStringLiteral("town") },
                                                   { fruits, QStringLiteral("basket") } };
    for (const auto &[before, after] : kept) {
        const QJsonObject saved = savedField(path, after);
        QVERIFY2(!saved.isEmpty(), qPrintable(after));
        QCOMPARE(saved.value(QStringLiteral("BC")), before.value(QStringLiteral("BC")));
        QCOMPARE(saved.value(QStringLiteral("BS")), before.value(QStringLiteral("BS")));
    }
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(path, &report), qPrintable(report));
}

// A text field and a check box placed in the window are saved with Ctrl+S:
// the save finishes, the file passes qpdf and holds both fields.
void TestQmlFormDesignJourney::designedCheckBoxSaves()
{
    const QString path = openNewDesigning(QStringLiteral("ticks.pdf"));
    QVERIFY(!path.isEmpty());
    KyFormModel *text = placeTextField(100, 100);
    QVERIFY(text);
    const QString textName = text->fieldName();
    KyFormModel *box = placeField(QStringLiteral("多选框"), 100, 250);
    QVERIFY(box);
    const QString boxName = box->fieldName();
    QVERIFY(closeFormBar());
    QVERIFY(save());
    QStringList want{ textName + QStringLiteral(":/Tx"), boxName + QStringLiteral(":/Btn") };
    want.sort();
    QTRY_COMPARE_WITH_TIMEOUT(savedNames(path, true), want, 10000);
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(path, &report), qPrintable(report));
}

QUILLO_TEST_MAIN(TestQmlFormDesignJourney)
#include "tst_qmlformdesignjourney.moc"
