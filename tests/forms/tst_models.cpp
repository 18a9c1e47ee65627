/*
 * Checks three QObject models, for form fields, watermarks, and headers and footers, through their
 * getters, setters, signals and meta-object. The defaults tests pin the values of a fresh model.
 * The setter tests count signals with QSignalSpy, and the models differ there: KyFormModel stays
 * silent when an equal value is set again, while KyHeaderFooterSetModel signals even then. The
 * deep-copy tests fill a model by reflection, copy it, compare the two property by property, and
 * then change the copy to see that the original keeps its own values.
 */
#include "quillotest.h"

#include "kyformmodel.h"
#include "kyheaderfootersetmodel.h"
#include "kywatermarkmodel.h"

#include <QMetaEnum>
#include <QMetaProperty>
#include <QSignalSpy>
#include <cmath>
#include <memory>

namespace {

// Gives every writable property of a model a value unlike its default.
void fillWithNonDefaults(QObject *model)
{
    // propertyOffset() skips inherited properties such as objectName, so just the ones the model's
    // own class declares are written.
    const QMetaObject *meta = model->metaObject();
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        QVariant v;
        switch (p.metaType().id()) {
        case QMetaType::QString: v = QStringLiteral("v-%1").arg(p.name()); break;
        // The property index goes into the value, so no two int properties get the same number:
        // index 3 gives 43, index 4 gives 44. A copy that mixes up two of them is noticed, which
        // equal values would hide.
        case QMetaType::Int: v = 40 + i; break;
        case QMetaType::Bool: v = true; break;
        case QMetaType::Float: v = 3.25f + i; break;
        default: QFAIL(p.name());
        }
        // write() returns false when the property is read-only or the value cannot be converted. A
        // failing QVERIFY2 or QFAIL returns from this helper alone: the test is marked as failed,
        // but its caller runs on.
        QVERIFY2(p.write(model, v), p.name());
    }
}

// Reads both objects through the property list of a, so b has to be of the same class. A failure
// names the first property that differs.
void compareAllProperties(const QObject *a, const QObject *b, const QStringList &skip = {})
{
    const QMetaObject *meta = a->metaObject();
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        if (skip.contains(QLatin1String(p.name())))
            continue;
        QVERIFY2(p.read(a) == p.read(b), p.name());
    }
}

} // namespace

class TestModels : public QObject
{
    Q_OBJECT

private slots:
    void formDefaults();
    void formTypeCodes();
    void formRectInView();
    void formSettersEmitOnlyOnChange();
    void formFuzzyRect();
    void waterMarkDefaultsAndSetters();
    void waterMarkDeepCopy();
    void headerFooterDefaultsAndSetters();
    void headerFooterDeepCopy();
};

void TestModels::formDefaults()
{
    KyFormModel model;
    QCOMPARE(model.type(), 0);
    QCOMPARE(model.objNum(), 0);
    // Both sizes start as -1 by -1, the value Qt itself gives an invalid size, and not as zero.
    QCOMPARE(model.pageSize(), QSizeF(-1, -1));
    QCOMPARE(model.fatherSize(), QSize(-1, -1));
    QCOMPARE(model.textColor(), QColor(Qt::black));
    QCOMPARE(model.fillColor(), QColor(Qt::transparent));
    QCOMPARE(model.borderColor(), QColor(Qt::transparent));
    QCOMPARE(model.fontSizeInPDF(), 12.0);
    QCOMPARE(model.fontSize(), 12.0);
    QVERIFY(model.objId().isEmpty());
    QVERIFY(model.img().isNull());
    QVERIFY(!model.hasEdit() && !model.hasDelete() && !model.isOnFocus());
    QVERIFY(!model.readOnly());
    // The declared properties, and readOnly, which the window needs to leave
    // a read-only field alone.
    QCOMPARE(model.metaObject()->propertyCount() - model.metaObject()->propertyOffset(), 43);
}

void TestModels::formTypeCodes()
{
    const QMetaEnum kinds = QMetaEnum::fromType<KyFormModel::FieldType>();
    QCOMPARE(kinds.keyToValue("RadioGroupNode"), -1);
    // keyToValue() gives -1 for an unknown name, so renaming one of these enumerators fails as
    // surely as renumbering it.
    QCOMPARE(kinds.keyToValue("OtherWidget"), 0);
    QCOMPARE(kinds.keyToValue("RadioButton"), 1);
    QCOMPARE(kinds.keyToValue("TextField"), 2);
    QCOMPARE(kinds.keyToValue("ComboBox"), 3);
    QCOMPARE(kinds.keyToValue("ListBox"), 4);
    QCOMPARE(kinds.keyToValue("CheckBox"), 5);
    QCOMPARE(kinds.keyToValue("SignatureField"), 6);
    QCOMPARE(kinds.keyToValue("PushButton"), 7);
}

void TestModels::formRectInView()
{
    KyFormModel model;
    model.setPageSize(QSizeF(600, 800));
    model.setRectInPDF(QRectF(60, 80, 120, 40));
    // Width and height scale on their own: 300 / 600 halves x and width (60 to 30, 120 to 60), 200
    // / 800 quarters y and height (80 to 20, 40 to 10). convertRect() then takes the same
    // rectangle back.
    QCOMPARE(model.getRectInView(QSizeF(300, 200)), QRectF(30, 20, 60, 10));
    QCOMPARE(model.convertRect(QRectF(30, 20, 60, 10), QSizeF(300, 200), QSizeF(600, 800)),
             QRectF(60, 80, 120, 40));

    KyFormModel fresh;
    fresh.setRectInPDF(QRectF(10, 10, 10, 10));
    // Without a page size the scale is 100 / -1, so the result turns negative instead of dividing
    // by zero.
    const QRectF odd = fresh.getRectInView(QSizeF(100, 100));
    QVERIFY(odd.x() < 0 && odd.width() < 0);
}

void TestModels::formSettersEmitOnlyOnChange()
{
    KyFormModel model;
    QSignalSpy opts(&model, &KyFormModel::optsChanged);
    QSignalSpy color(&model, &KyFormModel::textColorChanged);
    QSignalSpy children(&model, &KyFormModel::childrenChanged);
    model.setOpts({"a", "b"});
    model.setOpts({"a", "b"});
    QCOMPARE(opts.count(), 1);
    model.setOpts({"a", "c"});
    QCOMPARE(opts.count(), 2);
    // Black is the default already, so this is no change and no signal is due.
    model.setTextColor(QColor(Qt::black));
    QCOMPARE(color.count(), 0);
    model.setTextColor(QColor("#ff0000"));
    QCOMPARE(color.count(), 1);
    KyFormModel child;
    model.setChildren({&child});
    model.setChildren({&child});
    QCOMPARE(children.count(), 1);
}

void TestModels::formFuzzyRect()
{
    KyFormModel model;
    model.setRectInPDF(QRectF(100, 200, 50, 20));
    QSignalSpy rect(&model, &KyFormModel::rectInPDFChanged);
    // The shift is large enough for a double to hold, but it is one part in 10^13 of 100, and
    // QRectF compares with a tolerance. A plain comparison of the numbers would signal here.
    model.setRectInPDF(QRectF(100 + 1e-11, 200, 50, 20));
    QCOMPARE(rect.count(), 0);
    model.setRectInPDF(QRectF(100.5, 200, 50, 20));
    QCOMPARE(rect.count(), 1);
}

void TestModels::waterMarkDefaultsAndSetters()
{
    KyWaterMarkModel model;
    QCOMPARE(model.fontSize(), 12);
    QCOMPARE(model.fontColor(), QStringLiteral("#000000"));
    QCOMPARE(model.fontName(), QStringLiteral("STSong"));
    QCOMPARE(model.opacity(), 100);
    QCOMPARE(model.position(), int(KyWaterMarkModel::AbovePage));
    QCOMPARE(model.mode(), int(KyWaterMarkModel::Tiling));
    QCOMPARE(model.textOrPic(), 1);
    QCOMPARE(model.xMargin(), 30);
    QCOMPARE(model.yMargin(), 60);
    QCOMPARE(model.scale(), 100);
    QCOMPARE(model.textWidth(), 0.5f);

    QSignalSpy size(&model, &KyWaterMarkModel::fontSizeChanged);
    QSignalSpy width(&model, &KyWaterMarkModel::textWidthChanged);
    model.setFontSize(12);
    QCOMPARE(size.count(), 0);
    model.setFontSize(30);
    QCOMPARE(size.count(), 1);
    // NaN is unequal to everything, itself included, so setting it a second time still counts as a
    // change.
    model.setTextWidth(std::nanf(""));
    model.setTextWidth(std::nanf(""));
    QCOMPARE(width.count(), 2);
}

void TestModels::waterMarkDeepCopy()
{
    QObject owner;
    auto *model = new KyWaterMarkModel(&owner);
    fillWithNonDefaults(model);
    // Replaces the filled value with a known one, unlike the default of 100, for the check on the
    // copy below.
    model->setScale(40);
    KyWaterMarkModel *copy = model->deepCopy();
    QCOMPARE(copy->parent(), &owner);
    QVERIFY(copy != model);
    // Every setting survives, the picture scale included, so a cancelled window
    // restores exactly what was applied.
    compareAllProperties(model, copy);
    QCOMPARE(copy->scale(), 40);

    copy->setTextContent(QStringLiteral("changed"));
    copy->setOpacity(5);
    QVERIFY(model->textContent() != copy->textContent());
    QVERIFY(model->opacity() != 5);
}

void TestModels::headerFooterDefaultsAndSetters()
{
    KyHeaderFooterSetModel model;
    QCOMPARE(model.fontName(), QStringLiteral("Song"));
    QCOMPARE(model.fontSize(), 18);
    QCOMPARE(model.leftMargin(), 70.f);
    QCOMPARE(model.topMargin(), 40.f);
    QCOMPARE(model.startPage(), 1);
    QCOMPARE(model.firstPage(), 1);
    QCOMPARE(model.secondPage(), 10);
    QCOMPARE(model.pageRangeType(), 0);
    QCOMPARE(model.applicableType(), 0);
    QCOMPARE(model.metaObject()->propertyCount() - model.metaObject()->propertyOffset(), 22);

    QSignalSpy text(&model, &KyHeaderFooterSetModel::leftHeaderTextChanged);
    QSignalSpy range(&model, &KyHeaderFooterSetModel::pageRangeTypeChanged);
    // An equal value is signalled again by this model, so two calls give two signals; the page
    // range type below signals although 0 is its default.
    model.setLeftHeaderText(QString());
    model.setLeftHeaderText(QString());
    QCOMPARE(text.count(), 2);
    model.setPageRangeType(0);
    QCOMPARE(range.count(), 1);
}

void TestModels::headerFooterDeepCopy()
{
    QObject owner;
    auto *model = new KyHeaderFooterSetModel(&owner);
    fillWithNonDefaults(model);
    KyHeaderFooterSetModel *copy = model->deepCopy();
    QCOMPARE(copy->parent(), &owner);
    compareAllProperties(model, copy);
    QCOMPARE(copy->pageRangeType(), model->pageRangeType());
    QCOMPARE(copy->applicableType(), model->applicableType());

    copy->setCenterFooterText(QStringLiteral("other"));
    QVERIFY(model->centerFooterText() != copy->centerFooterText());
}

QUILLO_TEST_MAIN(TestModels)
#include "tst_models.moc"
