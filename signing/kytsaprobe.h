#ifndef KYTSAPROBE_H
#define KYTSAPROBE_H

#include <QDateTime>
#include <QString>

// One real timestamp request, as a signature would make it, to tell the user
// whether an authority answers: the request goes through the program's own
// client and the reply through the same checks a signature's token gets.
// Blocks for at most the client's deadline; safe to run off the GUI thread.
struct KyTsaProbe
{
    bool ok = false;
    QString authority; // the name the token gives the authority, else its certificate's
    QDateTime time;    // the time the authority put into the token (UTC)
    QString error;     // why there is no usable token, for the user

    static KyTsaProbe run(const QString &host, int port, const QString &path);
};

#endif
