#include "quillotest.h"

#include "kyfontmanager.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <tuple>

namespace {

// What makes a face regular, read from the font file itself: slanted (italic
// or oblique), distance from the normal width and from the regular weight.
using FaceShape = std::tuple<bool, int, int>;

bool faceShape(const QString &file, int index, FaceShape *shape)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return false;
    FT_Face face = nullptr;
    bool read = false;
    if (FT_New_Face(library, QFile::encodeName(file).constData(), index, &face) == 0) {
        const auto *os2 = static_cast<const TT_OS2 *>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        if (os2) {
            const bool slanted = (face->style_flags & FT_STYLE_FLAG_ITALIC) || (os2->fsSelection & (1 << 9));
            *shape = FaceShape(slanted, std::abs(int(os2->usWeightClass) - 400), std::abs(int(os2->usWidthClass) - 5));
            read = true;
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return read;
}

// Every face font configuration lists under the family, by file and index.
QList<QPair<QString, int>> familyFaces(const QString &family)
{
    QList<QPair<QString, int>> faces;
    FcPattern *pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.toUtf8().constData()));
    FcObjectSet *objects = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
    FcFontSet *set = FcFontList(nullptr, pattern, objects);
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8 *file = nullptr;
        int index = 0;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
            continue;
        FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
        faces.append({ QFile::decodeName(reinterpret_cast<const char *>(file)), index });
    }
    if (set)
        FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return faces;
}

// The most regular shape among the faces of the file(s) for which `wanted` holds.
template<typename Wanted>
bool bestShape(const QList<QPair<QString, int>> &faces, Wanted wanted, FaceShape *best)
{
    bool found = false;
    for (const auto &face : faces) {
        FaceShape shape;
        if (!wanted(face.first) || !faceShape(face.first, face.second, &shape))
            continue;
        if (!found || shape < *best)
            *best = shape;
        found = true;
    }
    return found;
}

} // namespace

// The font manager over the fonts this platform actually has installed (the
// install script brings DejaVu and Noto CJK): the text tools must offer them.
class FontManagerSystemTest : public QObject
{
    Q_OBJECT

private slots:
    void installedFamiliesAreOffered();
    void styleResolvesToItsOwnFace_data();
    void styleResolvesToItsOwnFace();
    void everyFamilyIsHandedItsRegularFace();
    void boldAndItalicButtonsChooseThoseFaces_data();
    void boldAndItalicButtonsChooseThoseFaces();
};

void FontManagerSystemTest::installedFamiliesAreOffered()
{
    const QVariantMap chinese = KyFontManager::instance()->chineseFonts();
    const QVariantMap other = KyFontManager::instance()->systemFonts();

    const auto hasFamily = [](const QVariantMap &fonts, const QString &prefix) {
        for (auto it = fonts.cbegin(); it != fonts.cend(); ++it) {
            if (it.key().startsWith(prefix) && QFileInfo::exists(it.value().toString()))
                return true;
        }
        return false;
    };
    QVERIFY2(hasFamily(chinese, "Noto Sans CJK"), qPrintable(chinese.keys().join(", ")));
    QVERIFY2(hasFamily(other, "DejaVu Sans"), qPrintable(other.keys().join(", ")));
    QVERIFY(KyFontManager::instance()->isFontSupportChinese(chinese.firstKey()));
    QVERIFY(!other.contains(chinese.firstKey()));
}

// DejaVu Sans names its slanted faces "Oblique" and has condensed faces of
// the same weight: an upright request must get the plain face.
void FontManagerSystemTest::styleResolvesToItsOwnFace_data()
{
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<QString>("file");

    QTest::newRow("regular") << false << false << "DejaVuSans.ttf";
    QTest::newRow("bold") << true << false << "DejaVuSans-Bold.ttf";
    QTest::newRow("oblique") << false << true << "DejaVuSans-Oblique.ttf";
    QTest::newRow("bold oblique") << true << true << "DejaVuSans-BoldOblique.ttf";
}

void FontManagerSystemTest::styleResolvesToItsOwnFace()
{
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(QString, file);

    const QString resolved = KyFontManager::instance()->resolveFontFile(QStringLiteral("DejaVu Sans"), bold, italic);
    QCOMPARE(QFileInfo(resolved).fileName(), file);
}

// The file the text tool gets for a family chosen in its list is the family's
// regular face: upright, of normal width and weight, whichever face the font
// database lists first. DejaVu Serif has a condensed face and DejaVu Sans an
// oblique one under the same family name.
void FontManagerSystemTest::everyFamilyIsHandedItsRegularFace()
{
    QVariantMap files = KyFontManager::instance()->systemFonts();
    files.insert(KyFontManager::instance()->chineseFonts());
    for (const char *family : { "DejaVu Sans", "DejaVu Serif", "Noto Sans CJK SC", "WenQuanYi Micro Hei" })
        QVERIFY2(files.contains(QLatin1String(family)), family);
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString file = it.value().toString();
        QCOMPARE(KyFontManager::instance()->resolveFontFile(it.key(), false, false), file);
        const QList<QPair<QString, int>> faces = familyFaces(it.key());
        FaceShape best;
        FaceShape handed;
        QVERIFY2(bestShape(faces, [](const QString &) { return true; }, &best), qPrintable(it.key()));
        QVERIFY2(bestShape(faces, [&file](const QString &face) { return face == file; }, &handed),
                 qPrintable(it.key() + QLatin1String(": ") + file));
        QVERIFY2(handed == best, qPrintable(it.key() + QLatin1String(": ") + file));
    }
    QCOMPARE(QFileInfo(files.value(QStringLiteral("DejaVu Serif")).toString()).fileName(),
             QStringLiteral("DejaVuSerif.ttf"));
    QCOMPARE(QFileInfo(files.value(QStringLiteral("DejaVu Sans")).toString()).fileName(), QStringLiteral("DejaVuSans.ttf"));
}

void FontManagerSystemTest::boldAndItalicButtonsChooseThoseFaces_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<QString>("file");

    QTest::newRow("serif") << "DejaVu Serif" << false << false << "DejaVuSerif.ttf";
    QTest::newRow("serif bold") << "DejaVu Serif" << true << false << "DejaVuSerif-Bold.ttf";
    QTest::newRow("serif italic") << "DejaVu Serif" << false << true << "DejaVuSerif-Italic.ttf";
    QTest::newRow("serif bold italic") << "DejaVu Serif" << true << true << "DejaVuSerif-BoldItalic.ttf";
    QTest::newRow("chinese bold") << "Noto Sans CJK SC" << true << false << "NotoSansCJK-Bold.ttc";
}

void FontManagerSystemTest::boldAndItalicButtonsChooseThoseFaces()
{
    QFETCH(QString, family);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(QString, file);
    QCOMPARE(QFileInfo(KyFontManager::instance()->resolveFontFile(family, bold, italic)).fileName(), file);
}

QUILLO_TEST_MAIN(FontManagerSystemTest)
#include "tst_fontmanager_system.moc"
