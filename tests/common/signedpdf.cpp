/*
 * Creates PDFs with signature fields, signs them through the engine, and checks signatures
 * independently of it. The engine work sits in plain C-style functions that get borrowed pointers
 * and report through a return value and a message buffer; the Qt functions around them own the
 * strings and convert the results. For checking, signatures() cuts the signed bytes and the PKCS#7
 * block out of the raw file, and verify() gives them to OpenSSL. Signing and checking share no
 * state but the file.
 */
#include "signedpdf.h"

#include "quillotest.h"

#include "ky_context.h"
#include "ky_signature.h"
#include "rv_sign.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <mupdf/pdf.h>

#include <openssl/pkcs7.h>
#include <openssl/x509.h>

namespace SignedPdf {

namespace {

fz_context *context()
{
    initBaseContext();
    return baseContext();
}

// Plain engine work: no object with a destructor lives in these frames.
int addFields(fz_context *ctx, const char *in, const char *out, const fz_rect *rects, int count, int *numbers,
              char *message, size_t size)
{
    // MuPDF errors leave by longjmp, which would skip C++ destructors; hence only plain pointers
    // and numbers here.
    pdf_document *doc = NULL;
    pdf_page *page = NULL;
    int ok = 0;

    // Variables changed inside fz_try must be marked, or their values may be lost after a jump and
    // the cleanup would drop the wrong thing.
    fz_var(doc);
    fz_var(page);
    fz_try(ctx)
    {
        pdf_write_options opts = pdf_default_write_options;
        doc = pdf_open_document(ctx, in);
        page = pdf_load_page(ctx, doc, 0);
        for (int i = 0; i < count; ++i) {
            char name[32];
            snprintf(name, sizeof name, "Signature%d", i + 1);
            pdf_annot *widget = ky_create_signature_widget(ctx, doc, page, name, rects[i]);
            // The object number is read while the widget is still held. It identifies the field to
            // signFields later, as the name does not.
            numbers[i] = pdf_to_num(ctx, pdf_annot_obj(ctx, widget));
            pdf_drop_annot(ctx, widget);
        }
        pdf_save_document(ctx, doc, out, &opts);
        // Reached only when nothing threw, so ok stays 0 on every error path.
        ok = 1;
    }
    fz_always(ctx)
    {
        // Runs after success and failure alike; pointers never set are still NULL, which the drop
        // functions accept.
        fz_drop_page(ctx, (fz_page *)page);
        pdf_drop_document(ctx, doc);
    }
    fz_catch(ctx)
        snprintf(message, size, "%s", fz_caught_message(ctx));
    return ok;
}

// The strings are borrowed: whoever fills this keeps them alive until signFields returns. picture
// may be null, meaning no picture.
struct CRequest
{
    const char *picture, *identity, *identityPassword, *tsaHost, *tsaPath, *documentPassword, *openPassword;
    int tsaPort;
};

int signFields(fz_context *ctx, const char *in, const char *out, const int *fields, int count, const CRequest *r,
               char *message, size_t size)
{
    pdf_document *doc = NULL;
    pdf_obj *extra = NULL;
    int ok = 0;

    fz_var(doc);
    fz_var(extra);
    fz_try(ctx)
    {
        pdf_write_options opts = pdf_default_write_options;
        doc = pdf_open_document(ctx, in);
        // The password is tried only when the document asks for one; authentication returns 0 for
        // a wrong one, which ends in the catch below.
        if (pdf_needs_password(ctx, doc) && !pdf_authenticate_password(ctx, doc, r->openPassword))
            fz_throw(ctx, FZ_ERROR_GENERIC, "the test could not open the document");
        // One extras object serves every field in the loop and is dropped once, in fz_always.
        extra = ky_new_signature_extras(ctx, doc, "Merovan系统防伪造防篡改数字校验", "Quillo Tests");
        // The fields are signed in the order given, and the first that fails abandons the whole
        // file, since saving comes after the loop.
        for (int i = 0; i < count; ++i) {
            if (rv_sign_widget_by_xref(ctx, doc, 0, fields[i], r->picture, r->identity, r->identityPassword, extra,
                                       r->tsaHost, r->tsaPort, r->tsaPath, r->documentPassword)
                != 1)
                fz_throw(ctx, FZ_ERROR_GENERIC, "no widget %d", fields[i]);
        }
        // An incremental save appends to the existing bytes and leaves them unchanged, which
        // earlier signatures depend on. When the engine says it is impossible, the file is written
        // anew.
        opts.do_incremental = pdf_can_be_saved_incrementally(ctx, doc);
        opts.do_compress_images = 1;
        pdf_save_document(ctx, doc, out, &opts);
        ok = 1;
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, extra);
        pdf_drop_document(ctx, doc);
    }
    fz_catch(ctx)
        snprintf(message, size, "%s", fz_caught_message(ctx));
    return ok;
}

} // namespace

bool makeFieldPdf(const QString &path, const QStringList &rects, QList<int> *fields, QString *error)
{
    // The page without fields is a stepping stone beside the target, removed again after addFields
    // whether that worked or not.
    const QString plain = path + QStringLiteral(".plain.pdf");
    if (!QuilloTest::makePdf(plain)) {
        *error = QStringLiteral("mutool create failed");
        return false;
    }
    QList<fz_rect> boxes;
    for (const QString &r : rects) {
        // Each text needs four numbers with single spaces between: "100 100 280 160" becomes x0
        // 100, y0 100, x1 280, y1 160. A double space would add an empty part and shift the rest.
        const QStringList v = r.split(QLatin1Char(' '));
        boxes.append(fz_make_rect(v[0].toFloat(), v[1].toFloat(), v[2].toFloat(), v[3].toFloat()));
    }
    // Sized before the call, because addFields writes straight into the array, one number per box.
    QList<int> numbers(rects.size());
    char message[512] = "";
    // The encoded file names are temporaries that live until the end of this statement, long
    // enough for the call.
    const int ok = addFields(context(), QFile::encodeName(plain).constData(), QFile::encodeName(path).constData(),
                             boxes.constData(), int(boxes.size()), numbers.data(), message, sizeof message);
    QFile::remove(plain);
    *fields = numbers;
    if (!ok)
        *error = QString::fromUtf8(message);
    return ok;
}

bool signAndSave(const QString &input, const QString &output, const QList<int> &fields, const SignRequest &request,
                 QString *error)
{
    // These byte arrays need names of their own: r only points into them, and temporaries would be
    // gone before signFields reads them.
    const QByteArray picture = QFile::encodeName(request.picture);
    const QByteArray identity = QFile::encodeName(request.identity);
    const QByteArray identityPassword = request.identityPassword.toUtf8();
    const QByteArray host = request.tsaHost.toUtf8();
    const QByteArray path = request.tsaPath.toUtf8();
    const QByteArray documentPassword = request.documentPassword.toUtf8();
    const QByteArray openPassword = request.openPassword.toUtf8();
    // No picture is passed as null, whereas the other values, when empty, are passed as empty
    // strings.
    const CRequest r = { request.picture.isEmpty() ? nullptr : picture.constData(),
                         identity.constData(),
                         identityPassword.constData(),
                         host.constData(),
                         path.constData(),
                         documentPassword.constData(),
                         openPassword.constData(),
                         request.tsaPort };
    char message[512] = "";
    const int ok = signFields(context(), QFile::encodeName(input).constData(), QFile::encodeName(output).constData(),
                              fields.constData(), int(fields.size()), &r, message, sizeof message);
    if (!ok) {
        // A save that broke off may leave part of a file, which must not be mistaken for a signed
        // one.
        QFile::remove(output);
        *error = QString::fromUtf8(message);
    }
    return ok;
}

// Finds signatures by searching the raw bytes, so it works without the PDF engine and lists them
// in file order. A /ByteRange inside a compressed stream is not seen.
QList<Signature> signatures(const QByteArray &file)
{
    QList<Signature> result;
    static const QRegularExpression ranges(QStringLiteral("/ByteRange\\s*\\[([0-9\\s]+)\\]"));
    // Latin-1 maps each byte to one character, so match positions are also byte offsets in the
    // file.
    const QString text = QString::fromLatin1(file);
    auto it = ranges.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        Signature s;
        for (const QString &n : m.captured(1).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            s.byteRange.append(n.toLongLong());
        // The numbers are pairs of offset and length, and two pairs are the least that leave a gap
        // for the signature.
        if (s.byteRange.size() < 4 || s.byteRange.size() % 2)
            continue;
        // For [0 840 960 240] this joins bytes 0 to 839 and 960 to 1199, exactly what was signed.
        for (int i = 0; i < s.byteRange.size(); i += 2)
            s.signedData += file.mid(s.byteRange[i], s.byteRange[i + 1]);
        // This value's own hex string: the gap of the byte ranges that holds the
        // "/ByteRange" just matched's dictionary.
        for (int i = 0; i + 2 < s.byteRange.size(); i += 2) {
            // With [0 840 960 240] the gap runs from 840 to 960 and holds the hex string with its
            // angle brackets.
            const qint64 start = s.byteRange[i] + s.byteRange[i + 1];
            const qint64 end = s.byteRange[i + 2];
            // The gap has to begin less than 200 characters after the match. A /ByteRange at 790
            // fits a gap at 840, as 50 is below the limit; a gap that starts before the match is
            // passed over.
            if (start > m.capturedStart() && start - m.capturedStart() < 200) {
                // Leaving out "<" and ">" turns the gap of 120 bytes into 118 hex digits, or 59
                // bytes.
                const QByteArray hex = file.mid(start + 1, end - start - 2);
                s.hexDigits = int(hex.size());
                const QByteArray der = QByteArray::fromHex(hex);
                int len = int(der.size());
                // The space reserved for a signature is usually larger than the signature, so the
                // DER header tells where it ends. Bytes 30 82 0A 10 mean a sequence of 2576 bytes
                // after a 4-byte header, so 2580 are kept. With another header the whole string is
                // kept, padding included.
                if (der.size() > 4 && uchar(der[0]) == 0x30 && uchar(der[1]) == 0x82)
                    len = 4 + (uchar(der[2]) << 8 | uchar(der[3]));
                s.pkcs7 = der.left(len);
            }
        }
        // A signature whose gap was not found is still listed, with an empty pkcs7, so the count
        // stays right and verify() reports it.
        result.append(s);
    }
    return result;
}

namespace {

bool writeFile(const QString &file, const QByteArray &data)
{
    QFile f(file);
    // A short write counts as failure; the file is closed when f goes out of scope.
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray runTool(const QString &program, const QStringList &args, int *rc)
{
    QByteArray out, err;
    *rc = QuilloTest::run(program, args, &out, &err);
    // Both streams are joined because openssl may print its verdict on either.
    return out + err;
}

} // namespace

// Checks in order: the signature over the content, its digest and certificates, then the
// timestamp. The result is empty when all hold, otherwise it describes the first that failed.
// workDir must exist; the files written there are left behind.
QString verify(const Signature &s, const QString &workDir, const QString &caCert, const QString &tsaCert,
               bool expectToken)
{
    const QDir dir(workDir);
    const QString sig = dir.filePath(QStringLiteral("sig.der"));
    const QString content = dir.filePath(QStringLiteral("content.bin"));
    if (!writeFile(sig, s.pkcs7) || !writeFile(content, s.signedData))
        return QStringLiteral("cannot write the signature's files");
    int rc = -1;
    // The signature does not contain the signed bytes, so they are given with -content. -binary
    // keeps openssl from changing line ends, which would alter the digest.
    const QByteArray cms = runTool(QStringLiteral("openssl"),
                                   { "cms", "-verify", "-binary", "-inform", "DER", "-in", sig, "-content", content,
                                     "-CAfile", caCert, "-out", "/dev/null" },
                                   &rc);
    if (rc != 0 || !cms.contains("Verification successful"))
        return QStringLiteral("openssl cms: ") + QString::fromUtf8(cms);

    // d2i_PKCS7 moves the pointer it is given, so it gets a separate one.
    const unsigned char *p = reinterpret_cast<const unsigned char *>(s.pkcs7.constData());
    PKCS7 *p7 = d2i_PKCS7(nullptr, &p, long(s.pkcs7.size()));
    if (!p7)
        return QStringLiteral("the signature is no PKCS#7");
    // Only the first signer is examined. What is read from it belongs to p7, so everything needed
    // later is copied before PKCS7_free.
    PKCS7_SIGNER_INFO *si = sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(p7), 0);
    const ASN1_OBJECT *digest = nullptr;
    X509_ALGOR_get0(&digest, nullptr, nullptr, si->digest_alg);
    const int digestNid = OBJ_obj2nid(digest);
    // The raw signature value is kept because a signature timestamp covers this value, not the
    // document.
    const QByteArray value(reinterpret_cast<const char *>(ASN1_STRING_get0_data(si->enc_digest)),
                           ASN1_STRING_length(si->enc_digest));
    ASN1_TYPE *token = PKCS7_get_attribute(si, NID_id_smime_aa_timeStampToken);
    QByteArray tokenDer;
    // For a sequence, the ASN.1 string holds the complete encoding with its header, so it can be
    // written out as a DER file as it is.
    if (token && token->type == V_ASN1_SEQUENCE)
        tokenDer = QByteArray(reinterpret_cast<const char *>(ASN1_STRING_get0_data(token->value.sequence)),
                              ASN1_STRING_length(token->value.sequence));
    const int certificates = sk_X509_num(p7->d.sign->cert);
    PKCS7_free(p7);
    if (digestNid != NID_sha256)
        return QStringLiteral("digest is not SHA-256 but %1").arg(QString::fromLatin1(OBJ_nid2sn(digestNid)));
    if (certificates != 2)
        return QStringLiteral("%1 certificates instead of the signer and its CA").arg(certificates);
    // Fails when token and expectation disagree: an empty token while one is expected compares
    // true with true, and a token while none is expected compares false with false.
    if (tokenDer.isEmpty() == expectToken)
        return expectToken ? QStringLiteral("no timestamp token") : QStringLiteral("an unexpected timestamp token");
    if (!expectToken)
        return QString();

    const QString tokenFile = dir.filePath(QStringLiteral("token.der"));
    const QString valueFile = dir.filePath(QStringLiteral("value.bin"));
    if (!writeFile(tokenFile, tokenDer) || !writeFile(valueFile, value))
        return QStringLiteral("cannot write the token's files");
    // -token_in says that the file holds a bare token and not a whole server response. The
    // authority's certificate only helps to build the chain; trust still comes from caCert.
    const QByteArray ts = runTool(QStringLiteral("openssl"),
                                  { "ts", "-verify", "-data", valueFile, "-in", tokenFile, "-token_in", "-CAfile",
                                    caCert, "-untrusted", tsaCert },
                                  &rc);
    if (rc != 0 || !ts.contains("Verification: OK"))
        return QStringLiteral("openssl ts: ") + QString::fromUtf8(ts);
    return QString();
}

bool makeSignaturePicture(const QString &path)
{
    QImage image(360, 120, QImage::Format_ARGB32);
    // The transparent ground lets whatever lies under the picture show around the stroke.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(20, 40, 160), 7, Qt::SolidLine, Qt::RoundCap));
    QPainterPath stroke(QPointF(20, 90));
    // Each curve starts where the one before ended, at (130, 50) and (230, 60), so the three form
    // one line inside the 360 x 120 image.
    stroke.cubicTo(60, 10, 90, 110, 130, 50);
    stroke.cubicTo(160, 10, 190, 100, 230, 60);
    stroke.cubicTo(260, 30, 300, 80, 340, 40);
    painter.drawPath(stroke);
    // The painter has to let go of the image before it is saved.
    painter.end();
    return image.save(path);
}

QByteArray pdfsig(const QString &path)
{
    QByteArray out;
    // With -nocert the certificate chain is not checked, so a test identity unknown to the system
    // does not matter. The exit code is ignored: callers look for the verdict in the text, as
    // SignedFixture::make does with "Signature is Valid".
    QuilloTest::run(QStringLiteral("pdfsig"), { QStringLiteral("-nocert"), path }, &out);
    return out;
}

} // namespace SignedPdf
