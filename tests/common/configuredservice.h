#ifndef CONFIGUREDSERVICE_H
#define CONFIGUREDSERVICE_H

#include <QString>

// For its lifetime a web service is configured (at an address that answers
// nothing) and nobody is signed in, so every sign-in gate is closed: saves and
// the operations behind the gate are refused. The old address, mode and token
// come back afterwards.
class ConfiguredService
{
public:
    ConfiguredService();
    ~ConfiguredService();
    ConfiguredService(const ConfiguredService &) = delete;
    ConfiguredService &operator=(const ConfiguredService &) = delete;

private:
    int m_isTest = 0;
    QString m_productBaseUrl;
    QString m_token;
};

#endif
