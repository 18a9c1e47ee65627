#include "quillotest.h"

#include "hostilefixtures.h"
#include "sanitizerwaits.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace {
// Far longer than from start to the normal document's first page on screen
// takes on a loaded machine, under a sanitizer too: a program that has not
// drawn it by then has hung. The wait ends as soon as every program drew it.
constexpr int kRenderLimitMs = 60000 * QuilloTest::kSanitizerSlowdown;
// How many programs run at once.
constexpr int kBatch = 6;

// One run of the program with a crafted file between two normal ones, each in a
// tab: the last becomes the shown tab after a crafted file that opens, the first
// stays shown while the error box of one that does not open waits for the user.
struct Run
{
    QString name;
    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<QProcess> process;
    QByteArray output;
    qint64 peakKb = 0;
    bool rendered = false;
};
} // namespace

// The real program opens each crafted file beside a normal one: it stays alive,
// within its memory limit, and the normal document still renders.
class TestProgramHostile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void corpusInTheProgram();

private:
    void start(Run &run);
    // Whether a normal document's first page reached the page cache of the run.
    bool normalRendered(const Run &run) const;

    QTemporaryDir m_dir;
    QStringList m_names;
    QString m_normal;
    QString m_normalAfter;
};

void TestProgramHostile::initTestCase()
{
    QString error;
    m_names = HostileFixtures::write(m_dir.path(), &error);
    QVERIFY2(!m_names.isEmpty(), qPrintable(error));
    m_normal = m_dir.filePath(QStringLiteral("normal.pdf"));
    QVERIFY(QuilloTest::makePdf(m_normal, 2));
    m_normalAfter = m_dir.filePath(QStringLiteral("normal after.pdf"));
    QVERIFY(QFile::copy(m_normal, m_normalAfter));
}

void TestProgramHostile::start(Run &run)
{
    run.home = std::make_unique<QTemporaryDir>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("quillo.startup=true"));
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        env.insert(QString::fromLatin1(name), run.home->filePath(QString::fromLatin1(name)));
    run.process = std::make_unique<QProcess>();
    run.process->setProcessEnvironment(env);
    run.process->setProcessChannelMode(QProcess::MergedChannels);
    run.process->start(QStringLiteral(QUILLO_BINARY_DIR "/Quillo"), {m_normal, m_dir.filePath(run.name), m_normalAfter});
}

bool TestProgramHostile::normalRendered(const Run &run) const
{
    QStringList folders;
    for (const QString &normal : {m_normal, m_normalAfter})
        folders << QString::fromLatin1(QCryptographicHash::hash(normal.toUtf8(), QCryptographicHash::Md5).toHex());
    QDirIterator pages(run.home->filePath(QStringLiteral("XDG_CACHE_HOME")), {QStringLiteral("page_0_*.jpg")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (pages.hasNext()) {
        const QString folder = QFileInfo(pages.next()).dir().dirName();
        if (folders.contains(folder))
            return true;
    }
    return false;
}

void TestProgramHostile::corpusInTheProgram()
{
    QStringList failures;
    for (int first = 0; first < m_names.size(); first += kBatch) {
        std::vector<Run> runs(size_t(qMin<qsizetype>(kBatch, m_names.size() - first)));
        for (size_t i = 0; i < runs.size(); ++i) {
            runs[i].name = m_names.at(first + int(i));
            start(runs[i]);
        }
        QElapsedTimer timer;
        timer.start();
        bool waiting = true;
        while (waiting && timer.elapsed() < kRenderLimitMs) {
            QTest::qWait(200);
            waiting = false;
            for (Run &run : runs) {
                run.output += run.process->readAll();
                if (run.process->state() != QProcess::Running)
                    continue;
                run.peakKb = qMax(run.peakKb, HostileFixtures::peakMemoryKb(pid_t(run.process->processId())));
                if (!run.rendered)
                    run.rendered = normalRendered(run);
                waiting = waiting || !run.rendered;
            }
        }
        // A moment more: whatever the crafted file still sets off has started.
        QTest::qWait(1000);
        for (Run &run : runs) {
            run.output += run.process->readAll();
            const bool alive = run.process->state() == QProcess::Running;
            if (alive)
                run.peakKb = qMax(run.peakKb, HostileFixtures::peakMemoryKb(pid_t(run.process->processId())));
            const bool announced = run.output.contains(m_dir.filePath(run.name).toUtf8());
            QString fault;
            if (!announced)
                fault = QStringLiteral("never opened");
            else if (!alive)
                fault = QStringLiteral("ended (exit %1)").arg(run.process->exitCode());
            else if (!run.rendered)
                fault = QStringLiteral("the normal document did not render");
            else if (run.peakKb >= HostileFixtures::kPeakMemoryLimitKb)
                fault = QStringLiteral("peak memory %1 KiB").arg(run.peakKb);
            if (!fault.isEmpty())
                failures << run.name + QStringLiteral(": ") + fault;
            run.process->kill();
            run.process->waitForFinished();
        }
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; "))));
}

QUILLO_TEST_MAIN(TestProgramHostile)
#include "tst_program_hostile.moc"
