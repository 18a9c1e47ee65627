#include "quillotest.h"
#include "kydocument.h"
#include "kymupdfmanager.h"
#include "mainwindowharness.h"
#include "mainwindowtab.h"
#include "modalrecorder.h"

#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QJSValue>

// Files that are no PDF, or damaged ones, opened in the real main window: the
// open returns at once while the file is read on a thread of its own, and the
// user then gets a document or a message.
class OpenDamagedTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void opensWithoutHoldingTheWindow_data();
    void opensWithoutHoldingTheWindow();

private:
    QObject *tabModel() const { return m_window->findChild<QObject *>("tabModel"); }
    int tabCount() const { return tabModel()->property("count").toInt(); }

    QTemporaryDir m_dir;
    MainWindowHarness *m_harness = nullptr;
    QObject *m_window = nullptr;
};

void OpenDamagedTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_harness = new MainWindowHarness;
    QVERIFY(m_harness->loadMainWindow(KyMupdfManager::instance()));
    m_window = m_harness->engine()->rootObjects().constLast();
    QVERIFY(m_window);
}

void OpenDamagedTest::cleanup()
{
    QMetaObject::invokeMethod(tabModel(), "clear");
    QMetaObject::invokeMethod(m_window, "updateSelection", Q_ARG(QVariant, 0));
}

void OpenDamagedTest::cleanupTestCase()
{
    delete m_harness;
}

void OpenDamagedTest::opensWithoutHoldingTheWindow_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("pages");
    // A gigabyte of zeros (sparse: it costs no disk) named as a PDF file.
    QTest::newRow("zeros") << "zeros" << "不是 PDF 文件" << 0;
    QTest::newRow("text") << "text" << "不是 PDF 文件" << 0;
    // A fuzzer's find whose page tree sends the engine's look-up round for
    // minutes: rebuilt from what the tree holds, two pages among numbers,
    // names and arrays that are none.
    QTest::newRow("lying page count") << "lying" << QString() << 2;
}

void OpenDamagedTest::opensWithoutHoldingTheWindow()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(int, pages);

    const QString path = m_dir.filePath(kind + QStringLiteral(".pdf"));
    if (kind == QLatin1String("lying")) {
        QVERIFY(QFile::copy(QuilloTest::fixture(QStringLiteral("lying-page-count.pdf")), path));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (kind == QLatin1String("zeros"))
            QVERIFY(file.resize(qint64(1) << 30));
        else
            file.write(QByteArray("Dear reader, this is a letter and no PDF.\n").repeated(100));
    }

    ModalRecorder boxes;
    // The open returns at once with the file's tab waiting for it; what it
    // becomes is known once the file was read.
    QVERIFY(QMetaObject::invokeMethod(m_window, "preOpenFile", Q_ARG(QVariant, QVariant(QStringList{ path }))));
    QCOMPARE(tabCount(), 1);
    QJSValue entry;
    QMetaObject::invokeMethod(tabModel(), "get", Q_RETURN_ARG(QJSValue, entry), Q_ARG(int, 0));
    QVERIFY(entry.property(QStringLiteral("loading")).toBool());
    QCOMPARE(boxes.texts(), QStringList());
    QVERIFY(MainWindowTab::waitForOpens(m_window));

    if (message.isEmpty()) {
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(tabCount(), 1);
        KyDocument *doc = KyMupdfManager::instance()->getDocWithFileUrl(QUrl::fromLocalFile(path));
        QVERIFY(doc && doc->isOpened());
        QTRY_COMPARE(doc->getPageCount(), pages);
    } else {
        QCOMPARE(boxes.texts(), QStringList{ message });
        QCOMPARE(tabCount(), 0);
    }
}

QUILLO_TEST_MAIN(OpenDamagedTest)
#include "tst_qmlopendamaged.moc"
