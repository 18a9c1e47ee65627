/*
 * Runs the font manager singleton against a fixed set of fixture fonts and compares its family
 * maps, style entries and resolved file paths with exact expectations. Every test reads the same
 * shared instance, so the one that reloads it must leave equal content behind for the others. The
 * table-driven tests ask for one family per row, and a family without an answer is expected to
 * give false or an empty path rather than an error.
 */
#include "fontfixtures.h"

#include "kyfontmanager.h"

// The font manager over the fixture fonts: which families are kept, how they
// are split, and which file a family and style resolve to.
class FontManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void familyLists();
    void familyOnBothListsIsWalkedTwice();
    void styles_data();
    void styles();
    void resolveFontFile_data();
    void resolveFontFile();
    void fontFilePath();
    void chineseSupport();
    void displayAndStyleNames();
    void reloadRebuilds();

private:
    // Paths are compared as strings, so the manager has to return the same spelling of the
    // directory, not merely the same file.
    static QString font(const QString &file) { return QuilloTest::testFontsDir() + QLatin1Char('/') + file; }
    KyFontManager *manager() { return KyFontManager::instance(); }
};

void FontManagerTest::familyLists()
{
    const QVariantMap chinese = manager()->chineseFonts();
    // QVariantMap sorts its keys, so the expected list is in key order, whatever order the fonts
    // were found in.
    QCOMPARE(chinese.keys(), QStringList({ "Microsoft YaHei UI", "SimSun" }));
    QCOMPARE(chinese.value("SimSun").toString(), font("simsun.ttf"));
    // A family's file is that of its regular style.
    QCOMPARE(chinese.value("Microsoft YaHei UI").toString(), font("msyh.ttf"));

    // "Foo Arial" holds a prefix only after another word; "Plain Test Sans" is on no list.
    const QVariantMap other = manager()->systemFonts();
    // Upper-case letters sort before lower-case ones, which puts "verdana pro" after "Times New
    // Roman".
    QCOMPARE(other.keys(), QStringList({ "Arial", "Arial Song", "Courier New", "Times New Roman", "verdana pro" }));
    QCOMPARE(other.value("Times New Roman").toString(), font("times.ttf"));
    QCOMPARE(other.value("Arial").toString(), font("arial.ttf"));
    QCOMPARE(other.value("Courier New").toString(), font("cour.ttf"));

    for (const QString &family : other.keys())
        QVERIFY2(!chinese.contains(family), qPrintable(family));
}

void FontManagerTest::familyOnBothListsIsWalkedTwice()
{
    // One file gives two equal paths here, so code that walks the entries of a family must cope
    // with duplicates.
    const auto entries = manager()->otherFontEntries().value("Arial Song");
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0).fontFilePath, font("arialsong.ttf"));
    QCOMPARE(entries.at(1).fontFilePath, font("arialsong.ttf"));

    // Four faces give four entries in a fixed order. styleIndex counts along that order from 0, so
    // Bold Italic has index 3.
    const auto arial = manager()->otherFontEntries().value("Arial");
    QCOMPARE(arial.size(), 4);
    QStringList styles;
    for (const font_entry_record &entry : arial)
        styles << entry.style;
    QCOMPARE(styles, QStringList({ "Regular", "Bold", "Italic", "Bold Italic" }));
    for (int k = 0; k < arial.size(); ++k) {
        const font_entry_record &entry = arial.at(k);
        QCOMPARE(entry.styleIndex, k);
        QCOMPARE(entry.styleLabel, entry.style);
        // The flags must agree with the style name: "Bold Italic" needs both set, "Regular"
        // neither.
        QCOMPARE(entry.isBold, entry.style.contains("Bold"));
        QCOMPARE(entry.isItalic, entry.style.contains("Italic"));
    }
}

void FontManagerTest::styles_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");

    QTest::newRow("four styles") << "Arial" << true << true;
    QTest::newRow("single style") << "Times New Roman" << false << false;
    // There is no pure bold or pure italic face here; the one Bold Italic face is enough for both
    // answers.
    QTest::newRow("regular and bold italic") << "Courier New" << true << true;
    QTest::newRow("regular and bold") << "Microsoft YaHei UI" << true << false;
    QTest::newRow("single chinese style") << "SimSun" << false << false;
    QTest::newRow("not installed") << "No Such Family" << false << false;
}

void FontManagerTest::styles()
{
    QFETCH(QString, family);
    QFETCH(bool, bold);
    QFETCH(bool, italic);

    QCOMPARE(manager()->hasBold(family), bold);
    QCOMPARE(manager()->hasItalic(family), italic);
}

void FontManagerTest::resolveFontFile_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<QString>("file");

    QTest::newRow("regular") << "Arial" << false << false << "arial.ttf";
    QTest::newRow("bold") << "Arial" << true << false << "arialbd.ttf";
    QTest::newRow("italic") << "Arial" << false << true << "ariali.ttf";
    QTest::newRow("bold italic") << "Arial" << true << true << "arialbi.ttf";
    // Regular scores -200, Bold Italic 0.
    QTest::newRow("bold upright from bold italic") << "Courier New" << true << false << "courbi.ttf";
    // Regular scores 0, Bold Italic 100 - 300.
    QTest::newRow("italic from regular") << "Courier New" << false << true << "cour.ttf";
    QTest::newRow("chinese bold") << "Microsoft YaHei UI" << true << false << "msyhbd.ttf";
    // With a single face there is nothing better to choose, so even a bold italic request gets
    // that face instead of an empty path.
    QTest::newRow("single style") << "Times New Roman" << true << true << "times.ttf";
    // A family that is installed but in neither map resolves to nothing, just like one that is not
    // installed.
    QTest::newRow("installed but not kept") << "Foo Arial" << false << false << "";
    QTest::newRow("not installed") << "No Such Family" << true << false << "";
}

void FontManagerTest::resolveFontFile()
{
    QFETCH(QString, family);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(QString, file);

    // An empty file name passed through font() would give the directory and a slash, so empty rows
    // are mapped to an empty string first.
    QCOMPARE(manager()->resolveFontFile(family, bold, italic), file.isEmpty() ? QString() : font(file));
}

void FontManagerTest::fontFilePath()
{
    QCOMPARE(manager()->getFontFilePath("Arial", "Bold Italic"), font("arialbi.ttf"));
    // Localised labels are looked up under their English names.
    QCOMPARE(manager()->getFontFilePath("Arial", QStringLiteral("粗体 (Bold)")), font("arialbd.ttf"));
    // The label is also understood without an English name in brackets.
    QCOMPARE(manager()->getFontFilePath("Arial", QStringLiteral("粗斜体")), font("arialbi.ttf"));
    QCOMPARE(manager()->getFontFilePath("Arial", QStringLiteral("常规")), font("arial.ttf"));
    QCOMPARE(manager()->getFontFilePath("No Such Family", "Regular"), QString());
}

void FontManagerTest::chineseSupport()
{
    QVERIFY(manager()->isFontSupportChinese("SimSun"));
    QVERIFY(manager()->isFontSupportChinese("Microsoft YaHei UI"));
    QVERIFY(!manager()->isFontSupportChinese("Arial"));
    // Although "Arial Song" is walked twice, it is kept among the other fonts, and the answer
    // agrees with that map.
    QVERIFY(!manager()->isFontSupportChinese("Arial Song"));
    QVERIFY(!manager()->isFontSupportChinese("No Such Family"));
}

void FontManagerTest::displayAndStyleNames()
{
    QCOMPARE(manager()->getFamilyCHName("SimSun"), QString("SimSun"));
    // An unknown family is answered with the name that was passed in, not with an empty string.
    QCOMPARE(manager()->getFamilyCHName("No Such Family"), QString("No Such Family"));

    // The names are spelled as in the style field of the entries.
    QCOMPARE(manager()->styleNameForFont("Arial", false, false), QString("Regular"));
    QCOMPARE(manager()->styleNameForFont("Arial", true, false), QString("Bold"));
    QCOMPARE(manager()->styleNameForFont("Arial", true, true), QString("Bold Italic"));
}

void FontManagerTest::reloadRebuilds()
{
    // Both maps are copied before the reload, so the comparison is with the earlier content.
    const QVariantMap chinese = manager()->chineseFonts();
    const QVariantMap other = manager()->systemFonts();
    manager()->loadSystemFonts();
    QCOMPARE(manager()->chineseFonts(), chinese);
    QCOMPARE(manager()->systemFonts(), other);
    // The maps hold one file per family and would not show entries added a second time. This count
    // does: a reload on top of the old entries would give 8 instead of 4.
    QCOMPARE(manager()->otherFontEntries().value("Arial").size(), 4);
}

QUILLO_FONT_TEST_MAIN(FontManagerTest)
#include "tst_fontmanager.moc"
