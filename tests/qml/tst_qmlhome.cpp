/*
 * Drives the home page's QML against the recent-files store and checks what its table shows and
 * what it leaves on disk. Each test calls showHome(), which writes two records, one of them
 * starred, and then loads the page, so every test starts from two rows and one card. The tests act
 * through the table's own QML functions and read the result back from its models, the store and
 * the thumbnail cache. cleanup() takes down page and window and deletes both records, which keeps
 * the counts independent between tests.
 */
#include "quillotest.h"

#include "kyfilestoragemanager.h"
#include "kypdfthumbnail.h"
#include "mainwindowharness.h"
#include "modalrecorder.h"
#include "quickitems.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

// The home page on a real recent-files database: the rows and the starred strip,
// thumbnails through the provider, starring, opening and removing.
class TestQmlHome : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void seededRecordsShowRowsAndStarredCards();
    void starredViewAndEmptyState();
    void removingDropsRecordsAndThumbnailsNotFiles();
    void openButtonHandsOnTheSelection();

private:
    QQuickItem *showHome();
    QObject *table() const { return m_home->property("fileTable").value<QObject *>(); }
    int rows() const;
    int starredCards() const;
    // The table's keys, in row order.
    QStringList rowKeys() const;
    // Records are saved by plain path but looked up, compared and deleted by this URL string. In
    // it the # of the first file's name is escaped, as it would otherwise begin a fragment.
    QString key(const QString &path) const { return QUrl::fromLocalFile(path).toString(); }

    QTemporaryDir m_dir;
    QString m_first;
    QString m_second;
    std::unique_ptr<MainWindowHarness> m_harness;
    std::unique_ptr<QQuickWindow> m_window;
    // Owned by the test: the window is only its visual parent, so cleanup() has to delete it.
    QQuickItem *m_home = nullptr;
};

void TestQmlHome::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Qt takes the graphics API only before the first Quick window is created, so this precedes
    // the harness and showHome().
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    m_harness = std::make_unique<MainWindowHarness>();
    m_first = m_dir.filePath("报告 #1.pdf");
    m_second = m_dir.filePath("letter.pdf");
    QVERIFY(QuilloTest::makePdf(m_first, 2));
    QVERIFY(QuilloTest::makePdf(m_second, 1, "0 0 842 595"));
}

void TestQmlHome::cleanup()
{
    // The page goes before the window whose content item it sits in. After a showHome() that
    // failed to load the QML the pointer is null and the delete does nothing.
    delete m_home;
    m_home = nullptr;
    m_window.reset();
    KyFileStorageManager::instance()->deleteFileRecord({ key(m_first), key(m_second) });
}

QQuickItem *TestQmlHome::showHome()
{
    KyFileStorageManager *records = KyFileStorageManager::instance();
    records->saveFileRecord(m_first, "", "", false, false, "", KyFileStorageManager::FileRecordTypeOpenFile);
    QTest::qWait(5); // a later open time puts the second file first
    records->saveFileRecord(m_second, "", "", false, false, "", KyFileStorageManager::FileRecordTypeOpenFile);
    // Stars the first file by updating its record, which has to exist by now. The page is created
    // only afterwards, so it loads with this state.
    records->saveFileRecord(m_first, "", "", false, true, "", KyFileStorageManager::FileRecordTypeUpdateStarredStatus);

    m_window = std::make_unique<QQuickWindow>();
    m_window->resize(1420, 900);
    m_window->show();
    QQmlComponent component(m_harness->engine(), QUrl("qrc:/qml/KyHome.qml"));
    m_home = qobject_cast<QQuickItem *>(component.create());
    if (!m_home) {
        qWarning() << component.errorString();
        return nullptr;
    }
    m_home->setParentItem(m_window->contentItem());
    m_home->setSize(QSizeF(1420, 900));
    return m_home;
}

int TestQmlHome::rows() const
{
    return table()->property("rowModel").value<QObject *>()->property("count").toInt();
}

int TestQmlHome::starredCards() const
{
    return table()->property("starredModel").value<QObject *>()->property("count").toInt();
}

QStringList TestQmlHome::rowKeys() const
{
    // Functions written in QML without type annotations take and return QVariant, so the call has
    // to name that type to match.
    QVariant keys;
    QMetaObject::invokeMethod(table(), "rowKeys", Q_RETURN_ARG(QVariant, keys));
    return keys.toStringList();
}

void TestQmlHome::seededRecordsShowRowsAndStarredCards()
{
    QVERIFY(showHome());
    QCOMPARE(rows(), 2);
    QCOMPARE(starredCards(), 1);
    // Thumbnails of both files land in the disk cache, rendered off the GUI thread.
    const QString folder = KyPdfThumbnail::cacheFolder();
    // Both files need the 52 by 52 picture, while the 120 by 120 one is awaited just for the
    // starred file.
    QTRY_VERIFY(QFile::exists(folder + "/" + KyPdfThumbnail::cacheFileName(m_first, 0, 52, 52)));
    QTRY_VERIFY(QFile::exists(folder + "/" + KyPdfThumbnail::cacheFileName(m_second, 0, 52, 52)));
    QTRY_VERIFY(QFile::exists(folder + "/" + KyPdfThumbnail::cacheFileName(m_first, 0, 120, 120)));

    // Unstarring the row takes the card away.
    QObject *tbl = table();
    // Looked up by key, since the open times put this file below the other one.
    const int firstRow = rowKeys().indexOf(key(m_first));
    QVERIFY(firstRow >= 0);
    QMetaObject::invokeMethod(tbl, "toggleRowStar", Q_ARG(QVariant, firstRow));
    QCOMPARE(starredCards(), 0);
    QVERIFY(!KyFileStorageManager::instance()->fileIsStarred(key(m_first)));
}

void TestQmlHome::starredViewAndEmptyState()
{
    QVERIFY(showHome());
    m_home->setProperty("tabIndex", 1);
    QCOMPARE(rows(), 1);
    QCOMPARE(starredCards(), 0);
    QMetaObject::invokeMethod(table(), "toggleRowStar", Q_ARG(QVariant, 0));
    QCOMPARE(rows(), 0); // the "收藏" view reloads: nothing is starred now
    QQuickItem *empty = QuickItems::find(m_home, "emptyText");
    QVERIFY(empty);
    QVERIFY(empty->isVisible());
    QCOMPARE(empty->property("text").toString(), QStringLiteral("暂无数据"));
}

void TestQmlHome::removingDropsRecordsAndThumbnailsNotFiles()
{
    QVERIFY(showHome());
    const QString folder = KyPdfThumbnail::cacheFolder();
    // Both pictures must exist first; otherwise the empty folder checked at the end could merely
    // mean that they had not been rendered yet.
    QTRY_VERIFY(QFile::exists(folder + "/" + KyPdfThumbnail::cacheFileName(m_first, 0, 52, 52)));
    QTRY_VERIFY(QFile::exists(folder + "/" + KyPdfThumbnail::cacheFileName(m_second, 0, 52, 52)));

    QObject *tbl = table();
    QMetaObject::invokeMethod(tbl, "toggleAll");
    QCOMPARE(tbl->property("indexArray").toList().size(), 2);
    QVERIFY(tbl->property("allSelected").toBool());

    ModalRecorder boxes;
    // The answer is queued before the call that brings up the question.
    boxes.answerNext(QMessageBox::Cancel);
    QMetaObject::invokeMethod(tbl, "removeSelected");
    QCOMPARE(rows(), 2); // refused: nothing goes

    boxes.answerNext(QMessageBox::Ok);
    QMetaObject::invokeMethod(tbl, "removeSelected");
    QCOMPARE(boxes.texts().last(), QStringLiteral("确定要从”最近“面板删除?"));
    QCOMPARE(rows(), 0);
    QCOMPARE(starredCards(), 0);
    QCOMPARE(KyFileStorageManager::instance()->getAllFiles().size(), 0);
    const QStringList left = QDir(folder).entryList(QDir::Files);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(", ")));
    QVERIFY(QFile::exists(m_first));
    QVERIFY(QFile::exists(m_second));
}

void TestQmlHome::openButtonHandsOnTheSelection()
{
    QVERIFY(showHome());
    // The signal is declared in QML and has no C++ member to point to, hence the string form.
    QSignalSpy opened(m_home, SIGNAL(selectFiles(QVariant)));
    QObject *tbl = table();
    QMetaObject::invokeMethod(tbl, "toggleAll");
    QMetaObject::invokeMethod(tbl, "openSelected");
    QCOMPARE(opened.count(), 1);
    // Opening leaves the rows in place, so the keys can still be read here; the signal must carry
    // them in row order.
    const QStringList keys = rowKeys();
    QCOMPARE(keys.size(), 2);
    QVERIFY(keys.contains(key(m_first)) && keys.contains(key(m_second)));
    QCOMPARE(opened.first().first().toStringList(), keys);
    QCOMPARE(tbl->property("indexArray").toList().size(), 0);
}

QUILLO_TEST_MAIN(TestQmlHome)
#include "tst_qmlhome.moc"
