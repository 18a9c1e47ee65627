#include "quillotest.h"

#include "closeworkfixture.h"
#include "desktopperson.h"
#include "dialogtyping.h"
#include "eventloopwatch.h"
#include "filedialogtyping.h"
#include "formreader.h"
#include "kydocument.h"
#include "kyfilehelper.h"
#include "kyformmodel.h"
#include "kyheaderfootersetmodel.h"
#include "kymodal.h"
#include "kymupdfmanager.h"
#include "kysigningnotice.h"
#include "kywatermarkmodel.h"
#include "menuclicking.h"
#include "notefixtures.h"
#include "outsidetools.h"
#include "pdfcheck.h"
#include "printdialogtyping.h"
#include "quickitems.h"
#include "realxserver.h"
#include "runfixtures.h"
#include "signedpdf.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWindow>

using namespace CloseWork;

// Closing a tab (Ctrl+W, its close button) or the window while a long action
// runs: a signing and its notice, a merge, a page deletion, insertion or
// rotation, a stamping, printing. The program lives
// on, another tab keeps its unsaved note, which is then saved and read back
// (pikepdf), and the quit question still comes for changed tabs; a merged
// document not yet saved is offered with the quit, its name asked for in the
// save dialog (whose cancelling cancels the quit).
class TestQmlCloseWorkRealX : public CloseWorkFixture
{
    Q_OBJECT

public:
    explicit TestQmlCloseWorkRealX(const RealXServer &x) : CloseWorkFixture(x) {}

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void closedWhileSigning_data();
    void closedWhileSigning();
    void closedWhilePagesAreEdited_data();
    void closedWhilePagesAreEdited();
    void closedWhilePrinting_data();
    void closedWhilePrinting();
    void closedWhileStamping_data();
    void closedWhileStamping();
    void stampedToTheEnd_data();
    void stampedToTheEnd();
    void quitWhileMergingOffersTheMergedDocument();
    void closedWhileMerging_data();
    void closedWhileMerging();
    void quitWhileCompressingWritesTheCopy();
    void mergedDocumentsAreSavedEachAsItself();
    void closedMergedDocument_data();
    void closedMergedDocument();
    void longPageEditsKeepTheWindowAnswering_data();
    void longPageEditsKeepTheWindowAnswering();
    void quitAsksForTheNameOfACreatedDocument();

private:
    bool createFlowsMerging() const
    {
        QObject *flows = m_window->findChild<QObject *>(QStringLiteral("createFlows"));
        return flows && flows->property("merging").toBool();
    }
    // The rows of a table of closes: "ctrl+w", "button" (the tab's close
    // button), "merge view" (the merge view's "关闭"), "window" (Alt+F4,
    // which goes to the window with the focus).
    static void addCloseRows(const QStringList &hows);
    // Whether the busy text of a long action shows over the window.
    bool busyTextShown(const QString &text) const;
    // Opens the window of a page edit of the current tab's document as a user
    // does, and fills it in: "delete" (编辑 › 删除页面, the current page),
    // "rotate" ("旋转" on the tool bar, 90 degrees, pages 1 to `pages`) or
    // "insert" (文件 › 插入页面 › 从文件..., the file `source` chosen in the
    // file dialog, before the current page). Returns the window, its "确定"
    // not pressed yet, or null.
    QQuickWindow *fillPageEdit(const QString &edit, int pages, const QString &source);
    // A file of `pages` pages (a multiple of 1000), made quickly: a thousand
    // pages repeated by qpdf.
    bool makeLongPdf(const QString &path, int pages);
};

void TestQmlCloseWorkRealX::initTestCase()
{
    // The window closed by the quit row is shown again for the next.
    startWindow();
}

void TestQmlCloseWorkRealX::init()
{
    KySigningNotice::resetSession();
    startRow();
}

void TestQmlCloseWorkRealX::cleanup()
{
    // A watermark or header/footer window a failed row left open is modal.
    closeLeftWindows();
    closeAllTabs();
}

void TestQmlCloseWorkRealX::cleanupTestCase()
{
    stopMainWindow();
}

void TestQmlCloseWorkRealX::addCloseRows(const QStringList &hows)
{
    QTest::addColumn<QString>("how");
    for (const QString &how : hows) {
        const char *row = how == QLatin1String("ctrl+w") ? "Ctrl+W"
                          : how == QLatin1String("button")     ? "the tab's close button"
                          : how == QLatin1String("merge view") ? "the merge view's 关闭 button"
                                                               : "Alt+F4";
        QTest::newRow(row) << how;
    }
}

bool TestQmlCloseWorkRealX::busyTextShown(const QString &text) const
{
    const auto popups = m_window->findChildren<QObject *>();
    for (QObject *popup : popups) {
        if (popup->inherits("QQuickPopup") && popup->property("title").toString() == text
            && popup->property("visible").toBool())
            return true;
    }
    return false;
}

void TestQmlCloseWorkRealX::closedWhileMerging_data()
{
    addCloseRows({ QStringLiteral("ctrl+w"), QStringLiteral("button"), QStringLiteral("merge view") });
}

// The merge tab closed (Ctrl+W, its close button, the merge view's "关闭")
// while its files are merged: the merge is given up, its busy text goes, no
// merged document opens nor stays in a file, and the other tab keeps its note. Closing the merge tab
// with Ctrl+W when nothing runs closes it too.
void TestQmlCloseWorkRealX::closedWhileMerging()
{
    QFETCH(QString, how);
    const QString notePath = openNoteTab();
    QVERIFY(!notePath.isEmpty());
    QStringList parts;
    for (int i = 0; i < 3; ++i) {
        parts << m_dir.filePath(QStringLiteral("merged part %1 %2.pdf").arg(m_row).arg(i));
        QVERIFY(QuilloTest::makePdf(parts.last(), 1000));
    }
    QQuickItem *merge = openMergeTab(parts);
    QVERIFY(merge);
    QCOMPARE(tabCount(), 2);
    QTest::qWait(300);

    QObject *timer = m_window->findChild<QObject *>(QStringLiteral("mergeTimer"));
    QVERIFY(timer);
    QObject *flows = m_window->findChild<QObject *>(QStringLiteral("createFlows"));
    QVERIFY(flows);
    const QString busy = QStringLiteral("文件合并中...");
    DesktopPerson person(m_x);
    bool closed = false;
    bool whileWriting = false;
    // The person closes the tab as soon as the merge shows it runs, its
    // files' passwords checked: while the files are written, or in the moment
    // its tab stays after.
    person.then([&] { return busyTextShown(busy) && flows->property("mergeStarted").toBool(); },
                [&] {
                    whileWriting = !timer->property("running").toBool();
                    closeBy(person, how, 1);
                    closed = true;
                });
    // The merge writes the file its tab is named by.
    const QString target = QUrl(tabFile(1)).toLocalFile();
    QVERIFY(!target.isEmpty());
    QVERIFY(m_x.click(onScreen(centre(merge))));
    QTRY_VERIFY_WITH_TIMEOUT(closed, 30000);
    qInfo() << "closed while the files were written:" << whileWriting;
    QTRY_COMPARE_WITH_TIMEOUT(tabCount(), 1, 30000);
    // Long enough for a merge left running to open its document.
    QTest::qWait(2500);
    QCOMPARE(tabCount(), 1);
    QVERIFY2(!busyTextShown(busy), "the busy text of the merge stays");
    QVERIFY(!timer->property("running").toBool());
    QVERIFY2(!createFlowsMerging(), "the window still waits for the merge");
    QVERIFY2(!QFile::exists(target), qPrintable(target));
    for (const QString &path : parts)
        QCOMPARE(OutsideTools::pageCount(path), 1000);
    saveNoteTabAndReadBack(notePath);

    // Ctrl+W closes the merge tab with nothing running.
    QVERIFY(openMergeTab(parts));
    QCOMPARE(tabCount(), 2);
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window, QuilloTest::kPatientWaitMs));
    QTest::qWait(300);
    QVERIFY(m_x.key(QStringLiteral("ctrl+w")));
    QTRY_COMPARE_WITH_TIMEOUT(tabCount(), 1, 5000);
}

// The window closed (Alt+F4) while a compressed copy is written (文件 ›
// 另存为缩小大小的PDF): the close waits for the copy, whose box says how it
// went before the quit question comes, never over it or under it; then
// "保存并退出" saves the note's tab. The copy is whole (qpdf) and smaller.
void TestQmlCloseWorkRealX::quitWhileCompressingWritesTheCopy()
{
    const QString notePath = openNoteTab();
    QVERIFY(!notePath.isEmpty());
    const QString longPath = m_dir.filePath(QStringLiteral("pictures%1.pdf").arg(m_row));
    QPointer<KyDocument> doc = openPicturesDocument(longPath);
    QVERIFY(doc);
    const QString smaller = m_dir.filePath(QStringLiteral("smaller by me %1.pdf").arg(m_row));

    KyModal::setUnattended(false);
    DesktopPerson person(m_x);
    bool compressingAtClose = false;
    QElapsedTimer compressing;
    nameCompressedCopy(person, doc, smaller, [&] {
        compressingAtClose = true;
        compressing.start();
        person.key(QStringLiteral("alt+F4"));
    });
    // Every box is read a moment after it shows, with the boxes shown beside it.
    QStringList boxes;
    int mostBoxesAtOnce = 0;
    answerBoxes(person, QStringLiteral("保存并退出"), &boxes, nullptr, &mostBoxesAtOnce);
    QVERIFY(MenuClicking::clickEntry(m_window, QStringLiteral("文件"), QStringLiteral("另存为缩小大小的PDF")));
    QTRY_VERIFY_WITH_TIMEOUT(compressingAtClose, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!doc || !doc->isCompressing(), 120000 * QuilloTest::kSanitizerSlowdown);
    qInfo() << "the copy was written" << compressing.elapsed() << "ms after the close";
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), 120000 * QuilloTest::kSanitizerSlowdown);
    QTRY_VERIFY_WITH_TIMEOUT(person.stepsLeft() == 0, 10000);
    KyModal::setUnattended(true);

    QCOMPARE(boxes.size(), 2);
    QVERIFY2(boxes.first().startsWith(QStringLiteral("压缩完成")), qPrintable(boxes.join('\n')));
    QCOMPARE(boxes.last(), QStringLiteral("您有 1 个未保存的文档。"));
    QCOMPARE(mostBoxesAtOnce, 1);
    QVERIFY2(QFile::exists(smaller), "the compressed copy was dropped");
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(smaller, &report), qPrintable(report));
    QCOMPARE(OutsideTools::pageCount(smaller), OutsideTools::pageCount(longPath));
    QVERIFY(QFileInfo(smaller).size() < QFileInfo(longPath).size());
    const QStringList notes = NoteFixtures::savedNoteTexts(notePath);
    QVERIFY2(notes.contains(QStringLiteral("kept note %1").arg(m_row)), qPrintable(notes.join('\n')));
}

void TestQmlCloseWorkRealX::closedMergedDocument_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("saved") << QStringLiteral("保存");
    QTest::newRow("not saved") << QStringLiteral("不保存");
}

// A merged document, with no file of the user's yet, closed with Ctrl+W: the
// question's "保存" asks for a name in the save dialog and writes the merge
// there (qpdf) before the tab closes; "不保存" closes it and its temporary
// file goes with it.
void TestQmlCloseWorkRealX::closedMergedDocument()
{
    QFETCH(QString, answer);
    QStringList parts;
    for (int i = 0; i < 2; ++i) {
        parts << m_dir.filePath(QStringLiteral("closed merge %1 %2.pdf").arg(m_row).arg(i));
        QVERIFY(QuilloTest::makePdf(parts.last(), 2 + i));
    }
    QQuickItem *button = openMergeTab(parts);
    QVERIFY(button);
    QTest::qWait(300);
    const int before = tabCount();
    QVERIFY(m_x.click(onScreen(centre(button))));
    QTRY_VERIFY_WITH_TIMEOUT(tabCount() == before && !createFlowsMerging()
                                 && QUrl(tabFile(before - 1)).toLocalFile().contains(QStringLiteral("的合并文件")),
                             30000);
    const QString merged = QUrl(tabFile(before - 1)).toLocalFile();
    QVERIFY(QFile::exists(merged));
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window, QuilloTest::kPatientWaitMs));
    QTest::qWait(300);

    const QString target = m_dir.filePath(QStringLiteral("kept merge %1.pdf").arg(m_row));
    KyModal::setUnattended(false);
    DesktopPerson person(m_x);
    person.then([&] { return QGuiApplication::focusWindow() == m_window && !QApplication::activeModalWidget(); },
                [&] { person.key(QStringLiteral("ctrl+w")); });
    person.then([&] { return shownBox(QStringLiteral("是否保存")) != nullptr; },
                [&] { press(shownBox(QStringLiteral("是否保存")), answer); });
    if (answer == QStringLiteral("保存")) {
        person.then([&] { return qobject_cast<QFileDialog *>(QApplication::activeModalWidget()) != nullptr; },
                    [&] {
                        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                        QVERIFY(DialogTyping::typeFileName(dialog, target));
                    });
    }
    QTRY_VERIFY_WITH_TIMEOUT(person.stepsLeft() == 0, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(tabCount(), before - 1, 15000);
    KyModal::setUnattended(true);
    if (answer == QStringLiteral("保存")) {
        QString report;
        QVERIFY2(OutsideTools::qpdfCheck(target, &report), qPrintable(report));
        QCOMPARE(OutsideTools::pageCount(target), 5);
    } else {
        QVERIFY(!QFile::exists(target));
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(merged), 5000);
    }
}

// Two merged documents, neither with a file of the user's yet. The first tab
// shown, Ctrl+Shift+S saves that one (the dialog proposes its own name), never
// the other, hidden tab's; then Alt+F4, and "保存并退出" asks for the other's
// name and saves it. Each file holds its own merge's pages (qpdf).
void TestQmlCloseWorkRealX::mergedDocumentsAreSavedEachAsItself()
{
    const QList<QPair<QString, QList<int>>> merges = { { QStringLiteral("alpha"), { 2, 3 } },
                                                       { QStringLiteral("beta"), { 4, 6 } } };
    QStringList merged;
    for (const auto &merge : merges) {
        QStringList parts;
        for (int i = 0; i < merge.second.size(); ++i) {
            parts << m_dir.filePath(QStringLiteral("%1 %2 %3.pdf").arg(merge.first).arg(m_row).arg(i));
            QVERIFY(QuilloTest::makePdf(parts.last(), merge.second.at(i)));
        }
        QQuickItem *button = openMergeTab(parts);
        QVERIFY(button);
        QTest::qWait(300);
        const int before = tabCount();
        QVERIFY(m_x.click(onScreen(centre(button))));
        // The merge tab gives way to the merged document's.
        QTRY_VERIFY_WITH_TIMEOUT(tabCount() == before && !createFlowsMerging()
                                     && QUrl(tabFile(before - 1)).toLocalFile().contains(QStringLiteral("的合并文件")),
                                 30000);
        merged << tabFile(before - 1);
    }
    QCOMPARE(tabCount(), 2);
    KyDocument *second = KyMupdfManager::instance()->getDocWithFileUrl(QUrl(merged.at(1)));
    QVERIFY(second);
    QTRY_VERIFY(second->isOpened());

    // The first merged tab shown; Ctrl+Shift+S.
    QQuickItem *firstTab = visibleItem(QStringLiteral("tab0"));
    QVERIFY(firstTab);
    QVERIFY(m_x.click(onScreen(firstTab->mapToScene(QPointF(24, firstTab->height() / 2)).toPoint())));
    QTRY_COMPARE(m_window->property("currentPage").toInt(), 1);
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window, QuilloTest::kPatientWaitMs));
    QTest::qWait(300);
    const QString firstTarget = m_dir.filePath(QStringLiteral("first merged %1.pdf").arg(m_row));
    QString proposed;
    DialogTyping::onNextModal("QFileDialog", [&](QWidget *widget) {
        auto *dialog = qobject_cast<QFileDialog *>(widget);
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            proposed = name->text();
        QVERIFY(DialogTyping::typeFileName(dialog, firstTarget));
    });
    QVERIFY(m_x.key(QStringLiteral("ctrl+shift+s")));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(firstTarget), 15000);
    QCOMPARE(proposed, QStringLiteral("alpha %1 0的合并文件.pdf").arg(m_row));
    QTRY_COMPARE_WITH_TIMEOUT(OutsideTools::pageCount(firstTarget), 5, 10000);
    QVERIFY2(second->haveSignData() || second->isFileCreatFromClipBoard(), "the hidden merged document was saved");
    QVERIFY(QFile::exists(QUrl(merged.at(1)).toLocalFile()));

    // The quit: the other merged document is asked for by its name.
    const QString secondTarget = m_dir.filePath(QStringLiteral("second merged %1.pdf").arg(m_row));
    KyModal::setUnattended(false);
    DesktopPerson person(m_x);
    QString question;
    QString proposedAtQuit;
    person.then([&] { return QGuiApplication::focusWindow() == m_window && !QApplication::activeModalWidget(); },
                [&] { person.key(QStringLiteral("alt+F4")); });
    person.then([&] { return shownBox(QStringLiteral("未保存的文档")) != nullptr; },
                [&] {
                    QMessageBox *box = shownBox(QStringLiteral("未保存的文档"));
                    question = box->text();
                    press(box, QStringLiteral("保存并退出"));
                });
    person.then([&] { return qobject_cast<QFileDialog *>(QApplication::activeModalWidget()) != nullptr; },
                [&] {
                    auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                    if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                        proposedAtQuit = name->text();
                    QVERIFY(DialogTyping::typeFileName(dialog, secondTarget));
                });
    QTRY_VERIFY_WITH_TIMEOUT(person.stepsLeft() == 0, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), 30000);
    KyModal::setUnattended(true);
    QCOMPARE(question, QStringLiteral("您有 1 个未保存的文档。"));
    QCOMPARE(proposedAtQuit, QStringLiteral("beta %1 0的合并文件.pdf").arg(m_row));
    for (const QString &path : { firstTarget, secondTarget }) {
        QString report;
        QVERIFY2(OutsideTools::qpdfCheck(path, &report), qPrintable(report));
    }
    QCOMPARE(OutsideTools::pageCount(firstTarget), 5);
    QCOMPARE(OutsideTools::pageCount(secondTarget), 10);
}

void TestQmlCloseWorkRealX::longPageEditsKeepTheWindowAnswering_data()
{
    QTest::addColumn<QString>("edit");
    QTest::newRow("every page of 3000 turned") << QStringLiteral("rotate");
    QTest::newRow("2000 pages inserted into 3000") << QStringLiteral("insert");
}

// Long page edits of a long document, as a user makes them: "旋转" on the
// tool bar with the range 1 to 3000 typed in, or 文件 › 插入页面 › 从文件...
// with a file of 2000 pages. The window's thread never goes 0.2 s without
// handling an event meanwhile (the edit and its save run beside it), and the
// file holds the edit (qpdf, pikepdf).
void TestQmlCloseWorkRealX::longPageEditsKeepTheWindowAnswering()
{
    QFETCH(QString, edit);
    const QString path = m_dir.filePath(QStringLiteral("long edited %1.pdf").arg(m_row));
    QVERIFY(QuilloTest::makePdf(path, 3000));
    KyDocument *doc = open(path);
    QVERIFY(doc);
    QCOMPARE(doc->getPageCount(), 3000);
    QTest::qWait(500);
    const QString source = m_dir.filePath(QStringLiteral("long source %1.pdf").arg(m_row));
    if (edit == QLatin1String("insert"))
        QVERIFY(QuilloTest::makePdf(source, 2000));
    QPointer<QQuickWindow> window = fillPageEdit(edit, 3000, source);
    QVERIFY(window);
    KyModal::setUnattended(false);
    QQuickItem *ok = QuickItems::find(window->contentItem(), "okButton");
    QVERIFY(ok);
    EventLoopWatch watch;
    QVERIFY(m_x.click(window->mapToGlobal(centre(ok))));
    QTRY_VERIFY_WITH_TIMEOUT(!window || !window->isVisible(), 60000 * QuilloTest::kSanitizerSlowdown);
    QTRY_VERIFY_WITH_TIMEOUT(!doc->isPageOperationRunning() && !doc->haveSignData(), 60000 * QuilloTest::kSanitizerSlowdown);
    EventLoopWatch::settle();
    KyModal::setUnattended(true);
    qInfo() << edit << watch.verdict();
    QVERIFY2(watch.longestMs() <= EventLoopWatch::kLongestStretchMs, qPrintable(watch.verdict()));

    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(path, &report), qPrintable(report));
    if (edit == QLatin1String("rotate")) {
        QCOMPARE(OutsideTools::pageCount(path), 3000);
        QCOMPARE(PdfCheck::rotations(path), QJsonObject({ { QStringLiteral("270"), 3000 } }));
    } else {
        QCOMPARE(OutsideTools::pageCount(path), 5000);
    }
}

QQuickWindow *TestQmlCloseWorkRealX::fillPageEdit(const QString &edit, int pages, const QString &source)
{
    const auto opWindow = [](const QString &title) -> QQuickWindow * {
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            if (window->isVisible() && window->title() == title)
                return qobject_cast<QQuickWindow *>(window);
        }
        return nullptr;
    };
    const auto clickIn = [this](QQuickWindow *window, const char *name) {
        QQuickItem *item = QuickItems::find(window->contentItem(), name);
        return item && m_x.click(window->mapToGlobal(centre(item)));
    };
    // The insertion's window comes once the chosen file has been read.
    const auto shows = [&](const QString &title, QPointer<QQuickWindow> *window) {
        return QTest::qWaitFor([&] { return (*window = opWindow(title)) != nullptr; }, 60000 * QuilloTest::kSanitizerSlowdown)
               && QTest::qWaitForWindowExposed(*window, QuilloTest::kPatientWaitMs);
    };

    // The pointer a row before left over the tab bar would stand over the
    // menus as they open: it goes to the page first.
    if (!m_x.move(onScreen(QPoint(m_window->width() * 3 / 4, m_window->height() * 3 / 4))))
        return nullptr;
    QTest::qWait(200);
    QPointer<QQuickWindow> window;
    if (edit == QLatin1String("delete")) {
        // The current page, the window's first choice.
        if (!MenuClicking::clickEntry(m_window, QStringLiteral("编辑"), QStringLiteral("删除页面"))
            || !shows(QStringLiteral("删除页面"), &window))
            return nullptr;
        QTest::qWait(300);
    } else if (edit == QLatin1String("rotate")) {
        QQuickItem *button = visibleItem(QStringLiteral("rotatePageBtn"));
        if (!button || !m_x.click(onScreen(centre(button))) || !shows(QStringLiteral("旋转页面"), &window))
            return nullptr;
        QTest::qWait(300);
        if (!clickIn(window, "angle90") || !clickIn(window, "rangeChoice")
            || !QTest::qWaitFor([&] { return QuickItems::find(window->contentItem(), "rangeStart")->isEnabled(); }))
            return nullptr;
        for (const char *field : { "rangeStart", "rangeEnd" }) {
            if (!clickIn(window, field)
                || !QTest::qWaitFor([&] { return QuickItems::find(window->contentItem(), field)->hasActiveFocus(); })
                || !m_x.key(QStringLiteral("ctrl+a"))
                || !m_x.type(QLatin1String(field) == QLatin1String("rangeStart") ? QStringLiteral("1")
                                                                                  : QString::number(pages)))
                return nullptr;
        }
        if (!QTest::qWaitFor([&] {
                return QuickItems::find(window->contentItem(), "rangeEnd")->property("text").toString()
                       == QString::number(pages);
            }))
            return nullptr;
    } else {
        FileDialogTyping typer({ source });
        // A window busy with a long document may miss the pointer's first
        // stop on the submenu: a person tries again.
        bool chosen = false;
        for (int attempt = 0; attempt < 3 && !chosen; ++attempt) {
            QTest::qWait(500);
            chosen = MenuClicking::clickSubEntry(m_window, QStringLiteral("文件"), QStringLiteral("插入页面"),
                                                 QStringLiteral("从文件..."));
        }
        if (!chosen || !shows(QStringLiteral("插入页面"), &window) || typer.answered() != 1)
            return nullptr;
        QTest::qWait(300);
        if (!clickIn(window, "beforeChoice"))
            return nullptr;
    }
    return window;
}

bool TestQmlCloseWorkRealX::makeLongPdf(const QString &path, int pages)
{
    // Made once for all rows (and test programs): qpdf takes many seconds
    // over tens of thousands of pages, a copy a fraction of one.
    const QString thousand = RunFixtures::shared(QStringLiteral("pages-1000.pdf"), [](const QString &made) {
        return QuilloTest::makePdf(made, 1000);
    });
    if (thousand.isEmpty())
        return false;
    return RunFixtures::copyOf(QStringLiteral("pages-%1.pdf").arg(pages), [&](const QString &made) {
        QStringList arguments{ QStringLiteral("--empty"), QStringLiteral("--pages") };
        for (int i = 0; i < pages / 1000; ++i)
            arguments << thousand;
        arguments << QStringLiteral("--") << made;
        return QuilloTest::run(QStringLiteral("qpdf"), arguments, nullptr, nullptr, 600000) == 0 && QFile::exists(made);
    }, path);
}

void TestQmlCloseWorkRealX::closedWhileStamping_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("how");
    for (const char *how : { "ctrl+w", "button", "window" })
        QTest::addRow("watermark, %s", how) << QStringLiteral("watermark") << QString::fromLatin1(how);
    QTest::addRow("header/footer, ctrl+w") << QStringLiteral("header/footer") << QStringLiteral("ctrl+w");
}

// A watermark or header/footer confirmed on a long document through its
// window, and the document's tab or the window closed while the pages are
// stamped: the window answers all the while, the stamping runs to its end,
// and the close then asks about the stamped document as about any changed
// one; nothing crashes and the other tab's note is saved.
void TestQmlCloseWorkRealX::closedWhileStamping()
{
    QFETCH(QString, kind);
    QFETCH(QString, how);
    const QString notePath = openNoteTab();
    QVERIFY(!notePath.isEmpty());
    const QString longPath = m_dir.filePath(QStringLiteral("stamped%1.pdf").arg(m_row));
    const int pages = QuilloTest::longWorkPages(3000);
    // The close may take the document with it: it is looked at only while there.
    QPointer<KyDocument> doc = openLongSample(longPath, pages / 3);
    QVERIFY(doc);
    QCOMPARE(doc->getPageCount(), pages);
    const QByteArray before = fileBytes(longPath);
    QQuickWindow *window = typeDecoration(kind, doc, QStringLiteral("QUILLOSTAMP"));
    QVERIFY(window);
    QQuickItem *ok = QuickItems::find(window->contentItem(), "okButton");
    QVERIFY(ok);

    KyModal::setUnattended(false);
    DesktopPerson person(m_x);
    EventLoopWatch watch;
    bool closedWhileStamping = false;
    qint64 longestBeforeClose = -1;
    // The window's close needs the main window to have the focus back.
    person.then([&] {
                    return doc && doc->isDecorating()
                           && (how != QLatin1String("window") || QGuiApplication::focusWindow() == m_window);
                },
                [&] {
                    closedWhileStamping = doc && doc->isDecorating();
                    longestBeforeClose = watch.longestMs();
                    closeBy(person, how, 1);
                });
    QStringList asked;
    // The question about the stamped document: not saved, so the file stays
    // as it was; the quit question is cancelled, and the window stays.
    person.then([&] { return shownBox(QStringLiteral("保存")) != nullptr; },
                [&] {
                    QMessageBox *box = shownBox(QStringLiteral("保存"));
                    asked << box->text() + box->informativeText();
                    press(box, how == QLatin1String("window") ? QStringLiteral("取消") : QStringLiteral("不保存"));
                });
    // What the stamping itself left the window: the watch's longest stretch
    // once it is over, before the close's question and the tab's closing.
    qint64 longestWhileStamping = -1;
    QString stampingVerdict;
    watch.setPhase(QStringLiteral("the stamping"));
    watch.onTick([&] {
        if (longestWhileStamping < 0 && closedWhileStamping && (!doc || !doc->isDecorating())) {
            longestWhileStamping = watch.longestMs();
            stampingVerdict = watch.verdict();
            watch.setPhase(QStringLiteral("the close"));
        }
    });
    watch.restart();
    QVERIFY(m_x.click(window->mapToGlobal(centre(ok))));
    QTRY_VERIFY_WITH_TIMEOUT(person.stepsLeft() == 0, 120000 * QuilloTest::kSanitizerSlowdown);
    QTRY_VERIFY_WITH_TIMEOUT(!doc || !doc->isDecorating(), 60000 * QuilloTest::kSanitizerSlowdown);
    EventLoopWatch::settle();
    KyModal::setUnattended(true);
    qInfo() << kind << "closed by" << how << "while stamping:" << closedWhileStamping
            << "; the longest stretch before the close:" << longestBeforeClose << "ms, until the stamping was over:"
            << stampingVerdict << "; with the close:" << watch.verdict();
    QVERIFY2(closedWhileStamping, "the stamping was over before the close came");
    QVERIFY2(longestWhileStamping >= 0 && longestWhileStamping <= EventLoopWatch::kLongestStretchMs,
             qPrintable(stampingVerdict));

    if (how == QLatin1String("window")) {
        // The quit question counts the stamped document with the note's.
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.first().startsWith(QStringLiteral("您有 2 个未保存的文档。")), qPrintable(asked.first()));
        QTest::qWait(500);
        QVERIFY(m_window->isVisible());
        QCOMPARE(tabCount(), 2);
        QVERIFY(doc && (doc->haveSignData() || KyMupdfManager::instance()->docHaveUnsavedData(QUrl::fromLocalFile(longPath))));
    } else {
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.first().contains(QStringLiteral("文档已修改")), qPrintable(asked.first()));
        QTRY_COMPARE_WITH_TIMEOUT(tabCount(), 1, 15000);
        // Not saved: the file is as it was.
        QCOMPARE(fileBytes(longPath), before);
    }
    saveNoteTabAndReadBack(notePath);
}

void TestQmlCloseWorkRealX::stampedToTheEnd_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("watermark") << QStringLiteral("watermark");
    QTest::newRow("header/footer") << QStringLiteral("header/footer");
}

// A watermark or header/footer confirmed on a document of a few hundred
// pages through its window and saved with Ctrl+S: every page of the file
// shows it (pdftotext), qpdf finds the file sound, and the window's thread
// never went 0.2 s without handling an event while the pages were stamped.
void TestQmlCloseWorkRealX::stampedToTheEnd()
{
    QFETCH(QString, kind);
    const QString path = m_dir.filePath(QStringLiteral("to the end %1.pdf").arg(m_row));
    KyDocument *doc = openLongSample(path, 150);
    QVERIFY(doc);
    QCOMPARE(doc->getPageCount(), 450);
    const QString text = QStringLiteral("QUILLOEND%1").arg(m_row);
    QQuickWindow *window = typeDecoration(kind, doc, text);
    QVERIFY(window);
    QQuickItem *ok = QuickItems::find(window->contentItem(), "okButton");
    QVERIFY(ok);

    EventLoopWatch watch;
    watch.setPhase(kind);
    bool sawProgress = false;
    watch.onTick([&] {
        QQuickItem *strip = visibleItem(QStringLiteral("stampProgress"));
        sawProgress = sawProgress || (strip && doc->decoratedPages() > 0);
    });
    QElapsedTimer stamping;
    stamping.start();
    watch.restart();
    QVERIFY(m_x.click(window->mapToGlobal(centre(ok))));
    QTRY_VERIFY_WITH_TIMEOUT(doc->isDecorating(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!doc->isDecorating() && !doc->decorationEditOpen(), 120000 * QuilloTest::kSanitizerSlowdown);
    EventLoopWatch::settle();
    qInfo() << kind << "of 450 pages stamped beside the window in about" << stamping.elapsed()
            << "ms; the progress strip seen:" << sawProgress << ";" << watch.verdict();
    QVERIFY2(watch.keptFree(), qPrintable(watch.verdict()));

    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window, QuilloTest::kPatientWaitMs));
    QTest::qWait(300);
    QVERIFY(m_x.key(QStringLiteral("ctrl+s")));
    QTRY_VERIFY_WITH_TIMEOUT(!doc->haveSignData() && !KyMupdfManager::instance()->docHaveUnsavedData(QUrl::fromLocalFile(path)), 30000);
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(path, &report), qPrintable(report));
    QCOMPARE(OutsideTools::pageCount(path), 450);
    QCOMPARE(pagesShowing(path, text), 450);
}

void TestQmlCloseWorkRealX::closedWhileSigning_data()
{
    addCloseRows({ QStringLiteral("ctrl+w"), QStringLiteral("button"), QStringLiteral("window") });
}

// A signature field signed (picture chosen, the copy's name typed, Return)
// and the tab or the window closed at once: the signing finishes, its notice
// comes and goes, and nothing else is lost.
void TestQmlCloseWorkRealX::closedWhileSigning()
{
    QFETCH(QString, how);
    const QString notePath = openNoteTab();
    QVERIFY(!notePath.isEmpty());

    // Names long enough that the tab keeps its width when it shows the signed
    // copy: the close button stays where the pointer goes.
    const QString fieldPath = m_dir.filePath(QStringLiteral("the form whose signature field is signed %1.pdf").arg(m_row));
    QList<int> fields;
    QString error;
    QVERIFY2(SignedPdf::makeFieldPdf(fieldPath, { QStringLiteral("100 100 280 160") }, &fields, &error),
             qPrintable(error));
    KyDocument *doc = open(fieldPath);
    QVERIFY(doc);
    KyFormModel *field = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((field = FormReader::signatureField(doc, 0)), 15000);
    QQuickItem *area = nullptr;
    QTRY_VERIFY((area = FormReader::fillArea(m_window->contentItem(), field)) && area->isVisible());
    QCOMPARE(tabCount(), 2);

    const QString picture = m_dir.filePath(QStringLiteral("signature.png"));
    QVERIFY(SignedPdf::makeSignaturePicture(picture));
    const QString target = m_dir.filePath(QStringLiteral("the copy signed by the person closing it %1.pdf").arg(m_row));

    // The picture and the copy's name typed into the file dialogs; the boxes
    // after them are read and answered by the person, in a person's time.
    auto *typer = new FileDialogTyping({ picture, target });
    DesktopPerson person(m_x);
    bool closed = false;
    QStringList boxes;
    QElapsedTimer boxShown;
    // Within a moment of the Return in the save dialog; Alt+F4 once the
    // window manager has given the main window the focus again, else it
    // closes nothing.
    bool whileSigning = false;
    person.then([&] {
                    return typer->answered() == 2 && !QApplication::activeModalWidget()
                           && (how != QLatin1String("window") || QGuiApplication::focusWindow() == m_window);
                },
                [&] {
                    delete typer;
                    typer = nullptr;
                    KyModal::setUnattended(false);
                    whileSigning = doc->property("signing").toBool();
                    closeBy(person, how, 1);
                    closed = true;
                });
    QElapsedTimer sinceAnswer;
    bool closedAgain = false;
    const auto answerBox = [&](const QString &containing, const QString &button) {
        person.then([&, containing] {
                        if (!shownBox(containing)) {
                            // The window's close that came while the notice was
                            // up went to no window (it was modally blocked): the
                            // person, seeing the window still there, closes it again.
                            if (how == QLatin1String("window") && !closedAgain && sinceAnswer.isValid()
                                && sinceAnswer.elapsed() > 1500 && QGuiApplication::focusWindow() == m_window) {
                                closedAgain = true;
                                person.key(QStringLiteral("alt+F4"));
                            }
                            return false;
                        }
                        if (!boxShown.isValid())
                            boxShown.start();
                        return boxShown.elapsed() > 400;
                    },
                    [&, containing, button] {
                        QMessageBox *box = shownBox(containing);
                        boxes << box->text() + box->informativeText();
                        boxShown.invalidate();
                        press(box, button);
                        sinceAnswer.start();
                    });
    };
    // The notice of the generated identity, then (the window closed) the
    // quit question for the note's tab, cancelled: the window stays.
    answerBox(QStringLiteral("自动生成的证书"), QStringLiteral("确定"));
    if (how == QLatin1String("window"))
        answerBox(QStringLiteral("未保存的文档"), QStringLiteral("取消"));
    QVERIFY(m_x.click(onScreen(centre(area))));
    QTRY_VERIFY_WITH_TIMEOUT(closed, 20000);
    qInfo() << "closed while the signing ran:" << whileSigning;
    QTRY_VERIFY_WITH_TIMEOUT(person.stepsLeft() == 0, 20000);
    qInfo() << "the window closed again after the notice:" << closedAgain;
    delete typer;
    KyModal::setUnattended(true);
    QVERIFY(QFile::exists(target));

    if (how == QLatin1String("window")) {
        QTest::qWait(500);
        QVERIFY(m_window->isVisible());
        QCOMPARE(tabCount(), 2);
        QVERIFY2(boxes.last().contains(QStringLiteral("您有 1 个未保存的文档")), qPrintable(boxes.join('\n')));
    } else {
        if (how == QLatin1String("button") && tabCount() == 2) {
            // A click that came while the notice was up went to no window; the
            // person clicks again.
            closeBy(person, how, 1);
        }
        QTRY_COMPARE_WITH_TIMEOUT(tabCount(), 1, 15000);
    }
    const QByteArray pdfsig = SignedPdf::pdfsig(target);
    QVERIFY2(pdfsig.contains("Signature is Valid."), pdfsig.constData());

    saveNoteTabAndReadBack(notePath);
}

void TestQmlCloseWorkRealX::closedWhilePagesAreEdited_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("inserted");
    // Long enough that each edit runs for seconds on a fast machine: the
    // deletion writes every page of the file again, the insertion copies and
    // writes a long file's pages, the rotation turns every page.
    struct Edit
    {
        const char *name;
        int pages;
        int inserted;
    };
    // A sanitizer's build edits pages slower (about twice as slow, far less
    // than it draws them slower): half the pages take as long, and the whole
    // test stays within its time. The long files are made of a thousand pages over.
    const auto fewer = [](int pages) { return QuilloTest::kSanitizerSlowdown > 1 ? pages / 2 / 1000 * 1000 : pages; };
    for (const Edit &edit : { Edit{ "delete", 50000, 0 }, Edit{ "insert", 20000, 80000 }, Edit{ "rotate", 10000, 0 } }) {
        for (const char *how : { "ctrl+w", "button", "window" })
            QTest::addRow("%s, %s", edit.name, how) << QString::fromLatin1(edit.name) << QString::fromLatin1(how)
                                                    << fewer(edit.pages) << fewer(edit.inserted);
    }
}

// A page edit of a long document made through its window (the current page
// deleted, a long file's pages inserted, every page turned), and the
// document's tab closed (Ctrl+W, its close button) or the window (Alt+F4,
// through the window manager) while the edit runs: the edit runs to its end
// and is saved, the close then happens (the tab closes; the window's quit
// question comes, for the other tab's note, and is cancelled), the program
// lives on, and the other tab's note is saved and read back.
void TestQmlCloseWorkRealX::closedWhilePagesAreEdited()
{
    QFETCH(QString, edit);
    QFETCH(QString, how);
    QFETCH(int, pages);
    QFETCH(int, inserted);
    const QString notePath = openNoteTab();
    QVERIFY(!notePath.isEmpty());
    const QString longPath = m_dir.filePath(QStringLiteral("edited%1.pdf").arg(m_row));
    QVERIFY(makeLongPdf(longPath, pages));
    const QString source = m_dir.filePath(QStringLiteral("inserted%1.pdf").arg(m_row));
    if (edit == QLatin1String("insert"))
        QVERIFY(makeLongPdf(source, inserted));
    QPointer<KyDocument> doc = open(longPath);
    QVERIFY(doc);
    QCOMPARE(doc->getPageCount(), pages);
    // The file is read to its end (its page sizes, its outline) before the
    // edit, which would wait for that first.
    QTRY_VERIFY_WITH_TIMEOUT(!doc->surveyPending(), 120000 * QuilloTest::kSanitizerSlowdown);
    QTest::qWait(500);

    QPointer<QQuickWindow> window = fillPageEdit(edit, pages, source);
    QVERIFY(window);
    QQuickItem *ok = QuickItems::find(window->contentItem(), "okButton");
    QVERIFY(ok);
    KyModal::setUnattended(false);

    DesktopPerson person(m_x);
    bool runningWhenSent = false;
    bool runningWhenThrough = false;
    QElapsedTimer editing;
    qint64 editMs = -1;
    qint64 sentMs = -1;
    // The close comes as the edit runs; keys once the main window has the keyboard.
    person.then([&] {
                    return doc && doc->isPageOperationRunning()
                           && (how == QLatin1String("button") || QGuiApplication::focusWindow() == m_window);
                },
                [&] {
                    runningWhenSent = true;
                    sentMs = editing.elapsed();
                    closeBy(person, how, 1, [&] { runningWhenThrough = doc && doc->isPageOperationRunning(); });
                });
    QStringList asked;
    if (how == QLatin1String("window")) {
        person.then([&] { return shownBox(QStringLiteral("保存")) != nullptr; },
                    [&] {
                        QMessageBox *box = shownBox(QStringLiteral("保存"));
                        asked << box->text() + box->informativeText();
                        press(box, QStringLiteral("取消"));
                    });
    }
    QObject::connect(doc, &KyDocument::pageOperationRunningChanged, &person, [&] {
        if (doc && !doc->isPageOperationRunning() && editMs < 0)
            editMs = editing.elapsed();
    });
    editing.start();
    QVERIFY(m_x.click(window->mapToGlobal(centre(ok))));
    QTRY_VERIFY_WITH_TIMEOUT(editMs >= 0, 120000 * QuilloTest::kSanitizerSlowdown);
    QTRY_VERIFY_WITH_TIMEOUT(person.stepsLeft() == 0, 30000);
    qInfo() << edit << "of" << pages << "pages closed by" << how << "after" << sentMs << "ms; the edit took" << editMs
            << "ms";
    QVERIFY2(runningWhenSent && runningWhenThrough, "the edit was over before the close came");

    if (how == QLatin1String("window")) {
        // The quit question counts the note's document: the edit was saved.
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.first().startsWith(QStringLiteral("您有 1 个未保存的文档。")), qPrintable(asked.first()));
        QTest::qWait(500);
        QVERIFY(m_window->isVisible());
        QCOMPARE(tabCount(), 2);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(tabCount(), 1, 15000);
        QTRY_VERIFY(!doc);
        QTest::qWait(500);
        QVERIFY2(!shownBox(QString()), "a question came for the edited document");
    }
    KyModal::setUnattended(true);

    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(longPath, &report), qPrintable(report));
    if (edit == QLatin1String("delete")) {
        QCOMPARE(OutsideTools::pageCount(longPath), pages - 1);
    } else if (edit == QLatin1String("insert")) {
        QCOMPARE(OutsideTools::pageCount(longPath), pages + inserted);
    } else {
        QCOMPARE(OutsideTools::pageCount(longPath), pages);
        QCOMPARE(PdfCheck::rotations(longPath), QJsonObject({ { QStringLiteral("270"), pages } }));
    }
    saveNoteTabAndReadBack(notePath);
}

void TestQmlCloseWorkRealX::closedWhilePrinting_data()
{
    addCloseRows({ QStringLiteral("ctrl+w"), QStringLiteral("button"), QStringLiteral("window") });
}

// A document printed to a file, and its tab or the window closed while the
// print window shows: the print window holds the keyboard and the mouse (it
// is modal), the job ends and says so, and nothing is lost.
void TestQmlCloseWorkRealX::closedWhilePrinting()
{
    QFETCH(QString, how);
    const QString notePath = openNoteTab();
    QVERIFY(!notePath.isEmpty());
    const QString path = m_dir.filePath(QStringLiteral("printed%1.pdf").arg(m_row));
    QVERIFY(QuilloTest::makePdf(path, 12));
    QVERIFY(open(path));
    const QString out = m_dir.filePath(QStringLiteral("on paper %1.pdf").arg(m_row));

    KyModal::setUnattended(false);
    DesktopPerson person(m_x);
    QString told;
    QElapsedTimer boxShown;
    person.then([] { return QApplication::activeModalWidget() && QApplication::activeModalWidget()->inherits("QPrintDialog"); },
                [&] {
                    QWidget *dialog = QApplication::activeModalWidget();
                    PrintDialogTyping::chooseFile(dialog, out);
                    QVERIFY(DialogTyping::clickButton(dialog, QStringLiteral("打印")));
                });
    person.then([] {
                    QWidget *window = QApplication::activeModalWidget();
                    return window && window->objectName() == QLatin1String("printWindow") && window->isVisible();
                },
                [&] { closeBy(person, how, 1); });
    // Alt+F4 goes to the print window, which has the focus: the job is
    // cancelled, and a cancelled job leaves no file and needs no word. On a
    // busy machine the twelve pages may all be printed before the close
    // arrives, or the close may reach the main window, whose quit question
    // then comes once the job is over: each box is answered as a user would.
    if (how == QLatin1String("window"))
        person.then([&] {
                        if (QMessageBox *box = shownBox(QStringLiteral("已打印到文件"))) {
                            told = box->text();
                            press(box, QStringLiteral("确定"));
                            return false;
                        }
                        if (QMessageBox *box = shownBox(QStringLiteral("未保存的文档"))) {
                            press(box, QStringLiteral("取消"));
                            return false;
                        }
                        return !QApplication::activeModalWidget();
                    },
                    [] {});
    else
        person.then([&] {
                    if (!shownBox(QStringLiteral("已打印到文件")))
                        return false;
                    if (!boxShown.isValid())
                        boxShown.start();
                    return boxShown.elapsed() > 400;
                },
                [&] {
                    QMessageBox *box = shownBox(QStringLiteral("已打印到文件"));
                    told = box->text();
                    press(box, QStringLiteral("确定"));
                });
    QVERIFY(m_x.key(QStringLiteral("ctrl+p")));
    QTRY_VERIFY_WITH_TIMEOUT(person.stepsLeft() == 0, 120000 * QuilloTest::kSanitizerSlowdown);
    KyModal::setUnattended(true);
    if (how == QLatin1String("window") && told.isEmpty()) {
        QVERIFY(!QFile::exists(out));
    } else {
        QCOMPARE(told, QStringLiteral("已打印到文件 %1（共 12 页）").arg(out));
        QCOMPARE(OutsideTools::pageCount(out), 12);
    }
    QTest::qWait(500);
    QVERIFY(m_window->isVisible());
    QVERIFY(tabCount() >= 1);
    saveNoteTabAndReadBack(notePath);
}

// The window closed while files are merged: the quit waits for the merged
// document, the question counts it, and "保存并退出" asks for its name in
// the save dialog; the note's tab is saved too, and the merged file holds
// every page.
void TestQmlCloseWorkRealX::quitWhileMergingOffersTheMergedDocument()
{
    const QString notePath = openNoteTab();
    QVERIFY(!notePath.isEmpty());
    QStringList parts;
    for (int i = 0; i < 4; ++i) {
        parts << m_dir.filePath(QStringLiteral("part%1.pdf").arg(i));
        QVERIFY(QuilloTest::makePdf(parts.last(), 1500));
    }
    const QString target = m_dir.filePath(QStringLiteral("merged by me.pdf"));

    QQuickItem *merge = openMergeTab(parts);
    QVERIFY(merge);
    QTest::qWait(300);

    // The dialogs run for real from here on.
    KyModal::setUnattended(false);
    DesktopPerson person(m_x);
    QString question;
    QObject *timer = m_window->findChild<QObject *>(QStringLiteral("mergeTimer"));
    QVERIFY(timer);
    // The window answers while the files are merged: the watch reads its
    // longest stretch until the merge is written.
    EventLoopWatch watch;
    qint64 longestWhileMerging = -1;
    QString verdict;
    person.then([&] { return timer->property("running").toBool(); },
                [&] {
                    longestWhileMerging = watch.longestMs();
                    verdict = watch.verdict();
                    person.key(QStringLiteral("alt+F4"));
                });
    person.then([&] { return shownBox(QStringLiteral("未保存的文档")) != nullptr; },
                [&] {
                    QMessageBox *box = shownBox(QStringLiteral("未保存的文档"));
                    question = box->text();
                    press(box, QStringLiteral("保存并退出"));
                });
    person.then([&] { return qobject_cast<QFileDialog *>(QApplication::activeModalWidget()) != nullptr; },
                [&] {
                    auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                    QVERIFY(DialogTyping::typeFileName(dialog, target));
                });
    QElapsedTimer merging;
    merging.start();
    watch.restart();
    QVERIFY(m_x.click(onScreen(centre(merge))));
    QTRY_VERIFY_WITH_TIMEOUT(person.stepsLeft() == 0, 60000 * QuilloTest::kSanitizerSlowdown);
    qInfo() << "merged in about" << merging.elapsed() << "ms; the longest stretch meanwhile:" << verdict;
    QVERIFY2(longestWhileMerging >= 0 && longestWhileMerging <= EventLoopWatch::kLongestStretchMs, qPrintable(verdict));
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), 30000);
    QCOMPARE(question, QStringLiteral("您有 2 个未保存的文档。"));

    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(target, &report), qPrintable(report));
    QCOMPARE(OutsideTools::pageCount(target), 6000);
    const QStringList notes = NoteFixtures::savedNoteTexts(notePath);
    QVERIFY2(notes.contains(QStringLiteral("kept note %1").arg(m_row)), qPrintable(notes.join('\n')));
}

// A blank document made with 文件 › 创建 › 空白页面 has no file of the
// user's: "保存并退出" asks for its name; the dialog cancelled keeps the
// program and the document, and the next quit saves it where the user says.
void TestQmlCloseWorkRealX::quitAsksForTheNameOfACreatedDocument()
{
    QVERIFY(MenuClicking::clickSubEntry(m_window, QStringLiteral("文件"), QStringLiteral("创建"),
                                        QStringLiteral("空白页面")));
    KyDocument *doc = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(tabCount() == 1
                                 && (doc = KyMupdfManager::instance()->getDocWithFileUrl(QUrl(tabFile(0))))
                                 && doc->isOpened(),
                             10000);
    QTest::qWait(300);
    const QString target = m_dir.filePath(QStringLiteral("my blank page.pdf"));

    KyModal::setUnattended(false);
    for (const bool cancel : { true, false }) {
        DesktopPerson person(m_x);
        QString question;
        person.then([&] { return QGuiApplication::focusWindow() == m_window; },
                    [&] { person.key(QStringLiteral("alt+F4")); });
        person.then([&] { return shownBox(QStringLiteral("未保存的文档")) != nullptr; },
                    [&] {
                        QMessageBox *box = shownBox(QStringLiteral("未保存的文档"));
                        question = box->text();
                        press(box, QStringLiteral("保存并退出"));
                    });
        person.then([&] { return qobject_cast<QFileDialog *>(QApplication::activeModalWidget()) != nullptr; },
                    [&] {
                        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                        if (cancel)
                            QTest::keyClick(dialog, Qt::Key_Escape);
                        else
                            QVERIFY(DialogTyping::typeFileName(dialog, target));
                    });
        QTRY_VERIFY_WITH_TIMEOUT(person.stepsLeft() == 0, 30000);
        QCOMPARE(question, QStringLiteral("您有 1 个未保存的文档。"));
        if (cancel) {
            // No name, no quit: the window and the document stay as they were.
            QTest::qWait(500);
            QVERIFY(m_window->isVisible());
            QCOMPARE(tabCount(), 1);
            QVERIFY(doc->haveSignData());
            QVERIFY(!QFile::exists(target));
        }
    }
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), 30000);
    KyModal::setUnattended(true);
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(target, &report), qPrintable(report));
    QCOMPARE(OutsideTools::pageCount(target), 1);
}

QUILLO_REALX_TEST_MAIN(TestQmlCloseWorkRealX)

#include "tst_qmlcloseworkrealx.moc"
