#include "quillotest.h"

#include "enginetext.h"
#include "ky_annot_save.h"
#include "ky_context.h"
#include "ky_document_engine.h"
#include "outsidetools.h"
#include "pdffixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <thread>
#include <vector>

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <fcntl.h>
#include <unistd.h>

namespace {
const QStringList kLabels{QStringLiteral("first label"), QStringLiteral("second label"),
                          QStringLiteral("third label")};

// The descriptors this process holds open.
int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

// The bytes of a file, read into memory up to memoryLimit bytes, else kept in it.
ky_document_bytes *fileBytes(fz_context *ctx, const QString &path, size_t memoryLimit)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    return ky_document_file_bytes(ctx, fd, size_t(size), memoryLimit);
}

// A page saying `label`, with no table of objects at the end, and one more
// object numbered `stray` after `before`: the engine repairs the file and
// sizes its table by that number.
QByteArray damagedPdf(const QByteArray &label, int stray, const QByteArray &before = QByteArray())
{
    const QByteArray content = "BT /F1 12 Tf 20 100 Td (" + label + ") Tj ET";
    return "%PDF-1.7\n"
           "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
           "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
           "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R"
           " /Resources << /Font << /F1 5 0 R >> >> >> endobj\n"
           "4 0 obj << /Length " + QByteArray::number(content.size()) + " >> stream\n" + content +
           "\nendstream endobj\n"
           "5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n" + before +
           QByteArray::number(stray) + " 0 obj << /Junk true >> endobj\n"
           "%%EOF\n";
}

// The bodies of an object in the millions: one an encryption leaves alone,
// and one with a string, which an encryption with keys from each object's
// number encrypts with its number's key.
const QByteArray kPlainStray = "<< /Junk true >>";
const QByteArray kStringStray = "<< /Junk (stray) >>";

// Object 6 as an object stream holding object 7, whose body is `body`; the
// stream's dictionary ends in `keys`, its data compressed by /FlateDecode
// unless `keys` names another filter.
QByteArray objectStream(const QByteArray &body, const QByteArray &keys = QByteArray())
{
    const QByteArray header = "7 0 ";
    const QByteArray plain = header + body;
    const QByteArray data = keys.contains("/Filter") ? plain.toHex() + ">" : qCompress(plain).mid(4);
    return "6 0 obj << /Type /ObjStm /N 1 /First " + QByteArray::number(header.size()) + " /Length "
           + QByteArray::number(data.size()) + (keys.contains("/Filter") ? "" : " /Filter /FlateDecode") + keys
           + " >> stream\n" + data + "\nendstream endobj\n";
}

// One page saying "secret page", encrypted with the given passwords and
// method, its table of objects made unreadable and an object numbered in the
// millions added: the engine repairs it into a table of that many entries.
QByteArray damagedEncryptedPdf(const QString &folder, const QString &user, int bits, bool aes,
                               const QByteArray &stray)
{
    const QString plain = folder + QStringLiteral("/to-encrypt.pdf");
    const QString locked = folder + QStringLiteral("/encrypted-%1-%2-%3.pdf").arg(bits).arg(aes).arg(user);
    if (!OutsideTools::makeLabelledPdf(plain, { QStringLiteral("secret page") })
        || !PdfFixtures::encrypt(plain, locked, user, QStringLiteral("owner"), bits, aes, false)
        || !PdfFixtures::damage(locked, stray))
        return QByteArray();
    QFile in(locked);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}
} // namespace

// A document's bytes read from its file as the engine needs them: documents
// opened from them read what a copy in memory gives, from several threads at
// once, and the file stays open exactly as long as something reads it.
class TestDocumentFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readLikeMemory_data();
    void readLikeMemory();
    void passwordsAreTestedOnTheFile();
    void threadsReadTheFileAtOnce();
    void theFileClosesWithItsLastReader();
    void aDamagedFileNumberedInTheMillionsIsRenumbered_data();
    void aDamagedFileNumberedInTheMillionsIsRenumbered();
    void anEncryptedDamagedFileKeepsItsKeys_data();
    void anEncryptedDamagedFileKeepsItsKeys();
    void aDamagedFileIsRenumberedOnceItsPasswordIsKnown_data();
    void aDamagedFileIsRenumberedOnceItsPasswordIsKnown();
    void aFileRepairedAsItIsWrittenKeepsItsPassword_data();
    void aFileRepairedAsItIsWrittenKeepsItsPassword();

private:
    QTemporaryDir m_dir;
    QString m_plain;
};

void TestDocumentFile::initTestCase()
{
    initBaseContext();
    QVERIFY(baseContext());
    m_plain = m_dir.filePath(QStringLiteral("plain.pdf"));
    QVERIFY(OutsideTools::makeLabelledPdf(m_plain, kLabels));
}

void TestDocumentFile::readLikeMemory_data()
{
    QTest::addColumn<qulonglong>("memoryLimit");
    QTest::newRow("from the file") << qulonglong(0);
    QTest::newRow("into memory") << (qulonglong(1) << 30);
}

void TestDocumentFile::readLikeMemory()
{
    QFETCH(qulonglong, memoryLimit);
    fz_context *ctx = baseContext();
    ky_document_bytes *bytes = fileBytes(ctx, m_plain, size_t(memoryLimit));
    QVERIFY(bytes);
    fz_document *doc = ky_document_open_bytes(ctx, bytes, "a.pdf", nullptr, 0);
    QVERIFY(doc);
    QCOMPARE(ky_document_count_pages(ctx, doc), 3);
    // Out of order, so that the reads seek back and forth.
    for (int page : {2, 0, 1, 2})
        QCOMPARE(EngineText::page(ctx, doc, page).simplified(), kLabels.at(page));
    ky_document_drop(ctx, doc);
    ky_document_drop_bytes(ctx, bytes);
}

void TestDocumentFile::passwordsAreTestedOnTheFile()
{
    const QString locked = m_dir.filePath(QStringLiteral("locked.pdf"));
    QVERIFY(OutsideTools::encryptPdf(m_plain, locked, QStringLiteral("user"), QStringLiteral("owner")));
    fz_context *ctx = baseContext();
    ky_document_bytes *bytes = fileBytes(ctx, locked, 0);
    QVERIFY(bytes);
    QCOMPARE(ky_document_test_password(ctx, bytes, "a.pdf", "wrong"), 0);
    QVERIFY(ky_document_test_password(ctx, bytes, "a.pdf", "user") > 0);
    fz_document *doc = ky_document_open_bytes(ctx, bytes, "a.pdf", nullptr, 0);
    QVERIFY(doc);
    QVERIFY(ky_document_authenticate(ctx, doc, "owner") > 0);
    QCOMPARE(EngineText::page(ctx, doc, 1).simplified(), kLabels.at(1));
    ky_document_drop(ctx, doc);
    ky_document_drop_bytes(ctx, bytes);
}

void TestDocumentFile::threadsReadTheFileAtOnce()
{
    fz_context *ctx = baseContext();
    ky_document_bytes *bytes = fileBytes(ctx, m_plain, 0);
    QVERIFY(bytes);
    // As the page survey does: contexts of their own, documents borrowing the
    // bytes, each reading the one descriptor from its own position.
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&bytes, &wrong, t] {
            fz_context *own = newSolitaryContext(1 << 20);
            fz_document *doc = own ? ky_document_open_borrowed_bytes(own, bytes, "a.pdf") : nullptr;
            if (!doc) {
                ++wrong;
            } else {
                for (int round = 0; round < 50; ++round) {
                    const int page = (round + t) % 3;
                    if (EngineText::page(own, doc, page).simplified() != kLabels.at(page))
                        ++wrong;
                }
            }
            ky_document_drop(own, doc);
            if (own)
                fz_drop_context(own);
        });
    }
    for (std::thread &reader : readers)
        reader.join();
    QCOMPARE(wrong.load(), 0);
    ky_document_drop_bytes(ctx, bytes);
}

void TestDocumentFile::theFileClosesWithItsLastReader()
{
    fz_context *ctx = baseContext();
    const int before = openDescriptors();
    ky_document_bytes *bytes = fileBytes(ctx, m_plain, 0);
    QVERIFY(bytes);
    ky_document_bytes *shared = ky_document_share_bytes(ctx, bytes);
    QVERIFY(shared);
    fz_document *doc = ky_document_open_bytes(ctx, shared, "a.pdf", nullptr, 0);
    QVERIFY(doc);
    QCOMPARE(openDescriptors(), before + 1);

    // The document reads on after both references to the bytes went.
    ky_document_drop_bytes(ctx, bytes);
    ky_document_drop_bytes(ctx, shared);
    QCOMPARE(EngineText::page(ctx, doc, 2).simplified(), kLabels.at(2));
    QCOMPARE(openDescriptors(), before + 1);
    ky_document_drop(ctx, doc);
    QCOMPARE(openDescriptors(), before);

    // A descriptor that cannot be read from gives no bytes, and is closed.
    QVERIFY(!ky_document_file_bytes(ctx, -1, 10, 0));
    const int unused = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    QVERIFY(unused >= 0);
    QVERIFY(!ky_document_file_bytes(nullptr, unused, 10, 0));
    QCOMPARE(openDescriptors(), before);
}

void TestDocumentFile::aDamagedFileNumberedInTheMillionsIsRenumbered_data()
{
    QTest::addColumn<int>("stray");
    QTest::addColumn<bool>("fromFile");
    QTest::addColumn<bool>("renumbered");
    // Its number is moved before the repair, which then never sizes a table
    // by it (else the repair spends that memory once, and the document is
    // renumbered after).
    QTest::addColumn<bool>("moved");
    // What stands before the object, read as the engine's repair reads it.
    QTest::addColumn<QByteArray>("before");
    // 6,553,001 objects take a table of a quarter of a gigabyte.
    QTest::newRow("an object numbered in the millions") << 6553001 << false << true << true << QByteArray();
    QTest::newRow("the engine's largest number") << 8388607 << false << true << true << QByteArray();
    QTest::newRow("a few thousand objects") << 5000 << false << false << false << QByteArray();
    QTest::newRow("in the millions, read from the file") << 6553001 << true << true << false << QByteArray();
    // The repair reads an object up to its first number, and strings only
    // within it: a parenthesis after that opens no string.
    QTest::newRow("after a parenthesis the repair reads past")
        << 6553001 << false << true << true << QByteArray("6 0 obj [1 2] (never closed endobj\n");
    QTest::newRow("after a parenthesis that opens the object")
        << 6553001 << false << true << true << QByteArray("6 0 obj (a string) 7 ( endobj\n");
    // "stream" opens a stream's data only within an object.
    QTest::newRow("after a stream outside any object") << 6553001 << false << true << true << QByteArray("stream\n");
    // Objects kept in an object stream have numbers and references of their
    // own, which cannot be seen in the file's bytes. The stray moves when
    // none of them is its number, and only then.
    QTest::newRow("/Type /ObjStm on an object without a stream")
        << 6553001 << false << true << true << QByteArray("6 0 obj << /Type /ObjStm /N 0 /First 0 >> endobj\n");
    QTest::newRow("an object stream that holds other numbers")
        << 6553001 << false << true << true << objectStream("<< /Kept [1 0 R 2 0 R] >>");
    QTest::newRow("an object stream that refers to the stray")
        << 6553001 << false << true << false << objectStream("<< /Kept [6553001 0 R] >>");
    QTest::newRow("an object stream compressed otherwise")
        << 6553001 << false << true << false << objectStream("<< /Kept true >>", " /Filter /ASCIIHexDecode");
    QTest::newRow("an object stream in a file that may be encrypted")
        << 6553001 << false << true << false << objectStream("<< /Kept true >>", " /Encrypt 0");
}

// The repair of a 1 KB file that names an object in the millions would leave
// a table of that many entries, which a save then writes out in full and every
// change copies. What is opened holds the file's objects under small numbers,
// shows the same page and saves into a file of its own size. A file in memory
// is repaired with the stray number moved, and the table is never that large;
// one read from its file (too large for memory) is repaired as it is, then
// renumbered, and the memory its repair spent is known, so that the file is
// not read a second time.
void TestDocumentFile::aDamagedFileNumberedInTheMillionsIsRenumbered()
{
    QFETCH(int, stray);
    QFETCH(bool, fromFile);
    QFETCH(bool, renumbered);
    QFETCH(bool, moved);
    QFETCH(QByteArray, before);
    const QByteArray file = damagedPdf("renumbered page", stray, before);
    fz_context *ctx = baseContext();
    ky_document_bytes *bytes = nullptr;
    if (fromFile) {
        const QString path = m_dir.filePath(QStringLiteral("stray-%1.pdf").arg(stray));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(file), file.size());
        out.close();
        bytes = fileBytes(ctx, path, 0);
    } else {
        bytes = ky_document_new_bytes(ctx, reinterpret_cast<const unsigned char *>(file.constData()),
                                      size_t(file.size()));
    }
    QVERIFY(bytes);
    fz_document *doc = ky_document_open_bytes(ctx, bytes, "a.pdf", nullptr, 0);
    QVERIFY(doc);
    pdf_document *pdf = pdf_document_from_fz_document(ctx, doc);
    QVERIFY(pdf);
    const int objects = pdf_xref_len(ctx, pdf);
    if (renumbered) {
        QVERIFY2(objects < 100, qPrintable(QStringLiteral("%1 entries in the table").arg(objects)));
        if (!moved)
            QVERIFY(ky_document_bytes_table_waste(bytes) > KY_TABLE_WASTE_LIMIT);
        else
            QVERIFY2(ky_document_bytes_table_waste(bytes) < 4096,
                     qPrintable(QStringLiteral("%1 bytes of the table held nothing")
                                    .arg(ky_document_bytes_table_waste(bytes))));
    } else {
        QCOMPARE(objects, stray + 1);
    }
    QCOMPARE(ky_document_count_pages(ctx, doc), 1);
    QCOMPARE(EngineText::page(ctx, doc, 0).simplified(), QStringLiteral("renumbered page"));
    if (moved && before.contains("/ObjStm /N 1")) {
        // The object the stream holds keeps its number, and the stray took
        // another.
        pdf_obj *kept = pdf_load_object(ctx, pdf, 7);
        QVERIFY(pdf_dict_gets(ctx, kept, "Kept"));
        QVERIFY(!pdf_dict_gets(ctx, kept, "Junk"));
        pdf_drop_obj(ctx, kept);
    }
    // A document borrowing the bytes, as the page survey's are, reads the same.
    fz_document *borrowed = ky_document_open_borrowed_bytes(ctx, bytes, "a.pdf");
    QVERIFY(borrowed);
    QCOMPARE(pdf_xref_len(ctx, pdf_document_from_fz_document(ctx, borrowed)), objects);
    QCOMPARE(EngineText::page(ctx, borrowed, 0).simplified(), QStringLiteral("renumbered page"));
    ky_document_drop(ctx, borrowed);

    const QString saved = m_dir.filePath(QStringLiteral("renumbered-%1-%2.pdf").arg(stray).arg(fromFile));
    ky_save_options options{};
    QCOMPARE(ky_save_write(ctx, doc, QFile::encodeName(saved).constData(), &options, nullptr, 0), 0);
    if (renumbered)
        QVERIFY2(QFileInfo(saved).size() < 64 * 1024, qPrintable(QStringLiteral("%1 bytes written").arg(QFileInfo(saved).size())));
    QVERIFY(OutsideTools::qpdfCheck(saved));
    QCOMPARE(OutsideTools::pageText(saved, 1).simplified(), QStringLiteral("renumbered page"));
    ky_document_drop(ctx, doc);
    ky_document_drop_bytes(ctx, bytes);
}

void TestDocumentFile::anEncryptedDamagedFileKeepsItsKeys_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("aes");
    QTest::addColumn<QByteArray>("stray");
    QTest::addColumn<bool>("moved");
    // AES-256 reads every object with the file's key; the older methods make
    // each object's key from its number, which matters only to an object
    // holding something encrypted.
    QTest::newRow("AES-256") << 256 << true << kStringStray << true;
    QTest::newRow("AES-128") << 128 << true << kStringStray << false;
    QTest::newRow("RC4 128") << 128 << false << kStringStray << false;
    QTest::newRow("AES-128, nothing encrypted in the stray") << 128 << true << kPlainStray << true;
    QTest::newRow("RC4 128, nothing encrypted in the stray") << 128 << false << kPlainStray << true;
}

// A damaged encrypted file that names an object in the millions: its stray
// number is moved only where the objects' keys do not depend on their
// numbers, or the stray holds nothing encrypted, and the page reads the same
// either way. Where they do, the repair
// spends its table once, that is known, and the file is renumbered from the
// repair with its encryption kept.
void TestDocumentFile::anEncryptedDamagedFileKeepsItsKeys()
{
    QFETCH(int, bits);
    QFETCH(bool, aes);
    QFETCH(QByteArray, stray);
    QFETCH(bool, moved);
    const QByteArray file = damagedEncryptedPdf(m_dir.path(), QString(), bits, aes, stray);
    QVERIFY(!file.isEmpty());

    fz_context *ctx = baseContext();
    ky_document_bytes *bytes =
        ky_document_new_bytes(ctx, reinterpret_cast<const unsigned char *>(file.constData()), size_t(file.size()));
    QVERIFY(bytes);
    fz_document *doc = ky_document_open_bytes(ctx, bytes, "a.pdf", nullptr, 0);
    QVERIFY(doc);
    pdf_document *pdf = pdf_document_from_fz_document(ctx, doc);
    QVERIFY(pdf && pdf->crypt);
    QVERIFY(ky_document_authenticate(ctx, doc, "") > 0);
    // Where the number could not be moved, the repaired file is written
    // renumbered, with its encryption, and read from that.
    const int objects = pdf_xref_len(ctx, pdf);
    QVERIFY2(objects < 100, qPrintable(QStringLiteral("%1 entries in the table").arg(objects)));
    if (moved)
        QVERIFY(ky_document_bytes_table_waste(bytes) < 4096);
    else
        QVERIFY(ky_document_bytes_table_waste(bytes) > KY_TABLE_WASTE_LIMIT);
    QCOMPARE(EngineText::page(ctx, doc, 0).simplified(), QStringLiteral("secret page"));
    ky_document_drop(ctx, doc);
    ky_document_drop_bytes(ctx, bytes);
}

void TestDocumentFile::aDamagedFileIsRenumberedOnceItsPasswordIsKnown_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("aes");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("stray");
    QTest::newRow("RC4 128, the open password") << 128 << false << QStringLiteral("user") << kStringStray;
    QTest::newRow("RC4 128, the edit password") << 128 << false << QStringLiteral("owner") << kStringStray;
    QTest::newRow("AES-128, the open password") << 128 << true << QStringLiteral("user") << kStringStray;
    // Moved before the repair: there is no table to renumber.
    QTest::newRow("RC4 128, nothing encrypted in the stray")
        << 128 << false << QStringLiteral("user") << kPlainStray;
}

// The same damaged file with an open password: it cannot be renumbered before
// its password is known, and keeps the table of millions of entries until
// then. A wrong password changes nothing; once the right one opens it, it is
// renumbered as every other such file is, reads the same page, and a save
// that appends a change writes a file of its own size, which both its
// passwords open.
void TestDocumentFile::aDamagedFileIsRenumberedOnceItsPasswordIsKnown()
{
    QFETCH(int, bits);
    QFETCH(bool, aes);
    QFETCH(QString, password);
    QFETCH(QByteArray, stray);
    const QByteArray file = damagedEncryptedPdf(m_dir.path(), QStringLiteral("user"), bits, aes, stray);
    QVERIFY(!file.isEmpty());
    fz_context *ctx = baseContext();
    ky_document_bytes *bytes =
        ky_document_new_bytes(ctx, reinterpret_cast<const unsigned char *>(file.constData()), size_t(file.size()));
    QVERIFY(bytes);

    // A wrong password, on a document just opened, leaves it as it is.
    fz_document *wrong = ky_document_open_bytes(ctx, bytes, "a.pdf", nullptr, 0);
    QVERIFY(wrong);
    fz_document *same = wrong;
    QCOMPARE(ky_document_authenticate_renumbered(ctx, &wrong, "wrong"), 0);
    QCOMPARE(wrong, same);
    ky_document_drop(ctx, wrong);

    fz_document *doc = ky_document_open_bytes(ctx, bytes, "a.pdf", nullptr, 0);
    QVERIFY(doc);
    QCOMPARE(ky_document_table_waste(ctx, doc) > KY_TABLE_WASTE_LIMIT, stray == kStringStray);
    const QByteArray typed = password.toUtf8();
    const int opened = ky_document_authenticate_renumbered(ctx, &doc, typed.constData());
    QVERIFY(opened > 0);
    pdf_document *pdf = pdf_document_from_fz_document(ctx, doc);
    QVERIFY(pdf && pdf->crypt);
    const int objects = pdf_xref_len(ctx, pdf);
    QVERIFY2(objects < 100, qPrintable(QStringLiteral("%1 entries in the table").arg(objects)));
    QVERIFY(ky_document_table_waste(ctx, doc) < 4096);
    QCOMPARE(EngineText::page(ctx, doc, 0).simplified(), QStringLiteral("secret page"));
    // The open sequence of the window, on what it is handed: the same answers.
    QCOMPARE(ky_document_needs_password(ctx, doc), 1);
    QCOMPARE(ky_document_authenticate(ctx, doc, typed.constData()), opened);

    // A change appended, as a save that only adds does it.
    pdf_obj *info = nullptr;
    fz_try(ctx)
    {
        info = pdf_new_dict(ctx, pdf, 1);
        pdf_dict_put_text_string(ctx, info, PDF_NAME(Title), "changed");
        pdf_dict_put_drop(ctx, pdf_trailer(ctx, pdf), PDF_NAME(Info), pdf_add_object(ctx, pdf, info));
    }
    fz_always(ctx)
        pdf_drop_obj(ctx, info);
    fz_catch(ctx)
        QFAIL(fz_caught_message(ctx));
    const QString saved = m_dir.filePath(QStringLiteral("saved-%1-%2-%3.pdf").arg(bits).arg(aes).arg(password));
    ky_save_options options{};
    options.compress = 1;
    options.incremental = ky_save_can_append(ctx, doc);
    options.password = typed.constData();
    QCOMPARE(ky_save_write(ctx, doc, QFile::encodeName(saved).constData(), &options, nullptr, 0), 0);
    ky_document_drop(ctx, doc);
    ky_document_drop_bytes(ctx, bytes);

    QVERIFY2(QFileInfo(saved).size() < 2 * file.size(),
             qPrintable(QStringLiteral("%1 bytes written").arg(QFileInfo(saved).size())));
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(saved, &report, QStringLiteral("user")), qPrintable(report));
    QVERIFY2(OutsideTools::qpdfCheck(saved, &report, QStringLiteral("owner")), qPrintable(report));
    QVERIFY(!PdfFixtures::opensWithoutPassword(saved));
    QCOMPARE(PdfFixtures::pageText(saved, 1, QStringLiteral("user")).simplified(), QStringLiteral("secret page"));
}

void TestDocumentFile::aFileRepairedAsItIsWrittenKeepsItsPassword_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("aes");
    QTest::newRow("RC4 128") << 128 << false;
    QTest::newRow("AES-256") << 256 << true;
}

// An encrypted file whose table of objects reads well but sends the page's
// content to another object's place: nothing reads the content before the
// document is written, so the engine repairs the file only then, and the
// written file must still open with the password it had.
void TestDocumentFile::aFileRepairedAsItIsWrittenKeepsItsPassword()
{
    QFETCH(int, bits);
    QFETCH(bool, aes);
    const QString plain = m_dir.filePath(QStringLiteral("to-encrypt.pdf"));
    const QString locked = m_dir.filePath(QStringLiteral("misplaced-%1-%2.pdf").arg(bits).arg(aes));
    const QString written = m_dir.filePath(QStringLiteral("written-%1-%2.pdf").arg(bits).arg(aes));
    QVERIFY(OutsideTools::makeLabelledPdf(plain, { QStringLiteral("secret page") }));
    QVERIFY(PdfFixtures::encrypt(plain, locked, QString(), QStringLiteral("owner"), bits, aes, false));
    QFile in(locked);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QByteArray file = in.readAll();
    // The content stream's entry in the table points at object 1.
    const qsizetype stream = file.indexOf("stream");
    const qsizetype header = file.lastIndexOf(" 0 obj", stream);
    const qsizetype numberAt = file.lastIndexOf('\n', header) + 1;
    const int content = file.mid(numberAt, header - numberAt).toInt();
    const qsizetype table = file.lastIndexOf("xref\n0 ");
    QVERIFY(stream > 0 && content > 1 && table > 0);
    const qsizetype entries = file.indexOf('\n', table + 5) + 1;
    QCOMPARE(file.mid(entries + 20 * content + 11, 8), QByteArray("00000 n "));
    file.replace(entries + 20 * content, 10, file.mid(entries + 20, 10));

    fz_context *ctx = baseContext();
    ky_document_bytes *bytes =
        ky_document_new_bytes(ctx, reinterpret_cast<const unsigned char *>(file.constData()), size_t(file.size()));
    QVERIFY(bytes);
    fz_document *doc = ky_document_open_bytes(ctx, bytes, "a.pdf", nullptr, 0);
    QVERIFY(doc);
    pdf_document *pdf = pdf_document_from_fz_document(ctx, doc);
    QVERIFY(pdf && pdf->crypt);
    QVERIFY(!pdf_was_repaired(ctx, pdf));
    QCOMPARE(ky_document_write_pdf(ctx, doc, QFile::encodeName(written).constData(), PDF_ENCRYPT_KEEP, 0, nullptr,
                                   nullptr, nullptr, 0),
             0);
    QVERIFY(pdf_was_repaired(ctx, pdf));
    ky_document_drop(ctx, doc);
    ky_document_drop_bytes(ctx, bytes);

    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(written, &report), qPrintable(report));
    QVERIFY2(OutsideTools::qpdfCheck(written, &report, QStringLiteral("owner")), qPrintable(report));
    QCOMPARE(PdfFixtures::pageText(written, 1).simplified(), QStringLiteral("secret page"));
}

QUILLO_TEST_MAIN(TestDocumentFile)
#include "tst_document_file.moc"
