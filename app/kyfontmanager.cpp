/*
 * Sorts installed font families into Chinese-capable ones and the rest, and finds the font file
 * behind a wanted weight and slant. The walk picks families by name, splits them by the writing
 * systems the font database reports, and stores entries for styles whose file KyPlatform finds. It
 * runs on the first call that needs the two maps, through ensureLoaded, or when loadSystemFonts is
 * called directly. The property getters and resolveFontFile read those maps, while hasBold,
 * hasItalic and styleNameForFont ask Qt directly and need no walk.
 */
#include "kyfontmanager.h"

#include "kyplatform_fonts.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QStringList>

#include <algorithm>
#include <cstdlib>

Q_LOGGING_CATEGORY(lcFonts, "quillo.fonts")

namespace {

const QStringList &chineseNames()
{
    static const QStringList names = {
        QStringLiteral("SimSun"),   QStringLiteral("SimHei"),          QStringLiteral("FangSong"),
        QStringLiteral("KaiTi"),    QStringLiteral("Microsoft YaHei"), QStringLiteral("STSong"),
        QStringLiteral("STHeiti"),  QStringLiteral("PingFang"),        QStringLiteral("Song"),
        QStringLiteral("宋"),       QStringLiteral("黑"),              QStringLiteral("楷"),
    };
    return names;
}

const QStringList &latinPrefixes()
{
    static const QStringList prefixes = {
        QStringLiteral("Arial"),   QStringLiteral("Times"),   QStringLiteral("Helvetica"),
        QStringLiteral("Courier"), QStringLiteral("Verdana"),
    };
    return prefixes;
}

// Localised style labels of the font database and the English names under
// which font files are registered.
QString englishStyleName(const QString &label)
{
    static const QHash<QString, QString> names = {
        { QStringLiteral("标准 (Normal)"), QStringLiteral("Regular") },
        { QStringLiteral("粗体 (Bold)"), QStringLiteral("Bold") },
        { QStringLiteral("斜体 (Italic)"), QStringLiteral("Italic") },
        { QStringLiteral("粗体 (Bold) 斜体 (Italic)"), QStringLiteral("Bold Italic") },
        { QStringLiteral("粗斜体"), QStringLiteral("Bold Italic") },
        { QStringLiteral("常规"), QStringLiteral("Regular") },
    };
    // A label missing from the table passes through unchanged, so names already in English need no
    // entry.
    return names.value(label, label);
}

// Matches anywhere in the name and ignores case, so the entry "Song" also accepts "Songti SC".
bool hasChineseName(const QString &family)
{
    for (const QStringList *names : { &chineseNames(), &KyPlatform::platformChineseFamilyNames() }) {
        for (const QString &name : *names) {
            if (family.contains(name, Qt::CaseInsensitive))
                return true;
        }
    }
    return false;
}

// Matches only at the start of the name: "Arial Narrow" passes here, "My Arial" does not.
bool hasLatinPrefix(const QString &family)
{
    for (const QStringList *prefixes : { &latinPrefixes(), &KyPlatform::platformLatinFamilyPrefixes() }) {
        for (const QString &prefix : *prefixes) {
            if (family.startsWith(prefix, Qt::CaseInsensitive))
                return true;
        }
    }
    return false;
}

// Oblique faces (DejaVu's, say) are slanted too, though the font database
// calls only italic ones italic.
bool isSlanted(const QString &family, const QString &style)
{
    // The size 12 only completes the call; italic and oblique both differ from StyleNormal.
    return QFontDatabase::font(family, style, 12).style() != QFont::StyleNormal;
}

// Finds the word anywhere in the style name, so "SemiCondensed" counts too.
bool hasWidthName(const QString &style)
{
    static const char *const words[] = { "Condensed", "Narrow", "Compressed", "Expanded", "Extended", "Wide" };
    for (const char *word : words) {
        if (style.contains(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The family's styles, regular first, then by slant, width and distance from
// the regular weight. The font configuration lists faces in no fixed order.
QStringList orderedStyles(const QString &family)
{
    QStringList styles = QFontDatabase::styles(family);
    // Weights go up to 1000, so the distance from 400 stays far below the 10000 step and cannot
    // outrank width, nor can width outrank slant. Regular at 400 ranks 0, Bold at 700 ranks 300,
    // an upright Condensed at 400 ranks 10000, Italic 20000 and Bold Italic 20300.
    auto rank = [&family](const QString &style) {
        return (isSlanted(family, style) ? 20000 : 0) + (hasWidthName(style) ? 10000 : 0)
            + std::abs(QFontDatabase::weight(family, style) - 400);
    };
    // Stable, so styles of equal rank keep the order in which the database lists them.
    std::stable_sort(styles.begin(), styles.end(),
                     [&rank](const QString &a, const QString &b) { return rank(a) < rank(b); });
    return styles;
}

} // namespace

KyFontManager::KyFontManager(QObject *parent)
    : QObject(parent)
{
}

// Lets the const getters fill the maps on first use. The cast is allowed by the language because
// instance() creates the object as non-const.
void KyFontManager::ensureLoaded() const
{
    if (!m_loaded)
        const_cast<KyFontManager *>(this)->loadSystemFonts();
}

QMap<QString, QList<font_entry_record>> KyFontManager::chineseFontEntries() const
{
    ensureLoaded();
    return m_chineseFontEntries;
}

QMap<QString, QList<font_entry_record>> KyFontManager::otherFontEntries() const
{
    ensureLoaded();
    return m_otherFontEntries;
}

// Created on the first call and never deleted, so no destructor runs during static destruction,
// after the application object has gone.
KyFontManager *KyFontManager::instance()
{
    static KyFontManager *object = new KyFontManager;
    return object;
}

QVariantMap KyFontManager::regularFiles(const QMap<QString, QList<font_entry_record>> &entries) const
{
    QVariantMap files;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        files.insert(it.key(), resolveFontFile(it.key(), false, false));
    return files;
}

QVariantMap KyFontManager::systemFonts() const
{
    ensureLoaded();
    return regularFiles(m_otherFontEntries);
}

QVariantMap KyFontManager::chineseFonts() const
{
    ensureLoaded();
    return regularFiles(m_chineseFontEntries);
}

void KyFontManager::loadSystemFonts()
{
    // Marks the walk as done even if it finds nothing, so the getters do not search again each
    // time.
    m_loaded = true;
    // Entries are appended below, so a repeated call must start from empty maps or it would double
    // them.
    m_chineseFontEntries.clear();
    m_otherFontEntries.clear();
    m_familyDisplayNames.clear();

    // A family on both lists is walked twice, as it comes.
    QStringList candidates;
    const QStringList families = QFontDatabase::families();
    for (const QString &family : families) {
        if (hasChineseName(family))
            candidates.append(family);
        if (hasLatinPrefix(family))
            candidates.append(family);
    }

    for (const QString &family : std::as_const(candidates)) {
        if (QFontDatabase::isPrivateFamily(family)) {
            qCDebug(lcFonts) << "私有字体:" << family;
            continue;
        }
        // The name lists only admit a family; what it can write decides its map. A family admitted
        // by the prefix "Arial" lands among the Chinese entries if it supports Chinese.
        auto &target = isFontSupportChinese(family) ? m_chineseFontEntries : m_otherFontEntries;
        const QStringList styles = orderedStyles(family);
        for (int k = 0; k < styles.size(); ++k) {
            const QString &style = styles.at(k);
            const QString file = getFontFilePath(family, style);
            if (file.isEmpty())
                continue;
            font_entry_record entry;
            entry.style = style;
            entry.styleLabel = style;
            entry.fontFilePath = file;
            // k also counts the styles skipped for lack of a file, so these numbers can have gaps
            // and are not positions in the stored list.
            entry.styleIndex = k;
            entry.isBold = QFontDatabase::bold(family, style);
            entry.isItalic = QFontDatabase::italic(family, style);
            // The family's list is created with its first entry, so a family without any found
            // file never becomes a key.
            target[family].append(entry);
        }
    }
}

QString KyFontManager::getFontFilePath(const QString &fontFamily, const QString &styleName) const
{
    const QString style = englishStyleName(styleName);
    qCDebug(lcFonts).nospace() << "[Font Lookup] Family: " << fontFamily << ", Style: " << style;
    const QString file = KyPlatform::fontFilePath(fontFamily, style);
    if (file.isEmpty())
        return QString();
    // Turns slashes into backslashes on Windows and leaves the path unchanged on Unix systems.
    const QString path = QDir::toNativeSeparators(file);
    qCDebug(lcFonts) << "  => Found font path:" << path;
    return path;
}

QString KyFontManager::resolveFontFile(const QString &family, bool bold, bool italic) const
{
    ensureLoaded();
    QList<font_entry_record> entries;
    if (m_otherFontEntries.contains(family))
        entries = m_otherFontEntries.value(family);
    else if (m_chineseFontEntries.contains(family))
        entries = m_chineseFontEntries.value(family);
    else
        return QString();

    // A matching slant earns 100 points and each unit of weight distance costs one. Asked for a
    // plain face, Regular at 400 gets 100, Condensed at 400 gets 99, Italic 0 and Bold -200. Asked
    // for upright bold, a Bold Italic at 700 gets 0 and beats Regular at -200, so weight can
    // outweigh slant.
    const int targetWeight = bold ? 700 : 400;
    // Far below any score that weights up to 1000 can give, so the first entry is always taken as
    // a start.
    int bestScore = -9999;
    QString bestFile;
    for (const font_entry_record &entry : std::as_const(entries)) {
        // Asked again of the font database: its answer may differ from the stored flags.
        const int weight = QFontDatabase::weight(family, entry.style);
        const bool entryItalic = isSlanted(family, entry.style);
        // A narrowed or widened face only wins when nothing else matches as well.
        const int score = (entryItalic == italic ? 100 : 0) - std::abs(weight - targetWeight)
            - (hasWidthName(entry.style) ? 1 : 0);
        // Strictly greater, so on a tie the earlier entry stays, which is the one orderedStyles
        // put first.
        if (score > bestScore) {
            bestScore = score;
            bestFile = entry.fontFilePath;
        }
    }
    return bestFile;
}

// Anything under 700 counts as light: faces at 600 and 700 give true, faces at 700 and 900 give
// false. The styles are read from the font database, so families the manager does not keep get an
// answer too.
bool KyFontManager::hasBold(const QString &fontFamily) const
{
    const QStringList styles = QFontDatabase::styles(fontFamily);
    if (styles.size() < 2)
        return false;
    bool heavy = false;
    bool light = false;
    for (const QString &style : styles) {
        if (QFontDatabase::weight(fontFamily, style) >= 700)
            heavy = true;
        else
            light = true;
    }
    return heavy && light;
}

bool KyFontManager::hasItalic(const QString &fontFamily) const
{
    const QStringList styles = QFontDatabase::styles(fontFamily);
    if (styles.size() < 2)
        return false;
    bool slanted = false;
    bool upright = false;
    for (const QString &style : styles) {
        if (QFontDatabase::italic(fontFamily, style))
            slanted = true;
        else
            upright = true;
        // One style of each kind settles the answer, so the rest need not be asked.
        if (slanted && upright)
            return true;
    }
    return false;
}

// Support for Japanese or Korean alone does not count.
bool KyFontManager::isFontSupportChinese(const QString &fontFamily) const
{
    const QList<QFontDatabase::WritingSystem> systems = QFontDatabase::writingSystems(fontFamily);
    return systems.contains(QFontDatabase::SimplifiedChinese)
        || systems.contains(QFontDatabase::TraditionalChinese);
}

QString KyFontManager::getFamilyCHName(const QString &family) const
{
    return m_familyDisplayNames.value(family, family);
}

QString KyFontManager::styleNameForFont(const QString &family, bool bold, bool italic) const
{
    QFont font(family);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setStyle(italic ? QFont::StyleItalic : QFont::StyleNormal);
    // QFontInfo describes the font Qt matched rather than the one requested, so for a family that
    // is not installed the name comes from its substitute.
    return QFontInfo(font).styleName();
}
