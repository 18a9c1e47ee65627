/*
 * Prepares what a signing save depends on, in order: the certificates first, then the authority
 * that works from their folder, then the environment and settings that point to both.
 */
#include "signingsetup.h"

#include "kysigningidentity.h"

#include <QSettings>

bool SigningSetup::start(const QString &dir, QString *error)
{
    if (!m_pki.make(dir, error))
        return false;
    m_tsa = std::make_unique<TsaServer>(QStringLiteral("ok"), m_pki.dir);
    if (m_tsa->port() <= 0) {
        *error = QStringLiteral("the timestamp authority did not start");
        return false;
    }
    qputenv("QUILLO_TSA_HOST", "127.0.0.1");
    qputenv("QUILLO_TSA_PORT", QByteArray::number(m_tsa->port()));
    // The default QSettings constructor uses the application's organization and name, so these
    // must be set before start runs.
    QSettings().setValue(QStringLiteral("signing/identityFile"), m_pki.signerP12);
    if (!KySigningIdentity::setPassword(m_pki.password)) {
        *error = QStringLiteral("the identity's password could not be stored");
        return false;
    }
    return true;
}
