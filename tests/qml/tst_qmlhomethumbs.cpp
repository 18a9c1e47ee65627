#include "quillotest.h"
#include "mainwindowtab.h"

#include "kyfilestoragemanager.h"
#include "kymupdfmanager.h"
#include "mainwindowfixture.h"
#include "quickitems.h"

#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>

// The home list of the main window shows every file it lists as the file is
// now: a file written again after its thumbnail was made (saved or signed by
// another window or program) is drawn again when the list shows it.
class TestQmlHomeThumbs : public MainWindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void aChangedFileIsDrawnAgainInTheList();

private:
    void click(QQuickItem *item);
    // The size of the picture the list shows for the file, or an invalid size.
    QSize listPicture(const QString &fileName) const;

    QTemporaryDir m_dir;
};

void TestQmlHomeThumbs::initTestCase()
{
    QVERIFY(m_dir.isValid());
    startMainWindow(QSize(1400, 900));
}

void TestQmlHomeThumbs::cleanupTestCase()
{
    stopMainWindow();
}

void TestQmlHomeThumbs::click(QQuickItem *item)
{
    QVERIFY(item);
    const QPoint point = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseMove(m_window, point);
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, point);
    QTest::qWait(50);
}

QSize TestQmlHomeThumbs::listPicture(const QString &fileName) const
{
    for (QQuickItem *thumb : findAll("listThumb")) {
        // Image.Ready
        if (thumb->property("source").toUrl().toString().contains(fileName) && thumb->property("status").toInt() == 1)
            return QSize(int(thumb->implicitWidth()), int(thumb->implicitHeight()));
    }
    return QSize();
}

// A portrait file is opened (which lists it), the home list draws it; the file
// is then written again as a landscape page by something other than this
// window, and the list, shown again, draws the landscape page.
void TestQmlHomeThumbs::aChangedFileIsDrawnAgainInTheList()
{
    const QString name = QStringLiteral("homethumb-%1.pdf").arg(QUuid::createUuid().toString(QUuid::Id128));
    const QString path = m_dir.filePath(name);
    QVERIFY(QuilloTest::makePdf(path, 1, "0 0 595 842"));
    QVERIFY(MainWindowTab::open(m_window, path));
    QTest::qWait(300);

    click(findAll("homeButton").value(0));
    QTRY_COMPARE(listPicture(name), QSize(36, 52));

    QVERIFY(QFile::remove(path));
    QVERIFY(QuilloTest::makePdf(path, 1, "0 0 842 595"));
    QMetaObject::invokeMethod(m_window, "refreshHome");
    QTRY_COMPARE(listPicture(name), QSize(52, 36));

    KyFileStorageManager::instance()->deleteFileRecord({ QUrl::fromLocalFile(path).toString() });
    QObject *tabs = m_window->findChild<QObject *>(QStringLiteral("tabModel"));
    QMetaObject::invokeMethod(tabs, "clear");
    KyMupdfManager::instance()->closeDocument(QUrl::fromLocalFile(path));
}

QUILLO_TEST_MAIN(TestQmlHomeThumbs)
#include "tst_qmlhomethumbs.moc"
