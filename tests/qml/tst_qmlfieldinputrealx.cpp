#include "quillotest.h"

#include "kydocument.h"
#include "kyformmodel.h"
#include "mainwindowfixture.h"
#include "outsidetools.h"
#include "pdfcheck.h"
#include "pyhelpers.h"
#include "realxserver.h"
#include "realxwindow.h"
#include "signedfixture.h"
#include "signedpdf.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

// What the window takes from the user's mouse and keys into form fields, on
// a desktop: the main window maximised by the window manager of a real X
// server, the mouse and the keyboard of that server. A form made with
// ReportLab holds read-only fields of every kind, a multi-line field, three
// empty fields and a filled one; a signed copy has a field its signature
// locked. Read-only fields take no typing, ticking or choosing and keep /V
// and /AS in the saved file; Return breaks the line of a multi-line field,
// and the break is saved and drawn on its own line by the window and by
// pdftoppm; typed values stay in view once the typing ends; a click into a
// filled field puts the caret where it lands.
class TestQmlFieldInputRealX : public MainWindowFixture
{
    Q_OBJECT

public:
    explicit TestQmlFieldInputRealX(const RealXServer &x) : m_x(x) {}

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void readOnlyFieldTakesNothing_data();
    void readOnlyFieldTakesNothing();
    void returnBreaksTheLineOfAMultiLineField();
    void typedValuesStayInView();
    void clickPutsTheCaretWhereItLands();

private:
    QPoint onScreen(const QPoint &windowPoint) const { return m_window->mapToGlobal(windowPoint); }
    // Opens a copy of the file, the whole page in view unless the window's
    // own fit is kept; its path, or empty.
    QString openCopy(const QString &source, const QString &name, bool wholePage = true);
    // The field's rectangle in the window, its middle and a point on the page's blank part.
    QRect fieldInWindow(const QString &name) const;
    QPoint middleOf(const QString &name) const { return fieldInWindow(name).center(); }
    // Between the two columns of fields, near the top: in view at any zoom.
    QPoint blankSpot() const { return at(280, 150); }
    KyFormModel *field(const QString &name) const;
    // Types the text into the field: a click into it, the keys, a click on the page.
    bool typeInto(const QString &name, const QString &text);
    bool saveWithCtrlS();

    const RealXServer &m_x;
    QTemporaryDir m_dir;
    QString m_form;
    QString m_lockedForm; // signed; its signature locked the field "locked"
    int m_serial = 0;
};

namespace {

const qreal kPageHeight = 841.8898;

// The form: fields by name with their rectangles (ReportLab's x, y from the
// bottom left, width, height), made by the script below.
struct FieldPlace
{
    const char *name;
    qreal x, y, w, h;
};
const FieldPlace kPlaces[] = {
    { "ro", 60, 740, 200, 24 },       { "rocheck", 60, 700, 20, 20 },  { "roplain", 100, 700, 20, 20 },
    { "roradio-a", 60, 660, 20, 20 }, { "roradio-b", 100, 660, 20, 20 }, { "rocombo", 60, 610, 150, 24 },
    { "rolist", 60, 520, 150, 60 },   { "multi", 300, 380, 240, 120 }, { "first", 300, 740, 200, 24 },
    { "second", 300, 700, 200, 24 },  { "third", 300, 660, 200, 24 },  { "filled", 300, 520, 200, 24 },
    { "locked", 60, 440, 200, 24 },
};

QRectF placeInPage(const QString &name)
{
    for (const FieldPlace &place : kPlaces) {
        if (name == QLatin1String(place.name))
            return QRectF(place.x, kPageHeight - place.y - place.h, place.w, place.h);
    }
    return QRectF();
}

// argv[1]: the form to write. Read-only fields are made as ReportLab makes
// them (fieldFlags "readOnly"); "locked" is an ordinary field that a
// signature locks later.
const char kMakeForm[] = R"PY(
import json, sys
from reportlab.pdfgen import canvas
from reportlab.lib.pagesizes import A4
c = canvas.Canvas(sys.argv[1], pagesize=A4)
f = c.acroForm
c.drawString(50, 790, "Read-only and multi-line fields")
f.textfield(name='ro', value='fixed text', x=60, y=740, width=200, height=24, fieldFlags='readOnly', borderWidth=1)
f.checkbox(name='rocheck', checked=True, x=60, y=700, size=20, fieldFlags='readOnly')
f.checkbox(name='roplain', checked=False, x=100, y=700, size=20, fieldFlags='readOnly')
f.radio(name='roradio', value='a', selected=True, x=60, y=660, size=20, fieldFlags='readOnly noToggleToOff radio')
f.radio(name='roradio', value='b', selected=False, x=100, y=660, size=20, fieldFlags='readOnly noToggleToOff radio')
f.choice(name='rocombo', value='one', options=['one', 'two', 'three'], x=60, y=610, width=150, height=24,
         fieldFlags='readOnly combo')
f.listbox(name='rolist', value='two', options=['one', 'two', 'three'], x=60, y=520, width=150, height=60,
          fieldFlags='readOnly')
f.textfield(name='multi', value='', x=300, y=380, width=240, height=120, fieldFlags='multiline', borderWidth=1)
f.textfield(name='first', value='', x=300, y=740, width=200, height=24, borderWidth=1)
f.textfield(name='second', value='', x=300, y=700, width=200, height=24, borderWidth=1)
f.textfield(name='third', value='', x=300, y=660, width=200, height=24, borderWidth=1)
f.textfield(name='filled', value='Hello world', x=300, y=520, width=200, height=24, borderWidth=1)
f.textfield(name='locked', value='locked text', x=60, y=440, width=200, height=24, borderWidth=1)
c.showPage()
c.save()
print(json.dumps([True]))
)PY";

// Adds a signature field whose lock names the field "locked", and prints its
// object number.
const char kAddLockingSignature[] = R"PY(
import json, sys, pikepdf
pdf = pikepdf.open(sys.argv[1], allow_overwriting_input=True)
page = pdf.pages[0].obj
lock = pikepdf.Dictionary(Type=pikepdf.Name.SigFieldLock, Action=pikepdf.Name.Include,
                          Fields=pikepdf.Array([pikepdf.String('locked')]))
field = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Widget,
                                             FT=pikepdf.Name.Sig, T=pikepdf.String('signature'),
                                             Rect=[300, 250, 500, 320], F=4, P=page, Lock=lock))
page.Annots.append(field)
pdf.Root.AcroForm.Fields.append(field)
pdf.save(sys.argv[1])
pdf = pikepdf.open(sys.argv[1])
print(json.dumps([a.objgen[0] for a in pdf.pages[0].Annots if str(a.get('/FT', '')) == '/Sig']))
)PY";

// Every widget of page 1 as pikepdf reads it: name, value, state and flags.
const char kReadFields[] = R"PY(
import json, sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
)PY" QUILLO_PY_INHERITED R"PY(
def shown(value):
    if value is None:
        return 'none'
    if isinstance(value, pikepdf.Dictionary):
        return 'signed'
    if isinstance(value, pikepdf.Array):
        return '[' + ','.join(str(v) for v in value) + ']'
    return str(value)
out = {}
for i, a in enumerate(pdf.pages[0].obj.get('/Annots', [])):
    if str(a.get('/Subtype', '')) != '/Widget':
        continue
    name = str(inherited(a, '/T'))
    out['%s#%d' % (name, i)] = 'V=%s AS=%s Ff=%s' % (shown(inherited(a, '/V')), str(a.get('/AS', 'none')),
                                                    int(inherited(a, '/Ff') or 0))
print(json.dumps(out))
)PY";

// The rows of an image that hold ink (any pixel much darker than the
// field's light fill), grouped into bands separated by blank rows: the
// lines of text drawn.
QList<QPair<int, int>> inkBands(const QImage &image, const QRect &area)
{
    QList<QPair<int, int>> bands;
    const QRect inside = area.intersected(image.rect());
    int start = -1;
    for (int y = inside.top(); y <= inside.bottom() + 1; ++y) {
        bool ink = false;
        for (int x = inside.left(); y <= inside.bottom() && x <= inside.right() && !ink; ++x)
            ink = qGray(image.pixel(x, y)) < 110;
        if (ink && start < 0)
            start = y;
        if (!ink && start >= 0) {
            bands.append({ start, y - 1 });
            start = -1;
        }
    }
    return bands;
}

} // namespace

void TestQmlFieldInputRealX::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));

    m_form = m_dir.filePath(QStringLiteral("form.pdf"));
    QCOMPARE(PdfCheck::pikepdf(QString::fromLatin1(kMakeForm), m_form).toArray().at(0).toBool(), true);

    // The signed copy: signing applies the field's lock, which makes "locked" read-only.
    const QString toSign = m_dir.filePath(QStringLiteral("to-sign.pdf"));
    QVERIFY(QFile::copy(m_form, toSign));
    QFile::setPermissions(toSign, QFile::ReadOwner | QFile::WriteOwner);
    const int signatureField = PdfCheck::pikepdf(QString::fromLatin1(kAddLockingSignature), toSign).toArray().at(0).toInt();
    QVERIFY(signatureField > 0);
    QString error;
    m_lockedForm = m_dir.filePath(QStringLiteral("locked-form.pdf"));
    QVERIFY2(SignedFixture::signWithTestIdentity(m_dir.path(), toSign, m_lockedForm, { signatureField }, &error),
             qPrintable(error));
    QVERIFY(SignedPdf::pdfsig(m_lockedForm).contains("Signature is Valid"));
    const QJsonObject lockedFields = PdfCheck::pikepdf(QString::fromLatin1(kReadFields), m_lockedForm).toObject();
    bool lockedReadOnly = false;
    for (auto it = lockedFields.begin(); it != lockedFields.end(); ++it) {
        if (it.key().startsWith(QLatin1String("locked#")))
            lockedReadOnly = it.value().toString().endsWith(QLatin1String("Ff=1"));
    }
    QVERIFY2(lockedReadOnly, "the signature did not lock its field");

    startMainWindow();
    QVERIFY(RealXWindow::maximise(m_x, m_window));
}

void TestQmlFieldInputRealX::cleanup()
{
    closeTabs();
}

void TestQmlFieldInputRealX::cleanupTestCase()
{
    stopMainWindow();
}

QString TestQmlFieldInputRealX::openCopy(const QString &source, const QString &name, bool wholePage)
{
    const QString path = m_dir.filePath(QStringLiteral("%1-%2.pdf").arg(name).arg(++m_serial));
    if (!QFile::copy(source, path) || !open(path))
        return QString();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QQuickItem *view = find("pageView");
    if (wholePage
        && (!view || !m_x.click(onScreen(view->mapToScene(QPointF(8, view->height() / 2)).toPoint()))
            || !m_x.key(QStringLiteral("ctrl+0"))))
        return QString();
    // The page settled where the window shows it.
    const QRect page = RealXWindow::settled([this] {
        QQuickItem *row = find("pageRow0");
        return row ? row->mapRectToScene(row->boundingRect()).toRect() : QRect();
    });
    return page.isValid() ? path : QString();
}

QRect TestQmlFieldInputRealX::fieldInWindow(const QString &name) const
{
    const QRectF place = placeInPage(name);
    return QRect(at(place.left(), place.top()), at(place.right(), place.bottom()));
}

KyFormModel *TestQmlFieldInputRealX::field(const QString &name) const
{
    for (int page = 0; m_doc && page < 1; ++page) {
        for (QObject *object : m_doc->getFormDataWithPage(page)) {
            auto *form = qobject_cast<KyFormModel *>(object);
            if (form && form->fieldName() == name)
                return form;
        }
    }
    return nullptr;
}

bool TestQmlFieldInputRealX::typeInto(const QString &name, const QString &text)
{
    if (!m_x.click(onScreen(middleOf(name))))
        return false;
    QPointer<QQuickItem> editor;
    if (!QTest::qWaitFor([&] { return (editor = find("formFillEditor")) && editor->hasActiveFocus(); }, 10000))
        return false;
    if (!m_x.type(text))
        return false;
    return QTest::qWaitFor([&] { return editor && editor->property("text").toString().contains(text); }, 10000);
}

bool TestQmlFieldInputRealX::saveWithCtrlS()
{
    if (!m_x.key(QStringLiteral("ctrl+s")))
        return false;
    return QTest::qWaitFor([this] { return !m_doc->haveSignData(); }, 30000);
}

void TestQmlFieldInputRealX::readOnlyFieldTakesNothing_data()
{
    QTest::addColumn<bool>("signedFile");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("keys");
    QTest::newRow("text field") << false << "ro" << "HACK";
    QTest::newRow("ticked check box") << false << "rocheck" << "";
    QTest::newRow("unticked check box") << false << "roplain" << " ";
    QTest::newRow("radio button") << false << "roradio-b" << " ";
    QTest::newRow("combo box") << false << "rocombo" << "";
    QTest::newRow("list box") << false << "rolist" << "";
    QTest::newRow("field locked by a signature") << true << "locked" << "HACK";
}

void TestQmlFieldInputRealX::readOnlyFieldTakesNothing()
{
    QFETCH(bool, signedFile);
    QFETCH(QString, target);
    QFETCH(QString, keys);
    const QString source = signedFile ? m_lockedForm : m_form;
    const QString path = openCopy(source, target);
    QVERIFY(!path.isEmpty());
    const QString modelName = target.startsWith(QLatin1String("roradio")) ? QStringLiteral("roradio") : target;
    KyFormModel *form = field(modelName);
    QVERIFY(form);
    QVERIFY(form->readOnly());
    const QString valueBefore = form->value();
    const int stateBefore = form->isSelect();
    const QStringList chosenBefore = form->selOpts();

    // A click (for the list, on its last option), the keys, a second click.
    QPoint spot = middleOf(target);
    if (target == QLatin1String("rolist")) {
        const QRect list = fieldInWindow(target);
        spot = QPoint(list.center().x(), list.top() + int(list.height() * 2.5 / (60.0 / 14.0)));
    }
    QVERIFY(m_x.click(onScreen(spot)));
    QTest::qWait(300);
    QVERIFY2(!find("formFillEditor"), "a read-only field took the focus for typing");
    QVERIFY2(!find("formFillComboMenu"), "a read-only combo box dropped down its choices");
    if (!keys.isEmpty())
        QVERIFY(m_x.type(keys));
    QVERIFY(m_x.click(onScreen(spot)));
    QTest::qWait(300);
    QVERIFY(!find("formFillEditor") && !find("formFillComboMenu"));
    QCOMPARE(form->value(), valueBefore);
    QCOMPARE(form->isSelect(), stateBefore);
    QCOMPARE(form->selOpts(), chosenBefore);
    shoot(QStringLiteral("read-only-%1").arg(target));

    // Something the save must write, in an open field, so that the save happens.
    QVERIFY(typeInto(QStringLiteral("first"), QStringLiteral("saved")));
    QVERIFY(m_x.click(onScreen(blankSpot())));
    QTRY_VERIFY(!find("formFillEditor"));
    QVERIFY(saveWithCtrlS());

    QJsonObject before = PdfCheck::pikepdf(QString::fromLatin1(kReadFields), source).toObject();
    const QJsonObject after = PdfCheck::pikepdf(QString::fromLatin1(kReadFields), path).toObject();
    QVERIFY(before.size() >= 13);
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (it.key().startsWith(QLatin1String("first#")))
            it.value() = QStringLiteral("V=saved AS=none Ff=0");
    }
    QCOMPARE(after, before);
    QVERIFY(OutsideTools::qpdfCheck(path));
    if (signedFile)
        QVERIFY(SignedPdf::pdfsig(path).contains("Signature is Valid"));
}

void TestQmlFieldInputRealX::returnBreaksTheLineOfAMultiLineField()
{
    const QString path = openCopy(m_form, QStringLiteral("multi"));
    QVERIFY(!path.isEmpty());
    const QString firstLine = QStringLiteral("第一行 first line");
    const QString secondLine = QStringLiteral("second line");
    QVERIFY(m_x.click(onScreen(middleOf(QStringLiteral("multi")))));
    QPointer<QQuickItem> editor;
    QTRY_VERIFY((editor = find("formFillEditor")) && editor->hasActiveFocus());
    // A key at a time: xdotool lends a spare key code to each character
    // outside the keyboard's map, and the first key of a new mapping can be
    // lost before the window learns of it; a lost key is typed again.
    QVERIFY(RealXWindow::typeEach(m_x, firstLine, [&] { return editor->property("text").toString(); }));
    QCOMPARE(editor->property("text").toString(), firstLine);
    QVERIFY(m_x.key(QStringLiteral("Return")));
    QVERIFY(m_x.type(secondLine));
    QTRY_COMPARE(editor->property("text").toString(), firstLine + QLatin1Char('\n') + secondLine);
    QVERIFY2(editor->hasActiveFocus(), "Return ended the typing");
    // Enter on the keypad breaks the line too, and Backspace takes the break back.
    QVERIFY(m_x.key(QStringLiteral("KP_Enter")));
    QTRY_COMPARE(editor->property("text").toString(), firstLine + QLatin1Char('\n') + secondLine + QLatin1Char('\n'));
    QVERIFY(m_x.key(QStringLiteral("BackSpace")));
    QTRY_COMPARE(editor->property("text").toString(), firstLine + QLatin1Char('\n') + secondLine);

    // A click on the page ends the typing; the window draws two lines.
    QVERIFY(m_x.click(onScreen(blankSpot())));
    QTRY_VERIFY(!find("formFillEditor"));
    KyFormModel *form = field(QStringLiteral("multi"));
    QVERIFY(form);
    QCOMPARE(form->value(), firstLine + QLatin1Char('\n') + secondLine);
    const QRect inWindow = fieldInWindow(QStringLiteral("multi")).adjusted(6, 6, -6, -6);
    QList<QPair<int, int>> shown;
    QTRY_COMPARE((shown = inkBands(m_window->grabWindow(), inWindow)).size(), 2);
    shoot(QStringLiteral("multi-line-typed"));

    QVERIFY(saveWithCtrlS());
    const QJsonObject after = PdfCheck::pikepdf(QString::fromLatin1(kReadFields), path).toObject();
    bool saved = false;
    for (auto it = after.begin(); it != after.end(); ++it) {
        if (it.key().startsWith(QLatin1String("multi#"))) {
            QCOMPARE(it.value().toString(),
                     QStringLiteral("V=%1\n%2 AS=none Ff=4096").arg(firstLine, secondLine));
            saved = true;
        }
    }
    QVERIFY(saved);
    QVERIFY(OutsideTools::qpdfCheck(path));

    // The field's saved drawing, as poppler draws it: the same two lines.
    const int dpi = 144;
    const QImage page = OutsideTools::renderPage(path, 1, dpi);
    QVERIFY(!page.isNull());
    const QRectF place = placeInPage(QStringLiteral("multi"));
    const qreal scale = dpi / 72.0;
    const QRect drawn = QRectF(place.x() * scale, place.y() * scale, place.width() * scale, place.height() * scale)
                            .toRect()
                            .adjusted(4, 4, -4, -4);
    const QList<QPair<int, int>> lines = inkBands(page, drawn);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[1].first > lines[0].second);
    QVERIFY(PdfCheck::pdfText(path).contains(QStringLiteral("second line")));
}

void TestQmlFieldInputRealX::typedValuesStayInView()
{
    const QString path = openCopy(m_form, QStringLiteral("view"), false);
    QVERIFY(!path.isEmpty());
    // The maximised window fits the page's width: well above 200 %.
    QVERIFY2(m_doc->renderScale() > 2.0, qPrintable(QString::number(m_doc->renderScale())));
    const QStringList names{ QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third") };
    const QStringList texts{ QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma") };
    for (int i = 0; i < names.size(); ++i)
        QVERIFY(typeInto(names[i], texts[i]));
    QVERIFY(m_x.click(onScreen(blankSpot())));
    QTRY_VERIFY(!find("formFillEditor"));

    // Every value is drawn at once, and stays drawn while nothing is saved.
    auto allShown = [&] {
        const QImage window = m_window->grabWindow();
        for (const QString &name : names) {
            if (inkBands(window, fieldInWindow(name).adjusted(6, 6, -6, -6)).size() != 1)
                return false;
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(allShown(), 2000);
    for (int look = 0; look < 12; ++look) {
        QTest::qWait(250);
        QVERIFY2(allShown(), qPrintable(QStringLiteral("a typed value left the view after %1 ms").arg(250 * (look + 1))));
    }
    shoot(QStringLiteral("typed-values-in-view"));
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(field(names[i])->value(), texts[i]);

    // Lower on the page, the multi-line field: its two lines are drawn once
    // the typing ends, and stay.
    const QRect view = m_window->contentItem()->mapRectToScene(find("pageView")->boundingRect()).toRect();
    QVERIFY(m_x.wheel(onScreen(view.center()), -5));
    QTRY_VERIFY(view.contains(fieldInWindow(QStringLiteral("multi")).topLeft() + QPoint(0, 120)));
    QVERIFY(RealXWindow::settled([this] { return fieldInWindow(QStringLiteral("multi")); }).isValid());
    QVERIFY(typeInto(QStringLiteral("multi"), QStringLiteral("abc")));
    QVERIFY(m_x.key(QStringLiteral("Return")));
    QVERIFY(m_x.type(QStringLiteral("def")));
    QTRY_COMPARE(field(QStringLiteral("multi"))->value(), QStringLiteral("abc\ndef"));
    QVERIFY(m_x.click(onScreen(at(150, 480))));
    QTRY_VERIFY(!find("formFillEditor"));
    auto linesShown = [this] {
        const QRect box = fieldInWindow(QStringLiteral("multi")).adjusted(6, 6, -6, 0);
        return inkBands(m_window->grabWindow(), QRect(box.topLeft(), QSize(box.width(), 120))).size();
    };
    QTRY_COMPARE_WITH_TIMEOUT(linesShown(), 2, 2000);
    for (int look = 0; look < 12; ++look) {
        QTest::qWait(250);
        QCOMPARE(linesShown(), 2);
    }
    shoot(QStringLiteral("typed-multi-line-in-view"));
}

void TestQmlFieldInputRealX::clickPutsTheCaretWhereItLands()
{
    const QString path = openCopy(m_form, QStringLiteral("caret"));
    QVERIFY(!path.isEmpty());
    const QRect box = fieldInWindow(QStringLiteral("filled"));

    // Right of the text: the caret goes to its end, nothing is selected.
    QVERIFY(m_x.click(onScreen(QPoint(box.right() - 10, box.center().y()))));
    QPointer<QQuickItem> editor;
    QTRY_VERIFY((editor = find("formFillEditor")) && editor->hasActiveFocus());
    QCOMPARE(editor->property("selectedText").toString(), QString());
    QCOMPARE(editor->property("cursorPosition").toInt(), 11);
    QVERIFY(m_x.type(QStringLiteral("!")));
    QTRY_COMPARE(editor->property("text").toString(), QStringLiteral("Hello world!"));
    QVERIFY(m_x.click(onScreen(blankSpot())));
    QTRY_VERIFY(!find("formFillEditor"));

    // At its left edge: the caret goes before the first letter.
    QVERIFY(m_x.click(onScreen(QPoint(box.left() + 4, box.center().y()))));
    QTRY_VERIFY((editor = find("formFillEditor")) && editor->hasActiveFocus());
    QCOMPARE(editor->property("selectedText").toString(), QString());
    QCOMPARE(editor->property("cursorPosition").toInt(), 0);
    QVERIFY(m_x.type(QStringLiteral(">")));
    QTRY_COMPARE(editor->property("text").toString(), QStringLiteral(">Hello world!"));
    QVERIFY(m_x.click(onScreen(blankSpot())));
    QTRY_VERIFY(!find("formFillEditor"));

    QVERIFY(saveWithCtrlS());
    const QJsonObject after = PdfCheck::pikepdf(QString::fromLatin1(kReadFields), path).toObject();
    bool saved = false;
    for (auto it = after.begin(); it != after.end(); ++it) {
        if (it.key().startsWith(QLatin1String("filled#"))) {
            QCOMPARE(it.value().toString(), QStringLiteral("V=>Hello world! AS=none Ff=0"));
            saved = true;
        }
    }
    QVERIFY(saved);
}

QUILLO_REALX_TEST_MAIN(TestQmlFieldInputRealX)

#include "tst_qmlfieldinputrealx.moc"
