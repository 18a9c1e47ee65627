#ifndef KYSIGNINGPREFERENCES_H
#define KYSIGNINGPREFERENCES_H

#include <QObject>
#include <QString>

// The preferences' signing settings for the "签名" page: which identity signs
// (a PKCS#12 file the user chose, or the generated one) and which timestamp
// authority stamps the signatures. Every change is checked here before it is
// stored: a file must open with its password and hold a key with its
// certificate, an address must be http://host[:port]/path. The identity's
// password goes to the credential store, never the settings file. GUI thread.
class KySigningPreferences : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString commonName READ commonName NOTIFY identityChanged FINAL)
    Q_PROPERTY(QString organisation READ organisation NOTIFY identityChanged FINAL)
    Q_PROPERTY(QString issuer READ issuer NOTIFY identityChanged FINAL)
    Q_PROPERTY(QString validFrom READ validFrom NOTIFY identityChanged FINAL)
    Q_PROPERTY(QString validTo READ validTo NOTIFY identityChanged FINAL)
    Q_PROPERTY(bool generated READ generated NOTIFY identityChanged FINAL)
    Q_PROPERTY(QString identityFile READ identityFile NOTIFY identityChanged FINAL)
    Q_PROPERTY(QString identityError READ identityError NOTIFY identityChanged FINAL)
    Q_PROPERTY(QString tsaAddress READ tsaAddress NOTIFY tsaAddressChanged FINAL)
    Q_PROPERTY(bool testing READ testing NOTIFY testingChanged FINAL)

public:
    explicit KySigningPreferences(QObject *parent = nullptr);
    ~KySigningPreferences() override;

    QString commonName() const { return m_commonName; }
    QString organisation() const { return m_organisation; }
    QString issuer() const { return m_issuer; }
    // Validity dates as "yyyy-MM-dd" in local time.
    QString validFrom() const { return m_validFrom; }
    QString validTo() const { return m_validTo; }
    bool generated() const { return m_generated; }
    // The chosen identity file; empty for the generated identity.
    QString identityFile() const { return m_identityFile; }
    // Why the identity in use cannot be shown (and will not sign); empty when it can.
    QString identityError() const { return m_identityError; }
    // The authority as http://host:port/path; empty when none is set.
    QString tsaAddress() const;
    bool testing() const { return m_testing; }

    // Signs from now on with the PKCS#12 file (a local path or file URL)
    // protected by password. Empty text when it was taken; otherwise the reason
    // it was refused, and nothing changed.
    Q_INVOKABLE QString useIdentityFile(const QString &file, const QString &password);
    // Signs from now on with the generated identity.
    Q_INVOKABLE void useGeneratedIdentity();
    // Takes the authority's address; empty text removes the authority. Empty
    // text when it was taken, else the reason it was refused, and nothing changed.
    Q_INVOKABLE QString setTsaAddress(const QString &address);
    // Asks the authority at address (or the one set, when empty) for a
    // timestamp on a thread of its own; tsaTestFinished tells the outcome.
    Q_INVOKABLE void testTsa(const QString &address = QString());
    // Reads the identity in use again.
    Q_INVOKABLE void refresh();

    // Splits an address of the form http://host[:port]/path. False, with the
    // reason in *error, for anything else.
    static bool parseTsaAddress(const QString &address, QString *host, int *port, QString *path, QString *error);

signals:
    void identityChanged();
    void tsaAddressChanged();
    void testingChanged();
    // ok: message names the authority and its time; otherwise why it failed.
    void tsaTestFinished(bool ok, const QString &message);

private:
    void setTesting(bool testing);

    QString m_commonName;
    QString m_organisation;
    QString m_issuer;
    QString m_validFrom;
    QString m_validTo;
    bool m_generated = true;
    QString m_identityFile;
    QString m_identityError;
    bool m_testing = false;
};

#endif
