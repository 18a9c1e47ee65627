#ifndef DESKTOPPERSON_H
#define DESKTOPPERSON_H

#include <QList>
#include <QObject>
#include <QPair>
#include <QPoint>
#include <QStringList>
#include <QTimer>

#include <functional>

class RealXServer;

// A person at the desktop while a long action runs: each step waits for its
// moment, then acts. The steps are taken from a timer, which runs in whatever
// event loop the program is in (a box, the wait of a signing or a merge), as
// a person acts whatever the program is doing; keys and clicks go through the
// X server without waiting for it.
class DesktopPerson : public QObject
{
public:
    explicit DesktopPerson(const RealXServer &x);

    // The step after those given so far: `act` once `when` holds.
    void then(std::function<bool()> when, std::function<void()> act);
    int stepsLeft() const { return int(m_steps.size()); }

    // xdotool's arguments, sent now; the program is not waited for. `sent`
    // is called once xdotool has given them all to the X server.
    void xdotool(const QStringList &arguments, std::function<void()> sent = {});
    void key(const QString &combination, std::function<void()> sent = {});
    void click(const QPoint &global);

private:
    const RealXServer &m_x;
    QTimer m_timer;
    QList<QPair<std::function<bool()>, std::function<void()>>> m_steps;
};

#endif
