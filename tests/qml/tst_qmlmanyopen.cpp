#include "quillotest.h"

#include "eventloopwatch.h"
#include "kydocument.h"
#include "kydocumentpreload.h"
#include "kymupdfmanager.h"
#include "kystartup.h"
#include "mainwindowharness.h"
#include "mainwindowtab.h"
#include "modalrecorder.h"
#include "pdffixtures.h"
#include "quickitems.h"
#include "sanitizerwaits.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJSValue>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {
// Far longer than twenty files take to open on a loaded machine: a wait that
// ends here has hung.
constexpr int kOpenLimitMs = 240000 * QuilloTest::kSanitizerSlowdown;
constexpr int kFiles = 20;
constexpr int kPages = 300;
} // namespace

// Many files named at once, as a file manager hands a selection to the
// program, opened in the real main window through the command line's path:
// every tab shows at once, each fills when its file is read, and the user's
// clicks and keys are handled all the while.
class ManyOpenTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void twentyFilesLeaveTheWindowFree();
    void aTabClosedWhileItsFileIsReadStaysClosed();
    void aPasswordIsAskedOnceTheOthersAreOpen();

private:
    QQuickWindow *window() const { return m_window; }
    QObject *tabModel() const { return m_window->findChild<QObject *>("tabModel"); }
    int tabCount() const { return tabModel()->property("count").toInt(); }
    QJSValue tab(int index) const;
    int loadingTabs() const;
    void click(const QString &name);
    // A copy of the book at a new path in the test's folder.
    QString copyOfBook(const QString &name);

    QTemporaryDir m_dir;
    QString m_book;
    MainWindowHarness *m_harness = nullptr;
    QQuickWindow *m_window = nullptr;
};

void ManyOpenTest::initTestCase()
{
    // Twenty files' worth of the program's debug lines would bury what a
    // failure says.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    QVERIFY(m_dir.isValid());
    // A manual of a few megabytes, as users open them: running text, a
    // picture on every page, a nested page tree, an outline and notes.
    m_book = m_dir.filePath(QStringLiteral("book.pdf"));
    QCOMPARE(QuilloTest::run(QStringLiteral("/usr/bin/python3"),
                             { QStringLiteral(QUILLO_TEST_DIR "/common/make_book_pdf.py"), m_book,
                               QString::number(kPages) },
                             nullptr, nullptr, 600000),
             0);
    QVERIFY(QFileInfo(m_book).size() > 2 * 1000 * 1000);
    m_harness = new MainWindowHarness;
    QVERIFY(m_harness->loadMainWindow(KyMupdfManager::instance()));
    m_window = qobject_cast<QQuickWindow *>(m_harness->engine()->rootObjects().constLast());
    QVERIFY(m_window);
    m_window->resize(1366, 768);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window, QuilloTest::kPatientWaitMs));
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window, QuilloTest::kPatientWaitMs));
}

void ManyOpenTest::cleanup()
{
    m_window->setProperty("queuedOpens", QVariantList());
    QMetaObject::invokeMethod(tabModel(), "clear");
    QMetaObject::invokeMethod(m_window, "updateSelection", Q_ARG(QVariant, 0));
    m_window->setProperty("pwdFiles", QVariantList());
    KyMupdfManager::instance()->closeAllDocuments();
    KyDocumentPreload::drop();
    QTest::qWait(50);
}

void ManyOpenTest::cleanupTestCase()
{
    delete m_harness;
}

QJSValue ManyOpenTest::tab(int index) const
{
    QJSValue entry;
    QMetaObject::invokeMethod(tabModel(), "get", Q_RETURN_ARG(QJSValue, entry), Q_ARG(int, index));
    return entry;
}

int ManyOpenTest::loadingTabs() const
{
    int loading = 0;
    for (int i = 0; i < tabCount(); ++i)
        loading += tab(i).property("loading").toBool() ? 1 : 0;
    return loading;
}

void ManyOpenTest::click(const QString &name)
{
    QQuickItem *item = QuickItems::find(m_window->contentItem(), name);
    QVERIFY2(item, qPrintable(name));
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre);
}

QString ManyOpenTest::copyOfBook(const QString &name)
{
    const QString path = m_dir.filePath(name);
    QFile::remove(path);
    return QFile::copy(m_book, path) ? path : QString();
}

// Twenty files of a few megabytes named on the command line: the open returns
// at once with a tab for each, no nested event loop holds the user's input
// back, the window handles its events without a stretch over 0.2 s, a click
// on the home button made while the files load is handled at once and kept,
// and in the end every tab has its document with all its pages.
void ManyOpenTest::twentyFilesLeaveTheWindowFree()
{
    QStringList arguments{ QCoreApplication::applicationFilePath() };
    for (int i = 0; i < kFiles; ++i) {
        const QString path = copyOfBook(QStringLiteral("manual %1.pdf").arg(i + 1));
        QVERIFY(!path.isEmpty());
        arguments << path;
    }

    EventLoopWatch watch;
    QElapsedTimer clock;
    clock.start();
    // As start-up does: the first file is read while the window is made, and
    // every file is announced to the window.
    KyDocumentPreload::start(arguments.at(1));
    KyStartup::announceFiles(arguments);
    const qint64 announcedMs = clock.elapsed();
    // What the open held the window's thread for, less its waits for a processor.
    const qint64 announceHeldMs = watch.currentMs();

    // The user goes home at once, while the files are read: the click is
    // handled at once, and what the window does for the files from then on
    // never holds it.
    const int nestedBeforeClick = watch.deepestNesting();
    const int loadingAtClick = loadingTabs();
    click(QStringLiteral("homeButton"));
    QCOMPARE(window()->property("currentPage").toInt(), 0);
    watch.restart();
    watch.setPhase(QStringLiteral("the reads"));
    QList<KyDocument *> documents;
    const bool ready = QTest::qWaitFor(
        [&] {
            if (tabCount() != kFiles || loadingTabs() > 0)
                return false;
            documents.clear();
            for (int i = 1; i <= kFiles; ++i) {
                KyDocument *doc = KyMupdfManager::instance()->getDocWithFileUrl(QUrl::fromLocalFile(arguments.at(i)));
                if (!doc || !doc->isOpened() || doc->surveyPending())
                    return false;
                documents << doc;
            }
            return true;
        },
        kOpenLimitMs);
    const qint64 readyMs = clock.elapsed();
    EventLoopWatch::settle();
    qInfo("the open returned after %lld ms, holding the window %lld ms; %d of %d tabs loading at the click; all "
          "ready after %lld ms; after the click: %s; nested event loops %d",
          announcedMs, announceHeldMs, loadingAtClick, kFiles, readyMs, qPrintable(watch.verdict()),
          qMax(nestedBeforeClick, watch.deepestNesting()));
    QVERIFY(ready);

    QVERIFY2(announceHeldMs <= EventLoopWatch::kLongestStretchMs,
             qPrintable(QStringLiteral("the open held the window %1 ms").arg(announceHeldMs)));
    QVERIFY(loadingAtClick > 0);
    QCOMPARE(nestedBeforeClick, 0);
    QCOMPARE(watch.deepestNesting(), 0);
    QVERIFY2(watch.keptFree(), qPrintable(watch.verdict()));
    // The files opened behind the home page left it shown.
    QCOMPARE(window()->property("currentPage").toInt(), 0);
    for (int i = 0; i < kFiles; ++i) {
        QCOMPARE(tab(i).property("wtitle").toString(), QStringLiteral("manual %1.pdf").arg(i + 1));
        QCOMPARE(documents.at(i)->getPageCount(), kPages);
    }
    // The previous tab of the home page is the last one, with its reader.
    QTest::keyClick(m_window, Qt::Key_PageUp, Qt::ControlModifier);
    QTRY_COMPARE(window()->property("currentPage").toInt(), kFiles);
    QVERIFY(!QuickItems::find(m_window->contentItem(), QStringLiteral("tabLoading")));
    QTRY_VERIFY(QuickItems::find(m_window->contentItem(), QStringLiteral("pageFlickable")));
}

// Closing a tab whose file is still being read gives the read up: the tab
// does not come back when the file has been read, the document is gone, and
// the same file opens again afterwards.
void ManyOpenTest::aTabClosedWhileItsFileIsReadStaysClosed()
{
    const QString path = copyOfBook(QStringLiteral("closed early.pdf"));
    QVERIFY(!path.isEmpty());
    const QString url = QUrl::fromLocalFile(path).toString();
    QVERIFY(QMetaObject::invokeMethod(m_window, "preOpenFile", Q_ARG(QVariant, QVariant(QStringList{ path }))));
    QCOMPARE(tabCount(), 1);
    QVERIFY(tab(0).property("loading").toBool());
    QVERIFY(QuickItems::find(m_window->contentItem(), QStringLiteral("tabLoading")));

    QSignalSpy finished(KyMupdfManager::instance(), &KyMupdfManager::openFinished);
    QVERIFY(QMetaObject::invokeMethod(m_window, "closeFile", Q_ARG(QVariant, 0), Q_ARG(QVariant, url)));
    QCOMPARE(tabCount(), 0);
    QVERIFY(!KyMupdfManager::instance()->getDocWithFileUrl(QUrl::fromLocalFile(path)));
    // Long enough for the file to be read; nothing arrives for it.
    QTest::qWait(1500 * QuilloTest::kSanitizerSlowdown);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(tabCount(), 0);

    KyDocument *doc = MainWindowTab::open(m_window, path);
    QVERIFY(doc);
    QTRY_VERIFY_WITH_TIMEOUT(doc->isOpened() && loadingTabs() == 0, kOpenLimitMs);
    QCOMPARE(tabCount(), 1);
    QCOMPARE(doc->getPageCount(), kPages);
}

// A protected file among plain ones: the plain ones open in their tabs, the
// protected one's tab goes and its password is asked; once given, its tab
// comes back with its document.
void ManyOpenTest::aPasswordIsAskedOnceTheOthersAreOpen()
{
    const QString first = copyOfBook(QStringLiteral("plain 1.pdf"));
    const QString second = copyOfBook(QStringLiteral("plain 2.pdf"));
    const QString locked = m_dir.filePath(QStringLiteral("locked.pdf"));
    QFile::remove(locked);
    QVERIFY(PdfFixtures::encrypt(m_book, locked, QStringLiteral("user"), QStringLiteral("owner"), 256));
    ModalRecorder boxes;
    QVERIFY(QMetaObject::invokeMethod(m_window, "preOpenFile",
                                      Q_ARG(QVariant, QVariant(QStringList{ first, locked, second }))));

    QObject *dialog = m_window->findChild<QObject *>(QStringLiteral("pwdDialog"));
    QVERIFY(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->property("opened").toBool(), kOpenLimitMs);
    QCOMPARE(dialog->property("csSubTitle").toString(), QStringLiteral("locked"));
    QTRY_VERIFY_WITH_TIMEOUT(loadingTabs() == 0, kOpenLimitMs);
    QCOMPARE(tabCount(), 2);

    dialog->setProperty("text", QStringLiteral("user"));
    QVERIFY(QMetaObject::invokeMethod(dialog, "confirm"));
    QTRY_VERIFY_WITH_TIMEOUT(tabCount() == 3 && loadingTabs() == 0, kOpenLimitMs);
    QCOMPARE(tab(2).property("wtitle").toString(), QStringLiteral("locked.pdf"));
    QCOMPARE(tab(2).property("havePWD").toBool(), true);
    KyDocument *doc = KyMupdfManager::instance()->getDocWithFileUrl(QUrl::fromLocalFile(locked));
    QVERIFY(doc && doc->isOpened());
    QCOMPARE(doc->getPageCount(), kPages);
    QCOMPARE(boxes.texts(), QStringList());
    QTest::qWait(50);
    QVERIFY(!dialog->property("opened").toBool());
}

QUILLO_TEST_MAIN(ManyOpenTest)
#include "tst_qmlmanyopen.moc"
