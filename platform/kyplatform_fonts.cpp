#include "kyplatform_fonts.h"

#include <QFile>
#include <QList>
#include <QRegularExpression>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>

namespace KyPlatform {

namespace {

struct FontFace {
    QString file;
    bool primaryFamily = false; // the family is the face's first (main) name
    bool primaryStyle = false;  // the style is the face's first (main) style name
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
};

QString stringValue(FcPattern *pattern, const char *object, int index)
{
    FcChar8 *value = nullptr;
    if (FcPatternGetString(pattern, object, index, &value) != FcResultMatch || !value)
        return QString();
    return QString::fromUtf8(reinterpret_cast<const char *>(value));
}

// Every scalable face of the family, and of that style when one is given.
// The pattern is built value by value: a name such as "Arial:bold" stays
// one family name instead of being read as pattern syntax.
QList<FontFace> listFaces(const QString &family, const QString &style)
{
    QList<FontFace> faces;
    const QByteArray familyBytes = family.toUtf8();
    const QByteArray styleBytes = style.toUtf8();

    FcPattern *pattern = FcPatternCreate();
    if (!pattern)
        return faces;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(familyBytes.constData()));
    if (!style.isEmpty())
        FcPatternAddString(pattern, FC_STYLE, reinterpret_cast<const FcChar8 *>(styleBytes.constData()));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcObjectSet *objects = FcObjectSetBuild(FC_FILE, FC_FAMILY, FC_STYLE, FC_WEIGHT, FC_SLANT, nullptr);
    FcFontSet *set = objects ? FcFontList(nullptr, pattern, objects) : nullptr;

    for (int i = 0; set && i < set->nfont; ++i) {
        FcPattern *font = set->fonts[i];
        FontFace face;
        FcChar8 *file = nullptr;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file)
            continue;
        face.file = QFile::decodeName(reinterpret_cast<const char *>(file));
        face.primaryFamily = stringValue(font, FC_FAMILY, 0).compare(family, Qt::CaseInsensitive) == 0;
        face.primaryStyle = !style.isEmpty()
            && stringValue(font, FC_STYLE, 0).compare(style, Qt::CaseInsensitive) == 0;
        FcPatternGetInteger(font, FC_WEIGHT, 0, &face.weight);
        FcPatternGetInteger(font, FC_SLANT, 0, &face.slant);
        faces.append(face);
    }

    if (set)
        FcFontSetDestroy(set);
    if (objects)
        FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);

    // The font configuration lists in no fixed order; make the choice stable.
    std::sort(faces.begin(), faces.end(),
              [](const FontFace &a, const FontFace &b) { return a.file < b.file; });
    return faces;
}

// A face whose main names are the ones asked for beats one that carries them
// only as alternative names (a condensed face also listed as plain "Bold").
QString bestNamedFace(const QList<FontFace> &faces)
{
    const FontFace *best = nullptr;
    int bestScore = -1;
    for (const FontFace &face : faces) {
        const int score = (face.primaryFamily ? 2 : 0) + (face.primaryStyle ? 1 : 0);
        if (score > bestScore) {
            best = &face;
            bestScore = score;
        }
    }
    return best ? best->file : QString();
}

QString regularFace(const QList<FontFace> &faces)
{
    const FontFace *best = nullptr;
    int bestCost = 0;
    for (const FontFace &face : faces) {
        const int cost = std::abs(face.weight - FC_WEIGHT_REGULAR)
            + (face.slant == FC_SLANT_ROMAN ? 0 : 1000) + (face.primaryFamily ? 0 : 10000);
        if (!best || cost < bestCost) {
            best = &face;
            bestCost = cost;
        }
    }
    return best ? best->file : QString();
}

} // namespace

QString fontFilePath(const QString &family, const QString &style)
{
    if (family.trimmed().isEmpty())
        return QString();

    // The font database tells families of several foundries apart as
    // "Family [Foundry]"; the font configuration knows the family alone.
    static const QRegularExpression foundrySuffix(QStringLiteral("\\s+\\[[^\\]]*\\]$"));
    QString name = family;
    name.remove(foundrySuffix);

    if (!style.isEmpty()) {
        const QString named = bestNamedFace(listFaces(name, style));
        if (!named.isEmpty())
            return named;
    }
    return regularFace(listFaces(name, QString()));
}

const QStringList &platformChineseFamilyNames()
{
    // Debian's CJK families carry no Chinese local name, so they are listed here.
    static const QStringList names = {
        QStringLiteral("Noto Sans CJK"), QStringLiteral("Noto Serif CJK"), QStringLiteral("Noto Sans Mono CJK"),
        QStringLiteral("WenQuanYi"),     QStringLiteral("AR PL"),          QStringLiteral("Droid Sans Fallback"),
    };
    return names;
}

const QStringList &platformLatinFamilyPrefixes()
{
    static const QStringList prefixes = {
        QStringLiteral("DejaVu"),
        QStringLiteral("Liberation"),
    };
    return prefixes;
}

} // namespace KyPlatform
