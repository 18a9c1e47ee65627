#include "quillotest.h"

#include "ky_annot_save.h"
#include "ky_context.h"
#include "ky_document_engine.h"
#include "ky_stray_numbers.h"
#include "outsidetools.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <sys/resource.h>

// The copy of a damaged file in which objects numbered far beyond what the
// file holds get free numbers under a limit: each such object and every
// reference to it get the same new number, in the old number's digits, and
// nothing else in the file changes.
class TestStrayNumbers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void moved_data();
    void moved();
    void unreadableCopyBoundsTheFile();
    void soundTableRepairedInUse();
};

void TestStrayNumbers::initTestCase()
{
    initBaseContext();
    QVERIFY(baseContext());
}

void TestStrayNumbers::moved_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("limit");
    // What the copy holds; empty when no copy is made.
    QTest::addColumn<QByteArray>("expected");
    // No object that moved holds a string or a stream.
    QTest::addColumn<bool>("keyless");

    const QByteArray catalog = "1 0 obj << /Type /Catalog /Pages 2 0 R /Extra 500 0 R >> endobj\n";
    QTest::newRow("an object and its references get the first free number")
        << catalog + "500 0 obj << /Junk true >> endobj\ntrailer << /Root 1 0 R /Info 500 0 R >>\n" << 100
        << QByteArray("1 0 obj << /Type /Catalog /Pages 2 0 R /Extra 003 0 R >> endobj\n"
                      "003 0 obj << /Junk true >> endobj\ntrailer << /Root 1 0 R /Info 003 0 R >>\n")
        << true;
    QTest::newRow("numbers only referred to are not free")
        << QByteArray("1 0 obj [3 0 R 4 0 R 5 0 R] endobj\n6 0 obj null endobj\n12345 0 obj 7 endobj\n") << 100
        << QByteArray("1 0 obj [3 0 R 4 0 R 5 0 R] endobj\n6 0 obj null endobj\n00002 0 obj 7 endobj\n") << true;
    QTest::newRow("two strays get two numbers")
        << QByteArray("1 0 obj [900 0 R 800 0 R] endobj\n900 0 obj 1 endobj\n800 0 obj 2 endobj\n") << 100
        << QByteArray("1 0 obj [004 0 R 003 0 R] endobj\n004 0 obj 1 endobj\n003 0 obj 2 endobj\n") << true;
    QTest::newRow("strings within an object and stream data stay")
        << QByteArray("1 0 obj << /T (500 0 R \\) 500 0 R) /Length 9 >> stream\n500 0 R\nendstream endobj\n"
                      "500 0 obj [1 0 R] endobj\n")
        << 100
        << QByteArray("1 0 obj << /T (500 0 R \\) 500 0 R) /Length 9 >> stream\n500 0 R\nendstream endobj\n"
                      "002 0 obj [1 0 R] endobj\n")
        << true;
    // The engine's repair reads past percent signs at the file's start, or
    // after its "%PDF-x.y": a comment is one after the header's line.
    QTest::newRow("a comment stays")
        << QByteArray("%PDF-1.7\n% 500 0 obj 500 0 R\n1 0 obj [500 0 R] endobj\n500 0 obj 1 endobj\n") << 100
        << QByteArray("%PDF-1.7\n% 500 0 obj 500 0 R\n1 0 obj [002 0 R] endobj\n002 0 obj 1 endobj\n") << true;
    // A number the file spells anywhere is taken by no moved object, though
    // the repair may not read it as one: where it stops reading, or reads on,
    // a damaged file may well make it an object of its own.
    QTest::newRow("numbers anywhere in the file are not free")
        << QByteArray("1 0 obj << /Length 9 >> stream\n2 0 obj 3\nendstream endobj\n500 0 obj 1 endobj\n") << 100
        << QByteArray("1 0 obj << /Length 9 >> stream\n2 0 obj 3\nendstream endobj\n004 0 obj 1 endobj\n") << true;
    // Where the engine gives a parse up (nested arrays beyond what it can
    // follow, say), it reads on between objects from there: an object that
    // stands outside strings, stream data and comments is moved whatever
    // the scan made of it, and may hold strings as far as it knows.
    QTest::newRow("an object inside what the engine may give up")
        << QByteArray("1 0 obj << /K ") + QByteArray(300, '[') + " 500 0 obj 1 endobj\n" << 100
        << QByteArray("1 0 obj << /K ") + QByteArray(300, '[') + " 002 0 obj 1 endobj\n" << false;
    QTest::newRow("a reference to no object stays")
        << QByteArray("1 0 obj [700 0 R 500 0 R] endobj\n500 0 obj 1 endobj\n") << 100
        << QByteArray("1 0 obj [700 0 R 002 0 R] endobj\n002 0 obj 1 endobj\n") << true;
    QTest::newRow("an object in the millions")
        << QByteArray("1 0 obj << /Type /Catalog >> endobj\n6553001 0 obj << /Junk true >> endobj\n") << 1048576
        << QByteArray("1 0 obj << /Type /Catalog >> endobj\n0000002 0 obj << /Junk true >> endobj\n") << true;
    // What an encryption with keys from each object's number would encrypt.
    QTest::newRow("a moved object with a string")
        << QByteArray("1 0 obj 1 endobj\n500 0 obj << /T (text) >> endobj\n") << 100
        << QByteArray("1 0 obj 1 endobj\n002 0 obj << /T (text) >> endobj\n") << false;
    QTest::newRow("a moved object with a string in hex")
        << QByteArray("1 0 obj 1 endobj\n500 0 obj [<74657874>] endobj\n") << 100
        << QByteArray("1 0 obj 1 endobj\n002 0 obj [<74657874>] endobj\n") << false;
    QTest::newRow("a moved stream")
        << QByteArray("1 0 obj 1 endobj\n500 0 obj << /Length 1 >> stream\nx\nendstream endobj\n") << 100
        << QByteArray("1 0 obj 1 endobj\n002 0 obj << /Length 1 >> stream\nx\nendstream endobj\n") << false;
    // What the engine's repair reads as an object is moved, whatever else
    // reads it otherwise: an object ends, to the repair, at its first number
    // after the first token, and between objects a parenthesis opens no
    // string and "stream" no data.
    QTest::newRow("a parenthesis after an object's number opens no string")
        << QByteArray("1 0 obj [2 (x] endobj\n500 0 obj 1 endobj\n)\n") << 100
        << QByteArray("1 0 obj [2 (x] endobj\n003 0 obj 1 endobj\n)\n") << true;
    QTest::newRow("a string that opens an object ends at its parenthesis")
        << QByteArray("1 0 obj (x) 2 (y endobj\n500 0 obj 1 endobj\n)\n") << 100
        << QByteArray("1 0 obj (x) 2 (y endobj\n003 0 obj 1 endobj\n)\n") << true;
    QTest::newRow("a stream outside any object")
        << QByteArray("1 0 obj 1 endobj\nstream\n500 0 obj 1 endobj\nendstream\n") << 100
        << QByteArray("1 0 obj 1 endobj\nstream\n002 0 obj 1 endobj\nendstream\n") << true;
    // A stream whose /Length ends at "endstream" is passed by its length,
    // whatever its data holds.
    QTest::newRow("stream data passed by its length")
        << QByteArray("1 0 obj << /Length 28 >> stream\nendstream 700 0 obj 1 endobj\nendstream endobj\n"
                      "500 0 obj 1 endobj\n")
        << 100
        << QByteArray("1 0 obj << /Length 28 >> stream\nendstream 700 0 obj 1 endobj\nendstream endobj\n"
                      "002 0 obj 1 endobj\n")
        << true;
    QTest::newRow("a dictionary between objects is read with its strings")
        << QByteArray("1 0 obj 1 endobj\n<< /T (500 0 obj) /Root 1 0 R >>\n600 0 obj 1 endobj\n") << 100
        << QByteArray("1 0 obj 1 endobj\n<< /T (500 0 obj) /Root 1 0 R >>\n002 0 obj 1 endobj\n") << true;
    QTest::newRow("a number with many leading zeros")
        << QByteArray("1 0 obj 1 endobj\n0000000000000500 0 obj 1 endobj\n") << 100
        << QByteArray("1 0 obj 1 endobj\n0000000000000002 0 obj 1 endobj\n") << true;
    // The engine reads a number up to a minus sign within it, and wraps one
    // past its integers: 4301520297 is 6553001 to it.
    QTest::newRow("a number cut at a minus sign")
        << QByteArray("1 0 obj 1 endobj\n500-7 0 obj 1 endobj\n") << 100
        << QByteArray("1 0 obj 1 endobj\n002-7 0 obj 1 endobj\n") << true;
    QTest::newRow("a number past the engine's integers")
        << QByteArray("1 0 obj 1 endobj\n4301520297 0 obj 1 endobj\n") << 1048576
        << QByteArray("1 0 obj 1 endobj\n0000000002 0 obj 1 endobj\n") << true;
    QTest::newRow("the name of object streams as no type")
        << QByteArray("1 0 obj << /S /ObjStm >> endobj\n/ObjStm\n500 0 obj 1 endobj\n") << 100
        << QByteArray("1 0 obj << /S /ObjStm >> endobj\n/ObjStm\n002 0 obj 1 endobj\n") << true;
    QTest::newRow("strings only in objects that stay")
        << QByteArray("1 0 obj << /T (500 0 R) /N 500 0 R >> endobj\n500 0 obj << /Junk true >> endobj\n") << 100
        << QByteArray("1 0 obj << /T (500 0 R) /N 002 0 R >> endobj\n002 0 obj << /Junk true >> endobj\n") << true;

    QTest::newRow("no stray") << catalog + "5 0 obj 1 endobj\n" << 100 << QByteArray() << false;
    QTest::newRow("only within a comment")
        << QByteArray("%PDF-1.7\n% 500 0 obj\n1 0 obj 1 endobj\n") << 100 << QByteArray() << false;
    QTest::newRow("beyond the engine's numbers")
        << QByteArray("1 0 obj 1 endobj\n9000000 0 obj 2 endobj\n") << 100 << QByteArray() << false;
    // An object stream is read here only as /FlateDecode alone leaves it.
    QTest::newRow("an object stream not compressed") << QByteArray("1 0 obj << /Type /ObjStm /N 1 >> stream\n\nendstream endobj\n"
                                                  "500 0 obj 1 endobj\n")
                                    << 100 << QByteArray() << false;
    // Whether the keys allow it is the opener's to ask the engine.
    QTest::newRow("encrypted") << QByteArray("1 0 obj 1 endobj\n500 0 obj 1 endobj\ntrailer << /Encrypt 9 0 R >>\n")
                               << 100
                               << QByteArray("1 0 obj 1 endobj\n002 0 obj 1 endobj\ntrailer << /Encrypt 9 0 R >>\n")
                               << true;
    QTest::newRow("no free number") << QByteArray("1 0 obj 1 endobj\n2 0 obj 1 endobj\n500 0 obj 1 endobj\n") << 2
                                    << QByteArray() << false;
}

void TestStrayNumbers::moved()
{
    QFETCH(QByteArray, file);
    QFETCH(int, limit);
    QFETCH(QByteArray, expected);
    QFETCH(bool, keyless);
    fz_context *ctx = baseContext();
    int plain = -1;
    fz_buffer *copy = ky_stray_numbers_move(ctx, reinterpret_cast<const unsigned char *>(file.constData()),
                                            size_t(file.size()), limit, &plain);
    QCOMPARE(plain, int(keyless));
    if (expected.isEmpty()) {
        QVERIFY2(!copy, copy ? QByteArray(reinterpret_cast<const char *>(copy->data), int(copy->len)).constData()
                             : "");
        return;
    }
    QVERIFY(copy);
    const QByteArray got(reinterpret_cast<const char *>(copy->data), int(copy->len));
    fz_drop_buffer(ctx, copy);
    QCOMPARE(got, expected);
    QCOMPARE(got.size(), file.size());
}

static long peakKilobytes()
{
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A damaged file of 21 KB whose copy with its object numbered 6553001 moved
// cannot be read (the file's repair ends in the same error): reading the file
// itself, as it is, sized a table of 6.5 million objects twice over (640 MB
// and seconds) before the error. It is read within a budget for its size and
// the copy's error is the file's.
void TestStrayNumbers::unreadableCopyBoundsTheFile()
{
    QFile file(QuilloTest::fixture(QStringLiteral("hostile/stray-number-damaged-copy.pdf")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    fz_context *ctx = baseContext();
    const long before = peakKilobytes();
    ky_document_bytes *bytes =
        ky_document_new_bytes(ctx, reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()));
    QVERIFY(bytes);
    char error[256] = "";
    fz_document *doc = ky_document_open_bytes(ctx, bytes, "application/pdf", error, sizeof error);
    ky_document_drop(ctx, doc);
    ky_document_drop_bytes(ctx, bytes);
    QVERIFY(!doc);
    QCOMPARE(QByteArray(error), QByteArray("unspecified encryption handler"));
    QVERIFY2(peakKilobytes() - before < 150 * 1024,
             qPrintable(QStringLiteral("peak grew by %1 KB").arg(peakKilobytes() - before)));
}

// A file whose table of objects reads sound, but one of whose objects (the
// page's content) is not where the table says, and which holds an object
// numbered 6553001 (the page's note) that the table does not list. The
// engine repairs it once the content is read: from the file itself, that
// repair sized a table of 6.5 million objects in the middle of the drawing,
// and a whole rewrite then wrote every one of them (131 MB). Read from the
// copy with the number moved, repaired at once, it shows the same page and
// note and saves small.
void TestStrayNumbers::soundTableRepairedInUse()
{
    QFile file(QuilloTest::fixture(QStringLiteral("hostile/lazy-repair-stray-number.pdf")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    fz_context *ctx = baseContext();
    ky_document_bytes *bytes =
        ky_document_new_bytes(ctx, reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()));
    QVERIFY(bytes);
    fz_document *doc = ky_document_open_bytes(ctx, bytes, "application/pdf", nullptr, 0);
    ky_document_drop_bytes(ctx, bytes);
    QVERIFY(doc);

    QString text, note;
    fz_try(ctx)
    {
        fz_page *page = fz_load_page(ctx, doc, 0);
        fz_stext_page *stext = fz_new_stext_page_from_page(ctx, page, nullptr);
        fz_buffer *buffer = fz_new_buffer_from_stext_page(ctx, stext);
        text = QString::fromUtf8(fz_string_from_buffer(ctx, buffer));
        fz_drop_buffer(ctx, buffer);
        fz_drop_stext_page(ctx, stext);
        pdf_annot *annot = pdf_first_annot(ctx, pdf_page_from_fz_page(ctx, page));
        if (annot)
            note = QString::fromUtf8(pdf_annot_contents(ctx, annot));
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx)
        QFAIL(fz_caught_message(ctx));
    QVERIFY2(text.contains(QStringLiteral("Hello")), qPrintable(text));
    QCOMPARE(note, QStringLiteral("stray note"));
    QVERIFY(ky_document_table_waste(ctx, doc) <= KY_TABLE_WASTE_LIMIT);

    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("saved.pdf"));
    ky_save_options options{};
    char error[256] = "";
    QCOMPARE(ky_save_write(ctx, doc, QFile::encodeName(saved).constData(), &options, error, sizeof error), 0);
    ky_document_drop(ctx, doc);
    QVERIFY2(QFileInfo(saved).size() < 64 * 1024, qPrintable(QString::number(QFileInfo(saved).size())));
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(saved, &report), qPrintable(report));
    QVERIFY(OutsideTools::pageText(saved, 0).contains(QStringLiteral("Hello")));
}

QUILLO_TEST_MAIN(TestStrayNumbers)
#include "tst_stray_numbers.moc"
