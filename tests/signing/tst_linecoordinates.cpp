/*
 * Checks how a text box turns the lines of a laid-out editor into page points. One TextEdit is
 * built from QML at the start and shared by the tests, while each test makes its own KySignData. A
 * test gives the box its page rectangle first and then passes the text document with the editor's
 * pixel size, so that the scale can be had from the two.
 */
#include "quillotest.h"

#include "kysigndata.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QVariantMap>

#include <memory>

// The lines of a text box as its editor laid them out, in page points: what
// the save writes, line by line.
class LineCoordinatesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void linesAreScaledToThePage();
    void withoutATextDocumentTheLinesStay();
    void anEmptyBoxHasNoLines();

private:
    // Goes through the property system because the class behind TextEdit is not part of Qt's
    // public API. The editor keeps ownership of the document.
    QQuickTextDocument *textDocument() const
    {
        return m_editor->property("textDocument").value<QQuickTextDocument *>();
    }

    // Declared before the editor and so destroyed after it: an object made by an engine must not
    // outlive the engine.
    QQmlEngine m_engine;
    std::unique_ptr<QObject> m_editor;
};

void LineCoordinatesTest::initTestCase()
{
    QQmlComponent component(&m_engine);
    component.setData("import QtQuick\n"
                      "TextEdit { width: 200; height: 60; font.pixelSize: 20; text: \"first line\\nsecond\" }",
                      QUrl());
    m_editor.reset(component.create());
    QVERIFY2(m_editor, qPrintable(component.errorString()));
    QVERIFY(textDocument());
}

void LineCoordinatesTest::linesAreScaledToThePage()
{
    KySignData box;
    // The editor's 200 by 60 pixels stand for 100 by 30 points: half scale.
    box.setRectInPDF(QRectF(50, 70, 100, 30));
    box.updateLineCoordinates(textDocument(), QSizeF(200, 60));
    const QVariantList lines = box.lineCoordinates();
    QCOMPARE(lines.size(), 2);
    const QVariantMap first = lines.at(0).toMap();
    const QVariantMap second = lines.at(1).toMap();
    QCOMPARE(first.value("text").toString(), QStringLiteral("first line"));
    QCOMPARE(second.value("text").toString(), QStringLiteral("second"));
    // A 20-pixel font gives lines of about 10 points, one under the other.
    QVERIFY2(first.value("height").toDouble() > 8 && first.value("height").toDouble() < 16,
             qPrintable(first.value("height").toString()));
    QVERIFY(qAbs(second.value("y").toDouble() - (first.value("y").toDouble() + first.value("height").toDouble()))
            < 0.5);
    // The width is that of the text and not of the box, so the shorter word gives the narrower
    // line.
    QVERIFY(second.value("width").toDouble() < first.value("width").toDouble());
    QVERIFY(first.value("descent").toDouble() > 0);
}

void LineCoordinatesTest::withoutATextDocumentTheLinesStay()
{
    KySignData box;
    box.setRectInPDF(QRectF(0, 0, 100, 30));
    box.updateLineCoordinates(textDocument(), QSizeF(200, 60));
    const QVariantList before = box.lineCoordinates();
    QCOMPARE(before.size(), 2);
    // Has to be announced before the call; the test also fails if the warning does not come.
    QTest::ignoreMessage(QtWarningMsg, "Invalid QTextDocument pointer!");
    box.updateLineCoordinates(nullptr, QSizeF(200, 60));
    QCOMPARE(box.lineCoordinates(), before);
}

void LineCoordinatesTest::anEmptyBoxHasNoLines()
{
    KySignData box;
    box.setRectInPDF(QRectF(0, 0, 100, 30));
    box.updateLineCoordinates(textDocument(), QSizeF(200, 60));
    // Filled first, so that the empty list below shows that the old lines were cleared.
    QVERIFY(!box.lineCoordinates().isEmpty());
    // A box of no size has no layout to record.
    box.updateLineCoordinates(textDocument(), QSizeF(0, 60));
    QVERIFY(box.lineCoordinates().isEmpty());
}

QUILLO_TEST_MAIN(LineCoordinatesTest)
#include "tst_linecoordinates.moc"
