/*
 * Provides difficult PDF files for tests, made by Python scripts, and reads or resets a process's
 * peak memory. write() and writeOne() go through a cache in the build folder: cached() makes what
 * is absent, and the callers get copies, so a test can change its files without touching the
 * cache. writeFlat() bypasses the cache and runs its script on each call.
 */
#include "hostilefixtures.h"

#include "quillotest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace HostileFixtures {

namespace {
const QString kScript = QStringLiteral(QUILLO_TEST_DIR "/common/make_hostile_pdfs.py");

// Making the corpus takes half a minute of a processor (the deep outline, the
// compression bomb), and several test programs use it: it is made once for the
// script as it stands and kept in the build folder, from where each program
// copies it. A folder is only ever complete: it is made under another name and
// renamed, and of two programs making it at once, one rename wins.
QString cacheFolder()
{
    QFile script(kScript);
    if (!script.open(QIODevice::ReadOnly))
        return {};
    // The folder's name depends on the script's content, so an edited script gets a new folder and
    // old files are not used for it.
    const QByteArray hash = QCryptographicHash::hash(script.readAll(), QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral(QUILLO_BINARY_DIR "/hostile-corpus-") + QString::fromLatin1(hash);
}

// Gives the cached file, making it first; false with the reason when it cannot.
bool cached(const QString &name, const std::function<bool(const QString &made, QString *error)> &make,
            QString *path, QString *error)
{
    const QString folder = cacheFolder();
    if (folder.isEmpty()) {
        *error = QStringLiteral("cannot read ") + kScript;
        return false;
    }
    *path = QDir(folder).filePath(name);
    // Existence is enough of a check, because a file or folder gets this name only by a rename
    // once it is complete.
    if (QFileInfo::exists(*path))
        return true;
    QDir().mkpath(folder);
    // Staging lies inside the cache folder, so the rename stays on one file system and does not
    // turn into a copy. What is left in it is removed when staging goes out of scope.
    QTemporaryDir staging(folder + QStringLiteral("/making-XXXXXX"));
    const QString made = staging.filePath(name);
    if (!staging.isValid() || !make(made, error))
        return false;
    // The rename fails when another program was faster; its result is then used instead.
    return QDir().rename(made, *path) || QFileInfo::exists(*path);
}

bool copyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QFileInfo &entry : QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = QDir(to).filePath(entry.fileName());
        // QFile::copy() does not overwrite, so a file of the same name in the target makes the
        // copy fail. The first failure stops the walk and leaves what was copied so far.
        if (entry.isDir() ? !copyTree(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}
} // namespace

QStringList write(const QString &folder, QString *error)
{
    QString corpus;
    const auto make = [](const QString &made, QString *why) {
        QByteArray err;
        if (QuilloTest::run(QStringLiteral("/usr/bin/python3"), {kScript, made}, nullptr, &err, 300000) == 0)
            return true;
        *why = QStringLiteral("make_hostile_pdfs.py failed: ") + QString::fromLocal8Bit(err);
        return false;
    };
    if (!cached(QStringLiteral("corpus"), make, &corpus, error))
        return {};
    // Only files at the top of the corpus are named; copyTree() copies subfolders too, but they
    // are not in the list.
    QStringList names = QDir(corpus).entryList(QDir::Files, QDir::Name);
    if (names.isEmpty() || !copyTree(corpus, folder)) {
        *error = QStringLiteral("cannot copy the corpus from ") + corpus;
        return {};
    }
    // The FIFO is made in the caller's folder and not in the cache: QDir lists FIFOs only with
    // QDir::System, so copyTree() would leave it out. Opening one for reading normally blocks
    // until a writer comes.
    const QByteArray fifo = QFile::encodeName(QDir(folder).filePath(QStringLiteral("fifo.pdf")));
    if (::mkfifo(fifo.constData(), 0600) != 0) {
        *error = QStringLiteral("mkfifo failed");
        return {};
    }
    names << QStringLiteral("fifo.pdf");
    // Reading /dev/zero never reaches an end, so a reader that loads the whole file first would
    // not finish.
    if (!QFile::link(QStringLiteral("/dev/zero"), QDir(folder).filePath(QStringLiteral("dev-zero.pdf")))) {
        *error = QStringLiteral("cannot link /dev/zero");
        return {};
    }
    names << QStringLiteral("dev-zero.pdf");
    return names;
}

bool writeOne(const QString &kind, const QString &path)
{
    const auto make = [&kind](const QString &made, QString *why) {
        // With -c, sys.argv[0] is "-c" itself, so the folder of the module is argv[1], the maker's
        // name argv[2] and the output path argv[3].
        const QString script = QStringLiteral("import sys\n"
                                              "sys.path.insert(0, sys.argv[1])\n"
                                              "import make_hostile_pdfs as m\n"
                                              "open(sys.argv[3], 'wb').write(getattr(m, sys.argv[2])())\n");
        if (QuilloTest::run(QStringLiteral("/usr/bin/python3"),
                            {QStringLiteral("-c"), script, QStringLiteral(QUILLO_TEST_DIR "/common"), kind, made},
                            nullptr, nullptr, 300000)
            == 0)
            return true;
        *why = QStringLiteral("make_hostile_pdfs.py has no ") + kind;
        return false;
    };
    QString file;
    QString error;
    // Each kind is cached on its own, such as "one-unrenderable_page.pdf", so asking for one file
    // does not make the whole corpus.
    if (!cached(QStringLiteral("one-") + kind + QStringLiteral(".pdf"), make, &file, &error)) {
        qWarning().noquote() << error;
        return false;
    }
    // An older file has to go first, as QFile::copy() refuses to overwrite. Nothing being there to
    // remove is fine.
    QFile::remove(path);
    return QFile::copy(file, path);
}

bool writeFlat(const QString &path, int pages, FlatTree shape)
{
    QStringList arguments { QStringLiteral(QUILLO_TEST_DIR "/common/make_flat_pdf.py") };
    if (shape == FlatTree::OnePageListed)
        arguments << QStringLiteral("--one-page-listed");
    arguments << path << QString::number(pages);
    return QuilloTest::run(QStringLiteral("/usr/bin/python3"), arguments, nullptr, nullptr, 600000) == 0;
}

qint64 peakMemoryKb(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // From "VmHWM:   12345 kB" the first 6 characters are cut, trimming leaves "12345 kB", and
        // the part before the space gives 12345.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

bool resetPeakMemory()
{
    // Linux takes "5" written here as the request to set VmHWM back to the current resident size,
    // so a later reading covers only what follows.
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

} // namespace HostileFixtures
