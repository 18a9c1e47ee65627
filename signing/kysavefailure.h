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

// The document's file was written or replaced by another program since the
// document read it, and is not written over: "文件已被其他程序修改…，请另存为".
QString changedElsewhereText();

// The same, for a document that can no longer read all of itself (its large
// file was written in place), which cannot be saved anywhere.
QString unreadableText();

// The folder of the document's file was moved or deleted: nothing can be
// written beside its name, and the document is to be saved elsewhere.
QString folderGoneText();

// Shows the text in the program's warning box.
void show(const QString &text);

// Shows the text with "另存为" and "取消"; true when "另存为" was pressed.
bool offerSaveAs(const QString &text);

} // namespace KySaveFailure

#endif
