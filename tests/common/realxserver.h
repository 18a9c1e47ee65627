#ifndef REALXSERVER_H
#define REALXSERVER_H

#include <QHash>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdio>

// A private X server (Xvfb, 1600x1000) with a window manager (openbox) for one
// test program, and a user's mouse and keyboard on it: the pointer moves and
// the buttons and keys go through the X server itself (XTest, by xdotool), so
// the window gets what it gets on a desktop, the window manager's part
// included, and not events a test made inside the program.
//
// The server is started before the application object, which then connects to
// it (startXcb() points DISPLAY at it and selects the xcb platform), and ends
// after it. Both programs end with the test program, even when it crashes.
class RealXServer
{
public:
    RealXServer() = default;
    ~RealXServer();
    RealXServer(const RealXServer &) = delete;
    RealXServer &operator=(const RealXServer &) = delete;

    // Starts the server, with a screen of the size ("1600x1000" unless one is
    // given), and the window manager, and makes the application that is made
    // next use them; false, with the reason, when one could not start.
    bool startXcb(QString *error, const QString &screen = QStringLiteral("1600x1000"));

    QString display() const { return m_display; }

    // A left click at a point of the screen, the pointer moved there first;
    // with count 2 a double click.
    bool click(const QPoint &global, int count = 1) const;
    // A right click at a point of the screen, the pointer moved there first.
    bool rightClick(const QPoint &global) const;
    // Moves the pointer to a point of the screen, no button pressed.
    bool move(const QPoint &global) const;
    // Presses the left button at the first point, moves the pointer through
    // the others with the button held, as a hand drags, and releases it at
    // the last.
    bool drag(const QList<QPoint> &path) const;
    // Types the text's characters as keys.
    bool type(const QString &text) const;
    // Presses a key or a combination, such as "ctrl+s".
    bool key(const QString &combination) const;
    // Turns the wheel by notches (positive away from the user) at a point of
    // the screen, with a modifier key ("ctrl") held down when one is named.
    bool wheel(const QPoint &global, int notches, const QString &modifier = QString()) const;

private:
    bool clickWith(const QPoint &global, int button, int count) const;
    bool xdotool(const QStringList &arguments) const;
    // Maps a spare key to the keysym ("U5BB9") unless one is mapped to it.
    bool mapKey(const QString &keysym) const;

    static constexpr int kFirstSpareKey = 200;
    static constexpr int kSpareKeys = 50;
    void stop();

    QProcess m_server;
    QProcess m_windowManager;
    QString m_display;
    // The keysyms of the characters mapped to spare keys, and their keys.
    mutable QHash<QString, int> m_mappedKeys;
    mutable int m_keysMapped = 0;
};

// The main() of a test program whose window runs on its own real X server:
// the server is made before the application, which connects to it, and ends
// after it; the test object is given the server.
#define QUILLO_REALX_TEST_MAIN(TestObject) QUILLO_REALX_TEST_MAIN_ON_SCREEN(TestObject, "1600x1000")

// The same on a screen of another size, such as "1024x600".
#define QUILLO_REALX_TEST_MAIN_ON_SCREEN(TestObject, screenSize)                                   \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        QuilloTest::prepareEnvironment();                                                          \
        RealXServer x;                                                                             \
        QString error;                                                                             \
        if (!x.startXcb(&error, QStringLiteral(screenSize))) {                                     \
            std::fprintf(stderr, "FAIL: no X server for the window: %s\n", qPrintable(error));     \
            return 1;                                                                              \
        }                                                                                          \
        int result = 0;                                                                            \
        {                                                                                          \
            QApplication app(argc, argv);                                                          \
            QuilloTest::setIdentity();                                                             \
            QuilloTest::setUnattended();                                                           \
            TestObject tc(x);                                                                      \
            result = QTest::qExec(&tc, argc, argv);                                                \
        }                                                                                          \
        return result;                                                                             \
    }

#endif
