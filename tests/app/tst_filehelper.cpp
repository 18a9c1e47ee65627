/*
 * Checks the file helper: turning paths into file URLs and back, sorting files by suffix,
 * proposing save names, probing PDF passwords, opening folders, remembering the dialog folder and
 * using the clipboard. initTestCase() builds the fixtures that later tests share in one temporary
 * folder, with qpdf making the encrypted ones, and directs file URLs meant for the desktop to a
 * catcher. Dialogs are answered by a responder instead of a user, and cleanup() takes it away
 * after each test. Many checks run both with a local path and with its URL, as the helper accepts
 * either.
 */
#include "quillotest.h"

#include "kyfilehelper.h"
#include "kymodal.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QJSEngine>
#include <QMimeData>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

// Receives the URLs the desktop would open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Has to be a slot, since QDesktopServices calls the handler by its name.
    void open(const QUrl &url) { opened << url; }
};

class FileHelperTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    // QDesktopServices keeps a plain pointer to m_catcher, so the handler is removed before the
    // test object and its members go.
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler("file"); }

    void roundTrip_data();
    void roundTrip();
    void pathForms_data();
    void pathForms();
    void namesOfBothForms();
    void fileType_data();
    void fileType();
    void sizesTimesAndExistence();
    void processFilePath();
    void adjustSavePath();
    void generatedSavePath();
    void openPasswordProbe_data();
    void openPasswordProbe();
    void openPasswordProbeLater();
    void openLocalPathOpensFoldersOnly();
    void dialogsRememberTheLastFolder();
    void clipboard_data();
    void clipboard();
    void copyToClipboard();

private:
    KyFileHelper *h = nullptr;
    QTemporaryDir m_dir;
    UrlCatcher m_catcher;
};

void FileHelperTest::initTestCase()
{
    h = KyFileHelper::instance();
    QVERIFY(m_dir.isValid());
    QVERIFY(QuilloTest::makePdf(m_dir.filePath("plain.pdf")));
    // qpdf takes the open password, the edit password and the key length. Any result but 0 fails
    // initTestCase(), and Qt Test then runs none of the tests.
    QCOMPARE(QuilloTest::run("qpdf", { "--encrypt", "user-pw", "owner-pw", "256", "--", m_dir.filePath("plain.pdf"),
                                       m_dir.filePath("aes256.pdf") }),
             0);
    QCOMPARE(QuilloTest::run("qpdf", { "--encrypt", "", "owner-only", "256", "--", m_dir.filePath("plain.pdf"),
                                       m_dir.filePath("owner-only.pdf") }),
             0);
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(m_dir.filePath("pic.png")));
    // A folder with a picture's suffix, for the clipboard row that must not take it for a picture.
    QVERIFY(QDir(m_dir.path()).mkdir("folder.png"));
    QDesktopServices::setUrlHandler("file", &m_catcher, "open");
}

// A responder can capture locals of the test that set it, as dialogsRememberTheLastFolder() does.
// Left in place, it would refer to variables that no longer exist when the next dialog opens.
void FileHelperTest::cleanup()
{
    KyModal::setResponder({});
}

void FileHelperTest::roundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("space") << "a b.pdf";
    QTest::newRow("hash") << "c#1.pdf";
    QTest::newRow("percent") << "100%.pdf";
    // The percent signs belong to the name. Decoded once too often, it would come back as
    // xAy+.pdf.
    QTest::newRow("escape-like percent") << "x%41y%2B.pdf";
    QTest::newRow("chinese") << "合同 草稿.pdf";
    QTest::newRow("question and plus") << "a?b+c.pdf";
}

void FileHelperTest::roundTrip()
{
    QFETCH(QString, name);
    const QString path = m_dir.filePath(name);
    const QString url = h->getAbsolutePath(path);
    QVERIFY(url.startsWith("file:///"));
    QVERIFY(!url.startsWith("file:////"));
    QCOMPARE(url, QUrl::fromLocalFile(path).toString());
    QCOMPARE(h->getLocalPath(url), path);
    QCOMPARE(h->getAbsolutePath(url), url);
}

void FileHelperTest::pathForms_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    QTest::newRow("url to path") << "local" << "file:///tmp/a%20b.pdf" << "/tmp/a b.pdf";
    QTest::newRow("path unchanged") << "local" << "/tmp/a b.pdf" << "/tmp/a b.pdf";
    // A capital scheme, and in the next row a URL with a host, are not converted and pass through
    // as given.
    QTest::newRow("capital scheme unchanged") << "local" << "FILE:///tmp/a.pdf" << "FILE:///tmp/a.pdf";
    QTest::newRow("two slashes unchanged") << "local" << "file://server/share/a.pdf" << "file://server/share/a.pdf";
    QTest::newRow("empty gives the bare prefix") << "absolute" << "" << "file:///";
    // %20 turns into a space but %23 stays, since a bare # would begin a fragment and cut the name
    // short.
    QTest::newRow("encoded url becomes canonical") << "absolute" << "file:///tmp/a%20b%23.pdf"
                                                   << "file:///tmp/a b%23.pdf";
    QTest::newRow("dot segments cleaned") << "absolute" << "/tmp/x/../a.pdf" << "file:///tmp/a.pdf";
}

void FileHelperTest::pathForms()
{
    QFETCH(QString, function);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(function == "local" ? h->getLocalPath(input) : h->getAbsolutePath(input), expected);
}

void FileHelperTest::namesOfBothForms()
{
    for (const QString &form : { QStringLiteral("/d/report.final.pdf"), QStringLiteral("file:///d/report.final.pdf") }) {
        QCOMPARE(h->getFileName(form), QStringLiteral("report.final.pdf"));
        QCOMPARE(h->getBaseName(form), QStringLiteral("report.final"));
        QCOMPARE(h->getSuffix(form), QStringLiteral("pdf"));
    }
    QCOMPARE(h->getSuffix("/d/noext"), QString());
    QCOMPARE(h->getBaseName("/d/noext"), QStringLiteral("noext"));
    // The last suffix is replaced by pdf, and the answer is a URL even for a local path. In the
    // next line the escapes are decoded, so %E6%89%AB comes back as 扫.
    QCOMPARE(h->getPdfFilePath("/d/scan.png"), QStringLiteral("file:///d/scan.pdf"));
    QCOMPARE(h->getPdfFilePath("file:///d/%E6%89%AB.final.jpg"), QStringLiteral("file:///d/扫.final.pdf"));
}

void FileHelperTest::fileType_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("type");

    // The type follows from the last suffix alone, compared with case: x.PDF and x.Jpg are
    // unsupported, and so is x.pdf.bak, whose last suffix is bak. The files do not have to exist.
    const QList<QPair<QString, int>> rows = {
        { "x.pdf", KyFileHelper::Pdf },          { "file:///d/x.pdf", KyFileHelper::Pdf },
        { "x.jpg", KyFileHelper::Pic },          { "x.png", KyFileHelper::Pic },
        { "x.jpeg", KyFileHelper::Pic },         { "x.bmp", KyFileHelper::Pic },
        { "x.heic", KyFileHelper::Pic },         { "x.docx", KyFileHelper::Office },
        { "x.potx", KyFileHelper::Office },      { "x.xls", KyFileHelper::Office },
        { "x.wps", KyFileHelper::WsAndOdf },     { "x.txt", KyFileHelper::WsAndOdf },
        { "x.odg", KyFileHelper::WsAndOdf },     { "x.odf", KyFileHelper::WsAndOdf },
        { "x.ofd", KyFileHelper::Ofd },          { "x.PDF", KyFileHelper::Unsupported },
        { "x.Jpg", KyFileHelper::Unsupported },  { "x", KyFileHelper::Unsupported },
        { "x.pdf.bak", KyFileHelper::Unsupported }, { "x.", KyFileHelper::Unsupported },
    };
    for (const auto &row : rows)
        QTest::newRow(qPrintable(row.first)) << row.first << row.second;
}

void FileHelperTest::fileType()
{
    QFETCH(QString, path);
    QFETCH(int, type);
    QCOMPARE(int(h->getFileType(path)), type);
}

void FileHelperTest::sizesTimesAndExistence()
{
    const QString pdf = m_dir.filePath("plain.pdf");
    QCOMPARE(h->getFileSize(pdf), QFileInfo(pdf).size());
    QCOMPARE(h->getFileSize(h->getAbsolutePath(pdf)), QFileInfo(pdf).size());
    // Despite its name, getModifiedName() gives the modification time as text.
    QCOMPARE(h->getModifiedName(pdf), QFileInfo(pdf).lastModified().toString("yyyy-MM-dd HH:mm:ss"));
    const QString missing = m_dir.filePath("missing.pdf");
    // A missing file is no error: its size is 0 and its time an empty string.
    QCOMPARE(h->getFileSize(missing), 0);
    QCOMPARE(h->getModifiedName(missing), QString());
    QVERIFY(!h->pathExists(missing));
    QVERIFY(h->fileIsExists(h->getAbsolutePath(pdf)));
    QVERIFY(h->fileIsExists(m_dir.path()));
    QVERIFY(h->pathExists(m_dir.path()));
}

void FileHelperTest::processFilePath()
{
    // What comes out depends on the type in the variant: a local URL keeps its space readable, a
    // web URL is written with %20, a string passes through untouched, and a number gives an empty
    // string.
    QCOMPARE(h->processFilePath(QVariant(QUrl::fromLocalFile("/d/a b.pdf"))), QStringLiteral("file:///d/a b.pdf"));
    QCOMPARE(h->processFilePath(QVariant(QUrl("https://x.test/a b"))), QStringLiteral("https://x.test/a%20b"));
    QCOMPARE(h->processFilePath(QVariant(QStringLiteral("as is%20"))), QStringLiteral("as is%20"));
    QCOMPARE(h->processFilePath(QVariant(42)), QString());
}

void FileHelperTest::adjustSavePath()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QVERIFY(cache.endsWith("/Quillo"));
    // A file below the cache's tempTransferFiles is proposed on the desktop under its bare name,
    // so k3Xa9Q is dropped. The same folder name outside the cache, as in /home/u/Other, changes
    // nothing.
    const QString generated = cache + "/tempTransferFiles/k3Xa9Q/未标题.pdf";
    QCOMPARE(h->adjustSavePath(generated), desktop + "/未标题.pdf");
    QCOMPARE(h->adjustSavePath(QUrl::fromLocalFile(generated).toString()), desktop + "/未标题.pdf");
    QCOMPARE(h->adjustSavePath("/home/u/Other/tempTransferFiles/x/a.pdf"),
             QStringLiteral("/home/u/Other/tempTransferFiles/x/a.pdf"));
    QCOMPARE(h->adjustSavePath("/home/u/a.pdf"), QStringLiteral("/home/u/a.pdf"));
}

void FileHelperTest::generatedSavePath()
{
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!QFileInfo(desktop).isDir())
        desktop = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    const QDir sources(m_dir.filePath("sources"));
    QVERIFY(sources.mkpath("."));
    const QString first = sources.filePath("sigform.pdf");
    QVERIFY(QuilloTest::makePdf(first));
    // Beside the source, a local path or a URL, with the plain name.
    QCOMPARE(h->generatedSavePath(first, "sigform的合并文件.pdf"), sources.filePath("sigform的合并文件.pdf"));
    QCOMPARE(h->generatedSavePath(QUrl::fromLocalFile(first).toString(), "sigform的合并文件"),
             sources.filePath("sigform的合并文件.pdf"));
    // A name taken is numbered, the first free number.
    QVERIFY(QuilloTest::makePdf(sources.filePath("sigform的合并文件.pdf")));
    // With the plain name and (1) both taken, the answer must be (2).
    QVERIFY(QuilloTest::makePdf(sources.filePath("sigform的合并文件(1).pdf")));
    QCOMPARE(h->generatedSavePath(first, "sigform的合并文件.pdf"), sources.filePath("sigform的合并文件(2).pdf"));
    // A source of the program's own cache, or none: the desktop.
    QCOMPARE(h->generatedSavePath(cache + "/tempTransferFiles/k3Xa9Q/文本.pdf", "未标题.pdf"),
             QDir(desktop).filePath("未标题.pdf"));
    QCOMPARE(h->generatedSavePath(QString(), "未标题.pdf"), QDir(desktop).filePath("未标题.pdf"));
    // A name is a name: no folder comes with it.
    QCOMPARE(h->generatedSavePath(first, "../../etc/x.pdf"), sources.filePath("x.pdf"));
}

namespace {

// Shared by the test that probes file by file and the one that probes all at once, so both are
// held to the same answers.
struct ProbeCase
{
    const char *name;
    QString file;
    QString password;
    bool expected;
};

const QList<ProbeCase> &probeCases()
{
    // True means that no other password has to be asked for, not that the file can be read: a
    // missing file and a picture give true as well.
    static const QList<ProbeCase> cases = {
        { "aes-256 without password", "aes256.pdf", "", false },
        { "aes-256 wrong password", "aes256.pdf", "nope", false },
        { "aes-256 open password", "aes256.pdf", "user-pw", true },
        { "aes-256 edit password opens too", "aes256.pdf", "owner-pw", true },
        { "edit password only", "owner-only.pdf", "", true },
        { "not encrypted", "plain.pdf", "anything", true },
        { "missing file", "missing.pdf", "", true },
        { "not a pdf", "pic.png", "", true },
    };
    return cases;
}

} // namespace

void FileHelperTest::openPasswordProbe_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("expected");

    for (const ProbeCase &probe : probeCases())
        QTest::newRow(probe.name) << probe.file << probe.password << probe.expected;
}

void FileHelperTest::openPasswordProbe()
{
    QFETCH(QString, file);
    QFETCH(QString, password);
    QFETCH(bool, expected);
    QCOMPARE(h->checkFileOpenPWD(m_dir.filePath(file), password), expected);
    QCOMPARE(h->checkFileOpenPWD(h->getAbsolutePath(m_dir.filePath(file)), password), expected);
}

// Every file at once, the answers handed to the script later, in the files'
// order: the same as one by one.
void FileHelperTest::openPasswordProbeLater()
{
    QStringList files;
    QStringList passwords;
    for (const ProbeCase &probe : probeCases()) {
        files << h->getAbsolutePath(m_dir.filePath(probe.file));
        passwords << probe.password;
    }
    QJSEngine engine;
    // Set before newQObject(), because the engine would otherwise own an object without a parent
    // and could delete the shared helper.
    QJSEngine::setObjectOwnership(h, QJSEngine::CppOwnership);
    engine.globalObject().setProperty(QStringLiteral("helper"), engine.newQObject(h));
    // The parentheses make the function the result of the script, so done is a callback that
    // stores its argument in the global answers.
    QJSValue done = engine.evaluate(QStringLiteral("var answers = null; (function (opens) { answers = opens })"));
    QVERIFY(done.isCallable());
    h->checkFilesOpenPWDLater(files, passwords, done);
    // The caller goes on at once.
    QVERIFY(engine.globalObject().property(QStringLiteral("answers")).isNull());
    // The wait keeps the event loop running so that the callback can be called.
    QTRY_VERIFY_WITH_TIMEOUT(engine.globalObject().property(QStringLiteral("answers")).isArray(), 30000);
    const QJSValue answers = engine.globalObject().property(QStringLiteral("answers"));
    // Checked before the values: an entry past the end reads as undefined, which toBool() makes
    // false, and would pass for a case expected to be false.
    QCOMPARE(answers.property(QStringLiteral("length")).toInt(), probeCases().size());
    for (int i = 0; i < probeCases().size(); ++i)
        QVERIFY2(answers.property(quint32(i)).toBool() == probeCases().at(i).expected, probeCases().at(i).name);
}

void FileHelperTest::openLocalPathOpensFoldersOnly()
{
    m_catcher.opened.clear();
    // A file, a missing path and a folder given as a URL must all open nothing; the plain path of
    // an existing folder, further down, does reach the desktop.
    h->openLocalPath(m_dir.filePath("plain.pdf"));
    h->openLocalPath(m_dir.filePath("missing"));
    h->openLocalPath(QUrl::fromLocalFile(m_dir.path()).toString());
    QVERIFY(m_catcher.opened.isEmpty());
    h->openLocalPath(m_dir.path());
    QCOMPARE(m_catcher.opened, QList<QUrl>{ QUrl::fromLocalFile(m_dir.path()) });
}

void FileHelperTest::dialogsRememberTheLastFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Holds only while the settings name no existing folder, so it has to come before the first
    // dialog.
    QCOMPARE(h->lastOpenDir(), documents);

    QString startedIn;
    QString choice = m_dir.filePath("plain.pdf");
    // Called with the dialog in place of a user answering it. An empty choice cancels. The cast is
    // right because this test opens file dialogs only.
    KyModal::setResponder([&](QDialog &dialog) {
        auto &files = static_cast<QFileDialog &>(dialog);
        startedIn = files.directory().absolutePath();
        if (choice.isEmpty())
            return int(QDialog::Rejected);
        files.selectFile(choice);
        return int(QDialog::Accepted);
    });
    QCOMPARE(h->getOpenFileName("打开", "PDF 文件 (*.pdf)"), m_dir.filePath("plain.pdf"));
    QCOMPARE(h->lastOpenDir(), m_dir.path());
    // The folder is also written to the settings, so it outlasts the program.
    QCOMPARE(QSettings("Tolmar", "Varnel").value("lastOpenDir").toString(), m_dir.path());

    // A cancelled dialog stores nothing.
    choice.clear();
    QCOMPARE(h->getSaveFileName("保存", "PDF 文件 (*.pdf)"), QString());
    // The save dialog started where the open dialog had left off: both share one folder.
    QCOMPARE(startedIn, m_dir.path());
    QCOMPARE(h->lastOpenDir(), m_dir.path());

    // A folder that is gone falls back to the documents folder.
    QTemporaryDir gone;
    h->setLastOpenDir(gone.filePath("x.pdf"));
    QCOMPARE(h->lastOpenDir(), gone.path());
    gone.remove();
    QCOMPARE(h->lastOpenDir(), documents);
}

void FileHelperTest::clipboard_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("content");
    QTest::addColumn<bool>("pasteEnabled");
    QTest::addColumn<QString>("pasteContent");
    QTest::addColumn<int>("items");

    const QString d = m_dir.path() + '/';
    QTest::newRow("one picture") << "urls" << QStringList{ d + "pic.png" } << true << "pic.png" << 1;
    QTest::newRow("one pdf") << "urls" << QStringList{ d + "plain.pdf" } << false << "plain.pdf" << 1;
    // Several files allow no paste and give no single name, yet each is listed. The same picture
    // twice counts as two.
    QTest::newRow("two pictures") << "urls" << QStringList{ d + "pic.png", d + "pic.png" } << false << "" << 2;
    QTest::newRow("folder") << "urls" << QStringList{ d + "folder.png" } << false << "" << 0;
    QTest::newRow("missing picture") << "urls" << QStringList{ d + "gone.png" } << false << "" << 0;
    QTest::newRow("text") << "text" << QStringList{ "  hello  " } << true << "  hello  " << 1;
    // Pasting and listing differ here: blank text can be pasted as it is, but trimmed it is empty
    // and makes no item.
    QTest::newRow("spaces only") << "text" << QStringList{ "   " } << true << "   " << 0;
    QTest::newRow("image pixels") << "image" << QStringList() << false << "" << 0;
    QTest::newRow("nothing") << "none" << QStringList() << false << "" << 0;
}

void FileHelperTest::clipboard()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, content);
    QFETCH(bool, pasteEnabled);
    QFETCH(QString, pasteContent);
    QFETCH(int, items);

    // Not deleted here, since setMimeData() hands it over to the clipboard.
    auto *data = new QMimeData;
    if (kind == "urls") {
        QList<QUrl> urls;
        for (const QString &path : content)
            urls << QUrl::fromLocalFile(path);
        data->setUrls(urls);
    } else if (kind == "text") {
        data->setText(content.first());
    } else if (kind == "image") {
        QImage image(2, 2, QImage::Format_RGB32);
        image.fill(Qt::blue);
        data->setImageData(image);
    }
    QGuiApplication::clipboard()->setMimeData(data);

    QCOMPARE(h->isPasteEnabled(), pasteEnabled);
    QCOMPARE(h->getPasteContent(), pasteContent);
    const QVariantList got = h->getClipboardItems();
    QCOMPARE(got.size(), items);
    for (const QVariant &item : got) {
        // Listed text is trimmed, while getPasteContent() keeps the spaces; files are listed as
        // URLs.
        if (kind == "text")
            QCOMPARE(item.toString(), content.first().trimmed());
        else
            QCOMPARE(item.metaType().id(), int(QMetaType::QUrl));
    }
}

void FileHelperTest::copyToClipboard()
{
    h->copyToClipboard("复制的文字");
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("复制的文字"));
    QVERIFY(h->isPasteEnabled());
}

QUILLO_TEST_MAIN(FileHelperTest)
#include "tst_filehelper.moc"
