/*
 * Drives the menu bar of one real main window over PDFs made in a temporary folder, and judges
 * each entry by the menu bar's signals, the document's state, the dialogs raised and the files
 * left on disk. A test opens a document, fires an entry either by invoking its action through
 * trigger() or by clicking it in the menu, and then reads the outcome. Modal dialogs run inside
 * the call that raises them, so their answers are installed before the entry is fired. The window,
 * the account and the temporary folder are shared by all tests; cleanup() closes extra windows,
 * selects the home page and signs out, but leaves the tabs open.
 */
#include "quillotest.h"

#include "configuredservice.h"
#include "dialogtyping.h"
#include "logcapture.h"
#include "kyappsettings.h"
#include "kydocument.h"
#include "kymodal.h"
#include "kymupdfmanager.h"
#include "kysigndata.h"
#include "kysigntype.h"
#include "kyusermodel.h"
#include "mainwindowfixture.h"
#include "mainwindowtab.h"
#include "menuclicking.h"
#include "modalrecorder.h"
#include "outsidetools.h"
#include "photopdf.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QStandardPaths>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QFile>
#include <QGuiApplication>
#include <QJSValue>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include <sys/stat.h>

namespace {
// A rectangle waiting to be saved on the first page.
void addRectangle(KyDocument *doc)
{
    // The item is filled in before insertSignData() puts it on page 0, so whatever reacts to the
    // insertion meets a finished rectangle. From then on the document has an unsaved change.
    KySignData *item = doc->createSignData();
    item->setSignType(KySignType::AnnotRectData);
    item->setPageNumber(0);
    item->setPageSize(doc->getPageSize(0));
    // QRectF takes x, y, width and height, so the rectangle runs from 10 to 110 across and from 20
    // to 70 down the y axis.
    item->setRectInPDF(QRectF(10, 20, 100, 50));
    item->setThickness(2);
    item->setBorderColor(QStringLiteral("#FF0000"));
    item->setAlpha(1.0f);
    item->setTmpAnnotNum(777);
    doc->insertSignData(0, item);
}

} // namespace

// The menu bar of a main window over real documents: every entry with its
// shortcut, the sign-in and edit gates, the refusals it shows, the view
// entries following the document, and the windows it opens.
class QmlMenuBarTest : public MainWindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    // Qt Test runs the slots in the order they are declared, and this one must stay ahead of any
    // test that opens the file menu: it checks that the menu has not been populated yet, and the
    // window is not made again between tests.
    void shortcutsWorkBeforeTheirMenuOpens();
    void everyEntryHasItsShortcut_data();
    // Runs once for each row of its data function, with cleanup() after each row. It compares the
    // whole contents of each menu, so it also has to stay ahead of tests that leave tabs open.
    void everyEntryHasItsShortcut();
    void entriesNeedASelectedTab();
    void saveWhileSignedOutOpensThePreferences();
    void deletingTheOnlyPageIsRefused();
    void signedDocumentRefusesEdits();
    void viewEntriesFollowTheDocument();
    void aboutWindowHasItsTitle();
    void preferencesShowTheAccount();
    void clipboardItemsBecomeOneDocument();
    void printOffersAGeneratedDocumentForSavingFirst();
    void protectOpensThePasswordWindow();
    void protectAsksForTheEditPasswordFirst();
    void protectRefusesAReadOnlyFile();
    void protectLeavesFormDesignAsItIs();
    void signInEntriesWaitForAnAccount_data();
    void signInEntriesWaitForAnAccount();
    void windowMenuListsTheOpenFiles();
    void copyingTheIdTellsTheUser();
    void helpPagesSayWhenNotConfigured();
    void saveAsProposesTheDesktopForAGeneratedDocument();
    void saveAsWritesACopyTheTabFollows();
    void reducedCopyIsWrittenBesideTheDocument();
    void printShortcutHasOneOwner();

private:
    QObject *menuBar() const { return m_window->property("menuBar").value<QObject *>(); }
    // Searches the menu bar's object tree by objectName, which works before a menu has made its
    // items. An unknown name gives null, which trigger() reports by name.
    QObject *action(const char *name) const { return menuBar()->findChild<QObject *>(QString::fromLatin1(name)); }
    void trigger(const char *name);
    // Makes a PDF of that many pages in the temporary folder and opens it in a tab. The caller
    // checks the result for null.
    KyDocument *open(const QString &name, int pages);
    // "menu/submenu/entry" -> shortcut shown, for every entry of a menu.
    static void collect(QObject *menu, const QString &prefix, QHash<QString, QString> *entries);
    void closeWindows();
    // The visible password windows.
    static QList<QQuickWindow *> passwordWindows();
    // Whether the window was opened by the edit bar of a tab.
    static bool openedByTheEditBar(QQuickWindow *window);

    // Not emptied between tests, so each test uses file names of its own, and the two that write a
    // copy remove their target first. The folder goes when the test object is destroyed.
    QTemporaryDir m_dir;
};

void QmlMenuBarTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The version start-up gives the program.
    QCoreApplication::setApplicationVersion(QStringLiteral("1.1.0"));
    // Comes after the version is set, so that nothing built with the window can pick up an empty
    // one; aboutWindowHasItsTitle() expects to read it back.
    startMainWindow();
}

void QmlMenuBarTest::closeWindows()
{
    // The windows the menu bar opened, and the ones the page operations opened.
    const auto windows = QGuiApplication::topLevelWindows();
    // The list is taken once, before the first close(), so closing a window does not change what
    // is being walked. Hidden windows are left alone, and the main window has to survive for the
    // next test.
    for (QWindow *window : windows) {
        if (window != m_window && window->isVisible())
            window->close();
    }
    // Lets the event loop deliver what the closings queued, so that it does not arrive in the
    // middle of the next test.
    QTest::qWait(10);
}

// Runs after each test and each data row, also after one that failed halfway, so a test may rely
// on the home page being selected and nobody being signed in when it starts.
void QmlMenuBarTest::cleanup()
{
    closeWindows();
    // Functions written in QML take and return untyped values, which C++ sees as QVariant; that is
    // why the plain number 0 is passed as a QVariant here and in the similar calls below.
    QMetaObject::invokeMethod(m_window, "updateSelection", Q_ARG(QVariant, 0));
    // An empty token is what counts as signed out. Two tests set one, and an early failure there
    // would otherwise leave the next test signed in.
    KyAppSettings::instance()->user()->setToken(QString());
    // Tests send Ctrl+W and Ctrl+P to this window, and shortcuts are matched for the active
    // window, so it has to take the activation back from any window a test opened.
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window, QuilloTest::kPatientWaitMs));
}

void QmlMenuBarTest::cleanupTestCase()
{
    stopMainWindow();
}

// Fires an entry as its action would be fired, without opening the menu. A failed check returns
// from this helper only: the test is marked as failed, but its remaining lines still run,
// including those that take a responder down again.
void QmlMenuBarTest::trigger(const char *name)
{
    QObject *entry = action(name);
    QVERIFY2(entry, name);
    // Tests change documents without opening a menu, so the states are brought up to date first.
    // The check that follows keeps a test from acting through an entry that a user could not have
    // chosen.
    QMetaObject::invokeMethod(menuBar(), "refreshStates", Q_ARG(QVariant, true));
    QVERIFY2(entry->property("enabled").toBool(), name);
    // The call is direct, so a dialog raised by the entry runs and ends before this line returns.
    // Callers can therefore compare signal counts and box texts straight away.
    QVERIFY(QMetaObject::invokeMethod(entry, "trigger"));
}

KyDocument *QmlMenuBarTest::open(const QString &name, int pages)
{
    KyDocument *doc = MainWindowTab::openNew(m_window, m_dir.filePath(name), pages);
    // The new tab is now the selected one; entriesNeedASelectedTab() reads the enabled flags right
    // after this call, without going through trigger().
    QMetaObject::invokeMethod(menuBar(), "refreshStates", Q_ARG(QVariant, true));
    return doc;
}

// Walks a menu depth first and flattens it into paths: the entry "空白页面" inside the submenu "创建" is
// stored as "创建/空白页面". Two entries with the same path would count once, since the later one
// replaces the earlier in the hash.
void QmlMenuBarTest::collect(QObject *menu, const QString &prefix, QHash<QString, QString> *entries)
{
    // A menu makes its items when it first opens.
    QVERIFY(QMetaObject::invokeMethod(menu, "open"));
    QTRY_VERIFY(menu->property("opened").toBool());
    const int count = menu->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem *item = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, i));
        if (!item)
            continue;
        // An item without a text property, as a separator is, yields an empty string here and is
        // left out by the test for empty text below.
        const QString text = item->property("text").toString();
        // An item that leads to a submenu is not recorded itself; its text becomes the prefix of
        // the entries beneath it.
        if (auto *sub = item->property("subMenu").value<QObject *>())
            collect(sub, prefix + text + "/", entries);
        else if (!text.isEmpty())
            entries->insert(prefix + text, item->property("shortcutText").toString());
    }
    // The menu is closed and waited for, so that no open popup is left to catch the keys and
    // clicks that follow.
    QVERIFY(QMetaObject::invokeMethod(menu, "close"));
    QTRY_VERIFY(!menu->property("visible").toBool());
}

void QmlMenuBarTest::shortcutsWorkBeforeTheirMenuOpens()
{
    // The file menu has not been opened in this window: its entries are no
    // items yet, and their keys work all the same.
    auto *fileMenu = menuBar()->property("fileMenu").value<QObject *>();
    QVERIFY(fileMenu);
    QVERIFY(!fileMenu->property("populated").toBool());
    QCOMPARE(fileMenu->property("count").toInt(), 0);
    QVERIFY(open("keys.pdf", 1));
    // The menu bar is a QML object whose signals have no C++ member to point at, so the spy is
    // given the signature as text. It has to match the QML declaration exactly.
    QSignalSpy closed(menuBar(), SIGNAL(fileCloseClicked(int, QString)));
    QTest::keyClick(m_window, Qt::Key_W, Qt::ControlModifier);
    QTRY_COMPARE(closed.count(), 1);
    QVERIFY(closed.first().at(1).toString().endsWith(QStringLiteral("keys.pdf")));
    // Shows that the key went to the action itself: handling it did not make the menu build its
    // items.
    QVERIFY(!fileMenu->property("populated").toBool());
}

void QmlMenuBarTest::everyEntryHasItsShortcut_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("entries");
    // Each entry as "text=shortcut", in the menu's order.
    QTest::newRow("program") << "varnelMenu" << QStringList{ "关于 Quillo=", "首选项...=" };
    // A slash marks an entry of a submenu, in the same form in which collect() builds its paths.
    QTest::newRow("file") << "fileMenu"
                          << QStringList{ "打开...=Ctrl+O", "创建/从文件创建PDF...=", "创建/从剪贴板创建PDF...=",
                                          "创建/空白页面=", "插入页面/从文件...=", "插入页面/从剪贴板...=",
                                          "插入页面/空白页面=", "保存=Ctrl+S", "另存为=Shift+Ctrl+S",
                                          "另存为缩小大小的PDF=", "重命名=", "使用密码进行保护=", "打印...=Ctrl+P",
                                          "关闭文件=Ctrl+W" };
    QTest::newRow("edit") << "editMenu"
                          << QStringList{ "剪切=Ctrl+X", "复制=Ctrl+C", "粘贴=Ctrl+V", "添加文本=", "添加图像=",
                                          "添加签名=", "删除页面=", "旋转页面/逆时针旋转=", "旋转页面/顺时针旋转=",
                                          "水印...=", "页眉页脚...=" };
    // These are the texts with the home page selected. Over a document whose tool bar is shown the
    // first entry reads "隐藏工具栏" instead, as viewEntriesFollowTheDocument() checks.
    QTest::newRow("view") << "viewMenu"
                          << QStringList{ "显示工具栏=", "显示边栏=", "缩略图=", "目录=", "实际大小=Ctrl+1",
                                          "缩放至窗口大小=Ctrl+0", "放大=Ctrl++", "缩小=Ctrl+-" };
    QTest::newRow("sign") << "signMenu" << QStringList{ "添加签名=" };
    // This menu also lists the open files, as windowMenuListsTheOpenFiles() shows, so a single
    // entry is right only while no tab is open. The test before this one ends by closing its file,
    // and a test added ahead of this one must do the same.
    QTest::newRow("window") << "screenMenu" << QStringList{ "新建窗口=" };
    QTest::newRow("help") << "helpMenu" << QStringList{ "联系客服...=", "Tolmar 官方网站=" };
}

void QmlMenuBarTest::everyEntryHasItsShortcut()
{
    QFETCH(QString, menu);
    QFETCH(QStringList, entries);
    auto *found = menuBar()->property(menu.toLatin1().constData()).value<QObject *>();
    QVERIFY(found);
    QHash<QString, QString> shown;
    collect(found, QString(), &shown);
    for (const QString &entry : entries) {
        // The text is what stands before the first "=", and the shortcut is the rest:
        // "打开...=Ctrl+O" has a text of 5 characters, so the shortcut starts at position 6. With
        // nothing after the "=" the entry must show no shortcut at all.
        const QString text = entry.section('=', 0, 0);
        const QString shortcut = entry.mid(text.size() + 1);
        QVERIFY2(shown.contains(text), qPrintable(text));
        QCOMPARE(shown.value(text), shortcut);
    }
    // Each expected entry was found above, so equal sizes mean that the menu holds no entry
    // missing from the row.
    QCOMPARE(shown.size(), entries.size());
    // The menu bar shows the seven menus in order.
    QStringList titles;
    for (const char *name : { "varnelMenu", "fileMenu", "editMenu", "viewMenu", "signMenu", "screenMenu", "helpMenu" })
        titles << menuBar()->property(name).value<QObject *>()->property("title").toString();
    QCOMPARE(titles, QStringList({ "Quillo", "文件", "编辑", "视图", "签名", "窗口", "帮助" }));
}

void QmlMenuBarTest::entriesNeedASelectedTab()
{
    // The home page: nothing to print, close or save as; opening works.
    QMetaObject::invokeMethod(menuBar(), "refreshStates", Q_ARG(QVariant, true));
    for (const char *name : { "printAction", "closeAction", "saveAsAction", "deletePageAction", "toolbarAction",
                              "signAddSignAction", "newWindowAction", "insertBlankAction" })
        QVERIFY2(!action(name)->property("enabled").toBool(), name);
    // Save stays enabled while the menu is closed, and does nothing without a tab.
    QVERIFY(action("saveAction")->property("enabled").toBool());
    QSignalSpy saved(menuBar(), SIGNAL(fileSaveClicked(int, QString)));
    QMetaObject::invokeMethod(action("saveAction"), "trigger");
    // With the home page selected there is no tab whose index and path the signal could carry.
    QCOMPARE(saved.count(), 0);

    QVERIFY(open("two.pdf", 2));
    for (const char *name : { "printAction", "closeAction", "saveAsAction", "deletePageAction", "toolbarAction" })
        QVERIFY2(action(name)->property("enabled").toBool(), name);
}

void QmlMenuBarTest::saveWhileSignedOutOpensThePreferences()
{
    KyDocument *doc = open("unsaved.pdf", 1);
    QVERIFY(doc);
    // An unsaved change gives the save something to write, so an unchanged file afterwards shows
    // that the save was refused and not merely needless.
    KySignData *item = doc->createSignData();
    item->setSignType(KySignType::AnnotRectData);
    item->setPageNumber(0);
    item->setPageSize(doc->getPageSize(0));
    item->setRectInPDF(QRectF(10, 20, 100, 50));
    item->setTmpAnnotNum(1);
    doc->insertSignData(0, item);
    QVERIFY(doc->haveSignData());
    const QString path = m_dir.filePath("unsaved.pdf");
    const QByteArray before = OutsideTools::fileHash(path);

    // Turns the sign-in gate on for as long as this object lives, hence a named local and not a
    // temporary. Without it, entries work with no account, as saveAsWritesACopyTheTabFollows()
    // relies on.
    const ConfiguredService nobodySignedIn;
    QSignalSpy asked(KyAppSettings::instance(), &KyAppSettings::openPreferenceMenu);
    QSignalSpy saved(menuBar(), SIGNAL(fileSaveClicked(int, QString)));
    trigger("saveAction");
    QCOMPARE(asked.count(), 1);
    QCOMPARE(saved.count(), 0);
    QCOMPARE(OutsideTools::fileHash(path), before);
    // The refusal must not cost the user the change: it is still waiting in the document.
    QVERIFY(doc->haveSignData());
    auto *preferences = menuBar()->property("preferencesWindow").value<QQuickWindow *>();
    QVERIFY(preferences);
    QVERIFY(preferences->isVisible());
    QCOMPARE(preferences->title(), QStringLiteral("首选项"));
    QVERIFY(!preferences->property("isLogin").toBool());
    // A second refusal brings the same window forward instead of another one.
    trigger("saveAsAction");
    // The spy counts from its creation, so 2 means one request for each of the two refused
    // entries.
    QCOMPARE(asked.count(), 2);
    QCOMPARE(menuBar()->property("preferencesWindow").value<QQuickWindow *>(), preferences);
    QCOMPARE(saved.count(), 0);
    preferences->close();
    // The tab stays open after the test, so the pending rectangle is taken out again and the
    // document is not left with an unsaved change.
    doc->deleteSignData(item);
}

void QmlMenuBarTest::deletingTheOnlyPageIsRefused()
{
    KyDocument *doc = open("one page.pdf", 1);
    QVERIFY(doc);
    // Has to exist before the entry fires, because the box is raised and answered inside
    // trigger(). Comparing the whole list also proves that exactly one box came up.
    ModalRecorder boxes;
    trigger("deletePageAction");
    QCOMPARE(boxes.texts(), QStringList({ "文档至少需要保留一页" }));
    QCOMPARE(doc->getPageCount(), 1);

    // With more pages the deletion window opens.
    KyDocument *three = open("three pages.pdf", 3);
    QVERIFY(three);
    boxes.clear();
    QSignalSpy asked(three, &KyDocument::deletePageClick);
    trigger("deletePageAction");
    QVERIFY(boxes.texts().isEmpty());
    // The menu asks the document; the tab's tool bar opens the window.
    QCOMPARE(asked.count(), 1);
    // The menu bar holds no reference to this window, so it is recognised among the top-level
    // windows by a control inside it.
    const auto deletionWindow = [] {
        for (QWindow *top : QGuiApplication::topLevelWindows()) {
            if (top->findChild<QObject *>(QStringLiteral("currentPageChoice")))
                return qobject_cast<QQuickWindow *>(top);
        }
        return static_cast<QQuickWindow *>(nullptr);
    };
    QQuickWindow *window = nullptr;
    // The assignment is part of the polled expression: the search is repeated until it gives a
    // window, and that pointer is kept for the lines below.
    QTRY_VERIFY((window = deletionWindow()));
    QTRY_VERIFY(window->isVisible());
    window->close();
}

void QmlMenuBarTest::signedDocumentRefusesEdits()
{
    KyDocument *doc = open("signed.pdf", 2);
    QVERIFY(doc);
    // The flag opening a signed file sets.
    doc->setIsReal(true);
    ModalRecorder boxes;
    trigger("rotateCWAction");
    trigger("addTextAction");
    // Two entries, two equal messages: each entry is refused on its own and raises a single box.
    QCOMPARE(boxes.texts(), QStringList({ "此文档已签名, 无法进行编辑", "此文档已签名, 无法进行编辑" }));
    // Adding text was refused before the reader changed its mode, and the next check reads the
    // file to show that the rotation did not reach it.
    QCOMPARE(doc->readerType(), KySignType::Normal);
    QCOMPARE(OutsideTools::pageRotation(m_dir.filePath("signed.pdf"), 1), 0);
    doc->setIsReal(false);
}

void QmlMenuBarTest::viewEntriesFollowTheDocument()
{
    KyDocument *doc = open("view.pdf", 2);
    QVERIFY(doc);
    QObject *toolbar = action("toolbarAction");
    // Sets a known start instead of relying on the default. The text is compared without a refresh
    // in between, so it has to follow the document by itself.
    doc->setShowToolBar(true);
    QCOMPARE(toolbar->property("text").toString(), QStringLiteral("隐藏工具栏"));
    trigger("toolbarAction");
    QVERIFY(!doc->showToolBar());
    QCOMPARE(toolbar->property("text").toString(), QStringLiteral("显示工具栏"));
    trigger("toolbarAction");
    QVERIFY(doc->showToolBar());

    // With the side bar hidden, the entry has two things to do: show the bar and flip the
    // thumbnail state.
    doc->setShowLeftBar(false);
    const bool thumbnails = doc->showThumbnail();
    trigger("thumbnailAction");
    QVERIFY(doc->showLeftBar());
    QCOMPARE(doc->showThumbnail(), !thumbnails);
    QCOMPARE(action("thumbnailAction")->property("checked").toBool(), doc->showThumbnail());

    QSignalSpy zoom(doc, &KyDocument::zoomTypeChanged);
    trigger("zoomInAction");
    trigger("actualSizeAction");
    // One signal for each entry, in the order they were fired: zooming in sends 2 and actual size
    // sends 0.
    QCOMPARE(zoom.count(), 2);
    QCOMPARE(zoom.at(0).at(0).toInt(), 2);
    QCOMPARE(zoom.at(1).at(0).toInt(), 0);

    KySignType::ReaderState before = doc->readerType();
    trigger("addTextAction");
    QCOMPARE(doc->readerType(), KySignType::EditText);
    // Goes straight from text to image editing: the second mode replaces the first without a
    // return to the normal one.
    trigger("addImageAction");
    QCOMPARE(doc->readerType(), KySignType::EditImage);
    doc->setReaderType(before);
}

void QmlMenuBarTest::aboutWindowHasItsTitle()
{
    QSignalSpy about(menuBar(), SIGNAL(aboutVarnelClicked()));
    QObject *entry = action("aboutAction");
    QVERIFY(QMetaObject::invokeMethod(entry, "trigger"));
    QCOMPARE(about.count(), 1);
    // The window is looked up beneath the action, which is its parent in the object tree, and not
    // beneath the menu bar's other objects.
    auto *window = entry->findChild<QQuickWindow *>(QStringLiteral("aboutWindow"));
    QVERIFY(window);
    QTRY_VERIFY(window->isVisible());
    QCOMPARE(window->title(), QStringLiteral("关于 Quillo"));
    QCOMPARE(window->size(), QSize(340, 253));
    auto *version = window->findChild<QObject *>(QStringLiteral("versionText"));
    QVERIFY(version);
    QCOMPARE(version->property("text").toString(), QStringLiteral("版本 1.1.0"));
    window->close();

    // The settings' request opens it the same way.
    emit KyAppSettings::instance()->openAboutMenu();
    // Two in all: one from the entry and one from the settings' request.
    QCOMPARE(about.count(), 2);
}

void QmlMenuBarTest::preferencesShowTheAccount()
{
    KyUserModel *user = KyAppSettings::instance()->user();
    user->setToken(QStringLiteral("menu-token"));
    user->setUid(QStringLiteral("10086"));
    user->setUsername(QStringLiteral("张三"));
    // Status 4 is the one shown as "已认证", and a registration time of 0 is shown as "--" and not as
    // a date; both are compared below.
    user->setRealNameStatus(4);
    user->setRegisterTime(0);
    trigger("preferencesAction");
    auto *preferences = menuBar()->property("preferencesWindow").value<QQuickWindow *>();
    QVERIFY(preferences);
    QVERIFY(preferences->property("isLogin").toBool());
    auto *info = preferences->findChild<QQuickItem *>(QStringLiteral("personInfo"));
    QVERIFY(info);
    QVERIFY(info->isVisible());
    QCOMPARE(info->findChild<QObject *>("uidRow")->property("subTitle").toString(), QStringLiteral("10086"));
    QCOMPARE(info->findChild<QObject *>("uidRow")->property("actionText").toString(), QStringLiteral("复制"));
    QCOMPARE(info->findChild<QObject *>("nameRow")->property("subTitle").toString(), QStringLiteral("张三"));
    QCOMPARE(info->findChild<QObject *>("realNameRow")->property("subTitle").toString(), QStringLiteral("已认证"));
    QCOMPARE(info->findChild<QObject *>("registerRow")->property("subTitle").toString(), QStringLiteral("--"));

    // Signing out from the account page clears the profile.
    QVERIFY(QMetaObject::invokeMethod(info, "logoutBtnClicked"));
    QVERIFY(user->token().isEmpty());
    QVERIFY(!preferences->property("isLogin").toBool());
    QVERIFY(!info->isVisible());
    preferences->close();
}

void QmlMenuBarTest::clipboardItemsBecomeOneDocument()
{
    // Nothing usable gives no document.
    QVariant result;
    QVERIFY(QMetaObject::invokeMethod(menuBar(), "handleSelectFiles", Q_RETURN_ARG(QVariant, result),
                                      Q_ARG(QVariant, QVariant(QVariantList{}))));
    // An empty selection is answered with an empty path, which callers can tell from the address
    // of a merged file.
    QCOMPARE(result.toString(), QString());
    // A text and a PDF are merged into one file of both.
    const QString pdf = m_dir.filePath("clip.pdf");
    QVERIFY(QuilloTest::makePdf(pdf, 2));
    QVERIFY(QMetaObject::invokeMethod(menuBar(), "handleSelectFiles", Q_RETURN_ARG(QVariant, result),
                                      Q_ARG(QVariant, QVariant(QVariantList{ QStringLiteral("剪贴板的文字"),
                                                                             QUrl::fromLocalFile(pdf) }))));
    const QString merged = QUrl(result.toString()).toLocalFile();
    QVERIFY2(QFile::exists(merged), qPrintable(result.toString()));
    // The text becomes one page and the PDF brings its two, which makes 3.
    QCOMPARE(OutsideTools::pageCount(merged), 3);
}

void QmlMenuBarTest::printOffersAGeneratedDocumentForSavingFirst()
{
    // A blank document the program made and never saved.
    QMetaObject::invokeMethod(menuBar()->findChild<QObject *>("createBlankAction"), "trigger");
    // The document was not opened through open(), so the states are refreshed here. Its path was
    // chosen by the program, which is why the test asks the menu bar for it.
    QMetaObject::invokeMethod(menuBar(), "refreshStates", Q_ARG(QVariant, true));
    QVariant path;
    QMetaObject::invokeMethod(menuBar(), "getSelectFilePath", Q_RETURN_ARG(QVariant, path));
    KyDocument *doc = KyMupdfManager::instance()->getDocWithFileUrl(QUrl(path.toString()));
    // In spite of its name, the flag is also set for a blank document made from the menu.
    QVERIFY(doc && doc->isFileCreatFromClipBoard());

    // The save question first; "不保存" prints the file as it stands.
    QStringList questions;
    const QString out = m_dir.filePath("printed.pdf");
    // Called for each modal dialog in place of a user; the returned value is the dialog's result.
    // One responder serves both kinds: message boxes are noted and discarded, and the print dialog
    // is pointed at a PDF file so that no printer is needed.
    KyModal::setResponder([&](QDialog &dialog) -> int {
        if (auto *box = qobject_cast<QMessageBox *>(&dialog)) {
            questions << (box->text().isEmpty() ? box->informativeText() : box->text());
            return QMessageBox::Discard;
        }
        if (auto *print = qobject_cast<QPrintDialog *>(&dialog)) {
            print->printer()->setOutputFormat(QPrinter::PdfFormat);
            print->printer()->setOutputFileName(out);
            return QDialog::Accepted;
        }
        return QDialog::Rejected;
    });
    QSignalSpy printed(menuBar(), SIGNAL(filePrintClicked(int, QString)));
    trigger("printAction");
    // The responder refers to local variables of this test, so it must be gone before they are.
    KyModal::setResponder({});
    QCOMPARE(printed.count(), 1);
    // Then the print window says where the file was written.
    QCOMPARE(questions,
             QStringList({ "文档已修改, 是否保存？", QStringLiteral("已打印到文件 %1（共 1 页）").arg(out) }));
    // The blank document has one page, and so has the printed file.
    QCOMPARE(OutsideTools::pageCount(out), 1);
}

// Finds the windows by their title, whoever opened them, so that a second one from another owner
// would be counted too.
QList<QQuickWindow *> QmlMenuBarTest::passwordWindows()
{
    QList<QQuickWindow *> shown;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && window->title() == QStringLiteral("密码设置"))
            shown << qobject_cast<QQuickWindow *>(window);
    }
    return shown;
}

// Climbs from the window through its owners and answers true at the first one named "editBarView".
// A null window skips the loop and gives false.
bool QmlMenuBarTest::openedByTheEditBar(QQuickWindow *window)
{
    // The object tree, not the window tree, which QWindow::parent() follows.
    for (QObject *up = window ? static_cast<QObject *>(window)->parent() : nullptr; up; up = up->parent()) {
        if (up->objectName() == QLatin1String("editBarView"))
            return true;
    }
    return false;
}

// "文件" > "使用密码进行保护", clicked: the tab's edit bar presses its "密码"
// tool, and that tool's window, and no other, comes up.
void QmlMenuBarTest::protectOpensThePasswordWindow()
{
    QVERIFY(open("protect.pdf", 1));
    QSignalSpy asked(menuBar(), SIGNAL(fileProtectClicked(int, QString)));
    // Real clicks on the menu, unlike trigger(), so the whole way from the title to the entry is
    // covered.
    QVERIFY(MenuClicking::clickEntry(m_window, QStringLiteral("文件"), QStringLiteral("使用密码进行保护")));
    QTRY_COMPARE(passwordWindows().size(), 1);
    QCOMPARE(asked.count(), 1);
    // A second window could come up a little later than the first, so the count is taken again
    // after a pause.
    QTest::qWait(100);
    QCOMPARE(passwordWindows().size(), 1);
    QVERIFY(openedByTheEditBar(passwordWindows().first()));
    passwordWindows().first()->close();
}

// A document protected for editing asks for its edit password first; given,
// the window comes up, and nobody asks a second time.
void QmlMenuBarTest::protectAsksForTheEditPasswordFirst()
{
    const QString plain = m_dir.filePath("plain.pdf");
    const QString path = m_dir.filePath("owner only.pdf");
    QVERIFY(QuilloTest::makePdf(plain, 1));
    // The user password is empty, so the file opens without a question, while the owner password
    // still guards editing.
    QVERIFY(OutsideTools::encryptPdf(plain, path, QString(), QStringLiteral("owner")));
    KyDocument *doc = MainWindowTab::open(m_window, path);
    QVERIFY(doc && doc->isOpened());
    QVERIFY(doc->haveEditPWD());

    int asked = 0;
    std::function<void(QWidget *)> answer = [&](QWidget *dialog) {
        ++asked;
        DialogTyping::typeText(dialog->windowHandle(), QStringLiteral("owner"));
        QVERIFY(DialogTyping::clickButton(dialog, QStringLiteral("确定")));
    };
    // Installed before the click, because the question is asked while the click is being handled.
    // The handler counts its calls, and the count of 1 below shows that the password was asked for
    // once.
    DialogTyping::onNextModal("QInputDialog", answer);
    QVERIFY(MenuClicking::clickEntry(m_window, QStringLiteral("文件"), QStringLiteral("使用密码进行保护")));
    QTRY_COMPARE(passwordWindows().size(), 1);
    QCOMPARE(asked, 1);
    QVERIFY(openedByTheEditBar(passwordWindows().first()));
    passwordWindows().first()->close();
}

// A read-only file is refused with the message, and no window opens.
void QmlMenuBarTest::protectRefusesAReadOnlyFile()
{
    const QString path = m_dir.filePath("read only.pdf");
    QVERIFY(open("read only.pdf", 1));
    // The file is made and opened while it can be written, and only then turned read-only.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    // Puts the permission back on every way out, including a check that fails and returns early.
    auto writable = qScopeGuard([&] { ::chmod(QFile::encodeName(path).constData(), 0644); });
    const QByteArray before = OutsideTools::fileHash(path);
    QString told;
    DialogTyping::onNextModal("QMessageBox", [&](QWidget *box) {
        told = qobject_cast<QMessageBox *>(box)->text();
        QVERIFY(DialogTyping::clickButton(box, QStringLiteral("确定")));
    });
    QVERIFY(MenuClicking::clickEntry(m_window, QStringLiteral("文件"), QStringLiteral("使用密码进行保护")));
    QTRY_VERIFY_WITH_TIMEOUT(!told.isEmpty(), 5000);
    QCOMPARE(told, QStringLiteral("文件是只读的，请另存为"));
    // Gives a window that should not appear the time to do so before its absence is checked.
    QTest::qWait(100);
    QVERIFY(passwordWindows().isEmpty());
    QCOMPARE(OutsideTools::fileHash(path), before);
}

// In form design mode the entry opens the window and design mode stays as
// it was: the form bar stays, with none of its tools turned on.
void QmlMenuBarTest::protectLeavesFormDesignAsItIs()
{
    KyDocument *doc = open("design.pdf", 1);
    QVERIFY(doc);
    QQuickItem *formButton = nullptr;
    // The button belongs to the new tab's own controls, which may not be there yet, so it is
    // looked for until it is visible.
    QTRY_VERIFY((formButton = visibleItem(QStringLiteral("formBtn"))));
    click(formButton);
    QTRY_COMPARE(doc->readerType(), KySignType::FormEdit);
    QTRY_VERIFY(visibleItem(QStringLiteral("formBar")));

    QVERIFY(MenuClicking::clickEntry(m_window, QStringLiteral("文件"), QStringLiteral("使用密码进行保护")));
    QTRY_COMPARE(passwordWindows().size(), 1);
    QVERIFY(openedByTheEditBar(passwordWindows().first()));
    passwordWindows().first()->close();
    QTest::qWait(100);
    QCOMPARE(doc->readerType(), KySignType::FormEdit);
    QVERIFY(visibleItem(QStringLiteral("formBar")));
    // The tab outlives the test, so design mode is left the way a user would leave it.
    click(visibleItem(QStringLiteral("formBarClose")));
    QTRY_COMPARE(doc->readerType(), KySignType::Normal);
}

void QmlMenuBarTest::helpPagesSayWhenNotConfigured()
{
    ModalRecorder boxes;
    trigger("contactAction");
    trigger("websiteAction");
    // One box for each entry, in the order they were fired. Neither entry needs an open document.
    QCOMPARE(boxes.texts(), QStringList({ "未配置客服页面的地址", "未配置官方网站的地址" }));
}

void QmlMenuBarTest::signInEntriesWaitForAnAccount_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("signal");
    QTest::newRow("save as") << "saveAsAction" << SIGNAL(fileSaveAsClicked(int, QString));
    QTest::newRow("reduced copy") << "compressAction" << SIGNAL(fileSaveAsReducedClicked(int, QString));
    QTest::newRow("rename") << "renameAction" << SIGNAL(fileRenameClicked(int, QString));
    QTest::newRow("protect") << "protectAction" << SIGNAL(fileProtectClicked(int, QString));
    QTest::newRow("print") << "printAction" << SIGNAL(filePrintClicked(int, QString));
    QTest::newRow("insert a file") << "insertFromFileAction" << SIGNAL(fileInsertFromFileClicked());
    QTest::newRow("insert the clipboard") << "insertFromClipboardAction" << SIGNAL(fileInsertFromClipboardClicked());
    QTest::newRow("insert a blank page") << "insertBlankAction" << SIGNAL(fileInsertBlankClicked());
    // An empty signal marks an entry that is judged without a spy, by the page count, the file's
    // hash and the request to sign in.
    QTest::newRow("delete a page") << "deletePageAction" << QString();
    QTest::newRow("rotate") << "rotateCCWAction" << QString();
    QTest::newRow("watermark") << "watermarkAction" << QString();
    QTest::newRow("header and footer") << "headerFooterAction" << QString();
}

void QmlMenuBarTest::signInEntriesWaitForAnAccount()
{
    QFETCH(QString, entry);
    QFETCH(QString, signal);
    KyDocument *doc = open("gated.pdf", 2);
    QVERIFY(doc);
    const QString path = m_dir.filePath("gated.pdf");
    const QByteArray before = OutsideTools::fileHash(path);
    const ConfiguredService nobodySignedIn;
    QSignalSpy asked(KyAppSettings::instance(), &KyAppSettings::openPreferenceMenu);
    // Stays null for rows without a signal. The column holds the text made by SIGNAL(), in the
    // form QSignalSpy expects, so it is passed on unchanged.
    std::unique_ptr<QSignalSpy> acted;
    if (!signal.isEmpty())
        acted = std::make_unique<QSignalSpy>(menuBar(), signal.toLatin1().constData());
    ModalRecorder boxes;
    trigger(entry.toLatin1().constData());
    QCOMPARE(asked.count(), 1);
    if (acted)
        QCOMPARE(acted->count(), 0);
    QVERIFY(boxes.texts().isEmpty());
    // Shows that no page was inserted or deleted, not even in the open document; the hash then
    // shows the same for the file.
    QCOMPARE(doc->getPageCount(), 2);
    QCOMPARE(OutsideTools::fileHash(path), before);
    auto *preferences = menuBar()->property("preferencesWindow").value<QQuickWindow *>();
    QVERIFY(preferences && preferences->isVisible());
}

void QmlMenuBarTest::windowMenuListsTheOpenFiles()
{
    QVERIFY(open("first.pdf", 1));
    QVERIFY(open("second.pdf", 1));
    QObject *menu = menuBar()->property("screenMenu").value<QObject *>();
    QHash<QString, QString> shown;
    // Opening the menu here also makes its items, which the loop below needs: collect() returns
    // texts and shortcuts, not the items themselves.
    collect(menu, QString(), &shown);
    QVERIFY(shown.contains("first.pdf"));
    QVERIFY(shown.contains("second.pdf"));
    // The selected tab of this window is checked and cannot be chosen.
    QQuickItem *current = nullptr;
    QQuickItem *other = nullptr;
    const int count = menu->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem *item = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, i));
        if (item && item->property("text").toString() == "second.pdf")
            current = item;
        if (item && item->property("text").toString() == "first.pdf")
            other = item;
    }
    QVERIFY(current && other);
    QVERIFY(current->property("checked").toBool());
    QVERIFY(!current->property("enabled").toBool());
    QVERIFY(!other->property("checked").toBool());
    QVERIFY(other->property("enabled").toBool());
    QSignalSpy chosen(menuBar(), SIGNAL(selectFileWithFilePath(int, int, QString)));
    // Emits the item's own signal, as choosing it would. The menu bar then passes on the file's
    // address as a URL string, and the main window switches to that tab.
    QVERIFY(QMetaObject::invokeMethod(other, "triggered"));
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(2).toString(), QUrl::fromLocalFile(m_dir.filePath("first.pdf")).toString());
    QTRY_COMPARE(m_window->property("title").toString(), QStringLiteral("first.pdf"));
}

void QmlMenuBarTest::copyingTheIdTellsTheUser()
{
    KyUserModel *user = KyAppSettings::instance()->user();
    user->setToken(QStringLiteral("menu-token"));
    user->setUid(QStringLiteral("4242"));
    trigger("preferencesAction");
    auto *preferences = menuBar()->property("preferencesWindow").value<QQuickWindow *>();
    QVERIFY(preferences);
    QObject *row = preferences->findChild<QObject *>(QStringLiteral("uidRow"));
    QVERIFY(row);
    // A known text beforehand, so that an id left in the clipboard by something else cannot pass
    // for a copy.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QVERIFY(QMetaObject::invokeMethod(row, "subBtnClicked", Q_ARG(QString, QStringLiteral("4242"))));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("4242"));
    preferences->close();
    // cleanup() resets the token alone, so the test clears the profile it filled in.
    user->clear();
}

void QmlMenuBarTest::saveAsProposesTheDesktopForAGeneratedDocument()
{
    // The user's desktop folder, as the desktop names it.
    const QString desktopFolder = m_dir.filePath(QStringLiteral("桌面"));
    QVERIFY(QDir().mkpath(desktopFolder));
    // QStandardPaths reads the desktop's location from this file. The configuration folder must
    // already exist, since opening a file for writing does not create its folder.
    QFile dirs(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("user-dirs.dirs")));
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DESKTOP_DIR=\"" + desktopFolder.toUtf8() + "\"\n");
    // Closing flushes the line to disk before the menu asks for the desktop folder.
    dirs.close();
    QMetaObject::invokeMethod(menuBar()->findChild<QObject *>("createBlankAction"), "trigger");
    // The blank document opens in its own time; saving it has to wait until its tab is ready.
    QVERIFY(MainWindowTab::waitForOpens(m_window));
    QSignalSpy asked(menuBar(), SIGNAL(fileSaveAsClicked(int, QString)));
    QString title;
    QString proposed;
    DialogTyping::onNextModal("QFileDialog", [&](QWidget *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        title = files->windowTitle();
        proposed = files->selectedFiles().value(0);
        // Escape cancels the dialog once its title and proposal are noted, so nothing is saved.
        QTest::keyClick(files->windowHandle(), Qt::Key_Escape);
    });
    trigger("saveAsAction");
    // The signal is sent although the dialog was cancelled: it reports the request and not a
    // finished save.
    QCOMPARE(asked.count(), 1);
    QCOMPARE(title, QStringLiteral("保存文件"));
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation), desktopFolder);
    QCOMPARE(proposed, QDir(desktopFolder).filePath(QStringLiteral("未标题.pdf")));
}

void QmlMenuBarTest::saveAsWritesACopyTheTabFollows()
{
    KyDocument *doc = open("to copy.pdf", 2);
    QVERIFY(doc);
    const QString original = m_dir.filePath("to copy.pdf");
    const QByteArray before = OutsideTools::fileHash(original);
    // An unsaved change, so that saving a copy has something to write while the original file must
    // keep its bytes.
    addRectangle(doc);
    const QString target = m_dir.filePath("the copy.pdf");
    QFile::remove(target);
    DialogTyping::onNextModal("QFileDialog", [](QWidget *dialog) {
        // Typed without a suffix; the file expected below is "the copy.pdf", so the suffix has to
        // be added on the way.
        QVERIFY(DialogTyping::typeFileName(qobject_cast<QFileDialog *>(dialog), QStringLiteral("the copy")));
    });
    LogCapture::install();
    LogCapture::clear();
    trigger("saveAsAction");
    // The text is taken before the capture is removed. The save has finished by then, as trigger()
    // returns only after the dialog is done.
    const QString logged = LogCapture::text();
    LogCapture::uninstall();
    QCOMPARE(menuBar()->property("fileDialog").value<QObject *>()->property("saveType").toInt(), 0);
    QVERIFY2(logged.contains(QStringLiteral("保存路径:")), qPrintable(logged));
    QCOMPARE(OutsideTools::fileHash(original), before);
    QVERIFY(QFile::exists(target));
    QVERIFY(OutsideTools::qpdfCheck(target));
    QCOMPARE(QFileInfo(doc->filePath()).absoluteFilePath(), target);
}

void QmlMenuBarTest::reducedCopyIsWrittenBesideTheDocument()
{
    // A document with a picture worth reducing.
    const QString original = m_dir.filePath("picture book.pdf");
    QVERIFY(PhotoPdf::make(original));
    KyDocument *doc = MainWindowTab::open(m_window, original);
    QVERIFY(doc && doc->isOpened());
    // The document was opened without open(), which would have refreshed the entries.
    QMetaObject::invokeMethod(menuBar(), "refreshStates", Q_ARG(QVariant, true));
    const QByteArray before = OutsideTools::fileHash(original);
    const QString target = m_dir.filePath("smaller.pdf");
    QFile::remove(target);

    QSignalSpy asked(menuBar(), SIGNAL(fileSaveAsReducedClicked(int, QString)));
    QString title;
    QString folder;
    DialogTyping::onNextModal("QFileDialog", [&](QWidget *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        title = files->windowTitle();
        folder = files->directory().absolutePath();
        QVERIFY(DialogTyping::typeFileName(files, QStringLiteral("smaller")));
    });
    trigger("compressAction");
    QCOMPARE(asked.count(), 1);
    // The same dialog object serves both kinds of saving: 0 for a plain copy, as the test above
    // checks, and 1 for a reduced one.
    QCOMPARE(menuBar()->property("fileDialog").value<QObject *>()->property("saveType").toInt(), 1);
    QCOMPARE(title, QStringLiteral("保存文件"));
    QCOMPARE(folder, m_dir.path());
    // The copy is written beside the window, which shows it is busy meanwhile.
    QVERIFY(doc->isCompressing());
    QTRY_VERIFY_WITH_TIMEOUT(!doc->isCompressing(), 30000);
    QVERIFY(QFile::exists(target));
    QVERIFY(QFileInfo(target).size() < QFileInfo(original).size());
    QVERIFY(OutsideTools::qpdfCheck(target));
    // A copy: the document and its file stay.
    QCOMPARE(OutsideTools::fileHash(original), before);
    // Unlike a plain save as, a reduced copy leaves the tab with its original file.
    QCOMPARE(QFileInfo(doc->filePath()).absoluteFilePath(), original);
}

void QmlMenuBarTest::printShortcutHasOneOwner()
{
    KyDocument *doc = open("shortcut.pdf", 1);
    QVERIFY(doc);
    QTest::qWait(200);
    int dialogs = 0;
    // Rejecting each dialog keeps anything from being printed; only print dialogs are counted.
    KyModal::setResponder([&dialogs](QDialog &dialog) {
        if (qobject_cast<QPrintDialog *>(&dialog))
            ++dialogs;
        return int(QDialog::Rejected);
    });
    // Every press reaches one print command: the tab's tool bar holds the
    // key while it is shown, the menu bar when it is hidden.
    QSignalSpy fromMenu(menuBar(), SIGNAL(filePrintClicked(int, QString)));
    for (int press = 1; press <= 4; ++press) {
        // Presses 1 and 2 are made with the tool bar shown, 3 and 4 with it hidden.
        if (press == 3)
            doc->setShowToolBar(false);
        QTest::keyClick(m_window, Qt::Key_P, Qt::ControlModifier);
        QTest::qWait(50);
        // The running total must equal the number of presses. A key with two owners would give
        // either two dialogs or, if Qt found it ambiguous, none.
        QCOMPARE(dialogs, press);
    }
    KyModal::setResponder({});
    // Of the four presses only the last two went through the menu bar, since the tool bar answered
    // the first two.
    QCOMPARE(fromMenu.count(), 2);
    doc->setShowToolBar(true);
    // The entry still shows its key.
    QHash<QString, QString> shown;
    collect(menuBar()->property("fileMenu").value<QObject *>(), QString(), &shown);
    QCOMPARE(shown.value("打印..."), QStringLiteral("Ctrl+P"));
}

QUILLO_TEST_MAIN(QmlMenuBarTest)
#include "tst_qmlmenubar.moc"
