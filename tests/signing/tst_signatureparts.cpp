/*
 * Tests the low-level pieces behind signing one by one, calling each directly instead of going
 * through a signed document. They are the picture drawn into a form field, the change counter of a
 * form object, the adapter that lets OpenSSL read an engine stream, the signature length probe and
 * the timestamp request. The tests share only the picture and the one-page PDF from initTestCase
 * and write their results to other names, so they can run in any order. Where bytes leave the
 * program, poppler, qpdf or openssl judges them as an independent reader.
 */
#include "outsidetools.h"
#include "enginerender.h"
#include "pdfcheck.h"
#include "quillotest.h"
#include "testpki.h"

#include "ky_signature_appearance.h"
#include "ky_xobject_cache.h"
#include "kypkcs7signer.h"
#include "kystreamreaderbio.h"
#include "kytsaclient.h"
#include "rv_acroform.h"
#include "rv_form_script.h"

#include <mupdf/pdf.h>
#include <openssl/sha.h>

#include <QCryptographicHash>
#include <QImage>
#include <QTemporaryDir>

using PdfCheck::EngineDoc;

namespace {

// The limits leave room for colour conversion and smoothed edges. Pure red (255, 0, 0) passes, and
// white fails because its green and blue are 255.
bool isRed(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) < 80 && qBlue(pixel) < 80;
}

// A stream whose every read raises an engine error, as a damaged file would.
int failingNext(fz_context *ctx, fz_stream *, size_t)
{
    // fz_throw jumps to the nearest fz_catch and does not return, so the function needs no return
    // value.
    fz_throw(ctx, FZ_ERROR_GENERIC, "unreadable bytes");
}

} // namespace

class TestSignatureParts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pictureAppearance_data();
    void pictureAppearance();
    void formRecordCountsContentChanges();
    void streamReader();
    void signerSizeProbe();
    void timestampRequestTemplate();

private:
    QTemporaryDir m_dir;
    QString m_picture;
    QString m_page;
};

void TestSignatureParts::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // A picture four times as wide as high, half the field's height ratio.
    QImage picture(80, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    m_picture = m_dir.filePath(QStringLiteral("wide.png"));
    QVERIFY(picture.save(m_picture));
    m_page = m_dir.filePath(QStringLiteral("page.pdf"));
    QVERIFY(QuilloTest::makePdf(m_page, 1));
}

void TestSignatureParts::pictureAppearance_data()
{
    QTest::addColumn<bool>("stretch");
    QTest::newRow("fitted") << false;
    QTest::newRow("stretched") << true;
}

// The field, a push button (whose appearance readers draw as it is stored), is
// 200 x 100 at (300, 300) as displayed. Fitted, the picture keeps its shape
// (200 x 50, centred); stretched, it covers the whole field.
void TestSignatureParts::pictureAppearance()
{
    QFETCH(bool, stretch);
    // Each row saves under its own name, so the page rendered later is surely the one this row
    // made.
    const QString out = m_dir.filePath(stretch ? QStringLiteral("fill.pdf") : QStringLiteral("fit.pdf"));
    const fz_rect field{ 300, 300, 500, 400 };
    {
        EngineDoc doc(m_page);
        fz_context *ctx = doc.ctx();
        const int number = rv_new_image_button_widget(ctx, doc.doc(), 0, field, "", 0.0f, 0);
        QVERIFY(number > 0);
        // The page is loaded after the field has been written, and the widget is then looked up by
        // the object number that creating it returned.
        pdf_page *page = pdf_load_page(ctx, doc.doc(), 0);
        pdf_annot *widget = rv_find_widget_by_xref(ctx, page, number);
        QVERIFY(widget);
        const QByteArray path = QFile::encodeName(m_picture);
        bool ok = true;
        // The engine reports errors by jumping to fz_catch. The outcome is kept in a flag and
        // tested after the block, because QVERIFY returns from the function, and returning from
        // inside fz_try would leave the engine's error stack unbalanced.
        fz_try(ctx)
        {
            if (stretch)
                ky_set_image_appearance_fill(ctx, doc.doc(), widget, field, path.constData());
            else
                ky_set_image_appearance_fit(ctx, doc.doc(), widget, field, path.constData());
        }
        fz_catch(ctx)
            ok = false;
        QVERIFY(ok);
        // A picture that cannot be read is an engine error, and the old appearance stays.
        pdf_obj *before = pdf_dict_getp(ctx, pdf_annot_obj(ctx, widget), "AP/N");
        fz_try(ctx)
            ky_set_image_appearance_fill(ctx, doc.doc(), widget, field, "/nonexistent.png");
        fz_catch(ctx)
            ok = false;
        QVERIFY(!ok);
        // Appearances are compared by object number: the same number means that the field still
        // points to the form it had before the failed call.
        QCOMPARE(pdf_to_num(ctx, pdf_dict_getp(ctx, pdf_annot_obj(ctx, widget), "AP/N")), pdf_to_num(ctx, before));
        pdf_drop_annot(ctx, widget);
        fz_drop_page(ctx, (fz_page *)page);
        QVERIFY(doc.save(out));
    }
    QString report;
    QVERIFY2(PdfCheck::qpdfClean(out, &report), qPrintable(report));
    // Drawn by the engine the program renders with, and by poppler.
    const QImage page = EngineRender::page(out);
    QVERIFY(!page.isNull());
    QVERIFY(isRed(OutsideTools::renderPage(out, 1).pixel(400, 350)));
    QVERIFY(isRed(page.pixel(400, 350)));
    QCOMPARE(isRed(page.pixel(305, 305)), stretch);
    QCOMPARE(isRed(page.pixel(400, 310)), stretch);
    QCOMPARE(isRed(page.pixel(495, 395)), stretch);
    QVERIFY(isRed(page.pixel(305, 350))); // fitted, it still spans the full width
    // Ten points left of the field, so nothing may be painted beyond its edge.
    QVERIFY(!isRed(page.pixel(290, 350)));
}

void TestSignatureParts::formRecordCountsContentChanges()
{
    EngineDoc doc(m_page);
    fz_context *ctx = doc.ctx();
    const int number = rv_write_signature_field(ctx, doc.doc(), 0, fz_rect{ 10, 10, 110, 60 }, "S", nullptr, 0, 0, 0);
    pdf_page *page = pdf_load_page(ctx, doc.doc(), 0);
    pdf_annot *widget = rv_find_widget_by_xref(ctx, page, number);
    QVERIFY(widget);
    const QByteArray path = QFile::encodeName(m_picture);
    ky_set_image_appearance_fit(ctx, doc.doc(), widget, fz_rect{ 10, 10, 110, 60 }, path.constData());
    pdf_obj *form = pdf_dict_getp(ctx, pdf_annot_obj(ctx, widget), "AP/N");
    QVERIFY(pdf_is_stream(ctx, form));

    // Writing the appearance counted one change of the new form.
    ky_xobject *record = ky_load_xobject(ctx, form);
    ky_xobject *again = ky_load_xobject(ctx, form);
    // Loading the same form twice gives the same record and not a copy, which is why the change
    // made by ky_touch_xobject below shows through a pointer fetched earlier.
    QCOMPARE(again, record);
    QCOMPARE(record->iteration, 1);
    QCOMPARE(pdf_to_num(ctx, record->obj), pdf_to_num(ctx, form));
    ky_touch_xobject(ctx, form);
    QCOMPARE(record->iteration, 2);
    // Each load takes a reference of its own, so two loads need two drops even though the pointers
    // are equal. Dropping null is allowed and does nothing.
    ky_drop_xobject(ctx, again);
    ky_drop_xobject(ctx, record);
    ky_drop_xobject(ctx, nullptr);

    // A form without a record gets a new one, at 0.
    pdf_obj *other = pdf_add_new_dict(ctx, doc.doc(), 1);
    ky_xobject *fresh = ky_load_xobject(ctx, other);
    QCOMPARE(fresh->iteration, 0);
    ky_drop_xobject(ctx, fresh);
    pdf_drop_obj(ctx, other);
    pdf_drop_annot(ctx, widget);
    fz_drop_page(ctx, (fz_page *)page);
}

void TestSignatureParts::streamReader()
{
    EngineDoc doc(m_page);
    fz_context *ctx = doc.ctx();
    QByteArray data(10000, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7 + i / 256);

    fz_stream *stream = fz_open_memory(ctx, reinterpret_cast<const unsigned char *>(data.constData()), data.size());
    BIO *bio = bio_new_stream_reader(ctx, stream);
    QVERIFY(bio);
    QByteArray read;
    char chunk[4096];
    int n;
    // 10000 bytes do not fit into one 4096-byte chunk, so the loop needs at least three reads and
    // tests that each goes on where the last one stopped.
    while ((n = BIO_read(bio, chunk, sizeof chunk)) > 0)
        read.append(chunk, n);
    // 0 is a normal end of data and -1 a failure, so the value that ended the loop matters as well
    // as the bytes.
    QCOMPARE(n, 0);
    QCOMPARE(read, data);
    // The seek comes after the end was reached, so it also checks that the reader can leave that
    // state. It returns the new position.
    QCOMPARE(BIO_seek(bio, 5000), 5000);
    QCOMPARE(BIO_read(bio, chunk, 100), 100);
    QCOMPARE(QByteArray(chunk, 100), data.mid(5000, 100));
    QCOMPARE(BIO_ctrl(bio, BIO_CTRL_FLUSH, 0, nullptr), 1L);
    BIO_free(bio);
    // Freeing the BIO does not use up the test's own reference to the stream, which is dropped
    // separately and after it.
    fz_drop_stream(ctx, stream);

    // An engine error while reading is a failed read, never a crash.
    fz_stream *failing = fz_new_stream(ctx, nullptr, failingNext, nullptr);
    bio = bio_new_stream_reader(ctx, failing);
    QVERIFY(bio);
    // The engine's error has to be caught inside the read callback. A jump out through OpenSSL's
    // frames would skip its clean-up, so the error becomes an ordinary -1.
    QCOMPARE(BIO_read(bio, chunk, sizeof chunk), -1);
    BIO_free(bio);
    fz_drop_stream(ctx, failing);
}

// The probe gives the length of the signature the signer makes (without a
// timestamp, as none is configured here), and that signature is a detached
// PKCS#7 that openssl reads.
void TestSignatureParts::signerSizeProbe()
{
    TestPki pki;
    QString error;
    QVERIFY2(pki.make(m_dir.filePath(QStringLiteral("pki")), &error), qPrintable(error));
    EngineDoc doc(m_page);
    fz_context *ctx = doc.ctx();
    const QByteArray p12 = QFile::encodeName(pki.signerP12);
    const QByteArray password = pki.password.toUtf8();
    pdf_pkcs7_signer *signer = nullptr;
    fz_try(ctx)
        signer = pkcs7_openssl_read_pfx(ctx, p12.constData(), password.constData());
    fz_catch(ctx)
        signer = nullptr;
    QVERIFY(signer);

    const int probe = signer_size_probe(ctx, signer);
    // The upper bound is the size of the buffer used below, so a signature of the probed length is
    // sure to fit.
    QVERIFY(probe > 0 && probe < KY_SIGNATURE_MAX_SIZE);
    QCOMPARE(signer_size_probe(ctx, nullptr), 0);

    const QByteArray bytes("the bytes of a document");
    fz_stream *stream = fz_open_memory(ctx, reinterpret_cast<const unsigned char *>(bytes.constData()), bytes.size());
    // The buffer has the maximum size and not the probed one, so a signature longer than the probe
    // appears as a wrong length below and not as a failed call.
    QByteArray der(KY_SIGNATURE_MAX_SIZE, '\0');
    const int length = signer->create_digest(ctx, signer, stream, reinterpret_cast<unsigned char *>(der.data()),
                                             size_t(der.size()));
    fz_drop_stream(ctx, stream);
    pdf_drop_signer(ctx, signer);
    // The two must agree exactly, because a PDF reserves the space for its signature before the
    // bytes around it are signed.
    QCOMPARE(length, probe);

    const QString derPath = m_dir.filePath(QStringLiteral("signature.der"));
    const QString dataPath = m_dir.filePath(QStringLiteral("signed.bin"));
    QFile derFile(derPath), dataFile(dataPath);
    QVERIFY(derFile.open(QIODevice::WriteOnly) && dataFile.open(QIODevice::WriteOnly));
    // Only the first length bytes are the signature; the rest of the buffer is zero padding.
    derFile.write(der.left(length));
    dataFile.write(bytes);
    derFile.close();
    dataFile.close();
    QByteArray out, err;
    // A detached signature does not contain the signed data, so it is passed with -content.
    // -binary keeps openssl from converting line ends, which would change the digest, and -purpose
    // any lifts the default demand for a mail-signing certificate.
    QCOMPARE(QuilloTest::run(QStringLiteral("openssl"),
                             { QStringLiteral("cms"), QStringLiteral("-verify"), QStringLiteral("-binary"),
                               QStringLiteral("-inform"), QStringLiteral("DER"), QStringLiteral("-in"), derPath,
                               QStringLiteral("-content"), dataPath, QStringLiteral("-CAfile"), pki.caCert,
                               QStringLiteral("-purpose"), QStringLiteral("any"), QStringLiteral("-out"),
                               QStringLiteral("/dev/null") },
                             &out, &err),
             0);
}

// The template is a TimeStampReq that openssl reads, and the digest set into it
// is its message imprint.
void TestSignatureParts::timestampRequestTemplate()
{
    unsigned char hash[KY_TSA_HASH_SIZE];
    const QByteArray text("quillo");
    SHA256(reinterpret_cast<const unsigned char *>(text.constData()), size_t(text.size()), hash);
    // The digest goes into the shared tsa_request_template, so the template is read only after
    // this call.
    rv_set_tsa_digest(hash);
    const QByteArray stored(reinterpret_cast<const char *>(tsa_request_template), KY_TSA_REQUEST_SIZE);
    unsigned char built[KY_TSA_REQUEST_SIZE];
    ky_tsa_build_request(hash, built);
    // Filling the template and building a request from scratch must give the same bytes; a change
    // to one of them alone fails here.
    QCOMPARE(stored, QByteArray(reinterpret_cast<const char *>(built), KY_TSA_REQUEST_SIZE));
    QCOMPARE(stored.mid(KY_TSA_HASH_OFFSET, KY_TSA_HASH_SIZE), QCryptographicHash::hash(text, QCryptographicHash::Sha256));

    const QString path = m_dir.filePath(QStringLiteral("request.tsq"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(stored);
    file.close();
    QByteArray out;
    QCOMPARE(QuilloTest::run(QStringLiteral("openssl"),
                             { QStringLiteral("ts"), QStringLiteral("-query"), QStringLiteral("-in"), path,
                               QStringLiteral("-text") },
                             &out),
             0);
    QVERIFY2(out.contains("Hash Algorithm: sha256"), out.constData());
    QVERIFY2(out.contains("Certificate required: yes"), out.constData());
    // Without a nonce the request depends on the digest alone, so the same hash gives the same
    // bytes both ways.
    QVERIFY2(out.contains("Nonce: unspecified"), out.constData());
    QByteArray parsed;
    QCOMPARE(QuilloTest::run(QStringLiteral("openssl"),
                             { QStringLiteral("asn1parse"), QStringLiteral("-inform"), QStringLiteral("DER"),
                               QStringLiteral("-in"), path },
                             &parsed),
             0);
    // asn1parse prints binary octet strings in upper-case hex after this marker, hence toUpper().
    // The expected hash comes from Qt and not from the SHA256 call above, so the two check each
    // other.
    QVERIFY2(parsed.contains("[HEX DUMP]:" + QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex().toUpper()),
             parsed.constData());
}

QUILLO_TEST_MAIN(TestSignatureParts)
#include "tst_signatureparts.moc"
