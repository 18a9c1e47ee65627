#include "quillotest.h"
#include "mainwindowtab.h"

#include "annotdump.h"
#include "kydocument.h"
#include "kymupdfmanager.h"
#include "kysigndata.h"
#include "mainwindowfixture.h"
#include "modalrecorder.h"
#include "outsidetools.h"
#include "pdfcheck.h"
#include "quickitems.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// A square with a note, an ink drawing and a line, as another program writes them.
const char kAnnotate[] = R"PY(
import sys, pikepdf
from pikepdf import Name, Array, Dictionary, String
pdf = pikepdf.open(sys.argv[1], allow_overwriting_input=True)
page = pdf.pages[0]
def annot(**kw):
    return pdf.make_indirect(Dictionary(Type=Name.Annot, **kw))
page.obj.Annots = Array([
    annot(Subtype=Name.Square, Rect=[100, 500, 260, 620], C=[1, 0, 0], BS=Dictionary(W=2),
          T=String('Alice'), Contents=String('check this')),
    annot(Subtype=Name.Ink, Rect=[300, 500, 420, 600], InkList=[[310, 510, 360, 590, 410, 510]], C=[0, 0, 1],
          BS=Dictionary(W=3)),
    annot(Subtype=Name.Line, Rect=[95, 295, 305, 305], L=[100, 300, 300, 300], C=[0, 1, 0], BS=Dictionary(W=2)),
])
pdf.save(sys.argv[1])
print('[]')
)PY";

QStringList subtypes(const QString &path)
{
    QStringList list;
    for (const QJsonValue &v : AnnotDump::annotations(path))
        list << v.toObject().value(QStringLiteral("subtype")).toString();
    list.sort();
    return list;
}

} // namespace

// Deleting an annotation as a user does, in the real main window: a right
// click on it on the page, "删除" in its menu, the toolbar's save; the file
// then holds the other annotations and not that one.
class QmlAnnotDeleteTest : public MainWindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void rightClickDeleteAndSaveRemovesTheAnnotation();

private:
    QTemporaryDir m_dir;
};

void QmlAnnotDeleteTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    startMainWindow();
}

void QmlAnnotDeleteTest::cleanupTestCase()
{
    stopMainWindow();
}

void QmlAnnotDeleteTest::rightClickDeleteAndSaveRemovesTheAnnotation()
{
    const QString path = m_dir.filePath(QStringLiteral("annotated.pdf"));
    QVERIFY(QuilloTest::makePdf(path, 1));
    QVERIFY(PdfCheck::pikepdf(QString::fromLatin1(kAnnotate), path).isArray());
    QCOMPARE(subtypes(path), QStringList({"/Ink", "/Line", "/Square"}));

    ModalRecorder boxes;
    KyDocument *doc = MainWindowTab::open(m_window, path);
    QVERIFY(doc && doc->isOpened());

    // The square on the page, with the mark of its note.
    QQuickItem *square = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((square = visibleItem(QStringLiteral("KyAnnotRectView"))), 20000);
    QTRY_VERIFY(QuickItems::find(square, QStringLiteral("noteMark"))->isVisible());
    QTest::qWait(100);
    const QPoint point = centre(square);
    QTest::mouseMove(m_window, point);
    QTest::mouseClick(m_window, Qt::RightButton, Qt::NoModifier, point);
    QQuickItem *entry = nullptr;
    QTRY_VERIFY((entry = visibleItem(QStringLiteral("annotDelete"))));
    QCOMPARE(entry->property("text").toString(), QStringLiteral("删除"));
    QTest::qWait(50);
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre(entry));
    QTRY_VERIFY(!visibleItem(QStringLiteral("KyAnnotRectView")));

    // The toolbar's save, enabled now that there is something to save.
    QQuickItem *save = nullptr;
    QTRY_VERIFY((save = visibleItem(QStringLiteral("saveBtn"))) && save->property("btnEnable").toBool());
    QTest::qWait(50);
    QTest::mouseMove(m_window, centre(save));
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre(save));
    QTRY_COMPARE_WITH_TIMEOUT(subtypes(path), QStringList({"/Ink", "/Line"}), 20000);
    QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(QLatin1Char('\n'))));
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(path, &report), qPrintable(report));
    // The reopened document shows what the file holds.
    QTRY_VERIFY(visibleItem(QStringLiteral("KyAnnotDrawView")));
    QVERIFY(!visibleItem(QStringLiteral("KyAnnotRectView")));
}

QUILLO_TEST_MAIN(QmlAnnotDeleteTest)
#include "tst_qmlannotdelete.moc"
