#ifndef SERVICEVIEWS_H
#define SERVICEVIEWS_H

#include "fakewebservice.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariantMap>

class MainWindowHarness;
class QQuickItem;

// The web-service views' test bench: a QML engine set up as start-up sets it
// up, the loopback fake service answering like the real one, the program
// pointed at it, and the browser replaced by a recorder of the addresses it
// is asked to open.
class ServiceViews : public QObject
{
    Q_OBJECT
public:
    ServiceViews();
    ~ServiceViews() override;

    bool start();
    FakeWebService &service() { return m_service; }
    MainWindowHarness *harness() const { return m_harness; }

    // Points the program at the fake (API below "/api", static pages below
    // "/static"), or at nothing when configured is false.
    void configure(bool configured = true);
    void signIn();
    void signOut();

    // An object made from QML text, resolved beside the program's own views.
    QObject *create(const QByteArray &qml, const QVariantMap &properties = {});
    // One of the program's view files (e.g. "KyAddSign.qml").
    QObject *createView(const QString &file, const QVariantMap &properties = {});
    // The first item named name below a window or item.
    static QQuickItem *find(QObject *root, const QString &name);

    // The addresses the program asked the browser to open.
    QStringList opened;

public slots:
    void openUrl(const QUrl &url);

private:
    FakeWebService m_service;
    MainWindowHarness *m_harness = nullptr;
};

#endif
