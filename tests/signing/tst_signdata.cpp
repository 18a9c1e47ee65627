/*
 * Pins down how a KySignData object behaves by itself, with no document or file behind it. The
 * central rule is that a setter acts only when the value really changes: it emits its signal and,
 * for some properties, also sets hasEdit. The tests fix which properties do so, in what order the
 * signals come and what counts as a change for lists, rectangles and NaN. Enumeration numbers and
 * the rectangle scaling are checked beside that. Each test builds its own objects, so none depends
 * on another.
 */
#include "quillotest.h"

#include "kysigndata.h"
#include "kysigntype.h"

#include <QMetaEnum>
#include <QSignalSpy>
#include <cmath>

class TestSignData : public QObject
{
    Q_OBJECT

private slots:
    void freshObject();
    void enumerationValues();
    void convertRect_data();
    void convertRect();
    void convertRectRoundTrip();
    void setterEmitsOnlyOnChange();
    void editMark_data();
    void editMark();
    void styleSettersMarkBeforeTheirSignal();
    void nanAlwaysCounts();
    void fuzzyRectIsNoChange();
    void resetStyleName();
};

void TestSignData::freshObject()
{
    KySignData data;
    // Pages count from 0, so -1 cannot be mistaken for the first page; the size of -1 by -1 marks
    // an unset page in the same way.
    QCOMPARE(data.pageNumber(), -1);
    QCOMPARE(data.pageSize(), QSizeF(-1, -1));
    QCOMPARE(data.whScale(), 1.0f);
    QCOMPARE(data.annotNum(), 0);
    QCOMPARE(data.tmpAnnotNum(), 0);
    QVERIFY(data.text().isEmpty());
    QCOMPARE(data.rectInPDF(), QRectF());
    QVERIFY(!data.isNew() && !data.isSelect() && !data.hasEdit() && !data.hasDelete());
    QVERIFY(!data.bold() && !data.italic() && !data.underline() && !data.isMultiline());
    QVERIFY(data.lineCoordinates().isEmpty());
}

void TestSignData::enumerationValues()
{
    const QMetaEnum type = QMetaEnum::fromType<KySignType::Type>();
    QCOMPARE(type.keyCount(), 14);
    // keyToValue gives -1 for a name it does not know, so a renamed or removed entry fails here as
    // well as a renumbered one.
    QCOMPARE(type.keyToValue("TextData"), 1);
    QCOMPARE(type.keyToValue("AnnotData"), 3);
    QCOMPARE(type.keyToValue("AnnotHighlightData"), 13);
    QCOMPARE(type.keyToValue("CropData"), 14);
    const QMetaEnum state = QMetaEnum::fromType<KySignType::ReaderState>();
    QCOMPARE(state.keyCount(), 25);
    QCOMPARE(state.keyToValue("Normal"), 1);
    QCOMPARE(state.keyToValue("EditCrop"), 16);
    QCOMPARE(state.keyToValue("FormAddText"), 18);
    QCOMPARE(state.keyToValue("FormAddList"), 25);
    // The views treat every state from FormAddText upwards as "adds a form field".
    for (int i = 0; i < state.keyCount(); ++i)
        QCOMPARE(state.value(i), i + 1);
}

void TestSignData::convertRect_data()
{
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<QSizeF>("in");
    QTest::addColumn<QSizeF>("to");
    QTest::addColumn<QRectF>("expected");
    // Each axis has its own factor: 600 / 200 = 3 across and 800 / 100 = 8 down. So x 10 becomes
    // 30 and width 30 becomes 90, while y 20 becomes 160 and height 40 becomes 320.
    QTest::newRow("scale up") << QRectF(10, 20, 30, 40) << QSizeF(200, 100) << QSizeF(600, 800)
                              << QRectF(30, 160, 90, 320);
    QTest::newRow("view to page") << QRectF(50, 50, 100, 20) << QSizeF(1190, 1684) << QSizeF(595, 842)
                                  << QRectF(25, 25, 50, 10);
    QTest::newRow("identity") << QRectF(1.5, 2.5, 3, 4) << QSizeF(10, 10) << QSizeF(10, 10)
                              << QRectF(1.5, 2.5, 3, 4);
}

void TestSignData::convertRect()
{
    QFETCH(QRectF, rect);
    QFETCH(QSizeF, in);
    QFETCH(QSizeF, to);
    QFETCH(QRectF, expected);
    KySignData data;
    QCOMPARE(data.convertRect(rect, in, to), expected);
}

// The two sizes have different proportions and factors that are not round, so going there and back
// loses a little precision. The result is held to 1e-9 and not to equality.
void TestSignData::convertRectRoundTrip()
{
    KySignData data;
    const QSizeF view(917, 1298);
    const QSizeF page(612, 792);
    const QRectF inView(123.25, 456.5, 78.125, 33.75);
    const QRectF back = data.convertRect(data.convertRect(inView, view, page), page, view);
    QVERIFY(std::fabs(back.x() - inView.x()) < 1e-9);
    QVERIFY(std::fabs(back.y() - inView.y()) < 1e-9);
    QVERIFY(std::fabs(back.width() - inView.width()) < 1e-9);
    QVERIFY(std::fabs(back.height() - inView.height()) < 1e-9);
}

void TestSignData::setterEmitsOnlyOnChange()
{
    KySignData data;
    QSignalSpy text(&data, &KySignData::textChanged);
    QSignalSpy paths(&data, &KySignData::drawPathsChanged);
    data.setText(QStringLiteral("hello"));
    data.setText(QStringLiteral("hello"));
    QCOMPARE(text.count(), 1);
    QCOMPARE(text.at(0).at(0).toString(), QStringLiteral("hello"));

    const QVariantList stroke{QVariant::fromValue(QVariantList{QPointF(0, 0), QPointF(1, 1)})};
    data.setDrawPaths(stroke);
    // An equal list built anew, so the setter has to compare the nested points by value; otherwise
    // this call would emit a second signal.
    data.setDrawPaths(QVariantList{QVariant::fromValue(QVariantList{QPointF(0, 0), QPointF(1, 1)})});
    QCOMPARE(paths.count(), 1);
}

// Every value differs from the one a fresh object has, since a setter given the current value does
// nothing. Rows with false belong to properties that change without marking the object as edited;
// moving a property between the groups changes what hasEdit reports.
void TestSignData::editMark_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("marks");
    QTest::newRow("text") << "text" << QVariant("abc") << false;
    QTest::newRow("fontSizeInPDF") << "fontSizeInPDF" << QVariant(20.0f) << false;
    QTest::newRow("pageNumber") << "pageNumber" << QVariant(3) << false;
    QTest::newRow("customFontPath") << "customFontPath" << QVariant("/f.ttf") << false;
    QTest::newRow("picUrl") << "picUrl" << QVariant(QUrl("file:///a.png")) << false;
    QTest::newRow("editTime") << "editTime" << QVariant("2024-01-01 10:00") << false;
    QTest::newRow("highlightRects") << "highlightRects" << QVariant(QVariantList{QRectF(1, 2, 3, 4)}) << false;
    QTest::newRow("isMultiline") << "isMultiline" << QVariant(true) << false;
    QTest::newRow("styleName") << "styleName" << QVariant("Bold") << false;
    QTest::newRow("textColor") << "textColor" << QVariant("#ff0000") << true;
    QTest::newRow("fillColor") << "fillColor" << QVariant("#00ff00") << true;
    QTest::newRow("borderColor") << "borderColor" << QVariant("#0000ff") << true;
    QTest::newRow("alpha") << "alpha" << QVariant(0.5f) << true;
    QTest::newRow("thickness") << "thickness" << QVariant(7) << true;
    QTest::newRow("hasDelete") << "hasDelete" << QVariant(true) << true;
    QTest::newRow("author") << "author" << QVariant("me") << true;
    QTest::newRow("content") << "content" << QVariant("note") << true;
    QTest::newRow("fontName") << "fontName" << QVariant("Song") << true;
    QTest::newRow("align") << "align" << QVariant(2) << true;
    QTest::newRow("rectInPDF") << "rectInPDF" << QVariant(QRectF(1, 1, 5, 5)) << true;
    QTest::newRow("startP") << "startP" << QVariant(QPointF(1, 1)) << true;
    QTest::newRow("endP") << "endP" << QVariant(QPointF(2, 2)) << true;
    QTest::newRow("drawPaths") << "drawPaths" << QVariant(QVariantList{1}) << true;
    QTest::newRow("bold") << "bold" << QVariant(true) << true;
    QTest::newRow("italic") << "italic" << QVariant(true) << true;
    QTest::newRow("underline") << "underline" << QVariant(true) << true;
    QTest::newRow("degree") << "degree" << QVariant(90) << true;
    QTest::newRow("lineType") << "lineType" << QVariant(1) << true;
}

void TestSignData::editMark()
{
    QFETCH(QString, property);
    QFETCH(QVariant, value);
    QFETCH(bool, marks);
    KySignData data;
    QSignalSpy edited(&data, &KySignData::hasEditChanged);
    // Setting by name covers all properties with one body. setProperty returns true only for a
    // declared property that accepts the value, so a misspelled name in the table fails here
    // instead of creating a dynamic property.
    QVERIFY(data.setProperty(property.toLatin1().constData(), value));
    QCOMPARE(data.hasEdit(), marks);
    QCOMPARE(edited.count(), marks ? 1 : 0);
    // The same value again changes nothing.
    QVERIFY(data.setProperty(property.toLatin1().constData(), value));
    QCOMPARE(edited.count(), marks ? 1 : 0);
}

// The order matters to a slot that reads hasEdit: during boldChanged it already sees true, while
// during the first fillColorChanged it still sees false.
void TestSignData::styleSettersMarkBeforeTheirSignal()
{
    KySignData data;
    QStringList order;
    connect(&data, &KySignData::hasEditChanged, this, [&] { order << "hasEdit"; });
    connect(&data, &KySignData::boldChanged, this, [&] { order << "bold"; });
    connect(&data, &KySignData::fillColorChanged, this, [&] { order << "fillColor"; });
    data.setBold(true);
    QCOMPARE(order, QStringList({"hasEdit", "bold"}));

    KySignData other;
    connect(&other, &KySignData::hasEditChanged, this, [&] { order << "hasEdit"; });
    connect(&other, &KySignData::fillColorChanged, this, [&] { order << "fillColor"; });
    connect(&other, &KySignData::boldChanged, this, [&] { order << "bold"; });
    order.clear();
    other.setFillColor(QStringLiteral("#123456"));
    QCOMPARE(order, QStringList({"fillColor", "hasEdit"}));
    order.clear();
    other.setBold(true);
    // The object was already marked by the fill colour, so hasEdit does not change again and only
    // the bold signal comes.
    QCOMPARE(order, QStringList({"bold"}));
}

void TestSignData::nanAlwaysCounts()
{
    KySignData data;
    QSignalSpy alpha(&data, &KySignData::alphaChanged);
    // NaN is not equal to itself, so the check for an unchanged value does not hold the second
    // call back, and both calls emit.
    data.setAlpha(std::nanf(""));
    data.setAlpha(std::nanf(""));
    QCOMPARE(alpha.count(), 2);
}

void TestSignData::fuzzyRectIsNoChange()
{
    KySignData data;
    data.setRectInPDF(QRectF(10, 20, 30, 40));
    // The spy starts after the first rectangle is set, so that change is not counted.
    QSignalSpy rect(&data, &KySignData::rectInPDFChanged);
    // QRectF compares with a tolerance relative to the values. Shifts of 1e-13 on 10 and 1e-12 on
    // 40 fall within it and count as equal, while 10.001 does not.
    data.setRectInPDF(QRectF(10 + 1e-13, 20, 30, 40 - 1e-12));
    QCOMPARE(rect.count(), 0);
    data.setRectInPDF(QRectF(10.001, 20, 30, 40));
    QCOMPARE(rect.count(), 1);
    QCOMPARE(rect.at(0).at(0).toRectF(), QRectF(10.001, 20, 30, 40));
}

void TestSignData::resetStyleName()
{
    KySignData data;
    QSignalSpy style(&data, &KySignData::styleNameChanged);
    data.resetStyleName();
    // The name is empty from the start, so a reset changes nothing and stays silent. The later
    // count of 2 is one signal for setting "Italic" and one for clearing it.
    QCOMPARE(style.count(), 0);
    data.setStyleName(QStringLiteral("Italic"));
    data.resetStyleName();
    QCOMPARE(style.count(), 2);
    QVERIFY(data.styleName().isEmpty());
    // Neither setting nor resetting the style name marks the object as edited, in line with its
    // row in editMark_data.
    QVERIFY(!data.hasEdit());
}

QUILLO_TEST_MAIN(TestSignData)
#include "tst_signdata.moc"
