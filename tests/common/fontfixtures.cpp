/*
 * Runs a Python script that fills a sandbox folder with fonts, then writes a font configuration
 * that lists this one folder and exports its path through the environment. A failed step ends the
 * sequence with its error text, so the variable is set only after the earlier steps.
 */
#include "fontfixtures.h"

#include <QDir>
#include <QFile>

#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace QuilloTest {

namespace {

// Runs the generator without an application object, which QProcess wants.
QString runGenerator(const QString &folder)
{
    const QByteArray python = "/usr/bin/python3";
    const QByteArray script = QFile::encodeName(QStringLiteral(QUILLO_TEST_DIR "/common/make_test_fonts.py"));
    const QByteArray target = QFile::encodeName(folder);
    // The pointers refer to the byte arrays above, which therefore have to outlive the spawn; the
    // closing null marks the end of the list.
    char *argv[] = { const_cast<char *>(python.constData()), const_cast<char *>(script.constData()),
                     const_cast<char *>(target.constData()), nullptr };
    pid_t pid = 0;
    if (posix_spawn(&pid, python.constData(), nullptr, nullptr, argv, environ) != 0)
        return QStringLiteral("cannot start /usr/bin/python3");
    int status = 0;
    // A child ended by a signal has no exit code, so WIFEXITED is tested before WEXITSTATUS is
    // read.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("make_test_fonts.py failed (is python3-fonttools installed?)");
    return QString();
}

} // namespace

QString testFontsDir()
{
    return sandboxDir() + QStringLiteral("/fonts");
}

QString installTestFonts()
{
    const QString folder = testFontsDir();
    const QString error = runGenerator(folder);
    if (!error.isEmpty())
        return error;

    const QString configPath = sandboxDir() + QStringLiteral("/fonts.conf");
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("cannot write ") + configPath;
    // Escaping keeps a folder name with "&" or "<" from breaking the XML.
    const QString text = QStringLiteral("<?xml version=\"1.0\"?>\n<fontconfig>\n"
                                        "  <dir>%1</dir>\n  <cachedir>%2</cachedir>\n</fontconfig>\n")
                             .arg(folder.toHtmlEscaped(),
                                  (sandboxDir() + QStringLiteral("/fontcache")).toHtmlEscaped());
    config.write(text.toUtf8());
    config.close();
    qputenv("FONTCONFIG_FILE", QFile::encodeName(configPath));
    return QString();
}

} // namespace QuilloTest
