/*
 * Compares the signing helpers with known answers: fixed strings for searching, hashing and text
 * handling, the openssl tool for RSA, and small PDF files for signature fields. One MuPDF context
 * and one set of test identities are prepared before the first test and shared by the others.
 * Document tests do their engine work inside fz_try, keep the results in local variables and
 * compare them after the document is dropped. The configured RSA key lives outside the test
 * object, so an RSA test sets it before relying on it, and the cleanup resets it.
 */
#include "quillotest.h"
#include "signedpdf.h"
#include "testpki.h"

#include "ky_context.h"
#include "ky_signature_fields.h"
#include "ky_signature_info.h"
#include "rv_crypto_utils.h"
#include "rv_text_utils.h"

#include <mupdf/pdf.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <openssl/crypto.h>

// The engine-side signing helpers: signature fields made and signed in one
// call or cleared, check boxes set, and the small cryptographic and text
// utilities, each checked against Qt's or OpenSSL's own answer.
class TestSigningUtils : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void lastOccurrence_data();
    void lastOccurrence();
    void kmpTable();
    void digestsMatchQt();
    void derivedKeyTakesEveryOtherDigit();
    void hexAndBase64();
    void rsaNeedsAConfiguredKey();
    void rsaRoundTripsThroughBlocks();
    void textBetweenParentheses();
    void rotatedPoint();
    void newSignatureIsSignedAndNamed();
    void clearedSignatureIsUnsigned();
    void checkStateFollowsTheOnState();

private:
    pdf_document *open(const QString &file);

    fz_context *m_ctx = nullptr;
    // Holds the files the tests write and is removed with its contents when the object is
    // destroyed, so file names have to differ only within this class.
    QTemporaryDir m_dir;
    TestPki m_pki;
};

// Qt Test skips all test functions when a check fails here, which is why they use m_ctx and m_pki
// without testing them again.
void TestSigningUtils::initTestCase()
{
    initBaseContext();
    // The clone belongs to this object, and cleanupTestCase drops it.
    m_ctx = cloneBaseContext();
    QVERIFY(m_ctx);
    QString error;
    QVERIFY2(m_pki.make(m_dir.filePath("pki"), &error), qPrintable(error));
}

void TestSigningUtils::cleanupTestCase()
{
    // Back to no key, so the one set by the RSA round trip does not outlive the tests.
    rv_set_builtin_rsa_public_key(nullptr);
    fz_drop_context(m_ctx);
}

// Returns null after logging MuPDF's message, because the error is swallowed here; callers test
// the pointer. A returned document belongs to the caller.
pdf_document *TestSigningUtils::open(const QString &file)
{
    const QByteArray name = QFile::encodeName(file);
    // Assigned only if the open call returns, so after a throw it still holds null.
    pdf_document *doc = nullptr;
    fz_try(m_ctx)
        doc = pdf_open_document(m_ctx, name.constData());
    fz_catch(m_ctx)
        qWarning() << fz_caught_message(m_ctx);
    return doc;
}

// The index is the byte where the last match starts, or -1 when there is none.
void TestSigningUtils::lastOccurrence_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<int>("index");
    // Bytes 0 to 7 are the a, the five marker bytes, a line feed and the b, so the second marker
    // starts at 8. The first one, at 1, must not win.
    QTest::newRow("two revisions") << QByteArray("a%%EOF\nb%%EOF\n") << QByteArray("%%EOF") << 8;
    QTest::newRow("overlapping") << QByteArray("aaaa") << QByteArray("aa") << 2;
    QTest::newRow("at the start") << QByteArray("%%EOFxyz") << QByteArray("%%EOF") << 0;
    // The data are one byte shorter than the pattern and match it up to their end, so a search
    // that read on would leave the buffer.
    QTest::newRow("none") << QByteArray("%%EO") << QByteArray("%%EOF") << -1;
    QTest::newRow("empty data") << QByteArray() << QByteArray("x") << -1;
    // The pattern begins and ends with ab, so its matches at 0, 2 and 4 overlap by two bytes.
    QTest::newRow("repeated border") << QByteArray("abababab") << QByteArray("abab") << 4;
}

void TestSigningUtils::lastOccurrence()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, pattern);
    QFETCH(int, index);
    QCOMPARE(find_last_occurrence(reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()),
                                  reinterpret_cast<const unsigned char *>(pattern.constData()),
                                  size_t(pattern.size())),
             index);
}

// Entry i is the length of the longest proper prefix of the pattern that also ends just before
// byte i, with -1 for entry 0. At i = 6 the bytes read are abcabc, which start and end with abc,
// so the entry is 3.
void TestSigningUtils::kmpTable()
{
    int table[7];
    rv_kmp_table(reinterpret_cast<const unsigned char *>("abcabca"), table, 7);
    const int expected[7] = { -1, 0, 0, 0, 1, 2, 3 };
    for (int i = 0; i < 7; ++i)
        QCOMPARE(table[i], expected[i]);
}

void TestSigningUtils::digestsMatchQt()
{
    const QByteArray data("Quillo signs documents");
    // 32 digest bytes give 64 hex digits, plus the terminating zero that QByteArray(hex) needs.
    char hex[65];
    rv_sha256_hex(reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()), hex);
    QCOMPARE(QByteArray(hex), QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());

    unsigned char *md5 = nullptr;
    unsigned int len = 0;
    // The helper allocates the digest and passes it out through md5; the caller releases it with
    // OPENSSL_free. These are raw bytes, not hex.
    compute_md5_digest(reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()), &md5, &len);
    QVERIFY(md5);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(md5), int(len)),
             QCryptographicHash::hash(data, QCryptographicHash::Md5));
    OPENSSL_free(md5);
}

// The three parts are joined without a separator and hashed with SHA-256. The key is then the hex
// digits at positions 2, 4 and so on up to 32, which makes 16 of the 64 digits; position 0 is left
// out.
void TestSigningUtils::derivedKeyTakesEveryOtherDigit()
{
    char *key = rv_derive_text_key("user", "2024", "device");
    QVERIFY(key);
    const QByteArray hex = QCryptographicHash::hash("user2024device", QCryptographicHash::Sha256).toHex();
    QByteArray expected;
    for (int i = 2; i <= 32; i += 2)
        expected += hex.at(i);
    QCOMPARE(QByteArray(key), expected);
    QCOMPARE(qstrlen(key), 16u);
    free(key);
}

void TestSigningUtils::hexAndBase64()
{
    char upper[16];
    // No length is passed, so the input ends at its zero byte: 0x41, 0xff and 0x01 become six
    // digits.
    rv_hex_upper("A\xff\x01", upper);
    QCOMPARE(QByteArray(upper), QByteArray("41FF01"));
    unsigned char bytes[3];
    // Six digits fill the three bytes exactly, leaving no room for a terminator. The fF pair
    // covers both letter cases.
    hex_to_bytes("41fF01", bytes, 6);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(bytes), 3), QByteArray("A\xff\x01", 3));
    char base64[16];
    // Six bytes are two groups of three, so 2 x 4 = 8 characters without padding; the count leaves
    // out the terminating zero.
    QCOMPARE(rv_base64_encode("Quillo", base64), 8);
    QCOMPARE(QByteArray(base64), QByteArray("Quillo").toBase64());
}

void TestSigningUtils::rsaNeedsAConfiguredKey()
{
    // No key is built in: without one configured both directions fail cleanly.
    rv_set_builtin_rsa_public_key(nullptr);
    unsigned char out[512];
    const unsigned char data[] = "secret";
    // A null last argument selects the configured key, of which there is none here; a PEM text in
    // its place is the key for that call.
    QCOMPARE(rv_rsa_public_encrypt(data, 6, out, nullptr), -1);
    QCOMPARE(rv_rsa_public_decrypt(data, 6, out, nullptr), -1);
    QCOMPARE(rv_rsa_public_encrypt(data, 6, out, "not a key"), -1);
}

void TestSigningUtils::rsaRoundTripsThroughBlocks()
{
    // A 1024-bit key: the message needs three blocks of 117 bytes.
    const QString key = m_dir.filePath("rsa.key");
    QCOMPARE(QuilloTest::run("openssl", { "genrsa", "-out", key, "1024" }), 0);
    QByteArray pem;
    // openssl prints the public key as PEM text. The array has to stay in scope, since its bytes
    // are used again for the decryption at the end.
    QCOMPARE(QuilloTest::run("openssl", { "rsa", "-in", key, "-pubout" }, &pem), 0);
    rv_set_builtin_rsa_public_key(pem.constData());

    QByteArray message;
    for (int i = 0; i < 300; ++i)
        message += char('a' + i % 26);
    // A 1024-bit key works on 128 bytes, and PKCS#1 v1.5 padding takes at least 11 of them, which
    // leaves 117. The 300 bytes split into 117 + 117 + 66, and each part grows to 128.
    unsigned char encrypted[3 * 128];
    QCOMPARE(rv_rsa_public_encrypt(reinterpret_cast<const unsigned char *>(message.constData()),
                                   size_t(message.size()), encrypted, nullptr),
             3 * 128);
    // The private key reads each block back.
    QByteArray plain;
    // The padding is random, so the ciphertext cannot be compared with a fixed value. Each block
    // is decrypted alone and the parts are joined in order.
    for (int block = 0; block < 3; ++block) {
        const QString in = m_dir.filePath(QStringLiteral("block%1").arg(block));
        QFile file(in);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char *>(encrypted) + block * 128, 128);
        // Closing flushes Qt's write buffer before openssl reads the file.
        file.close();
        QByteArray out;
        QCOMPARE(QuilloTest::run("openssl", { "pkeyutl", "-decrypt", "-inkey", key, "-in", in, "-pkeyopt",
                                              "rsa_padding_mode:pkcs1" },
                                 &out),
                 0);
        plain += out;
    }
    QCOMPARE(plain, message);

    // What the private key signed (PKCS#1 v1.5 "encryption" with it) the public key recovers.
    const QString digest = m_dir.filePath("short.bin");
    QFile shortFile(digest);
    QVERIFY(shortFile.open(QIODevice::WriteOnly));
    shortFile.write("recover me");
    shortFile.close();
    QByteArray signature;
    QCOMPARE(QuilloTest::run("openssl", { "pkeyutl", "-sign", "-inkey", key, "-in", digest, "-pkeyopt",
                                          "rsa_padding_mode:pkcs1" },
                             &signature),
             0);
    unsigned char recovered[128];
    QCOMPARE(rv_rsa_public_decrypt(reinterpret_cast<const unsigned char *>(signature.constData()),
                                   size_t(signature.size()), recovered, pem.constData()),
             10);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(recovered), 10), QByteArray("recover me"));
}

// The result is a heap string that the caller frees; null means that no closed pair was found.
void TestSigningUtils::textBetweenParentheses()
{
    char *inner = rv_text_in_parentheses("AFNumber_Format(2, 0)");
    QCOMPARE(QByteArray(inner), QByteArray("2, 0"));
    free(inner);
    QVERIFY(!rv_text_in_parentheses("no parentheses"));
    QVERIFY(!rv_text_in_parentheses("(unclosed"));
}

void TestSigningUtils::rotatedPoint()
{
    float x = 0, y = 0;
    // The point (2, 1) lies one unit right of the centre (1, 1). A quarter turn anticlockwise puts
    // it one unit above, at (1, 2). The tolerance is there because the cosine of 90 degrees is not
    // exactly zero in floating point.
    rv_rotate_point(2, 1, 1, 1, 90, &x, &y);
    QVERIFY(qAbs(x - 1) < 1e-5f);
    QVERIFY(qAbs(y - 2) < 1e-5f);
}

void TestSigningUtils::newSignatureIsSignedAndNamed()
{
    const QString form = m_dir.filePath("one-field.pdf");
    QList<int> fields;
    QString error;
    QVERIFY2(SignedPdf::makeFieldPdf(form, { "50 50 150 100" }, &fields, &error), qPrintable(error));
    const QString picture = m_dir.filePath("sig.png");
    QVERIFY(SignedPdf::makeSignaturePicture(picture));

    pdf_document *doc = open(form);
    QVERIFY(doc);
    const QByteArray out = QFile::encodeName(m_dir.filePath("new-signature.pdf"));
    const QByteArray identity = QFile::encodeName(m_pki.signerP12);
    const QByteArray password = m_pki.password.toUtf8();
    const QByteArray pictureName = QFile::encodeName(picture);
    bool ok = true;
    fz_try(m_ctx)
    {
        pdf_obj *extra = pdf_new_dict(m_ctx, doc, 1);
        pdf_dict_put_text_string(m_ctx, extra, PDF_NAME(Reason), "new field");
        ky_sign_new_signature(m_ctx, doc, pictureName.constData(), identity.constData(), password.constData(), 0,
                              fz_make_rect(300, 300, 420, 350), extra, "", 0, "", "");
        pdf_drop_obj(m_ctx, extra);
        pdf_write_options options = pdf_default_write_options;
        // An incremental save appends the changes after the form's original bytes instead of
        // rewriting the file.
        options.do_incremental = 1;
        pdf_save_document(m_ctx, doc, out.constData(), &options);
    }
    fz_always(m_ctx)
        fz_drop_document(m_ctx, reinterpret_cast<fz_document *>(doc));
    fz_catch(m_ctx)
    {
        ok = false;
        qWarning() << fz_caught_message(m_ctx);
    }
    // A failed QVERIFY returns from the function, and returning from inside fz_try would unbalance
    // MuPDF's exception stack, so the outcome is carried out in ok.
    QVERIFY(ok);
    const QByteArray report = SignedPdf::pdfsig(QFile::decodeName(out));
    // One signature field existed: the new one is the second.
    QVERIFY2(report.contains("Signature Field Name: Signature2"), report.constData());
    QVERIFY2(report.contains("Signature is Valid."), report.constData());
}

void TestSigningUtils::clearedSignatureIsUnsigned()
{
    const QString form = m_dir.filePath("clear-field.pdf");
    const QString signedFile = m_dir.filePath("clear-signed.pdf");
    QList<int> fields;
    QString error;
    QVERIFY2(SignedPdf::makeFieldPdf(form, { "50 50 150 100" }, &fields, &error), qPrintable(error));
    SignedPdf::SignRequest request;
    request.identity = m_pki.signerP12;
    request.identityPassword = m_pki.password;
    request.tsaHost.clear();
    QVERIFY2(SignedPdf::signAndSave(form, signedFile, fields, request, &error), qPrintable(error));

    pdf_document *doc = open(signedFile);
    QVERIFY(doc);
    pdf_page *page = nullptr;
    int flagsBefore = -1, flagsAfter = -1, signedAfter = -1;
    bool hadValue = false;
    bool hasAppearance = false;
    fz_try(m_ctx)
    {
        page = pdf_load_page(m_ctx, doc, 0);
        pdf_annot *widget = pdf_first_widget(m_ctx, page);
        // A borrowed pointer: it is not dropped here and is used only while the page is loaded.
        pdf_obj *obj = pdf_annot_obj(m_ctx, widget);
        // Locked and printed: only the lock goes.
        pdf_dict_put_int(m_ctx, obj, PDF_NAME(F), PDF_ANNOT_IS_LOCKED | PDF_ANNOT_IS_PRINT);
        flagsBefore = pdf_dict_get_int(m_ctx, obj, PDF_NAME(F));
        // Read before clearing, so that the unsigned result shows a value was removed and not that
        // there never was one.
        hadValue = pdf_dict_get(m_ctx, obj, PDF_NAME(V)) != nullptr;
        ky_clear_signature(m_ctx, widget);
        flagsAfter = pdf_dict_get_int(m_ctx, obj, PDF_NAME(F));
        signedAfter = pdf_signature_is_signed(m_ctx, doc, obj);
        hasAppearance = pdf_dict_getp(m_ctx, obj, "AP/N") != nullptr;
    }
    fz_always(m_ctx)
    {
        // The page goes before the document it belongs to.
        fz_drop_page(m_ctx, reinterpret_cast<fz_page *>(page));
        fz_drop_document(m_ctx, reinterpret_cast<fz_document *>(doc));
    }
    fz_catch(m_ctx)
        QFAIL(fz_caught_message(m_ctx));
    QVERIFY(hadValue);
    QVERIFY(flagsBefore & PDF_ANNOT_IS_LOCKED);
    QCOMPARE(flagsAfter, int(PDF_ANNOT_IS_PRINT));
    QCOMPARE(signedAfter, 0);
    QVERIFY(hasAppearance);
}

void TestSigningUtils::checkStateFollowsTheOnState()
{
    pdf_document *doc = nullptr;
    pdf_obj *field = nullptr;
    QByteArray on, onAppearance, off;
    fz_try(m_ctx)
    {
        doc = pdf_create_document(m_ctx);
        field = pdf_add_new_dict(m_ctx, doc, 4);
        pdf_dict_put(m_ctx, field, PDF_NAME(FT), PDF_NAME(Btn));
        pdf_obj *normal = pdf_dict_put_dict(m_ctx, pdf_dict_put_dict(m_ctx, field, PDF_NAME(AP), 1), PDF_NAME(N), 2);
        // The helper finds the on state by its key, the one that is not Off, so null values can
        // take the place of appearance streams.
        pdf_dict_put(m_ctx, normal, PDF_NAME(Off), PDF_NULL);
        pdf_dict_puts(m_ctx, normal, "Agree", PDF_NULL);
        rv_set_check_state(m_ctx, doc, field, 1);
        // The assignment copies the characters, so the name outlives the document. State 1 has to
        // reach both V and AS.
        on = pdf_to_name(m_ctx, pdf_dict_get(m_ctx, field, PDF_NAME(V)));
        onAppearance = pdf_to_name(m_ctx, pdf_dict_get(m_ctx, field, PDF_NAME(AS)));
        rv_set_check_state(m_ctx, doc, field, 0);
        off = pdf_to_name(m_ctx, pdf_dict_get(m_ctx, field, PDF_NAME(AS)));
    }
    fz_always(m_ctx)
    {
        pdf_drop_obj(m_ctx, field);
        fz_drop_document(m_ctx, reinterpret_cast<fz_document *>(doc));
    }
    fz_catch(m_ctx)
        QFAIL(fz_caught_message(m_ctx));
    QCOMPARE(on, QByteArray("Agree"));
    QCOMPARE(onAppearance, on);
    QCOMPARE(off, QByteArray("Off"));

    rv_zeroed_record *record = rv_new_zeroed_record();
    QVERIFY(record);
    // The OR is zero only if all three words are zero.
    QCOMPARE(record->words[0] | record->words[1] | record->words[2], int64_t(0));
    free(record);
}

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// has to be visible to it.
QUILLO_TEST_MAIN(TestSigningUtils)
#include "tst_signing_utils.moc"
