#include "realxserver.h"

#include "eventloopwatch.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QTest>
#include <QThread>

#include <csignal>
#include <cstdlib>

#include <sys/prctl.h>

namespace {

// The program ends when the test program does, however that ends.
void endWithParent(QProcess &process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

QProcessEnvironment environmentOn(const QString &display)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    return environment;
}

} // namespace

RealXServer::~RealXServer()
{
    stop();
}

void RealXServer::stop()
{
    for (QProcess *process : { &m_windowManager, &m_server }) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
}

bool RealXServer::startXcb(QString *error, const QString &screen)
{
    // The server picks a free display itself and names it on its output.
    endWithParent(m_server);
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    m_server.start(QStringLiteral("Xvfb"), { QStringLiteral("-displayfd"), QStringLiteral("1"),
                                             QStringLiteral("-screen"), QStringLiteral("0"),
                                             screen + QStringLiteral("x24"), QStringLiteral("-dpi"),
                                             QStringLiteral("96"), QStringLiteral("-nolisten"),
                                             QStringLiteral("tcp"), QStringLiteral("-noreset") });
    if (!m_server.waitForStarted(10000)) {
        *error = QStringLiteral("Xvfb did not start: ") + m_server.errorString();
        return false;
    }
    QByteArray number;
    const QDeadlineTimer serverUp(20000);
    while (!number.contains('\n') && !serverUp.hasExpired() && m_server.state() == QProcess::Running) {
        m_server.waitForReadyRead(200);
        number += m_server.readAllStandardOutput();
    }
    if (!number.contains('\n')) {
        *error = QStringLiteral("Xvfb named no display: ") + QString::fromLocal8Bit(m_server.readAllStandardError());
        stop();
        return false;
    }
    m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    // The window waits on the server at times (a round trip, a picture put
    // on screen): what the server waits for a processor is the machine's load.
    EventLoopWatch::countWaitsOf(m_server.processId());

    endWithParent(m_windowManager);
    m_windowManager.setProcessEnvironment(environmentOn(m_display));
    m_windowManager.setStandardOutputFile(QProcess::nullDevice());
    m_windowManager.setStandardErrorFile(QProcess::nullDevice());
    m_windowManager.start(QStringLiteral("openbox"), { QStringLiteral("--sm-disable") });
    if (!m_windowManager.waitForStarted(10000)) {
        *error = QStringLiteral("openbox did not start: ") + m_windowManager.errorString();
        stop();
        return false;
    }
    // The window manager is at work once it names itself on the root window.
    bool managing = false;
    const QDeadlineTimer managerUp(20000);
    while (!managing && !managerUp.hasExpired() && m_windowManager.state() == QProcess::Running) {
        QProcess probe;
        probe.setProcessEnvironment(environmentOn(m_display));
        probe.start(QStringLiteral("xprop"), { QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK") });
        managing = probe.waitForFinished(5000) && probe.readAllStandardOutput().contains("window id");
        if (!managing)
            QThread::msleep(100);
    }
    if (!managing) {
        *error = QStringLiteral("openbox did not take the display ") + m_display;
        stop();
        return false;
    }
    qputenv("DISPLAY", m_display.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer's unwinder, called from the allocations of the
    // JIT of Mesa's software OpenGL as it registers its frames, waits on a
    // lock it holds already: in that build Qt Quick draws without OpenGL.
    qputenv("QT_QUICK_BACKEND", "software");
#endif
    return true;
}

bool RealXServer::xdotool(const QStringList &arguments) const
{
    // The window takes the input as it comes, as on a desktop: the event loop
    // runs while xdotool sends it.
    QProcess process;
    process.setProcessEnvironment(environmentOn(m_display));
    {
        // Starting a tool holds the window's thread for the test, not for the program.
        const EventLoopWatch::TestHold hold;
        process.start(QStringLiteral("xdotool"), arguments);
        if (!process.waitForStarted(10000))
            return false;
    }
    const QDeadlineTimer deadline(30000);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(10);
    // The input may start work that holds the window's thread past the
    // deadline (a save of a long document in a sanitizer's build): xdotool has
    // then long ended, but only the event loop would have noticed.
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(1000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool RealXServer::click(const QPoint &global, int count) const
{
    return clickWith(global, 1, count);
}

bool RealXServer::rightClick(const QPoint &global) const
{
    return clickWith(global, 3, 1);
}

bool RealXServer::clickWith(const QPoint &global, int button, int count) const
{
    // The pointer rests a moment over the place before the press, as a hand's does.
    if (!xdotool({ QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
                   QString::number(global.y()) }))
        return false;
    QTest::qWait(150);
    return xdotool({ QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(count),
                     QStringLiteral("--delay"), QStringLiteral("90"), QString::number(button) });
}

bool RealXServer::move(const QPoint &global) const
{
    return xdotool({ QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
                     QString::number(global.y()) });
}

bool RealXServer::drag(const QList<QPoint> &path) const
{
    if (path.isEmpty() || !move(path.first()))
        return false;
    QTest::qWait(150);
    // One xdotool run, so the window sees the steps at a hand's pace whatever
    // the machine is doing meanwhile.
    QStringList arguments = { QStringLiteral("mousedown"), QStringLiteral("1") };
    for (const QPoint &point : path.mid(1))
        arguments << QStringLiteral("sleep") << QStringLiteral("0.05") << QStringLiteral("mousemove")
                  << QString::number(point.x()) << QString::number(point.y());
    arguments << QStringLiteral("sleep") << QStringLiteral("0.1") << QStringLiteral("mouseup") << QStringLiteral("1");
    return xdotool(arguments);
}

bool RealXServer::type(const QString &text) const
{
    // Characters of the keyboard's map are typed by xdotool as they are.
    // Others (Chinese) xdotool types by mapping a spare key to the character
    // for the press and back right after, and a window that reads the new
    // map only once the press has come (a loaded machine) finds the key
    // mapped to nothing and drops it. Such a character gets a key of its own
    // that stays mapped, as an input method's would, and is pressed there.
    QString plain;
    const auto typePlain = [&] {
        const bool typed = plain.isEmpty()
            || xdotool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), plain });
        plain.clear();
        return typed;
    };
    for (const QChar character : text) {
        if (character.unicode() < 0x80 || character.isSurrogate()) {
            plain += character;
            continue;
        }
        const QString keysym = QStringLiteral("U%1").arg(character.unicode(), 4, 16, QLatin1Char('0')).toUpper();
        if (!typePlain() || !mapKey(keysym) || !xdotool({ QStringLiteral("key"), keysym }))
            return false;
    }
    return typePlain();
}

bool RealXServer::mapKey(const QString &keysym) const
{
    if (m_mappedKeys.contains(keysym))
        return true;
    // Keys 200 to 249 in turn: a character's key stays mapped until fifty
    // other characters have been typed since, long after its press has come.
    const int keycode = kFirstSpareKey + m_keysMapped++ % kSpareKeys;
    for (auto it = m_mappedKeys.begin(); it != m_mappedKeys.end();) {
        if (it.value() == keycode)
            it = m_mappedKeys.erase(it);
        else
            ++it;
    }
    const EventLoopWatch::TestHold hold;
    QProcess process;
    process.setProcessEnvironment(environmentOn(m_display));
    process.start(QStringLiteral("xmodmap"),
                  { QStringLiteral("-e"), QStringLiteral("keycode %1 = %2 %2").arg(keycode).arg(keysym) });
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return false;
    m_mappedKeys.insert(keysym, keycode);
    return true;
}

bool RealXServer::key(const QString &combination) const
{
    return xdotool({ QStringLiteral("key"), combination });
}

bool RealXServer::wheel(const QPoint &global, int notches, const QString &modifier) const
{
    if (!move(global))
        return false;
    QTest::qWait(150);
    if (!modifier.isEmpty() && !xdotool({ QStringLiteral("keydown"), modifier }))
        return false;
    // Buttons 4 and 5 are the wheel's notches away from and towards the user.
    const bool turned = notches == 0
        || xdotool({ QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(std::abs(notches)),
                     QStringLiteral("--delay"), QStringLiteral("120"),
                     notches > 0 ? QStringLiteral("4") : QStringLiteral("5") });
    const bool released = modifier.isEmpty() || xdotool({ QStringLiteral("keyup"), modifier });
    return turned && released;
}
