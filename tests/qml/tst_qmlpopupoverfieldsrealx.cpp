#include "quillotest.h"

#include "annotdump.h"
#include "kydocument.h"
#include "kysigntype.h"
#include "mainwindowfixture.h"
#include "outsidetools.h"
#include "pdfcheck.h"
#include "pyhelpers.h"
#include "realxserver.h"
#include "realxwindow.h"
#include "signedfixture.h"
#include "signedpdf.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

// A note's pop-up over the form fields of its page, on a desktop: the main
// window maximised by the window manager of a real X server, the mouse and
// the keyboard of that server. The ReportLab form (with a signature field
// added, and signed for the last rows), the whole page in the window, the
// note put where its pop-up's content box or its reply box lies over a field
// of each kind; a click into each box, the texts typed there, 发布, a click
// away and Ctrl+S. The boxes take the clicks and the keys: the note's text
// and its reply are saved, and every field keeps its value (pikepdf); the
// signed file's signature stays valid (pdfsig). A text box typed over a
// field keeps its clicks and keys in the same way, and the note and text
// tools put their objects on a field clicked.
class TestQmlPopUpOverFieldsRealX : public MainWindowFixture
{
    Q_OBJECT

public:
    explicit TestQmlPopUpOverFieldsRealX(const RealXServer &x) : m_x(x) {}

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void popUpTakesItsClicksAndKeys_data();
    void popUpTakesItsClicksAndKeys();
    void textBoxTypedOverAFieldTakesItsClicksAndKeys();
    void toolClickOnAFieldPutsItsObjectThere_data();
    void toolClickOnAFieldPutsItsObjectThere();

private:
    QRect settledPage();
    QPoint onScreen(const QPoint &windowPoint) const { return m_window->mapToGlobal(windowPoint); }
    // Opens a copy of the file with the whole page in the window and the
    // note tool (or 编辑 › 添加文本) on; the copy's path, or empty.
    QString openWithTool(const QString &source, const QString &name, KySignType::ReaderState tool);
    // Where the middle of the content box and of the reply box lie from the
    // point a note is put on, in page points, at the zoom the rows use.
    bool measurePopUp(QString *error);

    const RealXServer &m_x;
    QTemporaryDir m_dir;
    QString m_form;       // the ReportLab form with a signature field
    QString m_signedForm; // the same, its signature field signed
    QPointF m_contentFromSpot;
    QPointF m_replyFromSpot;
    int m_serial = 0;
};

namespace {

// The fields' widgets on page 1 as pikepdf reads them: name, value (a
// signature's by the bytes it covers) and appearance state, one line each,
// in file order.
const char kReadFields[] = R"PY(
import json, sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
)PY" QUILLO_PY_INHERITED R"PY(
def shown(value):
    if value is None:
        return 'none'
    if isinstance(value, pikepdf.Dictionary):
        return 'signed over %s' % [int(v) for v in value.get('/ByteRange', [])]
    return str(value)
out = []
for a in pdf.pages[0].obj.get('/Annots', []):
    if str(a.get('/Subtype', '')) != '/Widget':
        continue
    out.append('%s V=%s AS=%s' % (inherited(a, '/T'), shown(inherited(a, '/V')), str(a.get('/AS', 'none'))))
print(json.dumps(out))
)PY";

// Adds an unsigned signature field over the form's "Signature:" box and
// prints its object number in the file written.
const char kAddSignatureField[] = R"PY(
import json, sys, pikepdf
pdf = pikepdf.open(sys.argv[1], allow_overwriting_input=True)
page = pdf.pages[0].obj
field = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Widget,
                                             FT=pikepdf.Name.Sig, T=pikepdf.String('signature'),
                                             Rect=[160, 332, 360, 410], F=4, P=page))
page.Annots.append(field)
pdf.Root.AcroForm.Fields.append(field)
pdf.save(sys.argv[1])
pdf = pikepdf.open(sys.argv[1])
print(json.dumps([a.objgen[0] for a in pdf.pages[0].Annots if str(a.get('/FT', '')) == '/Sig']))
)PY";

// The middle of each field of the form in page points from the page's top
// left corner (the page is 841.89 points tall).
QPointF fieldMiddle(const QString &kind)
{
    const qreal h = 841.8898;
    if (kind == QLatin1String("text"))
        return QPointF(285, h - 732);
    if (kind == QLatin1String("check box"))
        return QPointF(169, h - 685);
    if (kind == QLatin1String("radio"))
        return QPointF(169, h - 645);
    if (kind == QLatin1String("list"))
        return QPointF(235, h - 560);
    if (kind == QLatin1String("combo"))
        return QPointF(210, h - 482);
    return QPointF(260, h - 371); // the signature field
}

} // namespace

void TestQmlPopUpOverFieldsRealX::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));

    // The form with a signature field, and a signed copy of it whose other
    // fields stay open to filling.
    m_form = m_dir.filePath(QStringLiteral("form.pdf"));
    QVERIFY(QFile::copy(QStringLiteral(QUILLO_TEST_FIXTURES "/reportlab-form.pdf"), m_form));
    QFile::setPermissions(m_form, QFile::ReadOwner | QFile::WriteOwner);
    const int signatureField = PdfCheck::pikepdf(QString::fromLatin1(kAddSignatureField), m_form).toArray().at(0).toInt();
    QVERIFY(signatureField > 0);
    QString error;
    m_signedForm = m_dir.filePath(QStringLiteral("signed-form.pdf"));
    QVERIFY2(SignedFixture::signWithTestIdentity(m_dir.path(), m_form, m_signedForm, { signatureField }, &error),
             qPrintable(error));
    QVERIFY(SignedPdf::pdfsig(m_signedForm).contains("Signature is Valid"));

    startMainWindow();
    QVERIFY(RealXWindow::maximise(m_x, m_window));
    QVERIFY2(measurePopUp(&error), qPrintable(error));
}

void TestQmlPopUpOverFieldsRealX::cleanup()
{
    closeTabs();
}

void TestQmlPopUpOverFieldsRealX::cleanupTestCase()
{
    stopMainWindow();
}

QRect TestQmlPopUpOverFieldsRealX::settledPage()
{
    return RealXWindow::settled([this] {
        QQuickItem *page = find("pageRow0");
        return page ? page->mapRectToScene(page->boundingRect()).toRect().translated(onScreen(QPoint())) : QRect();
    });
}

QString TestQmlPopUpOverFieldsRealX::openWithTool(const QString &source, const QString &name, KySignType::ReaderState tool)
{
    const QString path = m_dir.filePath(QStringLiteral("%1-%2.pdf").arg(name).arg(++m_serial));
    if (!QFile::copy(source, path) || !open(path))
        return QString();
    QQuickItem *view = find("pageView");
    if (!view || !m_x.click(onScreen(view->mapToScene(QPointF(8, view->height() / 2)).toPoint()))
        || !m_x.key(QStringLiteral("ctrl+0")))
        return QString();
    const bool chosen = tool == KySignType::Annoting
        ? RealXWindow::click(m_x, find("annotToolBtn"))
        : RealXWindow::clickMenuEntry(m_x, m_window, QStringLiteral("编辑"), QStringLiteral("添加文本"));
    if (!chosen || !QTest::qWaitFor([this, tool] { return m_doc->readerType() == tool; }, 5000))
        return QString();
    return settledPage().isValid() ? path : QString();
}

bool TestQmlPopUpOverFieldsRealX::measurePopUp(QString *error)
{
    // A note put on the blank lower part of the page; its pop-up lies beside it.
    if (openWithTool(m_form, QStringLiteral("measure"), KySignType::Annoting).isEmpty()) {
        *error = QStringLiteral("the form did not open with the note tool on");
        return false;
    }
    const QPointF spot(60, 620);
    if (!m_x.click(onScreen(at(spot.x(), spot.y())))) {
        *error = QStringLiteral("no click");
        return false;
    }
    QPointer<QQuickItem> content;
    if (!QTest::qWaitFor([&] { return (content = find("annotContent")) && content->hasActiveFocus(); }, 5000)) {
        *error = QStringLiteral("no pop-up came up for the note");
        return false;
    }
    if (!settledPage().isValid()) {
        *error = QStringLiteral("the page did not settle");
        return false;
    }
    QQuickItem *reply = find("replyField");
    if (!content || !reply) {
        *error = QStringLiteral("the pop-up has no reply box");
        return false;
    }
    const QPoint spotNow = at(spot.x(), spot.y());
    const qreal scale = m_doc->renderScale();
    m_contentFromSpot = QPointF(centre(content) - spotNow) / scale;
    m_replyFromSpot = QPointF(centre(reply) - spotNow) / scale;
    closeTabs();
    return true;
}

void TestQmlPopUpOverFieldsRealX::popUpTakesItsClicksAndKeys_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("replyOver");
    QTest::addColumn<bool>("signedFile");
    for (const char *kind : { "text", "check box", "radio", "combo", "list", "signature" }) {
        QTest::addRow("content box over the %s field", kind) << QString::fromLatin1(kind) << false << false;
        QTest::addRow("reply box over the %s field", kind) << QString::fromLatin1(kind) << true << false;
    }
    QTest::newRow("signed file, content box over the text field") << "text" << false << true;
    QTest::newRow("signed file, reply box over the check box") << "check box" << true << true;
}

void TestQmlPopUpOverFieldsRealX::popUpTakesItsClicksAndKeys()
{
    QFETCH(QString, kind);
    QFETCH(bool, replyOver);
    QFETCH(bool, signedFile);
    const QString source = signedFile ? m_signedForm : m_form;
    const QJsonValue fieldsBefore = PdfCheck::pikepdf(QString::fromLatin1(kReadFields), source);
    QVERIFY(fieldsBefore.toArray().size() >= 8);
    const QString path = openWithTool(source, kind.left(5), KySignType::Annoting);
    QVERIFY(!path.isEmpty());

    // The note goes where the chosen box of its pop-up lies over the middle of the field.
    const QPointF spot = fieldMiddle(kind) - (replyOver ? m_replyFromSpot : m_contentFromSpot);
    const QPoint placed = onScreen(at(spot.x(), spot.y()));
    QVERIFY(m_x.click(placed));
    QPointer<QQuickItem> content;
    QTRY_VERIFY((content = find("annotContent")) && content->hasActiveFocus());
    QCOMPARE(m_doc->readerType(), KySignType::Normal);
    QVERIFY(settledPage().isValid());
    const QPointer<QQuickItem> thread = find("replyThread");
    QPointer<QQuickItem> replyField = find("replyField");
    QVERIFY(thread && replyField);
    QQuickItem *over = replyOver ? replyField.data() : content.data();
    const QPoint field = at(fieldMiddle(kind).x(), fieldMiddle(kind).y());
    QVERIFY2((centre(over) - field).manhattanLength() <= 6,
             qPrintable(QStringLiteral("the box lies at (%1, %2), the field's middle at (%3, %4)")
                            .arg(centre(over).x()).arg(centre(over).y()).arg(field.x()).arg(field.y())));

    // The content box has the keys as the note is put: a click into the
    // reply box first, so that the click into the content box must bring
    // them back.
    QVERIFY(m_x.click(onScreen(centre(replyField))));
    QTest::qWait(200);
    QVERIFY2(replyField && replyField->hasActiveFocus(), "the first click into the reply box went elsewhere");
    QVERIFY(m_x.click(onScreen(centre(content))));
    QTest::qWait(200);
    QVERIFY2(content && content->hasActiveFocus(), "the click into the content box went elsewhere");
    const QString text = QStringLiteral("OverlapTest ") + kind;
    QVERIFY(m_x.type(text));
    QTRY_COMPARE(content->property("text").toString(), text);

    QVERIFY(m_x.click(onScreen(centre(replyField))));
    QTest::qWait(200);
    QVERIFY2(replyField && replyField->hasActiveFocus(), "the click into the reply box went elsewhere");
    QVERIFY(m_x.type(QStringLiteral("a reply")));
    QTRY_COMPARE(replyField->property("text").toString(), QStringLiteral("a reply"));
    QCOMPARE(content->property("text").toString(), text);
    shoot(QStringLiteral("popup-over-%1-%2").arg(kind, replyOver ? QStringLiteral("reply") : QStringLiteral("content"))
              .replace(QLatin1Char(' '), QLatin1Char('-')));

    const QPointer<QQuickItem> publish = find("publishReply");
    QVERIFY(publish && publish->isEnabled());
    QVERIFY(m_x.click(onScreen(centre(publish))));
    QTRY_COMPARE(findAll("reply").size(), 1);
    QVERIFY(find("replyThread") == thread);

    // A click away on the page's blank lower part, then Ctrl+S.
    QVERIFY(m_x.click(onScreen(at(60, 780))));
    QTRY_VERIFY(!find("replyThread"));
    QVERIFY(m_x.key(QStringLiteral("ctrl+s")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_doc->haveSignData(), 15000);

    // Every field as it was; the note with its text and its reply.
    QCOMPARE(PdfCheck::pikepdf(QString::fromLatin1(kReadFields), path), fieldsBefore);
    QStringList wanted{ text + QStringLiteral(" | -"), QStringLiteral("a reply | ") + text };
    wanted.sort();
    QCOMPARE(AnnotDump::noteThreads(path), wanted);
    QVERIFY(OutsideTools::qpdfCheck(path));
    if (signedFile)
        QVERIFY(SignedPdf::pdfsig(path).contains("Signature is Valid"));
}

// A text box typed beside the Name field grows across it as it is typed; a
// click into its part over the field, End and more text: the text box keeps
// the keys, and the field stays empty.
void TestQmlPopUpOverFieldsRealX::textBoxTypedOverAFieldTakesItsClicksAndKeys()
{
    const QJsonValue fieldsBefore = PdfCheck::pikepdf(QString::fromLatin1(kReadFields), m_form);
    QVERIFY(fieldsBefore.toArray().size() >= 8);
    const QString path = openWithTool(m_form, QStringLiteral("textbox"), KySignType::EditText);
    QVERIFY(!path.isEmpty());
    QVERIFY(m_x.click(onScreen(at(115, fieldMiddle(QStringLiteral("text")).y() - 6))));
    QPointer<QQuickItem> box;
    QTRY_VERIFY((box = find("KyTextInput")) && box->property("editing").toBool());
    const QString first = QStringLiteral("Typed across the Name field");
    QVERIFY(m_x.type(first));
    const QPointer<QQuickItem> editor = box->property("field").value<QQuickItem *>();
    QVERIFY(editor);
    QTRY_COMPARE(editor->property("text").toString(), first);

    // Near the box's right end, over the field.
    const QPoint inBox = box->mapToScene(QPointF(box->width() - 8, box->height() / 2)).toPoint();
    const QPoint fieldLeft = at(160, fieldMiddle(QStringLiteral("text")).y());
    QVERIFY2(inBox.x() > fieldLeft.x() + 8, "the text box did not grow over the field");
    QVERIFY(m_x.click(onScreen(inBox)));
    QTest::qWait(200);
    QVERIFY2(editor && editor->hasActiveFocus(), "the click into the text box went elsewhere");
    QVERIFY(m_x.key(QStringLiteral("End")));
    QVERIFY(m_x.type(QStringLiteral(" and more")));
    QTRY_COMPARE(editor->property("text").toString(), first + QStringLiteral(" and more"));

    QVERIFY(m_x.click(onScreen(at(60, 780))));
    QTRY_VERIFY((box = find("KyTextInput")) && !box->property("editing").toBool());
    QVERIFY(m_x.key(QStringLiteral("ctrl+s")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_doc->haveSignData(), 15000);
    QCOMPARE(PdfCheck::pikepdf(QString::fromLatin1(kReadFields), path), fieldsBefore);
    QVERIFY(PdfCheck::pdfText(path).simplified().contains(first + QStringLiteral(" and more")));
    QVERIFY(OutsideTools::qpdfCheck(path));
}

// The note tool or 编辑 › 添加文本 chosen, a click on a field puts the note or
// the text box there, and what is typed goes into it; the field keeps its value.
void TestQmlPopUpOverFieldsRealX::toolClickOnAFieldPutsItsObjectThere_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("note");
    for (const char *kind : { "text", "check box", "list" }) {
        QTest::addRow("a note on the %s field", kind) << QString::fromLatin1(kind) << true;
        QTest::addRow("a text box on the %s field", kind) << QString::fromLatin1(kind) << false;
    }
}

void TestQmlPopUpOverFieldsRealX::toolClickOnAFieldPutsItsObjectThere()
{
    QFETCH(QString, kind);
    QFETCH(bool, note);
    const QJsonValue fieldsBefore = PdfCheck::pikepdf(QString::fromLatin1(kReadFields), m_form);
    QVERIFY(fieldsBefore.toArray().size() >= 8);
    const QString path = openWithTool(m_form, QStringLiteral("tool"), note ? KySignType::Annoting : KySignType::EditText);
    QVERIFY(!path.isEmpty());
    QVERIFY(m_x.click(onScreen(at(fieldMiddle(kind).x(), fieldMiddle(kind).y()))));
    const QString text = QStringLiteral("On the ") + kind;
    if (note) {
        QPointer<QQuickItem> content;
        QTRY_VERIFY((content = find("annotContent")) && content->hasActiveFocus());
        QVERIFY(m_x.type(text));
        QTRY_COMPARE(content->property("text").toString(), text);
    } else {
        QPointer<QQuickItem> box;
        QTRY_VERIFY((box = find("KyTextInput")) && box->property("editing").toBool());
        QVERIFY(m_x.type(text));
        QTRY_COMPARE(box->property("field").value<QQuickItem *>()->property("text").toString(), text);
    }
    QCOMPARE(m_doc->readerType(), KySignType::Normal);

    QVERIFY(m_x.click(onScreen(at(60, 780))));
    QTRY_VERIFY(!find("replyThread") && !(find("KyTextInput") && find("KyTextInput")->property("editing").toBool()));
    QVERIFY(m_x.key(QStringLiteral("ctrl+s")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_doc->haveSignData(), 15000);
    QCOMPARE(PdfCheck::pikepdf(QString::fromLatin1(kReadFields), path), fieldsBefore);
    if (note) {
        QCOMPARE(AnnotDump::noteThreads(path), QStringList{ text + QStringLiteral(" | -") });
        const QJsonArray rect = AnnotDump::ofSubtype(AnnotDump::annotations(path), QStringLiteral("Text"))
                                    .first().toObject().value("rect").toArray();
        const QPointF middle(fieldMiddle(kind).x(), 841.8898 - fieldMiddle(kind).y());
        QVERIFY(rect.size() == 4 && rect.at(0).toDouble() <= middle.x() && middle.x() <= rect.at(2).toDouble()
                && rect.at(1).toDouble() <= middle.y() && middle.y() <= rect.at(3).toDouble());
    } else {
        QVERIFY(PdfCheck::pdfText(path).simplified().contains(text));
    }
    QVERIFY(OutsideTools::qpdfCheck(path));
}

QUILLO_REALX_TEST_MAIN(TestQmlPopUpOverFieldsRealX)

#include "tst_qmlpopupoverfieldsrealx.moc"
