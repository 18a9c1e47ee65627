#include "quillotest.h"

#include "formreader.h"
#include "kydocument.h"
#include "kyformmodel.h"
#include "mainwindowharness.h"
#include "quickitems.h"
#include "renderfixtures.h"
#include "screengrab.h"

#include <QDir>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <memory>

// Draws the form views and checks that each state was drawn: design mode with
// a field of every kind on a page, the property panel of a selected field and
// of a radio group, and the form tree. With QUILLO_SCREENSHOT_DIR set, the
// images are kept there as PNGs (scripts/screenshots.sh).
class ScreensFormsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void designMode();
    void propertyPanel();
    void radioGroupProperties();
    void formTree();
    void datePicker();
    void fillKinds();
    void realForm();

private:
    QImage grab(const QString &name);
    KyFormModel *formNamed(const QString &prefix) const;

    QTemporaryDir m_dir;
    std::unique_ptr<MainWindowHarness> m_harness;
    std::unique_ptr<QObject> m_owner;
    std::unique_ptr<FormReader> m_reader;
    KyDocument *m_doc = nullptr;
};

using ScreenGrab::looksDrawn;

void ScreensFormsTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString sample = m_dir.filePath("申请表.pdf");
    QVERIFY(QFile::copy(QStringLiteral(QUILLO_SOURCE_DIR "/samples/sample.pdf"), sample));
    m_harness = std::make_unique<MainWindowHarness>();
    m_owner = std::make_unique<QObject>();
    m_doc = RenderFixtures::open(sample, m_owner.get());
    QVERIFY(m_doc);
    m_reader = std::make_unique<FormReader>(m_harness->engine());
    QVERIFY(m_reader->show(m_doc, QSize(1400, 950)));
}

void ScreensFormsTest::cleanupTestCase()
{
    const QStringList warnings = m_reader->qmlWarnings();
    m_reader.reset();
    m_owner.reset();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

QImage ScreensFormsTest::grab(const QString &name)
{
    // Time for the page to render and the panels to settle.
    return ScreenGrab::grab(m_reader->window(), name, 400);
}

KyFormModel *ScreensFormsTest::formNamed(const QString &prefix) const
{
    for (QObject *object : m_doc->getFormDataWithPage(0)) {
        auto *form = qobject_cast<KyFormModel *>(object);
        if (form && form->fieldName().startsWith(prefix))
            return form;
    }
    return nullptr;
}

void ScreensFormsTest::designMode()
{
    QVERIFY(m_reader->beginDesign());
    m_doc->setRenderScale(1.0f);
    QTest::qWait(300);
    // Two columns of fields down the page.
    const QList<QPoint> places = { { 60, 330 },  { 60, 400 },  { 60, 470 },  { 60, 540 },
                                   { 340, 330 }, { 340, 400 }, { 340, 510 }, { 340, 580 } };
    for (int tool = 0; tool < 8; ++tool)
        QVERIFY(m_reader->placeField(tool, 0, places[tool]));
    QCOMPARE(m_doc->getFormDataWithPage(0).size(), 9);
    m_doc->setSelectFormModel(nullptr);
    QVERIFY(m_reader->click(m_reader->find("formListTab1")));
    QVERIFY(looksDrawn(grab("forms-1-design")));
}

void ScreensFormsTest::propertyPanel()
{
    KyFormModel *text = formNamed(QStringLiteral("文本域"));
    QVERIFY(text);
    text->setValue(QStringLiteral("张三"));
    text->setTips(QStringLiteral("申请人姓名"));
    m_doc->updateEditFormData(text);
    m_doc->selectFormByObjId(text->objId());
    QVERIFY(m_reader->click(m_reader->find("formListTab0")));
    QVERIFY(looksDrawn(grab("forms-2-properties")));
    // A name refused, and the note under the name box that says why.
    m_doc->renameFormField(text, QStringLiteral("info.phone"));
    QVERIFY(looksDrawn(grab("forms-2b-name-refused")));
}

void ScreensFormsTest::radioGroupProperties()
{
    KyFormModel *radio = formNamed(QStringLiteral("单选按钮"));
    QVERIFY(radio);
    m_doc->selectFormByObjId(radio->objId());
    m_doc->currentFormAddNewOpt(QStringLiteral("选项三"));
    emit m_doc->showSelectFormProperty();
    QVERIFY(looksDrawn(grab("forms-3-radio-properties")));
}

void ScreensFormsTest::formTree()
{
    QVERIFY(m_reader->click(m_reader->find("formListTab1")));
    QVERIFY(looksDrawn(grab("forms-4-tree")));
}

// Filling the date field: the picker opened from the field's button.
void ScreensFormsTest::datePicker()
{
    KyFormModel *date = nullptr;
    for (QObject *object : m_doc->getFormDataWithPage(0)) {
        auto *form = qobject_cast<KyFormModel *>(object);
        if (form && form->type() == int(KyFormModel::TextField) && form->subType() == 3)
            date = form;
    }
    QVERIFY(date);
    QVERIFY(m_reader->click(m_reader->find("formBarClose")));
    QCOMPARE(m_doc->readerType(), KySignType::Normal);
    QQuickItem *area = nullptr;
    QTRY_VERIFY((area = FormReader::fillArea(m_reader->find("pageRow0"), date)));
    QVERIFY(m_reader->click(area));
    QQuickItem *button = nullptr;
    for (QQuickItem *child : area->parentItem()->childItems()) {
        if (child->objectName() == QLatin1String("formFillDateButton"))
            button = child;
    }
    QVERIFY(button);
    QTRY_VERIFY(button->isVisible());
    QVERIFY(m_reader->click(button));
    QVERIFY(looksDrawn(grab("forms-7-date-picker")));
}

// Filling the other kinds: a ticked box, a radio button on, a combo box's
// choice, and a list box longer than its box scrolled to its chosen option.
void ScreensFormsTest::fillKinds()
{
    // The date picker of the state before closes.
    QList<QQuickItem *> areas;
    QuickItems::collect(m_reader->find("pageRow0"), &areas);
    for (QQuickItem *area : areas) {
        QObject *picker = area->findChild<QObject *>(QStringLiteral("formFillDatePicker"));
        if (picker)
            QMetaObject::invokeMethod(picker, "close");
    }
    KyFormModel *list = nullptr;
    KyFormModel *combo = nullptr;
    for (QObject *object : m_doc->getFormDataWithPage(0)) {
        auto *form = qobject_cast<KyFormModel *>(object);
        if (form && form->type() == int(KyFormModel::ListBox))
            list = form;
        if (form && form->type() == int(KyFormModel::ComboBox))
            combo = form;
    }
    QVERIFY(list && combo);
    QStringList options;
    for (const char *name : { "北京", "上海", "广州", "深圳", "杭州", "南京", "成都", "武汉", "西安", "重庆" })
        options << QString::fromUtf8(name);
    list->setOpts(options);
    list->setSelOpts({ QString::fromUtf8("西安") });
    m_doc->updateEditFormData(list);
    for (QObject *object : m_doc->getFormDataWithPage(0)) {
        auto *form = qobject_cast<KyFormModel *>(object);
        if (form && form->type() == int(KyFormModel::CheckBox))
            form->setIsSelect(1);
    }
    combo->setOpts(options.mid(0, 3));
    combo->setValue(options.at(1));
    m_doc->updateEditFormData(combo);
    m_doc->setReaderType(KySignType::Normal);
    emit m_doc->signDataChanged(0);
    QTest::qWait(200);
    QVERIFY(looksDrawn(grab("forms-8-fill-kinds")));
}

// A real LaTeX form, when it was fetched: its fields in the tree and on the page.
void ScreensFormsTest::realForm()
{
    const QString path = QDir::home().filePath(QStringLiteral(".cache/quillo-corpus/forms/l3pdffield-radiobutton.pdf"));
    if (!QFile::exists(path))
        QSKIP("the real forms are not fetched (tests/engine-ext/fetch-real-forms.sh)");
    const QStringList warnings = m_reader->qmlWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    m_reader.reset();
    m_reader = std::make_unique<FormReader>(m_harness->engine());
    KyDocument *real = RenderFixtures::open(path, m_owner.get());
    QVERIFY(real);
    QVERIFY(m_reader->show(real, QSize(1400, 950)));
    QVERIFY(looksDrawn(grab("forms-5-real-fill")));
    QVERIFY(m_reader->beginDesign());
    QVERIFY(looksDrawn(grab("forms-6-real-design")));
}

QUILLO_TEST_MAIN(ScreensFormsTest)
#include "tst_qmlscreens_forms.moc"
