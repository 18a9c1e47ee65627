#include "quillotest.h"

#include "eventloopwatch.h"
#include "kymodal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <optional>

#include <unistd.h>

namespace QuilloTest {

namespace {
const char kSandboxVariable[] = "QUILLO_TEST_SANDBOX";

// The sandbox goes with the process: it is made before the application object
// and so removed after everything made later has been destroyed at exit. A
// child forked from the test (which runs the exit handlers too) leaves it to
// the process that made it, and so does a test program started by another
// one (which may kill it): it works in its parent's sandbox.
class Sandbox
{
public:
    Sandbox() : m_owner(::getpid())
    {
        const QString inherited = qEnvironmentVariable(kSandboxVariable);
        if (!inherited.isEmpty() && QDir(inherited).exists()) {
            m_path = inherited;
            return;
        }
        m_dir.emplace(QDir::tempPath() + QStringLiteral("/quillo-test-XXXXXX"));
        m_path = m_dir->path();
        qputenv(kSandboxVariable, QFile::encodeName(m_path));
    }
    ~Sandbox()
    {
        if (m_dir && ::getpid() != m_owner)
            m_dir->setAutoRemove(false);
    }
    QString path() const { return m_path; }

private:
    std::optional<QTemporaryDir> m_dir;
    QString m_path;
    const pid_t m_owner;
};

Sandbox &sandbox()
{
    static Sandbox sandbox;
    return sandbox;
}
} // namespace

void prepareEnvironment()
{
    const QString root = sandbox().path();
    for (const char *name : { "config", "data", "cache" })
        QDir(root).mkpath(QString::fromLatin1(name));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root + QStringLiteral("/cache")));
    // The credential store is the session's, shared by every test program
    // that ctest runs beside this one: a program that stores a wrong signing
    // password must not change what another signs with. Each sandbox keeps
    // its secrets under a name of its own (a program it starts shares them).
    if (qEnvironmentVariableIsEmpty("QUILLO_KEYCHAIN_SERVICE"))
        qputenv("QUILLO_KEYCHAIN_SERVICE", QFile::encodeName(QStringLiteral("Quillo-test-") + QFileInfo(root).fileName()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QUILLO_RENDER_DPI"))
        qputenv("QUILLO_RENDER_DPI", "96");
}

void setIdentity()
{
    QCoreApplication::setApplicationName(QStringLiteral("Quillo"));
    QCoreApplication::setOrganizationName(QStringLiteral("com.tolmar.Varnel"));
}

void setUnattended()
{
    KyModal::setUnattended(true);
}

QString sandboxDir()
{
    return sandbox().path();
}

QString fixture(const QString &name)
{
    return QStringLiteral(QUILLO_TEST_FIXTURES) + QLatin1Char('/') + name;
}

int run(const QString &program, const QStringList &arguments, QByteArray *out, QByteArray *err,
        int timeoutMs)
{
    // The test's own wait: a window watched meanwhile is not taken for frozen.
    const EventLoopWatch::TestHold hold;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return -1;
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (out)
        *out = process.readAllStandardOutput();
    if (err)
        *err = process.readAllStandardError();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool makePdf(const QString &path, int pages, const QString &pageSize)
{
    QTemporaryDir work;
    QStringList args = { QStringLiteral("create"), QStringLiteral("-o"), path };
    for (int i = 1; i <= pages; ++i) {
        const QString page = work.filePath(QStringLiteral("page%1.txt").arg(i));
        QFile file(page);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QStringLiteral("%%MediaBox %1\n%%Font Helv Helvetica\nBT /Helv 24 Tf 72 700 Td (Page %2) Tj ET\n")
                       .arg(pageSize)
                       .arg(i)
                       .toLatin1());
        file.close();
        args << page;
    }
    return run(QStringLiteral("mutool"), args) == 0 && QFile::exists(path);
}

} // namespace QuilloTest
