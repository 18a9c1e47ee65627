/*
 * Words the messages for failed saves and shows them in KyMessageBox. The text functions just
 * return strings; the caller passes one to show, or to offerSaveAs to let the user choose another
 * place.
 */
#include "kysavefailure.h"

#include "kymessagebox.h"

namespace KySaveFailure {

QString text(const QString &reason)
{
    if (reason.isEmpty())
        return QStringLiteral("文件保存失败，因为源文件被占用，建议另存为");
    return QStringLiteral("文件保存失败: %1").arg(reason);
}

QString saveAsText(const QString &reason)
{
    // Both forms tell the user that the original file is unchanged.
    if (reason.isEmpty())
        return QStringLiteral("另存为失败，原文件未改动");
    return QStringLiteral("另存为失败: %1，原文件未改动").arg(reason);
}

QString compressText(const QString &reason)
{
    if (reason.isEmpty())
        return QStringLiteral("压缩失败");
    return QStringLiteral("压缩失败: %1").arg(reason);
}

QString readOnlyText()
{
    return QStringLiteral("文件是只读的，请另存为");
}

QString changedElsewhereText()
{
    return QStringLiteral("文件已被其他程序修改，为免覆盖其内容，未保存到原文件，请另存为");
}

QString folderGoneText()
{
    return QStringLiteral("文件所在的文件夹已被移动或删除，请另存为");
}

QString unreadableText()
{
    return QStringLiteral("文件已被其他程序修改，文档的内容已无法完整读取，无法保存");
}

bool offerSaveAs(const QString &text)
{
    // The box answers with a button number, and 0 stands for "另存为"; any other answer counts as a
    // refusal.
    return KyMessageBox().saveAsQuestion(QStringLiteral("提示"), text) == 0;
}

void show(const QString &text)
{
    KyMessageBox().warning(QStringLiteral("提示"), text);
}

} // namespace KySaveFailure
