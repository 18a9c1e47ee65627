#ifndef KYSAVEFAILURE_H
#define KYSAVEFAILURE_H

#include <QString>

// What the user reads when writing a document's file failed: "文件保存失败"
// with the reason the writer gave (a full disk, no permission to write, or the
// system's text). Without a reason the ordinary save's text stands.
namespace KySaveFailure {

// reason: the error text of ky_save_write, empty when there is none.
QString text(const QString &reason);

} // namespace KySaveFailure

#endif
