#include "quillotest.h"

#include "closeworkfixture.h"
#include "desktopperson.h"
#include "kydocument.h"
#include "kymodal.h"
#include "kysigntype.h"
#include "outsidetools.h"
#include "pdfcheck.h"
#include "realxserver.h"
#include "realxwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QLineF>
#include <QMessageBox>
#include <QPointer>
#include <QQuickItem>

#include <limits>

using namespace CloseWork;

namespace {

// Each /Ink annotation of the file as its strokes, in page points measured
// from the page's top left corner as the window shows them: [[[x, y], ...], ...].
const char kInkStrokes[] = R"PY(
import sys, json, pikepdf
pdf = pikepdf.open(sys.argv[1])
out = []
for page in pdf.pages:
    box = [float(v) for v in page.mediabox]
    for annot in page.obj.get('/Annots', []):
        if annot.get('/Subtype') != pikepdf.Name.Ink:
            continue
        strokes = []
        for stroke in annot.get('/InkList', []):
            values = [float(v) for v in stroke]
            strokes.append([[values[i] - box[0], box[3] - values[i + 1]] for i in range(0, len(values) - 1, 2)])
        out.append(strokes)
print(json.dumps(out))
)PY";

// The stroke the hand draws on page 1, in page points from the top left.
const QList<QPointF> kStroke = { QPointF(150, 300), QPointF(200, 340), QPointF(260, 360), QPointF(320, 330),
                                 QPointF(380, 300) };

double distanceToPolyline(const QPointF &p, const QList<QPointF> &line)
{
    double best = std::numeric_limits<double>::max();
    for (qsizetype i = 0; i + 1 < line.size(); ++i) {
        const QPointF a = line.at(i);
        const QPointF ab = line.at(i + 1) - a;
        const double t = qBound(0.0, QPointF::dotProduct(p - a, ab) / QPointF::dotProduct(ab, ab), 1.0);
        best = qMin(best, QLineF(p, a + t * ab).length());
    }
    return best;
}

} // namespace

// A freehand drawing on a desktop: the annotation bar's 绘图 tool, a stroke
// dragged with the X server's mouse. The stroke counts as a change at once
// (the save button lights); Ctrl+S writes it as an /Ink annotation whose
// points lie on the stroke (pikepdf), and the tool stays chosen for the next
// one. Closing the tab (Ctrl+W) or quitting (Ctrl+Q) with a stroke drawn asks
// first: "保存" writes the /Ink, "不保存" leaves the file byte for byte.
class TestQmlDrawRealX : public CloseWorkFixture
{
    Q_OBJECT

public:
    explicit TestQmlDrawRealX(const RealXServer &x) : CloseWorkFixture(x) {}

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void strokeSavedByCtrlS();
    void strokeAskedAboutAtClose_data();
    void strokeAskedAboutAtClose();

private:
    // Opens a copy of a two-page file, chooses 注释 on the tool bar, then 绘图
    // on the annotation bar, and drags the stroke across page 1; *path is
    // the file's path.
    void openAndDraw(const QString &name, QString *path);
    // Drags the stroke across page 1, `down` points lower.
    void drawStroke(qreal down);
    bool saveButtonLit() const;
    // The strokes of each /Ink annotation of the file.
    static QJsonArray inkStrokes(const QString &path);
    // Whether every point of the saved stroke lies on the drawn one, its
    // ends at the drawn ends, within a point or two of the screen's pixels.
    static QString strokeMismatch(const QJsonArray &stroke, qreal down);
};

void TestQmlDrawRealX::initTestCase()
{
    startWindow();
}

void TestQmlDrawRealX::init()
{
    startRow();
}

void TestQmlDrawRealX::cleanup()
{
    closeLeftWindows();
    closeAllTabs();
}

void TestQmlDrawRealX::cleanupTestCase()
{
    stopMainWindow();
}

bool TestQmlDrawRealX::saveButtonLit() const
{
    QQuickItem *save = find("saveBtn");
    return save && save->property("btnEnable").toBool();
}

void TestQmlDrawRealX::openAndDraw(const QString &name, QString *path)
{
    *path = m_dir.filePath(name);
    QVERIFY(QuilloTest::makePdf(*path, 2));
    QVERIFY(open(*path));
    const QRect page = RealXWindow::settled([this] {
        QQuickItem *item = find("pageRow0");
        return item ? item->mapRectToScene(item->boundingRect()).toRect() : QRect();
    });
    QVERIFY2(!page.isNull(), "the page kept moving");
    QVERIFY2(!saveButtonLit(), "the save button is lit before anything was drawn");

    QQuickItem *annotations = find("annotToolBtn");
    QVERIFY(annotations);
    QVERIFY(m_x.click(onScreen(centre(annotations))));
    QTRY_VERIFY2(find("drawTool"), "the annotation bar shows no 绘图 tool");
    QVERIFY(m_x.click(onScreen(centre(find("drawTool")))));
    QTRY_COMPARE(m_doc->readerType(), KySignType::AnnotDraw);
    drawStroke(0);
}

void TestQmlDrawRealX::drawStroke(qreal down)
{
    // The annotation bar, once shown, may move the page: the hand goes for
    // the page where it has come to rest.
    QVERIFY(!RealXWindow::settled([this] { return QRect(at(0, 0), at(595, 842)); }).isNull());
    const int strokesBefore = m_doc->drawPaths().size();
    QList<QPoint> path;
    for (const QPointF &p : kStroke)
        path << onScreen(at(p.x(), p.y() + down));
    QVERIFY(m_x.drag(path));
    QTRY_COMPARE(m_doc->drawPaths().size(), strokesBefore + 1);
}

QJsonArray TestQmlDrawRealX::inkStrokes(const QString &path)
{
    return PdfCheck::pikepdf(QString::fromLatin1(kInkStrokes), path).toArray();
}

QString TestQmlDrawRealX::strokeMismatch(const QJsonArray &stroke, qreal down)
{
    QList<QPointF> drawn;
    for (const QPointF &p : kStroke)
        drawn << p + QPointF(0, down);
    if (stroke.size() < 2)
        return QStringLiteral("the saved stroke has %1 points").arg(stroke.size());
    // Screen pixels at the window's zoom are well under two points.
    constexpr double slack = 2.5;
    QList<QPointF> saved;
    for (const QJsonValue &value : stroke)
        saved << QPointF(value.toArray().at(0).toDouble(), value.toArray().at(1).toDouble());
    for (const QPointF &p : saved) {
        if (distanceToPolyline(p, drawn) > slack)
            return QStringLiteral("(%1, %2) lies off the drawn stroke").arg(p.x()).arg(p.y());
    }
    if (QLineF(saved.first(), drawn.first()).length() > slack || QLineF(saved.last(), drawn.last()).length() > slack)
        return QStringLiteral("the saved stroke runs from (%1, %2) to (%3, %4)")
            .arg(saved.first().x()).arg(saved.first().y()).arg(saved.last().x()).arg(saved.last().y());
    return QString();
}

void TestQmlDrawRealX::strokeSavedByCtrlS()
{
    QString path;
    openAndDraw(QStringLiteral("ctrl-s.pdf"), &path);
    if (QTest::currentTestFailed())
        return;
    const QByteArray before = fileBytes(path);
    const bool lit = QTest::qWaitFor([this] { return saveButtonLit(); }, 5000);

    QVERIFY(m_x.key(QStringLiteral("ctrl+s")));
    (void)QTest::qWaitFor([&] { return fileBytes(path) != before && !m_doc->haveSignData(); }, 15000);
    QJsonArray inks = inkStrokes(path);
    QCOMPARE(inks.size(), 1);
    QVERIFY2(lit, "the save button stayed grey after the stroke");
    QTRY_VERIFY(!saveButtonLit());
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(path, &report), qPrintable(report));
    QCOMPARE(inks.at(0).toArray().size(), 1);
    QString mismatch = strokeMismatch(inks.at(0).toArray().at(0).toArray(), 0);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));

    // The tool stays, with its colour and line width to choose: the next
    // stroke is a change of its own, saved as a second drawing beside the first.
    QCOMPARE(m_doc->readerType(), KySignType::AnnotDraw);
    QVERIFY(m_doc->drawPaths().isEmpty());
    QQuickItem *annotBar = find("annotBarView");
    QVERIFY(annotBar);
    QTRY_VERIFY(annotBar->property("colorEnabled").toBool() && annotBar->property("thicknessEnabled").toBool());
    drawStroke(-140);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY2(saveButtonLit(), "the save button stays grey after the stroke that followed the save");
    QVERIFY(m_x.key(QStringLiteral("ctrl+s")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_doc->haveSignData(), 15000);
    QVERIFY2(OutsideTools::qpdfCheck(path, &report), qPrintable(report));
    inks = inkStrokes(path);
    QCOMPARE(inks.size(), 2);
    int matched = 0;
    for (const QJsonValue &ink : std::as_const(inks)) {
        for (qreal down : { 0.0, -140.0 })
            matched += strokeMismatch(ink.toArray().at(0).toArray(), down).isEmpty() ? 1 : 0;
    }
    QCOMPARE(matched, 2);
}

void TestQmlDrawRealX::strokeAskedAboutAtClose_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("saved");
    QTest::newRow("Ctrl+Q, saved") << QStringLiteral("ctrl+q") << QStringLiteral("保存并退出") << true;
    QTest::newRow("Ctrl+Q, not saved") << QStringLiteral("ctrl+q") << QStringLiteral("不保存并退出") << false;
    QTest::newRow("Ctrl+W, saved") << QStringLiteral("ctrl+w") << QStringLiteral("保存") << true;
    QTest::newRow("Ctrl+W, not saved") << QStringLiteral("ctrl+w") << QStringLiteral("不保存") << false;
}

void TestQmlDrawRealX::strokeAskedAboutAtClose()
{
    QFETCH(QString, keys);
    QFETCH(QString, answer);
    QFETCH(bool, saved);
    QString path;
    openAndDraw(QStringLiteral("close-%1.pdf").arg(m_row), &path);
    if (QTest::currentTestFailed())
        return;
    const QByteArray before = fileBytes(path);
    const bool quitting = keys == QLatin1String("ctrl+q");

    // The question is answered with the X server's mouse on its button.
    KyModal::setUnattended(false);
    DesktopPerson person(m_x);
    QString question;
    bool clicked = false;
    const QString asks = quitting ? QStringLiteral("未保存的文档") : QStringLiteral("文档已修改");
    person.then([&] { return shownBox(asks) != nullptr; },
                [&] {
                    QMessageBox *box = shownBox(asks);
                    question = (box->text() + QLatin1Char(' ') + box->informativeText()).trimmed();
                    for (QAbstractButton *button : box->buttons()) {
                        if (button->text() != answer)
                            continue;
                        const QPoint at = button->mapToGlobal(button->rect().center());
                        person.xdotool({ QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                         QStringLiteral("click"), QStringLiteral("1") },
                                       [&] { clicked = true; });
                    }
                });
    const auto closed = [&] { return quitting ? !m_window->isVisible() : tabCount() == 0; };
    QVERIFY(m_x.key(keys));
    // Either the question comes, or (the fault) it closes without asking.
    QTRY_VERIFY_WITH_TIMEOUT(person.stepsLeft() == 0 || closed(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(closed(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(clicked || question.isEmpty(), 30000);
    KyModal::setUnattended(true);
    m_doc = nullptr;
    QVERIFY2(question.startsWith(quitting ? QStringLiteral("您有 1 个未保存的文档。") : QStringLiteral("文档已修改")),
             qPrintable(question));

    if (!saved) {
        QVERIFY2(fileBytes(path) == before, "the file changed although the drawing was not saved");
        return;
    }
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(path, &report), qPrintable(report));
    const QJsonArray inks = inkStrokes(path);
    QCOMPARE(inks.size(), 1);
    QCOMPARE(inks.at(0).toArray().size(), 1);
    const QString mismatch = strokeMismatch(inks.at(0).toArray().at(0).toArray(), 0);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

QUILLO_REALX_TEST_MAIN(TestQmlDrawRealX)

#include "tst_qmldrawrealx.moc"
