/*
 * Loads Qt's own translation catalogues into the test application and looks up single strings the
 * way Qt does. The rows of the Chinese check share one installation, and a locale without
 * catalogues has to report none loaded.
 */
#include "quillotest.h"

#include "kytranslations.h"

#include <QCoreApplication>

// Qt's own texts speak the program's language.
class TranslationsTest : public QObject
{
    Q_OBJECT

private slots:
    void qtTextsAreChinese_data();
    void qtTextsAreChinese();
    void unknownLocaleLoadsNothing();
};

void TranslationsTest::qtTextsAreChinese_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("chinese");
    // Message-box and dialog buttons, the text fields' context menu, the file dialog.
    QTest::newRow("Cancel button") << "QPlatformTheme" << "Cancel" << "取消";
    QTest::newRow("Open button") << "QPlatformTheme" << "Open" << "打开";
    QTest::newRow("context menu Copy") << "QWidgetTextControl" << "&Copy" << "复制(&C)";
    QTest::newRow("file dialog overwrite question") << "QFileDialog"
        << "%1 already exists.\nDo you want to replace it?" << "%1 已存在。\n您想要替换它吗？";
}

void TranslationsTest::qtTextsAreChinese()
{
    QFETCH(QString, context);
    QFETCH(QString, english);
    QFETCH(QString, chinese);
    // Being static, this installs the translators on the first row only; later rows reuse the
    // count.
    static const int loaded = KyTranslations::installQtTranslations(QCoreApplication::instance());
    QVERIFY2(loaded > 0, "Qt's translations are missing (Debian's qt6-translations-l10n)");
    // The context and the English source text together form the lookup key, so "&Copy" has to keep
    // its ampersand to be found.
    QCOMPARE(QCoreApplication::translate(qPrintable(context), qPrintable(english)), chinese);
}

void TranslationsTest::unknownLocaleLoadsNothing()
{
    QCOMPARE(KyTranslations::installQtTranslations(QCoreApplication::instance(), QLocale(QLocale::Zulu)), 0);
}

QUILLO_TEST_MAIN(TranslationsTest)
#include "tst_translations.moc"
