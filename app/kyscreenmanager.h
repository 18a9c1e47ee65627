#ifndef KYSCREENMANAGER_H
#define KYSCREENMANAGER_H

#include <QObject>

// Screen geometry for placing and sizing windows.
class KyScreenManager : public QObject
{
    Q_OBJECT
public:
    explicit KyScreenManager(QObject *parent = nullptr);
    ~KyScreenManager() override;
};

#endif
