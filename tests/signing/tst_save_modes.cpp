#include "quillotest.h"

#include "kyappsettings.h"
#include "kydocument.h"
#include "kymodal.h"
#include "kysigndata.h"
#include "ky_context.h"
#include "outsidetools.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace OutsideTools;

namespace {

int modeOf(const QString &path)
{
    struct stat info{};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

void addRectangle(KyDocument &doc)
{
    KySignData *item = doc.createSignData();
    item->setSignType(KySignType::AnnotRectData);
    item->setPageNumber(0);
    item->setPageSize(doc.getPageSize(0));
    item->setRectInPDF(QRectF(10, 20, 100, 50));
    item->setThickness(4);
    item->setBorderColor(QStringLiteral("#FF0000"));
    item->setAuthor(QStringLiteral("tester"));
    item->setTmpAnnotNum(QDateTime::currentMSecsSinceEpoch());
    doc.insertSignData(0, item);
}

// The text qpdf shows of every object of the file, streams uncompressed and
// out of their object streams: what anyone can read in it.
QByteArray readableText(const QString &path)
{
    QTemporaryDir dir;
    const QString expanded = dir.filePath(QStringLiteral("qdf.pdf"));
    QuilloTest::run(QStringLiteral("qpdf"), { QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"),
                                              path, expanded });
    QFile file(expanded);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// What a save does to the file's permissions: every kind of save keeps those
// of the file it is made from and never lets more people read the result; a
// file the user may not write is never written, whoever the user is (root
// included: a 0444 file is read-only to its owner); a failed save as names its
// reason; and the rewrite after a deletion stays as small as the file was.
class TestSaveModes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void everySaveKeepsTheSourceMode_data();
    void everySaveKeepsTheSourceMode();
    void readOnlyFileIsNeverWritten_data();
    void readOnlyFileIsNeverWritten();
    void readOnlyFileCanBeSavedAs();
    void failedSaveAsNamesItsReason_data();
    void failedSaveAsNamesItsReason();
    void failedCompressionNamesItsReason();
    void deletingAPageKeepsObjectStreams();

private:
    QString freshCopy(const QString &name, int mode);

    QTemporaryDir m_root;
    QString m_source;
    QString m_dir;
    QStringList m_boxes;
    int m_serial = 0;
};

void TestSaveModes::initTestCase()
{
    initBaseContext();
    QVERIFY(m_root.isValid());
    m_source = m_root.filePath(QStringLiteral("source.pdf"));
    QVERIFY(makeLabelledPdf(m_source, { QStringLiteral("Page one"), QStringLiteral("Page two") }));
    // A usual umask: a new file is readable by others unless kept private.
    ::umask(022);
    std::signal(SIGXFSZ, SIG_IGN);
}

void TestSaveModes::init()
{
    KyAppSettings::instance()->user()->setToken(QStringLiteral("signed-in"));
    m_dir = m_root.filePath(QStringLiteral("case%1").arg(++m_serial));
    QVERIFY(QDir().mkpath(m_dir));
    m_boxes.clear();
    KyModal::setResponder([this](QDialog &dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(&dialog))
            m_boxes << box->text();
        return int(QMessageBox::Ok);
    });
}

void TestSaveModes::cleanup()
{
    KyModal::setResponder({});
}

QString TestSaveModes::freshCopy(const QString &name, int mode)
{
    const QString path = QDir(m_dir).filePath(name);
    if (!QFile::copy(m_source, path) || ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) != 0)
        return {};
    return path;
}

void TestSaveModes::everySaveKeepsTheSourceMode_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("mode");
    const QStringList kinds{ "in place edited",    "save as new unchanged",  "save as new edited",
                             "save as over unchanged", "save as over edited", "page delete",
                             "rotate",             "password",               "compress" };
    for (const QString &kind : kinds) {
        for (const int mode : { 0600, 0640, 0644 })
            QTest::addRow("%s %o", qPrintable(kind), mode) << kind << mode;
    }
}

void TestSaveModes::everySaveKeepsTheSourceMode()
{
    QFETCH(QString, kind);
    QFETCH(int, mode);
    const QString path = freshCopy(QStringLiteral("document.pdf"), mode);
    QVERIFY(!path.isEmpty());
    const bool saveAs = kind.startsWith(QLatin1String("save as")) || kind == QLatin1String("compress");
    const QString target = saveAs ? QDir(m_dir).filePath(QStringLiteral("target.pdf")) : path;
    if (kind.startsWith(QLatin1String("save as over"))) {
        // Someone else's readable file is replaced: what replaces it is no
        // more readable than what it was made from.
        QVERIFY(QuilloTest::makePdf(target, 1));
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0644), 0);
    }

    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    if (kind.endsWith(QLatin1String("edited")))
        addRectangle(doc);
    if (kind == QLatin1String("in place edited")) {
        QCOMPARE(doc.saveDocument(), 0);
    } else if (saveAs && kind != QLatin1String("compress")) {
        QCOMPARE(doc.saveDocumentAs(target), 0);
    } else if (kind == QLatin1String("page delete")) {
        doc.deletePage(1, 1);
        QCOMPARE(pageCount(path), 1);
    } else if (kind == QLatin1String("rotate")) {
        doc.updatePageRotate(0, 0, 0, 90);
        QCOMPARE(pageRotation(path, 1), 90);
    } else if (kind == QLatin1String("password")) {
        QVERIFY(doc.resetPWD(QStringLiteral("opensesame"), QString()));
    } else if (kind == QLatin1String("compress")) {
        QCOMPARE(doc.compressDoc(QUrl::fromLocalFile(target), 0.5f), 0);
    }
    QCOMPARE(m_boxes, QStringList());
    QCOMPARE(modeOf(target), mode);
    if (saveAs)
        QCOMPARE(modeOf(path), mode);
    QString report;
    QVERIFY2(qpdfCheck(target, &report, kind == QLatin1String("password") ? QStringLiteral("opensesame") : QString()),
             qPrintable(report));
}

void TestSaveModes::readOnlyFileIsNeverWritten_data()
{
    QTest::addColumn<QString>("kind");
    for (const char *kind : { "save", "page delete", "rotate", "password", "clear password" })
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

void TestSaveModes::readOnlyFileIsNeverWritten()
{
    QFETCH(QString, kind);
    QString path = freshCopy(QStringLiteral("read-only.pdf"), 0644);
    if (kind == QLatin1String("clear password")) {
        QVERIFY(encryptPdf(m_source, QDir(m_dir).filePath(QStringLiteral("locked.pdf")), QStringLiteral("user1234"),
                           QStringLiteral("owner1234")));
        path = QDir(m_dir).filePath(QStringLiteral("locked.pdf"));
    }
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    const QByteArray before = fileHash(path);
    const QStringList entries = QDir(m_dir).entryList(QDir::Files | QDir::Hidden);

    KyDocument doc(baseContext(), nullptr);
    const QString password = kind == QLatin1String("clear password") ? QStringLiteral("owner1234") : QString();
    QVERIFY(doc.openDocument(QUrl::fromLocalFile(path), password) > 0);
    addRectangle(doc);
    if (kind == QLatin1String("save")) {
        QCOMPARE(doc.saveDocument(), -9);
    } else if (kind == QLatin1String("page delete")) {
        doc.deletePage(1, 1);
        QCOMPARE(doc.getPageCount(), 2);
    } else if (kind == QLatin1String("rotate")) {
        doc.updatePageRotate(0, 0, 0, 90);
        QCOMPARE(doc.getPageRotate(0), 0);
    } else if (kind == QLatin1String("password")) {
        QVERIFY(!doc.resetPWD(QStringLiteral("opensesame"), QString()));
    } else {
        QVERIFY(!doc.clearPWD(1));
    }
    // Told once, before anything started; the file, its mode and its folder
    // are as they were, and the edit stays for a save as.
    QCOMPARE(m_boxes, QStringList{ QStringLiteral("文件是只读的，请另存为") });
    QCOMPARE(fileHash(path), before);
    QCOMPARE(modeOf(path), 0444);
    QCOMPARE(QDir(m_dir).entryList(QDir::Files | QDir::Hidden), entries);
    QVERIFY(doc.haveSignData());
}

void TestSaveModes::readOnlyFileCanBeSavedAs()
{
    const QString path = freshCopy(QStringLiteral("read-only.pdf"), 0444);
    const QByteArray before = fileHash(path);
    const QString target = QDir(m_dir).filePath(QStringLiteral("mine.pdf"));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    addRectangle(doc);
    QCOMPARE(doc.saveDocumentAs(target), 0);
    QCOMPARE(m_boxes, QStringList());
    QCOMPARE(fileHash(path), before);
    // Readable by whoever could read the original, and the user's to write.
    QCOMPARE(modeOf(target), 0644);
    QVERIFY(qpdfCheck(target));

    // A read-only file chosen as the target is not replaced either.
    const QString other = freshCopy(QStringLiteral("other.pdf"), 0444);
    const QByteArray otherBefore = fileHash(other);
    addRectangle(doc);
    QCOMPARE(doc.saveDocumentAs(other), -10);
    QCOMPARE(m_boxes, QStringList{ QStringLiteral("另存为失败: 没有写入权限，原文件未改动") });
    QCOMPARE(fileHash(other), otherBefore);
}

void TestSaveModes::failedSaveAsNamesItsReason_data()
{
    QTest::addColumn<bool>("edited");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("reason");
    // A folder nobody may write to, root included.
    QTest::newRow("edited, no permission") << true << "/sys" << QStringLiteral("没有写入权限");
    QTest::newRow("unchanged, no permission") << false << "/sys" << QStringLiteral("没有写入权限");
    // A disk that takes no more bytes stops the write part-way, as root too:
    // the system's words for the limit.
    QTest::newRow("edited, full") << true << "" << QString::fromUtf8(strerror(EFBIG));
    QTest::newRow("unchanged, full") << false << "" << QString::fromUtf8(strerror(EFBIG));
}

void TestSaveModes::failedSaveAsNamesItsReason()
{
    QFETCH(bool, edited);
    QFETCH(QString, where);
    QFETCH(QString, reason);
    const QString path = freshCopy(QStringLiteral("document.pdf"), 0644);
    const QByteArray before = fileHash(path);
    const QString target = QDir(where.isEmpty() ? m_dir : where).filePath(QStringLiteral("quillo-copy.pdf"));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    if (edited)
        addRectangle(doc);

    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    if (where.isEmpty())
        small.rlim_cur = 200;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int result = doc.saveDocumentAs(target);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);

    QCOMPARE(result, -10);
    QCOMPARE(m_boxes, QStringList{ QStringLiteral("另存为失败: %1，原文件未改动").arg(reason) });
    QCOMPARE(fileHash(path), before);
    QVERIFY(!QFile::exists(target));
    QCOMPARE(QDir(m_dir).entryList(QDir::Files | QDir::Hidden), QStringList{ QStringLiteral("document.pdf") });
    QCOMPARE(doc.haveSignData(), edited);
}

void TestSaveModes::failedCompressionNamesItsReason()
{
    const QString path = freshCopy(QStringLiteral("document.pdf"), 0644);
    const QByteArray before = fileHash(path);
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    QCOMPARE(doc.compressDoc(QUrl::fromLocalFile(QStringLiteral("/sys/quillo-small.pdf")), 0.5f), -1);
    QCOMPARE(m_boxes, QStringList{ QStringLiteral("压缩失败: 没有写入权限") });
    QCOMPARE(fileHash(path), before);
}

void TestSaveModes::deletingAPageKeepsObjectStreams()
{
    // A document of many small objects packed into object streams, as most
    // producers write them: forty labelled pages.
    QStringList labels;
    for (int page = 1; page <= 40; ++page)
        labels << QStringLiteral("Label%1x").arg(page, 2, 10, QLatin1Char('0'));
    const QString plain = m_root.filePath(QStringLiteral("forty.pdf"));
    QVERIFY(makeLabelledPdf(plain, labels));
    const QString path = QDir(m_dir).filePath(QStringLiteral("packed.pdf"));
    QCOMPARE(QuilloTest::run(QStringLiteral("qpdf"), { QStringLiteral("--object-streams=generate"), plain, path }), 0);
    const qint64 before = QFileInfo(path).size();
    QVERIFY(readableText(path).contains("Label17x"));

    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    doc.deletePage(16, 16);
    QCOMPARE(m_boxes, QStringList());

    QCOMPARE(pageCount(path), 39);
    QString report;
    QVERIFY2(qpdfCheck(path, &report), qPrintable(report));
    // No larger than the file was, and the page deleted is nowhere in it.
    QVERIFY2(QFileInfo(path).size() <= before,
             qPrintable(QStringLiteral("%1 bytes, before %2").arg(QFileInfo(path).size()).arg(before)));
    const QByteArray text = readableText(path);
    QVERIFY(text.contains("Label16x") && text.contains("Label18x"));
    QVERIFY(!text.contains("Label17x"));
    QVERIFY(pageText(path, 17).contains(QStringLiteral("Label18x")));
    // The objects are in object streams still.
    QByteArray xref;
    QCOMPARE(QuilloTest::run(QStringLiteral("qpdf"), { QStringLiteral("--show-xref"), path }, &xref), 0);
    QVERIFY2(xref.contains("compressed"), xref.constData());
}

QUILLO_TEST_MAIN(TestSaveModes)
#include "tst_save_modes.moc"
