#include "hostilefixtures.h"

#include "quillotest.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace HostileFixtures {

QStringList write(const QString &folder, QString *error)
{
    QByteArray out;
    QByteArray err;
    const QString script = QStringLiteral(QUILLO_TEST_DIR "/common/make_hostile_pdfs.py");
    if (QuilloTest::run(QStringLiteral("/usr/bin/python3"), {script, folder}, &out, &err, 120000) != 0) {
        *error = QStringLiteral("make_hostile_pdfs.py failed: ") + QString::fromLocal8Bit(err);
        return {};
    }
    QStringList names = QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QByteArray fifo = QFile::encodeName(QDir(folder).filePath(QStringLiteral("fifo.pdf")));
    if (::mkfifo(fifo.constData(), 0600) != 0) {
        *error = QStringLiteral("mkfifo failed");
        return {};
    }
    names << QStringLiteral("fifo.pdf");
    if (!QFile::link(QStringLiteral("/dev/zero"), QDir(folder).filePath(QStringLiteral("dev-zero.pdf")))) {
        *error = QStringLiteral("cannot link /dev/zero");
        return {};
    }
    names << QStringLiteral("dev-zero.pdf");
    return names;
}

bool writeOne(const QString &kind, const QString &path)
{
    const QString script = QStringLiteral("import sys\n"
                                          "sys.path.insert(0, sys.argv[1])\n"
                                          "import make_hostile_pdfs as m\n"
                                          "open(sys.argv[3], 'wb').write(getattr(m, sys.argv[2])())\n");
    return QuilloTest::run(QStringLiteral("/usr/bin/python3"),
                           {QStringLiteral("-c"), script, QStringLiteral(QUILLO_TEST_DIR "/common"), kind, path})
        == 0;
}

qint64 peakMemoryKb(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

void resetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

} // namespace HostileFixtures
