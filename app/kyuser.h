#ifndef KYUSER_H
#define KYUSER_H

#include <QObject>

// The user of this machine and the token check of the signed-in account.
class KyUser : public QObject
{
    Q_OBJECT
public:
    static KyUser *instance();

private:
    explicit KyUser(QObject *parent = nullptr);
};

#endif
