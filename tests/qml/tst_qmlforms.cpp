#include "quillotest.h"

#include "formplacing.h"
#include "formreader.h"
#include "kydocument.h"
#include "kyformmodel.h"
#include "mainwindowharness.h"
#include "quickitems.h"
#include "renderfixtures.h"

#include <QQmlApplicationEngine>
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

private:
    // A press at `from`, five moves and a release at `to` (scene points).
    void drag(const QPoint &from, const QPoint &to, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    QList<KyFormModel *> forms(int page) const;
    QQuickItem *fieldItem(KyFormModel *form) const;

    QTemporaryDir m_dir;
    std::unique_ptr<MainWindowHarness> m_harness;
    std::unique_ptr<QObject> m_owner;
    std::unique_ptr<FormReader> m_reader;
    KyDocument *m_doc = nullptr;
};

void TestQmlForms::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    m_harness = std::make_unique<MainWindowHarness>();
    QVERIFY(QuilloTest::makePdf(m_dir.filePath("form.pdf"), 2));
}

void TestQmlForms::init()
{
    m_owner = std::make_unique<QObject>();
    m_doc = RenderFixtures::open(m_dir.filePath("form.pdf"), m_owner.get());
    QVERIFY(m_doc);
    m_reader = std::make_unique<FormReader>(m_harness->engine());
    QVERIFY(m_reader->show(m_doc, QSize(1200, 800)));
    QVERIFY(m_reader->beginDesign());
    QCOMPARE(m_doc->readerType(), KySignType::FormEdit);
}

void TestQmlForms::cleanup()
{
    const QStringList warnings = m_reader ? m_reader->qmlWarnings() : QStringList();
    m_reader.reset();
    m_owner.reset();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

QList<KyFormModel *> TestQmlForms::forms(int page) const
{
    return FormPlacing::formsOn(*m_doc, page);
}

void TestQmlForms::drag(const QPoint &from, const QPoint &to, Qt::KeyboardModifiers modifiers)
{
    QTest::mousePress(m_reader->window(), Qt::LeftButton, modifiers, from);
    for (int step = 1; step <= 5; ++step)
        QTest::mouseMove(m_reader->window(), from + (to - from) * step / 5);
    QTest::mouseRelease(m_reader->window(), Qt::LeftButton, modifiers, to);
    QTest::qWait(50);
}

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
    QCOMPARE(m_doc->readerType(), KySignType::FormEdit);
    QCOMPARE(forms(0).size(), 1);
    KyFormModel *text = forms(0).first();
    QCOMPARE(text->type(), int(KyFormModel::TextField));
    QCOMPARE(m_doc->selectFormModel(), text);
    QTRY_VERIFY(fieldItem(text));
    QVERIFY(m_reader->placeField(5, 0, QPoint(60, 200)));
    QCOMPARE(forms(0).size(), 3);

    QVERIFY(m_reader->click(m_reader->find("formBarClose")));
    QCOMPARE(m_doc->readerType(), KySignType::Normal);
    QVERIFY(!bar->isVisible());
    QVERIFY(!m_reader->find("formDesignPanel")->isVisible());

    // The annotation bar and the form bar take turns.
    QQuickItem *annotBar = m_reader->find("annotBar");
    QVERIFY(annotBar);
    QVERIFY(QMetaObject::invokeMethod(m_reader->reader(), "showAnnotBar"));
    QTRY_VERIFY(annotBar->isVisible());
    QVERIFY(QMetaObject::invokeMethod(m_reader->reader(), "beginFormDesign"));
    QVERIFY(bar->isVisible());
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
    QCOMPARE(m_doc->selectFormModel(), text);
    QVERIFY(m_reader->click(fieldItem(box)));
    QCOMPARE(m_doc->selectFormModel()->fieldName(), box->fieldName());
    QCOMPARE(m_doc->selectFormModel(), box);

    // A drag moves the field by the same distance in page points.
    QQuickItem *item = fieldItem(text);
    const QRectF before = text->rectInPDF();
    const qreal scale = text->pageSize().width() / m_reader->find("pageRow0")->width();
    const QPoint start = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    drag(start, start + QPoint(40, 20));
    QTRY_VERIFY(text->rectInPDF() != before);
    QVERIFY(qAbs(text->rectInPDF().x() - before.x() - 40 * scale) < 1);
    QVERIFY(qAbs(text->rectInPDF().y() - before.y() - 20 * scale) < 1);
    QCOMPARE(text->rectInPDF().size(), before.size());

    // Delete removes the selected field.
    QVERIFY(m_reader->click(fieldItem(text)));
    QTest::keyClick(m_reader->window(), Qt::Key_Delete);
    QTRY_COMPARE(forms(0).size(), 1);
    QCOMPARE(m_doc->selectFormModel(), nullptr);
}

void TestQmlForms::propertyPanelRenamesUniquely()
{
    QVERIFY(m_reader->placeField(1, 0, QPoint(60, 80)));
    QVERIFY(m_reader->placeField(2, 0, QPoint(60, 200)));
    KyFormModel *text = forms(0).at(0);
    KyFormModel *date = forms(0).at(1);
    QTRY_VERIFY(m_reader->find("formPropertyView") && m_reader->find("formPropertyView")->isVisible());
    QCOMPARE(m_reader->find("formKindName")->property("text").toString(), QStringLiteral("日期"));
    QCOMPARE(m_reader->find("formFormatBox")->property("currentIndex").toInt(), 0);

    QQuickItem *name = m_reader->find("formNameField");
    QVERIFY(m_reader->click(name));
    name->setProperty("text", text->fieldName()); // as if typed
    QTest::keyClick(m_reader->window(), Qt::Key_Return);
    QVERIFY(date->fieldName() != text->fieldName());
    QCOMPARE(name->property("text").toString(), date->fieldName());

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
    QuickItems::collect(tree, &items);
    QStringList texts;
    for (QQuickItem *item : items) {
        const QString text = item->property("text").toString();
        if (!text.isEmpty())
            texts.append(text);
    }
    QVERIFY2(texts.contains(QStringLiteral("▾ 页码: 1")), qPrintable(texts.join('|')));
    QVERIFY2(texts.contains(QStringLiteral("T ") + forms(0).at(0)->fieldName()), qPrintable(texts.join('|')));
    QVERIFY2(texts.contains(QStringLiteral("▾ ◉ ") + forms(0).at(1)->fieldName()), qPrintable(texts.join('|')));
}

void TestQmlForms::optionEditorAddsAndRemovesButtons()
{
    QVERIFY(m_reader->placeField(5, 0, QPoint(60, 80)));
    KyFormModel *first = forms(0).at(0);
    emit m_doc->showSelectFormProperty();
    QQuickItem *add = m_reader->find("addOption");
    QTRY_VERIFY(add && add->isVisible());
    QVERIFY(m_reader->click(add));
    QVariantList options = m_doc->getRadioOpts(first->fieldName());
    QCOMPARE(options.size(), 3);
    QCOMPARE(options[2].toMap().value("name").toString(), QStringLiteral("选项三"));
    // The new button lies below the lowest one.
    QCOMPARE(forms(0).at(2)->rectInPDF().y(), forms(0).at(1)->rectInPDF().bottom() + 5);

    // Every row but the first offers its delete icon.
    QList<QQuickItem *> icons;
    for (int row = 0; row < 3; ++row)
        icons.append(m_reader->find(QStringLiteral("removeOption%1").arg(row)));
    QVERIFY(icons[0] && !icons[0]->isVisible());
    QVERIFY(icons[2] && icons[2]->isVisible());
    QVERIFY(m_reader->click(icons[2]));
    options = m_doc->getRadioOpts(first->fieldName());
    QCOMPARE(options.size(), 2);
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
    drag(centre, centre + QPoint(0, 120), Qt::ControlModifier);
    QTRY_COMPARE(forms(0).size(), 2);
    QCOMPARE(text->rectInPDF(), before);
    KyFormModel *copy = forms(0).at(1);
    QVERIFY(copy->fieldName() != text->fieldName());
    QVERIFY(copy->rectInPDF().y() > before.bottom());
    QCOMPARE(m_doc->selectFormModel(), copy);

    // The bottom right handle resizes; a field keeps at least 15 pixels a side.
    m_doc->selectFormByObjId(text->objId());
    QTest::qWait(50);
    item = fieldItem(text);
    const QPoint corner = item->mapToScene(QPointF(item->width(), item->height())).toPoint();
    drag(corner, corner + QPoint(30, 10));
    QTRY_VERIFY(text->rectInPDF().width() > before.width());
    QCOMPARE(text->rectInPDF().topLeft(), before.topLeft());
    item = fieldItem(text);
    const QPoint grown = item->mapToScene(QPointF(item->width(), item->height())).toPoint();
    drag(grown, grown - QPoint(1000, 1000));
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
    date->setTxFormat(QStringLiteral("yyyy-MM-dd"));
    QVERIFY(m_reader->click(m_reader->find("formBarClose")));
    QCOMPARE(m_doc->readerType(), KySignType::Normal);

    QQuickItem *area = nullptr;
    QTRY_VERIFY((area = FormReader::fillArea(m_reader->find("pageRow0"), date)));
    QVERIFY(m_reader->click(area));
    QQuickItem *controls = area->parentItem();
    QQuickItem *button = nullptr;
    for (QQuickItem *child : controls->childItems()) {
        if (child->objectName() == QLatin1String("formFillDateButton"))
            button = child;
    }
    QVERIFY(button);
    QTRY_VERIFY(button->isVisible());
    QVERIFY(m_reader->click(button));
    QObject *picker = controls->findChild<QObject *>(QStringLiteral("formFillDatePicker"));
    QVERIFY(picker);
    QTRY_VERIFY(picker->property("opened").toBool());
    // Nothing typed yet: the picker shows today.
    QCOMPARE(picker->property("selectedDate").toDate(), QDate::currentDate());

    QVERIFY(QMetaObject::invokeMethod(picker, "dateClicked", Q_ARG(QVariant, QVariant(QDate(2025, 1, 26)))));
    QCOMPARE(date->value(), QStringLiteral("2025-01-26"));
    QCOMPARE(date->formatValue(), QStringLiteral("2025-01-26"));
}

QUILLO_TEST_MAIN(TestQmlForms)
#include "tst_qmlforms.moc"
