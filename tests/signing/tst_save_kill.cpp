#include "quillotest.h"

#include "kyappsettings.h"
#include "kydocument.h"
#include "kysigndata.h"
#include "ky_context.h"
#include "outsidetools.h"
#include "rv_save_file.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <sys/time.h>

// A save killed at any moment leaves either the old file or the complete new
// one: this executable saves a document over and over in a child process, and
// the test kills it (SIGKILL) at random moments and checks the file.

namespace {
const char kChildVariable[] = "QUILLO_SAVE_CHILD";

// The child: opens the file, announces it, then adds a rectangle and saves, forever.
int runChild(const QString &path)
{
    initBaseContext();
    KyAppSettings::instance()->user()->setToken(QStringLiteral("signed-in"));
    KyDocument doc(baseContext(), nullptr);
    if (doc.openDocument(QUrl::fromLocalFile(path), QString()) != 1)
        return 2;
    std::printf("ready\n");
    std::fflush(stdout);
    const int pages = doc.getPageCount();
    for (int round = 0;; ++round) {
        KySignData *item = doc.createSignData();
        const int page = round % pages;
        item->setSignType(KySignType::AnnotRectData);
        item->setPageNumber(page);
        item->setPageSize(doc.getPageSize(page));
        item->setRectInPDF(QRectF(20 + round % 300, 40, 60, 30));
        item->setThickness(2);
        item->setBorderColor(QStringLiteral("#FF0000"));
        item->setTmpAnnotNum(round + 1);
        doc.insertSignData(page, item);
        if (doc.saveDocument() != 0)
            return 3;
        std::printf("saved %d\n", round);
        std::fflush(stdout);
    }
}
} // namespace

class TestSaveKill : public QObject
{
    Q_OBJECT

private slots:
    void killedSavesLeaveAWholeFile();
};

void TestSaveKill::killedSavesLeaveAWholeFile()
{
    initBaseContext();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.pdf"));
    // A real document when one is named (the benchmark corpus), else a long one.
    const QString real = qEnvironmentVariable("QUILLO_SAVE_KILL_DOCUMENT");
    if (!real.isEmpty())
        QVERIFY(QFile::copy(real, path));
    else
        QVERIFY(QuilloTest::makePdf(path, 250));
    const int pages = OutsideTools::pageCount(path);
    QVERIFY(pages > 0);

    int changed = 0;
    int interrupted = 0;
    QStringList left;
    for (int trial = 0; trial < 20; ++trial) {
        const QByteArray before = OutsideTools::fileHash(path);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kChildVariable), path);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted(30000));
        QElapsedTimer waiting;
        waiting.start();
        while (!child.readAllStandardOutput().contains("ready")) {
            QVERIFY2(child.state() == QProcess::Running, child.readAllStandardError().right(2000).constData());
            QVERIFY(waiting.elapsed() < 120000);
            child.waitForReadyRead(200);
        }
        QThread::msleep(QRandomGenerator::global()->bounded(10, 500));
        child.kill(); // SIGKILL
        QVERIFY(child.waitForFinished(30000));

        const QByteArray after = OutsideTools::fileHash(path);
        if (after != before)
            ++changed;
        QString report;
        QVERIFY2(OutsideTools::qpdfCheck(path, &report), qPrintable(report));
        QCOMPARE(OutsideTools::pageCount(path), pages);
        // What a killed save leaves is its own temporary file, never the target's name.
        for (const QString &name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden)) {
            if (name != QLatin1String("large.pdf") && !left.contains(name)) {
                ++interrupted;
                QVERIFY2(name.startsWith(QLatin1String(".large.pdf."))
                             && name.endsWith(QLatin1String(RV_SAVE_TEMP_SUFFIX)),
                         qPrintable(name));
                left << name;
            }
        }
    }
    // The kills fell during the saving, not all before the first save ended.
    QVERIFY(changed > 0);

    // Once they are old enough to be taken for left behind, the next open
    // removes them; nothing else in the folder is touched.
    for (const QString &name : left) {
        const time_t then = time(nullptr) - RV_SAVE_STALE_SECONDS - 1;
        const struct timeval times[2] = { { then, 0 }, { then, 0 } };
        QCOMPARE(::utimes(QFile::encodeName(dir.filePath(name)).constData(), times), 0);
    }
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{ QStringLiteral("large.pdf") });
    qInfo("%d of 20 runs changed the file, %d were killed in the middle of a write", changed, interrupted);
}

int main(int argc, char *argv[])
{
    QuilloTest::prepareEnvironment();
    QApplication app(argc, argv);
    QuilloTest::setIdentity();
    QuilloTest::setUnattended();
    const QString childPath = qEnvironmentVariable(kChildVariable);
    if (!childPath.isEmpty())
        return runChild(childPath);
    TestSaveKill tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_save_kill.moc"
