#include "quillotest.h"

#include "formdrawings.h"
#include "formreader.h"
#include "kydocument.h"
#include "kyformmodel.h"
#include "kymupdfmanager.h"
#include "mainwindowfixture.h"
#include "outsidetools.h"
#include "quickitems.h"

#include <QFile>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QJsonObject>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUrl>

// Check boxes and radio buttons in the main window look as their form draws
// them: a widget with an appearance of its own for a state shows that drawing
// when the user clicks it into the state, never the program's generic mark,
// and the saved file keeps the drawing and holds the new state. The window
// is driven with the mouse and Ctrl+S; the file is read with pikepdf.
class TestQmlFormStates : public MainWindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void aTickShowsTheFormsOwnDrawing();
    void aRadioButtonShowsTheFormsOwnDrawing();
    void aBoxWithoutDrawingsGetsOurTick();
    void buttonsOfOneStateGoTogetherOnlyInUnison_data();
    void buttonsOfOneStateGoTogetherOnlyInUnison();
    void aFilledFormKeepsItsOwnButtonDrawings_data();
    void aFilledFormKeepsItsOwnButtonDrawings();

private:
    // What a part of the window shows, counted in pixels.
    struct Look
    {
        int red = 0;
        int green = 0;
        int blue = 0;
        int dark = 0;
    };

    KyFormModel *field(const QString &name, int index = 0) const;
    QQuickItem *fillArea(KyFormModel *form) const { return FormReader::fillArea(m_window->contentItem(), form); }
    void click(QQuickItem *item);
    // The pixels of the window over the field's item.
    Look lookOf(KyFormModel *form) const;
    // The widgets' /AS and the raw bytes of their on-state drawing, through pikepdf.
    static QStringList widgetStates(const QString &path);

    QTemporaryDir m_dir;
};

namespace {

const QByteArray kRedSquare = "1 0 0 rg 4 4 52 52 re f";
const QByteArray kBlueFrame = "0 0 1 RG 3 w 1.5 1.5 57 57 re S";
const QByteArray kGreenSquare = "0 0.6 0 rg 6 6 28 28 re f";

QByteArray form(const QByteArray &data, int side)
{
    const QByteArray bbox = QByteArray::number(side);
    return OutsideTools::pdfStream("/Type /XObject /Subtype /Form /BBox [0 0 " + bbox + ' ' + bbox + ']', data);
}

// One page: a check box "agree" whose /Yes is a red square and /Off a blue
// frame, and a radio group "choice" whose buttons /A and /B are green squares
// with an empty /Off; all of them off.
bool makeDrawnForm(const QString &path)
{
    return OutsideTools::writeRawPdf(path, {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 7 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 8 0 R 9 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /Rect [100 600 160 660] /F 4 /P 3 0 R"
        " /V /Off /AS /Off /AP << /N << /Yes 5 0 R /Off 6 0 R >> >> >>",
        form(kRedSquare, 60),
        form(kBlueFrame, 60),
        "<< /FT /Btn /Ff 49152 /T (choice) /V /Off /Kids [8 0 R 9 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /Parent 7 0 R /Rect [100 480 140 520] /F 4 /P 3 0 R"
        " /AS /Off /AP << /N << /A 10 0 R /Off 12 0 R >> >> >>",
        "<< /Type /Annot /Subtype /Widget /Parent 7 0 R /Rect [200 480 240 520] /F 4 /P 3 0 R"
        " /AS /Off /AP << /N << /B 11 0 R /Off 12 0 R >> >> >>",
        form(kGreenSquare, 40),
        form(kGreenSquare, 40),
        form(QByteArray(), 40),
    });
}

// One page: a radio group "pair" with the field flags given, of three buttons
// that are green squares when on: two drawn for /Same, the last for /Other;
// all of them off.
bool makeSharedStateForm(const QString &path, int flags)
{
    const QByteArray button = "<< /Type /Annot /Subtype /Widget /Parent 4 0 R /F 4 /P 3 0 R /AS /Off /Rect ";
    return OutsideTools::writeRawPdf(path, {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R 6 0 R 7 0 R] >>",
        "<< /FT /Btn /Ff " + QByteArray::number(flags) + " /T (pair) /V /Off /Kids [5 0 R 6 0 R 7 0 R] >>",
        button + "[100 480 140 520] /AP << /N << /Same 8 0 R /Off 9 0 R >> >> >>",
        button + "[200 480 240 520] /AP << /N << /Same 8 0 R /Off 9 0 R >> >> >>",
        button + "[300 480 340 520] /AP << /N << /Other 8 0 R /Off 9 0 R >> >> >>",
        form(kGreenSquare, 40),
        form(QByteArray(), 40),
    });
}

} // namespace

void TestQmlFormStates::initTestCase()
{
    QVERIFY(m_dir.isValid());
    startMainWindow(QSize(1400, 900));
}

void TestQmlFormStates::cleanup()
{
    closeTabs();
}

void TestQmlFormStates::cleanupTestCase()
{
    stopMainWindow();
}

KyFormModel *TestQmlFormStates::field(const QString &name, int index) const
{
    int seen = 0;
    for (QObject *object : m_doc->getFormDataWithPage(0)) {
        auto *form = qobject_cast<KyFormModel *>(object);
        if (form && form->fieldName() == name && seen++ == index)
            return form;
    }
    return nullptr;
}

void TestQmlFormStates::click(QQuickItem *item)
{
    QVERIFY(item);
    const QPoint point = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseMove(m_window, point);
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, point);
    QTest::qWait(100);
}

TestQmlFormStates::Look TestQmlFormStates::lookOf(KyFormModel *form) const
{
    Look look;
    QQuickItem *area = fillArea(form);
    if (!area)
        return look;
    const QImage shot = m_window->grabWindow();
    const QRect box = area->mapRectToScene(QRectF(0, 0, area->width(), area->height())).toRect();
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            look.red += c.red() > 200 && c.green() < 80 && c.blue() < 80;
            look.green += c.green() > 110 && c.red() < 80 && c.blue() < 80;
            look.blue += c.blue() > 200 && c.red() < 80 && c.green() < 80;
            look.dark += c.red() < 80 && c.green() < 80 && c.blue() < 80;
        }
    }
    return look;
}

QStringList TestQmlFormStates::widgetStates(const QString &path)
{
    const QString script = QStringLiteral(
        "import sys, pikepdf\n"
        "pdf = pikepdf.open(sys.argv[1])\n"
        "for a in pdf.pages[0].obj.get('/Annots', []):\n"
        "    n = a.get('/AP', {}).get('/N', {})\n"
        "    on = [k for k in n.keys() if k != '/Off']\n"
        "    drawn = n[on[0]].read_raw_bytes().decode('latin-1') if on else ''\n"
        "    print(str(a.get('/AS', '')) + ' ' + ','.join(sorted(n.keys())) + ' ' + drawn)\n");
    QByteArray out;
    QByteArray err;
    if (QuilloTest::run(QStringLiteral("/usr/bin/python3"), { QStringLiteral("-c"), script, path }, &out, &err) != 0)
        return { QStringLiteral("pikepdf failed: ") + QString::fromUtf8(err) };
    return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The box is ticked, unticked and ticked again with the mouse: the window shows
// the form's red square for on and its blue frame for off, never our tick or
// frame; Ctrl+S stores /AS /Yes with the red square byte for byte, and the
// reopened file shows it again.
void TestQmlFormStates::aTickShowsTheFormsOwnDrawing()
{
    const QString path = m_dir.filePath(QStringLiteral("drawn.pdf"));
    QVERIFY(makeDrawnForm(path));
    QVERIFY(open(path));
    KyFormModel *box = field(QStringLiteral("agree"));
    QVERIFY(box);
    QQuickItem *area = nullptr;
    QTRY_VERIFY((area = fillArea(box)));
    const int pixels = int(area->width() * area->height());
    QVERIFY(pixels > 100);

    Look off = lookOf(box);
    QCOMPARE(off.red, 0);
    QVERIFY2(off.blue > pixels / 20, qPrintable(QStringLiteral("blue %1 of %2").arg(off.blue).arg(pixels)));
    QCOMPARE(off.dark, 0);

    click(area);
    QTRY_COMPARE(box->isSelect(), 1);
    QTRY_VERIFY(lookOf(box).red > pixels / 2);
    Look on = lookOf(box);
    QVERIFY2(on.dark == 0, qPrintable(QStringLiteral("%1 dark pixels: our tick or frame").arg(on.dark)));
    QCOMPARE(on.blue, 0);

    click(area);
    QTRY_COMPARE(box->isSelect(), 0);
    QTRY_COMPARE(lookOf(box).red, 0);
    off = lookOf(box);
    QVERIFY(off.blue > pixels / 20);
    QCOMPARE(off.dark, 0);

    click(area);
    QTRY_COMPARE(box->isSelect(), 1);
    QTest::keyClick(m_window, Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(!m_doc->haveSignData());
    QTRY_VERIFY(widgetStates(path).value(0).startsWith(QLatin1String("/Yes ")));
    QCOMPARE(widgetStates(path).value(0), QStringLiteral("/Yes /Off,/Yes ") + QString::fromLatin1(kRedSquare));
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(path, &report), qPrintable(report));

    // The saved document as the window shows it after the save.
    KyFormModel *saved = nullptr;
    QTRY_VERIFY((saved = field(QStringLiteral("agree"))) && fillArea(saved));
    QTRY_VERIFY(lookOf(saved).red > pixels / 2);
    QCOMPARE(lookOf(saved).dark, 0);
}

// The second button of a group drawn by its form: clicked on, it shows its
// green square and the first stays empty; Ctrl+S stores the state and keeps
// the drawings.
void TestQmlFormStates::aRadioButtonShowsTheFormsOwnDrawing()
{
    const QString path = m_dir.filePath(QStringLiteral("radio.pdf"));
    QVERIFY(makeDrawnForm(path));
    QVERIFY(open(path));
    KyFormModel *first = field(QStringLiteral("choice"), 0);
    KyFormModel *second = field(QStringLiteral("choice"), 1);
    QVERIFY(first && second);
    QQuickItem *area = nullptr;
    QTRY_VERIFY((area = fillArea(second)));
    const int pixels = int(area->width() * area->height());
    QCOMPARE(lookOf(second).green, 0);
    QCOMPARE(lookOf(second).dark, 0);

    click(area);
    QTRY_COMPARE(second->isSelect(), 1);
    QTRY_VERIFY(lookOf(second).green > pixels / 3);
    QCOMPARE(lookOf(second).dark, 0);
    QCOMPARE(lookOf(first).green, 0);
    QCOMPARE(lookOf(first).dark, 0);

    // The file keeps both buttons' drawings and their state names.
    QTest::keyClick(m_window, Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(!m_doc->haveSignData());
    QTRY_VERIFY(widgetStates(path).value(2).startsWith(QLatin1String("/B ")));
    const QStringList states = widgetStates(path);
    QCOMPARE(states.value(1), QStringLiteral("/Off /A,/Off ") + QString::fromLatin1(kGreenSquare));
    QCOMPARE(states.value(2), QStringLiteral("/B /B,/Off ") + QString::fromLatin1(kGreenSquare));
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(path, &report), qPrintable(report));
    QTRY_VERIFY((second = field(QStringLiteral("choice"), 1)) && fillArea(second));
    QTRY_VERIFY(lookOf(second).green > pixels / 3);
    QCOMPARE(lookOf(second).dark, 0);
}

// A check box placed with the form tools has no drawing in the file yet: the
// window draws our tick in our frame.
void TestQmlFormStates::aBoxWithoutDrawingsGetsOurTick()
{
    const QString path = m_dir.filePath(QStringLiteral("plain.pdf"));
    QVERIFY(OutsideTools::writeRawPdf(path, {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /Rect [100 600 160 660] /F 4 /P 3 0 R"
        " /V /Off /AS /Off >>",
    }));
    QVERIFY(open(path));
    KyFormModel *box = field(QStringLiteral("agree"));
    QVERIFY(box);
    QQuickItem *area = nullptr;
    QTRY_VERIFY((area = fillArea(box)));
    const int framed = lookOf(box).dark;
    QVERIFY(framed > 0);
    click(area);
    QTRY_COMPARE(box->isSelect(), 1);
    QTRY_VERIFY(lookOf(box).dark > framed);
}

void TestQmlFormStates::buttonsOfOneStateGoTogetherOnlyInUnison_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("together");

    QTest::newRow("one choice each") << 49152 << false;
    QTest::newRow("in unison") << (49152 | (1 << 25)) << true;
}

// The first button of the group is clicked: the window and the saved file
// agree on which buttons are on. Only a field that says its buttons move in
// unison turns on the other button drawn for the same state.
void TestQmlFormStates::buttonsOfOneStateGoTogetherOnlyInUnison()
{
    QFETCH(int, flags);
    QFETCH(bool, together);

    const QString path = m_dir.filePath(QStringLiteral("pair.pdf"));
    QFile::remove(path);
    QVERIFY(makeSharedStateForm(path, flags));
    QVERIFY(open(path));
    KyFormModel *buttons[3] = { field(QStringLiteral("pair"), 0), field(QStringLiteral("pair"), 1),
                                field(QStringLiteral("pair"), 2) };
    QVERIFY(buttons[0] && buttons[1] && buttons[2]);
    QQuickItem *area = nullptr;
    QTRY_VERIFY((area = fillArea(buttons[0])));
    const int pixels = int(area->width() * area->height());

    click(area);
    QTRY_COMPARE(buttons[0]->isSelect(), 1);
    QCOMPARE(buttons[1]->isSelect(), together ? 1 : 0);
    QCOMPARE(buttons[2]->isSelect(), 0);
    QTRY_VERIFY(lookOf(buttons[0]).green > pixels / 3);
    QCOMPARE(lookOf(buttons[1]).green > pixels / 3, together);
    QCOMPARE(lookOf(buttons[2]).green, 0);

    QTest::keyClick(m_window, Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(!m_doc->haveSignData());
    QTRY_VERIFY(widgetStates(path).value(0).startsWith(QLatin1String("/Same ")));
    const QStringList states = widgetStates(path);
    QVERIFY2(states.value(1).startsWith(together ? QLatin1String("/Same ") : QLatin1String("/Off ")),
             qPrintable(states.join(QLatin1Char('\n'))));
    QVERIFY2(states.value(2).startsWith(QLatin1String("/Off ")), qPrintable(states.join(QLatin1Char('\n'))));
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(path, &report), qPrintable(report));
}

void TestQmlFormStates::aFilledFormKeepsItsOwnButtonDrawings_data()
{
    QTest::addColumn<bool>("startsTicked");
    QTest::addColumn<bool>("clickTheBox");

    QTest::newRow("tick") << false << true;
    QTest::newRow("untick") << true << true;
    QTest::newRow("fill only") << false << false;
}

// ReportLab's form, whose check box and radio buttons draw their states (/N,
// /D and /R) themselves: two text fields are designed into it, then the name
// is typed in Chinese, a colour, a city and a size are chosen and the box is
// clicked, all with the mouse and the keyboard, and Ctrl+S saves. Every
// button keeps its drawings byte for byte, and poppler draws the box's state.
void TestQmlFormStates::aFilledFormKeepsItsOwnButtonDrawings()
{
    QFETCH(bool, startsTicked);
    QFETCH(bool, clickTheBox);
    const QString path = m_dir.filePath(QStringLiteral("reportlab-%1.pdf").arg(QTest::currentDataTag()));
    QFile::remove(path);
    QVERIFY(QFile::copy(QuilloTest::fixture(QStringLiteral("reportlab-form.pdf")), path));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    if (startsTicked) {
        // Ticked by another program.
        const QString tick = QStringLiteral(
            "import sys, pikepdf\n"
            "pdf = pikepdf.open(sys.argv[1], allow_overwriting_input=True)\n"
            "box = next(f for f in pdf.Root.AcroForm.Fields if f.T == 'agree')\n"
            "box.V = box.AS = pikepdf.Name.Yes\n"
            "pdf.save(sys.argv[1])\n");
        QCOMPARE(QuilloTest::run(QStringLiteral("/usr/bin/python3"), { QStringLiteral("-c"), tick, path }), 0);
    }
    const QJsonObject before = FormDrawings::widgets(path);
    QVERIFY(!before.isEmpty());
    QVERIFY(open(path));
    // Zoomed out until the whole form is in view.
    for (int i = 0; i < 6 && m_doc->renderScale() > 1.2f; ++i) {
        const float scale = m_doc->renderScale();
        click(visibleItem(QStringLiteral("zoomOutBtn")));
        QTRY_VERIFY(m_doc->renderScale() < scale);
    }

    // Two text fields designed beside the form's own.
    click(visibleItem(QStringLiteral("formBtn")));
    QTRY_COMPARE(m_doc->readerType(), KySignType::FormEdit);
    for (const QPointF &place : { QPointF(360, 30), QPointF(360, 215) }) {
        click(visibleItem(QStringLiteral("formTool1")));
        QCOMPARE(m_doc->readerType(), KySignType::FormAddText);
        clickAt(at(place.x(), place.y()));
        QTRY_COMPARE(m_doc->readerType(), KySignType::FormEdit);
    }
    QCOMPARE(m_doc->getFormDataWithPage(0).size(), 9);
    click(visibleItem(QStringLiteral("formBarClose")));
    QTRY_COMPARE(m_doc->readerType(), KySignType::Normal);

    // The name, typed through the input method as Chinese is.
    KyFormModel *name = field(QStringLiteral("name"));
    QVERIFY(name);
    QQuickItem *area = nullptr;
    QTRY_VERIFY((area = fillArea(name)));
    click(area);
    QTRY_VERIFY(QGuiApplication::focusObject() && QGuiApplication::focusObject()->property("text").isValid());
    QInputMethodEvent chinese;
    chinese.setCommitString(QStringLiteral("张三"));
    QCoreApplication::sendEvent(QGuiApplication::focusObject(), &chinese);
    QTRY_COMPARE(name->value(), QStringLiteral("张三"));

    KyFormModel *green = field(QStringLiteral("colour"), 1);
    QVERIFY(green);
    QTRY_VERIFY((area = fillArea(green)));
    click(area);
    QTRY_COMPARE(green->isSelect(), 1);

    // The list box's row "Rome".
    KyFormModel *city = field(QStringLiteral("city"));
    QVERIFY(city);
    QQuickItem *rome = nullptr;
    QList<QQuickItem *> rows;
    QuickItems::collect(m_window->contentItem(), &rows);
    for (QQuickItem *row : rows) {
        if (row->objectName() == QLatin1String("formListBoxRow") && row->property("modelData") == QStringLiteral("Rome"))
            rome = row;
    }
    QVERIFY(rome && rome->isVisible());
    click(rome);
    QTRY_COMPARE(city->selOpts(), QStringList{ QStringLiteral("Rome") });

    // The combo box's drop-down, down to its last size.
    KyFormModel *size = field(QStringLiteral("size"));
    QVERIFY(size);
    QTRY_VERIFY((area = fillArea(size)));
    click(area);
    QObject *menu = area->parentItem()->findChild<QObject *>(QStringLiteral("formFillComboMenu"));
    QVERIFY(menu);
    QTRY_VERIFY(menu->property("opened").toBool());
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(m_window, Qt::Key_Down);
    QTest::keyClick(m_window, Qt::Key_Return);
    QTRY_COMPARE(size->value(), QStringLiteral("L"));

    KyFormModel *box = field(QStringLiteral("agree"));
    QVERIFY(box);
    QCOMPARE(box->isSelect(), startsTicked ? 1 : 0);
    const bool ticked = clickTheBox ? !startsTicked : startsTicked;
    if (clickTheBox) {
        QTRY_VERIFY((area = fillArea(box)));
        click(area);
        QTRY_COMPARE(box->isSelect(), ticked ? 1 : 0);
    }

    QTest::keyClick(m_window, Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(!m_doc->haveSignData());
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(path, &report), qPrintable(report));

    const QJsonObject after = FormDrawings::widgets(path);
    const QString state = ticked ? QStringLiteral("/Yes") : QStringLiteral("/Off");
    const QJsonObject agree = after.value(QStringLiteral("agree")).toObject();
    QCOMPARE(agree.value(QStringLiteral("AS")).toString(), state);
    QCOMPARE(agree.value(QStringLiteral("V")).toString(), state);
    QCOMPARE(after.value(QStringLiteral("colour#1")).toObject().value(QStringLiteral("AS")).toString(), QStringLiteral("/green"));
    QCOMPARE(after.value(QStringLiteral("name")).toObject().value(QStringLiteral("V")).toString(), QStringLiteral("张三"));
    QCOMPARE(after.value(QStringLiteral("size")).toObject().value(QStringLiteral("V")).toString(), QStringLiteral("L"));
    for (const QString &button : { QStringLiteral("agree"), QStringLiteral("colour#0"), QStringLiteral("colour#1"),
                                   QStringLiteral("colour#2") }) {
        const QJsonValue drawings = after.value(button).toObject().value(QStringLiteral("drawings"));
        QVERIFY2(drawings == before.value(button).toObject().value(QStringLiteral("drawings")),
                 qPrintable(QStringLiteral("widget %1 lost its drawings").arg(button)));
    }
    // The two designed fields were saved too.
    QCOMPARE(after.size(), before.size() + 2);

    const double ink = FormDrawings::inkIn(path, QRectF(160, 676, 18, 18), 3);
    if (ticked)
        QVERIFY2(ink > 0.05, qPrintable(QStringLiteral("poppler draws %1 of the box dark").arg(ink)));
    else
        QCOMPARE(ink, 0.0);
}

QUILLO_TEST_MAIN(TestQmlFormStates)
#include "tst_qmlformstates.moc"
