/*
 * Checks the installer scripts that KyUpdateManager writes, by comparing text and by running them.
 * The batch script is read back and compared line by line. The shell scripts run under sh in a
 * temporary folder whose bin directory comes first on PATH, so the commands called there are
 * recorders that append their name and arguments to the file named by $CALLS. readCalls() turns
 * that file back into lists, which are compared in order with the calls expected for the
 * installer's file name. Many of the names hold quotes, substitutions or separators that would
 * leave a file PWNED behind if a shell evaluated them.
 */
#include "quillotest.h"

#include "kyupdatemanager.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// A command that records how it was called: its name and arguments, each ended
// by a zero byte, the call ended by a record separator.
const char *const kRecorder = "#!/bin/sh\n"
                              "{ printf '%s\\0' \"$(basename \"$0\")\" \"$@\"; printf '\\036'; } >>\"$CALLS\"\n";

// hdiutil also mounts an image holding one application, named $APPNAME.
const char *const kHdiutil = "#!/bin/sh\n"
                             "{ printf '%s\\0' hdiutil \"$@\"; printf '\\036'; } >>\"$CALLS\"\n"
                             "if [ \"$1\" = attach ]; then\n"
                             "    while [ $# -gt 0 ]; do\n"
                             "        [ \"$1\" = -mountpoint ] && mkdir -p \"$2/$APPNAME\"\n"
                             "        shift\n"
                             "    done\n"
                             "fi\n";

// A file name that would run a command if it reached a shell unquoted.
const QString kHostileApp = QStringLiteral("Evil $(touch PWNED) `touch PWNED` 'q'.app");

// Setting the permissions comes last because it replaces the whole set: the owner may read, write
// and execute, and nobody else gets anything. A failed open or a short write returns false, so a
// test stops before it runs half a script.
bool writeExecutable(const QString &path, const QByteArray &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return false;
    // Closing flushes the buffered text and gives up the write handle; Linux refuses to execute a
    // file that is still open for writing.
    file.close();
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Reads the recorders' file back, one list per call with the command's name first. The bytes
// "sleep", zero, "2", zero, separator become the list sleep, 2. A file that does not exist yet
// gives an empty list, so shellScripts() can poll before the first command has run.
QList<QStringList> readCalls(const QString &path)
{
    QFile file(path);
    QList<QStringList> calls;
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    for (const QByteArray &record : file.readAll().split('\036')) {
        // Each call ends with the separator, so the split leaves an empty piece after the last
        // one.
        if (record.isEmpty())
            continue;
        QStringList call;
        QList<QByteArray> parts = record.split('\0');
        // Taking off just this piece, rather than skipping empty ones, keeps an argument that is
        // itself empty in the list.
        parts.removeLast(); // after the last zero byte
        for (const QByteArray &part : parts)
            call << QString::fromUtf8(part);
        calls << call;
    }
    return calls;
}

} // namespace

class TestInstallerScripts : public QObject
{
    Q_OBJECT

private slots:
    void batchScript_data();
    void batchScript();
    void refusedPathRemovesAnOlderScript();
    void shellScripts_data();
    void shellScripts();
};

// The rows that are accepted come before the refused ones. That order matters to batchScript(),
// which expects a refusal to leave no script on disk.
void TestInstallerScripts::batchScript_data()
{
    QTest::addColumn<QString>("installer");
    QTest::addColumn<QString>("startLine"); // empty: refused
    // The start command takes a first quoted word as the window title, so the empty pair of quotes
    // keeps the path from being read as one. Slashes come out as backslashes.
    QTest::newRow("plain") << QStringLiteral("/home/u/update/Quillo-1.2.exe")
                           << QStringLiteral("start \"\" \"\\home\\u\\update\\Quillo-1.2.exe\"");
    QTest::newRow("ampersand stays inside the quotes")
        << QStringLiteral("C:/Temp/a & b.exe") << QStringLiteral("start \"\" \"C:\\Temp\\a & b.exe\"");
    QTest::newRow("quote would end the word") << QStringLiteral("C:/Temp/a\" & calc & \".exe") << QString();
    // The Windows command processor expands %PATH% inside double quotes as well, so quoting the
    // path would not be enough here and the path is refused.
    QTest::newRow("percent would expand") << QStringLiteral("C:/Temp/%PATH%.exe") << QString();
    QTest::newRow("line break would start a command") << QStringLiteral("C:/Temp/a\r\ncalc.exe") << QString();
    QTest::newRow("no installer") << QString() << QString();
}

// Both outcomes are checked on disk as well as in the return value: a path that is refused gives
// an empty string, an accepted one the full path of the script in the update folder.
void TestInstallerScripts::batchScript()
{
    QFETCH(QString, installer);
    QFETCH(QString, startLine);
    const QString script = KyUpdateManager::writeInstallerScript(installer);
    if (startLine.isEmpty()) {
        QVERIFY(script.isEmpty());
        // An accepted row run earlier has left win_installer.bat in this folder, so its absence
        // shows that a refusal also deletes the older script.
        QVERIFY(!QFile::exists(QDir(KyUpdateManager::updateFolder()).filePath(QStringLiteral("win_installer.bat"))));
        return;
    }
    QCOMPARE(script, QDir(KyUpdateManager::updateFolder()).filePath(QStringLiteral("win_installer.bat")));
    QFile file(script);
    // Opened without text mode, so line ends are compared exactly as written; a carriage return
    // before a line feed would make the line checks below fail.
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QCOMPARE(text, KyUpdateManager::installerScriptText(installer));
    const QList<QByteArray> lines = text.split('\n');
    // Eight line feeds give nine pieces, with the four commands at the odd indexes 1, 3, 5 and 7.
    QCOMPARE(lines.size(), 9); // the text begins and ends with a line feed
    QCOMPARE(lines.at(1), QByteArray("@echo off"));
    // Three pings a second apart make a pause of about two seconds before the installer starts.
    QCOMPARE(lines.at(3), QByteArray("ping 127.0.0.1 -n 3 > nul"));
    QCOMPARE(QString::fromUtf8(lines.at(5)), startLine);
    QCOMPARE(lines.at(7), QByteArray("exit"));
}

// Tries two reasons for refusal, a relative path and a line break in the name. The accepted call
// between them puts a script back, so that the second refusal has something to delete. The last
// check reuses the first path and so counts on the script being written to the same place each
// time.
void TestInstallerScripts::refusedPathRemovesAnOlderScript()
{
    const QString good = KyUpdateManager::writeLinuxInstallerScript(QStringLiteral("/opt/Quillo.AppImage"));
    QVERIFY(QFile::exists(good));
    QVERIFY(KyUpdateManager::writeLinuxInstallerScript(QStringLiteral("relative/Quillo.AppImage")).isEmpty());
    QVERIFY(!QFile::exists(good));
    QVERIFY(!KyUpdateManager::writeLinuxInstallerScript(QStringLiteral("/opt/Quillo.AppImage")).isEmpty());
    QVERIFY(KyUpdateManager::writeLinuxInstallerScript(QStringLiteral("/opt/a\nb.AppImage")).isEmpty());
    QVERIFY(!QFile::exists(good));
}

// The ending of the file name decides which calls are expected. The text <path> stands for the
// installer's path and <mount> for the mount point, since both are known only at run time;
// shellScripts() puts them into the recorded calls before comparing.
void TestInstallerScripts::shellScripts_data()
{
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QStringList>("expected"); // the calls, one "name|arg|arg" text each
    const QString path = QStringLiteral("<path>");
    for (const QString &name : { QStringLiteral("Quillo.AppImage"), QStringLiteral("it's $(touch PWNED).AppImage"),
                                 QStringLiteral("a b;touch PWNED&.run") }) {
        // The last expected call, "package", is recorded by the installer file itself when the
        // script starts it.
        QTest::addRow("linux %s", qPrintable(name))
            << QStringLiteral("linux") << name
            << QStringList{ QStringLiteral("sleep|2"), QStringLiteral("chmod|+x|") + path, QStringLiteral("package") };
    }
    QTest::newRow("linux deb") << QStringLiteral("linux") << QStringLiteral("`touch PWNED` \"x\".deb")
                               << QStringList{ QStringLiteral("sleep|2"),
                                               QStringLiteral("pkexec|apt-get|install|-y|") + path,
                                               QStringLiteral("Quillo") };
    // An unknown ending still yields a script, but running it must record no call.
    QTest::newRow("linux other") << QStringLiteral("linux") << QStringLiteral("Quillo.zip") << QStringList{};
    // Here two names are hostile: the image's own file name and the application found inside the
    // mounted image, which the hdiutil replacement creates from $APPNAME.
    QTest::newRow("mac image") << QStringLiteral("mac") << QStringLiteral("Quillo $(touch PWNED).dmg")
                               << QStringList{ QStringLiteral("hdiutil|attach|-nobrowse|-quiet|-mountpoint|<mount>|")
                                                   + path,
                                               QStringLiteral("ditto|<mount>/") + kHostileApp
                                                   + QStringLiteral("|/Applications/") + kHostileApp,
                                               QStringLiteral("sleep|2"),
                                               QStringLiteral("open|/Applications/") + kHostileApp,
                                               QStringLiteral("hdiutil|detach|-quiet|<mount>") };
    // The mv command is only recorded, so nothing arrives in /Applications. A shell passes on a
    // pattern that matches nothing as it stands, which is why chmod is expected to get a literal
    // asterisk.
    QTest::newRow("mac bundle") << QStringLiteral("mac") << kHostileApp
                                << QStringList{ QStringLiteral("mv|-f|") + path + QStringLiteral("|/Applications/")
                                                    + kHostileApp,
                                                QStringLiteral("chmod|+x|/Applications/") + kHostileApp
                                                    + QStringLiteral("/Contents/MacOS/*"),
                                                QStringLiteral("open|/Applications/") + kHostileApp };
    QTest::newRow("mac other") << QStringLiteral("mac") << QStringLiteral("Quillo.pkg") << QStringList{};
}

// The script passes `sh -n`, and run with every command it calls replaced by a
// recorder, it calls exactly what it should with the installer's path as one
// argument, whatever the file is called: no name can run a command of its own.
void TestInstallerScripts::shellScripts()
{
    QFETCH(QString, system);
    QFETCH(QString, fileName);
    QFETCH(QStringList, expected);
    QTemporaryDir sandbox;
    QVERIFY(sandbox.isValid());
    const QDir root(sandbox.path());
    // The script runs in "work", so a relative "touch PWNED" would create its file inside the
    // sandbox, where the search at the end finds it.
    QVERIFY(root.mkpath(QStringLiteral("bin")) && root.mkpath(QStringLiteral("work")));
    const QString installer = root.filePath(fileName);
    // The package records its own start, like the other commands.
    QVERIFY(writeExecutable(installer, "#!/bin/sh\n{ printf 'package\\0'; printf '\\036'; } >>\"$CALLS\"\n"));
    // The chmod recorder changes no file, so writeExecutable() must already have made the package
    // executable, or the script could not start it.
    for (const char *name : { "sleep", "chmod", "pkexec", "Quillo", "ditto", "open", "mv" })
        QVERIFY(writeExecutable(root.filePath(QStringLiteral("bin/") + QLatin1String(name)), kRecorder));
    QVERIFY(writeExecutable(root.filePath(QStringLiteral("bin/hdiutil")), kHdiutil));

    const QString script = system == QLatin1String("mac") ? KyUpdateManager::writeMacInstallerScript(installer)
                                                          : KyUpdateManager::writeLinuxInstallerScript(installer);
    QVERIFY(!script.isEmpty());
    QCOMPARE(QFileInfo(script).absolutePath(), QDir(KyUpdateManager::updateFolder()).absolutePath());
    // Three bits are looked at: owner and others may execute, and others may not write.
    QCOMPARE(QFileInfo(script).permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeOther | QFileDevice::WriteOther),
             QFileDevice::ExeOwner | QFileDevice::ExeOther);
    QByteArray err;
    QCOMPARE(QuilloTest::run(QStringLiteral("sh"), { QStringLiteral("-n"), script }, nullptr, &err), 0);
    QVERIFY2(err.isEmpty(), err.constData());

    const QString calls = root.filePath(QStringLiteral("calls"));
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The recorders hide the real commands, while the system directories stay reachable for those
    // without one, such as the basename and mkdir that the recorders use.
    env.insert(QStringLiteral("PATH"), root.filePath(QStringLiteral("bin")) + QStringLiteral(":/usr/bin:/bin"));
    env.insert(QStringLiteral("CALLS"), calls);
    env.insert(QStringLiteral("APPNAME"), kHostileApp);
    env.insert(QStringLiteral("TMPDIR"), root.path());
    run.setProcessEnvironment(env);
    run.setWorkingDirectory(root.filePath(QStringLiteral("work")));
    run.start(QStringLiteral("/bin/sh"), { script });
    QVERIFY(run.waitForFinished(20000));
    // Started packages run in the background; wait for their record.
    QList<QStringList> recorded;
    // Polls for at most 50 times 100 ms, about five seconds. A row that expects no calls leaves at
    // the first pass, and calls that never come show up as a difference in the comparison below.
    for (int i = 0; i < 50; ++i) {
        recorded = readCalls(calls);
        if (recorded.size() >= expected.size())
            break;
        QTest::qWait(100);
    }

    QString mount;
    QStringList texts;
    // The script picks the mount point itself, so it is read from the argument after -mountpoint.
    // It has to be known before the loop below rewrites the calls.
    for (const QStringList &call : recorded) {
        const int at = call.indexOf(QStringLiteral("-mountpoint"));
        if (at >= 0 && at + 1 < call.size())
            mount = call.at(at + 1);
    }
    for (QStringList call : recorded) {
        for (QString &arg : call) {
            // The installer's path must be a whole argument: had the shell split or changed it, it
            // would stay unreplaced and the comparison would fail. The mount point is replaced
            // inside longer arguments too, as in <mount>/ followed by the application's name.
            if (arg == installer)
                arg = QStringLiteral("<path>");
            else if (!mount.isEmpty())
                arg.replace(mount, QStringLiteral("<mount>"));
        }
        texts << call.join(QLatin1Char('|'));
    }
    QCOMPARE(texts, expected);
    // The recorded calls cannot show a command that has no recorder, such as touch, so the whole
    // sandbox is searched for its result, hidden files included.
    QDirIterator files(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext())
        QVERIFY2(QFileInfo(files.next()).fileName() != QLatin1String("PWNED"), "a file name ran a command");
}

QUILLO_TEST_MAIN(TestInstallerScripts)
#include "tst_installerscripts.moc"
