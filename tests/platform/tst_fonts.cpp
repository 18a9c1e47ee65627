#include "fontfixtures.h"

#include "kyplatform_fonts.h"

// The font file of a family and style, from the test's private font configuration.
class PlatformFontsTest : public QObject
{
    Q_OBJECT

private slots:
    void fontFilePath_data();
    void fontFilePath();
};

void PlatformFontsTest::fontFilePath_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("file"); // below the fixture folder; empty for none

    QTest::newRow("regular") << "Arial" << "Regular" << "arial.ttf";
    QTest::newRow("bold") << "Arial" << "Bold" << "arialbd.ttf";
    QTest::newRow("italic") << "Arial" << "Italic" << "ariali.ttf";
    QTest::newRow("bold italic") << "Arial" << "Bold Italic" << "arialbi.ttf";
    QTest::newRow("letter case ignored") << "arial" << "bold" << "arialbd.ttf";
    QTest::newRow("foundry suffix") << "Arial [Tolmar]" << "Bold" << "arialbd.ttf";
    QTest::newRow("chinese bold") << "Microsoft YaHei UI" << "Bold" << "msyhbd.ttf";
    // A style the family lacks: the family's regular face stands for it.
    QTest::newRow("missing style") << "Times New Roman" << "Bold" << "times.ttf";
    QTest::newRow("no style") << "Courier New" << "" << "cour.ttf";
    QTest::newRow("upright over bold italic") << "Courier New" << "Italic" << "cour.ttf";
    QTest::newRow("unknown family") << "No Such Family" << "Regular" << "";
    QTest::newRow("empty family") << "" << "Regular" << "";
    // Names are data, never pattern syntax.
    QTest::newRow("pattern colon") << "Arial:bold" << "" << "";
    QTest::newRow("pattern list") << "Nothing,Arial" << "Regular" << "";
    QTest::newRow("pattern size") << "Arial-12" << "Regular" << "";
    QTest::newRow("format characters") << "%s%n Arial" << "%s" << "";
}

void PlatformFontsTest::fontFilePath()
{
    QFETCH(QString, family);
    QFETCH(QString, style);
    QFETCH(QString, file);

    const QString expected = file.isEmpty() ? QString() : QuilloTest::testFontsDir() + QLatin1Char('/') + file;
    QCOMPARE(KyPlatform::fontFilePath(family, style), expected);
}

QUILLO_FONT_TEST_MAIN(PlatformFontsTest)
#include "tst_fonts.moc"
