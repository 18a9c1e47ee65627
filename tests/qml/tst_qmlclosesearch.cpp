#include "quillotest.h"

#include "annotdump.h"
#include "dialogtyping.h"
#include "eventloopwatch.h"
#include "kycloseguard.h"
#include "kydocument.h"
#include "kymodal.h"
#include "kysigntype.h"
#include "longdocuments.h"
#include "mainwindowfixture.h"
#include "mainwindowtab.h"
#include "outsidetools.h"
#include "quickitems.h"
#include "realxserver.h"
#include "realxwindow.h"
#include "runfixtures.h"
#include "spacedchinese.h"

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThreadPool>

#include <functional>

// Long actions of the window closed under them, on a desktop: the main window
// on a real X server with its window manager, keys and clicks through that
// server. One tab holds a note not saved yet; another, a long document, runs a
// search of all its pages (Ctrl+F, a word it does not hold, Return) or writes
// its compressed copy (文件 › 另存为缩小大小的PDF); then, while that runs, its
// tab is closed with Ctrl+W or its close button, or the whole window with the
// window manager's Alt+F4. The program lives on, the note's tab keeps its note,
// which is saved (Ctrl+S, or 保存并退出 in the real quit question) and read
// back with pikepdf, and a compressed copy is written whole all the same. The
// window's thread, watched meanwhile, never goes 0.2 s without handling an
// event while a search of every page or a compression runs.
class TestQmlCloseSearch : public MainWindowFixture
{
    Q_OBJECT

public:
    explicit TestQmlCloseSearch(const RealXServer &x) : m_x(x) {}

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void closedWhileItRuns_data();
    void closedWhileItRuns();
    void windowAnswersMeanwhile_data();
    void windowAnswersMeanwhile();
    void chineseBesideDigitsIsFound_data();
    void chineseBesideDigitsIsFound();

private:
    // Shows the window maximised by the window manager and active.
    void showMaximised();
    // Puts a note with the text on page 1 of m_doc through the note tool.
    void addNote(const QString &text);
    // Opens the long document in a tab of its own and waits for its first page.
    KyDocument *openLong(const QString &path);
    // Starts the long action on the document in the current tab.
    // The watch, when given, starts just before the action is confirmed
    // (Return in the search field), or once the file dialog that names the
    // compressed copy is gone.
    void start(const QString &action, KyDocument *doc, const QString &target, EventLoopWatch *watch = nullptr);
    // The tab close button of the tab that shows the file.
    QQuickItem *closeButtonOf(const QString &path) const;
    int tabCount() const;
    QPoint onScreen(const QPoint &windowPoint) const { return m_window->mapToGlobal(windowPoint); }

    const RealXServer &m_x;
    QTemporaryDir m_dir;
    QString m_long;
    int m_serial = 0;
};

void TestQmlCloseSearch::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // The window closed by a row comes back for the next one.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    m_long = m_dir.filePath(QStringLiteral("long.pdf"));
    QVERIFY(RunFixtures::copyOf(QStringLiteral("text-and-pictures.pdf"), [](const QString &made) {
        QTemporaryDir work;
        return work.isValid() && LongDocuments::makeTextAndPictures(made, work.filePath(QStringLiteral("parts")));
    }, m_long));
    startMainWindow();
    showMaximised();
}

void TestQmlCloseSearch::cleanup()
{
    if (m_window && m_window->isVisible())
        closeTabs();
    // A compressed copy's box queued behind the row's close comes and goes
    // before the next row watches for boxes: on a loaded machine it may come
    // only after the row's checks, and the next row would count it as its own.
    bool queuedBoxesShown = false;
    KyCloseGuard::instance()->afterLoops([&queuedBoxesShown] { queuedBoxesShown = true; });
    QTRY_VERIFY(queuedBoxesShown);
}

void TestQmlCloseSearch::cleanupTestCase()
{
    stopMainWindow();
}

void TestQmlCloseSearch::showMaximised()
{
    if (!m_window->isVisible())
        m_window->show();
    QVERIFY(RealXWindow::maximise(m_x, m_window));
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window, QuilloTest::kPatientWaitMs));
}

int TestQmlCloseSearch::tabCount() const
{
    QObject *tabs = m_window->findChild<QObject *>(QStringLiteral("tabModel"));
    return tabs ? tabs->property("count").toInt() : -1;
}

void TestQmlCloseSearch::addNote(const QString &text)
{
    QVERIFY(pickNoteTool(m_x));
    QTest::qWait(500);
    QQuickItem *content = putNote(m_x, onScreen(at(0.3 * 595, 72)));
    QVERIFY(content);
    QVERIFY(writeNoteAndClickAway(m_x, content, text));
    QVERIFY(m_doc->haveSignData());
}

KyDocument *TestQmlCloseSearch::openLong(const QString &path)
{
    KyDocument *doc = MainWindowTab::open(m_window, path);
    if (!doc || !doc->isOpened())
        return nullptr;
    (void)QTest::qWaitFor([this] { return findAll("pageRow0").size() == 1; }, QuilloTest::kPatientWaitMs);
    QTest::qWait(500);
    return doc;
}

QQuickItem *TestQmlCloseSearch::closeButtonOf(const QString &path) const
{
    QList<QQuickItem *> all;
    QuickItems::collect(m_window->contentItem(), &all);
    for (QQuickItem *item : all) {
        if (item->objectName() != QLatin1String("closeIcon") || !item->parentItem())
            continue;
        const QString shown = item->parentItem()->property("filePath").toString();
        if (QUrl(shown).toLocalFile() == path || shown == path)
            return item;
    }
    return nullptr;
}

void TestQmlCloseSearch::start(const QString &action, KyDocument *doc, const QString &target, EventLoopWatch *watch)
{
    if (action == QLatin1String("search")) {
        QVERIFY(m_x.key(QStringLiteral("ctrl+f")));
        QPointer<QQuickItem> field;
        QTRY_VERIFY((field = find("searchField")) && field->hasActiveFocus());
        // A word the document does not hold: every page is searched.
        QVERIFY(m_x.type(QStringLiteral("zzqxj")));
        QTRY_COMPARE(field->property("text").toString(), QStringLiteral("zzqxj"));
        if (watch)
            watch->restart();
        QVERIFY(m_x.key(QStringLiteral("Return")));
        QTRY_VERIFY(doc->isSearching());
        return;
    }
    // 文件 › 另存为缩小大小的PDF, its name typed into the real file dialog.
    QObject *menuBar = m_window->property("menuBar").value<QObject *>();
    QObject *compress = menuBar ? menuBar->findChild<QObject *>(QStringLiteral("compressAction")) : nullptr;
    QVERIFY(menuBar && compress);
    QMetaObject::invokeMethod(menuBar, "refreshStates", Q_ARG(QVariant, true));
    QVERIFY(compress->property("enabled").toBool());
    bool typed = false;
    DialogTyping::onNextModal("QFileDialog", [&](QWidget *dialog) {
        // The watch starts once Qt's own file dialog is gone (taking it down
        // costs it some 0.2 s of its own on a loaded machine), just before
        // the copy is begun.
        if (watch)
            QObject::connect(dialog, &QObject::destroyed, watch, [watch] { watch->restart(); });
        typed = DialogTyping::typeFileName(qobject_cast<QFileDialog *>(dialog), QFileInfo(target).fileName());
    });
    QVERIFY(QMetaObject::invokeMethod(compress, "trigger"));
    QTRY_VERIFY(typed);
    QTRY_VERIFY(doc->isCompressing());
}

void TestQmlCloseSearch::closedWhileItRuns_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("close");
    for (const char *action : {"search", "compression"}) {
        for (const char *close : {"ctrl+w", "close button", "window"})
            QTest::addRow("%s, %s", action, close) << QString::fromLatin1(action) << QString::fromLatin1(close);
    }
}

void TestQmlCloseSearch::closedWhileItRuns()
{
    QFETCH(QString, action);
    QFETCH(QString, close);
    if (!m_window->isVisible())
        showMaximised();
    const QDir folder(m_dir.filePath(QStringLiteral("row%1").arg(++m_serial)));
    QVERIFY(folder.mkpath(QStringLiteral(".")));
    const QString notePath = folder.filePath(QStringLiteral("note.pdf"));
    QVERIFY(QuilloTest::makePdf(notePath, 2));
    const QString longPath = folder.filePath(QStringLiteral("long.pdf"));
    QVERIFY(QFile::copy(m_long, longPath));
    const QString smaller = folder.filePath(QStringLiteral("smaller.pdf"));

    QVERIFY(open(notePath));
    QPointer<KyDocument> noteDoc = m_doc;
    addNote(QStringLiteral("kept note"));
    QPointer<KyDocument> longDoc = openLong(longPath);
    QVERIFY(longDoc);
    QCOMPARE(tabCount(), 2);
    start(action, longDoc, smaller);

    QStringList asked;
    std::function<void()> answer;
    // The action is still running when the close comes.
    QVERIFY(longDoc->isSearching() || longDoc->isCompressing());
    if (close == QLatin1String("ctrl+w")) {
        QVERIFY(m_x.key(QStringLiteral("ctrl+w")));
    } else if (close == QLatin1String("close button")) {
        QQuickItem *button = closeButtonOf(longPath);
        QVERIFY(button && button->parentItem());
        QVERIFY(m_x.move(onScreen(centre(button->parentItem()))));
        QTRY_VERIFY(button->isVisible());
        QVERIFY(m_x.click(onScreen(centre(button))));
    } else {
        // The quit question, answered as a user does; a compressed copy is
        // waited for, and its box, which comes first, read and closed.
        answer = [&answer, &asked, this] {
            DialogTyping::onNextModal("QMessageBox", [&answer, &asked, this](QWidget *dialog) {
                auto *box = qobject_cast<QMessageBox *>(dialog);
                asked << box->text();
                const bool question = box->text().contains(QStringLiteral("未保存的文档"));
                for (QAbstractButton *button : box->buttons()) {
                    if (button->text() == (question ? QStringLiteral("保存并退出") : QStringLiteral("确定")))
                        m_x.click(button->mapToGlobal(button->rect().center()));
                }
                if (!question)
                    answer();
            });
        };
        answer();
        QVERIFY(m_x.key(QStringLiteral("alt+F4")));
    }

    if (close == QLatin1String("window")) {
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), 120000);
        QCOMPARE(asked.size(), action == QLatin1String("compression") ? 2 : 1);
        if (action == QLatin1String("compression"))
            QVERIFY2(asked.first().startsWith(QStringLiteral("压缩完成")), qPrintable(asked.first()));
        QCOMPARE(asked.last(), QStringLiteral("您有 1 个未保存的文档。"));
        QTRY_VERIFY(!noteDoc);
        m_doc = nullptr;
    } else {
        QTRY_COMPARE(tabCount(), 1);
        // The long document goes with its tab, the search with it; a copy
        // being written is written first.
        QTRY_VERIFY_WITH_TIMEOUT(!longDoc, 120000);
        QVERIFY(noteDoc && noteDoc->haveSignData());
        // The note's tab clicked, as a user makes sure of it, then Ctrl+S.
        QQuickItem *noteTab = closeButtonOf(notePath);
        QVERIFY(noteTab && noteTab->parentItem());
        QVERIFY(m_x.click(onScreen(noteTab->parentItem()->mapToScene(QPointF(12, noteTab->parentItem()->height() / 2)).toPoint())));
        QTRY_VERIFY(find("saveBtn"));
        QTest::qWait(300);
        QVERIFY(m_x.key(QStringLiteral("ctrl+s")));
        QTRY_VERIFY_WITH_TIMEOUT(!noteDoc->haveSignData(), 15000);
    }
    const QJsonArray notes = AnnotDump::ofSubtype(AnnotDump::annotations(notePath), QStringLiteral("Text"));
    QCOMPARE(notes.size(), 1);
    QCOMPARE(notes.first().toObject().value("contents").toString(), QStringLiteral("kept note"));

    // The copy is written whole however the window closed, and no temporary
    // file of it stays.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
    QTest::qWait(200);
    QStringList files = folder.entryList(QDir::Files | QDir::Hidden);
    files.sort();
    if (action == QLatin1String("compression")) {
        QCOMPARE(files, QStringList({QStringLiteral("long.pdf"), QStringLiteral("note.pdf"), QStringLiteral("smaller.pdf")}));
        QVERIFY(OutsideTools::qpdfCheck(smaller));
    } else {
        QCOMPARE(files, QStringList({QStringLiteral("long.pdf"), QStringLiteral("note.pdf")}));
    }
}

void TestQmlCloseSearch::windowAnswersMeanwhile_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("real");
    for (const char *action : {"search", "compression"}) {
        QTest::addRow("%s", action) << QString::fromLatin1(action) << false;
        // A real manual when one is named (the benchmark corpus's fullrefman.pdf).
        QTest::addRow("%s, real document", action) << QString::fromLatin1(action) << true;
    }
}

// The longest the window's thread goes without handling an event while the
// action runs to its end, its tab in view.
void TestQmlCloseSearch::windowAnswersMeanwhile()
{
    QFETCH(QString, action);
    QFETCH(bool, real);
    const QString source = real ? qEnvironmentVariable("QUILLO_CLOSESEARCH_DOCUMENT") : m_long;
    if (source.isEmpty())
        QSKIP("QUILLO_CLOSESEARCH_DOCUMENT names no document");
    if (!m_window->isVisible())
        showMaximised();
    const QString path = m_dir.filePath(QStringLiteral("watched-%1-%2.pdf").arg(action).arg(real));
    QVERIFY(QFile::copy(source, path));
    QVERIFY(open(path));
    const QString target = m_dir.filePath(QStringLiteral("watched-small-%1.pdf").arg(real));
    EventLoopWatch watch;
    watch.setPhase(action);
    start(action, m_doc, target, &watch);
    QElapsedTimer running;
    running.start();
    QTRY_VERIFY_WITH_TIMEOUT(!m_doc->isSearching() && !m_doc->isCompressing(), 120000);
    qInfo("%s ran %lld ms beside the window", qPrintable(action), running.elapsed());
    EventLoopWatch::settle();
    if (action == QLatin1String("search"))
        QCOMPARE(m_doc->searchNotice(), QStringLiteral("Quillo 已完成搜索文档。未找到匹配项目。"));
    else if (!real || QFile::exists(target))
        QVERIFY(OutsideTools::qpdfCheck(target));
    qInfo("%s of %d pages: %s", qPrintable(action), m_doc->getPageCount(), qPrintable(watch.verdict()));
    QVERIFY2(watch.keptFree(), qPrintable(watch.verdict()));
}

void TestQmlCloseSearch::chineseBesideDigitsIsFound_data()
{
    QTest::addColumn<QString>("needle");
    QTest::newRow("digits after Chinese") << QStringLiteral("条款29");
    QTest::newRow("a date") << QStringLiteral("2026年12月17日");
    QTest::newRow("Latin before Chinese") << QStringLiteral("PDF合同");
    QTest::newRow("the file's own spaces") << QStringLiteral("签订 PDF 合同");
}

// Chinese beside digits and Latin, in a file whose engine text spaces every
// glyph, typed into the search bar through the X server's keyboard: the bar
// finds it as often as pdftotext writes it, with or without a space between
// the Chinese and the Latin.
void TestQmlCloseSearch::chineseBesideDigitsIsFound()
{
    QFETCH(QString, needle);
    if (!m_window->isVisible())
        showMaximised();
    const QString path = m_dir.filePath(QStringLiteral("contract-%1.pdf").arg(++m_serial));
    QVERIFY(SpacedChinese::write(path));
    QByteArray poppler;
    QCOMPARE(QuilloTest::run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}, &poppler), 0);
    // A space between Chinese and a digit or Latin letter counts for nothing
    // in matching, in the page and in the needle alike.
    const int expected = int(SpacedChinese::unspacedBesideLatin(QString::fromUtf8(poppler))
                                 .count(SpacedChinese::unspacedBesideLatin(needle)));
    QVERIFY(expected > 0);
    QVERIFY(open(path));
    QTest::qWait(300);

    QVERIFY(m_x.key(QStringLiteral("ctrl+f")));
    QPointer<QQuickItem> field;
    QTRY_VERIFY((field = find("searchField")) && field->hasActiveFocus());
    // xdotool types a character no keyboard map holds by mapping it to a spare
    // key first, and the server sometimes drops the first press after a new
    // mapping: each character is typed until it shows, as a user would again.
    for (const QString &character : needle.split(QString(), Qt::SkipEmptyParts)) {
        const QString before = field->property("text").toString();
        bool shown = false;
        for (int attempt = 0; attempt < 6 && !shown; ++attempt) {
            QVERIFY(m_x.type(character));
            shown = QTest::qWaitFor([&] { return field->property("text").toString() == before + character; },
                                    3000 * QuilloTest::kSanitizerSlowdown);
        }
        QVERIFY2(shown, qPrintable(field->property("text").toString()));
    }
    QCOMPARE(field->property("text").toString(), needle);
    QVERIFY(m_x.key(QStringLiteral("Return")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_doc->isSearching() && m_doc->searchedPages() > 0, 20000);
    QCOMPARE(int(m_doc->searchHits().size()), expected);
    QVERIFY2(!m_doc->searchNotice().contains(QStringLiteral("未找到匹配项目")), qPrintable(m_doc->searchNotice()));
    QVERIFY(m_x.key(QStringLiteral("Escape")));
}

QUILLO_REALX_TEST_MAIN(TestQmlCloseSearch)

#include "tst_qmlclosesearch.moc"
