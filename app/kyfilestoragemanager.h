#ifndef KYFILESTORAGEMANAGER_H
#define KYFILESTORAGEMANAGER_H

#include <QObject>

// The records of opened files in the local database: starred state, last open
// time and remembered passwords.
class KyFileStorageManager : public QObject
{
    Q_OBJECT
public:
    static KyFileStorageManager *instance();

private:
    explicit KyFileStorageManager(QObject *parent = nullptr);
};

#endif
