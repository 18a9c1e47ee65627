/*
 * Each test builds a one-page PDF, has a pikepdf script add annotations to it, opens it in a tab
 * of one shared main window and works on it with simulated mouse events. The outcome is read both
 * from the document's data objects and from the items on screen, since either could change without
 * the other. The window is started once and serves all the tests, and the files lie in one
 * temporary directory. Password prompts are answered by handlers that have to be registered before
 * the mouse action that raises them.
 */
#include "quillotest.h"
#include "mainwindowtab.h"

#include "dialogtyping.h"
#include "kydocument.h"
#include "kyformmodel.h"
#include "kymupdfmanager.h"
#include "kysigndata.h"
#include "kysigntype.h"
#include "mainwindowfixture.h"
#include "modalrecorder.h"
#include "outsidetools.h"
#include "pdfcheck.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// A square with a note near the top of the page and a text field near its foot.
const char kAnnotate[] = R"PY(
import sys, pikepdf
from pikepdf import Name, Array, Dictionary, String
pdf = pikepdf.open(sys.argv[1], allow_overwriting_input=True)
page = pdf.pages[0]
square = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Square, Rect=[100, 500, 260, 620],
                                      C=[1, 0, 0], BS=Dictionary(W=2), T=String('Alice'),
                                      Contents=String('check this')))
field = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Widget, FT=Name.Tx, T=String('name'),
                                     Rect=[100, 100, 300, 130], F=4, P=page.obj, V=String('')))
page.obj.Annots = Array([square, field])
pdf.Root.AcroForm = Dictionary(Fields=Array([field]), DA=String('/Helv 0 Tf 0 g'))
pdf.save(sys.argv[1])
print('[]')
)PY";

// A square, an arrow and an ink drawing, for their handles.
const char kShapes[] = R"PY(
import sys, pikepdf
from pikepdf import Name, Array, Dictionary, String
pdf = pikepdf.open(sys.argv[1], allow_overwriting_input=True)
page = pdf.pages[0]
square = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Square, Rect=[100, 600, 260, 720],
                                      C=[1, 0, 0], BS=Dictionary(W=2), T=String('Alice')))
arrow = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Line, Rect=[290, 590, 510, 730],
                                     L=[300, 600, 500, 720], LE=[Name('/None'), Name.OpenArrow],
                                     C=[0, 0, 1], BS=Dictionary(W=2), T=String('Alice')))
ink = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Ink, Rect=[100, 400, 260, 520],
                                   InkList=[[110, 410, 180, 500, 250, 420]],
                                   C=[0, 0.5, 0], BS=Dictionary(W=3), T=String('Alice')))
page.obj.Annots = Array([square, arrow, ink])
pdf.save(sys.argv[1])
print('[]')
)PY";

} // namespace

// Selecting and moving edit objects in the real main window, with the mouse:
// a protected file's objects stay put until the edit password is given, an
// object and a form field are never selected together, and a click on the
// paper selects nothing.
class QmlEditSelectionTest : public MainWindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void protectedObjectsMoveOnlyWithTheEditPassword();
    void paperClickClearsObjectAndField();
    void protectedObjectsKeepTheirShapeWithoutTheEditPassword();

private:
    void drag(const QPoint &from, const QPoint &to);
    KyDocument *open(const QString &name, bool protect, const char *annotate = nullptr);
    KySignData *square(KyDocument *doc) const;

    // Shared by all the tests, so each test needs a file name of its own.
    QTemporaryDir m_dir;
};

void QmlEditSelectionTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    startMainWindow();
}

void QmlEditSelectionTest::cleanupTestCase()
{
    stopMainWindow();
}

// Presses at the start, travels in eight steps with 10 ms of event handling after each, and
// releases at the end, so the window sees a gradual drag and not one jump. Multiplying before
// dividing keeps rounding from adding up: for an offset of (60, 40) the first step is at (8, 5)
// and the eighth exactly at (60, 40).
void QmlEditSelectionTest::drag(const QPoint &from, const QPoint &to)
{
    QTest::mouseMove(m_window, from);
    QTest::mousePress(m_window, Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 8; ++step) {
        QTest::mouseMove(m_window, from + (to - from) * step / 8);
        QTest::qWait(10);
    }
    QTest::mouseRelease(m_window, Qt::LeftButton, Qt::NoModifier, to);
}

// Makes the plain PDF, lets the script edit it in place, then encrypts or copies it to the name
// that is opened. A null script means kAnnotate. Any step that fails gives null, which the callers
// check before going on.
KyDocument *QmlEditSelectionTest::open(const QString &name, bool protect, const char *annotate)
{
    const QString plain = m_dir.filePath(QStringLiteral("plain-") + name);
    const QString path = m_dir.filePath(name);
    // Both scripts print an empty array as their last act, so an array as the result shows that
    // the script ran to its end.
    if (!QuilloTest::makePdf(plain, 1) || !PdfCheck::pikepdf(QString::fromLatin1(annotate ? annotate : kAnnotate), plain).isArray())
        return nullptr;
    if (protect) {
        // Anyone may read it; editing takes the owner's password.
        if (!OutsideTools::encryptPdf(plain, path, QString(), QStringLiteral("owner-pw")))
            return nullptr;
    } else if (!QFile::copy(plain, path)) {
        // QFile::copy does not overwrite, so a name used twice ends here.
        return nullptr;
    }
    KyDocument *doc = MainWindowTab::open(m_window, path);
    // A tab whose document did not open counts as a failure too.
    return doc && doc->isOpened() ? doc : nullptr;
}

// Returns the first rectangle annotation of the first page, or null if there is none; the cast
// passes over objects of other types.
KySignData *QmlEditSelectionTest::square(KyDocument *doc) const
{
    for (QObject *object : doc->getSignDataWithPage(0)) {
        auto *data = qobject_cast<KySignData *>(object);
        if (data && data->signType() == KySignType::AnnotRectData)
            return data;
    }
    return nullptr;
}

void QmlEditSelectionTest::protectedObjectsMoveOnlyWithTheEditPassword()
{
    KyDocument *doc = open(QStringLiteral("protected.pdf"), true);
    QVERIFY(doc);
    QVERIFY(doc->haveEditPWD());
    QQuickItem *item = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((item = visibleItem(QStringLiteral("KyAnnotRectView"))), 20000);
    KySignData *data = square(doc);
    QVERIFY(data);
    // Taken before any mouse action, as the reference for both the refused drag and the permitted
    // one.
    const QRectF before = data->rectInPDF();
    QTest::qWait(100);

    // Without the password the square stays where it is; the release asks for
    // the password, and a refusal leaves it unselected.
    bool asked = false;
    // Registered ahead of the drag, because the prompt can appear while the drag is still being
    // carried out.
    DialogTyping::onNextModal("QInputDialog", [](QWidget *dialog) {
        DialogTyping::clickButton(dialog, QStringLiteral("取消"));
    }, &asked);
    const QPoint start = centre(item);
    drag(start, start + QPoint(60, 40));
    QTRY_VERIFY(asked);
    QCOMPARE(data->rectInPDF(), before);
    // The data may be unchanged while the item on screen was left displaced, so the item's centre
    // is compared as well.
    QCOMPARE(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint(), start);
    QVERIFY(!data->isSelect());
    QVERIFY(!doc->haveSignData());

    // Given the password on a click, the square is selected and then moves.
    asked = false;
    DialogTyping::onNextModal("QInputDialog", [](QWidget *dialog) {
        auto *input = dialog->findChild<QLineEdit *>();
        QVERIFY(input);
        input->setFocus();
        QTest::keyClicks(input, QStringLiteral("owner-pw"));
        DialogTyping::clickButton(dialog, QStringLiteral("确定"));
    }, &asked);
    // The refused drag left the square in place, so its old centre still hits it.
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, start);
    QTRY_VERIFY(asked);
    QTRY_VERIFY(data->isSelect());
    // Looked up afresh, in case the view was replaced when the square became selected.
    QTRY_VERIFY((item = visibleItem(QStringLiteral("KyAnnotRectView"))));
    QTest::qWait(100);
    const QPoint now = centre(item);
    drag(now, now + QPoint(60, 40));
    QTRY_VERIFY(data->rectInPDF() != before);
    // The drag is in window pixels and the rectangle in page units, hence the division. At a scale
    // of 1.5, 60 pixels are 40 units, and a shift between 37 and 43 passes.
    QVERIFY(qAbs(data->rectInPDF().x() - before.x() - 60 / doc->renderScale()) < 3);
    // A move must not resize.
    QCOMPARE(data->rectInPDF().size(), before.size());
}

void QmlEditSelectionTest::paperClickClearsObjectAndField()
{
    KyDocument *doc = open(QStringLiteral("open.pdf"), false);
    QVERIFY(doc);
    QQuickItem *item = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((item = visibleItem(QStringLiteral("KyAnnotRectView"))), 20000);
    KySignData *data = square(doc);
    QVERIFY(data);
    const QObjectList forms = doc->getFormDataWithPage(0);
    QCOMPARE(forms.size(), 1);
    auto *field = qobject_cast<KyFormModel *>(forms.first());
    QVERIFY(field);
    QTest::qWait(100);

    // Selecting the square lets go of the form field.
    doc->setSelectFormModel(field);
    // The field was made the selected one just before, so finding it null afterwards is the work
    // of this click.
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre(item));
    QTRY_VERIFY(data->isSelect());
    QCOMPARE(doc->selectFormModel(), nullptr);

    // A click on the paper, away from both, selects nothing at all.
    doc->setSelectFormModel(field);
    QQuickItem *page = visibleItem(QStringLiteral("pageRow0"));
    QVERIFY(page);
    // On an A4 page of 595 by 842 points this is about x 476 and 379 above the foot: right of the
    // square and the field, which end at x 260 and 300, and between them in height.
    const QPoint paper = page->mapToScene(QPointF(page->width() * 0.8, page->height() * 0.55)).toPoint();
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, paper);
    QTRY_VERIFY(!data->isSelect());
    QCOMPARE(doc->selectFormModel(), nullptr);
    QCOMPARE(doc->readerType(), KySignType::Normal);
}

// A protected file's annotation shown selected before its edit password was
// given: its handles change nothing, as moving it does not. Dragging a
// square's corner, an arrow's ends and an ink drawing's corner leaves each as
// it was, and the document has nothing to save.
void QmlEditSelectionTest::protectedObjectsKeepTheirShapeWithoutTheEditPassword()
{
    KyDocument *doc = open(QStringLiteral("protected-shapes.pdf"), true, kShapes);
    QVERIFY(doc);
    QVERIFY(doc->haveEditPWD());
    // The precondition of the test: with editing already permitted, the handles would be free to
    // change the shapes.
    QVERIFY(!doc->editPermissiOnlyCheck());
    // The ink drawing is the last annotation the script lists, so its view is the one waited for.
    QTRY_VERIFY_WITH_TIMEOUT(visibleItem(QStringLiteral("KyAnnotDrawView")), 20000);

    // The kind picks the data object and the handle name picks the item to drag; the view name
    // only serves the failure messages.
    struct Grab { KySignType::Type kind; const char *view; const char *handle; };
    const Grab grabs[] = {
        { KySignType::AnnotRectData, "KyAnnotRectView", "resizeHandle7" },
        { KySignType::AnnotRectData, "KyAnnotRectView", "resizeHandle0" },
        { KySignType::AnnotArrowLineData, "KyAnnotLineView", "lineEndHandle" },
        { KySignType::AnnotArrowLineData, "KyAnnotLineView", "lineStartHandle" },
        { KySignType::AnnotDrawData, "KyAnnotDrawView", "resizeHandle3" },
    };
    for (const Grab &grab : grabs) {
        const QString what = QString::fromLatin1(grab.handle) + QStringLiteral(" of ") + QString::fromLatin1(grab.view);
        KySignData *data = nullptr;
        for (QObject *object : doc->getSignDataWithPage(0)) {
            auto *candidate = qobject_cast<KySignData *>(object);
            if (candidate && candidate->signType() == grab.kind)
                data = candidate;
        }
        QVERIFY2(data, qPrintable(what));
        // Together these cover the three shapes: the rectangle for the square, the end points for
        // the arrow, the paths for the ink drawing.
        const QRectF rect = data->rectInPDF();
        const QPointF start = data->startP();
        const QPointF end = data->endP();
        const QVariantList paths = data->drawPaths();
        // Selected through the data object, since a click would bring up the password prompt.
        data->setIsSelect(true);
        QQuickItem *handle = nullptr;
        // A width above zero shows that the handle has been laid out, so its centre is a usable
        // place to press.
        QTRY_VERIFY2((handle = visibleItem(QString::fromLatin1(grab.handle))) && handle->width() > 0, qPrintable(what));
        QTest::qWait(50);
        const QPoint from = centre(handle);
        drag(from, from + QPoint(70, 50));
        QTest::qWait(50);
        QVERIFY2(data->rectInPDF() == rect, qPrintable(what));
        QVERIFY2(data->startP() == start && data->endP() == end, qPrintable(what));
        QVERIFY2(data->drawPaths() == paths, qPrintable(what));
        QVERIFY2(!data->hasEdit(), qPrintable(what));
        QVERIFY2(!doc->haveSignData(), qPrintable(what));
        // The handle stays where the object's corner or end still is.
        QTRY_COMPARE(centre(visibleItem(QString::fromLatin1(grab.handle))), from);
        // Handles are found by name in the whole window, so this object's handles must be gone
        // before the next one is selected, or the wrong handle could be grabbed.
        data->setIsSelect(false);
        QTRY_VERIFY(!visibleItem(QString::fromLatin1(grab.handle)));
    }
    QQuickItem *save = visibleItem(QStringLiteral("saveBtn"));
    QVERIFY(save);
    // Checked once after all five drags, so a change left by any of them would show.
    QVERIFY(!save->property("btnEnable").toBool());
}

QUILLO_TEST_MAIN(QmlEditSelectionTest)
#include "tst_qmleditselection.moc"
