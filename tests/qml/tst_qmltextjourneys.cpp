#include "quillotest.h"

#include "kydocument.h"
#include "kymupdfmanager.h"
#include "kysigndata.h"
#include "mainwindowharness.h"
#include "outsidetools.h"
#include "pdfimageitem.h"
#include "quickitems.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUrl>

// Text put on a page in the main window as a user puts it: the 文本 tool of
// the edit bar and the 文本框 tool of the annotation bar, typed into with the
// keyboard at the document's default font and saved with Ctrl+S; the saved
// file is read with pdftotext. The text settings name the font the file gets,
// and the free text's settings pop-up leaves the annotation panel's header free.
class TestQmlTextJourneys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void textTypedWithTheTextToolIsSaved();
    void freeTextSettingsNameItsFontAndLeaveTheListHeaderFree();

private:
    KyDocument *open(const QString &path);
    QList<QQuickItem *> findAll(const char *name) const;
    QQuickItem *find(const char *name) const { return findAll(name).value(0); }
    void click(QQuickItem *item);
    void clickAt(const QPoint &point);
    QPoint at(qreal x, qreal y) const;
    void type(const QString &text);
    // Writes the window to the screenshot folder, when one is set.
    void shoot(const QString &name);

    QTemporaryDir m_dir;
    MainWindowHarness *m_harness = nullptr;
    QQuickWindow *m_window = nullptr;
    KyDocument *m_doc = nullptr;
    QString m_path;
};

void TestQmlTextJourneys::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_harness = new MainWindowHarness;
    QVERIFY(m_harness->loadMainWindow(KyMupdfManager::instance()));
    m_window = qobject_cast<QQuickWindow *>(m_harness->engine()->rootObjects().constLast());
    QVERIFY(m_window);
    m_window->resize(1400, 900);
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
}

void TestQmlTextJourneys::cleanup()
{
    QObject *tabs = m_window->findChild<QObject *>(QStringLiteral("tabModel"));
    QMetaObject::invokeMethod(tabs, "clear");
    QMetaObject::invokeMethod(m_window, "updateSelection", Q_ARG(QVariant, 0));
    QTest::qWait(50);
    if (!m_path.isEmpty())
        KyMupdfManager::instance()->closeDocument(QUrl::fromLocalFile(m_path));
    m_doc = nullptr;
    m_path.clear();
    m_window->requestActivate();
}

void TestQmlTextJourneys::cleanupTestCase()
{
    delete m_harness;
}

KyDocument *TestQmlTextJourneys::open(const QString &path)
{
    m_path = path;
    QMetaObject::invokeMethod(m_window, "preOpenFile", Q_ARG(QVariant, QVariant(QStringList{ path })));
    m_doc = KyMupdfManager::instance()->getDocWithFileUrl(QUrl::fromLocalFile(path));
    if (!m_doc || !m_doc->isOpened())
        return nullptr;
    for (int i = 0; i < 200 && !(find("saveBtn") && findAll("pageRow0").size() == 1); ++i)
        QTest::qWait(20);
    QTest::qWait(300); // the tab lays itself out and fits the page
    return m_doc;
}

QList<QQuickItem *> TestQmlTextJourneys::findAll(const char *name) const
{
    QList<QQuickItem *> all;
    QuickItems::collect(m_window->contentItem(), &all);
    QList<QQuickItem *> found;
    for (QQuickItem *item : all) {
        if (item->objectName() == QLatin1String(name) && item->isVisible())
            found << item;
    }
    return found;
}

void TestQmlTextJourneys::click(QQuickItem *item)
{
    QVERIFY(item);
    clickAt(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

void TestQmlTextJourneys::clickAt(const QPoint &point)
{
    QTest::mouseMove(m_window, point);
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, point);
    QTest::qWait(30);
}

QPoint TestQmlTextJourneys::at(qreal x, qreal y) const
{
    QList<PdfImageItem *> pages;
    QuickItems::collect(m_window->contentItem(), &pages);
    for (PdfImageItem *page : pages) {
        if (page->pageNumber() == 0 && page->isVisible())
            return page->mapToScene(QPointF(x, y) * m_doc->renderScale()).toPoint();
    }
    return QPoint(-1, -1);
}

void TestQmlTextJourneys::type(const QString &text)
{
    for (QChar c : text)
        QTest::keyClick(m_window, c.toLatin1());
}

void TestQmlTextJourneys::shoot(const QString &name)
{
    const QString folder = qEnvironmentVariable("QUILLO_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        m_window->grabWindow().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// 文本 at the document's default font, typed and saved with Ctrl+S: the text
// is in the file, and the format panel names the font it was written with.
void TestQmlTextJourneys::textTypedWithTheTextToolIsSaved()
{
    const QString path = m_dir.filePath(QStringLiteral("text-tool.pdf"));
    QVERIFY(QuilloTest::makePdf(path));
    QVERIFY(open(path));
    click(find("editBtn"));
    QTRY_VERIFY(find("textTool"));
    click(find("textTool"));
    QTRY_COMPARE(m_doc->readerType(), KySignType::EditText);
    clickAt(at(100, 150));
    KySignData *box = nullptr;
    QTRY_VERIFY(!m_doc->getSignDataWithPage(0).isEmpty()
                && (box = qobject_cast<KySignData *>(m_doc->getSignDataWithPage(0).constLast())));
    QCOMPARE(box->signType(), KySignType::TextData);
    QTest::qWait(200);
    type(QStringLiteral("Approved by QA team"));
    QTRY_COMPARE(box->text(), QStringLiteral("Approved by QA team"));
    // The format panel shows the family the box is written with.
    QQuickItem *family = nullptr;
    QTRY_VERIFY((family = find("fontFamilyBox")));
    QTRY_COMPARE(family->property("currentValue").toString(), box->fontName());
    QVERIFY2(QFile::exists(box->customFontPath()), qPrintable(box->customFontPath()));
    shoot(QStringLiteral("text-tool-typed"));

    QTest::keyClick(m_window, Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(!m_doc->haveSignData());
    const QString text = OutsideTools::pageText(path, 1).simplified();
    QVERIFY2(text.contains(QStringLiteral("Approved by QA team")), qPrintable(text));
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(path, &report), qPrintable(report));
}

// 文本框 with the annotation list open: the "Aa" settings and the format panel
// name one family, and the settings sit clear of the list's header.
void TestQmlTextJourneys::freeTextSettingsNameItsFontAndLeaveTheListHeaderFree()
{
    const QString path = m_dir.filePath(QStringLiteral("free-text.pdf"));
    QVERIFY(QuilloTest::makePdf(path));
    QVERIFY(open(path));
    click(find("annotBtn"));
    QTRY_VERIFY(find("annotCount"));
    QTRY_VERIFY(find("freeTextTool"));
    click(find("freeTextTool"));
    QTRY_COMPARE(m_doc->readerType(), KySignType::AnnotFreeText);
    clickAt(at(300, 200));
    KySignData *freeText = nullptr;
    QTRY_VERIFY(!m_doc->getSignDataWithPage(0).isEmpty()
                && (freeText = qobject_cast<KySignData *>(m_doc->getSignDataWithPage(0).constLast())));
    QCOMPARE(freeText->signType(), KySignType::AnnotFreeTextData);
    QTest::qWait(200);
    type(QStringLiteral("Checked"));
    QTRY_COMPARE(freeText->content(), QStringLiteral("Checked"));

    QQuickItem *settings = nullptr;
    QTRY_VERIFY((settings = find("annotTextSetView")) || (settings = find("freeTextSize")));
    QQuickItem *popupFont = nullptr;
    QTRY_VERIFY((popupFont = find("freeTextFont")));
    QCOMPARE(popupFont->property("currentText").toString(), freeText->fontName());
    QQuickItem *family = find("fontFamilyBox");
    if (family)
        QTRY_COMPARE(family->property("currentText").toString(), freeText->fontName());
    shoot(QStringLiteral("free-text-settings"));

    // The pop-up's box: from its font list to its colour button.
    QQuickItem *colour = find("freeTextColour");
    QVERIFY(colour);
    const QRectF popup = popupFont->mapRectToScene(QRectF(0, 0, popupFont->width(), popupFont->height()))
                             .united(colour->mapRectToScene(QRectF(0, 0, colour->width(), colour->height())))
                             .adjusted(-10, -10, 10, 10);
    for (const char *name : { "annotCount", "annotSearch", "annotSort", "annotFilter", "annotMore" }) {
        QQuickItem *item = find(name);
        QVERIFY2(item, name);
        const QRectF header = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        QVERIFY2(!popup.intersects(header), qPrintable(QStringLiteral("%1 under the pop-up").arg(QLatin1String(name))));
    }
    // The header's buttons still take clicks.
    click(find("annotSearch"));
    QTRY_VERIFY(find("annotSearch")->property("marked").toBool());

    QTest::keyClick(m_window, Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(!m_doc->haveSignData());
    QVERIFY(OutsideTools::pageText(path, 1).contains(QStringLiteral("Checked")));
}

QUILLO_TEST_MAIN(TestQmlTextJourneys)
#include "tst_qmltextjourneys.moc"
