/*
 * Builds a small PKI, a signature picture and unsigned PDFs once, then lets the tests sign them
 * through SignedPdf::signAndSave and inspect what was written. The signing tests start from a
 * common request, change the member under test, and read the result back through command-line
 * tools, the parsed signature list or a rendered page. A local timestamp server stands in for the
 * authority, while a closed port makes signing go on without a timestamp. The tests share one
 * temporary directory and the inputs made in initTestCase, which has to run first.
 */
#include "quillotest.h"
#include "signedpdf.h"
#include "testpki.h"
#include "tsaserver.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>


// Signing a signature field from the engine layer and saving it, checked by
// outside verifiers: pdfsig, openssl cms and openssl ts, qpdf and mutool.
class TestSignField : public QObject
{
    Q_OBJECT

private:
    // Shared by the whole run and removed with the object. Rows of a data-driven test write to the
    // same file name in it, so a row can meet the output of the row before.
    QTemporaryDir m_dir;
    TestPki m_pki;
    QString m_picture;
    QString m_unsigned;       // one field, no /Lock
    // PDF object numbers, not positions in the Fields array; the encrypted-document test reads the
    // same kind of number out of an indirect reference.
    QList<int> m_field;
    QString m_twoFields;      // two fields side by side
    QList<int> m_fields;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A file that cannot be opened gives the same empty result as an empty file.
    static QByteArray read(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static bool write(const QString &file, const QByteArray &data)
    {
        QFile f(file);
        return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
    }

    // Joins standard output and standard error, output first, so a caller can search for a message
    // without knowing which stream the program used. The exit code is handed back only when rc is
    // given.
    static QByteArray tool(const QString &program, const QStringList &args, int *rc = nullptr)
    {
        QByteArray out, err;
        const int code = QuilloTest::run(program, args, &out, &err);
        if (rc)
            *rc = code;
        return out + err;
    }

    // Gives the request that signs successfully with the default identity; tests overwrite single
    // members to provoke one difference at a time. It reads m_picture and m_pki, so it is usable
    // only after initTestCase. The port decides whether a timestamp can be had.
    SignedPdf::SignRequest request(int tsaPort) const
    {
        SignedPdf::SignRequest r;
        r.picture = m_picture;
        r.identity = m_pki.signerP12;
        r.identityPassword = m_pki.password;
        r.tsaPort = tsaPort;
        return r;
    }

    // The PKCS#7 verifies over exactly the signed bytes, with SHA-256, and holds a
    // timestamp token over its signature value when expectToken.
    void verifySignature(const SignedPdf::Signature &s, bool expectToken)
    {
        // verify reports success as an empty string, otherwise the reason. As in the other
        // checking helpers, a failed QVERIFY2 marks the test as failed but returns from this
        // helper only, so the calling test still runs its next lines.
        const QString failure = SignedPdf::verify(s, m_dir.path(), m_pki.caCert, m_pki.tsaCert, expectToken);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // With -nocert pdfsig leaves the certificate chain unchecked, so "Signature is Valid." speaks
    // about the signed bytes alone and does not depend on the test CA being trusted on the
    // machine. Callers judge the text, which also works for an unsigned file.
    QByteArray pdfsig(const QString &file)
    {
        int rc = -1;
        const QByteArray out = tool(QStringLiteral("pdfsig"), { "-nocert", file }, &rc);
        return out;
    }

    void qpdfCheck(const QString &file)
    {
        int rc = -1;
        const QByteArray out = tool(QStringLiteral("qpdf"), { "--check", file }, &rc);
        // Both conditions count: qpdf ends with a non-zero code for mere warnings too, and the
        // sentence shows that the check ran through to the end.
        QVERIFY2(rc == 0 && out.contains("No syntax or stream encoding errors found"), out.constData());
    }

    // Same check for an encrypted file, which qpdf can only read in full once it has a password.
    void qpdfCheckWithPassword(const QString &file, const QString &password)
    {
        int rc = -1;
        const QByteArray out = tool(QStringLiteral("qpdf"), { "--password=" + password, "--check", file }, &rc);
        QVERIFY2(rc == 0 && out.contains("No syntax or stream encoding errors found"), out.constData());
    }

    // Prints one object found by a path from the trailer, where array positions count from 1, so
    // Fields/1 is the first field. Trimming drops the final newline, which lets a test compare a
    // plain value exactly, as with SigFlags.
    QByteArray show(const QString &file, const QString &objectPath)
    {
        return tool(QStringLiteral("mutool"), { "show", file, objectPath }).trimmed();
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_pki.make(path(QStringLiteral("pki")), &error), qPrintable(error));

        // A handwritten-looking signature with a transparent background.
        QImage image(240, 90, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, so the clear background has to be filled in before
        // drawing.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // The ink has 140 more blue than red (160 against 20). The transparency test relies on
        // that gap when it counts ink pixels.
        painter.setPen(QPen(QColor(20, 40, 160), 6));
        painter.drawLine(10, 70, 80, 15);
        painter.drawLine(80, 15, 150, 75);
        painter.drawLine(150, 75, 230, 20);
        // Painting must be finished before the image is saved, so that the file holds all three
        // strokes.
        painter.end();
        m_picture = path(QStringLiteral("signature.png"));
        QVERIFY(image.save(m_picture));

        m_unsigned = path(QStringLiteral("unsigned.pdf"));
        // The rectangle is 292 - 72 = 220 points wide and 680 - 600 = 80 high. The rendering tests
        // depend on these numbers, so a change here means new expected values there.
        QVERIFY2(SignedPdf::makeFieldPdf(m_unsigned, { "72 600 292 680" }, &m_field, &error), qPrintable(error));
        m_twoFields = path(QStringLiteral("two-fields.pdf"));
        QVERIFY2(SignedPdf::makeFieldPdf(m_twoFields, { "72 600 292 680", "320 600 540 680" }, &m_fields, &error),
                 qPrintable(error));
    }

    // Pins down the starting state, so that a value or a valid signature found later must come
    // from the signing. The space in "/V " keeps longer keys that merely begin with V from
    // matching.
    void theFixtureFieldIsUnsignedAndUnlocked()
    {
        const QByteArray field = show(m_unsigned, QStringLiteral("trailer/Root/AcroForm/Fields/1"));
        QVERIFY2(field.contains("/FT /Sig"), field.constData());
        QVERIFY(!field.contains("/Lock"));
        QVERIFY(!field.contains("/V "));
        QVERIFY(pdfsig(m_unsigned).contains("The signature form field is not signed."));
    }

    void signsAFieldWithPictureAndTimestamp()
    {
        // The server object has to live until signAndSave returns, because the timestamp is
        // requested during that call.
        TsaServer tsa(QStringLiteral("ok"), m_pki.dir);
        QVERIFY(tsa.port() > 0);
        const QString out = path(QStringLiteral("signed.pdf"));
        QString error;
        QVERIFY2(SignedPdf::signAndSave(m_unsigned, out, m_field, request(tsa.port()), &error), qPrintable(error));

        // An incremental update: the original bytes stay as they were, at the start.
        const QByteArray original = read(m_unsigned);
        const QByteArray signedFile = read(out);
        QVERIFY(signedFile.size() > original.size());
        QVERIFY(signedFile.startsWith(original));

        const QByteArray report = pdfsig(out);
        QVERIFY2(report.contains("Signature is Valid."), report.constData());
        QVERIFY2(report.contains("Total document signed"), report.constData());
        QVERIFY2(report.contains("adbe.pkcs7.detached"), report.constData());
        qpdfCheck(out);

        const QList<SignedPdf::Signature> sigs = SignedPdf::signatures(signedFile);
        QCOMPARE(sigs.size(), 1);
        const SignedPdf::Signature &s = sigs.first();
        // Two pairs of offset and length: the first starts at byte 0 and the second ends at the
        // end of the file, which leaves the space between them as the only unsigned part.
        QCOMPARE(s.byteRange.size(), 4);
        QCOMPARE(s.byteRange[0], 0);
        QCOMPARE(s.byteRange[2] + s.byteRange[3], qint64(signedFile.size()));
        // Two hex digits hold one byte, so the reservation has room for 8000 bytes of signature
        // data, timestamp token included. A larger signature has to fail, as a later test checks.
        QCOMPARE(s.hexDigits, 16000);
        verifySignature(s, true);

        // The value 3 combines bit 1, signatures exist, with bit 2, the file may only be changed
        // by appending. Dropping the second would invite a viewer to rewrite the file and break
        // the signature.
        QCOMPARE(show(out, QStringLiteral("trailer/Root/AcroForm/SigFlags")), QByteArray("3"));
        const QByteArray value = show(out, QStringLiteral("trailer/Root/AcroForm/Fields/1/V"));
        // The reason is looked for as a hex string beginning with FEFF, the mark of UTF-16 text in
        // PDF, while the other texts are plain literals. The entry itself is the failure message,
        // so a failing run names what is missing.
        for (const char *entry : { "/Name (Quillo Tests)", "/Location (Quillo Tests)", "/ContactInfo (Quillo Tests)",
                                   "/Reason <FEFF", "/Filter /Adobe.PPKLite",
                                   "/SubFilter /adbe.pkcs7.detached", "/Type /Sig", "/M (D:", "/TransformMethod /FieldMDP" })
            QVERIFY2(value.contains(entry), entry);
        QVERIFY(show(out, QStringLiteral("trailer/Root/AcroForm/Fields/1/Lang")).contains("zh-Hans"));

        // The layered appearance: outer -> FRM -> n0 (blank) and n2 (the picture).
        const QString ap = QStringLiteral("trailer/Root/AcroForm/Fields/1/AP/N");
        QVERIFY(show(out, ap).contains("/FRM"));
        // The -b switch prints the stream's content rather than its dictionary, which is where the
        // Do operators that draw n0 and n2 stand.
        const QByteArray frm = tool(QStringLiteral("mutool"), { "show", "-b", out, ap + "/Resources/XObject/FRM" });
        QVERIFY2(frm.contains("/n0 Do") && frm.contains("/n2 Do"), frm.constData());
        const QByteArray n2 = show(out, ap + "/Resources/XObject/FRM/Resources/XObject/n2");
        QVERIFY2(n2.contains("/Subtype /Form"), n2.constData());
        const QByteArray n2Res = show(out, ap + "/Resources/XObject/FRM/Resources/XObject/n2/Resources");
        QVERIFY2(n2Res.contains("/XObject") || n2Res.contains("/ExtGState"), n2Res.constData());
    }

    void thePictureFitsTheFieldKeepingItsShape_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("expected"); // in points of the page, origin top left
        // The field is 220 x 80 at (72, 600).
        QTest::newRow("wide JPEG fills the width") << "jpg" << QSize(400, 100) << QRect(72, 612, 220, 55);
        // Here the height limits: 80 / 200 = 0.4 gives 40 x 80, and the 180 points left over put
        // the left edge at 72 + 90 = 162.
        QTest::newRow("tall PNG fills the height") << "png" << QSize(100, 200) << QRect(162, 600, 40, 80);
    }

    void thePictureFitsTheFieldKeepingItsShape()
    {
        QFETCH(QString, format);
        QFETCH(QSize, size);
        QFETCH(QRect, expected);
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(200, 0, 0));
        const QString picture = path(QStringLiteral("block.") + format);
        QVERIFY(image.save(picture));

        // Nothing listens on this port, so no timestamp is fetched; the picture's position does
        // not depend on one.
        SignedPdf::SignRequest r = request(closedLoopbackPort());
        r.picture = picture;
        const QString out = path(QStringLiteral("fit.pdf"));
        QString error;
        // The missing timestamp raises a warning. Qt Test fails a test whose announced message
        // never arrives, so this line belongs only where a warning is certain, and it must come
        // before the call that emits it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(".")));
        QVERIFY2(SignedPdf::signAndSave(m_unsigned, out, m_field, r, &error), qPrintable(error));

        const QString png = path(QStringLiteral("fit.png"));
        // At 72 dpi one pixel equals one point, so pixel positions compare directly with the
        // expected rectangle.
        QCOMPARE(QuilloTest::run(QStringLiteral("mutool"), { "draw", "-r", "72", "-o", png, out, "1" }), 0);
        const QImage page(png);
        QVERIFY(!page.isNull());
        // Grows into the bounding box of the red pixels, since uniting a null rectangle with
        // another yields the other. If nothing red is found it stays null and the size check
        // fails.
        QRect red;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QColor c = page.pixelColor(x, y);
                // Limits rather than the exact colour (200, 0, 0), because JPEG compression and
                // smoothed edges shift the values.
                if (c.red() > 150 && c.green() < 60 && c.blue() < 60)
                    red |= QRect(x, y, 1, 1);
            }
        // An edge may land one pixel off when a half point is rounded, such as 612.5; a width or
        // height depends on two edges and so may differ by two.
        QVERIFY2(qAbs(red.left() - expected.left()) <= 1 && qAbs(red.top() - expected.top()) <= 1
                     && qAbs(red.width() - expected.width()) <= 2 && qAbs(red.height() - expected.height()) <= 2,
                 qPrintable(QStringLiteral("picture drawn at %1,%2 %3x%4")
                                .arg(red.left()).arg(red.top()).arg(red.width()).arg(red.height())));
    }

    void transparentPartsOfThePictureShowThePage()
    {
        TsaServer tsa(QStringLiteral("ok"), m_pki.dir);
        const QString out = path(QStringLiteral("transparent.pdf"));
        QString error;
        QVERIFY2(SignedPdf::signAndSave(m_unsigned, out, m_field, request(tsa.port()), &error), qPrintable(error));
        const QString png = path(QStringLiteral("transparent.png"));
        QCOMPARE(QuilloTest::run(QStringLiteral("mutool"), { "draw", "-r", "72", "-o", png, out, "1" }), 0);
        const QImage page(png);
        // Sorts the pixels just inside the field's border into page, ink and the rest. Smoothed
        // stroke edges may land in the rest, so it need not be zero, only smaller than the ink. A
        // transparent area painted black would fall there too and push it far over the limit.
        int white = 0, ink = 0, other = 0;
        for (int y = 601; y < 679; ++y)
            for (int x = 73; x < 291; ++x) {
                const QColor c = page.pixelColor(x, y);
                if (c.red() > 245 && c.green() > 245 && c.blue() > 245)
                    ++white;
                else if (c.blue() > c.red() + 40)
                    ++ink;
                else
                    ++other;
            }
        QVERIFY2(white > ink && ink > 200 && other < ink, qPrintable(QStringLiteral("white %1 ink %2 other %3")
                                                                  .arg(white).arg(ink).arg(other)));
    }

    void signsWithoutTimestampWhenTheAuthorityFails_data()
    {
        QTest::addColumn<QString>("mode");
        // The empty mode starts no server at all, leaving the closed port in the request; the
        // other modes are passed on to TsaServer.
        QTest::newRow("authority down") << QString();
        QTest::newRow("HTTP 500") << "status500";
        QTest::newRow("token for another imprint") << "wrongimprint";
        QTest::newRow("truncated body") << "truncated";
        QTest::newRow("huge Content-Length") << "hugelength";
    }

    void signsWithoutTimestampWhenTheAuthorityFails()
    {
        QFETCH(QString, mode);
        // Declared outside the if block so that the server is still there when signAndSave asks it
        // for a timestamp.
        std::unique_ptr<TsaServer> tsa;
        int port = closedLoopbackPort();
        if (!mode.isEmpty()) {
            tsa = std::make_unique<TsaServer>(mode, m_pki.dir);
            port = tsa->port();
        }
        const QString out = path(QStringLiteral("no-timestamp.pdf"));
        QString error;
        // Names the expected warning, so an unrelated one cannot satisfy this test. Signing still
        // has to succeed, and the signature is then verified without a token.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("signature carries no timestamp")));
        QVERIFY2(SignedPdf::signAndSave(m_unsigned, out, m_field, request(port), &error), qPrintable(error));
        QVERIFY(pdfsig(out).contains("Signature is Valid."));
        const QList<SignedPdf::Signature> sigs = SignedPdf::signatures(read(out));
        QCOMPARE(sigs.size(), 1);
        verifySignature(sigs.first(), false);
        qpdfCheck(out);
    }

    void aSecondSignatureInALaterSaveKeepsTheFirstValid()
    {
        TsaServer tsa(QStringLiteral("ok"), m_pki.dir);
        const QString first = path(QStringLiteral("first.pdf"));
        const QString second = path(QStringLiteral("second.pdf"));
        QString error;
        QVERIFY2(SignedPdf::signAndSave(m_twoFields, first, { m_fields[0] }, request(tsa.port()), &error),
                 qPrintable(error));
        // The first output is the input here, so the second signature is appended to a file that
        // already carries one. Any change to the earlier bytes would break the first signature.
        QVERIFY2(SignedPdf::signAndSave(first, second, { m_fields[1] }, request(tsa.port()), &error),
                 qPrintable(error));

        QVERIFY(read(second).startsWith(read(first)));
        const QByteArray report = pdfsig(second);
        QCOMPARE(report.count("Signature is Valid."), 2);
        // The later signature covers the whole file, the earlier its own revision.
        QCOMPARE(report.count("Total document signed"), 1);
        qpdfCheck(second);
        const QList<SignedPdf::Signature> sigs = SignedPdf::signatures(read(second));
        QCOMPARE(sigs.size(), 2);
        for (const SignedPdf::Signature &s : sigs)
            verifySignature(s, true);
    }

    void twoFieldsInOneSaveShareOneUpdate()
    {
        TsaServer tsa(QStringLiteral("ok"), m_pki.dir);
        const QString out = path(QStringLiteral("both.pdf"));
        QString error;
        QVERIFY2(SignedPdf::signAndSave(m_twoFields, out, m_fields, request(tsa.port()), &error), qPrintable(error));
        const QByteArray report = pdfsig(out);
        QCOMPARE(report.count("Signature is Valid."), 2);
        qpdfCheck(out);
        const QList<SignedPdf::Signature> sigs = SignedPdf::signatures(read(out));
        // Checked before the list is indexed below, since a missing signature would otherwise mean
        // reading past its end.
        QCOMPARE(sigs.size(), 2);
        // Both values carry the same three-pair byte range, excluding both hex strings.
        QCOMPARE(sigs[0].byteRange.size(), 6);
        QCOMPARE(sigs[0].byteRange, sigs[1].byteRange);
        for (const SignedPdf::Signature &s : sigs)
            verifySignature(s, true);
    }

    void identityFailuresStopTheSigning_data()
    {
        QTest::addColumn<QString>("identity");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong password") << "signer.p12" << "wrong" << "Failed to obtain public key";
        QTest::newRow("missing file") << "missing.p12" << "x" << "Can't open pfx file";
        QTest::newRow("not a PKCS#12 file") << "ca.crt" << "x" << "Invalid pfx file";
        // An empty password in a row stands for the PKI's own one, so this identity opens normally
        // and is refused for its certificate.
        QTest::newRow("no common name") << "noname.p12" << "" << "Certificate has no common name";
    }

    void identityFailuresStopTheSigning()
    {
        QFETCH(QString, identity);
        QFETCH(QString, password);
        QFETCH(QString, message);
        SignedPdf::SignRequest r = request(closedLoopbackPort());
        r.identity = m_pki.dir + QLatin1Char('/') + identity;
        r.identityPassword = password.isEmpty() ? m_pki.password : password;
        const QString out = path(QStringLiteral("refused.pdf"));
        QString error;
        QVERIFY(!SignedPdf::signAndSave(m_unsigned, out, m_field, r, &error));
        QVERIFY2(error.contains(message), qPrintable(error));
        // The refusal must come before any output is written; a file left here could be taken for
        // a signed document.
        QVERIFY(!QFile::exists(out));
    }

    void anEncryptedDocumentSignsWithItsPassword_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("signs");
        QTest::newRow("open password") << "user-pw" << true;
        QTest::newRow("edit password") << "owner-pw" << true;
        QTest::newRow("wrong password") << "guess" << false;
    }

    void anEncryptedDocumentSignsWithItsPassword()
    {
        QFETCH(QString, password);
        QFETCH(bool, signs);
        const QString encrypted = path(QStringLiteral("encrypted.pdf"));
        // The first row to run creates the encrypted copy and later rows reuse it, so all of them
        // work on the same object numbers.
        if (!QFile::exists(encrypted))
            QCOMPARE(QuilloTest::run(QStringLiteral("qpdf"), { "--encrypt", "user-pw", "owner-pw", "256", "--",
                                                               m_unsigned, encrypted }),
                     0);
        // qpdf numbers the objects anew.
        const QByteArray fields = tool(QStringLiteral("mutool"), { "show", "-p", "user-pw", encrypted,
                                                                   "trailer/Root/AcroForm/Fields" });
        // Takes the object number of the first reference: "[ 12 0 R ]" becomes "12 0 R ]" after
        // the bracket, then "12". Text without such a number turns into 0, which the next check
        // rejects together with the tool's output.
        const int field = QString::fromLatin1(fields).section(QLatin1Char('['), 1).trimmed().section(QLatin1Char(' '), 0, 0).toInt();
        QVERIFY2(field > 0, fields.constData());
        SignedPdf::SignRequest r = request(closedLoopbackPort());
        // The open password is right in all rows; only documentPassword varies, so a refusal can
        // be traced to that one.
        r.openPassword = QStringLiteral("user-pw");
        r.documentPassword = password;
        const QString out = path(QStringLiteral("encrypted-signed.pdf"));
        QString error;
        // Announced only for rows that sign: a refused row stops with an error instead, and an
        // announced warning that never came would fail it.
        if (signs)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(".")));
        QCOMPARE(SignedPdf::signAndSave(encrypted, out, { field }, r, &error), signs);
        if (!signs) {
            QVERIFY2(error.contains(QStringLiteral("cannot authenticate password")), qPrintable(error));
            // The earlier rows sign to this same name, so this also requires that a refused call
            // leaves no older result in place.
            QVERIFY(!QFile::exists(out));
            return;
        }
        QByteArray report;
        // Calls pdfsig directly because the shared helper passes no password, and the encrypted
        // file cannot be opened without one.
        QuilloTest::run(QStringLiteral("pdfsig"), { "-nocert", "-upw", "user-pw", out }, &report);
        QVERIFY2(report.contains("Signature is Valid."), report.constData());
        qpdfCheckWithPassword(out, QStringLiteral("user-pw"));
    }

    void aSignatureLargerThanItsReservationFailsTheSave()
    {
        const QString big = path(QStringLiteral("pki/large.p12"));
        QString error;
        // Makes an identity whose signature is meant to outgrow the fixed space for the hex
        // string. That space is set aside in the file before the signature is put in, so it cannot
        // grow afterwards and the save has to report an error.
        QVERIFY2(m_pki.makeLargeIdentity(big, 8, &error), qPrintable(error));
        SignedPdf::SignRequest r = request(closedLoopbackPort());
        r.identity = big;
        const QString out = path(QStringLiteral("too-large.pdf"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(".")));
        QVERIFY(!SignedPdf::signAndSave(m_unsigned, out, m_field, r, &error));
        QVERIFY2(!error.isEmpty(), "the save must fail rather than leave an empty signature");
    }

    void aLegacyIdentityStillSigns()
    {
        SignedPdf::SignRequest r = request(closedLoopbackPort());
        // Only the identity differs from the default request, so a failure here points to reading
        // this file and not to the signing itself.
        r.identity = m_pki.legacyP12;
        const QString out = path(QStringLiteral("legacy.pdf"));
        QString error;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(".")));
        QVERIFY2(SignedPdf::signAndSave(m_unsigned, out, m_field, r, &error), qPrintable(error));
        QVERIFY(pdfsig(out).contains("Signature is Valid."));
    }
};

// The class with Q_OBJECT is defined in this source file rather than in a header, so its moc
// output has to be included after it, as the next line does.
QUILLO_TEST_MAIN(TestSignField)
#include "tst_signfield.moc"
