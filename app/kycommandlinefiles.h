#ifndef KYCOMMANDLINEFILES_H
#define KYCOMMANDLINEFILES_H

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// The files named on the command line: the ones the program opens, and the
// others with the reason each cannot be opened, for the message that names
// them. A file opens when its content is a PDF's, whatever its name ends in.
namespace KyCommandLineFiles {

// A named file that cannot be opened: its absolute path and why, in the
// user's words ("文件不存在", "不是 PDF 文件" ...).
struct Refusal
{
    QString path;
    QString reason;
};

struct Files
{
    QList<QUrl> open; // canonical file URLs, in argument order
    QList<Refusal> refused; // in argument order
};

// Sorts an argument list (element 0 is the program itself; "varnel://"
// arguments are skipped). A path or a file URL, relative ones included, is
// made absolute. Looks at each file's first bytes, never opens a FIFO or a
// device, and reads nothing more. GUI thread or any.
Files read(const QStringList &arguments);

// The message that names every refused file with its reason.
QString message(const QList<Refusal> &refused);

} // namespace KyCommandLineFiles

#endif
