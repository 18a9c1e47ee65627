#ifndef NETWORKOUTCOME_H
#define NETWORKOUTCOME_H

#include "kynetworkmanager.h"

#include <QJsonObject>
#include <QString>

// What one web-service callback received, for tests that wait for it.
struct NetworkOutcome {
    bool called = false;
    bool success = false;
    int code = 0;
    QString msg;
    QJsonObject data;
};

// A callback that records into outcome.
inline NetworkCallback recorder(NetworkOutcome *outcome)
{
    return [outcome](bool success, int code, const QString &msg, const QJsonObject &data) {
        *outcome = { true, success, code, msg, data };
    };
}

#endif
