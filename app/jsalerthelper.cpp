#include "jsalerthelper.h"

#include "kymodal.h"
#include "kyscriptwatchdog.h"

#include <QLoggingCategory>
#include <QMessageBox>

Q_DECLARE_LOGGING_CATEGORY(lcScript)

JSAlertHelper::JSAlertHelper(KyScriptWatchdog *watchdog, QObject *parent)
    : QObject(parent)
    , m_watchdog(watchdog)
{
}

void JSAlertHelper::alert(const QString &message)
{
    if (++m_requested > maxAlerts) {
        if (m_requested == maxAlerts + 1)
            qCWarning(lcScript) << "脚本提示过多，其余提示不再显示";
        return;
    }

    // Building the box (its style, fonts and icon, loaded the first time) is
    // the program's time, not the script's: the watch pauses around all of it.
    if (m_watchdog)
        m_watchdog->pause();
    showBox(message);
    if (m_watchdog)
        m_watchdog->resume();
}

void JSAlertHelper::showBox(const QString &message)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("警告"), message, QMessageBox::Ok);
    // The text comes from the document: never let it act as markup.
    box.setTextFormat(Qt::PlainText);
    KyModal::exec(box);
}
