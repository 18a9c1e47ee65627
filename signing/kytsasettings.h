#ifndef KYTSASETTINGS_H
#define KYTSASETTINGS_H

#include <QString>

// Where the timestamp authority is. The user settings hold it ("signing/tsaHost",
// "signing/tsaPort", "signing/tsaPath"); the environment variables QUILLO_TSA_HOST,
// QUILLO_TSA_PORT and QUILLO_TSA_PATH override them (tests point them at a local
// authority). QML cannot change them.
class KyTsaSettings
{
public:
    // The host name; empty when none is configured, and then signatures carry no
    // timestamp.
    static QString host();
    // The TCP port, 80 unless configured.
    static int port();
    // The request path, "/Timestamp/rfctime.do" unless configured.
    static QString path();

    // Stores the authority's address in the user settings; an empty host
    // removes it, and signatures then carry no timestamp.
    static void store(const QString &host, int port, const QString &path);
};

#endif
