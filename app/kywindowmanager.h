#ifndef KYWINDOWMANAGER_H
#define KYWINDOWMANAGER_H

#include <QObject>

class QQmlApplicationEngine;

// Creates, lists and closes the application's main windows.
class KyWindowManager : public QObject
{
    Q_OBJECT
public:
    explicit KyWindowManager(QQmlApplicationEngine *engine, QObject *parent = nullptr);
    ~KyWindowManager() override;

private:
    QQmlApplicationEngine *m_engine = nullptr;
};

#endif
