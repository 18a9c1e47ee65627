/*
 * Puts a generated shell script in the place of the program that QUILLO_PDF_HELPER names, and
 * writes the saved value back on destruction.
 */
#include "failinghelper.h"

#include "kypdfhelper.h"

#include <QDir>
#include <QFile>

FailingHelper::FailingHelper(const QString &folder, int page)
    : m_saved(qgetenv("QUILLO_PDF_HELPER"))
{
    // Looked up before the variable changes, so the script is not given its own path to exec.
    const QString real = KyPdfHelper::program();
    const QString script = QDir(folder).filePath(QStringLiteral("failing-helper-%1.sh").arg(page));
    QFile file(script);
    if (!QFile::exists(real) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    // The program calls: helper --cpu-seconds N render FILE PAGE WIDTH HEIGHT.
    file.write("#!/bin/sh\n"
               "if [ \"$3\" = render ] && [ \"$5\" = " + QByteArray::number(page) + " ]; then kill -KILL $$; fi\n"
               "exec '" + QFile::encodeName(real) + "' \"$@\"\n");
    // Closed before anyone runs it: Linux refuses to execute a file still open for writing.
    file.close();
    m_valid = file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (m_valid)
        qputenv("QUILLO_PDF_HELPER", QFile::encodeName(script));
}

FailingHelper::~FailingHelper()
{
    qputenv("QUILLO_PDF_HELPER", m_saved);
}
