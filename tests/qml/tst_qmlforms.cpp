/*
 * Drives the form views through a real window with synthetic mouse and key events, then checks the
 * result both in the document's form models and in the QML items that show them. One window
 * harness serves the whole run, while each test gets a newly opened document and a reader already
 * in design mode. Tests place fields by tool number and click point, and find items by object name
 * or by the model they show. The filling tests close the form bar first, because fields take input
 * only after design mode ends. A test also fails if QML warnings piled up while it ran.
 */
#include "quillotest.h"

#include "formplacing.h"
#include "formreader.h"
#include "kydocument.h"
#include "kyformmodel.h"
#include "mainwindowharness.h"
#include "quickitems.h"
#include "renderfixtures.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>

#include <memory>

// The form views in a document tab: the form tool bar places fields, the field
// items select, move and delete them, the property panel edits the selected
// one and the form list shows them by page.
class TestQmlForms : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void toolBarPlacesFieldsAndEnds();
    void fieldItemsSelectMoveAndDelete();
    void propertyPanelRenamesUniquely();
    void formListShowsFieldsByPage();
    void optionEditorAddsAndRemovesButtons();
    void ctrlDragCopiesAndHandlesResize();
    void dateFieldTakesAPickedDate();
    void kindsFillThroughTheirOwnComponents();
    void singleLineInputFollowsTheFormat_data();
    void singleLineInputFollowsTheFormat();
    void typedTextIsStoredAsTheFieldTakesIt();
    void listBoxReachesEveryOptionAndShowsTheChosen();

private:
    // A press at `from`, five moves and a release at `to` (scene points).
    void drag(const QPoint &from, const QPoint &to, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // The tests rely on the order: a newly placed field comes after the ones already on the page.
    QList<KyFormModel *> forms(int page) const;
    // Look the item up again after a change that may rebuild the page's items, rather than keeping
    // the pointer.
    QQuickItem *fieldItem(KyFormModel *form) const;
    // Places a field with the tool, gives it the frame (page points) and leaves design mode.
    KyFormModel *placeForFilling(int tool, const QRectF &frame);
    // The component that draws and fills the field, by its QML type name.
    QString kindComponent(KyFormModel *form) const;
    // The fill mode's editor of the page, once a text field has the focus.
    QQuickItem *editor() const { return m_reader->find(QStringLiteral("formFillEditor")); }

    // Holds the PDF that every test opens and the copy one test saves; the directory goes away
    // with the test object.
    QTemporaryDir m_dir;
    std::unique_ptr<MainWindowHarness> m_harness;
    // Passed as the owner when the document is opened. It is declared before m_reader, so even
    // without cleanup() the reader is destroyed first.
    std::unique_ptr<QObject> m_owner;
    std::unique_ptr<FormReader> m_reader;
    // Not owned here. It is set by init() and used only until cleanup() resets the owner.
    KyDocument *m_doc = nullptr;
};

// Qt Test runs this once before the first test; a failed check here keeps the tests from running
// at all.
void TestQmlForms::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Qt wants the graphics API chosen before the first Quick window is created, so this stays
    // ahead of the harness. The software backend renders without a GPU.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    m_harness = std::make_unique<MainWindowHarness>();
    QVERIFY(QuilloTest::makePdf(m_dir.filePath("form.pdf"), 2));
}

// Runs before every test and every data row, so fields placed by one test never show up in the
// next one's counts and indexes.
void TestQmlForms::init()
{
    m_owner = std::make_unique<QObject>();
    m_doc = RenderFixtures::open(m_dir.filePath("form.pdf"), m_owner.get());
    QVERIFY(m_doc);
    m_reader = std::make_unique<FormReader>(m_harness->engine());
    QVERIFY(m_reader->show(m_doc, QSize(1200, 800)));
    QVERIFY(m_reader->beginDesign());
    // The tests start from this mode and place fields without switching it on again.
    QCOMPARE(m_doc->readerType(), KySignType::FormEdit);
}

// Runs after every test, failed ones included, which is why the reader may be missing when init()
// stopped early.
void TestQmlForms::cleanup()
{
    // The warnings have to be copied out before the reader that collected them is destroyed.
    const QStringList warnings = m_reader ? m_reader->qmlWarnings() : QStringList();
    // The reader shows the document, so it goes before the owner that holds the document.
    m_reader.reset();
    m_owner.reset();
    // Checked last, because a failing QVERIFY2 returns at once and would skip the two resets.
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

QList<KyFormModel *> TestQmlForms::forms(int page) const
{
    return FormPlacing::formsOn(*m_doc, page);
}

// The intermediate moves let the items see a drag rather than a press and release at two places.
// For an offset of (40, 20) the moves land at (8, 4), (16, 8) and so on up to (40, 20), so the
// last move is already at the release point.
void TestQmlForms::drag(const QPoint &from, const QPoint &to, Qt::KeyboardModifiers modifiers)
{
    // The modifiers go with the press and the release only; QTest::mouseMove has no parameter for
    // them.
    QTest::mousePress(m_reader->window(), Qt::LeftButton, modifiers, from);
    for (int step = 1; step <= 5; ++step)
        QTest::mouseMove(m_reader->window(), from + (to - from) * step / 5);
    QTest::mouseRelease(m_reader->window(), Qt::LeftButton, modifiers, to);
    // Runs the event loop for a moment so that queued updates are done before the caller looks at
    // the result.
    QTest::qWait(50);
}

// Walks the items of the first page's row and returns the first one whose formModel property is
// this model. The component inside a field item carries the same property, so the outer item must
// be collected first. Fields on other pages give null, and so does one whose item is not created
// yet. The model must not be null, since items without the property also read as null.
QQuickItem *TestQmlForms::fieldItem(KyFormModel *form) const
{
    QList<QQuickItem *> items;
    QuickItems::collect(m_reader->find("pageRow0"), &items);
    for (QQuickItem *item : items) {
        if (item->property("formModel").value<QObject *>() == form)
            return item;
    }
    return nullptr;
}

void TestQmlForms::toolBarPlacesFieldsAndEnds()
{
    QQuickItem *bar = m_reader->find("formBar");
    QVERIFY(bar && bar->isVisible());
    QVERIFY(m_reader->find("formDesignPanel")->isVisible());
    QVERIFY(m_reader->click(m_reader->find("formTool1")));
    QCOMPARE(m_doc->readerType(), KySignType::FormAddText);
    // Turning the same tool off goes back to design mode.
    QVERIFY(m_reader->click(m_reader->find("formTool1")));
    QCOMPARE(m_doc->readerType(), KySignType::FormEdit);

    QVERIFY(m_reader->placeField(1, 0, QPoint(60, 80)));
    // Placing one field ends the tool by itself, unlike the first half of the test, where a second
    // click did.
    QCOMPARE(m_doc->readerType(), KySignType::FormEdit);
    QCOMPARE(forms(0).size(), 1);
    KyFormModel *text = forms(0).first();
    QCOMPARE(text->type(), int(KyFormModel::TextField));
    QCOMPARE(m_doc->selectFormModel(), text);
    // The model exists at once, but its item may appear later, hence the retry.
    QTRY_VERIFY(fieldItem(text));
    QVERIFY(m_reader->placeField(5, 0, QPoint(60, 200)));
    // Tool 5 places a group of two radio buttons, so one text field plus two makes three.
    QCOMPARE(forms(0).size(), 3);

    QVERIFY(m_reader->click(m_reader->find("formBarClose")));
    QCOMPARE(m_doc->readerType(), KySignType::Normal);
    QVERIFY(!bar->isVisible());
    QVERIFY(!m_reader->find("formDesignPanel")->isVisible());

    // The annotation bar and the form bar take turns.
    QQuickItem *annotBar = m_reader->find("annotBar");
    QVERIFY(annotBar);
    // The reader's QML functions are called by name; a wrong name makes invokeMethod return false
    // and fails the check.
    QVERIFY(QMetaObject::invokeMethod(m_reader->reader(), "showAnnotBar"));
    QTRY_VERIFY(annotBar->isVisible());
    QVERIFY(QMetaObject::invokeMethod(m_reader->reader(), "beginFormDesign"));
    QVERIFY(bar->isVisible());
    // The annotation bar is given time to change, while the form bar's visibility has to switch at
    // once.
    QTRY_VERIFY(!annotBar->isVisible());
    QVERIFY(QMetaObject::invokeMethod(m_reader->reader(), "showAnnotBar"));
    QVERIFY(!bar->isVisible());
    QTRY_VERIFY(annotBar->isVisible());
}

void TestQmlForms::fieldItemsSelectMoveAndDelete()
{
    QVERIFY(m_reader->placeField(4, 0, QPoint(100, 100)));
    QVERIFY(m_reader->placeField(1, 0, QPoint(100, 300)));
    KyFormModel *box = forms(0).at(0);
    KyFormModel *text = forms(0).at(1);
    QTRY_VERIFY(fieldItem(box) && fieldItem(text));
    // The field placed last is selected, so the click on the box below must really move the
    // selection.
    QCOMPARE(m_doc->selectFormModel(), text);
    QVERIFY(m_reader->click(fieldItem(box)));
    QCOMPARE(m_doc->selectFormModel()->fieldName(), box->fieldName());
    QCOMPARE(m_doc->selectFormModel(), box);

    // A drag moves the field by the same distance in page points.
    QQuickItem *item = fieldItem(text);
    // A copy of the frame, because the drag changes the model itself.
    const QRectF before = text->rectInPDF();
    // Page points per scene pixel. If a page 600 points wide were drawn 1200 pixels wide, this
    // would be 0.5 and the 40 pixel drag would move the field 20 points.
    const qreal scale = text->pageSize().width() / m_reader->find("pageRow0")->width();
    // Grabbing the centre keeps clear of the handles at the edge, which would resize the field
    // instead.
    const QPoint start = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    drag(start, start + QPoint(40, 20));
    QTRY_VERIFY(text->rectInPDF() != before);
    // Mouse positions are whole pixels, so a deviation below one point is accepted.
    QVERIFY(qAbs(text->rectInPDF().x() - before.x() - 40 * scale) < 1);
    QVERIFY(qAbs(text->rectInPDF().y() - before.y() - 20 * scale) < 1);
    QCOMPARE(text->rectInPDF().size(), before.size());

    // Delete removes the selected field.
    QVERIFY(m_reader->click(fieldItem(text)));
    // The key acts on the selection, which the click just before has put on the text field.
    QTest::keyClick(m_reader->window(), Qt::Key_Delete);
    QTRY_COMPARE(forms(0).size(), 1);
    // The selection must not keep pointing at the deleted field; the box that remains is not
    // selected in its place.
    QCOMPARE(m_doc->selectFormModel(), nullptr);
}

void TestQmlForms::propertyPanelRenamesUniquely()
{
    QVERIFY(m_reader->placeField(1, 0, QPoint(60, 80)));
    QVERIFY(m_reader->placeField(2, 0, QPoint(60, 200)));
    KyFormModel *text = forms(0).at(0);
    KyFormModel *date = forms(0).at(1);
    // The date field was placed last and is selected, so the panel is expected to show that one.
    QTRY_VERIFY(m_reader->find("formPropertyView") && m_reader->find("formPropertyView")->isVisible());
    QCOMPARE(m_reader->find("formKindName")->property("text").toString(), QStringLiteral("日期"));
    QCOMPARE(m_reader->find("formFormatBox")->property("currentIndex").toInt(), 0);

    QQuickItem *name = m_reader->find("formNameField");
    QVERIFY(m_reader->click(name));
    // Setting the property skips the key events, so nothing is committed until Return reaches the
    // field, which has the focus from the click.
    name->setProperty("text", text->fieldName()); // as if typed
    QTest::keyClick(m_reader->window(), Qt::Key_Return);
    // A name already in use is not taken over, and the input must then show the name the field
    // really has.
    QVERIFY(date->fieldName() != text->fieldName());
    QCOMPARE(name->property("text").toString(), date->fieldName());

    // A free name is accepted as it stands. The input still has the focus, so no second click is
    // needed.
    name->setProperty("text", QStringLiteral("birthday"));
    QTest::keyClick(m_reader->window(), Qt::Key_Return);
    QCOMPARE(date->fieldName(), QStringLiteral("birthday"));
}

void TestQmlForms::formListShowsFieldsByPage()
{
    QVERIFY(m_reader->placeField(1, 0, QPoint(60, 80)));
    QVERIFY(m_reader->placeField(5, 0, QPoint(60, 200)));
    QVERIFY(m_reader->click(m_reader->find("formListTab1")));
    QQuickItem *tree = m_reader->find("formTree");
    QTRY_VERIFY(tree && tree->isVisible());
    QList<QQuickItem *> items;
    // The tree is checked by the texts its items show, not by its model; items without a text
    // property read as empty and are skipped.
    QuickItems::collect(tree, &items);
    QStringList texts;
    for (QQuickItem *item : items) {
        const QString text = item->property("text").toString();
        if (!text.isEmpty())
            texts.append(text);
    }
    // Page numbers are shown counting from 1, so page index 0 reads as 1.
    QVERIFY2(texts.contains(QStringLiteral("▾ 页码: 1")), qPrintable(texts.join('|')));
    QVERIFY2(texts.contains(QStringLiteral("T ") + forms(0).at(0)->fieldName()), qPrintable(texts.join('|')));
    // The radio group appears as an expandable entry under the name of its first button, which
    // follows the text field in the page's list.
    QVERIFY2(texts.contains(QStringLiteral("▾ ◉ ") + forms(0).at(1)->fieldName()), qPrintable(texts.join('|')));
}

void TestQmlForms::optionEditorAddsAndRemovesButtons()
{
    QVERIFY(m_reader->placeField(5, 0, QPoint(60, 80)));
    KyFormModel *first = forms(0).at(0);
    // The signal is emitted by hand to bring up the property view with the option editor.
    emit m_doc->showSelectFormProperty();
    QQuickItem *add = m_reader->find("addOption");
    QTRY_VERIFY(add && add->isVisible());
    QVERIFY(m_reader->click(add));
    // The buttons of a group share a field name, so the first button's name fetches the options of
    // the whole group.
    QVariantList options = m_doc->getRadioOpts(first->fieldName());
    QCOMPARE(options.size(), 3);
    QCOMPARE(options[2].toMap().value("name").toString(), QStringLiteral("选项三"));
    // The new button lies below the lowest one.
    QCOMPARE(forms(0).at(2)->rectInPDF().y(), forms(0).at(1)->rectInPDF().bottom() + 5);

    // Every row but the first offers its delete icon.
    QList<QQuickItem *> icons;
    for (int row = 0; row < 3; ++row)
        icons.append(m_reader->find(QStringLiteral("removeOption%1").arg(row)));
    // The first row keeps its option, so a group cannot be emptied through these icons.
    QVERIFY(icons[0] && !icons[0]->isVisible());
    QVERIFY(icons[2] && icons[2]->isVisible());
    QVERIFY(m_reader->click(icons[2]));
    options = m_doc->getRadioOpts(first->fieldName());
    QCOMPARE(options.size(), 2);
    // Removing the option also has to remove its button from the page, not just its entry in the
    // list.
    QCOMPARE(forms(0).size(), 2);
}

void TestQmlForms::ctrlDragCopiesAndHandlesResize()
{
    QVERIFY(m_reader->placeField(1, 0, QPoint(100, 100)));
    KyFormModel *text = forms(0).at(0);
    QTRY_VERIFY(fieldItem(text));
    QQuickItem *item = fieldItem(text);
    const QRectF before = text->rectInPDF();

    // Dragging with Ctrl held leaves the field and places a copy where it ends.
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    // 120 pixels down is far enough for the copy to lie wholly below the original, as checked
    // further on.
    drag(centre, centre + QPoint(0, 120), Qt::ControlModifier);
    QTRY_COMPARE(forms(0).size(), 2);
    QCOMPARE(text->rectInPDF(), before);
    KyFormModel *copy = forms(0).at(1);
    QVERIFY(copy->fieldName() != text->fieldName());
    QVERIFY(copy->rectInPDF().y() > before.bottom());
    // The selection passes to the copy, which is why the original is selected again before its
    // handle is used.
    QCOMPARE(m_doc->selectFormModel(), copy);

    // The bottom right handle resizes; a field keeps at least 15 pixels a side.
    m_doc->selectFormByObjId(text->objId());
    QTest::qWait(50);
    // Fetched anew, since the item may have been rebuilt since the copy was placed.
    item = fieldItem(text);
    const QPoint corner = item->mapToScene(QPointF(item->width(), item->height())).toPoint();
    drag(corner, corner + QPoint(30, 10));
    QTRY_VERIFY(text->rectInPDF().width() > before.width());
    // Dragging the bottom right corner must leave the opposite corner where it was.
    QCOMPARE(text->rectInPDF().topLeft(), before.topLeft());
    item = fieldItem(text);
    const QPoint grown = item->mapToScene(QPointF(item->width(), item->height())).toPoint();
    // Pulls the corner far beyond the top left one, so only the minimum size can stop the field
    // from collapsing or turning over.
    drag(grown, grown - QPoint(1000, 1000));
    // The limit holds in item pixels, not page points, so the item's size is measured instead of
    // the model's frame.
    QTRY_VERIFY(fieldItem(text) && qAbs(fieldItem(text)->width() - 15) < 1);
    QVERIFY(qAbs(fieldItem(text)->height() - 15) < 1);
}

// Filling a date field: with the focus it shows the picker's button, and a
// picked day is written in the field's format into the value and the text shown.
void TestQmlForms::dateFieldTakesAPickedDate()
{
    QVERIFY(m_reader->placeField(2, 0, QPoint(60, 80)));
    QCOMPARE(forms(0).size(), 1);
    KyFormModel *date = forms(0).first();
    QCOMPARE(date->subType(), 3);
    // The format is set in the model before filling begins, so the result below does not depend on
    // the default.
    date->setTxFormat(QStringLiteral("yyyy-MM-dd"));
    QVERIFY(m_reader->click(m_reader->find("formBarClose")));
    QCOMPARE(m_doc->readerType(), KySignType::Normal);

    QQuickItem *area = nullptr;
    // The assignment sits inside the condition so that each retry looks the area up again until it
    // exists.
    QTRY_VERIFY((area = FormReader::fillArea(m_reader->find("pageRow0"), date)));
    QVERIFY(m_reader->click(area));
    // The date button is a sibling of the input area, so it is searched among the children of
    // their common parent.
    QQuickItem *controls = area->parentItem();
    QQuickItem *button = nullptr;
    for (QQuickItem *child : controls->childItems()) {
        if (child->objectName() == QLatin1String("formFillDateButton"))
            button = child;
    }
    QVERIFY(button);
    QTRY_VERIFY(button->isVisible());
    QVERIFY(m_reader->click(button));
    // The picker is looked up among the QObject children, since a popup is not part of the visual
    // item tree.
    QObject *picker = controls->findChild<QObject *>(QStringLiteral("formFillDatePicker"));
    QVERIFY(picker);
    QTRY_VERIFY(picker->property("opened").toBool());
    // Nothing typed yet: the picker shows today.
    QCOMPARE(picker->property("selectedDate").toDate(), QDate::currentDate());

    // Calls the picker's dateClicked directly instead of clicking a calendar cell, so the test
    // does not depend on the month shown.
    QVERIFY(QMetaObject::invokeMethod(picker, "dateClicked", Q_ARG(QVariant, QVariant(QDate(2025, 1, 26)))));
    QCOMPARE(date->value(), QStringLiteral("2025-01-26"));
    QCOMPARE(date->formatValue(), QStringLiteral("2025-01-26"));
}

// Returns null if the tool adds nothing. Closing the form bar is left to the caller, so several
// fields can be placed before filling starts.
KyFormModel *TestQmlForms::placeForFilling(int tool, const QRectF &frame)
{
    const int before = forms(0).size();
    if (!m_reader->placeField(tool, 0, QPoint(60, 80)) || forms(0).size() <= before)
        return nullptr;
    // The old count is the index of the first new field: with three fields before, the new one is
    // at index 3. A tool that adds several at once yields only the first, so radio groups are
    // placed with placeField() instead.
    KyFormModel *form = forms(0).at(before);
    form->setRectInPDF(frame);
    // Comes after the new frame is set, so that the document takes over the changed model.
    m_doc->updateEditFormData(form);
    return form;
}

// Searches inside the field item for the item with the same model, leaving out the field item
// itself. QML class names carry a generated suffix, so KyFormCheckbox_QMLTYPE_12 is cut at the
// first underscore to KyFormCheckbox. An empty string means no such component is there yet, which
// lets callers retry.
QString TestQmlForms::kindComponent(KyFormModel *form) const
{
    QList<QQuickItem *> items;
    QuickItems::collect(fieldItem(form), &items);
    for (QQuickItem *item : items) {
        const QString type = QString::fromLatin1(item->metaObject()->className());
        if (item != fieldItem(form) && item->property("formModel").value<QObject *>() == form)
            return type.section(QLatin1Char('_'), 0, 0);
    }
    return QString();
}

// Radio buttons, check boxes, combo and list boxes are drawn and filled by
// components of their own: a click ticks the box, switches the radio group,
// and the combo box's drop-down sets the value.
void TestQmlForms::kindsFillThroughTheirOwnComponents()
{
    KyFormModel *box = placeForFilling(4, QRectF(60, 60, 16, 16));
    QVERIFY(box);
    QVERIFY(m_reader->placeField(5, 0, QPoint(60, 200)));
    QList<KyFormModel *> radios;
    // Picked by type, because the check box is already on the page.
    for (KyFormModel *form : forms(0)) {
        if (form->type() == KyFormModel::RadioButton)
            radios << form;
    }
    QCOMPARE(radios.size(), 2);
    KyFormModel *combo = placeForFilling(6, QRectF(60, 300, 150, 20));
    QVERIFY(combo);
    // Starts on Paris, so that ending on Rome proves the menu changed the value.
    combo->setOpts({ QStringLiteral("Paris"), QStringLiteral("Rome") });
    combo->setValue(QStringLiteral("Paris"));
    QVERIFY(m_reader->click(m_reader->find("formBarClose")));
    QCOMPARE(m_doc->readerType(), KySignType::Normal);

    QTRY_COMPARE(kindComponent(box), QStringLiteral("KyFormCheckbox"));
    QCOMPARE(kindComponent(radios.first()), QStringLiteral("KyFormRadioButton"));
    QCOMPARE(kindComponent(combo), QStringLiteral("KyFormComboBox"));

    // The state is an int; it is read first so that the check works from either starting state.
    const int ticked = box->isSelect();
    QVERIFY(m_reader->click(FormReader::fillArea(m_reader->reader(), box)));
    QTRY_COMPARE(box->isSelect(), ticked == 1 ? 0 : 1);

    // Clicks whichever button is not selected, because clicking the selected one would show no
    // switch.
    KyFormModel *off = radios.first()->isSelect() == 1 ? radios.last() : radios.first();
    KyFormModel *on = off == radios.first() ? radios.last() : radios.first();
    QTRY_VERIFY(FormReader::fillArea(m_reader->reader(), off));
    QVERIFY(m_reader->click(FormReader::fillArea(m_reader->reader(), off)));
    QTRY_COMPARE(off->isSelect(), 1);
    // The group is exclusive: selecting one button has to clear the other.
    QCOMPARE(on->isSelect(), 0);

    QVERIFY(m_reader->click(FormReader::fillArea(m_reader->reader(), combo)));
    QObject *menu = fieldItem(combo)->findChild<QObject *>(QStringLiteral("formFillComboMenu"));
    QVERIFY(menu);
    QTRY_VERIFY(menu->property("opened").toBool());
    // The keys go to the open menu; waiting for it above keeps them from reaching the page
    // instead.
    QTest::keyClick(m_reader->window(), Qt::Key_Down);
    QTest::keyClick(m_reader->window(), Qt::Key_Down);
    QTest::keyClick(m_reader->window(), Qt::Key_Return);
    QTRY_COMPARE(combo->value(), QStringLiteral("Rome"));
    QVERIFY(m_doc->haveSignData());
}

// Qt Test runs the test once per row, with init() and cleanup() around each, so every row types
// into a new field.
void TestQmlForms::singleLineInputFollowsTheFormat_data()
{
    QTest::addColumn<int>("subType");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("shown");
    QTest::newRow("number, negative") << 1 << "-1.5" << "-1.5";
    QTest::newRow("number, leading point") << 1 << ".5" << ".5";
    // A refused key is dropped and typing goes on: without the e, 1e3 leaves 13.
    QTest::newRow("number, exponent") << 1 << "1e3" << "13";
    QTest::newRow("percent") << 2 << "12.50" << "12.50";
    // The minus sign allowed for numbers is refused here, so only the 7 remains.
    QTest::newRow("percent, no sign") << 2 << "-7" << "7";
    QTest::newRow("percent, letters") << 2 << "3%x.2" << "3.2";
    // Only the second point is lost; the digit after it still joins on, giving 1.23.
    QTest::newRow("percent, second point") << 2 << "1.2.3" << "1.23";
    // Twelve digits are typed and the last one is refused.
    QTest::newRow("mobile, eleven digits") << -1 << "123456789012" << "12345678901";
    // Seventeen digits and a final X, eighteen characters in all, pass unchanged.
    QTest::newRow("identity card, X last") << -2 << "11010519491231002X" << "11010519491231002X";
}

// What a single-line field lets through while typing follows its format.
void TestQmlForms::singleLineInputFollowsTheFormat()
{
    QFETCH(int, subType);
    QFETCH(QString, keys);
    QFETCH(QString, shown);
    KyFormModel *text = placeForFilling(1, QRectF(60, 60, 200, 24));
    QVERIFY(text);
    // Set before the form bar is closed, so the editor opens with the format already in place.
    text->setSubType(subType);
    QVERIFY(m_reader->click(m_reader->find("formBarClose")));
    QQuickItem *area = nullptr;
    QTRY_VERIFY((area = FormReader::fillArea(m_reader->reader(), text)));
    QVERIFY(m_reader->click(area));
    QTRY_VERIFY(editor() && editor()->hasActiveFocus());
    // Keys are sent one at a time because the filter acts while typing; setting the text whole
    // would bypass it. The conversion limits the rows to Latin-1 characters.
    for (QChar c : keys)
        QTest::keyClick(m_reader->window(), c.toLatin1());
    QCOMPARE(editor()->property("text").toString(), shown);
}

// A field without a format takes each change at once, so that the document
// has something to save from the first key; a formatted field is formatted
// when the typing ends, and counts as changed from the first key too.
void TestQmlForms::typedTextIsStoredAsTheFieldTakesIt()
{
    KyFormModel *plain = placeForFilling(1, QRectF(60, 60, 200, 24));
    QVERIFY(plain);
    QVERIFY(m_reader->click(m_reader->find("formBarClose")));
    // Saved and opened again, the field is one the file holds.
    const QString saved = m_dir.filePath(QStringLiteral("typed.pdf"));
    // Clears any earlier copy, so the save always creates the file.
    QFile::remove(saved);
    QCOMPARE(m_doc->saveDocumentAs(saved), 0);
    // Saving resets the changed state; without this check the later one could pass on the change
    // left by placing the field.
    QVERIFY(!m_doc->haveSignData());
    QTest::qWait(300);
    // The model is fetched again after saving instead of reusing the old pointer. value(0) gives
    // null on an empty list, where first() would assert.
    plain = forms(0).value(0);
    QVERIFY(plain);
    plain->setTxFormat(QString());
    // Created after the save, so it counts only the signals caused by typing.
    QSignalSpy edits(m_doc, &KyDocument::editsChanged);
    QQuickItem *area = nullptr;
    QTRY_VERIFY((area = FormReader::fillArea(m_reader->reader(), plain)));
    QVERIFY(m_reader->click(area));
    QTRY_VERIFY(editor() && editor()->hasActiveFocus());
    QTest::keyClick(m_reader->window(), 'a');
    // The value is compared with no retry, since an unformatted field has to store the key before
    // the next one comes.
    QCOMPARE(plain->value(), QStringLiteral("a"));
    QVERIFY(m_doc->haveSignData());
    QCOMPARE(edits.size(), 1);
    QTest::keyClick(m_reader->window(), 'b');
    QCOMPARE(plain->value(), QStringLiteral("ab"));
    // The save button heard once; the first key made the change.
    QCOMPARE(edits.size(), 1);
}

// A list box longer than its box scrolls: every option can be reached and
// chosen, and the chosen row is shown when the box is made again.
void TestQmlForms::listBoxReachesEveryOptionAndShowsTheChosen()
{
    // At 14 points a row, fifteen options need 210 points, far more than the frame's height of 50.
    KyFormModel *list = placeForFilling(7, QRectF(60, 60, 120, 50));
    QVERIFY(list);
    QStringList options;
    for (int i = 1; i <= 15; ++i)
        options << QStringLiteral("option %1").arg(i);
    list->setOpts(options);
    // Starts with nothing chosen, so the later selection can only come from the click.
    list->setSelOpts({});
    QVERIFY(m_reader->click(m_reader->find("formBarClose")));
    QTRY_COMPARE(kindComponent(list), QStringLiteral("KyFormListBox"));
    auto *rows = qobject_cast<QQuickItem *>(fieldItem(list)->findChild<QObject *>(QStringLiteral("formListBoxRows")));
    QTRY_VERIFY(rows && rows->height() > 0);
    QVERIFY(rows->property("contentHeight").toReal() > rows->height());

    // The scroll bar brings the last option into the box, and a click chooses it.
    auto *bar = qobject_cast<QQuickItem *>(rows->findChild<QObject *>(QStringLiteral("formListBoxScrollBar")));
    QVERIFY(bar && bar->isVisible() && bar->width() > 0);
    // Two pixels below the bar's top edge, where the handle sits while the list is at its start.
    const QPoint barTop = bar->mapToScene(QPointF(bar->width() / 2, 2)).toPoint();
    // Ends 20 pixels past the bar, so the handle is pushed fully to its end despite rounding.
    const QPoint barBottom = bar->mapToScene(QPointF(bar->width() / 2, bar->height() + 20)).toPoint();
    drag(barTop, barBottom);
    QTRY_VERIFY(rows->property("atYEnd").toBool());
    // Rows are 14 page points high; the render scale turns that into pixels.
    const qreal rowHeight = 14 * m_doc->renderScale();
    // A third of the width stays clear of the scroll bar, and half a row up from the bottom is the
    // middle of the last row once the list is at its end.
    QVERIFY(m_reader->click(rows, QPoint(int(rows->width() / 3), int(rows->height() - rowHeight / 2))));
    QCOMPARE(list->selOpts(), QStringList{ QStringLiteral("option 15") });
    QVERIFY(m_doc->haveSignData());

    // Made again (the page's items are rebuilt), the box shows the chosen row.
    list->setSelOpts({ QStringLiteral("option 9") });
    // Emitted by hand for page index 0 to have its items rebuilt with the new selection.
    emit m_doc->signDataChanged(0);
    QTest::qWait(100);
    // The earlier pointer belongs to the old items and must not be used after the rebuild.
    rows = qobject_cast<QQuickItem *>(fieldItem(list)->findChild<QObject *>(QStringLiteral("formListBoxRows")));
    QTRY_VERIFY(rows && rows->height() > 0);
    const qreal top = rows->property("contentY").toReal();
    // Option 9 has index 8, so eight rows lie above it: 8 * 14 = 112 points before scaling.
    const qreal chosenTop = 8 * rowHeight;
    // The whole row has to be inside the view. At scale 1 with a view 50 high, the row spans 112
    // to 126, so the scroll position must lie between 75.5 and 112; the extra 0.5 absorbs
    // rounding.
    QVERIFY2(chosenTop >= top && chosenTop + rowHeight <= top + rows->height() + 0.5,
             qPrintable(QStringLiteral("%1 in %2+%3").arg(chosenTop).arg(top).arg(rows->height())));
}

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after it.
QUILLO_TEST_MAIN(TestQmlForms)
#include "tst_qmlforms.moc"
