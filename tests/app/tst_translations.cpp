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
    // Message-box and dialog buttons, the text fields' context menu, the Quick file dialog.
    QTest::newRow("Cancel button") << "QPlatformTheme" << "Cancel" << "取消";
    QTest::newRow("Open button") << "QPlatformTheme" << "Open" << "打开";
    QTest::newRow("context menu Copy") << "QWidgetTextControl" << "&Copy" << "复制(&C)";
    // Missing from Qt's catalog, supplied by the program.
    QTest::newRow("file dialog Filter") << "FileDialog" << "Filter" << "筛选";
    QTest::newRow("file dialog File name") << "FileDialog" << "File name" << "文件名";
}

void TranslationsTest::qtTextsAreChinese()
{
    QFETCH(QString, context);
    QFETCH(QString, english);
    QFETCH(QString, chinese);
    static const int loaded = KyTranslations::installQtTranslations(QCoreApplication::instance());
    QVERIFY2(loaded > 0, "Qt's translations are missing (Debian's qt6-translations-l10n)");
    QCOMPARE(QCoreApplication::translate(qPrintable(context), qPrintable(english)), chinese);
}

void TranslationsTest::unknownLocaleLoadsNothing()
{
    QCOMPARE(KyTranslations::installQtTranslations(QCoreApplication::instance(), QLocale(QLocale::Zulu)), 0);
}

QUILLO_TEST_MAIN(TranslationsTest)
#include "tst_translations.moc"
