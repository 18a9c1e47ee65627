/*
 * Each test starts the built program as a child process with a controlled environment and judges
 * it from outside, by its output, its process state and its exit code. Two tests name files on the
 * command line, poll the merged output until the expected lines have arrived, check that the
 * process still runs, and then kill it. The third makes startup fail and waits for the process to
 * end by itself.
 */
#include "quillotest.h"

#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

// Runs the real executable, as a user would start it.
class ProgramTest : public QObject
{
    Q_OBJECT

private slots:
    void announcesTheFileAndKeepsRunning();
    void namedFilesOpenOrAreNamed();
    void brokenMainWindowExitsWithMinusOne();

private:
    static QString program() { return QStringLiteral(QUILLO_BINARY_DIR "/Quillo"); }
    static QProcessEnvironment environment();
};

QProcessEnvironment ProgramTest::environment()
{
    // setProcessEnvironment() replaces the whole environment of the child, so the settings are
    // added to a copy of the inherited one.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QT_LOGGING_RULES", "quillo.*=true");
    return env;
}

void ProgramTest::announcesTheFileAndKeepsRunning()
{
    QTemporaryDir dir;
    // The space and the '#' catch a path that is split or read as a URL, where '#' would begin a
    // fragment.
    const QString pdf = dir.filePath("my file #1.pdf");
    QVERIFY(QuilloTest::makePdf(pdf, 2));

    QProcess quillo;
    quillo.setProcessEnvironment(environment());
    // The argument is relative to this folder, while the expected line holds the absolute path.
    quillo.setWorkingDirectory(dir.path());
    quillo.setProcessChannelMode(QProcess::MergedChannels);
    quillo.start(program(), { "my file #1.pdf" });
    QVERIFY(quillo.waitForStarted());

    QByteArray output;
    const QByteArray line = QStringLiteral("📄 有效 PDF 文件: %1").arg(pdf).toUtf8();
    // readAll() drains the pipe, so each poll appends to output; a line that arrives in two pieces
    // is still found.
    QTRY_VERIFY_WITH_TIMEOUT((output += quillo.readAll()).contains(line), 20000);
    // Still running a moment later: the event loop owns the program now.
    QTest::qWait(500);
    QCOMPARE(quillo.state(), QProcess::Running);
    quillo.kill();
    quillo.waitForFinished();
}

// Files named on the command line that cannot be opened are named with their
// reason, beside a PDF without the suffix, which opens; the program runs on.
void ProgramTest::namedFilesOpenOrAreNamed()
{
    QTemporaryDir dir;
    const QString contract = dir.filePath("contract");
    QVERIFY(QuilloTest::makePdf(contract, 2));
    const QByteArray d = QFile::encodeName(dir.path() + '/');
    // The link's target is its own name in the same folder, so resolving it never reaches a file.
    QCOMPARE(::symlink("loop.pdf", (d + "loop.pdf").constData()), 0);
    // Nothing writes to this pipe, so a plain blocking open for reading would hang.
    QCOMPARE(::mkfifo((d + "pipe.pdf").constData(), 0600), 0);

    QProcess quillo;
    quillo.setProcessEnvironment(environment());
    quillo.setWorkingDirectory(dir.path());
    quillo.setProcessChannelMode(QProcess::MergedChannels);
    quillo.start(program(), { "loop.pdf", "pipe.pdf", "contract", "missing.pdf" });
    QVERIFY(quillo.waitForStarted());

    const QList<QByteArray> lines = {
        QStringLiteral("📄 有效 PDF 文件: %1").arg(contract).toUtf8(),
        QStringLiteral("cannot open %1 - 符号链接指回自身，找不到文件").arg(dir.filePath("loop.pdf")).toUtf8(),
        QStringLiteral("cannot open %1 - 不是普通文件（管道、设备或套接字）").arg(dir.filePath("pipe.pdf")).toUtf8(),
        QStringLiteral("cannot open %1 - 文件不存在").arg(dir.filePath("missing.pdf")).toUtf8(),
    };
    QByteArray output;
    // The lines may come in any order, since each is sought in everything read so far.
    const auto hasAll = [&] {
        output += quillo.readAll();
        for (const QByteArray &line : lines) {
            if (!output.contains(line))
                return false;
        }
        return true;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(hasAll(), output.constData(), 20000);
    QTest::qWait(500);
    QCOMPARE(quillo.state(), QProcess::Running);
    quillo.kill();
    quillo.waitForFinished();
}

void ProgramTest::brokenMainWindowExitsWithMinusOne()
{
    QTemporaryDir dir;
    const QString broken = dir.filePath("Main.qml");
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("import QtQuick\nItem { this is not qml }\n");
    file.close();

    QProcessEnvironment env = environment();
    env.insert("QUILLO_MAIN_QML", broken);
    QProcess quillo;
    quillo.setProcessEnvironment(env);
    quillo.start(program(), {});
    QVERIFY(quillo.waitForFinished(20000));
    // An exit code means something only after a normal exit, so a crash is ruled out first.
    QCOMPARE(quillo.exitStatus(), QProcess::NormalExit);
    QCOMPARE(quillo.exitCode(), 255); // -1 as the system reports it
}

QUILLO_TEST_MAIN(ProgramTest)
#include "tst_program.moc"
