#include "quillotest.h"

#include "kyfilestoragemanager.h"
#include "kymupdfmanager.h"
#include "kyformmodel.h"
#include "kysigndata.h"
#include "kystartup.h"
#include "pdfimageitem.h"
#include "kyupdatemanager.h"
#include "myapplication.h"

#include <QDir>
#include <QFileOpenEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>

class StartupTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void announcedFiles_data();
    void announcedFiles();
    void fileOpenEventIsAnnouncedAfterTheHandler();
    void everyRegistrationResolves();
    void userModelIsNotCreatable();
    void fileRecordsOutliveTheirEngines();

private:
    QTemporaryDir m_dir;
    KyUpdateManager m_updateManager;
};

void StartupTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QuilloTest::makePdf(m_dir.filePath("upper.PDF")));
    QVERIFY(QuilloTest::makePdf(m_dir.filePath("a.pdf")));
    QVERIFY(QuilloTest::makePdf(m_dir.filePath("b c#1.pdf")));
    QVERIFY(QDir(m_dir.path()).mkdir("folder.pdf"));
    QFile text(m_dir.filePath("notes.txt"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("hello");
    text.close();
    QVERIFY(QDir::setCurrent(m_dir.path()));
    KyStartup::registerQmlTypes(&m_updateManager);
}

void StartupTest::announcedFiles_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expected"); // local paths below the fixture folder

    const QString d = m_dir.path() + '/';
    const QString self = QCoreApplication::applicationFilePath();
    QTest::newRow("suffix in capitals") << QStringList{ self, d + "upper.PDF" } << QStringList{ "upper.PDF" };
    QTest::newRow("file url") << QStringList{ self, QUrl::fromLocalFile(d + "a.pdf").toString() }
                              << QStringList{ "a.pdf" };
    QTest::newRow("folder named x.pdf") << QStringList{ self, d + "folder.pdf" } << QStringList{ "folder.pdf" };
    QTest::newRow("missing file") << QStringList{ self, d + "missing.pdf" } << QStringList{};
    QTest::newRow("text file") << QStringList{ self, d + "notes.txt" } << QStringList{};
    QTest::newRow("own scheme skipped") << QStringList{ self, "varnel://open?x=" + d + "a.pdf" } << QStringList{};
    QTest::newRow("scheme in capitals is a path") << QStringList{ self, "VARNEL://a.pdf" } << QStringList{};
    QTest::newRow("relative path") << QStringList{ self, "a.pdf", "./upper.PDF" }
                                   << QStringList{ "a.pdf", "upper.PDF" };
    QTest::newRow("two in order") << QStringList{ self, d + "b c#1.pdf", d + "a.pdf" }
                                  << QStringList{ "b c#1.pdf", "a.pdf" };
    QTest::newRow("dot segments") << QStringList{ self, d + "./folder.pdf/../a.pdf" } << QStringList{ "a.pdf" };
    QTest::newRow("program path only") << QStringList{ d + "a.pdf" } << QStringList{};
}

void StartupTest::announcedFiles()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);

    QSignalSpy spy(KyMupdfManager::instance(), &KyMupdfManager::fileOpened);
    KyStartup::announceFiles(arguments);

    QCOMPARE(spy.count(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const QUrl url = spy.at(i).at(0).toUrl();
        const QString wanted = QUrl::fromLocalFile(m_dir.filePath(expected.at(i))).toString();
        QCOMPARE(url.toString(), wanted);
        QVERIFY(!url.toString().startsWith("file:////"));
    }
}

void StartupTest::fileOpenEventIsAnnouncedAfterTheHandler()
{
    QSignalSpy spy(KyMupdfManager::instance(), &KyMupdfManager::fileOpened);
    const QString path = m_dir.filePath("a.pdf");
    QFileOpenEvent event(QUrl::fromLocalFile(m_dir.path() + "/./a.pdf"));
    QVERIFY(QCoreApplication::sendEvent(qApp, &event));
    QCOMPARE(spy.count(), 0); // not from inside the handler
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toUrl(), QUrl::fromLocalFile(path));
}

void StartupTest::everyRegistrationResolves()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import KyPdf 1.0
        import App 1.0
        Item {
            property var singletons: [KyMupdfManager, KyFontManager, KyFileStorageManager,
                KyNetworkManager, KyFileHelper, KyDateHelper, KyUtil, KyAppSettings, KyUser,
                KyTheme, KyUpdateManager]
            property var user: KyAppSettings.user
            property int textKind: KySignType.TextData
            property int cropKind: KySignType.CropData
            property int lastTool: KySignType.FormAddList
            property KyDocument noDocument: null
            KyWaterMarkModel {}
            KyHeaderFooterSetModel {}
            KySignData {}
            KyFormModel {}
            KySignType {}
            PdfImageItem {}
        })",
                      QUrl("qrc:/test/Registration.qml"));
    QScopedPointer<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    const QVariantList singletons = object->property("singletons").toList();
    QCOMPARE(singletons.size(), 11);
    for (const QVariant &s : singletons)
        QVERIFY(s.value<QObject *>() != nullptr);
    QVERIFY(object->property("user").value<QObject *>() != nullptr);
    QCOMPARE(object->property("textKind").toInt(), 1);
    QCOMPARE(object->property("cropKind").toInt(), 14);
    QCOMPARE(object->property("lastTool").toInt(), 25);
    QCOMPARE(object->findChildren<KySignData *>().size(), 1);
    QCOMPARE(object->findChildren<KyFormModel *>().size(), 1);
    QCOMPARE(object->findChildren<PdfImageItem *>().size(), 1);
}

void StartupTest::userModelIsNotCreatable()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import App 1.0\nKyUserModel {}", QUrl("qrc:/test/User.qml"));
    QScopedPointer<QObject> object(component.create());
    QVERIFY(!object);
    QVERIFY2(component.errorString().contains("Accessed via KyAppSettings.user"),
             qPrintable(component.errorString()));

    QQmlComponent document(&engine);
    document.setData("import KyPdf 1.0\nKyDocument {}", QUrl("qrc:/test/Document.qml"));
    QScopedPointer<QObject> doc(document.create());
    QVERIFY(!doc);
}

void StartupTest::fileRecordsOutliveTheirEngines()
{
    // Made on first use, the records are the program's one object, and no
    // engine that used them deletes them.
    for (int round = 0; round < 2; ++round) {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport KyPdf 1.0\nItem { property var records: KyFileStorageManager }",
                          QUrl("qrc:/test/Records.qml"));
        QScopedPointer<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("records").value<QObject *>(), KyFileStorageManager::instance());
    }
    QSignalSpy starred(KyFileStorageManager::instance(), &KyFileStorageManager::starStatusChanged);
    const QString file = QUrl::fromLocalFile(m_dir.filePath("a.pdf")).toString();
    QVERIFY(KyFileStorageManager::instance()->saveFileRecord(file, "", "", false, false, ""));
    QVERIFY(KyFileStorageManager::instance()->saveFileRecord(file, "", "", true, true, "",
                                                             KyFileStorageManager::FileRecordTypeUpdateStarredStatus));
    QCOMPARE(starred.count(), 1);
    QVERIFY(KyFileStorageManager::instance()->fileIsStarred(file));
}

int main(int argc, char *argv[])
{
    QuilloTest::prepareEnvironment();
    MyApplication app(argc, argv);
    QuilloTest::setIdentity();
    QuilloTest::setUnattended();
    StartupTest tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_startup.moc"
