/*
 * Tests start-up: which command line arguments are announced as files to open, how the others are
 * reported, and whether the QML types can be used. The first step builds a folder of ordinary and
 * awkward files, makes it the current folder and registers the QML types, and the later tests rely
 * on all three. Files that open are announced at once through the fileOpened signal, while the box
 * naming the refused ones waits for the event loop. The tests therefore check the signal directly
 * after the call and the box only after events have run.
 */
#include "quillotest.h"

#include "kycommandlinefiles.h"
#include "kyfilestoragemanager.h"
#include "kymupdfmanager.h"
#include "kyformmodel.h"
#include "kysigndata.h"
#include "kystartup.h"
#include "pdfimageitem.h"
#include "kyupdatemanager.h"
#include "modalrecorder.h"
#include "myapplication.h"

#include <QDir>
#include <QFileOpenEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

class StartupTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void announcedFiles_data();
    void announcedFiles();
    void everyNamedFileOpensOrIsNamed_data();
    void everyNamedFileOpensOrIsNamed();
    void refusalsShareOneBox();
    void fileOpenEventIsAnnouncedAfterTheHandler();
    void everyRegistrationResolves();
    void userModelIsNotCreatable();
    void fileRecordsOutliveTheirEngines();

private:
    // Holds the fixture files that initTestCase makes; the tests refer to them by name.
    QTemporaryDir m_dir;
    // Handed to registerQmlTypes, so it must outlive the engines that use it. The engines are
    // local to single tests, and this object lives as long as the test class.
    KyUpdateManager m_updateManager;
    // Collects the texts of message boxes. Tests clear it before they count, as an earlier test
    // may have left one.
    ModalRecorder m_boxes;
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
    // Plain text under a PDF name: the suffix alone must not be enough to open a file.
    QVERIFY(QFile::copy(m_dir.filePath("notes.txt"), m_dir.filePath("notes.pdf")));
    QFile empty(m_dir.filePath("empty.pdf"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    // Opening for writing already created the file, so it exists with zero bytes.
    empty.close();
    // A PDF by its content, named without the suffix, and one whose header
    // comes after two kilobytes of something else.
    QVERIFY(QFile::copy(m_dir.filePath("a.pdf"), m_dir.filePath("contract")));
    QFile late(m_dir.filePath("late header.bin"));
    QFile pdf(m_dir.filePath("a.pdf"));
    QVERIFY(late.open(QIODevice::WriteOnly) && pdf.open(QIODevice::ReadOnly));
    // Puts the header at offset 2048, so a check of the very first bytes alone would not find it.
    late.write(QByteArray(2048, ' '));
    late.write(pdf.readAll());
    late.close();
    // symlink and mkfifo take the path in the file system's encoding, not as a QString.
    const QByteArray d = QFile::encodeName(m_dir.path() + '/');
    // A relative target is looked up in the link's own folder, so this link names itself and can
    // never be resolved.
    QCOMPARE(::symlink("loop.pdf", (d + "loop.pdf").constData()), 0);
    QCOMPARE(::symlink("nowhere.pdf", (d + "gone.pdf").constData()), 0);
    QCOMPARE(::symlink("a.pdf", (d + "link to a.pdf").constData()), 0);
    // A link to a device that delivers bytes without end; reading it to the end would never
    // finish.
    QCOMPARE(::symlink("/dev/zero", (d + "zero.pdf").constData()), 0);
    // Opening a FIFO for reading normally blocks until somebody writes to it, so a careless check
    // would hang start-up here.
    QCOMPARE(::mkfifo((d + "pipe.pdf").constData(), 0600), 0);
    // The rows with relative paths, such as "./upper.PDF", are looked up from here.
    QVERIFY(QDir::setCurrent(m_dir.path()));
    // Has to come before the tests that load QML, which import these registered modules.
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
    QTest::newRow("missing file") << QStringList{ self, d + "missing.pdf" } << QStringList{};
    QTest::newRow("text file") << QStringList{ self, d + "notes.txt" } << QStringList{};
    // An argument with the program's own scheme is not taken as a file, even though a path that
    // exists stands inside it.
    QTest::newRow("own scheme skipped") << QStringList{ self, "varnel://open?x=" + d + "a.pdf" } << QStringList{};
    // The scheme is matched with its case, so this is treated as a relative path, and no such file
    // exists.
    QTest::newRow("scheme in capitals is a path") << QStringList{ self, "VARNEL://a.pdf" } << QStringList{};
    QTest::newRow("relative path") << QStringList{ self, "a.pdf", "./upper.PDF" }
                                   << QStringList{ "a.pdf", "upper.PDF" };
    // The space and the # have to survive the way into an address; an unescaped # would cut the
    // name off at "b c".
    QTest::newRow("two in order") << QStringList{ self, d + "b c#1.pdf", d + "a.pdf" }
                                  << QStringList{ "b c#1.pdf", "a.pdf" };
    // The announced path is normalised: the step into folder.pdf and back out disappears.
    QTest::newRow("dot segments") << QStringList{ self, d + "./folder.pdf/../a.pdf" } << QStringList{ "a.pdf" };
    // The first argument is the program itself and is skipped, even when it names a PDF that could
    // be opened.
    QTest::newRow("program path only") << QStringList{ d + "a.pdf" } << QStringList{};
}

void StartupTest::announcedFiles()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);

    // The signal is sent while announceFiles runs, so the spy has to exist before the call.
    QSignalSpy spy(KyMupdfManager::instance(), &KyMupdfManager::fileOpened);
    KyStartup::announceFiles(arguments);
    // The box naming the refused ones comes next, from the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    // Boxes are not the subject here; dropping them keeps them out of later counts.
    m_boxes.clear();

    QCOMPARE(spy.count(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const QUrl url = spy.at(i).at(0).toUrl();
        const QString wanted = QUrl::fromLocalFile(m_dir.filePath(expected.at(i))).toString();
        QCOMPARE(url.toString(), wanted);
        QVERIFY(!url.toString().startsWith("file:////"));
    }
}

void StartupTest::everyNamedFileOpensOrIsNamed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason"); // empty: the file opens

    QTest::newRow("PDF without the suffix") << "contract" << QString();
    QTest::newRow("PDF header after other bytes") << "late header.bin" << QString();
    QTest::newRow("link to a PDF") << "link to a.pdf" << QString();
    // A loop, a dangling link and a missing file each get their own reason, though none of them
    // leads to a file.
    QTest::newRow("link loop") << "loop.pdf" << "符号链接指回自身，找不到文件";
    QTest::newRow("link to nothing") << "gone.pdf" << "链接指向的文件不存在";
    QTest::newRow("missing file") << "missing.pdf" << "文件不存在";
    QTest::newRow("folder named x.pdf") << "folder.pdf" << "这是一个文件夹，不是文件";
    QTest::newRow("FIFO") << "pipe.pdf" << "不是普通文件（管道、设备或套接字）";
    // The link is followed, so it gets the same reason as the FIFO, which is no regular file
    // either.
    QTest::newRow("link to a device") << "zero.pdf" << "不是普通文件（管道、设备或套接字）";
    QTest::newRow("text named x.pdf") << "notes.pdf" << "不是 PDF 文件";
    QTest::newRow("text file") << "notes.txt" << "不是 PDF 文件";
    QTest::newRow("empty file") << "empty.pdf" << "不是 PDF 文件";
}

// Each file named on the command line either opens or is named in a box with
// what keeps it from opening; none is dropped without a word, and none stops
// start-up (a FIFO is never waited on).
void StartupTest::everyNamedFileOpensOrIsNamed()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    const QString path = m_dir.filePath(name);
    m_boxes.clear();
    QSignalSpy opened(KyMupdfManager::instance(), &KyMupdfManager::fileOpened);
    KyStartup::announceFiles({ QCoreApplication::applicationFilePath(), path });
    if (reason.isEmpty()) {
        QCOMPARE(opened.count(), 1);
        // For a link, the address of the link itself is announced, not that of its target.
        QCOMPARE(opened.at(0).at(0).toUrl(), QUrl::fromLocalFile(path));
        // Runs the queued calls. A box for this file would appear now, so an empty list shows that
        // none was queued.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QCOMPARE(m_boxes.texts(), QStringList());
        return;
    }
    QCOMPARE(opened.count(), 0);
    // Not from inside start-up: once the event loop runs.
    QCOMPARE(m_boxes.texts(), QStringList());
    QTRY_COMPARE(m_boxes.texts().size(), 1);
    // The path and the reason go in with a single arg call, so a percent sign in the path could
    // not be taken for a placeholder.
    QCOMPARE(m_boxes.texts().at(0), QStringLiteral("以下文件无法打开：\n%1：%2").arg(path, reason));
}

// Files that open are announced in their order; those that do not are named
// together, in theirs, in one box.
void StartupTest::refusalsShareOneBox()
{
    const QString d = m_dir.path() + '/';
    m_boxes.clear();
    QSignalSpy opened(KyMupdfManager::instance(), &KyMupdfManager::fileOpened);
    // Refused and good files alternate, so the test shows that a refusal does not stop the files
    // after it.
    KyStartup::announceFiles({ QCoreApplication::applicationFilePath(), d + "pipe.pdf", d + "contract",
                               d + "loop.pdf", "./a.pdf" });
    QCOMPARE(opened.count(), 2);
    QCOMPARE(opened.at(0).at(0).toUrl(), QUrl::fromLocalFile(d + "contract"));
    // The relative "./a.pdf" is announced as a full, normalised path.
    QCOMPARE(opened.at(1).at(0).toUrl(), QUrl::fromLocalFile(d + "a.pdf"));
    QTRY_COMPARE(m_boxes.texts().size(), 1);
    QCOMPARE(m_boxes.texts().at(0), QStringLiteral("以下文件无法打开：\n%1pipe.pdf：%2\n%1loop.pdf：%3")
                                         .arg(d, QStringLiteral("不是普通文件（管道、设备或套接字）"),
                                              QStringLiteral("符号链接指回自身，找不到文件")));
    // read sorts the same kind of list into open and refused and returns both, so the split can be
    // checked without signals or boxes.
    const KyCommandLineFiles::Files files =
        KyCommandLineFiles::read({ QCoreApplication::applicationFilePath(), d + "pipe.pdf", d + "contract" });
    QCOMPARE(files.open, QList<QUrl>{ QUrl::fromLocalFile(d + "contract") });
    QCOMPARE(files.refused.size(), 1);
}

void StartupTest::fileOpenEventIsAnnouncedAfterTheHandler()
{
    QSignalSpy spy(KyMupdfManager::instance(), &KyMupdfManager::fileOpened);
    const QString path = m_dir.filePath("a.pdf");
    // The extra "/./" shows that paths arriving by event are normalised as well.
    QFileOpenEvent event(QUrl::fromLocalFile(m_dir.path() + "/./a.pdf"));
    // sendEvent returns only after the handler has finished, so a signal sent from inside it would
    // already be counted on the next line.
    QVERIFY(QCoreApplication::sendEvent(qApp, &event));
    QCOMPARE(spy.count(), 0); // not from inside the handler
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toUrl(), QUrl::fromLocalFile(path));
}

void StartupTest::everyRegistrationResolves()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // A name that is not registered makes the component fail, and create then returns null with
    // the reason in errorString. The document also uses KyDocument as a property type, which works
    // although it cannot be created from QML.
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
    // Declared after the engine, so the object is deleted first.
    QScopedPointer<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    const QVariantList singletons = object->property("singletons").toList();
    QCOMPARE(singletons.size(), 11);
    for (const QVariant &s : singletons)
        QVERIFY(s.value<QObject *>() != nullptr);
    QVERIFY(object->property("user").value<QObject *>() != nullptr);
    // The enum values are pinned as numbers. None of the three is 0, the default of an int
    // property, so a name that did not resolve would show.
    QCOMPARE(object->property("textKind").toInt(), 1);
    QCOMPARE(object->property("cropKind").toInt(), 14);
    QCOMPARE(object->property("lastTool").toInt(), 25);
    // Searching by C++ class shows that the QML name stands for the expected type, not just for
    // some type.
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
    // The message tells a QML author where to get the object instead, so its text is part of the
    // check.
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
        // The engine is destroyed at the end of each round. The second round therefore meets the
        // records after one engine that used them is gone.
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport KyPdf 1.0\nItem { property var records: KyFileStorageManager }",
                          QUrl("qrc:/test/Records.qml"));
        QScopedPointer<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        // QML must get the very object that C++ uses, or changes on one side would not reach the
        // other.
        QCOMPARE(object->property("records").value<QObject *>(), KyFileStorageManager::instance());
    }
    // After both engines are gone, the records must still store and send signals.
    QSignalSpy starred(KyFileStorageManager::instance(), &KyFileStorageManager::starStatusChanged);
    const QString file = QUrl::fromLocalFile(m_dir.filePath("a.pdf")).toString();
    QVERIFY(KyFileStorageManager::instance()->saveFileRecord(file, "", "", false, false, ""));
    QVERIFY(KyFileStorageManager::instance()->saveFileRecord(file, "", "", true, true, "",
                                                             KyFileStorageManager::FileRecordTypeUpdateStarredStatus));
    // Two saves but one signal: only the second call changes the star.
    QCOMPARE(starred.count(), 1);
    QVERIFY(KyFileStorageManager::instance()->fileIsStarred(file));
}

// Has its own main because the tests need a MyApplication, which receives the file open event. The
// environment is prepared before that object is made, since Qt reads settings such as the platform
// plugin while constructing it. The test object comes last, so its members are created with the
// application already there and destroyed before it.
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
