#ifndef JSALERTHELPER_H
#define JSALERTHELPER_H

#include <QObject>
#include <QString>

class KyScriptWatchdog;

// What a form script reaches as app.alert: a modal warning box. A script comes
// from the document, so one run shows only a few boxes, as plain text, and the
// time a box stays open does not count against the script's time budget.
class JSAlertHelper : public QObject
{
    Q_OBJECT
public:
    // Boxes shown per run at most; later alerts are only logged.
    static constexpr int maxAlerts = 3;

    explicit JSAlertHelper(KyScriptWatchdog *watchdog = nullptr, QObject *parent = nullptr);

public slots:
    // Shows the warning box "警告" with the message and waits until it is closed.
    void alert(const QString &message);

private:
    static void showBox(const QString &message);

    KyScriptWatchdog *m_watchdog;
    int m_requested = 0;
};

#endif
