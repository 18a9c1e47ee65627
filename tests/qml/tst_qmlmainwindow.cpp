/*
 * Runs one main window through opening, password, save, multi-window and copy scenarios, and
 * checks the tabs, titles, message boxes and document calls that come of them. The tests reach the
 * QML by object, property and function name, then read the tab model and the call lists kept by
 * the fakes. The engine and the first window live for the whole run, while init() gives each test
 * a new fake registry and box recorder. cleanup() has to bring the window back to an empty home
 * page before it deletes those two, because the next test starts from that state. The copy test
 * also needs a real document from KyMupdfManager.
 */
#include "quillotest.h"

#include "fakedocuments.h"
#include "kydocument.h"
#include "kymupdfmanager.h"
#include "kywindowmanager.h"
#include "mainwindowharness.h"
#include "mainwindowtab.h"
#include "modalrecorder.h"
#include "quickitems.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJSValue>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>

// The main window as the program loads it, with the document registry replaced
// by a stand-in whose files are described by each test.
class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void opensAPlainFileInATab();
    void unreadableFileIsRefused();
    void sameFileTwiceGivesOneTab();
    void passwordPromptRefusesWrongThenAcceptsRight();
    void emptyPasswordAsksAgain();
    void encryptedFilesAreAskedOneAfterAnother();
    void aTabShowsAtOnceAndFillsWhenItsFileIsRead();
    void aTabClosedWhileItsFileIsReadStaysClosed();
    void passwordsAreAskedAsTheFilesAnswer();
    void closeFileActsOnTheSaveAnswer_data();
    void closeFileActsOnTheSaveAnswer();
    void secondWindowSharesTheDocumentWithSuffixes();
    void secondWindowShowsAnUnlockedDocumentWithoutItsPassword();
    void switchToWindowOpensTheFileThere();
    void announcedFileOpensInOneWindow();
    void closingTheWindowAsksFirst();
    void lastTabOfASecondWindowClosesIt();
    void copyPutsTheSelectedTextOnTheClipboard();
    void loginButtonSaysNoServiceIsConfigured();
    void homePageIsMadeWhenFirstShown();

private:
    // Index 0 is the window loaded in initTestCase(); windows made by a test follow it. An index
    // past the end gives null instead of an assertion.
    QObject *window(int index) const { return m_engine->rootObjects().value(index); }
    // Searches below the given window, so each window answers with its own model. The result is
    // used unchecked, so the QML has to keep this objectName.
    static QObject *tabModel(QObject *window) { return window->findChild<QObject *>("tabModel"); }
    static int tabCount(QObject *window) { return tabModel(window)->property("count").toInt(); }
    static QJSValue tab(QObject *window, int index);
    static void preOpen(QObject *window, const QStringList &files);
    static void closeFile(QObject *window, int index, const QString &file);
    static QObject *passwordDialog(QObject *window) { return window->findChild<QObject *>("pwdDialog"); }
    static void answerPassword(QObject *window, const QString &password);
    QString pdf(const QString &name) const;
    // The form in which tabs and the registry's calls name a file. Comparisons need it in place of
    // the plain path, since a "#" in a name is escaped here.
    QString url(const QString &name) const { return QUrl::fromLocalFile(pdf(name)).toString(); }

    // Shared by all tests, so a name such as "locked.pdf" is one file on disk used by several of
    // them. What differs from test to test is set on the FakeDocument.
    QTemporaryDir m_dir;
    // Gives out the engine and the window manager below, which is why cleanupTestCase() deletes
    // this one alone.
    MainWindowHarness *m_harness = nullptr;
    // Lives for one test. The window holds it as docManager in between, so it must be detached
    // there before it is deleted.
    FakeDocumentManager *m_docs = nullptr;
    QQmlApplicationEngine *m_engine = nullptr;
    KyWindowManager *m_windows = nullptr;
    // Collects the texts of the message boxes and gives the answers queued with answerNext(). It
    // also lives for one test.
    ModalRecorder *m_boxes = nullptr;
};

void MainWindowTest::loginButtonSaysNoServiceIsConfigured()
{
    // The tests configure no web service: there is nobody to sign in with.
    QObject *login = window(0)->findChild<QObject *>("loginButton");
    QVERIFY(login);
    QCOMPARE(login->property("text").toString(), QStringLiteral("未配置服务"));
    QVERIFY(!login->property("enabled").toBool());
}

void MainWindowTest::homePageIsMadeWhenFirstShown()
{
    // A window without documents shows its home page.
    QTRY_VERIFY(window(0)->findChild<QQuickItem *>("homePage"));
    // A window made for a document shows the document; its home page is made
    // when the user first goes there.
    m_windows->createNewWindow(url("first.pdf"));
    // The window manager loads its windows through the same engine, so a new one shows up among
    // the root objects.
    QCOMPARE(m_engine->rootObjects().size(), 2);
    auto *second = qobject_cast<QQuickWindow *>(window(1));
    QVERIFY(second);
    QVERIFY(QTest::qWaitForWindowExposed(second, QuilloTest::kPatientWaitMs));
    // A check for something absent would pass too early; this leaves time for a home page made
    // late to appear.
    QTest::qWait(50);
    QCOMPARE(second->property("currentPage").toInt(), 1);
    QVERIFY(!second->findChild<QQuickItem *>("homePage"));
    auto *homeButton = second->findChild<QQuickItem *>("homeButton");
    QVERIFY(homeButton);
    // The click goes to the middle of the button, mapped to scene coordinates because the event is
    // sent to the window and not to the item.
    QTest::mouseClick(second, Qt::LeftButton, Qt::NoModifier,
                      homeButton->mapToScene(QPointF(homeButton->width() / 2, homeButton->height() / 2)).toPoint());
    QTRY_COMPARE(second->property("currentPage").toInt(), 0);
    QQuickItem *home = nullptr;
    // The page may come after currentPage has changed, so the search is repeated. The assignment
    // inside the condition keeps the item found for the checks below.
    QTRY_VERIFY((home = second->findChild<QQuickItem *>("homePage")));
    QVERIFY(home->isVisible());
    // A page made on demand could be visible and still have no size, which would show the user
    // nothing.
    QVERIFY(home->width() > 0 && home->height() > 0);
}

void MainWindowTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_harness = new MainWindowHarness;
    m_engine = m_harness->engine();
    m_windows = m_harness->windows();
    QVERIFY(m_harness->loadMainWindow(nullptr));
    QCOMPARE(window(0)->property("title").toString(), QStringLiteral("主页"));
    // The preferred 1420 x 1000 where the screen has room, else the screen's available area.
    auto *first = qobject_cast<QQuickWindow *>(window(0));
    QVERIFY(first);
    const QRect available = first->screen()->availableGeometry();
    // The frame includes the window manager's borders and title bar. The difference from the
    // window's own size is what they take from the available area.
    const QRect frame = first->frameGeometry();
    QVERIFY2(available.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y())
                                                    .arg(frame.width()).arg(frame.height())));
    // With 1920 x 1040 available and a title bar of 30, the window is 1420 x 1000. With 1366 x 768
    // and the same title bar it is 1366 x 738.
    QCOMPARE(first->width(), qMin(1420, available.width() - (frame.width() - first->width())));
    QCOMPARE(first->height(), qMin(1000, available.height() - (frame.height() - first->height())));
}

void MainWindowTest::init()
{
    m_docs = new FakeDocumentManager;
    m_boxes = new ModalRecorder;
    const QVariant docs = QVariant::fromValue<QObject *>(m_docs);
    // Initial properties reach only objects created afterwards, so they serve the windows a test
    // makes. The first window exists already and needs the property set on it directly.
    m_engine->setInitialProperties({ { "docManager", docs } });
    window(0)->setProperty("docManager", docs);
}

// Runs after a failed test as well, so it resets the window from whatever state the test left, not
// only from the one its last line expects.
void MainWindowTest::cleanup()
{
    // Back to one window on its home page, with no prompt open.
    while (m_engine->rootObjects().size() > 1)
        delete m_engine->rootObjects().last();
    // Empties the model directly; closeFile() would ask about documents that a test left unsaved.
    QMetaObject::invokeMethod(tabModel(window(0)), "clear");
    QMetaObject::invokeMethod(passwordDialog(window(0)), "close");
    // Lets events queued by the clearing and closing run while the registry and the recorder still
    // exist.
    QTest::qWait(20);
    // These two lists belong to the window, which outlives the test. Entries left in them would
    // carry over into the next one.
    window(0)->setProperty("pwdFiles", QVariantList());
    window(0)->setProperty("queuedOpens", QVariantList());
    QMetaObject::invokeMethod(window(0), "updateSelection", Q_ARG(QVariant, 0));
    // The window must let go of the registry before it is deleted below, or its property would
    // refer to a dead object until the next init().
    window(0)->setProperty("docManager", QVariant::fromValue<QObject *>(nullptr));
    delete m_boxes;
    delete m_docs;
}

void MainWindowTest::cleanupTestCase()
{
    delete m_harness;
}

QJSValue MainWindowTest::tab(QObject *window, int index)
{
    QJSValue entry;
    // If the call fails, entry stays undefined and reads as 0 or false. Comparing a title or path
    // as well shows that there really was an entry.
    QMetaObject::invokeMethod(tabModel(window), "get", Q_RETURN_ARG(QJSValue, entry), Q_ARG(int, index));
    return entry;
}

void MainWindowTest::preOpen(QObject *window, const QStringList &files)
{
    // An untyped QML parameter is a QVariant to C++, and the argument type has to match for the
    // call to be found. The list is wrapped whole, so it arrives as one argument.
    QVERIFY(QMetaObject::invokeMethod(window, "preOpenFile", Q_ARG(QVariant, QVariant(files))));
}

void MainWindowTest::closeFile(QObject *window, int index, const QString &file)
{
    // Index and file have to name the same tab. The file is given as a URL, as the tab holds it.
    QVERIFY(QMetaObject::invokeMethod(window, "closeFile", Q_ARG(QVariant, index), Q_ARG(QVariant, file)));
}

void MainWindowTest::answerPassword(QObject *window, const QString &password)
{
    QObject *dialog = passwordDialog(window);
    // The prompt may open only once the event loop runs. Waiting here also lets a test answer
    // twice in a row, as after a refused password, when the prompt has to come back first.
    QTRY_VERIFY(dialog->property("opened").toBool());
    dialog->setProperty("text", password);
    QVERIFY(QMetaObject::invokeMethod(dialog, "confirm"));
}

QString MainWindowTest::pdf(const QString &name) const
{
    // An opened file gets a recent-files record, which wants the file on disk.
    const QString path = m_dir.filePath(name);
    // An empty file is enough, since its contents are played by the FakeDocument. One that exists
    // is left alone because opening it for writing would empty it, and the copy test has a real
    // PDF in this directory.
    if (!QFileInfo::exists(path))
        QFile(path).open(QIODevice::WriteOnly);
    return path;
}

void MainWindowTest::opensAPlainFileInATab()
{
    // Given as a plain path with characters that URLs escape.
    preOpen(window(0), { pdf("a b#1.pdf") });

    QCOMPARE(tabCount(window(0)), 1);
    const QJSValue entry = tab(window(0), 0);
    QCOMPARE(entry.property("type").toInt(), 0);
    QCOMPARE(entry.property("wselected").toBool(), true);
    // The tab holds the URL form although a plain path was given, while its title keeps the name
    // as the user knows it.
    QCOMPARE(entry.property("wfilePath").toString(), url("a b#1.pdf"));
    QCOMPARE(entry.property("wtitle").toString(), QStringLiteral("a b#1.pdf"));
    QCOMPARE(entry.property("suffix").toString(), QString());
    QCOMPARE(entry.property("havePWD").toBool(), false);
    QCOMPARE(window(0)->property("title").toString(), QStringLiteral("a b#1.pdf"));
    // Page 0 is the home page, so the tab at index n is page n + 1: tab 0 here is page 1.
    QCOMPARE(window(0)->property("currentPage").toInt(), 1);
    // The file was opened once, and without a password.
    QCOMPARE(m_docs->document(pdf("a b#1.pdf"))->calls, QStringList{ "openDocument()" });
    QVERIFY(m_boxes->texts().isEmpty());
}

void MainWindowTest::unreadableFileIsRefused()
{
    // pdf() does put the file on disk; it is the fake that reports it as missing.
    m_docs->document(pdf("gone.pdf"))->exists = false;
    preOpen(window(0), { pdf("gone.pdf") });
    QCOMPARE(tabCount(window(0)), 0);
    QCOMPARE(m_boxes->texts(), QStringList{ "非本地文件或文件损坏" });
    QCOMPARE(window(0)->property("title").toString(), QStringLiteral("主页"));
}

void MainWindowTest::sameFileTwiceGivesOneTab()
{
    preOpen(window(0), { url("one.pdf") });
    preOpen(window(0), { url("two.pdf") });
    // The newest file is the second tab, index 1, so page 2. That makes the later return to page 1
    // a visible change.
    QCOMPARE(window(0)->property("currentPage").toInt(), 2);
    preOpen(window(0), { pdf("one.pdf") }); // the same file as a plain path
    QCOMPARE(tabCount(window(0)), 2);
    QCOMPARE(window(0)->property("currentPage").toInt(), 1); // selected again, not reopened
    QCOMPARE(m_docs->document(pdf("one.pdf"))->calls.size(), 1);
    // Suffixes tell copies in different windows apart; asking twice in one window makes no copy.
    QCOMPARE(tab(window(0), 0).property("suffix").toString(), QString());
}

void MainWindowTest::passwordPromptRefusesWrongThenAcceptsRight()
{
    FakeDocument *doc = m_docs->document(pdf("locked.pdf"));
    doc->fileOpenPassword = "secret1";
    preOpen(window(0), { pdf("locked.pdf") });
    // A file that needs a password has no tab until the right one is given.
    QCOMPARE(tabCount(window(0)), 0);
    QObject *dialog = passwordDialog(window(0));
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(dialog->property("csTitle").toString(), QStringLiteral("请输入文件密码"));
    // The prompt names the file without its extension.
    QCOMPARE(dialog->property("csSubTitle").toString(), QStringLiteral("locked"));
    QCOMPARE(dialog->property("isPassword").toBool(), true);

    answerPassword(window(0), "wrong");
    QCOMPARE(m_boxes->texts(), QStringList{ "密码校验失败" });
    QCOMPARE(tabCount(window(0)), 0);
    // The same file's prompt comes back.
    answerPassword(window(0), "secret1");
    QCOMPARE(tabCount(window(0)), 1);
    QCOMPARE(tab(window(0), 0).property("havePWD").toBool(), true);
    QCOMPARE(window(0)->property("title").toString(), QStringLiteral("locked.pdf (已加密)"));
    // The first open, without a password, finds that one is needed. Each answer then leads to one
    // more open, so two answers make three calls.
    QCOMPARE(doc->calls, (QStringList{ "openDocument()", "openDocument(wrong)", "openDocument(secret1)" }));
    // Leaves time for a prompt that should not come, since the check after it looks just once.
    QTest::qWait(50);
    QVERIFY(!dialog->property("opened").toBool());
}

void MainWindowTest::emptyPasswordAsksAgain()
{
    m_docs->document(pdf("locked.pdf"))->fileOpenPassword = "secret1";
    preOpen(window(0), { pdf("locked.pdf") });
    answerPassword(window(0), "");
    // An empty answer gets its own message, not the one for a wrong password.
    QCOMPARE(m_boxes->texts(), QStringList{ "请输入密码" });
    answerPassword(window(0), "secret1");
    QCOMPARE(tabCount(window(0)), 1);
}

void MainWindowTest::encryptedFilesAreAskedOneAfterAnother()
{
    // Each password contains its file's name, so an answer passed to the wrong file would be
    // refused.
    for (const char *name : { "e1.pdf", "e2.pdf", "e3.pdf" })
        m_docs->document(pdf(name))->fileOpenPassword = "pw-" + QString::fromLatin1(name);
    preOpen(window(0), { pdf("e1.pdf"), pdf("plain.pdf"), pdf("e2.pdf"), pdf("e3.pdf") });
    QCOMPARE(tabCount(window(0)), 1); // the plain one opens at once

    QObject *dialog = passwordDialog(window(0));
    answerPassword(window(0), "pw-e1.pdf");
    QTRY_COMPARE(dialog->property("csSubTitle").toString(), QStringLiteral("e2"));
    QTRY_VERIFY(dialog->property("opened").toBool());
    // Cancelling gives up this file alone; the prompt moves on to the next one waiting.
    QVERIFY(QMetaObject::invokeMethod(dialog, "cancel")); // skips e2
    QTRY_COMPARE(dialog->property("csSubTitle").toString(), QStringLiteral("e3"));
    answerPassword(window(0), "pw-e3.pdf");

    // plain.pdf, e1 and e3 make three. Tabs stand in the order in which the files opened, not that
    // of the request, so plain.pdf is at index 0 although e1 was named first.
    QCOMPARE(tabCount(window(0)), 3);
    QCOMPARE(tab(window(0), 1).property("wtitle").toString(), QStringLiteral("e1.pdf"));
    QCOMPARE(tab(window(0), 2).property("wtitle").toString(), QStringLiteral("e3.pdf"));
    QTest::qWait(50);
    QVERIFY(!dialog->property("opened").toBool());
}

void MainWindowTest::aTabShowsAtOnceAndFillsWhenItsFileIsRead()
{
    FakeDocument *doc = m_docs->document(pdf("slow.pdf"));
    // The fake keeps the open unanswered until answerOpen(), which lets the test look at the
    // window in between.
    doc->holdOpens = true;
    preOpen(window(0), { pdf("slow.pdf") });
    QCOMPARE(tabCount(window(0)), 1);
    QCOMPARE(tab(window(0), 0).property("loading").toBool(), true);
    QCOMPARE(tab(window(0), 0).property("wtitle").toString(), QStringLiteral("slow.pdf"));
    QCOMPARE(window(0)->property("currentPage").toInt(), 1);
    QVERIFY(QuickItems::find(qobject_cast<QQuickWindow *>(window(0))->contentItem(), "tabLoading"));
    // Asked again while it is read: its tab is selected, nothing is read twice.
    QMetaObject::invokeMethod(window(0), "updateSelection", Q_ARG(QVariant, 0));
    preOpen(window(0), { url("slow.pdf") });
    QCOMPARE(tabCount(window(0)), 1);
    QCOMPARE(window(0)->property("currentPage").toInt(), 1);
    // The fake notes an open when it is answered, so the list is still empty while the file is
    // held.
    QCOMPARE(doc->calls, QStringList{});

    // The user went home meanwhile: the answer fills the tab and leaves the
    // home page shown.
    QMetaObject::invokeMethod(window(0), "updateSelection", Q_ARG(QVariant, 0));
    // This password restricts editing only: the file opens without a prompt, yet its tab is marked
    // as having a password.
    doc->fileEditPassword = "owner";
    doc->answerOpen();
    QCOMPARE(doc->calls, QStringList{ "openDocument()" });
    QCOMPARE(tabCount(window(0)), 1);
    QCOMPARE(tab(window(0), 0).property("loading").toBool(), false);
    QCOMPARE(tab(window(0), 0).property("havePWD").toBool(), true);
    QCOMPARE(window(0)->property("currentPage").toInt(), 0);
    // The model changes at once, but the item showing it may go a little later, hence the repeated
    // check.
    QTRY_VERIFY(!QuickItems::find(qobject_cast<QQuickWindow *>(window(0))->contentItem(), "tabLoading"));
    QVERIFY(m_boxes->texts().isEmpty());
}

void MainWindowTest::aTabClosedWhileItsFileIsReadStaysClosed()
{
    FakeDocument *doc = m_docs->document(pdf("slow.pdf"));
    doc->holdOpens = true;
    preOpen(window(0), { pdf("keep.pdf"), pdf("slow.pdf") });
    QCOMPARE(tabCount(window(0)), 2);
    closeFile(window(0), 1, url("slow.pdf"));
    QCOMPARE(tabCount(window(0)), 1);
    // Closing a tab that is still loading must release its document in the registry too.
    QVERIFY(m_docs->calls.contains("closeDocument(" + url("slow.pdf") + ")"));
    // An answer that comes all the same brings no tab back.
    doc->answerOpen();
    QCOMPARE(tabCount(window(0)), 1);
    QCOMPARE(tab(window(0), 0).property("wtitle").toString(), QStringLiteral("keep.pdf"));
    QCOMPARE(window(0)->property("currentPage").toInt(), 1);
    QVERIFY(m_boxes->texts().isEmpty());
}

void MainWindowTest::passwordsAreAskedAsTheFilesAnswer()
{
    FakeDocument *first = m_docs->document(pdf("e1.pdf"));
    FakeDocument *second = m_docs->document(pdf("e2.pdf"));
    first->fileOpenPassword = "pw1";
    second->fileOpenPassword = "pw2";
    first->holdOpens = true;
    second->holdOpens = true;
    preOpen(window(0), { pdf("e1.pdf"), pdf("plain.pdf"), pdf("e2.pdf") });
    // All three have a tab at first: plain.pdf and the two held files, whose need for a password
    // is not yet known.
    QTRY_COMPARE(tabCount(window(0)), 3);
    QObject *dialog = passwordDialog(window(0));
    // No held file has answered, so nothing may be asked yet; the wait gives a wrong prompt time
    // to show.
    QTest::qWait(50);
    QVERIFY(!dialog->property("opened").toBool());

    // The second answers first and is asked for first; the first waits for it.
    second->answerOpen();
    // The answer that a password is needed takes the loading tab away again, so 3 tabs become 2.
    // The same happens to e1 below, leaving plain.pdf alone.
    QCOMPARE(tabCount(window(0)), 2);
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(dialog->property("csSubTitle").toString(), QStringLiteral("e2"));
    first->answerOpen();
    QCOMPARE(tabCount(window(0)), 1);
    QCOMPARE(dialog->property("csSubTitle").toString(), QStringLiteral("e2"));

    // The password is read too before the tab fills.
    answerPassword(window(0), "pw2");
    // The tab returns at the end of the row, in loading state, because this open is held as well
    // and needs its own answerOpen().
    QCOMPARE(tabCount(window(0)), 2);
    QCOMPARE(tab(window(0), 1).property("loading").toBool(), true);
    second->answerOpen();
    QCOMPARE(tab(window(0), 1).property("loading").toBool(), false);
    QCOMPARE(tab(window(0), 1).property("havePWD").toBool(), true);
    QTRY_COMPARE(dialog->property("csSubTitle").toString(), QStringLiteral("e1"));
    QTRY_VERIFY(dialog->property("opened").toBool());
    answerPassword(window(0), "pw1");
    first->answerOpen();
    QCOMPARE(tabCount(window(0)), 3);
    // Order of success again: plain.pdf, e2, e1.
    QCOMPARE(tab(window(0), 2).property("wtitle").toString(), QStringLiteral("e1.pdf"));
    QTest::qWait(50);
    QVERIFY(!dialog->property("opened").toBool());
    QVERIFY(m_boxes->texts().isEmpty());
}

// Qt Test pairs this with the test of the same name by its "_data" ending and runs that test once
// per row.
void MainWindowTest::closeFileActsOnTheSaveAnswer_data()
{
    QTest::addColumn<bool>("unsaved");
    QTest::addColumn<int>("answer"); // QMessageBox button
    QTest::addColumn<int>("saveResult");
    QTest::addColumn<bool>("tabStays");
    // Tells whether saving was attempted, not whether it worked: in "save fails" it is true, the
    // result is -1 and the tab stays, so the edits are not lost.
    QTest::addColumn<bool>("saved");

    QTest::newRow("nothing to save") << false << 0 << 0 << false << false;
    QTest::newRow("save") << true << int(QMessageBox::Save) << 0 << false << true;
    QTest::newRow("save fails") << true << int(QMessageBox::Save) << -1 << true << true;
    QTest::newRow("discard") << true << int(QMessageBox::Discard) << 0 << false << false;
    QTest::newRow("cancel") << true << int(QMessageBox::Cancel) << 0 << true << false;
}

void MainWindowTest::closeFileActsOnTheSaveAnswer()
{
    QFETCH(bool, unsaved);
    QFETCH(int, answer);
    QFETCH(int, saveResult);
    QFETCH(bool, tabStays);
    QFETCH(bool, saved);

    preOpen(window(0), { pdf("keep.pdf"), pdf("edited.pdf") });
    FakeDocument *doc = m_docs->document(pdf("edited.pdf"));
    doc->unsaved = unsaved;
    doc->saveResult = saveResult;
    // Zero marks the row in which no question is expected, so no answer is queued for it.
    if (answer)
        m_boxes->answerNext(QMessageBox::StandardButton(answer));
    // Drops the calls made by opening, so the checks below see those of the closing alone.
    m_docs->calls.clear();

    closeFile(window(0), 1, url("edited.pdf"));

    QCOMPARE(m_boxes->texts(), unsaved ? QStringList{ "文档已修改, 是否保存？" } : QStringList{});
    QCOMPARE(tabCount(window(0)), tabStays ? 2 : 1);
    QCOMPARE(m_docs->calls.contains("saveDoc(" + url("edited.pdf") + ")"), saved);
    // The document is released exactly when its tab goes; after a cancel or a failed save it must
    // stay open.
    QCOMPARE(m_docs->calls.contains("closeDocument(" + url("edited.pdf") + ")"), !tabStays);
    if (!tabStays) {
        // keep.pdf is tab 0 and so page 1. It has to be the selected one once its neighbour is
        // gone.
        QCOMPARE(window(0)->property("currentPage").toInt(), 1);
        QCOMPARE(tab(window(0), 0).property("wselected").toBool(), true);
    }
}

void MainWindowTest::secondWindowSharesTheDocumentWithSuffixes()
{
    preOpen(window(0), { pdf("shared.pdf") });
    m_windows->createNewWindow(url("shared.pdf"));
    QCOMPARE(m_engine->rootObjects().size(), 2);
    QCOMPARE(m_windows->getWindows().size(), 2);
    QCOMPARE(m_windows->getAllTabModels().size(), 2);

    QCOMPARE(tabCount(window(1)), 1);
    // The number follows the order of the windows. The first window's tab gains its suffix only
    // when a second window shows the same file.
    QCOMPARE(tab(window(0), 0).property("suffix").toString(), QStringLiteral(":1"));
    QCOMPARE(tab(window(1), 0).property("suffix").toString(), QStringLiteral(":2"));
    QCOMPARE(window(0)->property("title").toString(), QStringLiteral("shared.pdf:1"));
    QCOMPARE(window(1)->property("title").toString(), QStringLiteral("shared.pdf:2"));
    // One document behind both tabs, read from the file once.
    QCOMPARE(m_docs->getDocWithFileUrl(QUrl(url("shared.pdf"))), m_docs->document(pdf("shared.pdf")));
    QCOMPARE(m_docs->document(pdf("shared.pdf"))->calls, QStringList{ "openDocument()" });

    // The window menu lists both tabs with their window index.
    QObject *menuFiles = window(0)->findChild<QObject *>("menuFileModel");
    QCOMPARE(menuFiles->property("count").toInt(), 2);

    // Closing the second copy drops both suffixes.
    closeFile(window(1), 0, url("shared.pdf"));
    // The suffix is taken back from a tab in another window than the one where the closing
    // happened.
    QCOMPARE(tab(window(0), 0).property("suffix").toString(), QString());
    QCOMPARE(window(0)->property("title").toString(), QStringLiteral("shared.pdf"));
}

void MainWindowTest::secondWindowShowsAnUnlockedDocumentWithoutItsPassword()
{
    FakeDocument *doc = m_docs->document(pdf("locked.pdf"));
    doc->fileOpenPassword = "secret1";
    preOpen(window(0), { pdf("locked.pdf") });
    answerPassword(window(0), "secret1");
    QCOMPARE(tabCount(window(0)), 1);

    m_windows->createNewWindow(url("locked.pdf"));
    // Checked without waiting: the document is already open, so there is no read for this tab to
    // wait for.
    QVERIFY(!tab(window(1), 0).property("loading").toBool());
    QCOMPARE(tab(window(1), 0).property("havePWD").toBool(), true);
    QTest::qWait(50);
    QVERIFY(!passwordDialog(window(1))->property("opened").toBool());
    // The open document is shown as it is, not read again without its password.
    QCOMPARE(doc->calls, (QStringList{ "openDocument()", "openDocument(secret1)" }));
    QCOMPARE(tabCount(window(0)), 1);

    // Several documents open elsewhere, opened here at once, each get their tab.
    preOpen(window(0), { pdf("one.pdf"), pdf("two.pdf") });
    // Several files may still be opening when the call returns. The second window's request tests
    // documents open elsewhere only if these have finished.
    QVERIFY(MainWindowTab::waitForOpens(window(0)));
    preOpen(window(1), { pdf("one.pdf"), pdf("two.pdf") });
    QVERIFY(MainWindowTab::waitForOpens(window(1)));
    // locked.pdf from before, plus one.pdf and two.pdf.
    QCOMPARE(tabCount(window(1)), 3);
    QCOMPARE(m_docs->document(pdf("two.pdf"))->calls, QStringList{ "openDocument()" });
}

void MainWindowTest::switchToWindowOpensTheFileThere()
{
    m_windows->createNewWindow(url("first.pdf"));
    QCOMPARE(tabCount(window(1)), 1);
    QSignalSpy spy(m_windows, &KyWindowManager::windowBecomeActive);

    m_windows->switchToWindow(1, url("second.pdf"));
    QCOMPARE(spy.count(), 1);
    // first.pdf came with the window and second.pdf was added to it; the first window gets
    // nothing.
    QCOMPARE(tabCount(window(1)), 2);
    QCOMPARE(tabCount(window(0)), 0);

    m_windows->switchToWindow(7, url("third.pdf")); // out of range: nothing
    m_windows->switchToWindow(-1, url("third.pdf"));
    // Neither index named a window, so the signal count is still the 1 of the valid switch.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(tabCount(window(0)) + tabCount(window(1)), 2);
}

void MainWindowTest::announcedFileOpensInOneWindow()
{
    m_windows->createNewWindow(QString());
    QCOMPARE(tabCount(window(1)), 0); // an empty path opens nothing
    QVERIFY(m_boxes->texts().isEmpty());

    // Both windows have this registry as docManager, so the signal could be taken up twice. The
    // sum of tabs shows that one window opens the file, and the line after it that this is the
    // first.
    emit m_docs->fileOpened(QUrl::fromLocalFile(pdf("from system.pdf")));
    QCOMPARE(tabCount(window(0)) + tabCount(window(1)), 1);
    QCOMPARE(tab(window(0), 0).property("wfilePath").toString(), url("from system.pdf"));
}

void MainWindowTest::closingTheWindowAsksFirst()
{
    auto *quick = qobject_cast<QQuickWindow *>(window(0));
    preOpen(window(0), { pdf("open.pdf") });
    // Sets the fake's answer to checkWindowClose(), by which the window decides whether it may
    // close.
    m_docs->allowQuit = false;
    quick->close();
    QVERIFY(m_docs->calls.contains("checkWindowClose()"));
    QCOMPARE(tabCount(window(0)), 1); // refused: the tab stays

    m_docs->allowQuit = true;
    // Without this, calls from the refused attempt could satisfy the check for closeDocument
    // below.
    m_docs->calls.clear();
    quick->close();
    QCOMPARE(tabCount(window(0)), 0);
    QVERIFY(m_docs->calls.contains("closeDocument(" + url("open.pdf") + ")"));
}

void MainWindowTest::lastTabOfASecondWindowClosesIt()
{
    m_windows->createNewWindow(url("only.pdf"));
    auto *second = qobject_cast<QQuickWindow *>(window(1));
    QVERIFY(second->isVisible());
    closeFile(second, 0, url("only.pdf"));
    // The window goes away later, through the event loop, so the count is polled. second must not
    // be used from here on.
    QTRY_COMPARE(m_engine->rootObjects().size(), 1);
    // The first window stays on its home page when its last tab closes.
    preOpen(window(0), { pdf("x.pdf") });
    closeFile(window(0), 0, url("x.pdf"));
    // Gives a removal like the one above time to happen, so that an unchanged count means
    // something.
    QTest::qWait(50);
    QCOMPARE(m_engine->rootObjects().size(), 1);
    QCOMPARE(window(0)->property("title").toString(), QStringLiteral("主页"));
}

void MainWindowTest::copyPutsTheSelectedTextOnTheClipboard()
{
    const QString path = m_dir.filePath(QStringLiteral("copy.pdf"));
    // An empty file will not do here, since the real document engine reads this one.
    QVERIFY(QuilloTest::makePdf(path));
    preOpen(window(0), { path });
    QCOMPARE(tabCount(window(0)), 1);
    // The copy action takes its text from this real document and not from the fake that stands
    // behind the tab, so the selection has to be set on it.
    KyDocument *doc = KyMupdfManager::instance()->addDocument(QUrl::fromLocalFile(path));
    QVERIFY(doc);

    QObject *menuBar = window(0)->property("menuBar").value<QObject *>();
    QVERIFY(menuBar);
    // The menu bar's entries follow the selected tab.
    QTRY_VERIFY(menuBar->property("fileSelected").toBool());
    QObject *copy = menuBar->findChild<QObject *>(QStringLiteral("copyAction"));
    QVERIFY(copy);
    QCOMPARE(copy->property("text").toString(), QStringLiteral("复制"));

    // A known earlier text proves that what is read later was put there by the copy.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // The emoji takes two UTF-16 units in a QString, so a copy that counted or cut characters
    // wrongly would damage it.
    doc->setSelectedText(QStringLiteral("Selected \U0001F600 words"));
    // The signal is named as a string because it is looked up at run time on a plain QObject
    // pointer, whose type declares no such member.
    QSignalSpy copied(menuBar, SIGNAL(editCopyClicked()));
    QVERIFY(QMetaObject::invokeMethod(copy, "trigger"));
    QCOMPARE(copied.count(), 1);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Selected \U0001F600 words"));

    // With nothing selected the focused text box copies instead; the clipboard stays.
    doc->setSelectedText(QString());
    QSignalSpy boxCopies(doc, &KyDocument::copySelectText);
    QVERIFY(QMetaObject::invokeMethod(copy, "trigger"));
    QCOMPARE(boxCopies.count(), 1);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Selected \U0001F600 words"));
    // The real registry is a singleton that cleanup() does not touch, so the document has to be
    // closed here or it would stay open for later tests.
    KyMupdfManager::instance()->closeDocument(QUrl::fromLocalFile(path));
}

QUILLO_TEST_MAIN(MainWindowTest)
#include "tst_qmlmainwindow.moc"
