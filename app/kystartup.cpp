/*
 * Carries out the program's start-up and shutdown steps. Registration hands the C++ types and
 * shared objects to QML, clears leftover temporary files and starts reading the login token, so it
 * has to come before the window's QML is loaded. File arguments are then passed on through the
 * engine manager's fileOpened signal, with refusals gathered for a later message. The shutdown
 * steps and the engine pointer are kept in state private to this namespace, without locking.
 */
#include "kystartup.h"

#include "kyappsettings.h"
#include "kycloseguard.h"
#include "kycommandlinefiles.h"
#include "kydatabasemanager.h"
#include "kydatehelper.h"
#include "kydocument.h"
#include "kyfilehelper.h"
#include "kyfilestoragemanager.h"
#include "kyfontmanager.h"
#include "kyformmodel.h"
#include "kyformstateitem.h"
#include "kyheaderfootersetmodel.h"
#include "kymessagebox.h"
#include "kymupdfmanager.h"
#include "kypagecachefolders.h"
#include "kynetworkmanager.h"
#include "kysigndata.h"
#include "kysigningpreferences.h"
#include "kysigntype.h"
#include "kytempfolders.h"
#include "kyupdatemanager.h"
#include "kyuser.h"
#include "kyverifysettings.h"
#include "kyviewstate.h"
#include "kyusermodel.h"
#include "kyutil.h"
#include "kywatermarkmodel.h"
#include "pdfimageitem.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QLocale>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTextLayout>

#include <vector>

Q_LOGGING_CATEGORY(lcStartup, "quillo.startup")

namespace KyStartup {

namespace {
QQmlApplicationEngine *g_engine = nullptr;

std::vector<std::function<void()>> &shutdownSteps()
{
    // Built on first use, so a step can be added even while other static objects are still being
    // initialised.
    static std::vector<std::function<void()>> steps;
    return steps;
}

template <typename T>
void registerSingleton(const char *uri, const char *name, T *object)
{
    qmlRegisterSingletonInstance<T>(uri, 1, 0, name, object);
}

// A singleton made when QML first uses it, not at start: T::instance(), which
// the program keeps (no engine deletes it).
template <typename T>
void registerSingletonOnUse(const char *uri, const char *name)
{
    qmlRegisterSingletonType<T>(uri, 1, 0, name, [](QQmlEngine *, QJSEngine *) -> QObject * {
        T *object = T::instance();
        // An engine takes ownership of an object returned by such a provider unless it is marked
        // like this, and would delete the shared instance along with itself.
        QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
        return object;
    });
}
} // namespace

void setIdentity()
{
    QCoreApplication::setApplicationVersion(QStringLiteral("1.1.0"));
    QCoreApplication::setOrganizationName(QStringLiteral("com.tolmar.Varnel"));
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}

void registerQmlTypes(KyUpdateManager *updateManager)
{
    const char *uri = "KyPdf";
    qmlRegisterUncreatableType<KyDocument>(uri, 1, 0, "KyDocument", QString());
    qmlRegisterType<KyWaterMarkModel>(uri, 1, 0, "KyWaterMarkModel");
    qmlRegisterType<KyHeaderFooterSetModel>(uri, 1, 0, "KyHeaderFooterSetModel");
    qmlRegisterType<KySignData>(uri, 1, 0, "KySignData");
    qmlRegisterType<KyFormModel>(uri, 1, 0, "KyFormModel");
    qmlRegisterType<KySignType>(uri, 1, 0, "KySignType");
    qmlRegisterType<KySigningPreferences>(uri, 1, 0, "KySigningPreferences");
    KyVerifySettings::apply();
    qmlRegisterType<PdfImageItem>(uri, 1, 0, "PdfImageItem");
    qmlRegisterType<KyViewState>(uri, 1, 0, "KyViewState");
    qmlRegisterType<KyFormStateItem>(uri, 1, 0, "KyFormStateItem");

    registerSingleton(uri, "KyMupdfManager", KyMupdfManager::instance());
    registerSingleton(uri, "KyCloseGuard", KyCloseGuard::instance());
    registerSingleton(uri, "KyFontManager", KyFontManager::instance());
    // The records open their database when first used; its driver loads meanwhile.
    KyDatabaseManager::loadDriverInBackground();
    registerSingletonOnUse<KyFileStorageManager>(uri, "KyFileStorageManager");
    registerSingleton(uri, "KyNetworkManager", KyNetworkManager::instance());

    KyFileHelper *fileHelper = KyFileHelper::instance();
    // Clearing comes before the helper is registered, so a temporary file that a view makes
    // through it cannot be swept away here.
    fileHelper->clearAllTempFiles();
    KyPageCacheFolders::removeUnheld(KyTempFolders::cacheRoot());
    registerSingleton(uri, "KyFileHelper", fileHelper);

    registerSingleton(uri, "KyDateHelper", KyDateHelper::instance());
    registerSingleton(uri, "KyUtil", KyUtil::instance());

    // The stored token is read on the credential store's thread while the
    // window is made; the profile is refreshed once it is in.
    KyAppSettings *settings = KyAppSettings::instance();
    // Connected before load() is called, so the signal cannot be missed however soon the token
    // arrives. The connection ends after its first delivery: a later tokenLoaded does not fetch
    // the profile again through it.
    QObject::connect(
        settings->user(), &KyUserModel::tokenLoaded, settings,
        [settings] {
            if (settings->isLogin())
                settings->getUserInfo();
        },
        Qt::SingleShotConnection);
    settings->user()->load();
    registerSingleton(uri, "KyAppSettings", settings);

    qmlRegisterUncreatableType<KyUserModel>("App", 1, 0, "KyUserModel",
                                            QStringLiteral("Accessed via KyAppSettings.user"));
    registerSingleton(uri, "KyUser", KyUser::instance());
    qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/qml/customComponents/KyTheme.qml")), uri, 1, 0,
                             "KyTheme");
    // QML gets the caller's object without owning it, so the update manager has to outlive the
    // engines that use it.
    registerSingleton(uri, "KyUpdateManager", updateManager);
}

QList<QUrl> filesToAnnounce(const QStringList &arguments)
{
    // Refused arguments are dropped silently here; announceFiles() is the one that reports them.
    return KyCommandLineFiles::read(arguments).open;
}

void announceFiles(const QStringList &arguments)
{
    const KyCommandLineFiles::Files files = KyCommandLineFiles::read(arguments);
    for (const QUrl &file : files.open) {
        qCDebug(lcStartup).noquote() << "📄 有效 PDF 文件:" << file.toLocalFile();
        // A directly connected receiver runs inside this emit, so one file's handling is finished
        // before the next is announced.
        emit KyMupdfManager::instance()->fileOpened(file);
    }
    if (files.refused.isEmpty())
        return;
    for (const KyCommandLineFiles::Refusal &refusal : files.refused)
        qCWarning(lcStartup).noquote() << "cannot open" << refusal.path << "-" << refusal.reason;
    // Said once the window shows what did open, in one box for all of them.
    const QString text = KyCommandLineFiles::message(files.refused);
    // The text is captured by value because the list it was built from is gone when the queued
    // call runs. With the manager as context, the call is dropped if the manager is destroyed
    // first.
    QMetaObject::invokeMethod(
        KyMupdfManager::instance(), [text] { KyMessageBox().critical(QStringLiteral("提示"), text); },
        Qt::QueuedConnection);
}

void addShutdownStep(std::function<void()> step)
{
    shutdownSteps().push_back(std::move(step));
}

void shutdown()
{
    // A step must not call addShutdownStep(): that would grow the vector while it is being walked.
    for (const auto &step : shutdownSteps())
        step();
    // Emptied so that a second shutdown() repeats no step, and so that whatever the steps captured
    // is released before the documents close.
    shutdownSteps().clear();
    KyMupdfManager::instance()->closeAllDocuments();
}

QUrl mainQmlUrl()
{
    const QString override = qEnvironmentVariable("QUILLO_MAIN_QML");
    if (!override.isEmpty())
        return QUrl::fromLocalFile(QFileInfo(override).absoluteFilePath());
    return QUrl(QString::fromLatin1(kMainQml));
}

std::unique_ptr<QQmlComponent> beginLoadingWindow(QQmlEngine *engine)
{
    return std::make_unique<QQmlComponent>(engine, mainQmlUrl(), QQmlComponent::Asynchronous);
}

void prepareWindowText()
{
    // The menu bar's titles and the home tab, and the Latin letters and digits
    // of names and page numbers, at the three pixel sizes of most of the texts.
    static const QString sample = QStringLiteral("文件编辑视图签名窗口帮助主页 "
                                                 "0123456789 abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    for (const int pixels : { 12, 13, 14 }) {
        QFont font = QGuiApplication::font();
        font.setPixelSize(pixels);
        QTextLayout layout(sample, font);
        // No line width is set, so endLayout() fits the whole sample on the one line and thereby
        // shapes all its characters. The layout itself is thrown away; what remains of use is in
        // the font caches.
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
    }
}

void setQmlEngine(QQmlApplicationEngine *engine)
{
    // Only the pointer is stored, without ownership; qmlEngine() returns null until this has been
    // called.
    g_engine = engine;
}

QQmlApplicationEngine *qmlEngine()
{
    return g_engine;
}

} // namespace KyStartup
