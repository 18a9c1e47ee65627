#include "quillotest.h"

#include "kydocument.h"
#include "kyfilehelper.h"
#include "mergeflowsfixture.h"
#include "notethreads.h"
#include "outsidetools.h"
#include "quickitems.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

// Pages with notes brought into another document in the real main window, as
// a user does it: "文件" > "创建" > "从文件创建PDF..." and "合并", or "文件" >
// "插入页面" > "从文件...", through the file dialog typed into, then Ctrl+S.
// The note's replies and pop-ups come along, linked to the copied note (read
// back by pikepdf), and the tab's comment panel lists the replies.
class QmlMergeNotesTest : public MergeFlowsFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void mergedPageKeepsTheReplies();
    void insertedPageKeepsTheReplies();

private:
    // Opens the tab's comment panel; the replies it lists under its one
    // note, or a text saying what it shows instead.
    QStringList repliesInThePanel();
    // The note thread of the fixture's page 1 as NoteThreads::describe reads it
    // on page `page` of a file of `pages` pages.
    static QStringList expectedThreads(int page, int pages);

    QTemporaryDir m_dir;
    QString m_threads;
    QString m_other;
};

void QmlMergeNotesTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_threads = m_dir.filePath(QStringLiteral("threads.pdf"));
    m_other = m_dir.filePath(QStringLiteral("other.pdf"));
    QVERIFY(NoteThreads::writeThreadPdf(m_threads));
    QVERIFY(OutsideTools::makeLabelledPdf(m_other, { "X1" }));
    startMainWindow(QSize(1300, 850));
}

void QmlMergeNotesTest::cleanup()
{
    closeAllTabs();
}

void QmlMergeNotesTest::cleanupTestCase()
{
    stopMainWindow();
}

QStringList QmlMergeNotesTest::expectedThreads(int page, int pages)
{
    const QString p = QStringLiteral("p%1 ").arg(page);
    return { p + "Text reply to the reply > first reply",
             p + "Text note +popup",
             p + "Popup of note",
             p + "Text first reply > note +popup",
             p + "Popup of first reply",
             p + "Text second reply > note +popup",
             p + "Popup of second reply",
             QStringLiteral("objects: %1 pages, 7 annotations").arg(pages) };
}

QStringList QmlMergeNotesTest::repliesInThePanel()
{
    QQuickItem *button = nullptr;
    if (!QTest::qWaitFor([&] { return (button = visibleItem(QStringLiteral("annotBtn"))); }, 5000))
        return { QStringLiteral("no comment button") };
    click(button);
    QQuickItem *list = nullptr;
    if (!QTest::qWaitFor([&] { return (list = visibleItem(QStringLiteral("annotListView"))); }, 5000))
        return { QStringLiteral("no comment panel") };
    QQuickItem *count = nullptr;
    const bool counted = QTest::qWaitFor([&] {
        count = visibleItem(QStringLiteral("annotCount"));
        return count && count->property("text").toString() == QStringLiteral("共 1 个注释");
    }, 5000);
    if (!counted)
        return { count ? count->property("text").toString() : QStringLiteral("no count") };
    // Both replies, or what is listed after the wait.
    QStringList replies;
    const bool listed = QTest::qWaitFor([&] {
        replies.clear();
        QList<QQuickItem *> items;
        QuickItems::collect(list, &items);
        for (QQuickItem *item : items) {
            if (item->objectName() == QStringLiteral("annotReply") && item->isVisible()) {
                const auto *data = item->property("modelData").value<QObject *>();
                replies << (data ? data->property("content").toString() : QStringLiteral("?"));
            }
        }
        return replies.size() >= 2;
    }, 5000);
    Q_UNUSED(listed)
    replies.sort();
    return replies;
}

void QmlMergeNotesTest::mergedPageKeepsTheReplies()
{
    QVERIFY(mergeFiles({ m_threads, m_other }));

    QCOMPARE(repliesInThePanel(), QStringList({ "first reply", "second reply" }));

    const QString saved = m_dir.filePath(QStringLiteral("merged.pdf"));
    saveWithCtrlS(saved);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(saved), 10000);
    QTRY_COMPARE(KyFileHelper::instance()->getLocalPath(tabFile(0)), saved);
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(saved, &report), qPrintable(report));
    QCOMPARE(OutsideTools::pageCount(saved), 3);
    QCOMPARE(OutsideTools::pageText(saved, 1), QStringLiteral("N1"));
    // The stray reply of page 2 answers a note of another page: it stays out
    // rather than bring that page along a second time.
    QCOMPARE(NoteThreads::describe(saved), expectedThreads(0, 3));
}

void QmlMergeNotesTest::insertedPageKeepsTheReplies()
{
    const QString target = m_dir.filePath(QStringLiteral("target.pdf"));
    QFile::remove(target);
    QVERIFY(QFile::copy(m_other, target));
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(open(target));

    QVERIFY(insertPagesFrom(m_threads));
    QTRY_COMPARE_WITH_TIMEOUT(m_doc->getPageCount(), 3, 10000);
    QTest::qWait(300);

    QCOMPARE(repliesInThePanel(), QStringList({ "first reply", "second reply" }));

    // The insertion wrote the file already; the user saves all the same.
    saveWithCtrlS();
    QTest::qWait(500);
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(target, &report), qPrintable(report));
    QCOMPARE(OutsideTools::pageCount(target), 3);
    QCOMPARE(OutsideTools::pageText(target, 2), QStringLiteral("N1"));
    QCOMPARE(NoteThreads::describe(target), expectedThreads(1, 3));
}

QUILLO_TEST_MAIN(QmlMergeNotesTest)
#include "tst_qmlmergenotes.moc"
