/*
 * Drives the form designer of a KyDocument directly and reads the result back from the models that
 * formsOn() lists for a page. A blank PDF is written once, and a new document opens it before a
 * test or data row starts, so names, counts and selection begin from nothing. Much of the control
 * runs through the document's current selection: place(), copyFormData() and selectFormByObjId()
 * move it, and the currentForm... calls act on the field it holds. Tests therefore settle the
 * selection first and then add, remove or choose options.
 */
#include "quillotest.h"

#include "formplacing.h"
#include "ky_context.h"
#include "kydocument.h"
#include "kyformmodel.h"

#include <QSignalSpy>
#include <QTemporaryDir>

using FormPlacing::formsOn;
using FormPlacing::kViewSize;
using FormPlacing::place;

namespace {

// Keeps order and length, so an index in the result is the same index in the tree. An object of
// another class becomes a null entry, which the callers would dereference.
QList<KyFormModel *> nodes(const QObjectList &list)
{
    QList<KyFormModel *> result;
    for (QObject *object : list)
        result.append(qobject_cast<KyFormModel *>(object));
    return result;
}

} // namespace

// Placing, naming, editing and deleting form fields in design mode, and the
// form tree; all on the document's models, before anything is saved.
class TestFormDesign : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void namesCountEveryField();
    void verifyingNames();
    void sizeFollowsTheZoom();
    void newRadioGroupHasTwoButtons();
    void addedButtonsFindRoom_data();
    void addedButtonsFindRoom();
    void removingOptions();
    void deletingFields();
    void renamingGroupsAndValues();
    void choosingOptions();
    void copyingFields();
    void formTree();

private:
    QTemporaryDir m_dir;
    QString m_blank;
    KyDocument *m_doc = nullptr;
};

// The blank has three pages because the tests use page indexes 0, 1 and 2. If a check fails here,
// Qt Test runs none of the test functions.
void TestFormDesign::initTestCase()
{
    initBaseContext();
    m_blank = m_dir.filePath("blank.pdf");
    QVERIFY(QuilloTest::makePdf(m_blank, 3));
}

// Qt Test calls this again for the data rows, so the five rows of addedButtonsFindRoom() do not
// see one another's buttons.
void TestFormDesign::init()
{
    m_doc = new KyDocument(baseContext(), nullptr);
    QCOMPARE(m_doc->openDocument(QUrl::fromLocalFile(m_blank), QString()), 1);
}

void TestFormDesign::cleanup()
{
    delete m_doc;
    m_doc = nullptr;
}

// The number in a proposed name is the count of fields in the whole document plus one, whatever
// their kind or page. The date lies on page 1 and still gets 3, after a text field and a check box
// on page 0.
void TestFormDesign::namesCountEveryField()
{
    QCOMPARE(m_doc->getFormFieldName(2, 0), QStringLiteral("文本域_1"));
    QCOMPARE(place(*m_doc, KySignType::FormAddText, QPointF(10, 10))->fieldName(), QStringLiteral("文本域_1"));
    QCOMPARE(place(*m_doc, KySignType::FormAddCheckBox, QPointF(10, 50))->fieldName(), QStringLiteral("多选框_2"));
    QCOMPARE(place(*m_doc, KySignType::FormAddDate, QPointF(10, 90), 1)->fieldName(), QStringLiteral("日期_3"));
    QCOMPARE(place(*m_doc, KySignType::FormAddImage, QPointF(10, 130))->fieldName(), QStringLiteral("图像_4"));
    QCOMPARE(m_doc->getFormFieldName(7, 0), QStringLiteral("按钮_5"));
    // An unknown type gets a name too, and again with 5: asking for a name reserves nothing.
    QCOMPARE(m_doc->getFormFieldName(9, 0), QStringLiteral("未知域_5"));
    // Fields marked deleted still count.
    m_doc->deleteFormDataById(formsOn(*m_doc, 0).first()->objId());
    // The deleted text field had not come from a file, so it left the list altogether. Three
    // fields remain, and the next number is 4.
    QCOMPARE(m_doc->getFormFieldName(6, 0), QStringLiteral("签名域_4"));
}

// A free name comes back unchanged. A taken one is replaced by the counted name, and if that is
// taken as well, by the wanted name with a long unique ending.
void TestFormDesign::verifyingNames()
{
    place(*m_doc, KySignType::FormAddText, QPointF(10, 10));              // 文本域_1
    QCOMPARE(m_doc->verifyFieldName(2, 0, QStringLiteral("free")), QStringLiteral("free"));
    QCOMPARE(m_doc->verifyFieldName(2, 0, QStringLiteral("文本域_1")), QStringLiteral("文本域_2"));
    // The second field would be 文本域_2. Renaming it to 文本域_3 occupies the very name that a count of
    // two proposes next, which forces the last fallback.
    place(*m_doc, KySignType::FormAddText, QPointF(10, 50))->setFieldName(QStringLiteral("文本域_3"));
    const QString fallback = m_doc->verifyFieldName(2, 0, QStringLiteral("文本域_1"));
    QVERIFY(fallback.startsWith(QStringLiteral("文本域_1_")));
    // 36 characters is the length of a UUID written without braces.
    QCOMPARE(fallback.size(), QStringLiteral("文本域_1_").size() + 36);
    // Renaming never takes another field's name, and keeps its own.
    KyFormModel *second = m_doc->selectFormModel();
    QVERIFY(m_doc->renameFormField(second, QStringLiteral("文本域_1")) != QStringLiteral("文本域_1"));
    // Spaces around the name are trimmed before it is compared and stored.
    QCOMPARE(m_doc->renameFormField(second, QStringLiteral("  姓名 ")), QStringLiteral("姓名"));
    QCOMPARE(m_doc->renameFormField(second, QStringLiteral("姓名")), QStringLiteral("姓名"));
}

// A new field has a fixed size in view units, 210 by 29 for text, and is stored in PDF points. At
// kViewSize a unit is a point; at twice that size the point (200, 200) becomes (100, 100) and the
// field shrinks to 105 by 14.5.
void TestFormDesign::sizeFollowsTheZoom()
{
    const QRectF normal = place(*m_doc, KySignType::FormAddText, QPointF(100, 100))->rectInPDF();
    const QRectF zoomed = place(*m_doc, KySignType::FormAddText, QPointF(200, 200), 0, kViewSize * 2)->rectInPDF();
    QCOMPARE(normal, QRectF(100, 100, 210, 29));
    QCOMPARE(zoomed, QRectF(100, 100, 105, 14.5));
    // Outside the form tools nothing is placed.
    m_doc->setReaderType(KySignType::Normal);
    m_doc->addFormData(0, kViewSize, QPointF(10, 10));
    // Still the two fields placed above.
    QCOMPARE(formsOn(*m_doc, 0).size(), 2);
}

// One placing makes two models that share a field name, which is what makes them a group. The
// first is on and the second off, so the group starts with exactly one choice.
void TestFormDesign::newRadioGroupHasTwoButtons()
{
    QSignalSpy created(m_doc, &KyDocument::newFormCreate);
    QSignalSpy edited(m_doc, &KyDocument::formDataChanged);
    KyFormModel *first = place(*m_doc, KySignType::FormAddRadio, QPointF(50, 50));
    QCOMPARE(m_doc->readerType(), KySignType::FormEdit);
    // The pair is announced once, not once per button.
    QCOMPARE(created.count(), 1);
    QVERIFY(edited.count() >= 1);
    const QList<KyFormModel *> forms = formsOn(*m_doc, 0);
    QCOMPARE(forms.size(), 2);
    QCOMPARE(forms[0], first);
    QCOMPARE(forms[1]->fieldName(), first->fieldName());
    QCOMPARE(first->value(), QStringLiteral("选项一"));
    QCOMPARE(first->isSelect(), 1);
    QCOMPARE(forms[1]->value(), QStringLiteral("选项二"));
    QCOMPARE(forms[1]->isSelect(), 0);
    // Not a positive object number, because no file holds the button yet. A copied button carries
    // 0 instead, so a new field cannot be recognised by a single value.
    QCOMPARE(forms[1]->objNum(), -1);
    // The first button spans 50 to 79 downwards, and 79 + 5 = 84.
    QCOMPARE(forms[1]->rectInPDF(), QRectF(50, 84, 29, 29)); // five points below
    QVERIFY(first->hasEdit() && forms[1]->hasEdit());
}

void TestFormDesign::addedButtonsFindRoom_data()
{
    QTest::addColumn<QList<QRectF>>("buttons");
    QTest::addColumn<QRectF>("added");
    // The lowest bottom edge is 100 + 20 = 120, and the gap of 5 gives 125. The new button takes
    // the group's size of 20, not the default 29.
    QTest::newRow("below the lowest") << QList<QRectF>{ { 50, 50, 20, 20 }, { 50, 100, 20, 20 } }
                                      << QRectF(50, 125, 20, 20);
    QTest::newRow("rightmost of equal bottoms") << QList<QRectF>{ { 50, 100, 20, 20 }, { 90, 100, 20, 20 } }
                                                << QRectF(90, 125, 20, 20);
    // Bottoms of 120 and 120.5 count as equal, so the rightmost button decides: x is 90 and y is
    // 120 + 5. Compared exactly, the other one would win and give (50, 125.5).
    QTest::newRow("half a point lower is not lower") << QList<QRectF>{ { 90, 100, 20, 20 }, { 50, 100.5, 20, 20 } }
                                                     << QRectF(90, 125, 20, 20);
    // Below, the button would run from 825 to 845, where the page has no room. It goes to the
    // right instead: 50 + 20 + 5 = 75.
    QTest::newRow("beside at the page bottom") << QList<QRectF>{ { 50, 800, 20, 20 } } << QRectF(75, 800, 20, 20);
    // There is no room below or to the right, so the new button covers the existing one.
    QTest::newRow("on it in the corner") << QList<QRectF>{ { 570, 800, 20, 20 } } << QRectF(570, 800, 20, 20);
}

void TestFormDesign::addedButtonsFindRoom()
{
    QFETCH(QList<QRectF>, buttons);
    QFETCH(QRectF, added);
    KyFormModel *first = place(*m_doc, KySignType::FormAddRadio, QPointF(50, 50));
    // Lay the new group's two buttons out as the row asks.
    const QList<KyFormModel *> group = formsOn(*m_doc, 0);
    // Goes over a copy of the list, so deleting from the document does not disturb the loop. A row
    // with one rectangle drops the second button, which leaves at once because it is new.
    for (int i = 0; i < group.size(); ++i) {
        if (i < buttons.size())
            group[i]->setRectInPDF(buttons[i]);
        else
            m_doc->deleteFormDataById(group[i]->objId());
    }
    // currentFormAddNewOpt() extends the group of the selected field, so the selection is set
    // explicitly after the deletions.
    m_doc->setSelectFormModel(first);
    const QString id = m_doc->currentFormAddNewOpt(QStringLiteral("选项三"));
    QVERIFY(!id.isEmpty());
    m_doc->selectFormByObjId(id);
    QCOMPARE(m_doc->selectFormModel()->rectInPDF(), added);
}

// A radio option is removed by the object id of its button, an option of a choice field by its
// text; the other argument stays empty.
void TestFormDesign::removingOptions()
{
    KyFormModel *first = place(*m_doc, KySignType::FormAddRadio, QPointF(50, 50));
    const QList<KyFormModel *> group = formsOn(*m_doc, 0);
    // A button added in this pass goes at once; one from the file is marked.
    m_doc->currentFormRemoveOpt(QString(), group[1]->objId());
    QCOMPARE(formsOn(*m_doc, 0).size(), 1);
    const QString third = m_doc->currentFormAddNewOpt(QStringLiteral("选项三"));
    m_doc->selectFormByObjId(third);
    // A positive object number makes the button pass for one read from a file.
    m_doc->selectFormModel()->setObjNum(12);
    m_doc->setSelectFormModel(first);
    m_doc->currentFormRemoveOpt(QString(), third);
    // The marked button stays in the page's list, while getRadioOpts() leaves it out and counts
    // one option.
    QCOMPARE(formsOn(*m_doc, 0).size(), 2);
    QCOMPARE(m_doc->getRadioOpts(first->fieldName()).size(), 1);

    KyFormModel *combo = place(*m_doc, KySignType::FormAddDownList, QPointF(50, 200));
    m_doc->currentFormAddNewOpt(QStringLiteral("选项三"));
    m_doc->currentFormRemoveOpt(QStringLiteral("选项一"), QString());
    QCOMPARE(combo->opts(), (QStringList{ "选项二", "选项三" }));
    // Removing an option does not touch the value, even when the value was that option.
    QCOMPARE(combo->value(), QStringLiteral("选项一"));
}

// The box counts as coming from a file and is only marked; the new text field is dropped from the
// list. Both deletions send deleFormData once.
void TestFormDesign::deletingFields()
{
    KyFormModel *text = place(*m_doc, KySignType::FormAddText, QPointF(50, 50));
    KyFormModel *box = place(*m_doc, KySignType::FormAddCheckBox, QPointF(50, 100));
    box->setObjNum(9); // as if it came from the file
    QSignalSpy selection(m_doc, &KyDocument::selectFormModelChanged);
    QSignalSpy tree(m_doc, &KyDocument::deleFormData);
    m_doc->deleteFormDataById(box->objId());
    // The box was placed last and so was selected; deleting it clears the selection. Deleting the
    // text field afterwards sends no second signal, as nothing is selected any more.
    QCOMPARE(selection.count(), 1);
    QCOMPARE(m_doc->selectFormModel(), nullptr);
    QVERIFY(box->hasDelete());
    QCOMPARE(formsOn(*m_doc, 0).size(), 2);
    m_doc->deleteFormDataById(text->objId());
    QCOMPARE(selection.count(), 1);
    QCOMPARE(tree.count(), 2);
    QCOMPARE(formsOn(*m_doc, 0).size(), 1);
    // An unknown id changes nothing and sends nothing.
    m_doc->deleteFormDataById(QStringLiteral("{none}"));
    QCOMPARE(tree.count(), 2);
}

// updateEditRadioFormData() does one of two jobs depending on which pair of arguments is filled:
// the last two rename a whole group, the first two give one button a new value.
void TestFormDesign::renamingGroupsAndValues()
{
    KyFormModel *first = place(*m_doc, KySignType::FormAddRadio, QPointF(50, 50));
    const QString group = first->fieldName();
    m_doc->copyFormData(first->objId(), QRectF(50, 50, 29, 29), QSizeF(kViewSize));
    KyFormModel *copy = m_doc->selectFormModel();
    // Changes only the page the model reports; the document goes on listing it under page 0.
    copy->setPage(2); // a group spanning pages
    m_doc->updateEditRadioFormData(QString(), QString(), group, QStringLiteral("颜色"));
    for (KyFormModel *button : formsOn(*m_doc, 0))
        QCOMPARE(button->fieldName(), QStringLiteral("颜色"));
    QCOMPARE(copy->fieldName(), QStringLiteral("颜色"));
    QCOMPARE(first->value(), QStringLiteral("选项一"));
    m_doc->updateEditRadioFormData(first->objId(), QStringLiteral("红"), QString(), QString());
    QCOMPARE(first->value(), QStringLiteral("红"));
    // A group cannot take a name that another kind of field bears.
    KyFormModel *text = place(*m_doc, KySignType::FormAddText, QPointF(50, 300));
    // A refused rename returns the name the group already has.
    QCOMPARE(m_doc->renameFormField(first, text->fieldName()), QStringLiteral("颜色"));
    // Renaming through one button carries the whole group along, including the copy that reports
    // another page.
    QCOMPARE(m_doc->renameFormField(first, QStringLiteral("色")), QStringLiteral("色"));
    QCOMPARE(copy->fieldName(), QStringLiteral("色"));
}

// One call serves three kinds of field, according to the selection: a radio button is found by
// object id, a list box stores the text in selOpts(), and a drop-down list stores it as its value.
void TestFormDesign::choosingOptions()
{
    KyFormModel *first = place(*m_doc, KySignType::FormAddRadio, QPointF(50, 50), 1);
    KyFormModel *second = formsOn(*m_doc, 1).at(1);
    QSignalSpy pages(m_doc, &KyDocument::signDataChanged);
    m_doc->currentFormSelectOpt(second->value(), second->objId());
    QCOMPARE(pages.count(), 1);
    // The group lies on page 1 and the argument is still 0, so it cannot be read as the group's
    // page.
    QCOMPARE(pages.first().first().toInt(), 0);
    QCOMPARE(first->isSelect(), 0);
    QCOMPARE(second->isSelect(), 1);

    KyFormModel *list = place(*m_doc, KySignType::FormAddList, QPointF(50, 300));
    m_doc->currentFormSelectOpt(QStringLiteral("选项二"), QString());
    QCOMPARE(list->selOpts(), QStringList{ "选项二" });
    KyFormModel *combo = place(*m_doc, KySignType::FormAddDownList, QPointF(50, 400));
    m_doc->currentFormSelectOpt(QStringLiteral("选项二"), QString());
    QCOMPARE(combo->value(), QStringLiteral("选项二"));
}

// The target rectangle is in view units of the given view size: at twice kViewSize, (200, 60, 58,
// 58) becomes (100, 30, 29, 29). A copied radio button joins its group and starts off, so the
// group keeps one choice; a copied drop-down list gets a name of its own.
void TestFormDesign::copyingFields()
{
    KyFormModel *radio = place(*m_doc, KySignType::FormAddRadio, QPointF(50, 50));
    m_doc->copyFormData(radio->objId(), QRectF(200, 60, 58, 58), QSizeF(kViewSize * 2));
    KyFormModel *copy = m_doc->selectFormModel();
    QCOMPARE(copy->fieldName(), radio->fieldName());
    QCOMPARE(copy->isSelect(), 0);
    QCOMPARE(copy->objNum(), 0);
    QCOMPARE(copy->rectInPDF(), QRectF(100, 30, 29, 29));
    QCOMPARE(m_doc->getRadioOpts(radio->fieldName()).size(), 3);

    KyFormModel *combo = place(*m_doc, KySignType::FormAddDownList, QPointF(50, 300));
    m_doc->copyFormData(combo->objId(), QRectF(50, 400, 210, 29), QSizeF(kViewSize));
    KyFormModel *comboCopy = m_doc->selectFormModel();
    QVERIFY(comboCopy->fieldName() != combo->fieldName());
    QCOMPARE(comboCopy->opts(), combo->opts());
    QVERIFY(comboCopy->objId() != combo->objId());
}

// Page nodes hold field nodes, and the buttons of a radio group sit together under one extra node
// of type -1 that bears the group's name. Children follow the order of placing: text, group, check
// box.
void TestFormDesign::formTree()
{
    QVERIFY(m_doc->dealFormData().isEmpty());
    place(*m_doc, KySignType::FormAddText, QPointF(50, 50));
    KyFormModel *radio = place(*m_doc, KySignType::FormAddRadio, QPointF(50, 100));
    KyFormModel *box = place(*m_doc, KySignType::FormAddCheckBox, QPointF(300, 100));
    // Switched on so that the 0 read from its node below shows the state was not carried over.
    box->setIsSelect(1);
    m_doc->copyFormData(radio->objId(), QRectF(50, 50, 29, 29), QSizeF(kViewSize));
    m_doc->selectFormModel()->setPage(2);
    // Placed and deleted again, which leaves page 1 with a list that exists but is empty; it still
    // gets a page node.
    KyFormModel *gone = place(*m_doc, KySignType::FormAddText, QPointF(50, 50), 1);
    m_doc->deleteFormDataById(gone->objId());

    const QList<KyFormModel *> pages = nodes(m_doc->dealFormData());
    QCOMPARE(pages.size(), 2); // page 1's list is empty; the copy stays listed on page 0
    QCOMPARE(pages[0]->page(), 0);
    QVERIFY(pages[0]->expand());
    const QList<KyFormModel *> children = nodes(pages[0]->children());
    QCOMPARE(children.size(), 3);
    QCOMPARE(children[0]->type(), 2);
    QCOMPARE(children[1]->type(), -1);
    QCOMPARE(children[1]->fieldName(), radio->fieldName());
    QCOMPARE(children[1]->children().size(), 3);
    QCOMPARE(nodes(children[1]->children()).first()->value(), QStringLiteral("选项一"));
    QCOMPARE(children[2]->type(), 5);
    QCOMPARE(children[2]->isSelect(), 0); // check-box nodes carry no state
    QVERIFY(pages[1]->children().isEmpty());
    // Nodes are snapshots.
    children[0]->setFieldName(QStringLiteral("changed"));
    QVERIFY(formsOn(*m_doc, 0).first()->fieldName() != QStringLiteral("changed"));
}

QUILLO_TEST_MAIN(TestFormDesign)
#include "tst_formdesign.moc"
