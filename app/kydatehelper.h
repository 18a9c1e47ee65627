#ifndef KYDATEHELPER_H
#define KYDATEHELPER_H

#include <QObject>

// Parsing and formatting of dates for date fields and header/footer tokens.
class KyDateHelper : public QObject
{
    Q_OBJECT
public:
    static KyDateHelper *instance();

private:
    explicit KyDateHelper(QObject *parent = nullptr);
};

#endif
