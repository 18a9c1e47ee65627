/*
 * Hands both stored values to the native code, with null for an empty one. The file path goes in
 * the system's file name encoding, the key as UTF-8.
 */
#include "kyverifysettings.h"

#include "ky_pkcs7_verify.h"
#include "rv_crypto_utils.h"

#include <QFile>
#include <QSettings>

void KyVerifySettings::apply()
{
    QSettings settings;
    const QString anchors = settings.value(QStringLiteral("signing/trustAnchors")).toString();
    ky_verify_set_trust_anchors(anchors.isEmpty() ? nullptr : QFile::encodeName(anchors).constData());
    const QByteArray key = settings.value(QStringLiteral("signing/rsaPublicKey")).toString().toUtf8();
    rv_set_builtin_rsa_public_key(key.isEmpty() ? nullptr : key.constData());
}
