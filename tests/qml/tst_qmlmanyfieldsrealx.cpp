#include "quillotest.h"

#include "eventloopwatch.h"
#include "kydocument.h"
#include "kyformmodel.h"
#include "mainwindowfixture.h"
#include "outsidetools.h"
#include "pdfcheck.h"
#include "realxserver.h"
#include "realxwindow.h"
#include "runfixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUuid>

// A long form in the main window on a real X server: 400 pages of ten text
// fields each, without appearances of their own (as TeX writes them, the
// engine makes them as each page is read). The window answers from the open
// until every field is read, knows every field of the file, and a field on
// the last page takes the mouse and the keys and is saved with Ctrl+S.
class TestQmlManyFieldsRealX : public MainWindowFixture
{
    Q_OBJECT

public:
    explicit TestQmlManyFieldsRealX(const RealXServer &x) : m_x(x) {}

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void longFormOpensWithTheWindowAnswering();

private:
    QPoint onScreen(const QPoint &windowPoint) const { return m_window->mapToGlobal(windowPoint); }
    // How many fields the document's pages hold.
    int fieldsKnown() const;
    KyFormModel *field(int page, const QString &name) const;

    const RealXServer &m_x;
    QTemporaryDir m_dir;
    QString m_form;
};

namespace {

constexpr int kPages = 400;
constexpr int kFieldsPerPage = 10;
constexpr qint64 kLimitMs = 180000 * QuilloTest::kSanitizerSlowdown;

// argv[1]: the form to write. Field i (from 0) of page p (from 1) is named
// "p<p>_f<i+1>", its box at x 60 + 260 * (i % 2), y 700 - 60 * (i / 2)
// (from the bottom), 220 x 24; every third field holds a value.
const char kMakeForm[] = R"PY(
import sys, pikepdf
from pikepdf import Name, Dictionary, Array, String
pages, per = int(sys.argv[2]), int(sys.argv[3])
pdf = pikepdf.new()
helv = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica,
                                    Encoding=Name.WinAnsiEncoding))
fields = Array()
for p in range(pages):
    content = pdf.make_stream(b"BT /Helv 18 Tf 60 780 Td (Page %d) Tj ET" % (p + 1))
    page = pdf.make_indirect(Dictionary(Type=Name.Page, MediaBox=[0, 0, 595, 842], Contents=content,
                                        Resources=Dictionary(Font=Dictionary(Helv=helv))))
    annots = Array()
    for i in range(per):
        x, y = 60 + (i % 2) * 260, 700 - (i // 2) * 60
        w = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Widget, FT=Name.Tx,
                                         T=String("p%d_f%d" % (p + 1, i + 1)), Rect=[x, y, x + 220, y + 24],
                                         F=4, DA=String("/Helv 10 Tf 0 g"), P=page,
                                         MK=Dictionary(BC=[0, 0, 0.6], BG=[0.95, 0.95, 1])))
        if i % 3 == 0:
            w.V = String("value %d.%d" % (p + 1, i + 1))
        annots.append(w)
        fields.append(w)
    page.Annots = annots
    pdf.pages.append(pikepdf.Page(page))
pdf.Root.AcroForm = Dictionary(Fields=fields, DA=String("/Helv 10 Tf 0 g"),
                               DR=Dictionary(Font=Dictionary(Helv=helv)))
pdf.save(sys.argv[1])
)PY";

// The number of widgets of the file and the value of one field, as pikepdf
// reads them.
const char kReadFields[] = R"PY(
import json, sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
widgets = 0
values = {}
for page in pdf.pages:
    for a in page.obj.get('/Annots', []):
        if str(a.get('/Subtype', '')) != '/Widget':
            continue
        widgets += 1
        name = str(a.get('/T', ''))
        if name in ('p%d_f1' % len(pdf.pages), 'p%d_f2' % len(pdf.pages), 'p1_f1', 'p1_f2'):
            values[name] = str(a.get('/V', ''))
print(json.dumps({'widgets': widgets, 'fields': len(pdf.Root.AcroForm.Fields), 'values': values}))
)PY";

bool makeForm(const QString &path)
{
    const QString script = QDir::temp().filePath(QStringLiteral("quillo-many-fields-%1.py")
                                                     .arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly) || file.write(kMakeForm) < 0)
        return false;
    file.close();
    const int result = QuilloTest::run(QStringLiteral("/usr/bin/python3"),
                                       { script, path, QString::number(kPages), QString::number(kFieldsPerPage) },
                                       nullptr, nullptr, 600000);
    QFile::remove(script);
    return result == 0 && QFile::exists(path);
}

} // namespace

void TestQmlManyFieldsRealX::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    m_form = m_dir.filePath(QStringLiteral("long form.pdf"));
    QVERIFY(RunFixtures::copyOf(QStringLiteral("text-fields-%1x%2.pdf").arg(kPages).arg(kFieldsPerPage), makeForm,
                                m_form));
    QFile::setPermissions(m_form, QFile::ReadOwner | QFile::WriteOwner);
    startMainWindow();
    QVERIFY(RealXWindow::maximise(m_x, m_window));
}

void TestQmlManyFieldsRealX::cleanup()
{
    closeTabs();
}

void TestQmlManyFieldsRealX::cleanupTestCase()
{
    stopMainWindow();
}

int TestQmlManyFieldsRealX::fieldsKnown() const
{
    int count = 0;
    for (int page = 0; page < m_doc->getPageCount(); ++page)
        count += int(m_doc->getFormDataWithPage(page).size());
    return count;
}

KyFormModel *TestQmlManyFieldsRealX::field(int page, const QString &name) const
{
    for (QObject *object : m_doc->getFormDataWithPage(page)) {
        auto *form = qobject_cast<KyFormModel *>(object);
        if (form && form->fieldName() == name)
            return form;
    }
    return nullptr;
}

void TestQmlManyFieldsRealX::longFormOpensWithTheWindowAnswering()
{
    const QJsonObject before = PdfCheck::pikepdf(QString::fromLatin1(kReadFields), m_form).toObject();
    QCOMPARE(before.value(QStringLiteral("widgets")).toInt(), kPages * kFieldsPerPage);

    EventLoopWatch::resetPeakMemory();
    EventLoopWatch watch;
    watch.setPhase(QStringLiteral("the opening of a form of 4,000 fields"));
    watch.watchForPage(m_form, 0, QStringLiteral("the reading of the fields after page 1 shows"));
    QVERIFY(open(m_form));
    QVERIFY(QTest::qWaitFor([&] { return !m_doc->surveyPending() && !m_doc->loadingForms(); }, kLimitMs));
    EventLoopWatch::settle();
    qInfo() << "opening:" << watch.verdict() << "peak" << EventLoopWatch::peakMemoryKb() / 1024 << "MB";
    QVERIFY(watch.pageDrawn());
    QVERIFY2(watch.keptFree(), qPrintable(watch.verdict()));
    QCOMPARE(fieldsKnown(), before.value(QStringLiteral("widgets")).toInt());

    // End: the last page in view, its second field (empty) clicked and typed into.
    const int last = kPages - 1;
    QQuickItem *view = find("pageView");
    QVERIFY(view);
    QVERIFY(m_x.click(onScreen(view->mapToScene(QPointF(8, view->height() / 2)).toPoint())));
    QVERIFY(m_x.key(QStringLiteral("End")));
    QTRY_COMPARE_WITH_TIMEOUT(m_doc->currentPage(), last, kLimitMs);
    // The field's box, from the page's top: x 320 to 540, y 842 - 724 to 842 - 700.
    const QPoint middle = RealXWindow::settled([&] {
        const QPoint point = atPage(last, 430, 130);
        return QRect(point, QSize(1, 1));
    }).topLeft();
    QVERIFY(QRect(QPoint(0, 0), m_window->size()).contains(middle));
    KyFormModel *form = field(last, QStringLiteral("p%1_f2").arg(kPages));
    QVERIFY(form);
    QCOMPARE(form->value(), QString());
    QVERIFY(m_x.click(onScreen(middle)));
    QPointer<QQuickItem> editor;
    QTRY_VERIFY_WITH_TIMEOUT((editor = find("formFillEditor")) && editor->hasActiveFocus(), kLimitMs);
    const QString typed = QStringLiteral("typed on the last page");
    QVERIFY(RealXWindow::typeEach(m_x, typed, [&] { return editor ? editor->property("text").toString() : QString(); }));
    QTRY_COMPARE_WITH_TIMEOUT(editor->property("text").toString(), typed, kLimitMs);
    // A click on the page's blank top ends the typing.
    QVERIFY(m_x.click(onScreen(atPage(last, 450, 50))));
    QTRY_VERIFY_WITH_TIMEOUT(!find("formFillEditor"), kLimitMs);
    QCOMPARE(form->value(), typed);
    shoot(QStringLiteral("many-fields-last-page-typed"));

    QVERIFY(m_x.key(QStringLiteral("ctrl+s")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_doc->haveSignData(), kLimitMs);
    QVERIFY(OutsideTools::qpdfCheck(m_form));
    const QJsonObject after = PdfCheck::pikepdf(QString::fromLatin1(kReadFields), m_form).toObject();
    QCOMPARE(after.value(QStringLiteral("widgets")).toInt(), kPages * kFieldsPerPage);
    QCOMPARE(after.value(QStringLiteral("fields")).toInt(), kPages * kFieldsPerPage);
    const QJsonObject values = after.value(QStringLiteral("values")).toObject();
    QCOMPARE(values.value(QStringLiteral("p%1_f2").arg(kPages)).toString(), typed);
    // The others as they were.
    QCOMPARE(values.value(QStringLiteral("p%1_f1").arg(kPages)).toString(), QStringLiteral("value %1.1").arg(kPages));
    QCOMPARE(values.value(QStringLiteral("p1_f1")).toString(), QStringLiteral("value 1.1"));
    QCOMPARE(values.value(QStringLiteral("p1_f2")).toString(), QString());
    // Read again after the save, the document still knows every field.
    QTRY_VERIFY_WITH_TIMEOUT(!m_doc->loadingForms(), kLimitMs);
    QCOMPARE(fieldsKnown(), kPages * kFieldsPerPage);
}

QUILLO_REALX_TEST_MAIN(TestQmlManyFieldsRealX)
#include "tst_qmlmanyfieldsrealx.moc"
