/*
 * Has a Python script make the page, and removes spaces between CJK and Latin characters with two
 * regular expressions.
 */
#include "spacedchinese.h"

#include "quillotest.h"

#include <QFile>
#include <QRegularExpression>

namespace SpacedChinese {

bool write(const QString &path)
{
    // Removed first, so that the existence check below cannot pass on a file from an earlier run.
    QFile::remove(path);
    return QuilloTest::run(QStringLiteral("/usr/bin/python3"),
                           {QStringLiteral(QUILLO_TEST_DIR "/common/make_spaced_chinese.py"), path})
        == 0
        && QFile::exists(path);
}

QString unspacedBesideLatin(QString text)
{
    // The lookahead leaves the Latin character in place; after both passes "签订 PDF 合同" is
    // "签订PDF合同", while "hello world" keeps its space.
    static const QRegularExpression cjkThenLatin(
        QStringLiteral("([\\x{3000}-\\x{9FFF}\\x{FF00}-\\x{FFEF}])\\s+(?=[0-9A-Za-z])"));
    static const QRegularExpression latinThenCjk(
        QStringLiteral("([0-9A-Za-z])\\s+(?=[\\x{3000}-\\x{9FFF}\\x{FF00}-\\x{FFEF}])"));
    text.replace(cjkThenLatin, QStringLiteral("\\1"));
    return text.replace(latinThenCjk, QStringLiteral("\\1"));
}

} // namespace SpacedChinese
