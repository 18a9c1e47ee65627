#ifndef KYUPDATEMANAGER_H
#define KYUPDATEMANAGER_H

#include <QObject>
#include <QString>

// Asks the web service for a newer version, downloads and verifies its installer.
class KyUpdateManager : public QObject
{
    Q_OBJECT
public:
    explicit KyUpdateManager(QObject *parent = nullptr);
    ~KyUpdateManager() override;

    Q_INVOKABLE void checkForUpdates();

signals:
    // A verified installer is ready at filePath.
    void updateReady(const QString &version, const QString &filePath);
    // No update is to be installed.
    void updateCheckFinished();
};

#endif
