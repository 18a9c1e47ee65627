#include "quillotest.h"

#include "hostilefixtures.h"

#include <QProcess>
#include <QTemporaryDir>

// The real program started on a file, as the launch benchmark starts it: it
// reports when page 1 is on the screen and quits by itself. The file of the
// command line is read while the window is made, so crafted files come first
// on the command line here.
class TestProgramLaunch : public QObject
{
    Q_OBJECT

private slots:
    void reportsPageOneAndQuits_data();
    void reportsPageOneAndQuits();
    void withoutTheVariableKeepsRunning();

private:
    static QProcessEnvironment environment(const QTemporaryDir &home);
    QTemporaryDir m_dir;
};

QProcessEnvironment TestProgramLaunch::environment(const QTemporaryDir &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        env.insert(QString::fromLatin1(name), home.filePath(QString::fromLatin1(name)));
    return env;
}

void TestProgramLaunch::reportsPageOneAndQuits_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("normal") << QString();
    // Page trees that claim more pages than they hold: the count is mended
    // before any page is shown.
    QTest::newRow("two billion claimed") << QStringLiteral("huge_count");
    QTest::newRow("loops in the kids") << QStringLiteral("kids_loop");
    QTest::newRow("nodes listed twice") << QStringLiteral("page_tree_doubling");
}

void TestProgramLaunch::reportsPageOneAndQuits()
{
    QFETCH(QString, kind);
    const QString pdf = m_dir.filePath((kind.isEmpty() ? QStringLiteral("normal") : kind) + QStringLiteral(".pdf"));
    QVERIFY(kind.isEmpty() ? QuilloTest::makePdf(pdf, 3) : HostileFixtures::writeOne(kind, pdf));

    QTemporaryDir home;
    QProcessEnvironment env = environment(home);
    env.insert(QStringLiteral("QUILLO_FIRST_PAGE_EXIT"), QStringLiteral("1"));
    QProcess quillo;
    quillo.setProcessEnvironment(env);
    quillo.setProcessChannelMode(QProcess::SeparateChannels);
    quillo.start(QStringLiteral(QUILLO_BINARY_DIR "/Quillo"), { pdf });
    QVERIFY(quillo.waitForStarted());
    const bool ended = quillo.waitForFinished(120000);
    const QByteArray output = quillo.readAllStandardOutput();
    if (!ended) {
        quillo.kill();
        quillo.waitForFinished();
    }
    QVERIFY2(ended, output.constData());
    const QList<QByteArray> lines = output.split('\n');
    QByteArray reported;
    for (const QByteArray &line : lines) {
        if (line.startsWith("first-page-shown "))
            reported = line.mid(17);
    }
    bool isNumber = false;
    QVERIFY2(reported.toLongLong(&isNumber) > 0 && isNumber, output.constData());
}

void TestProgramLaunch::withoutTheVariableKeepsRunning()
{
    const QString pdf = m_dir.filePath(QStringLiteral("plain.pdf"));
    QVERIFY(QuilloTest::makePdf(pdf, 2));
    QTemporaryDir home;
    QProcess quillo;
    quillo.setProcessEnvironment(environment(home));
    quillo.start(QStringLiteral(QUILLO_BINARY_DIR "/Quillo"), { pdf });
    QVERIFY(quillo.waitForStarted());
    // Long enough for page 1 to be shown; nothing is reported, nothing quits.
    QVERIFY(!quillo.waitForFinished(8000));
    QVERIFY(!quillo.readAllStandardOutput().contains("first-page-shown"));
    quillo.kill();
    quillo.waitForFinished();
}

QUILLO_TEST_MAIN(TestProgramLaunch)
#include "tst_program_launch.moc"
