/*
 * Builds a certificate authority and the identities it issues by running openssl step by step in
 * one folder. Later steps read the files that earlier ones wrote, so the chain of && sets the
 * order and stops at the first failure. The struct keeps the paths and the password for its users,
 * and makeLargeIdentity works from them, so make has to succeed first.
 */
#include "testpki.h"

#include "quillotest.h"

#include <QDir>
#include <QFile>

namespace {

bool openssl(const QString &dir, const QStringList &args, QString *error)
{
    // The arguments name files relative to dir, so the working directory changes for the run and
    // is put back before the result is looked at. It belongs to the whole process, so no other
    // thread may rely on relative paths meanwhile.
    QByteArray out, err;
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(dir);
    const int rc = QuilloTest::run(QStringLiteral("openssl"), args, &out, &err);
    QDir::setCurrent(cwd);
    if (rc != 0 && error)
        *error = QStringLiteral("openssl %1: %2").arg(args.join(QLatin1Char(' ')), QString::fromLocal8Bit(err));
    return rc == 0;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    // A short write counts as failure. The QFile closes on return, so the next openssl step finds
    // the complete file.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// A key and a certificate for subject, issued by the CA with the extension lines.
bool issue(const QString &dir, const QString &name, const QString &subject, const QByteArray &extensions,
           QString *error)
{
    // The extensions come from this file because x509 -req does not take them from the request by
    // default.
    const QString ext = name + QStringLiteral(".ext");
    return writeFile(dir + QLatin1Char('/') + ext, extensions)
        && openssl(dir, { "req", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-out", name + ".csr",
                          "-subj", subject }, error)
        && openssl(dir, { "x509", "-req", "-in", name + ".csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                          "-CAcreateserial", "-days", "3650", "-sha256", "-extfile", ext, "-out", name + ".crt" },
                   error);
}

// The relative paths hold only when openssl runs with the PKI folder as its working directory.
const char kTsaConfig[] = R"([ tsa ]
default_tsa = tsa_config
[ tsa_config ]
dir = .
serial = ./tsaserial
crypto_device = builtin
signer_cert = ./tsa.crt
certs = ./ca.crt
signer_key = ./tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
other_policies = 1.2.3.4.5
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = yes
ess_cert_id_chain = no
ess_cert_id_alg = sha256
)";

} // namespace

bool TestPki::make(const QString &d, QString *error)
{
    dir = d;
    QDir().mkpath(dir);
    password = QStringLiteral("test-identity-pw");
    const QString pass = QStringLiteral("pass:") + password;
    caCert = dir + QStringLiteral("/ca.crt");
    tsaCert = dir + QStringLiteral("/tsa.crt");
    signerCert = dir + QStringLiteral("/signer.crt");
    signerP12 = dir + QStringLiteral("/signer.p12");
    legacyP12 = dir + QStringLiteral("/signer-legacy.p12");
    noNameP12 = dir + QStringLiteral("/noname.p12");

    // The CA comes first because issue signs with ca.key. Keys are left unencrypted (-nodes) so
    // that no step stops to ask for a passphrase; only the PKCS#12 files carry the password.
    return openssl(dir, { "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.crt",
                          "-days", "3650", "-subj", "/CN=Quillo Test CA/O=Quillo Tests", "-addext",
                          "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign" },
                   error)
        && issue(dir, QStringLiteral("tsa"), QStringLiteral("/CN=Quillo Test TSA"),
                 "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                 "extendedKeyUsage=critical,timeStamping\n",
                 error)
        && issue(dir, QStringLiteral("signer"), QStringLiteral("/CN=Quillo Test Signer/O=Quillo Tests/C=CN"),
                 "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,nonRepudiation\n", error)
        && issue(dir, QStringLiteral("noname"), QStringLiteral("/O=Quillo Tests"),
                 "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n", error)
        && writeFile(dir + QStringLiteral("/tsa.cnf"), kTsaConfig) && writeFile(dir + QStringLiteral("/tsaserial"), "01\n")
        && openssl(dir, { "pkcs12", "-export", "-inkey", "signer.key", "-in", "signer.crt", "-certfile", "ca.crt",
                          "-out", "signer.p12", "-passout", pass }, error)
        && openssl(dir, { "pkcs12", "-export", "-legacy", "-inkey", "signer.key", "-in", "signer.crt", "-out",
                          "signer-legacy.p12", "-passout", pass }, error)
        && openssl(dir, { "pkcs12", "-export", "-inkey", "noname.key", "-in", "noname.crt", "-out", "noname.p12",
                          "-passout", pass }, error);
}

// The output path goes to openssl while it runs in dir, so a relative path ends up below dir.
bool TestPki::makeLargeIdentity(const QString &path, int count, QString *error)
{
    QFile ca(caCert);
    if (!ca.open(QIODevice::ReadOnly))
        return false;
    const QByteArray pem = ca.readAll();
    // Repeating the one CA certificate is enough, since the size of the chain matters here and not
    // its variety.
    QByteArray chain;
    for (int i = 0; i < count; ++i)
        chain += pem;
    return writeFile(dir + QStringLiteral("/chain.pem"), chain)
        && openssl(dir, { "pkcs12", "-export", "-inkey", "signer.key", "-in", "signer.crt", "-certfile", "chain.pem",
                          "-out", path, "-passout", QStringLiteral("pass:") + password }, error);
}
