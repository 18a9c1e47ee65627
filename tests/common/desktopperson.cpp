/*
 * Runs a queue of steps from a 10 ms timer and sends input through separate xdotool processes. The
 * steps keep their order: one whose condition does not hold yet keeps back those behind it.
 */
#include "desktopperson.h"

#include "realxserver.h"

#include <QProcess>
#include <QProcessEnvironment>

DesktopPerson::DesktopPerson(const RealXServer &x)
    : m_x(x)
{
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (!m_steps.isEmpty() && m_steps.first().first()) {
            // Taken off the queue before it runs, because the action may call then(), and
            // appending can move the list's elements in memory.
            const auto act = m_steps.takeFirst().second;
            act();
        }
    });
    m_timer.start(10);
}

void DesktopPerson::then(std::function<bool()> when, std::function<void()> act)
{
    m_steps.append({ std::move(when), std::move(act) });
}

void DesktopPerson::xdotool(const QStringList &arguments, std::function<void()> sent)
{
    auto *process = new QProcess(this);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // xdotool finds its server through DISPLAY.
    environment.insert(QStringLiteral("DISPLAY"), m_x.display());
    process->setProcessEnvironment(environment);
    connect(process, &QProcess::finished, process, [process, sent] {
        if (sent)
            sent();
        process->deleteLater();
    });
    process->start(QStringLiteral("xdotool"), arguments);
}

void DesktopPerson::key(const QString &combination, std::function<void()> sent)
{
    xdotool({ QStringLiteral("key"), combination }, std::move(sent));
}

void DesktopPerson::click(const QPoint &global)
{
    xdotool({ QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
              QStringLiteral("click"), QStringLiteral("1") });
}
