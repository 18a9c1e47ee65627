/*
 * Checks how signature pictures become local PNG files in two ways: fetched from an address and
 * kept under an id, or decoded from Base64 text into a new file each time. Fetching answers
 * through a callback, which the tests record in an Outcome; the Base64 way answers with its return
 * value. A fake service supplies the replies and lists the requests it got, so a reused or shared
 * download can be told from a repeated one. The tests then look into the cache folders for files
 * that should or should not be there.
 */
#include "quillotest.h"

#include "fakewebservice.h"
#include "kyfilehelper.h"
#include "kymupdfmanager.h"
#include "kysigntemplatefiles.h"
#include "kytempfolders.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJSEngine>
#include <QJsonObject>
#include <QQmlEngine>

// Signature templates as local picture files, against the loopback fake service.
class SignTemplateFilesTest : public QObject
{
    Q_OBJECT

    struct Outcome {
        // Tells a callback that never came from one that reported a failure; success is false in
        // both cases.
        bool called = false;
        // Catches a callback that is delivered twice for one request.
        int calls = 0;
        bool success = false;
        // 0 is also the code of a success, so it means something only once called is set; the
        // failures checked here give -1.
        int code = 0;
        QString msg;
        QJsonObject data;
    };

private slots:
    void initTestCase();
    void templateDownloadsOnceAndIsReused();
    void concurrentRequestsShareOneDownload();
    void replyThatIsNoPictureLeavesNoFile_data();
    void replyThatIsNoPictureLeavesNoFile();
    void idWithPathPartsStaysInTheFolder();
    void onlyHttpsOrLoopbackIsFetched();
    void emptyAddressDoesNothing();
    void scriptCallbackGetsTheSavePath();
    void temporaryTemplateFromBase64_data();
    void temporaryTemplateFromBase64();
    void temporaryTemplateRefusesNonPictures_data();
    void temporaryTemplateRefusesNonPictures();
    void everyTemporaryTemplateGetsANewFile();

private:
    KySignTemplateFiles::Callback recorder(Outcome *outcome);
    static QByteArray pictureBytes(const char *format, const QColor &colour);
    static QString templateFolder() { return KyTempFolders::cacheRoot() + QStringLiteral("/signTmpls"); }
    static QStringList allFiles(const QString &root);
    // One service for all tests. A test that counts requests calls clearRequests first, or it
    // would count those of earlier tests.
    FakeWebService m_service;
};

// The callback writes through the bare pointer, so the Outcome has to outlive it. The tests keep
// it on their stack and, where an answer is due, wait for it before going on.
KySignTemplateFiles::Callback SignTemplateFilesTest::recorder(Outcome *outcome)
{
    return [outcome](bool success, int code, const QString &msg, const QJsonObject &data) {
        outcome->called = true;
        ++outcome->calls;
        outcome->success = success;
        outcome->code = code;
        outcome->msg = msg;
        outcome->data = data;
    };
}

QByteArray SignTemplateFilesTest::pictureBytes(const char *format, const QColor &colour)
{
    // The format has no alpha, so JPEG can hold the picture as well as PNG. One plain colour and a
    // fixed size make it easy to recognise after a conversion.
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(colour);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return buffer.data();
}

QStringList SignTemplateFilesTest::allFiles(const QString &root)
{
    QStringList files;
    // Hidden files and subfolders are included, so a leftover under a dot name is found too. A
    // folder that does not exist gives an empty list.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

void SignTemplateFilesTest::initTestCase()
{
    // When this fails, Qt Test skips the test functions, so none of them runs without the service.
    QVERIFY(m_service.start());
}

void SignTemplateFilesTest::templateDownloadsOnceAndIsReused()
{
    m_service.setReply("/img/t1.jpg", 200, pictureBytes("JPEG", Qt::red));
    m_service.clearRequests();
    Outcome first;
    KySignTemplateFiles::instance()->saveSignTmpl(m_service.url("/img/t1.jpg"), "t1", recorder(&first));
    // A download never answers inside the call; the callback comes later, from the event loop.
    QVERIFY(!first.called);
    QTRY_VERIFY_WITH_TIMEOUT(first.called, 10000);
    QVERIFY(first.success);
    QCOMPARE(first.code, 0);
    QCOMPARE(first.msg, QStringLiteral("图片下载成功"));
    const QString savePath = first.data.value("savePath").toString();
    QCOMPARE(savePath, KyFileHelper::instance()->getSignTmplPath("t1"));
    // savePath has to go through getLocalPath before the file can be opened by its path.
    const QString local = KyFileHelper::instance()->getLocalPath(savePath);
    QCOMPARE(QFileInfo(local).absolutePath(), templateFolder());
    // The JPEG is stored as the PNG its name promises.
    QCOMPARE(QImageReader(local).format(), QByteArray("png"));
    // JPEG loses a little, so the red only has to be near 255.
    QCOMPARE(QImage(local).pixelColor(5, 5).red() > 240, true);

    Outcome second;
    // The same id again is answered from the stored file, inside the call and with an empty
    // message. A caller must therefore be ready for its callback before saveSignTmpl returns.
    KySignTemplateFiles::instance()->saveSignTmpl(m_service.url("/img/t1.jpg"), "t1", recorder(&second));
    QVERIFY(second.called); // before the call returned
    QVERIFY(second.success);
    QCOMPARE(second.msg, QString());
    QCOMPARE(second.data.value("savePath").toString(), savePath);
    // A needless second request would reach the service a little later, so it gets time to show up
    // before the count.
    QTest::qWait(50);
    QCOMPARE(m_service.requests().size(), 1);
}

void SignTemplateFilesTest::concurrentRequestsShareOneDownload()
{
    FakeWebService::Reply slow;
    slow.body = pictureBytes("PNG", Qt::blue);
    // The reply is held back so that the second call falls into the running download.
    slow.delayMs = 200;
    m_service.setReply("/img/t2.png", slow);
    m_service.clearRequests();
    Outcome a, b;
    KySignTemplateFiles::instance()->saveSignTmpl(m_service.url("/img/t2.png"), "t2", recorder(&a));
    KySignTemplateFiles::instance()->saveSignTmpl(m_service.url("/img/t2.png"), "t2", recorder(&b));
    QTRY_VERIFY_WITH_TIMEOUT(a.called && b.called, 10000);
    QVERIFY(a.success && b.success);
    // Sharing one download must still answer each caller, and exactly once.
    QCOMPARE(a.calls, 1);
    QCOMPARE(b.calls, 1);
    QCOMPARE(m_service.requests().size(), 1);
}

void SignTemplateFilesTest::replyThatIsNoPictureLeavesNoFile_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::newRow("json") << 200 << QByteArray(R"({"code":0})") << QStringLiteral("下载图片失败:");
    // The first 40 bytes hold the PNG signature (8) and the whole header chunk (25) but no pixels.
    // The format can be recognised, and only decoding shows that the picture is unusable.
    QTest::newRow("truncated png") << 200 << pictureBytes("PNG", Qt::green).left(40) << QStringLiteral("下载图片失败:");
    // The body is a complete picture, so the status alone has to cause the failure.
    QTest::newRow("not found") << 404 << pictureBytes("PNG", Qt::green) << QStringLiteral("下载图片失败:");
}

void SignTemplateFilesTest::replyThatIsNoPictureLeavesNoFile()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    // Each row gets its own id, for example bad_truncated_png, so a file of another row can be
    // neither reused nor mistaken for this one's.
    const QString id = QStringLiteral("bad_%1").arg(QTest::currentDataTag()).replace(' ', '_');
    m_service.setReply("/img/bad", status, body);
    Outcome outcome;
    KySignTemplateFiles::instance()->saveSignTmpl(m_service.url("/img/bad"), id, recorder(&outcome));
    QTRY_VERIFY_WITH_TIMEOUT(outcome.called, 10000);
    QVERIFY(!outcome.success);
    QCOMPARE(outcome.code, -1);
    // Only the beginning is compared, as the rest of the message may differ with the cause.
    QVERIFY2(outcome.msg.startsWith(message), qPrintable(outcome.msg));
    QVERIFY(outcome.data.isEmpty());
    for (const QString &file : allFiles(templateFolder()))
        QVERIFY2(!file.contains(id), qPrintable(file));
}

void SignTemplateFilesTest::idWithPathPartsStaysInTheFolder()
{
    m_service.setReply("/img/x.png", 200, pictureBytes("PNG", Qt::black));
    const QStringList before = allFiles(KyTempFolders::cacheRoot());
    Outcome outcome;
    // Taken literally from the template folder, this id leads two levels up, next to the cache
    // root. The picture is still saved, but inside the folder and under a name without the dots.
    KySignTemplateFiles::instance()->saveSignTmpl(m_service.url("/img/x.png"), "../../x", recorder(&outcome));
    QTRY_VERIFY_WITH_TIMEOUT(outcome.called, 10000);
    QVERIFY(outcome.success);
    const QString local = KyFileHelper::instance()->getLocalPath(outcome.data.value("savePath").toString());
    QCOMPARE(QFileInfo(local).absolutePath(), templateFolder());
    QVERIFY(!QFileInfo(local).fileName().contains(QStringLiteral("..")));
    // The two places the id could have reached: one level above the template folder, and two.
    QVERIFY(!QFileInfo::exists(KyTempFolders::cacheRoot() + QStringLiteral("/x.png")));
    QVERIFY(!QFileInfo::exists(QFileInfo(KyTempFolders::cacheRoot()).absolutePath() + QStringLiteral("/x.png")));
    // The whole sandbox is listed, while the earlier list covers the cache root alone. A file
    // written elsewhere in the sandbox thus stays in the list and fails the comparison.
    QStringList added = allFiles(QuilloTest::sandboxDir());
    for (const QString &file : before)
        added.removeAll(file);
    QCOMPARE(added, QStringList{ local });
}

void SignTemplateFilesTest::onlyHttpsOrLoopbackIsFetched()
{
    Outcome outcome;
    // A host name under .invalid never resolves, so the test cannot reach a real machine. The
    // failure is still reported through the callback.
    KySignTemplateFiles::instance()->saveSignTmpl(QStringLiteral("http://example.invalid/t.png"), "plain",
                                                  recorder(&outcome));
    QTRY_VERIFY_WITH_TIMEOUT(outcome.called, 10000);
    QVERIFY(!outcome.success);
    QVERIFY(outcome.msg.startsWith(QStringLiteral("下载图片失败:")));
    Outcome file;
    KySignTemplateFiles::instance()->saveSignTmpl(QStringLiteral("file:///etc/hostname"), "local", recorder(&file));
    QTRY_VERIFY_WITH_TIMEOUT(file.called, 10000);
    QVERIFY(!file.success);
    // These are the names the two ids would have been stored under.
    QVERIFY(!QFileInfo::exists(templateFolder() + QStringLiteral("/plain.png")));
    QVERIFY(!QFileInfo::exists(templateFolder() + QStringLiteral("/local.png")));
}

void SignTemplateFilesTest::emptyAddressDoesNothing()
{
    Outcome outcome;
    m_service.clearRequests();
    // In a full run "t1" is already stored by the first test, so the empty address must end the
    // call before a stored picture is handed out.
    KySignTemplateFiles::instance()->saveSignTmpl(QString(), "t1", recorder(&outcome));
    // There is no event to wait for when nothing should happen, hence the fixed time.
    QTest::qWait(100);
    QVERIFY(!outcome.called);
    QVERIFY(m_service.requests().isEmpty());
}

void SignTemplateFilesTest::scriptCallbackGetsTheSavePath()
{
    QJSEngine engine;
    engine.globalObject().setProperty("manager", engine.newQObject(KyMupdfManager::instance()));
    // newQObject may give an object without a parent to the script engine, which would then delete
    // it. The manager is shared by the whole program, so it has to stay with C++.
    QQmlEngine::setObjectOwnership(KyMupdfManager::instance(), QQmlEngine::CppOwnership);
    m_service.setReply("/img/js.png", 200, pictureBytes("PNG", Qt::yellow));
    engine.globalObject().setProperty("address", m_service.url("/img/js.png"));
    // seen starts as null and becomes an object only in the callback, so polling it for null shows
    // whether the callback has run.
    engine.evaluate(R"(var seen = null;
        manager.saveSignTmpl(address, "js", function (ok, code, msg, data) {
            seen = { ok: ok, code: code, msg: msg, path: data.savePath } }))");
    QTRY_VERIFY_WITH_TIMEOUT(!engine.evaluate("seen").isNull(), 10000);
    QCOMPARE(engine.evaluate("seen.ok").toBool(), true);
    QCOMPARE(engine.evaluate("seen.code").toInt(), 0);
    QCOMPARE(engine.evaluate("seen.path").toString(), KyFileHelper::instance()->getSignTmplPath("js"));
}

void SignTemplateFilesTest::temporaryTemplateFromBase64_data()
{
    QTest::addColumn<QString>("text");
    const QString jpeg = QString::fromLatin1(pictureBytes("JPEG", Qt::red).toBase64());
    QTest::newRow("jpeg") << jpeg;
    QTest::newRow("png data url") << QStringLiteral("data:image/png;base64,")
            + QString::fromLatin1(pictureBytes("PNG", Qt::red).toBase64());
    QTest::newRow("jpeg data url") << QStringLiteral("data:image/jpeg;base64,") + jpeg;
}

void SignTemplateFilesTest::temporaryTemplateFromBase64()
{
    QFETCH(QString, text);
    // The picture is stored by the time the call returns; no callback or waiting is involved.
    const QString url = KyMupdfManager::instance()->saveTempSignTmpl(text);
    QVERIFY(url.startsWith(QStringLiteral("file:///")));
    const QString local = KyFileHelper::instance()->getLocalPath(url);
    QCOMPARE(QFileInfo(local).absolutePath(), KyTempFolders::cacheRoot() + QStringLiteral("/tempSignTmpls"));
    // The stored file is a PNG whatever the input was, JPEG rows included.
    QCOMPARE(QImageReader(local).format(), QByteArray("png"));
    const QImage image(local);
    QCOMPARE(image.size(), QSize(64, 32));
    QVERIFY(image.pixelColor(10, 10).red() > 240);
}

void SignTemplateFilesTest::temporaryTemplateRefusesNonPictures_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("text") << QString::fromLatin1(QByteArray("hello, not a picture").toBase64());
    // After the prefix no data is left to decode.
    QTest::newRow("prefix only") << QStringLiteral("data:image/png;base64,");
}

void SignTemplateFilesTest::temporaryTemplateRefusesNonPictures()
{
    QFETCH(QString, text);
    const QString folder = KyTempFolders::cacheRoot() + QStringLiteral("/tempSignTmpls");
    const QStringList before = allFiles(folder);
    // A refusal is an empty string, and the folder listing must be the same as before.
    QCOMPARE(KyMupdfManager::instance()->saveTempSignTmpl(text), QString());
    QCOMPARE(allFiles(folder), before);
}

void SignTemplateFilesTest::everyTemporaryTemplateGetsANewFile()
{
    const QString text = QString::fromLatin1(pictureBytes("PNG", Qt::red).toBase64());
    // There is no id to reuse a file by, so the same text twice gives two different addresses.
    const QString first = KyMupdfManager::instance()->saveTempSignTmpl(text);
    const QString second = KyMupdfManager::instance()->saveTempSignTmpl(text);
    QVERIFY(!first.isEmpty());
    QVERIFY(!second.isEmpty());
    QVERIFY(first != second);
}

QUILLO_TEST_MAIN(SignTemplateFilesTest)
#include "tst_signtemplatefiles.moc"
