/*
 * Drives one loaded main window through creating and merging PDFs by calling its QML functions by
 * name, then reads tabs, merge list and files back to judge the outcome. The window, the engine
 * and a temporary folder last for the whole run, while each test gets its own recorder of message
 * boxes and hands back an empty window through cleanup(). Inputs are built on disk, passed in as
 * QVariant items or through the clipboard, and followed from the merge list to a tab of type 2 or
 * a finished document of type 0. Generated files are told from the user's by their place under the
 * cache root. Checks that depend on dialogs, delegates or the merge itself poll with QTRY macros,
 * and the others expect the result as soon as the call returns.
 */
#include "quillotest.h"

#include "kydocument.h"
#include "kyfilehelper.h"
#include "kyfilestoragemanager.h"
#include "kyappsettings.h"
#include "kymupdfmanager.h"
#include "kynetworkmanager.h"
#include "kypdfthumbnailprovider.h"
#include "kytempfolders.h"
#include "kyutil.h"
#include "dialogtyping.h"
#include "mainwindowharness.h"
#include "mainwindowtab.h"
#include "modalrecorder.h"
#include "outsidetools.h"
#include "quickitems.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QJSValue>
#include <QMimeData>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>

// Creating and merging documents in the main window, on the real engine
// manager, with the results checked by poppler.
class QmlCreateTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots through the meta-object and runs them in the order declared. The
    // four fixture slots are recognised by name: the TestCase pair runs once around everything,
    // init() and cleanup() around each test.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void blankDocumentOpensAsACreatedTab();
    void clipboardTextBecomesAnUntitledDocument();
    void onePdfIsSimplyOpened();
    void picturesAndAPdfOpenTheMergeTab();
    void mergeAsksThePasswordOnceThenOpensTheResult();
    void cancelledPasswordKeepsTheMergeTab();
    void generatedInputShownInATabKeepsItsFile();
    void mergeNeedsTwoFiles();
    void mergeListIsReorderedAndShortened();
    void deleteButtonRemovesTheSelectedFile();
    void severalClipboardFilesMakeOneDocument();
    void clipboardFilesOpenTheMergeTab();
    void creatingFromAProtectedFileAsksItsPassword();
    void createMenuAsksForSignInWhenAServiceIsConfigured();

private:
    // value(0) gives null when no root object was loaded, and the finders below dereference it, so
    // they are usable only after loadMainWindow() has succeeded.
    QObject *window() const { return m_engine->rootObjects().value(0); }
    QObject *flows() const { return window()->findChild<QObject *>("createFlows"); }
    QObject *tabModel() const { return window()->findChild<QObject *>("tabModel"); }
    QObject *mergeModel() const { return window()->findChild<QObject *>("fileMergeModel"); }
    int tabCount() const { return tabModel()->property("count").toInt(); }
    QJSValue tab(int index) const;
    QJSValue mergeEntry(int index) const;
    // A failed check in here returns from this helper only, not from the test that called it. The
    // caller goes on to its own checks of the tab and merge counts.
    void createSelectFiles(const QVariantList &items);
    QQuickItem *mergeView() const;
    QString labelled(const QString &name, const QStringList &labels);
    QString picture(const QString &name, const char *format, QSize size);
    static bool isRecorded(const QString &url);
    static QString localOf(const QString &url) { return KyFileHelper::instance()->getLocalPath(url); }
    // Builds the form in which a file is handed to the window: a map whose "file" is a URL string.
    // A plain string in the same list stands for text instead, as
    // severalClipboardFilesMakeOneDocument() shows.
    static QVariant fileItem(const QString &path)
    {
        return QVariantMap{ { "file", QUrl::fromLocalFile(path).toString() } };
    }

    // Shared by all tests and removed with the test object, so a file made by one test is still
    // there for the next one that uses its name.
    QTemporaryDir m_dir;
    MainWindowHarness *m_harness = nullptr;
    // Obtained from the harness, which is the only one of the two that gets deleted here.
    QQmlApplicationEngine *m_engine = nullptr;
    // Replaced for every test, so texts() holds just the boxes of the running one.
    ModalRecorder *m_boxes = nullptr;
};

void QmlCreateTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_harness = new MainWindowHarness;
    m_engine = m_harness->engine();
    // The provider is registered before the window loads, so that image URLs under "pdfthumb" can
    // be resolved from the first binding on. The engine takes ownership of it.
    m_engine->addImageProvider("pdfthumb", new KyPdfThumbnailProvider);
    QVERIFY(m_harness->loadMainWindow(KyMupdfManager::instance()));
    QVERIFY(flows());
}

void QmlCreateTest::init()
{
    m_boxes = new ModalRecorder;
}

// Brings the shared window back to an empty state. Tabs are closed through the window's own
// function first, then both models are emptied, the password dialog is shut and its file list
// reset. The engine's documents are closed only after a short turn of the event loop, and the
// recorder goes last so that it is present through all of this.
void QmlCreateTest::cleanup()
{
    QObject *model = tabModel();
    // Runs from the last tab to the first, because removing a tab shifts those after it. With
    // three tabs the indexes 2, 1 and 0 each still name the tab whose path is passed along.
    for (int i = tabCount() - 1; i >= 0; --i)
        QMetaObject::invokeMethod(window(), "closeFile", Q_ARG(QVariant, i), Q_ARG(QVariant, tab(i).property("wfilePath").toVariant()));
    QMetaObject::invokeMethod(model, "clear");
    QMetaObject::invokeMethod(mergeModel(), "clear");
    QObject *dialog = window()->findChild<QObject *>("createPwdDialog");
    QMetaObject::invokeMethod(dialog, "close");
    // Lets events queued by the closing tabs and the dialog run before the documents are taken
    // away.
    QTest::qWait(20);
    window()->setProperty("pwdFiles", QVariantList());
    KyMupdfManager::instance()->closeAllDocuments();
    delete m_boxes;
}

void QmlCreateTest::cleanupTestCase()
{
    delete m_harness;
}

QJSValue QmlCreateTest::tab(int index) const
{
    QJSValue entry;
    // Q_RETURN_ARG has to name the return type the method really has, or the call is refused and
    // the entry stays undefined.
    QMetaObject::invokeMethod(tabModel(), "get", Q_RETURN_ARG(QJSValue, entry), Q_ARG(int, index));
    return entry;
}

QJSValue QmlCreateTest::mergeEntry(int index) const
{
    QJSValue entry;
    QMetaObject::invokeMethod(mergeModel(), "get", Q_RETURN_ARG(QJSValue, entry), Q_ARG(int, index));
    return entry;
}

void QmlCreateTest::createSelectFiles(const QVariantList &items)
{
    // A QML function without type annotations takes each argument as QVariant, so the whole list
    // is wrapped into one.
    QVERIFY(QMetaObject::invokeMethod(window(), "createSelectFiles", Q_ARG(QVariant, QVariant(items))));
}

// Searches the tree of visual items from the window's content item, and not the QObject children
// that findChild() walks. Callers check for null, since the view is looked up by object name.
QQuickItem *QmlCreateTest::mergeView() const
{
    auto *quick = qobject_cast<QQuickWindow *>(window());
    return QuickItems::find(quick->contentItem(), "mergeFilesView");
}

// Makes a PDF with one page per label, so that page text tells later where each page came from. An
// existing file is reused without looking at the labels, therefore a name must go with the same
// labels everywhere: "one.pdf" is "Alpha" in each test that uses it.
QString QmlCreateTest::labelled(const QString &name, const QStringList &labels)
{
    const QString path = m_dir.filePath(name);
    if (!QFileInfo::exists(path))
        OutsideTools::makeLabelledPdf(path, labels);
    return path;
}

QString QmlCreateTest::picture(const QString &name, const char *format, QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    // Alpha 200 makes the picture partly transparent. PNG keeps that channel and JPEG has none, so
    // the two formats give the conversion different input.
    image.fill(QColor(30, 140, 90, 200));
    const QString path = m_dir.filePath(name);
    image.save(path, format);
    return path;
}

// Tells whether the file storage lists this document. Records are compared by local path, so the
// URL is converted first; the tests use it to show that generated documents stay out of the list
// until the user saves them.
bool QmlCreateTest::isRecorded(const QString &url)
{
    const QString local = KyFileHelper::instance()->getLocalPath(url);
    for (const QVariant &file : KyFileStorageManager::instance()->getAllFiles()) {
        if (file.toMap().value("pdfFilePath").toString() == local)
            return true;
    }
    return false;
}

void QmlCreateTest::blankDocumentOpensAsACreatedTab()
{
    // An empty list with 2 asks for a blank document, while the tests that create from given items
    // pass 1. The tab is there when the call returns, so no polling is needed.
    QVERIFY(QMetaObject::invokeMethod(window(), "handleSelectFiles", Q_ARG(QVariant, QVariantList()),
                                      Q_ARG(QVariant, 2)));
    QCOMPARE(tabCount(), 1);
    const QString url = tab(0).property("wfilePath").toString();
    QCOMPARE(tab(0).property("wtitle").toString(), QStringLiteral("未标题"));
    QCOMPARE(tab(0).property("type").toInt(), 0);
    QVERIFY2(localOf(url).startsWith(KyTempFolders::cacheRoot() + "/tempTransferFiles/"), qPrintable(url));
    QCOMPARE(OutsideTools::pageCount(localOf(url)), 1);
    QVERIFY(!isRecorded(url));
    QCOMPARE(window()->property("title").toString(), QStringLiteral("未标题"));
    QVERIFY(m_boxes->texts().isEmpty());
}

void QmlCreateTest::clipboardTextBecomesAnUntitledDocument()
{
    // The outer spaces and the line break are deliberate input: the page text read back has no
    // outer spaces and a single space where the line ended.
    QGuiApplication::clipboard()->setText(QStringLiteral("  剪贴板里的中文文本\n第二行  "));
    QVERIFY(QMetaObject::invokeMethod(flows(), "createFromClipboard"));
    QCOMPARE(tabCount(), 1);
    QCOMPARE(tab(0).property("wtitle").toString(), QStringLiteral("未标题.pdf"));
    const QString url = tab(0).property("wfilePath").toString();
    QCOMPARE(OutsideTools::pageText(localOf(url), 1), QStringLiteral("剪贴板里的中文文本 第二行"));
    QVERIFY(!isRecorded(url));
    QVERIFY(!window()->findChild<QObject *>("createPwdDialog")->property("opened").toBool());
    QVERIFY(!window()->findChild<QObject *>("pwdDialog")->property("opened").toBool());
    // The tab appears before the engine has finished opening its document, so the document is
    // looked up only after this wait.
    QVERIFY(MainWindowTab::waitForOpens(window()));
    KyDocument *doc = KyMupdfManager::instance()->getDocWithFileUrl(QUrl(url));
    QVERIFY(doc && doc->isOpened());
}

void QmlCreateTest::onePdfIsSimplyOpened()
{
    const QString file = labelled("single.pdf", { "Single" });
    createSelectFiles({ fileItem(file) });
    QCOMPARE(tabCount(), 1);
    QCOMPARE(tab(0).property("type").toInt(), 0);
    // The tab points at the user's own file, not at a copy in a cache folder.
    QCOMPARE(tab(0).property("wfilePath").toString(), QUrl::fromLocalFile(file).toString());
    QCOMPARE(tab(0).property("wtitle").toString(), QStringLiteral("single.pdf"));
}

void QmlCreateTest::picturesAndAPdfOpenTheMergeTab()
{
    const QString png = picture("签名.png", "PNG", QSize(300, 120));
    const QString jpeg = picture("photo.jpg", "JPEG", QSize(160, 90));
    const QString pdf = labelled("report.pdf", { "Report" });
    createSelectFiles({ fileItem(png), fileItem(jpeg), fileItem(pdf) });
    QCOMPARE(tabCount(), 1);
    QCOMPARE(tab(0).property("type").toInt(), 2);
    const QString title = tab(0).property("wtitle").toString();
    // The tab is named after the first item without its extension, here the PNG.
    QCOMPARE(title, QStringLiteral("签名的合并文件"));
    QVERIFY(localOf(tab(0).property("wfilePath").toString()).startsWith(KyTempFolders::cacheRoot() + "/tempMergeFiles/"));
    QCOMPARE(window()->property("title").toString(), title);
    QCOMPARE(mergeModel()->property("count").toInt(), 3);
    QCOMPARE(mergeEntry(0).property("fileName").toString(), QStringLiteral("签名"));
    QCOMPARE(mergeEntry(2).property("filePath").toString(), QUrl::fromLocalFile(pdf).toString());
    // The pictures are listed as the documents made of them.
    for (int i = 0; i < 2; ++i) {
        const QString local = localOf(mergeEntry(i).property("filePath").toString());
        QVERIFY2(local.startsWith(KyTempFolders::cacheRoot() + "/tempTransferFiles/") && local.endsWith(".pdf"),
                 qPrintable(local));
        QCOMPARE(OutsideTools::pageCount(local), 1);
    }
    // One pixel becomes one point: the picture of 160 by 90 pixels gives a page box from 0, 0 to
    // 160, 90.
    QCOMPARE(OutsideTools::pageBox(localOf(mergeEntry(1).property("filePath").toString()), 1, "MediaBox"),
             (QList<double>{ 0, 0, 160, 90 }));
    QCOMPARE(mergeEntry(2).property("fileTime").toString(), QStringLiteral("刚才"));

    // Later items join the same tab.
    QGuiApplication::clipboard()->setText(QStringLiteral("追加的文本"));
    QVERIFY(QMetaObject::invokeMethod(flows(), "createFromClipboard"));
    QCOMPARE(tabCount(), 1);
    QCOMPARE(mergeModel()->property("count").toInt(), 4);
    QCOMPARE(mergeEntry(3).property("fileName").toString(), QStringLiteral("文本"));
    // The size is that of the text in UTF-8: five Chinese characters of three bytes each make 15.
    QCOMPARE(mergeEntry(3).property("fileSize").toString(), KyUtil::instance()->formatBytes(15));
}

void QmlCreateTest::mergeAsksThePasswordOnceThenOpensTheResult()
{
    // A generated document open in another tab keeps its file after the merge.
    QVERIFY(QMetaObject::invokeMethod(window(), "handleSelectFiles", Q_ARG(QVariant, QVariantList()),
                                      Q_ARG(QVariant, 2)));
    const QString blank = localOf(tab(0).property("wfilePath").toString());

    const QString one = labelled("one.pdf", { "Alpha" });
    const QString three = labelled("three.pdf", { "Bravo", "Charlie", "Delta" });
    const QString open = labelled("open.pdf", { "Echo" });
    const QString locked = m_dir.filePath("locked.pdf");
    QVERIFY(OutsideTools::encryptPdf(open, locked, "secret", "owner"));
    QGuiApplication::clipboard()->setText(QStringLiteral("Foxtrot"));
    // Three separate additions fill one merge list, in the order one, three, clipboard text,
    // locked. The page order checked at the end follows from it, and index 2 below is the text's
    // generated file.
    createSelectFiles({ fileItem(one), fileItem(three) });
    QVERIFY(QMetaObject::invokeMethod(flows(), "createFromClipboard"));
    createSelectFiles({ fileItem(locked) });
    QCOMPARE(mergeModel()->property("count").toInt(), 4);
    const QString text = localOf(mergeEntry(2).property("filePath").toString());
    const QString target = tab(1).property("wfilePath").toString();

    QQuickItem *view = mergeView();
    QVERIFY(view);
    QVariant paths;
    QMetaObject::invokeMethod(view, "filePaths", Q_RETURN_ARG(QVariant, paths));
    // The second parameter is declared as a string in the view, so it is passed as QString and not
    // as QVariant like the others. The target is the path the merge tab already carries.
    QMetaObject::invokeMethod(view, "mergeFile", Q_ARG(QVariant, paths), Q_ARG(QString, target));

    QObject *dialog = window()->findChild<QObject *>("createPwdDialog");
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(dialog->property("csSubTitle").toString(), QStringLiteral("locked"));
    dialog->setProperty("text", "wrong");
    QMetaObject::invokeMethod(dialog, "confirm");
    // A wrong password brings one message and then the same dialog again. The same comparison at
    // the end proves that the right password added no further box.
    QCOMPARE(m_boxes->texts(), QStringList{ "密码校验失败" });
    QTRY_VERIFY(dialog->property("opened").toBool());
    dialog->setProperty("text", "secret");
    QMetaObject::invokeMethod(dialog, "confirm");

    // A second later the merge tab gives way to the result.
    QTRY_COMPARE_WITH_TIMEOUT(tabCount(), 2, 10000);
    // The count is 2 both before and after the merge, so the type going from 2 to 0 is what shows
    // that the result has replaced the merge tab.
    QTRY_COMPARE_WITH_TIMEOUT(tab(1).property("type").toInt(), 0, 10000);
    QCOMPARE(tab(1).property("wfilePath").toString(), target);
    // Shown as the save will call it, beside the first file, not as its temporary file.
    QCOMPARE(tab(1).property("wtitle").toString(), QStringLiteral("one的合并文件.pdf"));
    QCOMPARE(window()->property("title").toString(), QStringLiteral("one的合并文件.pdf"));
    QCOMPARE(window()->property("currentPage").toInt(), 2);
    const QString merged = localOf(target);
    QVERIFY(OutsideTools::qpdfCheck(merged));
    // One page from the first file, three from the second, one from the text and one from the
    // locked file make six.
    QCOMPARE(OutsideTools::pageCount(merged), 6);
    const QStringList expected = { "Alpha", "Bravo", "Charlie", "Delta", "Foxtrot", "Echo" };
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(OutsideTools::pageText(merged, i + 1), expected.at(i));
    QVERIFY(!isRecorded(target));
    QVERIFY(QFileInfo::exists(blank));
    // The merge's own generated input is gone; the user's files are not.
    QVERIFY(!QFileInfo::exists(text));
    QVERIFY(QFileInfo::exists(one) && QFileInfo::exists(locked));
    QCOMPARE(m_boxes->texts(), QStringList{ "密码校验失败" });

    // Closing the window asks about both made documents, which have no file
    // of the user's yet, by the names their tabs show; 取消 keeps them.
    delete m_boxes;
    // The recorder is put aside while the handler below answers the box. The pointer is nulled so
    // that cleanup() could still delete it if the test ended here.
    m_boxes = nullptr;
    QString question;
    QString names;
    // The handler must be in place before close(), which does not return until the modal question
    // is answered. It writes into locals by reference, and these outlive that call.
    DialogTyping::onNextModal("QMessageBox", [&](QWidget *widget) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        question = box->text();
        names = box->informativeText();
        box->button(QMessageBox::Cancel)->click();
    });
    qobject_cast<QQuickWindow *>(window())->close();
    m_boxes = new ModalRecorder;
    QCOMPARE(question, QStringLiteral("您有 2 个未保存的文档。"));
    QStringList lines = names.split(QLatin1Char('\n'));
    // Two document names, an empty line and the closing question make four lines.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.mid(2), QStringList({ QString(), QStringLiteral("您希望如何处理这些未保存的文档？") }));
    lines = lines.mid(0, 2);
    // Sorting makes the check independent of the order in which the names are listed. The Latin
    // title comes first, as its first letter has the lower code.
    lines.sort();
    QCOMPARE(lines, QStringList({ QStringLiteral("one的合并文件.pdf"), QStringLiteral("未标题") }));
    QCOMPARE(tabCount(), 2);
}

void QmlCreateTest::cancelledPasswordKeepsTheMergeTab()
{
    const QString one = labelled("one.pdf", { "Alpha" });
    const QString locked = m_dir.filePath("locked2.pdf");
    QVERIFY(OutsideTools::encryptPdf(one, locked, "secret", "owner"));
    createSelectFiles({ fileItem(one), fileItem(locked) });
    const QString target = tab(0).property("wfilePath").toString();
    // Calls the flow directly with the same two files, without going through the view's own merge
    // function.
    QVERIFY(QMetaObject::invokeMethod(flows(), "mergeRequest",
                                      Q_ARG(QVariant, QVariant(QStringList{ QUrl::fromLocalFile(one).toString(),
                                                                            QUrl::fromLocalFile(locked).toString() })),
                                      Q_ARG(QVariant, target)));
    QObject *dialog = window()->findChild<QObject *>("createPwdDialog");
    QTRY_VERIFY(dialog->property("opened").toBool());
    QMetaObject::invokeMethod(dialog, "cancel");
    QTRY_COMPARE(m_boxes->texts(), QStringList{ "合并文件失败" });
    // A successful merge swaps the tab about a second after it finishes. Waiting longer than that
    // makes sure that the tab seen below has really stayed, and is not just about to be replaced.
    QTest::qWait(1200);
    QCOMPARE(tabCount(), 1);
    QCOMPARE(tab(0).property("type").toInt(), 2);
    QCOMPARE(mergeModel()->property("count").toInt(), 2);
    QVERIFY(!QFileInfo::exists(localOf(target)));
}

// Uses the blank document as a merge input while its tab is open. A generated input is normally
// deleted after the merge, as the clipboard text is in the password test, but this one must
// survive because tab 0 still shows it.
void QmlCreateTest::generatedInputShownInATabKeepsItsFile()
{
    QVERIFY(QMetaObject::invokeMethod(window(), "handleSelectFiles", Q_ARG(QVariant, QVariantList()),
                                      Q_ARG(QVariant, 2)));
    const QString blank = tab(0).property("wfilePath").toString();
    const QString one = labelled("one.pdf", { "Alpha" });
    // The blank's path is already a URL, so its map is written out; fileItem() would treat it as a
    // local path.
    createSelectFiles({ QVariantMap{ { "file", blank } }, fileItem(one) });
    QCOMPARE(mergeModel()->property("count").toInt(), 2);
    const QString target = tab(1).property("wfilePath").toString();
    QVERIFY(QMetaObject::invokeMethod(flows(), "mergeRequest",
                                      Q_ARG(QVariant, QVariant(QStringList{ blank, QUrl::fromLocalFile(one).toString() })),
                                      Q_ARG(QVariant, target)));
    QTRY_COMPARE_WITH_TIMEOUT(tab(1).property("type").toInt(), 0, 10000);
    QCOMPARE(OutsideTools::pageCount(localOf(target)), 2);
    QVERIFY(QFileInfo::exists(localOf(blank)));
    QCOMPARE(tab(0).property("wfilePath").toString(), blank);
}

void QmlCreateTest::mergeNeedsTwoFiles()
{
    QGuiApplication::clipboard()->setText(QStringLiteral("only"));
    const QString one = labelled("one.pdf", { "Alpha" });
    const QString two = labelled("two.pdf", { "Bravo" });
    createSelectFiles({ fileItem(one), fileItem(two) });
    QQuickItem *view = mergeView();
    QVERIFY(view);
    QQuickItem *button = QuickItems::find(view, "mergeButton");
    QVERIFY(button);
    QCOMPARE(button->property("enabled").toBool(), true);
    // Index 0 is removed twice, as the second file moves up into its place. With one file left the
    // button is off but the empty text still hidden; only with none left does that text show.
    QMetaObject::invokeMethod(view, "removeAt", Q_ARG(QVariant, 0));
    QCOMPARE(button->property("enabled").toBool(), false);
    QQuickItem *empty = QuickItems::find(view, "mergeEmptyText");
    QCOMPARE(empty->isVisible(), false);
    QMetaObject::invokeMethod(view, "removeAt", Q_ARG(QVariant, 0));
    QCOMPARE(empty->isVisible(), true);
}

void QmlCreateTest::mergeListIsReorderedAndShortened()
{
    const QString a = labelled("a.pdf", { "A" });
    const QString b = labelled("b.pdf", { "B" });
    const QString c = labelled("c.pdf", { "C" });
    createSelectFiles({ fileItem(a), fileItem(b), fileItem(c) });
    QQuickItem *view = mergeView();
    QVERIFY(view);
    // The selection starts on c in a, b, c. Removing a moves c to index 1 and the selection with
    // it. Removing c itself, the last row, leaves only b, and the selection falls back to 0.
    view->setProperty("selectedIndex", 2);
    QMetaObject::invokeMethod(view, "removeAt", Q_ARG(QVariant, 0));
    QCOMPARE(view->property("selectedIndex").toInt(), 1);
    QMetaObject::invokeMethod(view, "removeAt", Q_ARG(QVariant, 1));
    QCOMPARE(view->property("selectedIndex").toInt(), 0);
    QCOMPARE(mergeModel()->property("count").toInt(), 1);
    QCOMPARE(mergeEntry(0).property("fileName").toString(), QStringLiteral("b"));

    // Dragging the first row of the list below the second one swaps them.
    createSelectFiles({ fileItem(c) });
    view->setProperty("gridMode", false);
    QQuickItem *list = QuickItems::find(view, "mergeList");
    QVERIFY(list && list->isVisible());
    // The two press points lie at heights 20 and 60, the middles of two rows of 40. Waiting for a
    // content height of 80 makes sure that both rows exist before the mouse goes down.
    QTRY_VERIFY(list->property("contentHeight").toDouble() >= 80);
    auto *quick = qobject_cast<QQuickWindow *>(window());
    const QPointF first = list->mapToScene(QPointF(40, 20));
    const QPointF second = list->mapToScene(QPointF(40, 60));
    QTest::mousePress(quick, Qt::LeftButton, {}, first.toPoint());
    // The pointer passes through height 40 on its way from 20 to 60, so the list sees a movement
    // and not only its end point.
    QTest::mouseMove(quick, ((first + second) / 2).toPoint());
    QTest::mouseMove(quick, second.toPoint());
    QTest::mouseRelease(quick, Qt::LeftButton, {}, second.toPoint());
    QCOMPARE(mergeEntry(0).property("fileName").toString(), QStringLiteral("c"));
    QCOMPARE(mergeEntry(1).property("fileName").toString(), QStringLiteral("b"));
    // The selection ends on b, which the drag has moved from row 0 to row 1.
    QCOMPARE(view->property("selectedIndex").toInt(), 1);
}

void QmlCreateTest::deleteButtonRemovesTheSelectedFile()
{
    const QString a = labelled("a.pdf", { "A" });
    const QString b = labelled("b.pdf", { "B" });
    createSelectFiles({ fileItem(a), fileItem(b) });
    QQuickItem *view = mergeView();
    QVERIFY(view);
    auto *quick = qobject_cast<QQuickWindow *>(window());
    QQuickItem *grid = QuickItems::find(view, "mergeGrid");
    QVERIFY(grid && grid->isVisible());
    // Both delegates are made and laid out before the pointer comes.
    const auto deleteButtons = [grid] {
        QList<QQuickItem *> items, buttons;
        QuickItems::collect(grid, &items);
        for (QQuickItem *item : items) {
            if (item->objectName() == QLatin1String("mergeDeleteButton"))
                buttons << item;
        }
        return buttons;
    };
    QTRY_COMPARE(deleteButtons().size(), 2);
    QTRY_VERIFY(grid->property("contentHeight").toDouble() > 0);
    // Pressing the second picture selects it and shows its delete button.
    const QPointF second = grid->mapToScene(QPointF(view->property("thumbSize").toInt() + 24 + 100, 100));
    QTest::mouseClick(quick, Qt::LeftButton, {}, second.toPoint());
    QCOMPARE(view->property("selectedIndex").toInt(), 1);
    QQuickItem *shown = nullptr;
    for (QQuickItem *item : deleteButtons()) {
        if (item->isVisible())
            shown = item;
    }
    QVERIFY(shown);
    // The click lands a little inside the button's corner. It removes the row the button belongs
    // to, so the pointer is not used again afterwards.
    QTest::mouseClick(quick, Qt::LeftButton, {}, shown->mapToScene(QPointF(11, 11)).toPoint());
    QCOMPARE(mergeModel()->property("count").toInt(), 1);
    QCOMPARE(mergeEntry(0).property("fileName").toString(), QStringLiteral("a"));
    // The removed file was the selected last one, so the selection steps from 1 back to 0.
    QCOMPARE(view->property("selectedIndex").toInt(), 0);
}

void QmlCreateTest::severalClipboardFilesMakeOneDocument()
{
    // "Create from files" with a text and a picture and no merge tab: one new
    // document, titled after the last item, merged from both.
    const QString png = picture("stamp.png", "PNG", QSize(200, 200));
    // The list mixes a bare string, taken as text, with a file map, and the pages come out in list
    // order. Unlike a merge tab, the result is ready and open when the call returns.
    QVERIFY(QMetaObject::invokeMethod(window(), "handleSelectFiles",
                                      Q_ARG(QVariant, QVariant(QVariantList{ QStringLiteral("第一页的文字"), fileItem(png) })),
                                      Q_ARG(QVariant, 1)));
    QCOMPARE(tabCount(), 1);
    QCOMPARE(tab(0).property("wtitle").toString(), QStringLiteral("stamp.pdf"));
    const QString merged = localOf(tab(0).property("wfilePath").toString());
    QVERIFY(merged.startsWith(KyTempFolders::cacheRoot() + "/tempMergeFiles/"));
    QCOMPARE(OutsideTools::pageCount(merged), 2);
    QCOMPARE(OutsideTools::pageText(merged, 1), QStringLiteral("第一页的文字"));
    QVERIFY(!isRecorded(tab(0).property("wfilePath").toString()));
}

void QmlCreateTest::clipboardFilesOpenTheMergeTab()
{
    const QString png = picture("copied.png", "PNG", QSize(64, 64));
    const QString pdf = labelled("copied.pdf", { "Copied" });
    auto *data = new QMimeData;
    // The text file's name is put on the clipboard but the file is never written. The count of 2
    // below shows that this entry is left out while the files around it keep their order.
    data->setUrls({ QUrl::fromLocalFile(pdf), QUrl::fromLocalFile(m_dir.filePath("notes.txt")),
                    QUrl::fromLocalFile(png) });
    // The clipboard takes ownership of the data object, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    QVERIFY(QMetaObject::invokeMethod(flows(), "createFromClipboard"));
    QCOMPARE(tabCount(), 1);
    QCOMPARE(tab(0).property("type").toInt(), 2);
    QCOMPARE(tab(0).property("wtitle").toString(), QStringLiteral("copied的合并文件"));
    QCOMPARE(mergeModel()->property("count").toInt(), 2);
    QCOMPARE(mergeEntry(0).property("filePath").toString(), QUrl::fromLocalFile(pdf).toString());
    QCOMPARE(mergeEntry(1).property("fileName").toString(), QStringLiteral("copied"));
    // The picture is listed as a PDF under its own base name, the same name the copied PDF has, so
    // the two entries can't be told apart by name.
    QVERIFY(localOf(mergeEntry(1).property("filePath").toString()).endsWith(QStringLiteral("/copied.pdf")));
}

void QmlCreateTest::creatingFromAProtectedFileAsksItsPassword()
{
    const QString open = labelled("plain.pdf", { "Plain" });
    const QString locked = m_dir.filePath("合同.pdf");
    QVERIFY(OutsideTools::encryptPdf(open, locked, "secret", "owner"));
    const QVariantList items = { QStringLiteral("封面文字"), fileItem(locked) };
    QObject *dialog = window()->findChild<QObject *>("createPwdDialog");

    // Cancelled: nothing is made, and nothing is left in the transfer folder.
    const QDir transfer(KyTempFolders::cacheRoot() + "/tempTransferFiles");
    // Every generated input gets a folder of its own here, so the folder names show what a run has
    // added or left behind.
    const QStringList before = transfer.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QVERIFY(QMetaObject::invokeMethod(window(), "handleSelectFiles", Q_ARG(QVariant, QVariant(items)),
                                      Q_ARG(QVariant, 1)));
    // The text is converted before the password is asked, which adds one folder. Cancelling has to
    // remove it again, and the later comparison with the first listing checks that.
    QCOMPARE(transfer.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), before.size() + 1);
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(dialog->property("csSubTitle").toString(), QStringLiteral("合同"));
    QMetaObject::invokeMethod(dialog, "cancel");
    QCOMPARE(m_boxes->texts(), QStringList{ "创建文件失败" });
    QCOMPARE(tabCount(), 0);
    QCOMPARE(transfer.entryList(QDir::Dirs | QDir::NoDotAndDotDot), before);

    // Answered: the text and the unlocked file make one new document.
    QVERIFY(QMetaObject::invokeMethod(window(), "handleSelectFiles", Q_ARG(QVariant, QVariant(items)),
                                      Q_ARG(QVariant, 1)));
    QTRY_VERIFY(dialog->property("opened").toBool());
    dialog->setProperty("text", "secret");
    QMetaObject::invokeMethod(dialog, "confirm");
    QCOMPARE(tabCount(), 1);
    QCOMPARE(tab(0).property("wtitle").toString(), QStringLiteral("合同.pdf"));
    // The protection of the input is not carried over: the new document opens without a password.
    QCOMPARE(tab(0).property("havePWD").toBool(), false);
    const QString merged = localOf(tab(0).property("wfilePath").toString());
    QCOMPARE(OutsideTools::pageCount(merged), 2);
    QCOMPARE(OutsideTools::pageText(merged, 1), QStringLiteral("封面文字"));
    QCOMPARE(OutsideTools::pageText(merged, 2), QStringLiteral("Plain"));
    // Still the single message from the cancelled run, so the second run raised none.
    QCOMPARE(m_boxes->texts(), QStringList{ "创建文件失败" });
}

void QmlCreateTest::createMenuAsksForSignInWhenAServiceIsConfigured()
{
    KyNetworkManager *service = KyNetworkManager::instance();
    // The manager is a singleton that outlives this test, so its address is kept here and put back
    // at the end.
    const QString configured = service->productBaseUrl();
    service->setIsTest(0);
    QObject *blank = window()->findChild<QObject *>("createBlankAction");
    QVERIFY(blank);
    // The spy has to exist before the first trigger, as it counts only signals emitted after its
    // creation.
    QSignalSpy signIn(KyAppSettings::instance(), &KyAppSettings::openPreferenceMenu);

    // No service: nobody to sign in with, the document is made.
    service->setProductBaseUrl(QString());
    QMetaObject::invokeMethod(blank, "trigger");
    QCOMPARE(tabCount(), 1);
    QCOMPARE(tab(0).property("wtitle").toString(), QStringLiteral("未标题"));
    QCOMPARE(signIn.count(), 0);

    // A service and nobody signed in: the preferences are asked to open.
    service->setProductBaseUrl(QStringLiteral("https://service.invalid/api"));
    KyAppSettings::instance()->user()->setToken(QString());
    QMetaObject::invokeMethod(blank, "trigger");
    // The count is still the one tab from the first trigger: the second made no document and
    // emitted the signal instead.
    QCOMPARE(tabCount(), 1);
    QCOMPARE(signIn.count(), 1);
    service->setProductBaseUrl(configured);
}

// The class with Q_OBJECT is defined in a source file, so its generated meta-object code is
// included below, after the full definition. Without it the slots could not be found and the
// program would not link.
QUILLO_TEST_MAIN(QmlCreateTest)
#include "tst_qmlcreate.moc"
