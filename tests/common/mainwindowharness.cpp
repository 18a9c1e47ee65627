#include "mainwindowharness.h"

#include "kypdfthumbnailprovider.h"
#include "kythumbnailresponse.h"
#include "kystartup.h"
#include "kytranslations.h"
#include "kywindowmanager.h"
#include "qmlwarnings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QThread>

MainWindowHarness::MainWindowHarness()
{
    KyStartup::registerQmlTypes(&m_updateManager);
    // Qt's own texts in the program's language, as start-up installs them.
    static const int translations = KyTranslations::installQtTranslations(QCoreApplication::instance());
    Q_UNUSED(translations);
    m_engine = new QQmlApplicationEngine;
    QmlWarnings::failOnWarnings(m_engine);
    m_engine->addImageProvider(QStringLiteral("pdfthumb"), new KyPdfThumbnailProvider);
    m_windows = new KyWindowManager(m_engine);
    QQmlContext *root = m_engine->rootContext();
    root->setContextProperty("screenManager", &m_screenManager);
    root->setContextProperty("windowManager", m_windows);
    root->setContextProperty("messageBox", &m_messageBox);
}

MainWindowHarness::~MainWindowHarness()
{
    // Qt's image reader stops with the engine and never deletes a thumbnail
    // response that finishes after it: the pages' thumbnails arrive first.
    QDeadlineTimer thumbnails(30000);
    while (KyThumbnailResponse::inFlight() > 0 && !thumbnails.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    delete m_engine;
    delete m_windows;
    // What the items let go later (a canvas's painter, the engine's relays) goes
    // now: a test program never returns to an event loop that would delete it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // What the windows said while they were torn down counts too.
    QmlWarnings::checkWarningsOutsideTests();
}

bool MainWindowHarness::loadMainWindow(QObject *docManager)
{
    const int before = m_engine->rootObjects().size();
    m_engine->setInitialProperties({ { "docManager", QVariant::fromValue(docManager) } });
    m_engine->load(QUrl(KyStartup::kMainQml));
    return m_engine->rootObjects().size() == before + 1;
}
