#include "kysavefailure.h"

namespace KySaveFailure {

QString text(const QString &reason)
{
    if (reason.isEmpty())
        return QStringLiteral("文件保存失败，因为源文件被占用，建议另存为");
    return QStringLiteral("文件保存失败: %1").arg(reason);
}

} // namespace KySaveFailure
