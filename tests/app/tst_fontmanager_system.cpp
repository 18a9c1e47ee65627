#include "quillotest.h"

#include "kyfontmanager.h"

// The font manager over the fonts this platform actually has installed (the
// install script brings DejaVu and Noto CJK): the text tools must offer them.
class FontManagerSystemTest : public QObject
{
    Q_OBJECT

private slots:
    void installedFamiliesAreOffered();
    void styleResolvesToItsOwnFace_data();
    void styleResolvesToItsOwnFace();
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

QUILLO_TEST_MAIN(FontManagerSystemTest)
#include "tst_fontmanager_system.moc"
