#ifndef KYNETWORKMANAGER_H
#define KYNETWORKMANAGER_H

#include <QObject>

// The asynchronous client of the web service. Replies come back on the GUI thread.
class KyNetworkManager : public QObject
{
    Q_OBJECT
public:
    static KyNetworkManager *instance();

private:
    explicit KyNetworkManager(QObject *parent = nullptr);
};

#endif
