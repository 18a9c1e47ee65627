/*
 * Checks which identity signs a document and whether its PKCS#12 file really opens with the
 * password that goes with it. A case arranges QSettings and the credential store, asks
 * KySigningIdentity for a path and a password, and in most cases hands both to signerName(), which
 * lets the signing engine read the file. Settings, store and the generated file outlive a test
 * function, so the order of the cases and their clean-up matter. Checks that need a store which
 * keeps its entries are skipped where there is none.
 */
#include "quillotest.h"
#include "testpki.h"

#include "ky_context.h"
#include "kycredentialstore.h"
#include "kypkcs7signer.h"
#include "kysigningidentity.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <mupdf/pdf.h>

#include <sys/stat.h>

namespace {

// Loads an identity into a signer and returns its common name, or the engine's
// error text prefixed with "error: ".
QString signerName(const QString &path, const QString &password)
{
    fz_context *ctx = baseContext();
    const QByteArray file = QFile::encodeName(path);
    const QByteArray pw = password.toUtf8();
    char text[512] = "";
    pdf_pkcs7_signer *signer = nullptr;
    pdf_pkcs7_distinguished_name *dn = nullptr;
    // fz_try is built on setjmp. Without fz_var, the values assigned inside the block could be
    // lost when an error jumps to fz_always, and the drops there would see stale pointers.
    fz_var(signer);
    fz_var(dn);
    fz_try(ctx)
    {
        signer = pkcs7_openssl_read_pfx(ctx, file.constData(), pw.constData());
        dn = signer->get_signing_name(ctx, signer);
        // The name belongs to dn, which is dropped below, so it is copied out first. A certificate
        // without a common name gives an empty string.
        snprintf(text, sizeof text, "%s", dn->cn ? dn->cn : "");
    }
    fz_always(ctx)
    {
        // Runs on success and on error alike. If reading the file throws, both pointers are still
        // null; if only the name lookup throws, the signer is set and dn is null.
        pdf_signature_drop_distinguished_name(ctx, dn);
        pdf_drop_signer(ctx, signer);
    }
    fz_catch(ctx)
        snprintf(text, sizeof text, "error: %s", fz_caught_message(ctx));
    return QString::fromUtf8(text);
}

// Returns the permission bits, or -1 when the file cannot be examined, which matches no expected
// mode. The mask removes the file type: a regular file's 0100600 becomes 0600.
int mode(const QString &path)
{
    struct stat st;
    return stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

} // namespace

// The identity that signs: made per user on first use, or taken from the settings,
// and read by the signer from PKCS#12 files old and new.
class TestSigningIdentity : public QObject
{
    Q_OBJECT

private:
    // Declared before m_pki so that the directory, and the files made in it, are removed last.
    QTemporaryDir m_dir;
    TestPki m_pki;

private slots:
    void initTestCase()
    {
        // The shared context has to exist before signerName() can use it.
        initBaseContext();
        QVERIFY(baseContext());
        QString error;
        QVERIFY2(m_pki.make(m_dir.filePath(QStringLiteral("pki")), &error), qPrintable(error));
    }

    void firstUseMakesAPrivateIdentityForTheUser()
    {
        // With no identity file configured, path() falls back to the generated identity at
        // defaultPath().
        QSettings().remove(QStringLiteral("signing"));
        const QString own = KySigningIdentity::defaultPath();
        // Stops the case before it could touch an identity outside the sandbox.
        QVERIFY(own.startsWith(QuilloTest::sandboxDir()));
        // Qt Test runs the slots in the order of their declaration. This case has to stay ahead of
        // the others that generate the identity, or the file would already be there.
        QVERIFY(!QFile::exists(own));

        QString error;
        // Asking for the path is what creates the file; there is no separate call for it.
        QCOMPARE(KySigningIdentity::path(&error), own);
        QVERIFY(error.isEmpty());
        QCOMPARE(mode(own), 0600); // nobody else may read the key
        QCOMPARE(mode(QFileInfo(own).absolutePath()), 0700);
        // Its password is its own, random, and kept in the credential store;
        // without a store that keeps it, the configured one (see
        // tst_nocredentialstore).
        const QString password = KySigningIdentity::password();
        if (!KyCredentialStore::instance()->isPersistent())
            QSKIP("no credential store answers");
        QVERIFY(password.size() >= 32);
        QVERIFY(password != QStringLiteral("Tq1fHl9aGr2cNw0h"));
        // The generated identity has a store entry of its own, apart from
        // "signing-identity-password", which serves a configured file.
        QCOMPARE(KyCredentialStore::instance()->read(QStringLiteral("signing-identity-own")), password);
        QCOMPARE(signerName(own, password), KySigningIdentity::userName());
        QVERIFY(signerName(own, QStringLiteral("Tq1fHl9aGr2cNw0h")).startsWith(QStringLiteral("error:")));
        QVERIFY(!QSettings().contains(QStringLiteral("signing/identityPassword")));

        // The certificate: RSA 2048, self-signed, SHA-256.
        const QString pem = m_dir.filePath(QStringLiteral("own.pem"));
        // -nokeys leaves out the private key and -clcerts any CA certificates, so the PEM file
        // holds just the certificate that x509 prints below.
        QCOMPARE(QuilloTest::run(QStringLiteral("openssl"),
                                 { "pkcs12", "-in", own, "-nokeys", "-clcerts", "-passin",
                                   "pass:" + KySigningIdentity::password(), "-out", pem }),
                 0);
        QByteArray text;
        QCOMPARE(QuilloTest::run(QStringLiteral("openssl"), { "x509", "-in", pem, "-noout", "-text" }, &text), 0);
        QVERIFY2(text.contains("Public-Key: (2048 bit)"), text.constData());
        QVERIFY(text.contains("sha256WithRSAEncryption"));

        // A second use keeps the same identity.
        const QByteArray before = [&] { QFile f(own); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        QCOMPARE(KySigningIdentity::path(), own);
        QFile f(own);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // A regenerated identity would have a new key, so equal bytes show that the file was
        // reused.
        QCOMPARE(f.readAll(), before);
    }

    // An identity an earlier version made, with the password built in, gets a
    // random password of its own at its next use.
    void earlierIdentityGetsItsOwnPassword()
    {
        QSettings().remove(QStringLiteral("signing"));
        // Without this entry, and with the file below protected by the built-in password, the
        // state is that of an identity made earlier.
        KyCredentialStore::instance()->remove(QStringLiteral("signing-identity-own"));
        const QString own = KySigningIdentity::defaultPath();
        // Removes the identity left by the case before, so that create() starts from nothing.
        QFile::remove(own);
        QVERIFY(KySigningIdentity::create(own, QStringLiteral("Earlier"), QStringLiteral("Tq1fHl9aGr2cNw0h")));
        QCOMPARE(KySigningIdentity::path(), own);
        if (!KyCredentialStore::instance()->isPersistent())
            QSKIP("no credential store answers");
        const QString password = KySigningIdentity::password();
        QVERIFY(password != QStringLiteral("Tq1fHl9aGr2cNw0h"));
        // The name is the one given to create(), not userName(): the file got a new password but
        // was not generated afresh.
        QCOMPARE(signerName(own, password), QStringLiteral("Earlier")); // the same key and certificate
        QVERIFY(signerName(own, QStringLiteral("Tq1fHl9aGr2cNw0h")).startsWith(QStringLiteral("error:")));
        // Protecting the file again must not widen its permissions.
        QCOMPARE(mode(own), 0600);
        QCOMPARE(KySigningIdentity::path(), own);
        // The change happens once; a further use keeps both path and password.
        QCOMPARE(KySigningIdentity::password(), password);
    }

    // The password of a user's own identity file lives in the credential store;
    // one an earlier version wrote into the settings file moves there.
    void identityPasswordStaysOutOfTheSettings()
    {
        QSettings settings;
        settings.setValue(QStringLiteral("signing/identityFile"), m_pki.signerP12);
        settings.setValue(QStringLiteral("signing/identityPassword"), m_pki.password);
        // With the store entry gone, the first read can only find the password in the settings.
        KyCredentialStore::instance()->remove(QStringLiteral("signing-identity-password"));
        // This read also moves the password, as the checks below show. It has to succeed without a
        // lasting store too, hence its place before the skip.
        QCOMPARE(KySigningIdentity::password(), m_pki.password);
        if (!KyCredentialStore::instance()->isPersistent())
            QSKIP("no credential store answers");
        // QSettings objects for the same file share their state within a process, so this one sees
        // the removal at once.
        QVERIFY(!settings.contains(QStringLiteral("signing/identityPassword")));
        QCOMPARE(KySigningIdentity::password(), m_pki.password);
        QCOMPARE(signerName(KySigningIdentity::path(), KySigningIdentity::password()),
                 QStringLiteral("Quillo Test Signer"));

        QVERIFY(KySigningIdentity::setPassword(QStringLiteral("new secret")));
        QCOMPARE(KySigningIdentity::password(), QStringLiteral("new secret"));
        // Writes pending changes to disk, because the file is read below as plain bytes and not
        // through QSettings.
        settings.sync();
        QFile file(settings.fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(!text.contains("new secret") && !text.contains(m_pki.password.toUtf8()));
        // Keeps "new secret" from being found by the next case, which configures the same identity
        // file.
        KyCredentialStore::instance()->remove(QStringLiteral("signing-identity-password"));
        settings.remove(QStringLiteral("signing"));
    }

    void configuredIdentityAndPasswordAreUsed()
    {
        QSettings settings;
        settings.setValue(QStringLiteral("signing/identityFile"), m_pki.signerP12);
        settings.setValue(QStringLiteral("signing/identityPassword"), m_pki.password);
        QCOMPARE(KySigningIdentity::path(), m_pki.signerP12);
        QCOMPARE(signerName(KySigningIdentity::path(), KySigningIdentity::password()),
                 QStringLiteral("Quillo Test Signer"));

        settings.setValue(QStringLiteral("signing/identityFile"), m_dir.filePath(QStringLiteral("gone.p12")));
        QString error;
        // A configured file that is gone gives an empty path and an error naming it, not a silent
        // change to the generated identity.
        QVERIFY(KySigningIdentity::path(&error).isEmpty());
        QVERIFY(error.contains(QStringLiteral("gone.p12")));
        settings.remove(QStringLiteral("signing"));
    }

    // An empty password in a row stands for the test PKI's own password. The error texts are the
    // engine's, with the prefix signerName() adds.
    void readsIdentities_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("result");
        QTest::newRow("AES-protected") << "signer.p12" << "" << "Quillo Test Signer";
        QTest::newRow("RC2-40 (legacy)") << "signer-legacy.p12" << "" << "Quillo Test Signer";
        QTest::newRow("wrong password") << "signer.p12" << "nope" << "error: Failed to obtain public key";
        // The file exists but is a bare certificate, so opening succeeds and parsing fails, unlike
        // the row below.
        QTest::newRow("not PKCS#12") << "ca.crt" << "" << "error: Invalid pfx file";
        QTest::newRow("missing") << "none.p12" << "" << "error: Can't open pfx file";
    }

    void readsIdentities()
    {
        QFETCH(QString, file);
        QFETCH(QString, password);
        QFETCH(QString, result);
        const QString name = signerName(m_pki.dir + QLatin1Char('/') + file, password.isEmpty() ? m_pki.password : password);
        // Only the start is compared, so the engine may add details after its message.
        QVERIFY2(name.startsWith(result), qPrintable(name));
    }
};

QUILLO_TEST_MAIN(TestSigningIdentity)
#include "tst_signingidentity.moc"
