#include "kytextfont.h"

#include "kyfontmanager.h"
#include "ky_font_subset.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStringList>

Q_LOGGING_CATEGORY(lcTextFont, "quillo.textfont")

namespace {
// Faces with TrueType outlines come first: a subset of a CID-keyed CFF face
// (Noto Sans CJK's) keeps its original CIDs, which MuPDF then draws as missing
// glyphs, while the text writer addresses glyphs by their new numbers.
const QStringList &preferredFamilies()
{
    static const QStringList families = {
        QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("WenQuanYi Zen Hei"),
        QStringLiteral("Droid Sans Fallback"), QStringLiteral("Noto Sans CJK SC"),
        QStringLiteral("Source Han Sans SC"),  QStringLiteral("Noto Sans CJK"),
    };
    return families;
}

// The family's regular face when its file is there.
QString regularFile(const QString &family)
{
    const QString file = KyFontManager::instance()->resolveFontFile(family, false, false);
    return QFileInfo(file).isFile() ? file : QString();
}

KyTextFont::Choice choose(const QString &family, const QString &path)
{
    KyTextFont::Choice choice;
    choice.family = family;
    choice.path = path;
    const QByteArray file = QFile::encodeName(path);
    const int face = find_font_face_index(file.constData(), family.toUtf8().constData());
    choice.faceIndex = face < 0 ? 0 : face;
    return choice;
}
} // namespace

KyTextFont::Choice KyTextFont::systemTextFont()
{
    const QMap<QString, QList<font_entry_record>> fonts = KyFontManager::instance()->chineseFontEntries();
    for (const QString &wanted : preferredFamilies()) {
        const auto found = fonts.constFind(wanted);
        if (found == fonts.constEnd())
            continue;
        const QString path = regularFile(wanted);
        if (!path.isEmpty())
            return choose(wanted, path);
    }
    for (auto it = fonts.constBegin(); it != fonts.constEnd(); ++it) {
        const QString path = regularFile(it.key());
        if (!path.isEmpty())
            return choose(it.key(), path);
    }
    qCWarning(lcTextFont) << "no Chinese font installed: text documents use the built-in fonts";
    return Choice();
}
