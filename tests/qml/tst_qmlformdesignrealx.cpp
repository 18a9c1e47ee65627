#include "quillotest.h"

#include "formdrawings.h"
#include "kydocument.h"
#include "kyformmodel.h"
#include "mainwindowfixture.h"
#include "outsidetools.h"
#include "pdfcheck.h"
#include "realxserver.h"
#include "realxwindow.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

// Designing a form and looking at its fields on a desktop: the main window
// maximised by the window manager of a real X server, its mouse and keyboard.
// A button deleted from a radio group in unison leaves the others' on-states,
// the group's value and the pairs as they were; a field name is checked and
// the panel says why a name was refused or replaced; a field placed at the
// page's edge lies on the page; a radio group's options come back in their
// order. The saved files are read back with pikepdf and drawn with pdftoppm.
// The window draws a push button's own picture, check boxes whole at a small
// zoom, and fields on a turned page turned with it.
class TestQmlFormDesignRealX : public MainWindowFixture
{
    Q_OBJECT

public:
    explicit TestQmlFormDesignRealX(const RealXServer &x) : m_x(x) {}

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void deletedRadioButtonLeavesTheGroupAgreeing();
    void refusedNamesAreExplained_data();
    void refusedNamesAreExplained();
    void fieldPlacedAtTheEdgeLiesOnThePage();
    void fieldDeletedFromItsMenu();
    void radioOptionsComeBackInTheirOrder();
    void pushButtonShowsItsOwnPicture();
    void checkBoxesAreWholeAtASmallZoom();
    void fieldsOnATurnedPageTurnWithIt();

private:
    QPoint onScreen(const QPoint &windowPoint) const { return m_window->mapToGlobal(windowPoint); }
    // The screen point over a point of page 1 (page points from its top left).
    QPoint onPage(qreal x, qreal y) const { return onScreen(at(x, y)); }
    // The window's rectangle over a rectangle of page 1 (page points from its top left).
    QRect overPage(const QRectF &rect) const { return QRect(at(rect.left(), rect.top()), at(rect.right(), rect.bottom())); }
    // A copy of the file, opened in a tab, the page settled; its path or empty.
    QString openCopy(const QString &source, const QString &name);
    // Turns design mode on with the right bar's "表单".
    bool design();
    // Places a field with the form bar's tool of the text at a point of page 1.
    KyFormModel *placeField(const QString &tool, qreal x, qreal y);
    // Types over the name box's text and presses Return.
    bool typeName(const QString &name);
    bool save(const std::function<bool()> &saved);
    QRect settledPage();

    const RealXServer &m_x;
    QTemporaryDir m_dir;
    int m_serial = 0;
};

namespace {

// The radio group's state as pikepdf reads it: V, Opt, and per kid its
// on-state names and AS.
const char kReadGroup[] = R"PY(
import json, sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
group = pdf.Root.AcroForm.Fields[0]
kids = [{'states': sorted(str(k)[1:] for k in kid.AP.N.keys()), 'AS': str(kid.get('/AS', ''))} for kid in group.Kids]
print(json.dumps({'V': str(group.get('/V', '')), 'Opt': [str(o) for o in group.get('/Opt', [])], 'kids': kids,
                  'rects': [[float(n) for n in kid.Rect] for kid in group.Kids]}))
)PY";

// Every field's name and rectangle, and a radio group's export texts.
const char kReadFields[] = R"PY(
import json, sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
out = []
for f in pdf.Root.AcroForm.Fields if '/AcroForm' in pdf.Root else []:
    rect = f.get('/Rect', f.Kids[0].Rect if '/Kids' in f else [])
    out.append({'T': str(f.get('/T', '')), 'rect': [float(n) for n in rect],
                'Opt': [str(o) for o in f.get('/Opt', [])]})
print(json.dumps(out))
)PY";

// A page with a push button drawing itself blue, and a ticked check box whose
// on-state fills a square, both with drawings of their own.
const char kLooks[] = R"PY(
import json, sys, pikepdf
from pikepdf import Array, Dictionary, Name, String
pdf = pikepdf.new()
pdf.add_blank_page(page_size=(595, 842))
page = pdf.pages[0]
def form(data, w, h):
    s = pdf.make_stream(data)
    s.Type = Name.XObject
    s.Subtype = Name.Form
    s.BBox = Array([0, 0, w, h])
    return s
button = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Widget, FT=Name.Btn, Ff=65536,
    T=String('reset'), P=page.obj, F=4, Rect=Array([200, 600, 320, 640]),
    AP=Dictionary(N=form(b'0 0 1 rg 0 0 120 40 re f', 120, 40))))
# As LaTeX draws its boxes: a drawing larger than the box, fitted into it.
box = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Widget, FT=Name.Btn, T=String('agree'),
    P=page.obj, F=4, Rect=Array([100, 600, 140, 640]), V=Name('/Yes'), AS=Name('/Yes'),
    AP=Dictionary(N=Dictionary(Yes=form(b'0 g 0 0 92 60 re f', 92, 60), Off=form(b'0 G 1 w 0.5 0.5 91 59 re S', 92, 60)))))
page.obj.Annots = Array([button, box])
pdf.Root.AcroForm = Dictionary(Fields=Array([button, box]))
pdf.save(sys.argv[1])
print(json.dumps({}))
)PY";

// A page turned by /Rotate 90 with a text field, a combo box and a list box
// holding values; their rectangles are wide in the page's own space, so that
// the turned page shows them tall.
const char kTurned[] = R"PY(
import json, sys, pikepdf
from pikepdf import Array, Dictionary, Name, String
pdf = pikepdf.new()
pdf.add_blank_page(page_size=(595, 842))
page = pdf.pages[0]
page.obj.Rotate = 90
font = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica))
def field(kind, name, rect, **extra):
    return pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Widget, FT=kind, T=String(name), P=page.obj,
                                        F=4, Rect=Array(rect), DA=String('/Helv 12 Tf 0 g'), **extra))
text = field(Name.Tx, 'name', [100, 700, 320, 724], V=String('Rotated Name'))
combo = field(Name.Ch, 'city', [100, 600, 320, 624], Ff=131072, V=String('Rotated City'),
              Opt=Array([String('Rotated City'), String('Other')]))
items = field(Name.Ch, 'fruit', [100, 450, 320, 510], Opt=Array([String('Apple Pear Plum'), String('Banana Kiwi')]))
page.obj.Annots = Array([text, combo, items])
pdf.Root.AcroForm = Dictionary(Fields=Array([text, combo, items]), DA=String('/Helv 12 Tf 0 g'),
                               DR=Dictionary(Font=Dictionary(Helv=font)))
pdf.save(sys.argv[1])
print(json.dumps({}))
)PY";

QJsonObject makeUnisonGroup(const QString &path)
{
    QFile script(QStringLiteral(QUILLO_TEST_DIR "/common/make_unison_radios.py"));
    if (!script.open(QIODevice::ReadOnly))
        return QJsonObject();
    return PdfCheck::pikepdf(QString::fromUtf8(script.readAll()), path).toObject();
}

bool dark(QRgb pixel)
{
    return qGray(pixel) < 128;
}

// The share of the rectangle's pixels that are dark.
double darkShare(const QImage &image, const QRect &rect)
{
    const QRect inside = rect.intersected(image.rect());
    if (inside.isEmpty())
        return 0;
    int count = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += dark(image.pixel(x, y));
    return double(count) / (inside.width() * inside.height());
}

// The bounds of the dark pixels within the rectangle; empty when none.
QRect inkBounds(const QImage &image, const QRect &rect)
{
    QRect bounds;
    const QRect inside = rect.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (dark(image.pixel(x, y)))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// PDF points (origin at the bottom left) of a page 842 points tall as page
// points from its top left.
QRectF fromBottom(const QJsonArray &rect, qreal pageHeight = 842)
{
    return QRectF(QPointF(rect[0].toDouble(), pageHeight - rect[3].toDouble()),
                  QPointF(rect[2].toDouble(), pageHeight - rect[1].toDouble()));
}

} // namespace

void TestQmlFormDesignRealX::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    startMainWindow();
    QVERIFY(RealXWindow::maximise(m_x, m_window));
}

void TestQmlFormDesignRealX::cleanup()
{
    closeTabs();
}

void TestQmlFormDesignRealX::cleanupTestCase()
{
    stopMainWindow();
}

QRect TestQmlFormDesignRealX::settledPage()
{
    return RealXWindow::settled([this] {
        QQuickItem *page = find("pageRow0");
        return page ? page->mapRectToScene(page->boundingRect()).toRect().translated(onScreen(QPoint())) : QRect();
    });
}

QString TestQmlFormDesignRealX::openCopy(const QString &source, const QString &name)
{
    const QString path = m_dir.filePath(QStringLiteral("%1-%2.pdf").arg(name).arg(++m_serial));
    if (source != path && !QFile::copy(source, path))
        return QString();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    if (!open(path) || !settledPage().isValid())
        return QString();
    return path;
}

bool TestQmlFormDesignRealX::design()
{
    if (!RealXWindow::click(m_x, visibleItem(QStringLiteral("formBtn"))))
        return false;
    return QTest::qWaitFor([&] { return visibleItem(QStringLiteral("formTool0")) != nullptr; }, 10000)
        && settledPage().isValid();
}

KyFormModel *TestQmlFormDesignRealX::placeField(const QString &text, qreal x, qreal y)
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
    const auto placing = [this] {
        return m_doc->readerType() >= KySignType::FormAddText && m_doc->readerType() <= KySignType::FormAddList;
    };
    if (!RealXWindow::click(m_x, tool) || !QTest::qWaitFor(placing, 10000)
        || !m_x.click(onPage(x, y)))
        return nullptr;
    if (!QTest::qWaitFor([&] { return m_doc->selectFormModel() && m_doc->selectFormModel() != before; }, 10000))
        return nullptr;
    return m_doc->selectFormModel();
}

bool TestQmlFormDesignRealX::typeName(const QString &name)
{
    QQuickItem *box = nullptr;
    if (!QTest::qWaitFor([&] { return (box = visibleItem(QStringLiteral("formNameField"))); }, 10000)
        || !RealXWindow::click(m_x, box)
        || !QTest::qWaitFor([&] { return box->hasActiveFocus(); }, 10000) || !m_x.key(QStringLiteral("ctrl+a")))
        return false;
    if (name.isEmpty())
        return m_x.key(QStringLiteral("BackSpace")) && m_x.key(QStringLiteral("Return"));
    return m_x.type(name) && m_x.key(QStringLiteral("Return"));
}

bool TestQmlFormDesignRealX::save(const std::function<bool()> &saved)
{
    QQuickItem *view = find("pageView");
    // The window takes the keys; a click on the page's grey margin selects nothing.
    if (!view || !m_x.click(onScreen(view->mapToScene(QPointF(4, view->height() / 2)).toPoint()))
        || !m_x.key(QStringLiteral("ctrl+s")))
        return false;
    return QTest::qWaitFor(saved, 30000);
}

// Group A of LaTeX's radio buttons, in unison: the last button selected on
// the page and deleted with the Delete key, the file saved with Ctrl+S. The
// other buttons keep their on-state names (/0 /1 /2 /0 /1), the value /1
// and the two buttons of /1 on; pdftoppm draws just those two filled.
void TestQmlFormDesignRealX::deletedRadioButtonLeavesTheGroupAgreeing()
{
    const QString source = m_dir.filePath(QStringLiteral("unison.pdf"));
    QVERIFY(!makeUnisonGroup(source).isEmpty());
    const QString path = openCopy(source, QStringLiteral("unison"));
    QVERIFY(!path.isEmpty());
    QVERIFY(design());
    const QJsonObject before = PdfCheck::pikepdf(QString::fromLatin1(kReadGroup), path).toObject();
    const QRectF last = fromBottom(before.value(QStringLiteral("rects")).toArray().at(5).toArray());
    QVERIFY(m_x.click(onPage(last.center().x(), last.center().y())));
    QTRY_VERIFY(m_doc->selectFormModel() && m_doc->selectFormModel()->type() == KyFormModel::RadioButton);
    KyFormModel *chosen = m_doc->selectFormModel();
    QTRY_COMPARE(chosen->rectInPDF().center().toPoint(), last.center().toPoint());
    QVERIFY(m_x.key(QStringLiteral("Delete")));
    QTRY_VERIFY(chosen->hasDelete());

    QVERIFY(save([&] {
        return PdfCheck::pikepdf(QString::fromLatin1(kReadGroup), path).toObject().value(QStringLiteral("kids"))
                   .toArray().size() == 5;
    }));
    const QJsonObject after = PdfCheck::pikepdf(QString::fromLatin1(kReadGroup), path).toObject();
    QCOMPARE(after.value(QStringLiteral("V")).toString(), QStringLiteral("/1"));
    QCOMPARE(after.value(QStringLiteral("Opt")).toArray(),
             QJsonArray({ "Bear", "Siegl", "Duck", "Bear", "Siegl" }));
    const QStringList names{ "0", "1", "2", "0", "1" };
    const QJsonArray kids = after.value(QStringLiteral("kids")).toArray();
    const QJsonArray rects = after.value(QStringLiteral("rects")).toArray();
    for (int i = 0; i < kids.size(); ++i) {
        const QJsonObject kid = kids.at(i).toObject();
        QCOMPARE(kid.value(QStringLiteral("states")).toArray(), QJsonArray({ names.at(i), QStringLiteral("Off") }));
        const bool on = names.at(i) == QLatin1String("1");
        QCOMPARE(kid.value(QStringLiteral("AS")).toString(), on ? QStringLiteral("/1") : QStringLiteral("/Off"));
        const QJsonArray r = rects.at(i).toArray();
        const QRectF rect(QPointF(r[0].toDouble(), r[1].toDouble()), QPointF(r[2].toDouble(), r[3].toDouble()));
        const double ink = FormDrawings::inkIn(path, rect, 6);
        QVERIFY2(on ? ink > 0.8 : ink < 0.05, qPrintable(QStringLiteral("button %1 drawn with %2 ink").arg(i).arg(ink)));
    }
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(path, &report), qPrintable(report));
}

void TestQmlFormDesignRealX::refusedNamesAreExplained_data()
{
    QTest::addColumn<QString>("typed");
    // The name the field has then, "%1" standing for the name it had.
    QTest::addColumn<QString>("kept");
    // A text of the panel's note.
    QTest::addColumn<QString>("note");
    QTest::newRow("a period") << QStringLiteral("info.phone") << QStringLiteral("%1") << QStringLiteral("“.”");
    QTest::newRow("empty") << QString() << QStringLiteral("%1") << QStringLiteral("不能为空");
    QTest::newRow("another field's") << QStringLiteral("applicant") << QString() << QStringLiteral("已被其他域使用");
    QTest::newRow("a good one") << QStringLiteral("phone") << QStringLiteral("phone") << QString();
}

// A name typed into the panel's name box: one with a period, an empty one or
// one another field bears is not given, and the note under the box says why;
// the saved file has no field named with a period.
void TestQmlFormDesignRealX::refusedNamesAreExplained()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(QString, note);
    const QString blank = m_dir.filePath(QStringLiteral("blank.pdf"));
    QVERIFY(QFile::exists(blank) || QuilloTest::makePdf(blank, 1));
    const QString path = openCopy(blank, QStringLiteral("names"));
    QVERIFY(!path.isEmpty());
    QVERIFY(design());
    KyFormModel *first = placeField(QStringLiteral("文本"), 100, 100);
    QVERIFY(first);
    QVERIFY(typeName(QStringLiteral("applicant")));
    QTRY_COMPARE(first->fieldName(), QStringLiteral("applicant"));
    KyFormModel *second = placeField(QStringLiteral("文本"), 100, 300);
    QVERIFY(second);
    const QString had = second->fieldName();
    QVERIFY(typeName(typed));

    QQuickItem *shown = nullptr;
    if (note.isEmpty()) {
        QTRY_COMPARE(second->fieldName(), kept);
        QVERIFY(!visibleItem(QStringLiteral("formNameNote")));
    } else {
        QTRY_VERIFY((shown = visibleItem(QStringLiteral("formNameNote"))));
        QVERIFY2(shown->property("text").toString().contains(note), qPrintable(shown->property("text").toString()));
        if (kept.isEmpty())
            QVERIFY(second->fieldName() != typed && second->fieldName() != had);
        else
            QCOMPARE(second->fieldName(), kept.arg(had));
        QTRY_COMPARE(visibleItem(QStringLiteral("formNameField"))->property("text").toString(), second->fieldName());
    }
    const QString name = second->fieldName();
    QVERIFY(save([&] {
        const QJsonArray fields = PdfCheck::pikepdf(QString::fromLatin1(kReadFields), path).toArray();
        return fields.size() == 2;
    }));
    QStringList saved;
    for (const QJsonValue &field : PdfCheck::pikepdf(QString::fromLatin1(kReadFields), path).toArray())
        saved << field.toObject().value(QStringLiteral("T")).toString();
    saved.sort();
    QStringList want{ QStringLiteral("applicant"), name };
    want.sort();
    QCOMPARE(saved, want);
}

// A text field placed with its corner a few points from the page's right
// edge lies wholly on the page.
void TestQmlFormDesignRealX::fieldPlacedAtTheEdgeLiesOnThePage()
{
    const QString blank = m_dir.filePath(QStringLiteral("blank.pdf"));
    QVERIFY(QFile::exists(blank) || QuilloTest::makePdf(blank, 1));
    const QString path = openCopy(blank, QStringLiteral("edge"));
    QVERIFY(!path.isEmpty());
    const QSizeF page = m_doc->getPageSize(0);
    QVERIFY(design());
    KyFormModel *field = placeField(QStringLiteral("文本"), page.width() - 8, 120);
    QVERIFY(field);
    const QString name = field->fieldName();
    QJsonArray fields;
    QVERIFY(save([&] {
        fields = PdfCheck::pikepdf(QString::fromLatin1(kReadFields), path).toArray();
        return fields.size() == 1;
    }));
    const QJsonArray r = fields.at(0).toObject().value(QStringLiteral("rect")).toArray();
    QCOMPARE(fields.at(0).toObject().value(QStringLiteral("T")).toString(), name);
    QVERIFY2(r[0].toDouble() >= 0 && r[1].toDouble() >= 0 && r[2].toDouble() <= page.width() + 0.01
                 && r[3].toDouble() <= page.height() + 0.01,
             qPrintable(QStringLiteral("Rect [%1 %2 %3 %4] on a %5 x %6 page").arg(r[0].toDouble()).arg(r[1].toDouble())
                            .arg(r[2].toDouble()).arg(r[3].toDouble()).arg(page.width()).arg(page.height())));
    // Still the size a field placed anywhere else has.
    QVERIFY(r[2].toDouble() - r[0].toDouble() > 100);
}

// Of two text fields placed and saved, the first is deleted from the menu a
// right click on it opens; saved again, the file keeps the other alone.
void TestQmlFormDesignRealX::fieldDeletedFromItsMenu()
{
    const QString blank = m_dir.filePath(QStringLiteral("blank.pdf"));
    QVERIFY(QFile::exists(blank) || QuilloTest::makePdf(blank, 1));
    const QString path = openCopy(blank, QStringLiteral("menu"));
    QVERIFY(!path.isEmpty());
    QVERIFY(design());
    KyFormModel *first = placeField(QStringLiteral("文本"), 100, 120);
    QVERIFY(first);
    const QString goneName = first->fieldName();
    QTRY_VERIFY(!first->rectInPDF().isEmpty());
    const QPointF goneCentre = first->rectInPDF().center();
    KyFormModel *second = placeField(QStringLiteral("文本"), 100, 320);
    QVERIFY(second);
    const QString keptName = second->fieldName();
    QJsonArray fields;
    QVERIFY(save([&] {
        fields = PdfCheck::pikepdf(QString::fromLatin1(kReadFields), path).toArray();
        return fields.size() == 2;
    }));

    const auto named = [this](const QString &name) {
        for (QObject *object : m_doc->getFormDataWithPage(0)) {
            auto *form = qobject_cast<KyFormModel *>(object);
            if (form && !form->hasDelete() && form->fieldName() == name)
                return true;
        }
        return false;
    };
    QVERIFY(named(goneName));
    QVERIFY(m_x.rightClick(onPage(goneCentre.x(), goneCentre.y())));
    QQuickItem *entry = nullptr;
    QTRY_VERIFY((entry = visibleItem(QStringLiteral("formMenuDelete"))));
    QVERIFY(RealXWindow::click(m_x, entry));
    QTRY_VERIFY(!named(goneName));
    QVERIFY(named(keptName));

    QVERIFY(save([&] {
        fields = PdfCheck::pikepdf(QString::fromLatin1(kReadFields), path).toArray();
        return fields.size() == 1;
    }));
    QCOMPARE(fields.at(0).toObject().value(QStringLiteral("T")).toString(), keptName);
}

// A radio group placed and given three more options with the panel's "添加"
// is saved; reopened, its options come in the order they were made, which is
// the order of /Opt.
void TestQmlFormDesignRealX::radioOptionsComeBackInTheirOrder()
{
    const QString blank = m_dir.filePath(QStringLiteral("blank.pdf"));
    QVERIFY(QFile::exists(blank) || QuilloTest::makePdf(blank, 1));
    const QString path = openCopy(blank, QStringLiteral("radios"));
    QVERIFY(!path.isEmpty());
    QVERIFY(design());
    KyFormModel *radio = placeField(QStringLiteral("单选钮"), 100, 100);
    QVERIFY(radio);
    const QString group = radio->fieldName();
    QTRY_COMPARE(m_doc->getRadioOpts(group).size(), 2);
    for (int more = 3; more <= 5; ++more) {
        QQuickItem *add = nullptr;
        QTRY_VERIFY((add = visibleItem(QStringLiteral("addOption"))));
        QVERIFY(RealXWindow::click(m_x, add));
        QTRY_COMPARE(m_doc->getRadioOpts(group).size(), more);
    }
    QStringList made;
    for (const QVariant &option : m_doc->getRadioOpts(group))
        made << option.toMap().value(QStringLiteral("name")).toString();
    QCOMPARE(made.size(), 5);
    QCOMPARE(made.removeDuplicates(), 0);

    QJsonArray fields;
    QVERIFY(save([&] {
        fields = PdfCheck::pikepdf(QString::fromLatin1(kReadFields), path).toArray();
        return fields.size() == 1 && fields.at(0).toObject().value(QStringLiteral("Opt")).toArray().size() == 5;
    }));
    QCOMPARE(fields.at(0).toObject().value(QStringLiteral("Opt")).toArray(), QJsonArray::fromStringList(made));

    closeTabs();
    QVERIFY(!openCopy(path, QStringLiteral("radios-again")).isEmpty());
    QStringList back;
    QTRY_COMPARE(m_doc->getRadioOpts(group).size(), 5);
    for (const QVariant &option : m_doc->getRadioOpts(group))
        back << option.toMap().value(QStringLiteral("name")).toString();
    QCOMPARE(back, made);
}

// A push button with a drawing of its own (/AP /N, a blue box) is shown as
// the page shows it, in the window as by pdftoppm.
void TestQmlFormDesignRealX::pushButtonShowsItsOwnPicture()
{
    const QString source = m_dir.filePath(QStringLiteral("looks.pdf"));
    QVERIFY(PdfCheck::pikepdf(QString::fromLatin1(kLooks), source).isObject());
    QVERIFY(FormDrawings::inkIn(source, QRectF(200, 600, 120, 40), 4) > 0.9);
    QVERIFY(!openCopy(source, QStringLiteral("button")).isEmpty());
    const QRect button = overPage(QRectF(200, 842 - 640, 120, 40)).adjusted(4, 4, -4, -4);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QImage shot = m_window->grabWindow();
            int blue = 0;
            for (int y = button.top(); y <= button.bottom(); ++y)
                for (int x = button.left(); x <= button.right(); ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    blue += c.blue() > 200 && c.red() < 60 && c.green() < 60;
                }
            return blue > 0.9 * button.width() * button.height();
        }(),
        10000);
}

// A ticked check box drawn by its form (a filled square) is drawn whole at
// 55 % and at 50 % (chosen in the bottom bar), not only its upper left part.
void TestQmlFormDesignRealX::checkBoxesAreWholeAtASmallZoom()
{
    const QString source = m_dir.filePath(QStringLiteral("looks.pdf"));
    QVERIFY(PdfCheck::pikepdf(QString::fromLatin1(kLooks), source).isObject());
    QVERIFY(!openCopy(source, QStringLiteral("box")).isEmpty());
    // The page fitted to the window's width first, then zoomed out with
    // Ctrl+minus as a user does, a step at a time, down to about 55 % and 50 %.
    QQuickItem *view = find("pageView");
    QVERIFY(view);
    QVERIFY(m_x.click(onScreen(view->mapToScene(QPointF(8, view->height() / 2)).toPoint())));
    for (const qreal zoom : { 0.56, 0.5 }) {
        for (int step = 0; step < 12 && m_doc->renderScale() > zoom + 0.01; ++step) {
            const float before = m_doc->renderScale();
            QVERIFY(m_x.key(QStringLiteral("ctrl+minus")));
            QTRY_VERIFY(m_doc->renderScale() < before);
        }
        QVERIFY2(m_doc->renderScale() <= zoom + 0.01 && m_doc->renderScale() > 0.3,
                 qPrintable(QString::number(m_doc->renderScale())));
        QVERIFY(settledPage().isValid());
        const QRect box = overPage(QRectF(100, 842 - 640, 40, 40)).adjusted(2, 2, -2, -2);
        QVERIFY(box.width() > 8);
        const QRect lowerRight(box.center(), box.bottomRight());
        QTRY_VERIFY2_WITH_TIMEOUT(darkShare(m_window->grabWindow(), lowerRight) > 0.9,
                                  qPrintable(QStringLiteral("at %1").arg(zoom)), 10000);
        QVERIFY(darkShare(m_window->grabWindow(), box) > 0.9);
    }
}

// On a page turned by /Rotate 90 the text field, the combo box and the list
// box show their texts turned with the page, running along their tall boxes,
// as mutool draws them; text typed into the field runs the same way.
void TestQmlFormDesignRealX::fieldsOnATurnedPageTurnWithIt()
{
    const QString source = m_dir.filePath(QStringLiteral("turned.pdf"));
    QVERIFY(PdfCheck::pikepdf(QString::fromLatin1(kTurned), source).isObject());
    const QString path = openCopy(source, QStringLiteral("turned"));
    QVERIFY(!path.isEmpty());
    QCOMPARE(m_doc->getPageSize(0).width() > m_doc->getPageSize(0).height(), true);
    // The page's own rectangle [x0 y0 x1 y1] turned: x' = y, y' = x.
    const auto shownRect = [](qreal x0, qreal y0, qreal x1, qreal y1) { return QRectF(QPointF(y0, x0), QPointF(y1, x1)); };
    const QList<QPair<QString, QRectF>> fields{ { QStringLiteral("text"), shownRect(100, 700, 320, 724) },
                                                { QStringLiteral("combo"), shownRect(100, 600, 320, 624) },
                                                { QStringLiteral("list"), shownRect(100, 450, 320, 510) } };
    for (const auto &[kind, rect] : fields) {
        const QRect onWindow = overPage(rect).adjusted(2, 2, -2, -2);
        QRect ink;
        QTRY_VERIFY_WITH_TIMEOUT((ink = inkBounds(m_window->grabWindow(), onWindow)).height() > 2 * ink.width(),
                                 10000);
        // Longer than the box is wide: a text drawn across the box would be cut there.
        QVERIFY2(ink.height() > 1.5 * onWindow.width(),
                 qPrintable(QStringLiteral("%1: ink %2 high in a box %3 wide").arg(kind).arg(ink.height()).arg(onWindow.width())));
    }

    // Typed into, the field's text runs along the box too.
    const QRectF text = shownRect(100, 700, 320, 724);
    QVERIFY(m_x.click(onPage(text.center().x(), text.center().y())));
    QTRY_VERIFY(visibleItem(QStringLiteral("formFillEditor")));
    QVERIFY(m_x.key(QStringLiteral("ctrl+a")));
    QVERIFY(m_x.type(QStringLiteral("Typed Along The Box")));
    const QRect onWindow = overPage(text).adjusted(2, 2, -2, -2);
    QRect ink;
    QTRY_VERIFY_WITH_TIMEOUT((ink = inkBounds(m_window->grabWindow(), onWindow)).height() > onWindow.height() / 2,
                             10000);
    QVERIFY(ink.height() > 2 * ink.width());
}

QUILLO_REALX_TEST_MAIN(TestQmlFormDesignRealX)
#include "tst_qmlformdesignrealx.moc"
