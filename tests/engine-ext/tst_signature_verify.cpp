/*
 * Builds a set of signed PDFs once, then compares a signature verifier, its listings and a file
 * garbage collector with the values expected for those files, using pdfsig, openssl, qpdf and
 * pdfinfo as outside judges. The setup writes keys, NSS databases and PDFs into one temporary
 * directory, and the later tests find them there by file name, so they depend on it having run.
 * One MuPDF context is shared throughout. The trust anchors outlive a single test, so a test whose
 * verdict depends on trust sets them before it verifies. Tests that modify a file on disk do so on
 * a copy, which keeps the shared files usable for the others.
 */
#include "quillotest.h"
#include "signedpdf.h"
#include "testpki.h"
#include "tsaserver.h"

#include "ky_context.h"
#include "ky_garbage_collect.h"
#include "ky_pkcs7_verify.h"
#include "ky_signature_info.h"
#include "ky_signature_verify.h"
#include "kysigningidentity.h"

#include <mupdf/pdf.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

// The signature verifier and the signature listings, row by row against
// pdfsig: the same signed files, the same trust (our trust-anchor file and an
// NSS database holding the same authority), the same verdicts.
class TestSignatureVerify : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot before all tests and cleanupTestCase after them. A slot ending in
    // _data fills the table for the test of the same name, which then runs once per row.
    void initTestCase();
    void cleanupTestCase();
    void verdictsAgreeWithPdfsig_data();
    void verdictsAgreeWithPdfsig();
    void listingDescribesEachSignature();
    void extendedListingCarriesTheCertificate();
    void eachSignatureIsListedOnceWithItsPlace();
    void listingOfAnUnsignedDocumentIsEmpty();
    void listingTimeTakesTheZoneIntoAccount_data();
    void listingTimeTakesTheZoneIntoAccount();
    void byteRangeRefusesNegativeNumbers();
    void garbageCollectionRefusesSignedDocuments();
    void garbageCollectionRewritesAPlainDocument();

private:
    // The -1 defaults mean "not reached". No table row expects -1, so a verification that raises
    // halfway fails the comparison instead of passing by accident.
    struct Verdict
    {
        int certificate = -1;
        int digest = -1;
        int status = -1;
    };
    // Our verdict on the signature field with the widget object number xref,
    // with the byte ranges of the field nextXref (0: none) as window.
    Verdict verify(const QString &file, int xref, int nextXref = 0);
    // pdfsig's report; trusted: with the NSS database that trusts the test CA.
    QByteArray pdfsig(const QString &file, bool trusted);
    // The report's part on signature number (from 1).
    static QByteArray section(const QByteArray &report, int number);
    // The field argument is an index into m_fields, not an object number. An empty password stands
    // for the one all test identities share.
    bool sign(const QString &in, const QString &out, int field, const QString &identity,
              const QString &password = QString());
    // Copies in to out and appends a change there, leaving the bytes of in as the unchanged start
    // of out.
    bool appendEdit(const QString &in, const QString &out);
    bool openssl(const QStringList &args);
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // MuPDF errors are raised and caught on the context they occur in, so a test's calls and its
    // fz_try blocks must both use this one.
    fz_context *m_ctx = nullptr;
    QTemporaryDir m_dir;
    TestPki m_pki;
    // Has to exist before the first call of sign(), which reads its port.
    std::unique_ptr<TsaServer> m_tsa;
    QString m_form;
    // Object numbers of the two widgets in the form, left one first. The tests use the same
    // numbers in every file signed from the form, so signing must not renumber objects.
    QList<int> m_fields;
    QString m_nssTrusted;
    QString m_nssEmpty;
    QString m_selfSigned;
    QString m_leafOnly;
    QString m_keyUsage;
};

void TestSignatureVerify::initTestCase()
{
    QVERIFY(m_dir.isValid());
    initBaseContext();
    m_ctx = cloneBaseContext();
    QVERIFY(m_ctx);
    QString error;
    QVERIFY2(m_pki.make(path("pki"), &error), qPrintable(error));
    // Started before any signing because each request from sign() carries this server's port.
    m_tsa = std::make_unique<TsaServer>(QStringLiteral("ok"), m_pki.dir);
    QVERIFY(m_tsa->port() > 0);

    m_form = path("form.pdf");
    // Two boxes of 180 by 60 points side by side. The listing test later recognises them by their
    // left edges, 100 and 300.
    QVERIFY2(SignedPdf::makeFieldPdf(m_form, { "100 100 280 160", "300 100 480 160" }, &m_fields, &error),
             qPrintable(error));
    QCOMPARE(m_fields.size(), 2);

    // pdfsig's trust: one NSS database with the test CA, one without.
    m_nssTrusted = path("nss-trusted");
    m_nssEmpty = path("nss-empty");
    // The directory must exist before certutil can create a database in it, and the empty password
    // keeps certutil from prompting, which would hang an unattended run.
    for (const QString &db : { m_nssTrusted, m_nssEmpty }) {
        QDir().mkpath(db);
        QCOMPARE(QuilloTest::run("certutil", { "-N", "-d", "sql:" + db, "--empty-password" }), 0);
    }
    // The three trust groups are for TLS, e-mail and object signing; C marks an authority trusted
    // to issue certificates. Only this database gets the CA, which is the whole difference between
    // the two.
    QCOMPARE(QuilloTest::run("certutil", { "-A", "-d", "sql:" + m_nssTrusted, "-n", "Quillo Test CA", "-t", "CT,C,C",
                                           "-i", m_pki.caCert }),
             0);

    // A self-signed signer, a signer whose signature carries no chain, and a
    // signer whose key usage does not name signing.
    m_selfSigned = path("self.p12");
    // Uses the password of the other identities, so that sign() can open this one without being
    // given a password.
    QVERIFY(KySigningIdentity::create(m_selfSigned, QStringLiteral("Self Signer"), m_pki.password, &error));
    m_leafOnly = path("leaf.p12");
    const QString pass = "pass:" + m_pki.password;
    // No -certfile here, unlike the key usage identity below, so the container holds the signer's
    // certificate without its issuer. That is what separates verdict 6 from verdict 5 in the
    // table.
    QVERIFY(openssl({ "pkcs12", "-export", "-inkey", m_pki.dir + "/signer.key", "-in", m_pki.signerCert, "-out",
                      m_leafOnly, "-passout", pass }));
    m_keyUsage = path("keyusage.p12");
    QFile ext(path("keyusage.ext"));
    QVERIFY(ext.open(QIODevice::WriteOnly));
    // keyEncipherment alone leaves out digitalSignature, which gives a certificate that names its
    // uses and does not name signing.
    ext.write("basicConstraints=CA:FALSE\nkeyUsage=critical,keyEncipherment\n");
    ext.close();
    // With -nodes the key is written unencrypted, so the pkcs12 step below can read it without a
    // passphrase.
    QVERIFY(openssl({ "req", "-newkey", "rsa:2048", "-nodes", "-keyout", path("keyusage.key"), "-out",
                      path("keyusage.csr"), "-subj", "/CN=Quillo Key Usage Signer" }));
    // The extensions come from the file given here, as the request was made without them. Signing
    // with the test CA keeps the chain valid, so key usage is the only thing that sets this signer
    // apart.
    QVERIFY(openssl({ "x509", "-req", "-in", path("keyusage.csr"), "-CA", m_pki.caCert, "-CAkey",
                      m_pki.dir + "/ca.key", "-CAcreateserial", "-days", "365", "-sha256", "-extfile",
                      path("keyusage.ext"), "-out", path("keyusage.crt") }));
    QVERIFY(openssl({ "pkcs12", "-export", "-inkey", path("keyusage.key"), "-in", path("keyusage.crt"), "-certfile",
                      m_pki.caCert, "-out", m_keyUsage, "-passout", pass }));

    // The signed files of the table.
    QVERIFY(sign(m_form, path("valid.pdf"), 0, m_pki.signerP12));
    // Works on a copy because valid.pdf is needed unchanged by later steps and tests.
    QFile::copy(path("valid.pdf"), path("tampered.pdf"));
    QFile tampered(path("tampered.pdf"));
    QVERIFY(tampered.open(QIODevice::ReadWrite));
    QByteArray bytes = tampered.readAll();
    // The version digit of the header: inside the first signed range, and
    // every reader still opens the file.
    QVERIFY(bytes.startsWith("%PDF-1."));
    // Index 7 is the digit right after the seven characters "%PDF-1.". A 4 becomes 5 and anything
    // else becomes 4, so the byte changes whatever it was, while the file length and all signed
    // offsets stay the same.
    bytes[7] = bytes[7] == '4' ? '5' : '4';
    // Reading left the position at the end of the file; without going back, the write would append
    // a second copy instead of overwriting the first.
    tampered.seek(0);
    tampered.write(bytes);
    tampered.close();
    QVERIFY(appendEdit(path("valid.pdf"), path("edited.pdf")));
    // Signs the already signed file in its second field, so valid.pdf has to be made first. The
    // first signature then covers only an earlier revision of the result.
    QVERIFY(sign(path("valid.pdf"), path("twice.pdf"), 1, m_pki.signerP12));
    QVERIFY(sign(m_form, path("selfsigned.pdf"), 0, m_selfSigned));
    QVERIFY(sign(m_form, path("leaf.pdf"), 0, m_leafOnly));
    QVERIFY(sign(m_form, path("keyusage.pdf"), 0, m_keyUsage));
}

void TestSignatureVerify::cleanupTestCase()
{
    // Takes the test CA out of the verifier's trust, as the anchors are not tied to m_ctx.
    ky_verify_set_trust_anchors(nullptr);
    if (m_ctx)
        fz_drop_context(m_ctx);
}

// Logs openssl's error output on failure, since the QVERIFY around the call would only report a
// false value.
bool TestSignatureVerify::openssl(const QStringList &args)
{
    QByteArray out, err;
    const int rc = QuilloTest::run("openssl", args, &out, &err);
    if (rc != 0)
        qWarning().noquote() << "openssl" << args.join(' ') << err;
    return rc == 0;
}

bool TestSignatureVerify::sign(const QString &in, const QString &out, int field, const QString &identity,
                               const QString &password)
{
    SignedPdf::SignRequest request;
    request.identity = identity;
    // The fallback means that an identity with a truly empty password cannot be signed with
    // through this helper.
    request.identityPassword = password.isEmpty() ? m_pki.password : password;
    request.tsaPort = m_tsa->port();
    QString error;
    // Turns the index into the widget's object number; at() asserts when the index is outside the
    // two fields.
    if (!SignedPdf::signAndSave(in, out, { m_fields.at(field) }, request, &error)) {
        qWarning().noquote() << "signing failed:" << error;
        return false;
    }
    return true;
}

// The copy is opened and then saved onto its own path. An incremental save appends to the file it
// was loaded from, so the signed bytes keep their offsets and the signature itself stays intact;
// only the file grows past it.
bool TestSignatureVerify::appendEdit(const QString &in, const QString &out)
{
    if (!QFile::copy(in, out))
        return false;
    const QByteArray file = QFile::encodeName(out);
    pdf_document *doc = nullptr;
    bool ok = true;
    fz_try(m_ctx)
    {
        doc = pdf_open_document(m_ctx, file.constData());
        pdf_obj *info = pdf_add_new_dict(m_ctx, doc, 2);
        pdf_dict_put_text_string(m_ctx, info, PDF_NAME(Title), "edited after signing");
        // The _drop variant hands the reference to the trailer, so info must not be dropped again
        // afterwards.
        pdf_dict_put_drop(m_ctx, pdf_trailer(m_ctx, doc), PDF_NAME(Info), info);
        pdf_write_options options = pdf_default_write_options;
        // Without this the whole file would be rewritten, moving the signed bytes and breaking the
        // signature instead of adding a later change.
        options.do_incremental = 1;
        pdf_save_document(m_ctx, doc, file.constData(), &options);
    }
    // Runs on success and on failure alike; dropping a null document is harmless, so a failed open
    // needs no case of its own.
    fz_always(m_ctx)
        fz_drop_document(m_ctx, reinterpret_cast<fz_document *>(doc));
    fz_catch(m_ctx)
        ok = false;
    return ok;
}

namespace {
// The signature field whose widget has the object number xref.
pdf_obj *fieldObject(fz_context *ctx, pdf_document *doc, int xref)
{
    // Makes a reference to generation 0 without checking that the object exists. The caller owns
    // it and has to drop it.
    return pdf_new_indirect(ctx, doc, xref, 0);
}
} // namespace

// Collects three answers from one opened document: the digest result and the packed status from
// ky_verify_signature, and the certificate result from a separate check on the raw signature
// contents. An exception is logged, not passed on, and whatever was not yet set stays -1.
TestSignatureVerify::Verdict TestSignatureVerify::verify(const QString &file, int xref, int nextXref)
{
    Verdict verdict;
    const QByteArray name = QFile::encodeName(file);
    pdf_document *doc = nullptr;
    pdf_pkcs7_verifier *verifier = nullptr;
    pdf_obj *field = nullptr;
    pdf_obj *next = nullptr;
    fz_range window[4];
    fz_try(m_ctx)
    {
        doc = pdf_open_document(m_ctx, name.constData());
        verifier = pkcs7_openssl_new_verifier(m_ctx);
        field = fieldObject(m_ctx, doc, xref);
        const fz_range *nextRanges = nullptr;
        // 0 can stand for "no next field" because object number 0 is never a usable object in a
        // PDF.
        if (nextXref) {
            next = fieldObject(m_ctx, doc, nextXref);
            // The first call, without an output array, only counts. The ranges are fetched only
            // when there are exactly two, which fits the four slots of window; otherwise
            // nextRanges stays null and the signature is verified without a window.
            if (ky_signature_byte_range(m_ctx, next, nullptr) == 2) {
                ky_signature_byte_range(m_ctx, next, window);
                nextRanges = window;
            }
        }
        int status = -1;
        verdict.digest = ky_verify_signature(m_ctx, doc, field, verifier, nextRanges, &status);
        verdict.status = status;
        char *contents = nullptr;
        // An unsigned field has no contents and gives length 0, in which case the certificate
        // check is skipped and the verdict stays -1.
        const size_t len = pdf_signature_contents(m_ctx, doc, field, &contents);
        verdict.certificate = len ? check_signer_certificate(m_ctx, verifier, reinterpret_cast<unsigned char *>(contents), len)
                                  : -1;
        fz_free(m_ctx, contents);
    }
    fz_always(m_ctx)
    {
        // References into the document go first and the document itself last.
        pdf_drop_obj(m_ctx, next);
        pdf_drop_obj(m_ctx, field);
        pdf_drop_verifier(m_ctx, verifier);
        fz_drop_document(m_ctx, reinterpret_cast<fz_document *>(doc));
    }
    fz_catch(m_ctx)
        qWarning() << "verification raised:" << fz_caught_message(m_ctx);
    return verdict;
}

// The exit code is ignored because the tests judge the text. Both output streams are joined so
// that a message is found on whichever one pdfsig writes it to.
QByteArray TestSignatureVerify::pdfsig(const QString &file, bool trusted)
{
    QByteArray out, err;
    QuilloTest::run("pdfsig", { "-nssdir", "sql:" + (trusted ? m_nssTrusted : m_nssEmpty), file }, &out, &err);
    return out + err;
}

// The colon belongs to the search text so that number 1 does not match "Signature #10:". With two
// signatures, section 1 runs up to "Signature #2:" and section 2 to the end of the report. A
// missing number gives an empty array, which fails the caller's text checks.
QByteArray TestSignatureVerify::section(const QByteArray &report, int number)
{
    const QByteArray head = "Signature #" + QByteArray::number(number) + ":";
    const int start = report.indexOf(head);
    if (start < 0)
        return QByteArray();
    const int end = report.indexOf("Signature #" + QByteArray::number(number + 1) + ":", start);
    return report.mid(start, end < 0 ? -1 : end - start);
}

// The columns field and nextField are indexes into m_fields, while pdfsigNumber counts from 1 as
// pdfsig does. An empty pdfsigCertificate means that pdfsig's certificate verdict is not compared
// for that row.
void TestSignatureVerify::verdictsAgreeWithPdfsig_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("nextField"); // -1: no window
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<int>("certificate");
    QTest::addColumn<int>("digest");
    QTest::addColumn<int>("pdfsigNumber");
    QTest::addColumn<QByteArray>("pdfsigSignature");
    QTest::addColumn<QByteArray>("pdfsigCertificate");
    QTest::addColumn<bool>("wholeDocument");

    QTest::newRow("valid") << "valid.pdf" << 0 << -1 << true << 0 << 0 << 1 << QByteArray("Signature is Valid.")
                           << QByteArray("Certificate is Trusted.") << true;
    // The certificate sits in the signature contents, which the changed byte does not touch, so it
    // still gives 0 while the digest gives 3. The file length is unchanged, so pdfsig still finds
    // the whole document signed.
    QTest::newRow("byte changed in a signed range")
        << "tampered.pdf" << 0 << -1 << true << 0 << 3 << 1 << QByteArray("Digest Mismatch.") << QByteArray()
        << true;
    // The last signature sees the whole file, so the later edit shows as a change;
    // pdfsig says the same by its "not total document signed".
    QTest::newRow("edited after signing") << "edited.pdf" << 0 << -1 << true << 0 << 3 << 1
                                          << QByteArray("Signature is Valid.") << QByteArray("Certificate is Trusted.")
                                          << false;
    // With the next signature's window the first one is checked on its own revision.
    QTest::newRow("first of two, its revision") << "twice.pdf" << 0 << 1 << true << 0 << 0 << 1
                                                << QByteArray("Signature is Valid.")
                                                << QByteArray("Certificate is Trusted.") << false;
    // pdfsig 22.12 reports an "unknown issue" with the certificate of a
    // second signature by the same signer; only its signature verdict counts.
    QTest::newRow("second of two") << "twice.pdf" << 1 << -1 << true << 0 << 0 << 2
                                   << QByteArray("Signature is Valid.") << QByteArray() << true;
    // Certificate verdict 4 with an intact digest makes the expected status 4 << 4 | 0, which is
    // 64.
    QTest::newRow("self-signed signer") << "selfsigned.pdf" << 0 << -1 << true << 4 << 0 << 1
                                        << QByteArray("Signature is Valid.")
                                        << QByteArray("Certificate issuer is unknown.") << true;
    // Neither the signature nor the trust holds the issuer here, hence 6 and a status of 96.
    QTest::newRow("untrusted chain") << "leaf.pdf" << 0 << -1 << false << 6 << 0 << 1
                                     << QByteArray("Signature is Valid.")
                                     << QByteArray("Certificate issuer is unknown.") << true;
    // The same file as in the first row with only the trust taken away, which moves the
    // certificate verdict from 0 to 5 and the status to 80.
    QTest::newRow("untrusted authority in the signature")
        << "valid.pdf" << 0 << -1 << false << 5 << 0 << 1 << QByteArray("Signature is Valid.")
        << QByteArray("Certificate issuer isn't Trusted.") << true;
    // pdfsig holds a key usage without signing against the certificate; the
    // verifier judges signers without that extension and accepts it.
    QTest::newRow("key usage without signing")
        << "keyusage.pdf" << 0 << -1 << true << 0 << 0 << 1 << QByteArray("Signature is Valid.")
        << QByteArray("Unknown issue with Certificate or corrupted data.") << true;
}

void TestSignatureVerify::verdictsAgreeWithPdfsig()
{
    QFETCH(QString, file);
    QFETCH(int, field);
    QFETCH(int, nextField);
    QFETCH(bool, trusted);
    QFETCH(int, certificate);
    QFETCH(int, digest);
    QFETCH(int, pdfsigNumber);
    QFETCH(QByteArray, pdfsigSignature);
    QFETCH(QByteArray, pdfsigCertificate);
    QFETCH(bool, wholeDocument);

    // Set for every row, since the anchors of the row before would otherwise still apply.
    ky_verify_set_trust_anchors(trusted ? qPrintable(m_pki.caCert) : nullptr);
    // The table's -1 is turned into 0, the value verify() takes as "no window".
    const Verdict verdict = verify(path(file), m_fields.at(field), nextField < 0 ? 0 : m_fields.at(nextField));
    QCOMPARE(verdict.certificate, certificate);
    QCOMPARE(verdict.digest, digest);
    // The status holds the certificate verdict above the low four bits and a plain pass or fail of
    // the digest in bit 0. The tampered row shows the folding: digest 3 becomes 1, so its status
    // is 0 << 4 | 1 = 1.
    QCOMPARE(verdict.status, certificate << 4 | (digest != 0 ? 1 : 0));

    // The same trusted flag picks the NSS database, so both sides judge under matching trust.
    const QByteArray report = section(pdfsig(path(file), trusted), pdfsigNumber);
    QVERIFY2(report.contains("Signature Validation: " + pdfsigSignature), report.constData());
    if (!pdfsigCertificate.isEmpty())
        QVERIFY2(report.contains("Certificate Validation: " + pdfsigCertificate), report.constData());
    // Compared for equality so that a row expecting false also fails when the phrase does appear.
    QVERIFY2(report.contains("Total document signed") == wholeDocument, report.constData());
}

void TestSignatureVerify::listingDescribesEachSignature()
{
    ky_verify_set_trust_anchors(qPrintable(m_pki.caCert));
    const QByteArray name = QFile::encodeName(path("twice.pdf"));
    pdf_document *doc = nullptr;
    ky_signature_info *list = nullptr;
    // Only the open is inside fz_try. QVERIFY and QCOMPARE return from the function when they
    // fail, and leaving an fz_try block that way would corrupt MuPDF's error stack.
    fz_try(m_ctx)
        doc = pdf_open_document(m_ctx, name.constData());
    fz_catch(m_ctx)
        QFAIL(fz_caught_message(m_ctx));
    list = ky_signature_info_list(m_ctx, doc, nullptr);
    QVERIFY(list);
    // Exactly two entries: a second one must exist and nothing may follow it.
    QVERIFY(list->next);
    QVERIFY(!list->next->next);
    int page = 0;
    for (ky_signature_info *info = list; info; info = info->next, ++page) {
        // The number of key and value entries in the short listing; the extended one has 19.
        // Adding a key to the listing means changing this number.
        QCOMPARE(info->count, 11);
        QCOMPARE(QByteArray(ky_signature_info_get(info, "name")), QByteArray("Quillo Test Signer"));
        // Both widgets are on the first page, and pages are counted from 0.
        QCOMPARE(QByteArray(ky_signature_info_get(info, "num")), QByteArray("0"));
        QCOMPARE(QByteArray(ky_signature_info_get(info, "check")), QByteArray("0"));
        // Each signature on its own revision: nothing changed after either.
        QCOMPARE(QByteArray(ky_signature_info_get(info, "change")), QByteArray("0"));
        // Runs opposite to "change": an intact signature has change 0 and digest 1, while the
        // edited file below has change 1 and digest 0.
        QCOMPARE(QByteArray(ky_signature_info_get(info, "digest")), QByteArray("1"));
        // A QByteArray made from a null pointer is null, one made from an empty string is not. So
        // the key has to be present, but its value may be empty.
        QVERIFY(!QByteArray(ky_signature_info_get(info, "reason")).isNull());
        // Sixteen characters is the length of a time such as "2024-03-01 20:30", to the minute and
        // without a zone.
        QVERIFY(QByteArray(ky_signature_info_get(info, "time")).size() == 16);
        // The loopback authority stamped both.
        QVERIFY2(QByteArray(ky_signature_info_get(info, "timestamp")).size() == 16,
                 ky_signature_info_get(info, "timestamp"));
        const QList<QByteArray> rect = QByteArray(ky_signature_info_get(info, "rect")).split(' ');
        QCOMPARE(rect.size(), 4);
    }
    // Ordered by object number, which is the order the fields were made in.
    QVERIFY(QByteArray(ky_signature_info_get(list, "rect")).startsWith("100.00"));
    // The first widget's left edge is 100 and the second's 300, so swapped entries would fail one
    // of these two checks.
    QVERIFY(QByteArray(ky_signature_info_get(list->next, "rect")).startsWith("300.00"));
    ky_drop_signature_info_list(m_ctx, list);

    // A change after the last signature shows; a file without a timestamp says so.
    fz_drop_document(m_ctx, reinterpret_cast<fz_document *>(doc));
    const QByteArray edited = QFile::encodeName(path("edited.pdf"));
    fz_try(m_ctx)
        doc = pdf_open_document(m_ctx, edited.constData());
    fz_catch(m_ctx)
        QFAIL(fz_caught_message(m_ctx));
    // No window is involved for a lone signature, so the appended edit counts as a change to it.
    list = ky_signature_info_list(m_ctx, doc, "");
    QVERIFY(list);
    QCOMPARE(QByteArray(ky_signature_info_get(list, "change")), QByteArray("1"));
    QCOMPARE(QByteArray(ky_signature_info_get(list, "digest")), QByteArray("0"));
    ky_drop_signature_info_list(m_ctx, list);
    fz_drop_document(m_ctx, reinterpret_cast<fz_document *>(doc));

    // Built by hand because sign() leaves the timestamp host at its default; here it has to be
    // cleared so that no timestamp is requested.
    SignedPdf::SignRequest request;
    request.identity = m_pki.signerP12;
    request.identityPassword = m_pki.password;
    request.tsaHost.clear();
    QString error;
    QVERIFY2(SignedPdf::signAndSave(m_form, path("nostamp.pdf"), { m_fields.at(0) }, request, &error),
             qPrintable(error));
    const QByteArray nostamp = QFile::encodeName(path("nostamp.pdf"));
    fz_try(m_ctx)
        doc = pdf_open_document(m_ctx, nostamp.constData());
    fz_catch(m_ctx)
        QFAIL(fz_caught_message(m_ctx));
    list = ky_signature_info_list(m_ctx, doc, nullptr);
    QVERIFY(list);
    QCOMPARE(QByteArray(ky_signature_info_get(list, "timestamp")), QByteArray(""));
    ky_drop_signature_info_list(m_ctx, list);
    fz_drop_document(m_ctx, reinterpret_cast<fz_document *>(doc));
}

void TestSignatureVerify::extendedListingCarriesTheCertificate()
{
    // An earlier test may have left the test CA trusted, which would turn the expected "check" of
    // 1 into 0.
    ky_verify_set_trust_anchors(nullptr);
    const QByteArray name = QFile::encodeName(path("valid.pdf"));
    pdf_document *doc = nullptr;
    fz_try(m_ctx)
        doc = pdf_open_document(m_ctx, name.constData());
    fz_catch(m_ctx)
        QFAIL(fz_caught_message(m_ctx));
    ky_signature_info *list = ky_signature_info_list_ex(m_ctx, doc, nullptr);
    QVERIFY(list);
    QCOMPARE(list->count, 19);
    // Without the CA among the trusted, the certificate check fails; the digest holds.
    QCOMPARE(QByteArray(ky_signature_info_get(list, "check")), QByteArray("1"));
    QCOMPARE(QByteArray(ky_signature_info_get(list, "change")), QByteArray("0"));
    QCOMPARE(QByteArray(ky_signature_info_get(list, "o")), QByteArray("Quillo Tests"));
    QCOMPARE(QByteArray(ky_signature_info_get(list, "cer_issuer")), QByteArray("Quillo Test CA"));
    QCOMPARE(QByteArray(ky_signature_info_get(list, "cer_sigalg")), QByteArray("sha256WithRSAEncryption"));
    QVERIFY(QByteArray(ky_signature_info_get(list, "imgBase64")).startsWith("data:image/png;base64,iVBOR"));

    // The serial number and validity as openssl reads them from the certificate.
    QByteArray out;
    // The serial number is compared as text, so the listing has to write it with the same digits
    // and letter case as openssl.
    QCOMPARE(QuilloTest::run("openssl", { "x509", "-in", m_pki.signerCert, "-noout", "-serial", "-startdate" }, &out),
             0);
    QVERIFY2(out.contains("serial=" + QByteArray(ky_signature_info_get(list, "cer_SN"))), out.constData());
    // The validity times are seconds since 1970 in decimal. A missing or malformed value converts
    // to 0, which is decades from now and so fails the check on the start.
    const qint64 start = QByteArray(ky_signature_info_get(list, "cer_start")).toLongLong();
    const qint64 end = QByteArray(ky_signature_info_get(list, "cer_end")).toLongLong();
    // The test PKI was made during this run, so its start must lie within 86,400 seconds of now,
    // in either direction.
    QVERIFY(qAbs(start - QDateTime::currentSecsSinceEpoch()) < 24 * 3600);
    // A lifetime of more than 3000 days, that is 259,200,000 seconds.
    QVERIFY(end - start > 3000LL * 24 * 3600);
    ky_drop_signature_info_list(m_ctx, list);
    fz_drop_document(m_ctx, reinterpret_cast<fz_document *>(doc));
}

// The page listed three times in the tree and turned a quarter: the listing
// reads the pages' widgets without loading a page, and still names each
// signature once, on the first page listing it, where the engine draws it.
void TestSignatureVerify::eachSignatureIsListedOnceWithItsPlace()
{
    // The page tree is changed in memory only and never saved, so twice.pdf stays as it is for the
    // other tests.
    const QByteArray name = QFile::encodeName(path("twice.pdf"));
    pdf_document *doc = nullptr;
    pdf_page *page = nullptr;
    QStringList expected;
    fz_try(m_ctx)
    {
        doc = pdf_open_document(m_ctx, name.constData());
        pdf_obj *root = pdf_dict_getp(m_ctx, pdf_trailer(m_ctx, doc), "Root/Pages");
        pdf_obj *first = pdf_array_get(m_ctx, pdf_dict_get(m_ctx, root, PDF_NAME(Kids)), 0);
        pdf_obj *kids = pdf_dict_put_array(m_ctx, root, PDF_NAME(Kids), 3);
        for (int i = 0; i < 3; ++i)
            pdf_array_push(m_ctx, kids, first);
        // Count has to match the number of entries in Kids, as it states how many pages the tree
        // holds.
        pdf_dict_put_int(m_ctx, root, PDF_NAME(Count), 3);
        pdf_dict_put_int(m_ctx, first, PDF_NAME(Rotate), 90);
        // Loaded after the rotation is set, so the engine's widget bounds already include it.
        page = pdf_load_page(m_ctx, doc, 0);
        for (pdf_annot *widget = pdf_first_widget(m_ctx, page); widget; widget = pdf_next_widget(m_ctx, widget)) {
            const fz_rect r = pdf_bound_widget(m_ctx, widget);
            // The same two-decimal format as the listing's "rect", because the two are compared as
            // strings.
            expected << QString::asprintf("%.2f %.2f %.2f %.2f", r.x0, r.y0, r.x1, r.y1);
        }
    }
    // Only the page is released; the document stays open because the listing must see the changes
    // made in memory.
    fz_always(m_ctx)
        fz_drop_page(m_ctx, reinterpret_cast<fz_page *>(page));
    fz_catch(m_ctx)
        QFAIL(fz_caught_message(m_ctx));
    QCOMPARE(expected.size(), 2);

    ky_signature_info *list = ky_signature_info_list(m_ctx, doc, nullptr);
    QStringList rects;
    // The page stands at positions 0, 1 and 2, and each signature must name the first.
    for (ky_signature_info *info = list; info; info = info->next) {
        QCOMPARE(QByteArray(ky_signature_info_get(info, "num")), QByteArray("0"));
        rects << QString::fromLatin1(ky_signature_info_get(info, "rect"));
    }
    ky_drop_signature_info_list(m_ctx, list);
    fz_drop_document(m_ctx, reinterpret_cast<fz_document *>(doc));
    // Also checks the count: listing every occurrence of the page would give six boxes instead of
    // two. The string in the next check is the first box unturned and measured from the top, where
    // a page height of 842 maps y 160 and 100 to 682 and 742.
    QCOMPARE(rects, expected);
    // Turned, the widget at x 100 to 280 stands up the page.
    QVERIFY2(rects.first() != QStringLiteral("100.00 682.00 280.00 742.00"), qPrintable(rects.first()));
}

void TestSignatureVerify::listingOfAnUnsignedDocumentIsEmpty()
{
    const QByteArray name = QFile::encodeName(m_form);
    pdf_document *doc = nullptr;
    pdf_pkcs7_verifier *verifier = nullptr;
    pdf_obj *field = nullptr;
    // Both start at -1, so a result of 7 can only come from the verifier itself.
    int result = -1, status = -1;
    fz_try(m_ctx)
    {
        doc = pdf_open_document(m_ctx, name.constData());
        verifier = pkcs7_openssl_new_verifier(m_ctx);
        field = pdf_new_indirect(m_ctx, doc, m_fields.at(0), 0);
        result = ky_verify_signature(m_ctx, doc, field, verifier, nullptr, &status);
    }
    fz_always(m_ctx)
    {
        pdf_drop_obj(m_ctx, field);
        pdf_drop_verifier(m_ctx, verifier);
    }
    fz_catch(m_ctx)
        QFAIL(fz_caught_message(m_ctx));
    // An unsigned field is "any other failure"; pdfsig does not call it signed either.
    QCOMPARE(result, 7);
    QVERIFY(!pdfsig(m_form, true).contains("Signature is Valid."));
    // A document without signatures gives a null list, so there is nothing to drop.
    QVERIFY(!ky_signature_info_list(m_ctx, doc, nullptr));
    fz_drop_document(m_ctx, reinterpret_cast<fz_document *>(doc));
}

void TestSignatureVerify::listingTimeTakesTheZoneIntoAccount_data()
{
    QTest::addColumn<QByteArray>("date");
    QTest::addColumn<QByteArray>("local");
    // The test runs in UTC+8 without daylight saving.
    QTest::newRow("Z") << QByteArray("D:20240301123000Z") << QByteArray("2024-03-01 20:30");
    QTest::newRow("plus eight") << QByteArray("D:20240301123000+08'00'") << QByteArray("2024-03-01 12:30");
    // 23:30 at five and a half hours behind UTC is 05:00 UTC on the next day, and eight hours more
    // give 13:00 on 2 March.
    QTest::newRow("minus five thirty") << QByteArray("D:20240301233000-05'30'") << QByteArray("2024-03-02 13:00");
    // A date without a zone is taken as local time already and passes through unshifted.
    QTest::newRow("no zone is local") << QByteArray("D:20240301123000") << QByteArray("2024-03-01 12:30");
    // Text that is no date must still leave a terminated, empty string in the buffer.
    QTest::newRow("not a date") << QByteArray("yesterday") << QByteArray("");
}

void TestSignatureVerify::listingTimeTakesTheZoneIntoAccount()
{
    QFETCH(QByteArray, date);
    QFETCH(QByteArray, local);
    const QByteArray zone = qgetenv("TZ");
    // POSIX zone strings count west of Greenwich as positive, so "CST-8" means eight hours ahead
    // of UTC.
    qputenv("TZ", "CST-8");
    // Makes the C library read the changed variable; without it the conversion could still use the
    // old zone.
    tzset();
    char out[64];
    ky_signature_local_time(date.constData(), out, sizeof out);
    // Put back before the comparison, since QCOMPARE returns on failure and would leave later
    // tests in the wrong zone.
    qputenv("TZ", zone);
    tzset();
    QCOMPARE(QByteArray(out), local);
}

void TestSignatureVerify::byteRangeRefusesNegativeNumbers()
{
    pdf_document *doc = nullptr;
    pdf_obj *field = nullptr;
    QByteArray message;
    int counted = -1;
    fz_try(m_ctx)
    {
        doc = pdf_create_document(m_ctx);
        field = pdf_new_dict(m_ctx, doc, 1);
        pdf_obj *value = pdf_dict_put_dict(m_ctx, field, PDF_NAME(V), 1);
        pdf_obj *range = pdf_dict_put_array(m_ctx, value, PDF_NAME(ByteRange), 4);
        // Read as pairs of offset and length: (0, 10) and (-20, 30). Only the second offset is out
        // of bounds, so the check has to reach beyond the first pair.
        for (int n : { 0, 10, -20, 30 })
            pdf_array_push_int(m_ctx, range, n);
        fz_range ranges[2];
        // Counting alone does not look at the values and returns 2. The next call, which fills the
        // array, is the one expected to raise, so the count has to be stored first.
        counted = ky_signature_byte_range(m_ctx, field, nullptr);
        ky_signature_byte_range(m_ctx, field, ranges);
    }
    fz_always(m_ctx)
    {
        pdf_drop_obj(m_ctx, field);
        fz_drop_document(m_ctx, reinterpret_cast<fz_document *>(doc));
    }
    // The error is the expected outcome here: without one, message stays empty and the comparison
    // below fails.
    fz_catch(m_ctx)
        message = fz_caught_message(m_ctx);
    QCOMPARE(counted, 2);
    QCOMPARE(message, QByteArray("offset of signature byte range outside of file"));
}

void TestSignatureVerify::garbageCollectionRefusesSignedDocuments()
{
    // Signed, or only carrying an unsigned signature field: the file stays as it is.
    for (const QString &name : { QStringLiteral("valid.pdf"), QStringLiteral("form.pdf") }) {
        const QString copy = path("gc-" + name);
        // QFile::copy does not overwrite, so a leftover copy has to go first.
        QFile::remove(copy);
        QVERIFY(QFile::copy(path(name), copy));
        const QByteArray before = SignedPdf::pdfsig(copy);
        QFile original(copy);
        QVERIFY(original.open(QIODevice::ReadOnly));
        const QByteArray bytes = original.readAll();
        original.close();
        // 0 means the file was deliberately left alone, as opposed to 1 for rewritten and -1 for
        // failed. The byte comparison then confirms that nothing was written.
        QCOMPARE(ky_garbage_collect_file(m_ctx, QFile::encodeName(copy).constData(), nullptr), 0);
        QVERIFY(original.open(QIODevice::ReadOnly));
        QCOMPARE(original.readAll(), bytes);
        // No file with the suffix "-g" may be left beside the document, neither after a refusal
        // nor after a rewrite.
        QVERIFY(!QFile::exists(copy + "-g"));
    }
    QCOMPARE(ky_garbage_collect_file(m_ctx, nullptr, nullptr), -1);
}

void TestSignatureVerify::garbageCollectionRewritesAPlainDocument()
{
    const QString plain = path("plain.pdf");
    QVERIFY(QuilloTest::makePdf(plain, 2));
    // An unused object: written by hand into a copy that is rewritten.
    QVERIFY(appendEdit(plain, path("plain-edited.pdf")));
    const QString target = path("plain-edited.pdf");
    // Narrowed to the owner so that the check after the rewrite means something: a newly created
    // file often gets read access for group and others as well.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray file = QFile::encodeName(target);
    QCOMPARE(ky_garbage_collect_file(m_ctx, file.constData(), nullptr), 1);
    QVERIFY(!QFile::exists(target + "-g"));
    QString report;
    QVERIFY2(QuilloTest::run("qpdf", { "--check", target }) == 0, "qpdf --check failed");
    // The mask includes the group and other read bits, so the test fails if the rewrite widens
    // access as well as if it takes the owner's away.
    QCOMPARE(QFile::permissions(target) & (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther),
             QFile::ReadOwner | QFile::WriteOwner);
    QByteArray out;
    QuilloTest::run("pdfinfo", { target }, &out);
    QVERIFY2(out.contains("Pages:           2"), out.constData());
    // A wrong password for an encrypted file leaves it alone.
    const QString locked = path("locked.pdf");
    // The arguments after --encrypt are the user password, the owner password and the key length
    // in bits.
    QCOMPARE(QuilloTest::run("qpdf", { "--encrypt", "user", "owner", "256", "--", plain, locked }), 0);
    // Tried before the right password on purpose: the successful call that follows shows that the
    // failed one left the file usable.
    QCOMPARE(ky_garbage_collect_file(m_ctx, QFile::encodeName(locked).constData(), "wrong"), -1);
    QCOMPARE(ky_garbage_collect_file(m_ctx, QFile::encodeName(locked).constData(), "user"), 1);
    out.clear();
    // The rewritten file must still open with the user password and have both pages.
    QuilloTest::run("pdfinfo", { "-upw", "user", locked }, &out);
    QVERIFY2(out.contains("Pages:           2"), out.constData());
}

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included here,
// after the class definition.
QUILLO_TEST_MAIN(TestSignatureVerify)
#include "tst_signature_verify.moc"
