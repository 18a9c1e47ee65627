#ifndef SIGNINGSETUP_H
#define SIGNINGSETUP_H

#include "testpki.h"
#include "tsaserver.h"

#include <QString>

#include <memory>

// What a signing save needs around it in a test: certificates made for the
// test, the loopback timestamp authority answering properly, and the signer
// identity configured with its password in the credential store.
class SigningSetup
{
public:
    // Makes it all below dir; false (with the failing step in *error) on failure.
    bool start(const QString &dir, QString *error);
    const TestPki &pki() const { return m_pki; }

private:
    TestPki m_pki;
    std::unique_ptr<TsaServer> m_tsa;
};

#endif
