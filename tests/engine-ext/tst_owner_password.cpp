/*
 * Encrypts a plain two-page PDF in many ways and checks what ky_owner_password_check answers: 1
 * when the guess is the owner password, 0 when it is not, -1 when there is nothing to check.
 * initTestCase() runs before the other slots and makes the engine context and the plain file they
 * build on. Each table row goes from probe_data() to probe(), which writes an encrypted copy, and
 * on to probeFile(), which opens it and returns the answer. The last test also writes a document
 * out after a failed guess.
 */
#include "quillotest.h"

#include "ky_context.h"
#include "ky_document_engine.h"
#include "ky_owner_password.h"
#include "pdffixtures.h"

#include <QFile>
#include <QTemporaryDir>

// The owner-password probe against files encrypted by qpdf, for every revision
// of the standard security handler.
class TestOwnerPassword : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void probe_data();
    void probe();
    void unencryptedFile();
    void probeLeavesTheDocumentReadable();

private:
    // The probe's answer for a file and a password; -2 when the file did not open.
    int probeFile(const QString &path, const QByteArray &password);

    QTemporaryDir m_dir;
    QString m_plain;
};

void TestOwnerPassword::initTestCase()
{
    initBaseContext();
    QVERIFY(baseContext());
    m_plain = m_dir.filePath(QStringLiteral("plain.pdf"));
    QVERIFY(QuilloTest::makePdf(m_plain, 2));
}

int TestOwnerPassword::probeFile(const QString &path, const QByteArray &password)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -2;
    const QByteArray bytes = file.readAll();
    fz_context *ctx = baseContext();
    // The array named bytes stays in scope until both the document and data are dropped, so its
    // buffer is valid for as long as they live.
    ky_document_bytes *data = ky_document_new_bytes(ctx, reinterpret_cast<const unsigned char *>(bytes.constData()),
                                                    size_t(bytes.size()));
    fz_document *doc = ky_document_open_bytes(ctx, data, "a.pdf", nullptr, 0);
    int answer = -2;
    if (doc) {
        // constData() of a null QByteArray points to an empty string, so without this test a
        // missing password would reach the probe as an empty one.
        answer = ky_owner_password_check(ctx, doc, password.isNull() ? nullptr : password.constData());
        ky_document_drop(ctx, doc);
    }
    // Reached even when the open failed, so data is released on both paths, and after the document
    // that was opened over it.
    ky_document_drop_bytes(ctx, data);
    return answer;
}

void TestOwnerPassword::probe_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("aes");
    QTest::addColumn<bool>("revision5");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("guess");
    QTest::addColumn<int>("expected");

    struct Cipher
    {
        const char *name;
        int bits;
        bool aes;
        bool r5;
    };
    const Cipher ciphers[] = {
        {"RC4-40", 40, false, false},   {"RC4-128", 128, false, false}, {"AES-128", 128, true, false},
        {"AES-256 R5", 256, true, true}, {"AES-256", 256, true, false},
    };
    // Seven rows for each of the five ciphers make 35, and the three non-ASCII rows after the loop
    // bring the table to 38.
    for (const Cipher &c : ciphers) {
        const QString n = QString::fromLatin1(c.name);
        QTest::newRow(qPrintable(n + " owner")) << c.bits << c.aes << c.r5 << "user" << "owner" << "owner" << 1;
        QTest::newRow(qPrintable(n + " user is not owner"))
            << c.bits << c.aes << c.r5 << "user" << "owner" << "user" << 0;
        QTest::newRow(qPrintable(n + " wrong")) << c.bits << c.aes << c.r5 << "user" << "owner" << "nope" << 0;
        QTest::newRow(qPrintable(n + " empty guess")) << c.bits << c.aes << c.r5 << "user" << "owner" << "" << 0;
        QTest::newRow(qPrintable(n + " edit only")) << c.bits << c.aes << c.r5 << "" << "edit" << "edit" << 1;
        if (c.bits == 256) {
            QTest::newRow(qPrintable(n + " empty owner")) << c.bits << c.aes << c.r5 << "open" << "" << "" << 1;
        } else {
            // Before revision 5 an empty owner password is written as the user password.
            QTest::newRow(qPrintable(n + " empty owner")) << c.bits << c.aes << c.r5 << "open" << "" << "open" << 1;
        }
        // The guess is the user password too, yet it must count as the owner's: the answer is 1,
        // unlike the "user is not owner" rows.
        QTest::newRow(qPrintable(n + " same password")) << c.bits << c.aes << c.r5 << "both" << "both" << "both" << 1;
    }
    QTest::newRow("RC4-128 accented") << 128 << false << false << "u" << "pässwörd" << "pässwörd" << 1;
    QTest::newRow("AES-256 chinese") << 256 << true << false << "u" << "密码pw" << "密码pw" << 1;
    // The guess is the beginning of the real password, so a match on a prefix alone would fail
    // this row.
    QTest::newRow("AES-256 chinese wrong") << 256 << true << false << "u" << "密码pw" << "密码" << 0;
}

void TestOwnerPassword::probe()
{
    QFETCH(int, bits);
    QFETCH(bool, aes);
    QFETCH(bool, revision5);
    QFETCH(QString, user);
    QFETCH(QString, owner);
    QFETCH(QString, guess);
    QFETCH(int, expected);
    // Counts across rows, so each one encrypts into a file of its own: f1.pdf, f2.pdf and so on.
    static int serial = 0;
    const QString path = m_dir.filePath(QStringLiteral("f%1.pdf").arg(++serial));
    QVERIFY(PdfFixtures::encrypt(m_plain, path, user, owner, bits, aes, revision5));
    QCOMPARE(probeFile(path, guess.toUtf8()), expected);
}

void TestOwnerPassword::unencryptedFile()
{
    QCOMPARE(probeFile(m_plain, "anything"), -1);
    QCOMPARE(probeFile(m_plain, QByteArray()), -1);
    QCOMPARE(ky_owner_password_check(baseContext(), nullptr, ""), -1);
}

void TestOwnerPassword::probeLeavesTheDocumentReadable()
{
    // A wrong guess on an open document must not disturb its keys.
    const QString path = m_dir.filePath(QStringLiteral("readable.pdf"));
    QVERIFY(PdfFixtures::encrypt(m_plain, path, QString(), QStringLiteral("edit"), 128, false));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    fz_context *ctx = baseContext();
    ky_document_bytes *data =
        ky_document_new_bytes(ctx, reinterpret_cast<const unsigned char *>(bytes.constData()), size_t(bytes.size()));
    fz_document *doc = ky_document_open_bytes(ctx, data, "a.pdf", nullptr, 0);
    QVERIFY(doc);
    QCOMPARE(ky_owner_password_check(ctx, doc, "wrong"), 0);
    const QString out = m_dir.filePath(QStringLiteral("readable-out.pdf"));
    QCOMPARE(ky_document_write_pdf(ctx, doc, out.toUtf8().constData(), 1, 0, "", "", nullptr, 0), 0);
    ky_document_drop(ctx, doc);
    ky_document_drop_bytes(ctx, data);
    // The text can only be read if the page was decrypted correctly after the wrong guess; the
    // write's return code alone would not show that.
    QVERIFY(PdfFixtures::pageText(out, 1).contains(QStringLiteral("Page 1")));
}

QUILLO_TEST_MAIN(TestOwnerPassword)
#include "tst_owner_password.moc"
