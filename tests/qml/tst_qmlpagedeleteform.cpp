#include "quillotest.h"

#include "formreader.h"
#include "kyappsettings.h"
#include "kydocument.h"
#include "kyformmodel.h"
#include "kyusermodel.h"
#include "mainwindowfixture.h"
#include "modalrecorder.h"
#include "outsidetools.h"
#include "pageleftovers.h"
#include "quickitems.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

// A user takes a page with a filled form, a ticked box and a note out of a
// document in the real main window: the page chosen in the thumbnail panel,
// the panel's delete button, 确定 in "删除页面", Ctrl+S. The saved file, read
// with pikepdf and qpdf, holds no field, widget, link target or object of
// that page, and the fields of the other pages still fill and save.
class TestQmlPageDeleteForm : public MainWindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void deletedPageLeavesNothingInTheFile_data();
    void deletedPageLeavesNothingInTheFile();
    void signedDocumentKeepsItsPages();

private:
    // The field of that name on the page (0-based), or null.
    KyFormModel *field(int page, const QString &name) const;
    // Turns to the page, clicks into the field and types the text over its value.
    void fill(int page, const QString &name, const QString &text);
    // The thumbnail panel's row of the page (0-based) clicked, then its
    // delete button.
    void chooseInThePanelAndDelete(int page);
    // "确定" in the window "删除页面", which must be open.
    void confirmDeletion();
    void saveWithKeys(const ModalRecorder &boxes, const QString &path);

    QTemporaryDir m_dir;
};

void TestQmlPageDeleteForm::initTestCase()
{
    QVERIFY(m_dir.isValid());
    startMainWindow(QSize(1400, 900));
    // Page operations ask for an account where a web service is configured.
    KyAppSettings::instance()->user()->setToken(QStringLiteral("test-token"));
}

void TestQmlPageDeleteForm::cleanup()
{
    closeTabs();
}

void TestQmlPageDeleteForm::cleanupTestCase()
{
    stopMainWindow();
}

KyFormModel *TestQmlPageDeleteForm::field(int page, const QString &name) const
{
    for (QObject *object : m_doc->getFormDataWithPage(page)) {
        auto *form = qobject_cast<KyFormModel *>(object);
        if (form && form->fieldName() == name)
            return form;
    }
    return nullptr;
}

void TestQmlPageDeleteForm::fill(int page, const QString &name, const QString &text)
{
    // The page turned to with the tool bar's buttons, for its fields to show.
    for (int turns = 0; m_doc->currentPage() != page && turns < 8; ++turns) {
        click(find(m_doc->currentPage() < page ? "nextPageBtn" : "previousPageBtn"));
        QTest::qWait(100);
    }
    QTRY_COMPARE(m_doc->currentPage(), page);
    KyFormModel *form = nullptr;
    QTRY_VERIFY((form = field(page, name)));
    QQuickItem *area = nullptr;
    QTRY_VERIFY((area = FormReader::fillArea(m_window->contentItem(), form)));
    click(area);
    QTRY_VERIFY(find("formFillEditor"));
    QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
    type(text);
}

void TestQmlPageDeleteForm::chooseInThePanelAndDelete(int page)
{
    click(find("thumbnailBtn"));
    const QByteArray row = "thumbRow" + QByteArray::number(page);
    QTRY_VERIFY(find(row.constData()));
    // Near the row's top: its lower part may lie below the list's end.
    QQuickItem *cell = find(row.constData());
    clickAt(cell->mapToScene(QPointF(cell->width() / 2, 20)).toPoint());
    QTRY_COMPARE(m_doc->currentPage(), page);

    click(find("thumbDeleteBtn"));
}

void TestQmlPageDeleteForm::confirmDeletion()
{
    QQuickWindow *deleting = nullptr;
    QTRY_VERIFY([&] {
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            if (window->isVisible() && window->title() == QStringLiteral("删除页面"))
                deleting = qobject_cast<QQuickWindow *>(window);
        }
        return deleting != nullptr;
    }());
    QVERIFY(QTest::qWaitForWindowExposed(deleting, QuilloTest::kPatientWaitMs));
    QQuickItem *ok = QuickItems::find(deleting->contentItem(), "okButton");
    QVERIFY(ok);
    QCOMPARE(ok->property("text").toString(), QStringLiteral("确定"));
    const QPointer<QQuickWindow> guard(deleting);
    QTest::mouseClick(deleting, Qt::LeftButton, Qt::NoModifier, ok->mapToScene(ok->boundingRect().center()).toPoint());
    QTRY_VERIFY_WITH_TIMEOUT(!guard || !guard->isVisible(), 10000);
}

void TestQmlPageDeleteForm::saveWithKeys(const ModalRecorder &boxes, const QString &path)
{
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window, QuilloTest::kPatientWaitMs));
    QTest::keyClick(m_window, Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(!m_doc->haveSignData());
    QVERIFY2(boxes.texts().filter(QStringLiteral("失败")).isEmpty(), qPrintable(boxes.texts().join('\n')));
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(path, &report), qPrintable(report));
}

void TestQmlPageDeleteForm::deletedPageLeavesNothingInTheFile_data()
{
    QTest::addColumn<QString>("start");
    // Nothing changed: the file itself loses the page. A field typed into
    // first: the engine deletes it. (The window edits no page of a signed
    // document: see signedDocumentKeepsItsPages.)
    QTest::newRow("unchanged") << "unchanged";
    QTest::newRow("a field typed into first") << "typed";
}

void TestQmlPageDeleteForm::deletedPageLeavesNothingInTheFile()
{
    QFETCH(QString, start);
    ModalRecorder boxes;
    const QString path = m_dir.filePath(start + QStringLiteral(".pdf"));
    QVERIFY(PageLeftovers::make(path));
    QVERIFY(open(path));
    QTRY_COMPARE(m_doc->getPageCount(), 4);
    if (start == QLatin1String("typed")) {
        fill(0, QStringLiteral("txt_p1"), QStringLiteral("typed"));
        // The field of the page to go too: the engine holds its new value.
        fill(1, QStringLiteral("txt_p2"), QStringLiteral("ROT again"));
    }

    chooseInThePanelAndDelete(1);
    confirmDeletion();
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE(m_doc->getPageCount(), 3);
    saveWithKeys(boxes, path);
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(OutsideTools::pageCount(path), 3);
    QVERIFY(OutsideTools::pageText(path, 2).startsWith(QStringLiteral("PAGE 3")));
    QJsonObject left = PageLeftovers::read(path);
    const QJsonObject fields = left.value("fields").toObject();
    QStringList names = fields.keys();
    QCOMPARE(names, QStringList({ "go_p2", "radio", "shared", "txt_p1", "txt_p3" }));
    QCOMPARE(fields.value("txt_p1").toArray().at(0).toString(),
             start == QLatin1String("typed") ? QStringLiteral("typed") : QStringLiteral("one"));
    QCOMPARE(fields.value("radio").toArray(), QJsonArray({ "/Off", QJsonArray{ 1 } }));
    QCOMPARE(fields.value("shared").toArray(), QJsonArray({ "both", QJsonArray{ 2 } }));
    QCOMPARE(left.value("links").toArray(), QJsonArray());
    QCOMPARE(left.value("dests").toArray(), QJsonArray({ "third" }));
    QVERIFY(left.value("openAction").isNull());
    QCOMPARE(left.value("qdf").toArray(), QJsonArray());
    QCOMPARE(left.value("strayPages").toInt(), 0);
    QCOMPARE(left.value("raw").toArray(), QJsonArray());

    // The field of page 3, now page 2, still fills and saves.
    fill(1, QStringLiteral("txt_p3"), QStringLiteral("after"));
    saveWithKeys(boxes, path);
    if (QTest::currentTestFailed())
        return;
    left = PageLeftovers::read(path);
    QCOMPARE(left.value("fields").toObject().value("txt_p3").toArray(), QJsonArray({ "after", QJsonArray{ 1 } }));
    QCOMPARE(left.value("qdf").toArray(), QJsonArray());
}

// The window changes no page of a signed document: the delete button says so,
// and the file stays as it was signed.
void TestQmlPageDeleteForm::signedDocumentKeepsItsPages()
{
    ModalRecorder boxes;
    const QString path = m_dir.filePath(QStringLiteral("signed.pdf"));
    QString error;
    QVERIFY2(PageLeftovers::makeSigned(m_dir.path(), path, &error), qPrintable(error));
    const QByteArray before = OutsideTools::fileHash(path);
    QVERIFY(open(path));
    QTRY_COMPARE(m_doc->getPageCount(), 4);

    chooseInThePanelAndDelete(1);
    QTRY_VERIFY(boxes.texts().contains(QStringLiteral("此文档已签名, 无法进行编辑")));
    QTest::qWait(200);
    for (QWindow *window : QGuiApplication::topLevelWindows())
        QVERIFY(!window->isVisible() || window->title() != QStringLiteral("删除页面"));
    QCOMPARE(m_doc->getPageCount(), 4);
    QCOMPARE(OutsideTools::fileHash(path), before);
}

QUILLO_TEST_MAIN(TestQmlPageDeleteForm)
#include "tst_qmlpagedeleteform.moc"
