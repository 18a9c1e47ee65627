#ifndef KYSAVEFAILURE_H
#define KYSAVEFAILURE_H

#include <QString>

// What the user reads when writing a document's file failed, one way for every
// kind of save: what failed, then the reason the writer gave (a full disk, no
// permission to write, or the system's text).
namespace KySaveFailure {

// A save of the document's own file: "文件保存失败" with the reason.
// reason: the error text of ky_save_write, empty when there is none; without a
// reason the ordinary save's text stands.
QString text(const QString &reason);

// A save as, which never touches the original: "另存为失败" with the reason.
QString saveAsText(const QString &reason);

// A compressed copy, which never touches the original: "压缩失败" with the reason.
QString compressText(const QString &reason);

// A file the user may not write is not written: "文件是只读的，请另存为".
QString readOnlyText();

// Shows the text in the program's warning box.
void show(const QString &text);

} // namespace KySaveFailure

#endif
