#include "kydocument.h"
#include "kydocumentpreload.h"
#include "kylaunchprobe.h"
#include "kymessagebox.h"
#include "kymupdfmanager.h"
#include "kyplatform_memory.h"
#include "kypdfthumbnailprovider.h"
#include "kyscreenmanager.h"
#include "kystartup.h"
#include "kytranslations.h"
#include "kyupdatemanager.h"
#include "kywindowmanager.h"
#include "myapplication.h"

#include <QFontDatabase>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QThreadPool>

#include <memory>

int main(int argc, char *argv[])
{
    KyPlatform::tuneAllocator();
    MyApplication app(argc, argv);
    KyStartup::setIdentity();
    // The first file of the command line is read while the window is made.
    KyDocumentPreload::start(KyStartup::filesToAnnounce(QCoreApplication::arguments()).value(0).toLocalFile());
    KyStartup::addShutdownStep(KyDocumentPreload::drop);
    // The font database reads the system's font configuration, some 10 ms,
    // before the window's first text: read on a thread while the types load.
    QThreadPool::globalInstance()->start([] { QFontDatabase::families(); });
    KyTranslations::installQtTranslations(&app);

    KyUpdateManager updateManager;
    KyStartup::registerQmlTypes(&updateManager);

    // The views' scratch document outlives the engine that shows it.
    KyDocument tmpDocument(nullptr, nullptr);
    QQmlApplicationEngine engine;
    KyStartup::setQmlEngine(&engine);
    // The window's types load on the engine's loader thread from here on, some
    // 100 ms, while this thread gets ready; the load below waits for what is left.
    std::unique_ptr<QQmlComponent> windowTypes = KyStartup::beginLoadingWindow(&engine);
    KyStartup::prepareWindowText();

    KyScreenManager screenManager;
    KyWindowManager windowManager(&engine);
    KyMessageBox messageBox;
    engine.addImageProvider(QStringLiteral("pdfthumb"), new KyPdfThumbnailProvider);

    QQmlContext *root = engine.rootContext();
    root->setContextProperty(QStringLiteral("screenManager"), &screenManager);
    root->setContextProperty(QStringLiteral("tmpDocument"), &tmpDocument);
    root->setContextProperty(QStringLiteral("windowManager"), &windowManager);
    root->setContextProperty(QStringLiteral("messageBox"), &messageBox);

    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(-1); },
        Qt::QueuedConnection);
    engine.load(KyStartup::mainQmlUrl());
    windowTypes.reset();

    KyLaunchProbe::armFromEnvironment(&app);
    KyStartup::announceFiles(QCoreApplication::arguments());

    const int result = app.exec();
    KyStartup::shutdown();
    KyStartup::setQmlEngine(nullptr);
    return result;
}
