#include "quillotest.h"

#include "kydocument.h"
#include "kyformmodel.h"
#include "kysigndata.h"
#include "kysigntype.h"
#include "mainwindowfixture.h"
#include "outsidetools.h"
#include "pdfcheck.h"
#include "realxserver.h"
#include "realxwindow.h"
#include "sanitizerwaits.h"
#include "rv_acroform.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

namespace {

const qreal kPageHeight = 842;
// The fields of the form, in page points from the top left.
const QRectF kDateField(100, 100, 210, 29);
const QRectF kNotesField(100, 200, 160, 90);

// A page with a date field shown as "2025年3月04日" and an empty multi-line,
// centred text field, written by the program's own field writer.
bool writeForm(const QString &path)
{
    const QString blank = path + QStringLiteral(".blank");
    if (!OutsideTools::writeRawPdf(blank, { "<< /Type /Catalog /Pages 2 0 R >>",
                                            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>" }))
        return false;
    PdfCheck::EngineDoc doc(blank);
    if (!doc.isOpen())
        return false;
    const auto rect = [](const QRectF &r) {
        return fz_make_rect(float(r.left()), float(r.top()), float(r.right()), float(r.bottom()));
    };
    const int date = rv_write_text_field(doc.ctx(), doc.doc(), 0, rect(kDateField), "date", "", 0, nullptr, 0, 0, 1,
                                         0x000000, RV_FORMAT_DATE, "yyyy年m月dd日", nullptr, 0, 0x000000);
    const int notes = rv_write_text_field(doc.ctx(), doc.doc(), 0, rect(kNotesField), "notes", "", 0, nullptr, 1, 0,
                                          1, 0x000000, 0, nullptr, nullptr, 1, 0x000000);
    return date > 0 && notes > 0 && doc.save(path);
}

// The values of the fields of the file by name, and the /Rect and /Contents of
// its first free text.
QJsonObject saved(const QString &path)
{
    return PdfCheck::pikepdf(QStringLiteral(
        "import pikepdf,sys,json\npdf=pikepdf.open(sys.argv[1])\nout={}\n"
        "for a in pdf.pages[0].obj.get('/Annots',[]):\n"
        "  if a.get('/Subtype')==pikepdf.Name.Widget: out[str(a.T)]=str(a.get('/V',''))\n"
        "  if a.get('/Subtype')==pikepdf.Name.FreeText: out['freetext']=[float(x) for x in a.Rect]; "
        "out['contents']=str(a.get('/Contents',''))\n"
        "print(json.dumps(out))"), path).toObject();
}

QStringList lines(const QString &program, const QStringList &arguments)
{
    QByteArray out;
    if (QuilloTest::run(program, arguments, &out) != 0)
        return {};
    QStringList result;
    for (const QString &line : QString::fromUtf8(out).split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            result << line.trimmed();
    }
    return result;
}

QStringList popplerLines(const QString &path)
{
    return lines(QStringLiteral("pdftotext"), { path, QStringLiteral("-") });
}

QStringList mupdfLines(const QString &path)
{
    return lines(QStringLiteral("mutool"), { QStringLiteral("draw"), QStringLiteral("-F"), QStringLiteral("txt"),
                                            QStringLiteral("-o"), QStringLiteral("-"), path, QStringLiteral("1") });
}

// The words poppler finds whose box is not within the rectangle (page points
// from the top left).
QStringList wordsOutside(const QString &path, const QRectF &rect)
{
    QByteArray html;
    if (QuilloTest::run(QStringLiteral("pdftotext"), { QStringLiteral("-bbox"), path, QStringLiteral("-") }, &html) != 0)
        return { QStringLiteral("pdftotext failed") };
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QStringList outside;
    for (auto match = word.globalMatch(QString::fromUtf8(html)); match.hasNext();) {
        const auto m = match.next();
        const QRectF box(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                         QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
        if (box.center().y() > rect.top() && box.center().y() < rect.bottom()
            && (box.left() < rect.left() - 0.5 || box.right() > rect.right() + 0.5))
            outside << QStringLiteral("%1 at %2..%3").arg(m.captured(5)).arg(box.left()).arg(box.right());
    }
    return outside;
}

QString withoutSpaces(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("\\s")));
}

} // namespace

// What other readers show of what was typed in the window, on a desktop: the
// main window maximised by the window manager of a real X server, its mouse
// and keyboard. A date typed into a date field, a long text into a multi-line
// centred field and a free text typed with the 文本框 tool, then Ctrl+S: the
// saved file's drawings, drawn by poppler and by the engine's own tool, show
// the date as the window formats it, the text wrapped inside its field and
// the free text on the one line the window showed.
class TestQmlSavedAppearanceRealX : public MainWindowFixture
{
    Q_OBJECT

public:
    explicit TestQmlSavedAppearanceRealX(const RealXServer &x) : m_x(x) {}

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void typedFieldsAreDrawnAsShown();
    void aTypedFreeTextStaysOnOneLine();

private:
    QPoint onScreen(const QPoint &windowPoint) const { return m_window->mapToGlobal(windowPoint); }
    QPoint onScreen(const QRectF &pageRect) const
    {
        return onScreen(at(pageRect.center().x(), pageRect.center().y()));
    }
    // Types the text a character at a time, each until shown() ends with it.
    bool typeEach(const QString &text, const std::function<QString()> &shown);
    // Clicks into the field, types the text and clicks away on the page.
    bool typeInto(const QRectF &field, const QString &text);

    const RealXServer &m_x;
    QTemporaryDir m_dir;
};

void TestQmlSavedAppearanceRealX::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    startMainWindow();
    QVERIFY(RealXWindow::maximise(m_x, m_window));
}

void TestQmlSavedAppearanceRealX::cleanup()
{
    closeTabs();
}

void TestQmlSavedAppearanceRealX::cleanupTestCase()
{
    stopMainWindow();
}

bool TestQmlSavedAppearanceRealX::typeEach(const QString &text, const std::function<QString()> &shown)
{
    return RealXWindow::typeEach(m_x, text, shown);
}

bool TestQmlSavedAppearanceRealX::typeInto(const QRectF &field, const QString &text)
{
    if (!m_x.click(onScreen(field)))
        return false;
    QPointer<QQuickItem> editor;
    if (!QTest::qWaitFor([&] {
            for (QQuickItem *item : findAll("formFillEditor")) {
                if (item->hasActiveFocus())
                    editor = item;
            }
            return editor != nullptr;
        }, 10000)) {
        qWarning() << "the field took no focus";
        return false;
    }
    if (!typeEach(text, [&] { return editor ? editor->property("text").toString() : QString(); }))
        return false;
    // A click on an empty spot of the page ends the typing.
    if (!m_x.click(onScreen(at(450, 160)))
        || !QTest::qWaitFor([&] { return !editor || !editor->hasActiveFocus(); }, 10000)) {
        qWarning() << "the field kept the focus";
        shoot(QStringLiteral("saved-appearance-focus-kept"));
        return false;
    }
    return true;
}

void TestQmlSavedAppearanceRealX::typedFieldsAreDrawnAsShown()
{
    const QString path = m_dir.filePath(QStringLiteral("form.pdf"));
    QVERIFY(writeForm(path));
    QVERIFY(open(path));
    QVERIFY(RealXWindow::settled([&] { return QRect(onScreen(kDateField), QSize(1, 1)); }).isValid());

    const QString shown = QStringLiteral("2025年3月04日");
    QVERIFY(typeInto(kDateField, QStringLiteral("2025-03-04")));
    KyFormModel *date = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((date = [&]() -> KyFormModel * {
        for (QObject *object : m_doc->getFormDataWithPage(0)) {
            auto *form = qobject_cast<KyFormModel *>(object);
            if (form && form->fieldName() == QLatin1String("date"))
                return form;
        }
        return nullptr;
    }()) && date->formatValue() == shown, 10000);

    const QString notes = QStringLiteral("本合同自双方签字盖章之日起生效，Party A and Party B shall keep the terms "
                                         "confidential 双方应对本合同内容保密");
    QVERIFY(typeInto(kNotesField, notes));
    shoot(QStringLiteral("saved-appearance-typed"));

    QVERIFY(m_x.key(QStringLiteral("ctrl+s")));
    QTRY_VERIFY_WITH_TIMEOUT(saved(path).value(QStringLiteral("notes")).toString() == notes, 30000);
    QCOMPARE(saved(path).value(QStringLiteral("date")).toString(), shown);
    QVERIFY(OutsideTools::qpdfCheck(path));

    // Both readers show the date as the window does ...
    QVERIFY2(popplerLines(path).contains(shown), qPrintable(popplerLines(path).join('|')));
    QVERIFY2(mupdfLines(path).contains(shown), qPrintable(mupdfLines(path).join('|')));
    // ... and the whole text wrapped inside its field.
    const QStringList outside = wordsOutside(path, kNotesField);
    QVERIFY2(outside.isEmpty(), qPrintable(outside.join(", ")));
    QVERIFY(withoutSpaces(popplerLines(path).join(QString())).contains(withoutSpaces(notes)));
    QVERIFY(withoutSpaces(mupdfLines(path).join(QString())).contains(withoutSpaces(notes)));

    // Read again, the window shows the same date.
    closeTabs();
    QVERIFY(open(path));
    QTRY_VERIFY_WITH_TIMEOUT([&] {
        for (QObject *object : m_doc->getFormDataWithPage(0)) {
            auto *form = qobject_cast<KyFormModel *>(object);
            if (form && form->fieldName() == QLatin1String("date"))
                return form->formatValue() == shown;
        }
        return false;
    }(), 10000);
}

void TestQmlSavedAppearanceRealX::aTypedFreeTextStaysOnOneLine()
{
    const QString path = m_dir.filePath(QStringLiteral("free-text.pdf"));
    QVERIFY(OutsideTools::writeRawPdf(path, { "<< /Type /Catalog /Pages 2 0 R >>",
                                              "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>" }));
    QVERIFY(open(path));
    QVERIFY(RealXWindow::click(m_x, find("annotBtn")));
    QTRY_VERIFY(find("freeTextTool"));
    QVERIFY(RealXWindow::click(m_x, find("freeTextTool")));
    QTRY_COMPARE(m_doc->readerType(), KySignType::AnnotFreeText);
    QVERIFY(RealXWindow::settled([&] { return QRect(onScreen(at(200, 200)), QSize(1, 1)); }).isValid());
    QVERIFY(m_x.click(onScreen(at(200, 200))));
    KySignData *freeText = nullptr;
    QTRY_VERIFY(!m_doc->getSignDataWithPage(0).isEmpty()
                && (freeText = qobject_cast<KySignData *>(m_doc->getSignDataWithPage(0).constLast())));
    QPointer<QQuickItem> box;
    QTRY_VERIFY((box = find("KyFreeTextInput")) && box->property("editing").toBool());
    const QString text = QStringLiteral("同意 OK 张");
    QVERIFY(typeEach(text, [&] { return freeText->content(); }));
    QVERIFY(m_x.click(onScreen(at(450, 160))));
    QTRY_VERIFY(!box || !box->property("editing").toBool());
    shoot(QStringLiteral("saved-appearance-free-text"));

    QVERIFY(m_x.key(QStringLiteral("ctrl+s")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_doc->haveSignData(), 30000);
    QCOMPARE(saved(path).value(QStringLiteral("contents")).toString(), text);
    QVERIFY(OutsideTools::qpdfCheck(path));
    QCOMPARE(popplerLines(path), QStringList{ text });
    QCOMPARE(mupdfLines(path), QStringList{ text });
    const QJsonArray rect = saved(path).value(QStringLiteral("freetext")).toArray();
    QCOMPARE(rect.size(), 4);
    const QRectF inPage(QPointF(rect[0].toDouble(), kPageHeight - rect[3].toDouble()),
                        QPointF(rect[2].toDouble(), kPageHeight - rect[1].toDouble()));
    const QStringList outside = wordsOutside(path, inPage);
    QVERIFY2(outside.isEmpty(), qPrintable(outside.join(", ")));
}

QUILLO_REALX_TEST_MAIN(TestQmlSavedAppearanceRealX)
#include "tst_qmlsavedappearancerealx.moc"
