/*
 * Picks the font file that text is written with and turns it into a path on disk. fontForText asks
 * the font manager for the family's file, tests it with covers, and turns to fallbackFont where
 * the file or its letters are lacking. fallbackFont prefers the program's own resource and leaves
 * the rest to systemChineseFont. copyFontToProgramData takes a path, such as one chosen here, and
 * copies it into fontFolder if it is a resource. Resource paths come as "qrc:/" or ":/", and QFile
 * and QRawFont know just the second, so they are rewritten before use.
 */
#include "kyfontcopy.h"

#include "kyfilecopy.h"
#include "kyfileurl.h"
#include "kyfontmanager.h"
#include "kyplatform_dirs.h"
#include "kyplatform_fonts.h"
#include "kytextfont.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRawFont>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcFontCopy, "quillo.signing.fonts")

namespace {
const QString kResourceFallback = QStringLiteral("qrc:/icons/resources/PingFangSCRegular.ttf");
// Where the resource is missing, the system's own Simplified Chinese face.
const QString kSystemFallbackFamily = QStringLiteral("Noto Sans CJK SC");

bool isResource(const QString &path)
{
    return path.startsWith(QLatin1String("qrc:/")) || path.startsWith(QLatin1String(":/"));
}

// The system's Chinese face: the text font's choice (TrueType outlines first),
// else the regular face of a Chinese-capable family that also has Latin, else
// the platform's answer for the Simplified Chinese family.
KyFontCopy::TextFont systemChineseFont()
{
    // Latin too: a Chinese-only face (Droid Sans Fallback) would lose every Latin letter.
    static const QString both = QStringLiteral("Aa中");
    const KyTextFont::Choice choice = KyTextFont::systemTextFont();
    // A choice that fails this probe is not dropped: it is kept for the case that the loop below
    // finds no better face.
    if (!choice.path.isEmpty() && KyFontCopy::covers(choice.path, both))
        return { choice.family, choice.path, true };
    const KyFontManager *manager = KyFontManager::instance();
    const auto fonts = manager->chineseFontEntries();
    for (auto it = fonts.constBegin(); it != fonts.constEnd(); ++it) {
        // No check for an empty result is needed, since covers returns false for an empty path.
        const QString file = manager->resolveFontFile(it.key(), false, false);
        if (KyFontCopy::covers(file, both))
            return { it.key(), file, true };
    }
    // No family had both scripts, so a face that failed the probe is still preferred to a lookup
    // by name.
    if (!choice.path.isEmpty())
        return { choice.family, choice.path, true };
    const QString system = KyPlatform::fontFilePath(kSystemFallbackFamily, QStringLiteral("Regular"));
    if (system.isEmpty())
        qCWarning(lcFontCopy) << "no Chinese fallback font is installed";
    // The path may be empty here, so callers must be ready for a fallback without a file.
    return { kSystemFallbackFamily, system, true };
}

// Whether the engine can read the font: a face of it loads.
bool readable(const QString &path)
{
    // With an empty text the letter loop in covers has nothing to test, so the answer rests on
    // whether the font loads.
    return KyFontCopy::covers(path, QString());
}
} // namespace

namespace KyFontCopy {

TextFont fallbackFont()
{
    // The test needs the ":/" form, while the path returned has the "qrc:/" form; covers,
    // fontExists and copyFontToProgramData accept both.
    if (QFile::exists(QStringLiteral(":/icons/resources/PingFangSCRegular.ttf")))
        return { QStringLiteral("PingFang SC"), kResourceFallback, true };
    return systemChineseFont();
}

bool covers(const QString &path, const QString &text)
{
    if (path.isEmpty())
        return false;
    QString local = path;
    if (isResource(local))
        local.replace(QLatin1String("qrc:/"), QLatin1String(":/"));
    else
        local = KyFileUrl::toLocalPath(path);
    // The pixel size is needed to load the font but has no bearing on which characters it
    // supports.
    const QRawFont font(local, 12);
    if (!font.isValid())
        return false;
    for (const QChar c : text) {
        // Half of a surrogate pair is no character by itself, so it is not looked up.
        if (!c.isSpace() && !c.isSurrogate() && !font.supportsCharacter(c))
            return false;
    }
    return true;
}

bool fontExists(const QString &path)
{
    if (path.isEmpty())
        return false;
    if (isResource(path)) {
        QString resource = path;
        resource.replace(QLatin1String("qrc:/"), QLatin1String(":/"));
        return QFile::exists(resource);
    }
    const QString local = KyFileUrl::toLocalPath(path);
    // isFile also turns down a folder of that name.
    return !local.isEmpty() && QFileInfo(local).isFile();
}

TextFont fontForText(const QString &family, const QString &path, bool bold, bool italic, const QString &text)
{
    const KyFontManager *manager = KyFontManager::instance();
    QString file = manager->resolveFontFile(family, bold, italic);
    // The caller's path counts just when the manager has no file for the family; a resolved file
    // wins over it.
    if (file.isEmpty() && fontExists(path))
        file = path;
    if (file.isEmpty()) {
        qCInfo(lcFontCopy) << "font" << family << path << "is not installed: using the Chinese fallback";
        return fallbackFont();
    }
    // New text only needs a font that is there; reading it waits for the save.
    if (text.isEmpty())
        return { family, file, false };
    if (!readable(file)) {
        qCWarning(lcFontCopy) << "font" << family << file << "cannot be read: using the Chinese fallback";
        return fallbackFont();
    }
    // This asks about the family, not the file, and comes before the letter test: "Hi中" in a
    // family the manager lists without Chinese goes to the fallback without covers being asked
    // about its letters.
    if (containsCjk(text) && !manager->isFontSupportChinese(family)) {
        qCDebug(lcFontCopy) << "the font has no Chinese: the text is written with the Chinese fallback";
        return fallbackFont();
    }
    if (!covers(file, text)) {
        // Letters the font does not have would be lost: the fallback has them.
        const TextFont fallback = fallbackFont();
        // A fallback that lacks letters too, or has no file, is no gain, so the family's own file
        // is kept.
        if (covers(fallback.path, text)) {
            qCInfo(lcFontCopy) << "the font" << family << "lacks letters of the text: using the fallback";
            return fallback;
        }
    }
    return { family, file, false };
}

bool containsCjk(const QString &text)
{
    // Chinese punctuation lies outside the range: "。" is U+3002, so a text of that alone is left
    // to the letter test in fontForText. The pattern is static so that it is built once.
    static const QRegularExpression cjk(QStringLiteral("[\\x{3400}-\\x{9fff}]"));
    return cjk.match(text).hasMatch();
}

QString fontFolder()
{
    const QString base = KyPlatform::privateDataDir();
    if (base.isEmpty())
        return {};
    const QString folder = QDir(base).filePath(QStringLiteral("fonts"));
    // An empty result from here makes copyFontToProgramData give up before it copies anything.
    if (!KyPlatform::makePrivateDir(folder)) {
        qCWarning(lcFontCopy) << "无法创建字体目录（权限问题？）:" << folder;
        return {};
    }
    return folder;
}

QString copyFontToProgramData(const QString &resourcePath)
{
    qCDebug(lcFontCopy) << "resourcePath:" << resourcePath;
    if (resourcePath.isEmpty())
        return {};
    if (!isResource(resourcePath)) {
        // Installed fonts are readable where they are: they are embedded from there.
        const QString local = KyFileUrl::toLocalPath(resourcePath);
        // toLocalPath may give an empty string, which is tested first so that QFileInfo is not
        // asked about it.
        if (local.isEmpty() || !QFileInfo(local).isFile()) {
            qCWarning(lcFontCopy) << "资源文件不存在:" << resourcePath;
            return {};
        }
        return local;
    }

    QString source = resourcePath;
    source.replace(QLatin1String("qrc:/"), QLatin1String(":/"));
    qCDebug(lcFontCopy) << "adjustedResourcePath:" << source;
    if (!QFile::exists(source)) {
        qCWarning(lcFontCopy) << "资源文件不存在:" << source;
        return {};
    }
    const QString folder = fontFolder();
    if (folder.isEmpty())
        return {};
    const QString target = KyFileCopy::copyWhenChanged(source, folder);
    if (target.isEmpty()) {
        qCWarning(lcFontCopy) << "字体文件复制失败:" << source;
        return {};
    }
    // Runs for a copy that was already there as well as for a new one.
    KyPlatform::makePrivateFile(target);
    qCDebug(lcFontCopy) << "字体文件:" << target;
    return target;
}

} // namespace KyFontCopy
