#include "quillotest.h"

#include "closeworkfixture.h"
#include "desktopperson.h"
#include "eventloopwatch.h"
#include "kydocument.h"
#include "kyheaderfootersetmodel.h"
#include "kymodal.h"
#include "kymupdfmanager.h"
#include "menuclicking.h"
#include "notefixtures.h"
#include "outsidetools.h"
#include "quickitems.h"
#include "realxserver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

using namespace CloseWork;

// Closing a tab or the window while the pages of a long document are given a
// header and footer, or while a compressed copy of a changed document is
// written: the close waits for the work, the work's own box comes first, then
// the question about the changes, one box at a time. The program lives on,
// another tab keeps its unsaved note (saved and read back with pikepdf), and
// the files written are sound (qpdf).
class TestQmlCloseStampingRealX : public CloseWorkFixture
{
    Q_OBJECT

public:
    explicit TestQmlCloseStampingRealX(const RealXServer &x) : CloseWorkFixture(x) {}

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void closedWhileHeaderAndFooterAreStamped_data();
    void closedWhileHeaderAndFooterAreStamped();
    void quitWhileAHeaderIsReplacedWaitsForItsWindow();
    void tabClosedWhileCompressing_data();
    void tabClosedWhileCompressing();

private:
    static constexpr int kLongPages = QuilloTest::longWorkPages(3000);
    // A long document made by qpdf (the three-page sample over and over),
    // opened in a new tab; its document, or null.
    KyDocument *openLongDocument(const QString &path)
    {
        KyDocument *doc = openLongSample(path, kLongPages / 3);
        return doc && doc->getPageCount() == kLongPages ? doc : nullptr;
    }
    // The header/footer window when it shows, or null.
    static QQuickWindow *headerFooterWindow() { return decorationWindow(QStringLiteral("header/footer")); }
};

void TestQmlCloseStampingRealX::initTestCase()
{
    startWindow();
}

void TestQmlCloseStampingRealX::init()
{
    startRow();
}

void TestQmlCloseStampingRealX::cleanup()
{
    // A header/footer window a failed row left open is modal.
    closeLeftWindows();
    QTRY_VERIFY_WITH_TIMEOUT(!KyMupdfManager::instance()->compressing(), 120000 * QuilloTest::kSanitizerSlowdown);
    closeAllTabs();
}

void TestQmlCloseStampingRealX::cleanupTestCase()
{
    stopMainWindow();
}

void TestQmlCloseStampingRealX::closedWhileHeaderAndFooterAreStamped_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Alt+F4") << QStringLiteral("window");
    QTest::newRow("Alt+F4 just after the click") << QStringLiteral("window at once");
    QTest::newRow("the tab's close button") << QStringLiteral("button");
}

// A header and footer confirmed on a long document through its
// window (编辑 › 页眉页脚...), and the window or the document's tab closed
// while the pages are stamped: no question comes while the stamping runs;
// once it is over, the question counts the stamped document. The quit is
// cancelled, and the stamped document is then saved with the header on every
// page; the tab's question is answered "不保存", and the file stays as it was.
void TestQmlCloseStampingRealX::closedWhileHeaderAndFooterAreStamped()
{
    QFETCH(QString, how);
    const QString notePath = openNoteTab();
    QVERIFY(!notePath.isEmpty());
    const QString longPath = m_dir.filePath(QStringLiteral("stamped%1.pdf").arg(m_row));
    QPointer<KyDocument> doc = openLongDocument(longPath);
    QVERIFY(doc);
    const QByteArray before = fileBytes(longPath);
    const QString text = QStringLiteral("QUILLOHEAD%1").arg(m_row);
    QQuickWindow *window = typeDecoration(QStringLiteral("header/footer"), doc, text);
    QVERIFY(window);
    QQuickItem *ok = QuickItems::find(window->contentItem(), "okButton");
    QVERIFY(ok);

    KyModal::setUnattended(false);
    DesktopPerson person(m_x);
    bool closedWhileStamping = false;
    // The window's close needs the main window to have the focus back.
    const bool atOnce = how == QLatin1String("window at once");
    if (atOnce)
        how = QStringLiteral("window");
    if (atOnce) {
        person.then([&] { return doc && doc->isDecorating(); }, [&] { closedWhileStamping = true; });
    } else {
        person.then([&] {
                        return doc && doc->isDecorating()
                               && (how != QLatin1String("window") || QGuiApplication::focusWindow() == m_window);
                    },
                    [&] {
                        closedWhileStamping = doc && doc->isDecorating();
                        closeBy(person, how, 1);
                    });
    }
    // Every box, with whether the stamping was still running when it showed.
    QStringList asked;
    QStringList askedWhileStamping;
    int mostAtOnce = 0;
    const QString answer = how == QLatin1String("window") ? QStringLiteral("取消") : QStringLiteral("不保存");
    person.then([] { return shownBox() != nullptr; },
                [&] {
                    QMessageBox *box = shownBox();
                    mostAtOnce = qMax(mostAtOnce, boxesShown());
                    asked << box->text() + box->informativeText();
                    if (doc && doc->isDecorating())
                        askedWhileStamping << box->text();
                    press(box, answer);
                });
    EventLoopWatch watch;
    watch.setPhase(QStringLiteral("the stamping and the close"));
    if (atOnce) {
        // The keys follow the click as a hand does, whatever the program is doing.
        const QPoint at = window->mapToGlobal(centre(ok));
        person.xdotool({ QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                         QStringLiteral("click"), QStringLiteral("1"), QStringLiteral("sleep"),
                         QStringLiteral("0.05"), QStringLiteral("key"), QStringLiteral("alt+F4") });
    } else {
        QVERIFY(m_x.click(window->mapToGlobal(centre(ok))));
    }
    QTRY_VERIFY_WITH_TIMEOUT(person.stepsLeft() == 0, 120000 * QuilloTest::kSanitizerSlowdown);
    QTRY_VERIFY_WITH_TIMEOUT(!doc || !doc->isDecorating(), 60000 * QuilloTest::kSanitizerSlowdown);
    EventLoopWatch::settle();
    KyModal::setUnattended(true);
    qInfo() << "header/footer closed by" << how << "while stamping:" << closedWhileStamping << "; asked:" << asked
            << ";" << watch.verdict();
    QVERIFY2(closedWhileStamping, "the stamping was over before the close came");
    QVERIFY2(askedWhileStamping.isEmpty(), qPrintable(QStringLiteral("asked over the running stamping: ")
                                                          + askedWhileStamping.join(QStringLiteral(" | "))));
    QCOMPARE(asked.size(), 1);
    QCOMPARE(mostAtOnce, 1);

    if (how == QLatin1String("window")) {
        // The quit question counts the stamped document with the note's.
        QVERIFY2(asked.first().startsWith(QStringLiteral("您有 2 个未保存的文档。")), qPrintable(asked.first()));
        QTest::qWait(500);
        QVERIFY(m_window->isVisible());
        QCOMPARE(tabCount(), 2);
        // Stamped to the end: saved, every page holds the header.
        saveTab(longPath);
        QCOMPARE(OutsideTools::pageCount(longPath), kLongPages);
        QCOMPARE(pagesShowing(longPath, text), kLongPages);
    } else {
        QVERIFY2(asked.first().contains(QStringLiteral("文档已修改")), qPrintable(asked.first()));
        QTRY_COMPARE_WITH_TIMEOUT(tabCount(), 1, 15000);
        // Not saved: the file is as it was.
        QCOMPARE(fileBytes(longPath), before);
    }
    saveNoteTabAndReadBack(notePath);
}

// A header and footer stamped on a long document, then replaced:
// 编辑 › 页眉页脚..., "替换现有的", and Alt+F4 while the old one is cleared
// from the pages, before the header/footer window opens. The quit question
// waits for the window: the new header is typed there and confirmed, and the
// question comes once it is stamped on every page, never over the window or
// the stamping. The quit is cancelled; saved, every page holds the new header
// and none the old.
void TestQmlCloseStampingRealX::quitWhileAHeaderIsReplacedWaitsForItsWindow()
{
    const QString notePath = openNoteTab();
    QVERIFY(!notePath.isEmpty());
    const QString longPath = m_dir.filePath(QStringLiteral("replaced%1.pdf").arg(m_row));
    QPointer<KyDocument> doc = openLongDocument(longPath);
    QVERIFY(doc);
    const QString oldText = QStringLiteral("OLDHEAD%1").arg(m_row);
    QQuickWindow *first = typeDecoration(QStringLiteral("header/footer"), doc, oldText);
    QVERIFY(first);
    QQuickItem *ok = QuickItems::find(first->contentItem(), "okButton");
    QVERIFY(ok);
    QVERIFY(m_x.click(first->mapToGlobal(centre(ok))));
    QTRY_VERIFY_WITH_TIMEOUT(!doc->isDecorating() && !doc->decorationEditOpen() && !headerFooterWindow(),
                             60000 * QuilloTest::kSanitizerSlowdown);
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window, QuilloTest::kPatientWaitMs));
    QTest::qWait(300);

    KyModal::setUnattended(false);
    const QString newText = QStringLiteral("NEWHEAD%1").arg(m_row);
    DesktopPerson person(m_x);
    bool closedWhileClearing = false;
    person.then([] { return shownBox() && shownBox()->text().contains(QStringLiteral("替换")); },
                [] { press(shownBox(), QStringLiteral("替换现有的")); });
    person.then([&] {
                    return doc && doc->isDecorating() && !headerFooterWindow() && !shownBox()
                           && QGuiApplication::focusWindow() == m_window;
                },
                [&] {
                    closedWhileClearing = doc && doc->isDecorating() && !headerFooterWindow();
                    closeBy(person, QStringLiteral("window"), 1);
                });
    // The new header typed into its window as it comes, and confirmed. The
    // window manager may still be placing the new window when the first click
    // comes: a person seeing no caret clicks again.
    QElapsedTimer sinceClick;
    person.then([&] {
                    QQuickWindow *window = headerFooterWindow();
                    QQuickItem *field = window ? QuickItems::find(window->contentItem(), "leftHeaderField") : nullptr;
                    if (!field || QGuiApplication::focusWindow() != window)
                        return false;
                    if (field->hasActiveFocus())
                        return true;
                    if (!sinceClick.isValid() || sinceClick.elapsed() > 1500) {
                        person.click(window->mapToGlobal(centre(field)));
                        sinceClick.start();
                    }
                    return false;
                },
                [&] { person.xdotool({ QStringLiteral("type"), newText }); });
    person.then([&] { return doc && doc->headerFooterSetModel()->leftHeaderText() == newText; },
                [&] {
                    QQuickWindow *window = headerFooterWindow();
                    QQuickItem *confirm = window ? QuickItems::find(window->contentItem(), "okButton") : nullptr;
                    QVERIFY(confirm);
                    person.click(window->mapToGlobal(centre(confirm)));
                });
    // The quit question, whenever it comes, with what showed then; cancelled.
    DesktopPerson answering(m_x);
    QStringList asked;
    bool windowAtQuestion = false;
    bool stampingAtQuestion = false;
    int mostAtOnce = 0;
    answering.then([] { return shownBox() && shownBox()->text().contains(QStringLiteral("未保存的文档")); },
                   [&] {
                       QMessageBox *box = shownBox();
                       asked << box->text();
                       windowAtQuestion = headerFooterWindow() != nullptr;
                       stampingAtQuestion = doc && doc->isDecorating();
                       mostAtOnce = boxesShown();
                       press(box, QStringLiteral("取消"));
                   });
    QVERIFY(MenuClicking::clickEntry(m_window, QStringLiteral("编辑"), QStringLiteral("页眉页脚...")));
    QTRY_VERIFY_WITH_TIMEOUT(answering.stepsLeft() == 0, 120000 * QuilloTest::kSanitizerSlowdown);
    QVERIFY2(!windowAtQuestion, "the quit question came over the header/footer window");
    QTRY_VERIFY_WITH_TIMEOUT(person.stepsLeft() == 0, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!headerFooterWindow() && doc && !doc->isDecorating(), 60000 * QuilloTest::kSanitizerSlowdown);
    EventLoopWatch::settle();
    KyModal::setUnattended(true);
    qInfo() << "closed while the old header was cleared:" << closedWhileClearing << "; asked:" << asked
            << "with the header/footer window open:" << windowAtQuestion << ", while stamping:" << stampingAtQuestion;
    QVERIFY2(closedWhileClearing, "the old header was cleared before the close came");
    QCOMPARE(asked, QStringList{ QStringLiteral("您有 2 个未保存的文档。") });
    QVERIFY2(!stampingAtQuestion, "the quit question came over the stamping");
    QCOMPARE(mostAtOnce, 1);
    QVERIFY(m_window->isVisible());
    QCOMPARE(tabCount(), 2);

    saveTab(longPath);
    QCOMPARE(OutsideTools::pageCount(longPath), kLongPages);
    QCOMPARE(pagesShowing(longPath, newText), kLongPages);
    QCOMPARE(pagesShowing(longPath, oldText), 0);
    saveNoteTabAndReadBack(notePath);
}

void TestQmlCloseStampingRealX::tabClosedWhileCompressing_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("answer");
    QTest::newRow("Ctrl+W, saved") << QStringLiteral("ctrl+w") << QStringLiteral("保存");
    QTest::newRow("the tab's close button, not saved") << QStringLiteral("button") << QStringLiteral("不保存");
}

// A long document with a note added (unsaved) is compressed (文件 ›
// 另存为缩小大小的PDF) and its tab closed while the copy is written: the tab
// waits for the copy, whose box ("压缩完成") comes first, then the question
// about the note, one box at a time. The copy holds the note and is sound;
// the document's file gets the note when saved and stays as it was when not;
// the other tab keeps its own note.
void TestQmlCloseStampingRealX::tabClosedWhileCompressing()
{
    QFETCH(QString, how);
    QFETCH(QString, answer);
    const QString notePath = openNoteTab();
    QVERIFY(!notePath.isEmpty());
    const QString longPath = m_dir.filePath(QStringLiteral("pictures%1.pdf").arg(m_row));
    const QString smaller = m_dir.filePath(QStringLiteral("smaller %1.pdf").arg(m_row));
    QPointer<KyDocument> doc = openPicturesDocument(longPath);
    QVERIFY(doc);
    const QString longNote = QStringLiteral("compressed note %1").arg(m_row);
    NoteFixtures::addNote(*doc, 0, longNote);
    QVERIFY(doc->haveSignData());
    const QByteArray before = fileBytes(longPath);

    KyModal::setUnattended(false);
    DesktopPerson person(m_x);
    bool compressingAtClose = false;
    nameCompressedCopy(person, doc, smaller, [&] {
        compressingAtClose = true;
        closeBy(person, how, 1);
    });
    QStringList boxes;
    QStringList informative;
    int mostAtOnce = 0;
    answerBoxes(person, answer, &boxes, &informative, &mostAtOnce);
    QVERIFY(MenuClicking::clickEntry(m_window, QStringLiteral("文件"), QStringLiteral("另存为缩小大小的PDF")));
    QTRY_VERIFY_WITH_TIMEOUT(compressingAtClose, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!KyMupdfManager::instance()->compressing(), 120000 * QuilloTest::kSanitizerSlowdown);
    QTRY_VERIFY_WITH_TIMEOUT(person.stepsLeft() == 0, 30000);
    KyModal::setUnattended(true);
    qInfo() << "closed by" << how << "while compressing; the boxes:" << boxes << informative;

    QCOMPARE(boxes.size(), 2);
    QVERIFY2(boxes.first().startsWith(QStringLiteral("压缩完成")), qPrintable(boxes.join('\n')));
    QVERIFY2(informative.last().contains(QStringLiteral("是否保存")), qPrintable(informative.join('\n')));
    QCOMPARE(mostAtOnce, 1);
    QTRY_COMPARE_WITH_TIMEOUT(tabCount(), 1, 15000);
    QVERIFY(m_window->isVisible());

    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(smaller, &report), qPrintable(report));
    QCOMPARE(OutsideTools::pageCount(smaller), OutsideTools::pageCount(longPath));
    QVERIFY(QFileInfo(smaller).size() < QFileInfo(longPath).size());
    QVERIFY2(NoteFixtures::savedNoteTexts(smaller).contains(longNote), "the copy lacks the note");
    if (answer == QStringLiteral("保存")) {
        QVERIFY2(OutsideTools::qpdfCheck(longPath, &report), qPrintable(report));
        const QStringList notes = NoteFixtures::savedNoteTexts(longPath);
        QVERIFY2(notes.contains(longNote), qPrintable(notes.join('\n')));
    } else {
        QCOMPARE(fileBytes(longPath), before);
    }
    saveNoteTabAndReadBack(notePath);
}

QUILLO_REALX_TEST_MAIN(TestQmlCloseStampingRealX)

#include "tst_qmlclosestampingrealx.moc"
