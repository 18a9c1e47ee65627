#include "kytranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QTranslator>

Q_LOGGING_CATEGORY(lcTranslations, "quillo.translations")

namespace KyTranslations {

QLocale programLocale()
{
    return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
}

namespace {
bool install(QCoreApplication *app, const QLocale &locale, const QString &catalog, const QString &folder)
{
    auto *translator = new QTranslator(app);
    if (translator->load(locale, catalog, QStringLiteral("_"), folder) && app->installTranslator(translator))
        return true;
    delete translator;
    return false;
}
} // namespace

int installQtTranslations(QCoreApplication *app, const QLocale &locale)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // "qt" is a catalog of catalogs (qtbase, qtdeclarative, ...); where it is
    // missing, the two modules whose texts we show are loaded one by one.
    if (install(app, locale, QStringLiteral("qt"), folder))
        return 1;
    int loaded = 0;
    for (const QString &catalog : { QStringLiteral("qtbase"), QStringLiteral("qtdeclarative") })
        loaded += install(app, locale, catalog, folder) ? 1 : 0;
    if (loaded == 0)
        qCWarning(lcTranslations) << "no Qt translations for" << locale.name() << "in" << folder;
    return loaded;
}

} // namespace KyTranslations
