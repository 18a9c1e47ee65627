#ifndef KYSERVICECONFIG_H
#define KYSERVICECONFIG_H

#include <QString>
#include <QUrl>

// Where the program's web services live and how long a request may take. Each
// value comes from the environment when set there (tests point the program at
// their own servers this way), else from the user settings group "service"
// (keys productBaseUrl, testBaseUrl, productBaseOssUrl, testBaseOssUrl,
// authBaseUrl, isTest, timeoutMs, updatePublicKey), else from the built-in default. QML cannot
// change any of them.
class KyServiceConfig
{
public:
    // API base address of the production system ($QUILLO_API_BASE).
    static QString productBaseUrl();
    // API base address of the test system ($QUILLO_TEST_API_BASE).
    static QString testBaseUrl();
    // Static-page servers of the login page ($QUILLO_STATIC_BASE, $QUILLO_TEST_STATIC_BASE).
    static QString productBaseOssUrl();
    static QString testBaseOssUrl();
    // Base address of the token-verification endpoint ($QUILLO_AUTH_BASE).
    static QString authBaseUrl();
    // The public key (PEM text, or the path of a PEM file) that downloaded
    // installers must be signed with ($QUILLO_UPDATE_PUBLIC_KEY, setting
    // updatePublicKey). Empty when none is configured: nothing is installed then.
    static QByteArray updatePublicKey();
    // The service's test switch ($QUILLO_SERVICE_TEST): 1 selects the test
    // system, any non-zero value turns on the request log.
    static int isTest();
    // Time allowed for one request, in milliseconds ($QUILLO_SERVICE_TIMEOUT_MS).
    static int timeoutMs();

    // True for an https address, and for http to a loopback host, which only
    // tests use. Everything the program sends goes to such an address.
    static bool isAllowedAddress(const QUrl &url);
    // True when the URL's host is a loopback name or address.
    static bool isLoopback(const QUrl &url);

private:
    static QString value(const char *environment, const char *key, const QString &fallback);
};

#endif
