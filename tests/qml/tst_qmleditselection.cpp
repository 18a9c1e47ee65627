#include "quillotest.h"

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

private:
    void drag(const QPoint &from, const QPoint &to);
    KyDocument *open(const QString &name, bool protect);
    KySignData *square(KyDocument *doc) const;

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

KyDocument *QmlEditSelectionTest::open(const QString &name, bool protect)
{
    const QString plain = m_dir.filePath(QStringLiteral("plain-") + name);
    const QString path = m_dir.filePath(name);
    if (!QuilloTest::makePdf(plain, 1) || !PdfCheck::pikepdf(QString::fromLatin1(kAnnotate), plain).isArray())
        return nullptr;
    if (protect) {
        // Anyone may read it; editing takes the owner's password.
        if (!OutsideTools::encryptPdf(plain, path, QString(), QStringLiteral("owner-pw")))
            return nullptr;
    } else if (!QFile::copy(plain, path)) {
        return nullptr;
    }
    QMetaObject::invokeMethod(m_window, "preOpenFile", Q_ARG(QVariant, QVariant(QStringList{path})));
    KyDocument *doc = KyMupdfManager::instance()->getDocWithFileUrl(QUrl::fromLocalFile(path));
    return doc && doc->isOpened() ? doc : nullptr;
}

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
    const QRectF before = data->rectInPDF();
    QTest::qWait(100);

    // Without the password the square stays where it is; the release asks for
    // the password, and a refusal leaves it unselected.
    bool asked = false;
    DialogTyping::onNextModal("QInputDialog", [](QWidget *dialog) {
        DialogTyping::clickButton(dialog, QStringLiteral("取消"));
    }, &asked);
    const QPoint start = centre(item);
    drag(start, start + QPoint(60, 40));
    QTRY_VERIFY(asked);
    QCOMPARE(data->rectInPDF(), before);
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
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, start);
    QTRY_VERIFY(asked);
    QTRY_VERIFY(data->isSelect());
    QTRY_VERIFY((item = visibleItem(QStringLiteral("KyAnnotRectView"))));
    QTest::qWait(100);
    const QPoint now = centre(item);
    drag(now, now + QPoint(60, 40));
    QTRY_VERIFY(data->rectInPDF() != before);
    QVERIFY(qAbs(data->rectInPDF().x() - before.x() - 60 / doc->renderScale()) < 3);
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
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre(item));
    QTRY_VERIFY(data->isSelect());
    QCOMPARE(doc->selectFormModel(), nullptr);

    // A click on the paper, away from both, selects nothing at all.
    doc->setSelectFormModel(field);
    QQuickItem *page = visibleItem(QStringLiteral("pageRow0"));
    QVERIFY(page);
    const QPoint paper = page->mapToScene(QPointF(page->width() * 0.8, page->height() * 0.55)).toPoint();
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, paper);
    QTRY_VERIFY(!data->isSelect());
    QCOMPARE(doc->selectFormModel(), nullptr);
    QCOMPARE(doc->readerType(), KySignType::Normal);
}

QUILLO_TEST_MAIN(QmlEditSelectionTest)
#include "tst_qmleditselection.moc"
