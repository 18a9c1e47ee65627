#include "spacedchinese.h"

#include "quillotest.h"

#include <QFile>

namespace SpacedChinese {

bool write(const QString &path)
{
    QFile::remove(path);
    return QuilloTest::run(QStringLiteral("/usr/bin/python3"),
                           {QStringLiteral(QUILLO_TEST_DIR "/common/make_spaced_chinese.py"), path})
        == 0
        && QFile::exists(path);
}

} // namespace SpacedChinese
