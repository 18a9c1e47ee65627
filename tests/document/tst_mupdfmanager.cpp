/*
 * Checks how one shared manager registers documents by file URL, finds, re-keys and closes them,
 * and what it asks before the program quits or a window closes. The tests all work on
 * KyMupdfManager::instance(), so those that register documents close them again at their end; the
 * counts and path lists compared here rely on that. Questions are not shown to a user: a responder
 * set through KyModal::setResponder() receives the dialog, records what the test wants to see and
 * returns the answer, and is removed after the call under test. Small QML windows with a tab list
 * play the main windows the manager looks at.
 */
#include "quillotest.h"

#include "configuredservice.h"
#include "ky_context.h"
#include "kydocument.h"
#include "kymodal.h"
#include "kymupdfmanager.h"
#include "documentaccess.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QMessageBox>

#include <mupdf/fitz.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QWindow>

#include <future>

namespace {

// A window with a tab list ("tabModel") as the main window keeps one, for the
// manager to read; null, with the reason in *error, when it could not be made.
QWindow *makeTabWindow(QQmlEngine &engine, QString *error)
{
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import QtQuick.Window
        Window {
            width: 100; height: 100
            ListModel { id: tabs; objectName: "tabModel" }
            function addTab(path, title) { tabs.append({ type: 0, wfilePath: path, wtitle: title }) }
        })", QUrl());
    // A failed compile makes create() return null, and the cast passes that null on, so the caller
    // sees one kind of failure and finds the reason in *error.
    auto *window = qobject_cast<QWindow *>(component.create());
    *error = component.errorString();
    // The window has no parent, so the caller owns it. The tests hold it in a QScopedPointer
    // declared after the engine, which destroys the window before the engine it came from.
    return window;
}

// Adds a tab to the window's list that shows the file (its URL text) under the title.
bool addTab(QWindow *window, const QString &url, const QString &title = QString())
{
    // The parameters of an untyped QML function are QVariant to the meta-object system, so the
    // strings must be passed under that type for the method to be found. The result is false when
    // the call could not be made.
    return QMetaObject::invokeMethod(window, "addTab", Q_ARG(QVariant, url), Q_ARG(QVariant, title));
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and calls a slot's _data()
// partner first to fill the table whose rows the slot then runs through one at a time.
class MupdfManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void baseContextIsSharedAcrossThreads();
    void oneDocumentPerFile();
    void nonLocalUrlIsRefused();
    void updateMovesTheEntry();
    void closeRemovesTheEntry();
    void quitWithNothingUnsavedAsksNothing();
    void documentStaysOpenWhileATabShowsIt();
    void quitIsRefusedWhenASaveDoesNotHappen_data();
    void quitIsRefusedWhenASaveDoesNotHappen();
    void closingAWindowAsksAboutWhatClosesWithIt_data();
    void closingAWindowAsksAboutWhatClosesWithIt();
    void quitQuestionNamesTheDocuments_data();
    void quitQuestionNamesTheDocuments();
};

void MupdfManagerTest::baseContextIsSharedAcrossThreads()
{
    // Both threads may enter initBaseContext() at the same moment; whichever comes first, they
    // must end up with the same context.
    auto first = std::async(std::launch::async, [] { initBaseContext(); return baseContext(); });
    auto second = std::async(std::launch::async, [] { initBaseContext(); return baseContext(); });
    fz_context *a = first.get();
    fz_context *b = second.get();
    QVERIFY(a);
    QCOMPARE(a, b);
    // Asking for the manager after the base context exists must not replace it, or pointers
    // already handed out would differ from the current one.
    KyMupdfManager::instance();
    QCOMPARE(baseContext(), a);
    // A clone is a context of its own, which lets another thread work without sharing the base
    // one. The caller owns it and has to drop it.
    fz_context *clone = cloneBaseContext();
    QVERIFY(clone);
    QVERIFY(clone != a);
    fz_drop_context(clone);
}

void MupdfManagerTest::oneDocumentPerFile()
{
    KyMupdfManager *manager = KyMupdfManager::instance();
    // The test creates none of these files: registering a document needs only its path, and
    // opening it is a separate step.
    KyDocument *a = manager->addDocument(QUrl::fromLocalFile("/tmp/quillo-x/a.pdf"));
    QVERIFY(a);
    // This spelling and the next both reduce to /tmp/quillo-x/a.pdf, so they must find the first
    // document and not register a second one for the same file.
    QCOMPARE(manager->addDocument(QUrl::fromLocalFile("/tmp/quillo-x/./a.pdf")), a);
    QCOMPARE(manager->addDocument(QUrl::fromLocalFile("/tmp/quillo-x/sub/../a.pdf")), a);
    QCOMPARE(manager->getDocWithFileUrl(QUrl("file:///tmp/quillo-x/a.pdf")), a);
    // Paths are compared with their case, so A.pdf and a.pdf are two documents.
    QVERIFY(manager->addDocument(QUrl::fromLocalFile("/tmp/quillo-x/A.pdf")) != a);
    QCOMPARE(a->parent(), manager);
    manager->closeAllDocuments();
}

void MupdfManagerTest::nonLocalUrlIsRefused()
{
    KyMupdfManager *manager = KyMupdfManager::instance();
    QSignalSpy errors(manager, &KyMupdfManager::errorOccurred);
    QVERIFY(!manager->addDocument(QUrl("https://example.com/a.pdf")));
    QVERIFY(!manager->getDocWithFileUrl(QUrl("https://example.com/a.pdf")));
    manager->closeDocument(QUrl("https://example.com/a.pdf"));
    // One error each from adding, looking up and closing.
    QCOMPARE(errors.count(), 3);
    QCOMPARE(errors.at(0).at(0).toString(), QString("非本地文件"));
    // Saving and asking about unsaved data report a foreign URL through their return values alone,
    // so the error count below is still 3.
    QCOMPARE(manager->saveDoc(QUrl("https://example.com/a.pdf")), -1);
    QVERIFY(!manager->docHaveUnsavedData(QUrl("https://example.com/a.pdf")));
    QCOMPARE(errors.count(), 3);
}

void MupdfManagerTest::updateMovesTheEntry()
{
    KyMupdfManager *manager = KyMupdfManager::instance();
    KyDocument *doc = manager->addDocument(QUrl::fromLocalFile("/tmp/quillo-x/old.pdf"));
    manager->updateDocument(QUrl::fromLocalFile("/tmp/quillo-x/old.pdf"),
                            QUrl::fromLocalFile("/tmp/quillo-x/new.pdf"));
    QCOMPARE(manager->registeredPaths(), QStringList{ "/tmp/quillo-x/new.pdf" });
    QCOMPARE(manager->getDocWithFileUrl(QUrl::fromLocalFile("/tmp/quillo-x/new.pdf")), doc);
    // The document's own path has to follow its key in the registry; otherwise it would go on
    // naming the old file.
    QCOMPARE(doc->filePath(), QString("/tmp/quillo-x/new.pdf"));
    // An unregistered old path changes nothing.
    manager->updateDocument(QUrl::fromLocalFile("/tmp/quillo-x/none.pdf"),
                            QUrl::fromLocalFile("/tmp/quillo-x/other.pdf"));
    QCOMPARE(manager->registeredPaths(), QStringList{ "/tmp/quillo-x/new.pdf" });
    manager->closeAllDocuments();
}

void MupdfManagerTest::closeRemovesTheEntry()
{
    KyMupdfManager *manager = KyMupdfManager::instance();
    KyDocument *doc = manager->addDocument(QUrl::fromLocalFile("/tmp/quillo-x/c.pdf"));
    // QPointer turns null when the object is destroyed, which lets the test tell removal from the
    // registry, done at once, from deletion, done later.
    QPointer<KyDocument> alive(doc);
    manager->closeDocument(QUrl::fromLocalFile("/tmp/quillo-x/c.pdf"));
    QVERIFY(manager->registeredPaths().isEmpty());
    QVERIFY(alive); // views torn down in the same turn still find it
    // The test has not returned to the event loop, so the pending deletion is delivered by hand
    // here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!alive);
    // A second close of an unregistered path does nothing.
    manager->closeDocument(QUrl::fromLocalFile("/tmp/quillo-x/c.pdf"));
    // Once closed, the path is free again: adding it gives a live document and a single entry.
    QPointer<KyDocument> again(manager->addDocument(QUrl::fromLocalFile("/tmp/quillo-x/c.pdf")));
    QVERIFY(again);
    QCOMPARE(manager->registeredPaths().size(), 1);
    manager->closeAllDocuments();
}

void MupdfManagerTest::quitWithNothingUnsavedAsksNothing()
{
    KyMupdfManager *manager = KyMupdfManager::instance();
    manager->addDocument(QUrl::fromLocalFile("/tmp/quillo-x/q.pdf"));
    bool asked = false;
    // The responder only notes that it was called; a registered document without changes must not
    // lead to a question.
    KyModal::setResponder([&asked](QDialog &) { asked = true; return 0; });
    QVERIFY(manager->checkAllDoc());
    QVERIFY(!asked);
    KyModal::setResponder({});
    manager->closeAllDocuments();
}

void MupdfManagerTest::documentStaysOpenWhileATabShowsIt()
{
    KyMupdfManager *manager = KyMupdfManager::instance();
    // The space and the # are deliberate. In the URL text the # of the name is written %23, so the
    // tab's text matches the document only when it is read as a URL and not as a plain path.
    const QUrl shown = QUrl::fromLocalFile("/tmp/quillo-x/shown #1.pdf");
    KyDocument *doc = manager->addDocument(shown);

    QQmlEngine engine;
    QString error;
    QScopedPointer<QWindow> window(makeTabWindow(engine, &error));
    QVERIFY2(window, qPrintable(error));
    QObject *tabs = window->findChild<QObject *>("tabModel");
    QVERIFY(tabs);
    QVERIFY(addTab(window.data(), shown.toString()));
    QCOMPARE(tabs->property("count").toInt(), 1);

    QPointer<KyDocument> alive(doc);
    // The window is not visible at this point, yet its tab list is enough to keep the document
    // open.
    manager->closeDocument(shown);
    QCOMPARE(manager->getDocWithFileUrl(shown), doc); // still shown: kept open
    // Had the refused close scheduled a deletion all the same, it would happen here and the next
    // check would fail.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(alive);

    // With the row gone nothing shows the file, so the same call that was refused above now closes
    // it.
    QVERIFY(QMetaObject::invokeMethod(tabs, "clear"));
    manager->closeDocument(shown);
    QVERIFY(!manager->getDocWithFileUrl(shown));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!alive);
}

void MupdfManagerTest::quitIsRefusedWhenASaveDoesNotHappen_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("quits");
    // No account is signed in, so the chosen save cannot happen: the program stays.
    QTest::newRow("save and quit") << int(QMessageBox::Save) << false;
    QTest::newRow("quit without saving") << int(QMessageBox::Discard) << true;
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << false;
    // NoButton stands for a dialog shut without a choice, which must keep the program running just
    // as Cancel does.
    QTest::newRow("closed") << int(QMessageBox::NoButton) << false;
}

void MupdfManagerTest::quitIsRefusedWhenASaveDoesNotHappen()
{
    QFETCH(int, answer);
    QFETCH(bool, quits);

    const ConfiguredService nobodySignedIn;
    QTemporaryDir dir;
    const QString path = dir.filePath("unsaved.pdf");
    QVERIFY(QuilloTest::makePdf(path, 2));
    KyMupdfManager *manager = KyMupdfManager::instance();
    KyDocument *doc = manager->addDocument(QUrl::fromLocalFile(path));
    QCOMPARE(doc->openDocument(QUrl::fromLocalFile(path), QString()), 1);
    // Adding sign data is the unsaved change; the next check makes sure that the manager sees it
    // before the question is tried.
    KyDocumentTestAccess::addSignData(*doc, 0, KySignType::TextData);
    QVERIFY(manager->docHaveUnsavedData(QUrl::fromLocalFile(path)));

    QString shownText;
    KyModal::setResponder([&](QDialog &dialog) {
        // The cast holds only while the question is a QMessageBox; another kind of dialog would
        // need another way to read its text.
        shownText = static_cast<QMessageBox &>(dialog).text();
        return answer;
    });
    QCOMPARE(manager->checkAllDoc(), quits);
    KyModal::setResponder({});
    // This also proves that the question was asked, since the text would otherwise be empty. The
    // count of 1 needs earlier tests to have left no changed document behind.
    QCOMPARE(shownText, QString("您有 1 个未保存的文档。"));
    // Whatever the answer, the documents themselves stay open and registered.
    QCOMPARE(manager->getDocWithFileUrl(QUrl::fromLocalFile(path)), doc);
    manager->closeAllDocuments();
}

void MupdfManagerTest::closingAWindowAsksAboutWhatClosesWithIt_data()
{
    QTest::addColumn<bool>("otherWindowShown");
    QTest::addColumn<bool>("otherWindowShowsIt");
    QTest::addColumn<QString>("discardButton");

    // The other window shows the file: nothing closes with this one.
    QTest::newRow("shown in the other window") << true << true << QString();
    // The file closes with this window, and the program goes on.
    QTest::newRow("shown here only") << true << false << QStringLiteral("不保存并关闭窗口");
    // The last window: its close quits.
    QTest::newRow("last window") << false << true << QStringLiteral("不保存并退出");
}

// Two main windows (each with its tab list); the file, changed, shown in the
// first and perhaps in the second. The first window's close asks about it
// only when it closes with that window, and says whether the program quits;
// a file that stays shown elsewhere keeps its edits.
void MupdfManagerTest::closingAWindowAsksAboutWhatClosesWithIt()
{
    QFETCH(bool, otherWindowShown);
    QFETCH(bool, otherWindowShowsIt);
    QFETCH(QString, discardButton);

    QTemporaryDir dir;
    const QString path = dir.filePath("shared.pdf");
    QVERIFY(QuilloTest::makePdf(path, 1));
    const QUrl url = QUrl::fromLocalFile(path);
    KyMupdfManager *manager = KyMupdfManager::instance();
    KyDocument *doc = manager->addDocument(url);
    QCOMPARE(doc->openDocument(url, QString()), 1);
    KyDocumentTestAccess::addSignData(*doc, 0, KySignType::TextData);

    QQmlEngine engine;
    QString error;
    QScopedPointer<QWindow> closing(makeTabWindow(engine, &error));
    QScopedPointer<QWindow> other(makeTabWindow(engine, &error));
    QVERIFY2(closing && other, qPrintable(error));
    QVERIFY(addTab(closing.data(), url.toString()));
    if (otherWindowShowsIt)
        QVERIFY(addTab(other.data(), url.toString()));
    closing->show();
    // In the "last window" row the other window lists the file but stays hidden. It does not count
    // then, so closing the first window is treated as quitting.
    other->setVisible(otherWindowShown);

    QStringList buttons;
    KyModal::setResponder([&](QDialog &dialog) {
        for (QAbstractButton *button : static_cast<QMessageBox &>(dialog).buttons())
            buttons << button->text();
        return int(QMessageBox::Discard);
    });
    // True in all three rows: either there is nothing to ask, or the answer is Discard, which lets
    // the window close. The document itself stays registered and can still be examined below.
    QVERIFY(manager->checkWindowClose(closing.data()));
    KyModal::setResponder({});

    // An empty discardButton means that no question is expected. The list of buttons is then empty
    // too, and this check and the next both compare false with false or true with true.
    QCOMPARE(buttons.contains(discardButton), !discardButton.isEmpty());
    QCOMPARE(buttons.isEmpty(), discardButton.isEmpty());
    // Kept when nothing was asked, discarded as answered otherwise.
    QCOMPARE(doc->haveSignData(), discardButton.isEmpty());
    manager->closeAllDocuments();
}

void MupdfManagerTest::quitQuestionNamesTheDocuments_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<QString>("names");
    // A merge result, never saved, is named as its tab shows it.
    QTest::newRow("a few") << 3 << QStringLiteral("doc01.pdf\ndoc02.pdf\ndoc03.pdf\nmain的合并文件.pdf");
    // Eleven files and the merge result make twelve documents. Ten names are listed and a line
    // with … stands for the other two, while the count in the question's text still says 12.
    QTest::newRow("more than ten")
        << 11
        << QStringLiteral("doc01.pdf\ndoc02.pdf\ndoc03.pdf\ndoc04.pdf\ndoc05.pdf\ndoc06.pdf\ndoc07.pdf\ndoc08.pdf"
                          "\ndoc09.pdf\ndoc10.pdf\n…");
}

// The quit question keeps its count as its text and names the documents a
// save would write, so that the user knows what 保存并退出 will save; a
// name is shown as written, never read as markup.
void MupdfManagerTest::quitQuestionNamesTheDocuments()
{
    QFETCH(int, files);
    QFETCH(QString, names);
    QTemporaryDir dir;
    KyMupdfManager *manager = KyMupdfManager::instance();
    // Registered from the highest number down, so the ascending names expected in the question
    // cannot simply be the order of registration. The padding to two digits puts doc10 after doc09
    // when sorted as text.
    for (int i = files; i >= 1; --i) {
        const QString path = dir.filePath(QStringLiteral("doc%1.pdf").arg(i, 2, 10, QLatin1Char('0')));
        QVERIFY(QuilloTest::makePdf(path, 1));
        KyDocument *doc = manager->addDocument(QUrl::fromLocalFile(path));
        QCOMPARE(doc->openDocument(QUrl::fromLocalFile(path), QString()), 1);
        KyDocumentTestAccess::addSignData(*doc, 0, KySignType::TextData);
    }
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Quillo/tempMergeFiles")));
    const QString merged = dir.filePath(QStringLiteral("Quillo/tempMergeFiles/main的合并文件x7Kq2p.pdf"));
    QVERIFY(QuilloTest::makePdf(merged, 1));
    KyDocument *generated = manager->addDocument(QUrl::fromLocalFile(merged));
    QCOMPARE(generated->openDocument(QUrl::fromLocalFile(merged), QString()), 1);
    // No sign data was added to this one: a merge result opened from Quillo/tempMergeFiles counts
    // as unsaved from the start.
    QVERIFY(generated->haveSignData());

    QQmlEngine engine;
    QString error;
    QScopedPointer<QWindow> window(makeTabWindow(engine, &error));
    QVERIFY2(window, qPrintable(error));
    // The title leaves out the x7Kq2p of the file's name. The expected list has the title, which
    // shows that the name comes from the tab and not from the path.
    QVERIFY(addTab(window.data(), QUrl::fromLocalFile(merged).toString(), QStringLiteral("main的合并文件.pdf")));

    QString text;
    QString informative;
    Qt::TextFormat format = Qt::AutoText;
    KyModal::setResponder([&](QDialog &dialog) {
        auto &box = static_cast<QMessageBox &>(dialog);
        text = box.text();
        informative = box.informativeText();
        // The label is found by the object name Qt gives it inside the message box. If it were not
        // found, format would stay AutoText and the last comparison would fail.
        if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
            format = label->textFormat();
        return int(QMessageBox::Cancel);
    });
    QVERIFY(!manager->checkAllDoc());
    KyModal::setResponder({});
    // Closing before the comparisons keeps a mismatch from leaving these documents registered for
    // whatever runs next.
    manager->closeAllDocuments();

    // The merge result is the one added to files: 3 gives 4, and 11 gives 12.
    QCOMPARE(text, QStringLiteral("您有 %1 个未保存的文档。").arg(files + 1));
    QCOMPARE(informative, names + QStringLiteral("\n\n您希望如何处理这些未保存的文档？"));
    QCOMPARE(format, Qt::PlainText);
}

QUILLO_TEST_MAIN(MupdfManagerTest)
#include "tst_mupdfmanager.moc"
