#ifndef KYSIGNINGIDENTITY_H
#define KYSIGNINGIDENTITY_H

#include <QString>

// The identity that signs documents: a PKCS#12 file and its password. The file
// is the user setting "signing/identityFile"; its password lives in the
// credential store (one an earlier version kept in the setting
// "signing/identityPassword" is read and moved there). No key is shipped with
// the program: when no identity file is configured, a per-user self-signed
// identity (RSA 2048, the user's name as common name) is made on first use in
// the application-data folder, readable by the user only, and protected by a
// random password kept in the credential store. Without a store that keeps it
// across sessions, the setting's value (built in by default) protects it.
class KySigningIdentity
{
public:
    // The identity file to sign with, made first when it is the per-user one and
    // does not exist yet. Empty, with *error set, when it cannot be had.
    static QString path(QString *error = nullptr);

    // The password that protects the identity file.
    static QString password();
    // Stores the password of the user's own identity file in the credential
    // store (never in the settings file). False when nothing could keep it.
    static bool setPassword(const QString &password);

    // Where the per-user identity lives.
    static QString defaultPath();

    // The identity file the user chose; empty while the per-user one signs.
    static QString configuredFile();
    // Signs from now on with the user's file at path, whose password goes to
    // the credential store. False, with nothing changed, when no store keeps it.
    static bool useFile(const QString &path, const QString &password);
    // Signs from now on with the per-user identity; the chosen file's password
    // is forgotten.
    static void useGenerated();

    // Writes a new self-signed identity for commonName, protected by password, to
    // path (mode 0600, replacing the file atomically). False with *error on failure.
    static bool create(const QString &path, const QString &commonName, const QString &password,
                       QString *error = nullptr);

    // The login name of the user running the program.
    static QString userName();
};

#endif
