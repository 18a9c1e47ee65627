/*
 * Runs the program's web views against a local fake service and records the links they open.
 * start() must succeed before views are created, because it makes the harness whose QML engine
 * they use. Addresses are set on the shared network manager and the token on the shared settings,
 * so both act on the whole process.
 */
#include "serviceviews.h"

#include "kyappsettings.h"
#include "kynetworkmanager.h"
#include "mainwindowharness.h"
#include "quickitems.h"

#include <QDesktopServices>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

ServiceViews::ServiceViews() = default;

ServiceViews::~ServiceViews()
{
    // The handlers are process-wide and point at this object, so they are removed before it goes.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // Deleted here, the harness goes before the m_service member, so the service outlives the QML
    // engine. After a failed start() the pointer is still null, which delete accepts.
    delete m_harness;
}

bool ServiceViews::start()
{
    if (!m_service.start())
        return false;
    m_service.serveRoutes(QStringLiteral("/api"));
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openUrl");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
    // The addresses are in place before the harness is made, and the service has to be running
    // before they are asked for.
    configure(true);
    m_harness = new MainWindowHarness;
    return true;
}

void ServiceViews::configure(bool configured)
{
    KyNetworkManager *manager = KyNetworkManager::instance();
    manager->setIsTest(0);
    manager->setProductBaseUrl(configured ? m_service.url(QStringLiteral("/api")) : QString());
    manager->setProductBaseOssUrl(configured ? m_service.url(QStringLiteral("/static")) : QString());
}

void ServiceViews::signIn()
{
    KyAppSettings::instance()->user()->setToken(m_service.loginToken);
}

void ServiceViews::signOut()
{
    KyAppSettings::instance()->user()->setToken(QString());
}

void ServiceViews::openUrl(const QUrl &url)
{
    // Full encoding keeps escapes in the recorded text: a space stays "%20".
    opened << url.toString(QUrl::FullyEncoded);
}

QObject *ServiceViews::create(const QByteArray &qml, const QVariantMap &properties)
{
    QQmlComponent component(m_harness->engine());
    // The address need not exist; it is the base for relative names, so "KyAddSign.qml" in the
    // text resolves to "qrc:/qml/KyAddSign.qml".
    component.setData(qml, QUrl(QStringLiteral("qrc:/qml/TestHost.qml")));
    // The object outlives the local component and belongs to the caller; on failure the QML errors
    // are printed and null is returned.
    QObject *object = component.createWithInitialProperties(properties);
    if (!object)
        qWarning().noquote() << component.errorString();
    return object;
}

QObject *ServiceViews::createView(const QString &file, const QVariantMap &properties)
{
    QQmlComponent component(m_harness->engine(), QUrl(QStringLiteral("qrc:/qml/") + file));
    QObject *object = component.createWithInitialProperties(properties);
    if (!object)
        qWarning().noquote() << component.errorString();
    return object;
}

QQuickItem *ServiceViews::find(QObject *root, const QString &name)
{
    // A window is not an item itself, so its search starts at the content item.
    if (auto *window = qobject_cast<QQuickWindow *>(root))
        return QuickItems::find(window->contentItem(), name);
    return QuickItems::find(qobject_cast<QQuickItem *>(root), name);
}
