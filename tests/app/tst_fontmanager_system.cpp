#include "quillotest.h"

#include "kyfontmanager.h"

// The font manager over the fonts this platform actually has installed (the
// install script brings DejaVu and Noto CJK): the text tools must offer them.
class FontManagerSystemTest : public QObject
{
    Q_OBJECT

private slots:
    void installedFamiliesAreOffered();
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

QUILLO_TEST_MAIN(FontManagerSystemTest)
#include "tst_fontmanager_system.moc"
