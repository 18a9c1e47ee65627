/*
 * Stamps pages through the engine calls and judges the result at several levels: content streams
 * and resources in memory, the saved file through outside tools, and extracted text or rendered
 * pixels. A typical test makes a small PDF, opens it, stamps it, looks at the streams, saves,
 * closes and passes the file to qpdf. The tests share one borrowed context and one temporary
 * directory, but those that need a document open their own. Exact bytes matter throughout, because
 * removal must find the stamps again and take out nothing else.
 */
#include "quillotest.h"

#include "ky_context.h"
#include "rv_header_footer.h"
#include "rv_stamp_objects.h"
#include "rv_stamp_page.h"
#include "rv_stamp_remove.h"
#include "rv_stamp_scan.h"
#include "rv_stamp_text.h"
#include "rv_watermark.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <mupdf/pdf.h>

// Headers, footers and watermarks stamped into pages, found again and removed,
// with the written files checked by qpdf, poppler and mutool.
class StampTest : public QObject
{
    Q_OBJECT

private:
    // The base context itself, not a clone, so this class does not drop it.
    fz_context *ctx = nullptr;
    QTemporaryDir dir;

    QString path(const QString &name) const { return dir.filePath(name); }

    // An error becomes a null pointer, which the caller has to test. A returned document belongs
    // to the caller until it is passed to close.
    pdf_document *open(const QString &file)
    {
        pdf_document *doc = nullptr;
        const QByteArray name = QFile::encodeName(file);
        fz_try(ctx)
            doc = pdf_open_document(ctx, name.constData());
        fz_catch(ctx)
            doc = nullptr;
        return doc;
    }

    bool save(pdf_document *doc, const QString &file)
    {
        bool ok = true;
        const QByteArray name = QFile::encodeName(file);
        // The defaults write the file anew instead of appending, and without garbage collection.
        // An object that stamping left unused would therefore still be written, which liveObjects
        // depends on.
        pdf_write_options opts = pdf_default_write_options;
        fz_try(ctx)
            pdf_save_document(ctx, doc, name.constData(), &opts);
        fz_catch(ctx)
            ok = false;
        return ok;
    }

    void close(pdf_document *doc) { pdf_drop_document(ctx, doc); }

    // The decoded bytes of every content stream of a page, in drawing order.
    QList<QByteArray> pageStreams(pdf_document *doc, int index)
    {
        QList<QByteArray> streams;
        pdf_obj *contents = pdf_dict_get(ctx, pdf_lookup_page_obj(ctx, doc, index), PDF_NAME(Contents));
        // Contents may be an array of streams, a single stream or absent; the last case gives an
        // empty list.
        const int n = pdf_is_array(ctx, contents) ? pdf_array_len(ctx, contents) : (contents ? 1 : 0);
        for (int k = 0; k < n; ++k) {
            pdf_obj *s = pdf_is_array(ctx, contents) ? pdf_array_get(ctx, contents, k) : contents;
            // The filters are undone here. The buffer is ours to drop, which is possible at once
            // because the QByteArray holds a copy.
            fz_buffer *buf = pdf_load_stream(ctx, s);
            unsigned char *data;
            const size_t len = fz_buffer_storage(ctx, buf, &data);
            streams.append(QByteArray(reinterpret_cast<const char *>(data), int(len)));
            fz_drop_buffer(ctx, buf);
        }
        return streams;
    }

    // The streams are joined with nothing between them, so exact comparisons see only bytes that
    // the streams really hold.
    QByteArray pageContent(pdf_document *doc, int index) { return pageStreams(doc, index).join(); }

    // Resources may be set on a parent in the page tree, hence the inheritable lookup. The result
    // is borrowed and is null if the page has no such category. Tests fetch it again after
    // stamping instead of trusting the earlier pointer.
    pdf_obj *pageResources(pdf_document *doc, int index, pdf_obj *key)
    {
        return pdf_dict_get(ctx, pdf_dict_get_inheritable(ctx, pdf_lookup_page_obj(ctx, doc, index),
                                                          PDF_NAME(Resources)), key);
    }

    // The objects a saved file really holds (free entries of its table left out).
    int liveObjects(const QString &file)
    {
        pdf_document *doc = open(file);
        int live = 0;
        if (!doc)
            return -1;
        // Object 0 is the head of the free list, so counting starts at 1.
        for (int num = 1; num < pdf_xref_len(ctx, doc); ++num) {
            pdf_xref_entry *entry = pdf_get_xref_entry(ctx, doc, num);
            // Type n is an object stored directly in the file and o one inside an object stream;
            // free entries have type f and are passed over.
            if (entry && (entry->type == 'n' || entry->type == 'o'))
                ++live;
        }
        close(doc);
        return live;
    }

    // Returns int because QCOMPARE wants the same type on both sides and the expected values are
    // int literals.
    static int count(const QByteArray &haystack, const QByteArray &needle) { return haystack.count(needle); }

    // A failed check returns only from this helper: the failure is recorded, but the calling test
    // goes on.
    void qpdfCheck(const QString &file)
    {
        QByteArray out, err;
        const int rc = QuilloTest::run(QStringLiteral("qpdf"), { QStringLiteral("--check"), file }, &out, &err);
        // qpdf also exits with a nonzero code, 3, when it has only warnings, so these fail the
        // test too.
        QVERIFY2(rc == 0, (out + err).constData());
    }

    // Pages count from 1 here, while the engine calls take an index from 0. The same number for -f
    // and -l limits the output to one page, and the last dash sends it to standard output.
    QString pdftotext(const QString &file, int page)
    {
        QByteArray out;
        QuilloTest::run(QStringLiteral("pdftotext"), { QStringLiteral("-f"), QString::number(page),
                        QStringLiteral("-l"), QString::number(page), QStringLiteral("-layout"), file,
                        QStringLiteral("-") }, &out);
        return QString::fromUtf8(out);
    }

    // At 72 dpi one pixel is one point, and only page 1 is drawn. The fixed pixel format lets ==
    // compare two renderings whatever format the PNG was loaded in.
    QImage render(const QString &file, const QString &png)
    {
        QuilloTest::run(QStringLiteral("mutool"), { QStringLiteral("draw"), QStringLiteral("-r"),
                        QStringLiteral("72"), QStringLiteral("-o"), png, file, QStringLiteral("1") });
        return QImage(png).convertToFormat(QImage::Format_RGB32);
    }

    // A one-page document whose content is exactly the given bytes, with the
    // given XObject resources (name to a small Form XObject drawing a square).
    QString makeRawPdf(const QString &name, const QByteArray &content, const QStringList &forms = {},
                       int rotateOnTree = 0)
    {
        const QString file = path(name);
        const QByteArray fileName = QFile::encodeName(file);
        pdf_document *doc = nullptr;
        fz_buffer *buf = nullptr;
        pdf_obj *res = nullptr, *page = nullptr;
        // These locals change inside fz_try and are read after a possible longjmp. Without fz_var
        // the cleanup could see stale values and drop the wrong pointers.
        fz_var(doc);
        fz_var(buf);
        fz_var(res);
        fz_var(page);
        bool ok = true;
        fz_try(ctx)
        {
            doc = pdf_create_document(ctx);
            res = pdf_new_dict(ctx, doc, 2);
            pdf_obj *xobjects = pdf_dict_put_dict(ctx, res, PDF_NAME(XObject), 2);
            for (const QString &form : forms) {
                // 23 is the length of the drawing operators without the terminating zero.
                fz_buffer *fc = fz_new_buffer_from_copied_data(ctx, (const unsigned char *)"0 1 0 rg 0 0 10 10 re f", 23);
                pdf_obj *x = pdf_new_xobject(ctx, doc, fz_make_rect(0, 0, 10, 10), fz_identity, nullptr, fc);
                fz_drop_buffer(ctx, fc);
                // The dictionary takes over the reference to x, so x needs no drop of its own.
                pdf_dict_puts_drop(ctx, xobjects, form.toLatin1().constData(), x);
            }
            buf = fz_new_buffer_from_copied_data(ctx, (const unsigned char *)content.constData(), size_t(content.size()));
            // This only makes the page object; the insert call links it into the page tree, where
            // -1 means at the end.
            page = pdf_add_page(ctx, doc, fz_make_rect(0, 0, 300, 400), 0, res, buf);
            pdf_insert_page(ctx, doc, -1, page);
            if (rotateOnTree) {
                // pdf_add_page writes a Rotate entry on the page, which would win over an
                // inherited one. With it deleted, the value on the Pages root takes effect.
                pdf_dict_del(ctx, page, PDF_NAME(Rotate));
                pdf_dict_put_int(ctx, pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages"), PDF_NAME(Rotate), rotateOnTree);
            }
            pdf_write_options opts = pdf_default_write_options;
            pdf_save_document(ctx, doc, fileName.constData(), &opts);
        }
        fz_always(ctx)
        {
            pdf_drop_obj(ctx, page);
            pdf_drop_obj(ctx, res);
            fz_drop_buffer(ctx, buf);
            pdf_drop_document(ctx, doc);
        }
        fz_catch(ctx)
            ok = false;
        // An empty name tells the caller that the file could not be made.
        return ok ? file : QString();
    }

    // Content with an inline image whose data hold a zero byte, line feeds, an
    // "EI" and marker-like text, and a string with binary bytes.
    static QByteArray binaryContent()
    {
        QByteArray c("0 0 1 rg 20 20 100 100 re f\nq 80 0 0 80 150 200 cm\nBI /W 4 /H 4 /BPC 8 /CS /G ID ");
        const char pixels[16] = { 0, 10, '\n', 'E', 'I', ' ', '/', 'A', (char)0xff, (char)0x80, 13, 10, 0, 'Q', 'q', 127 };
        // The length is explicit because the data hold zero bytes, where a C string append would
        // stop.
        c.append(pixels, 16);
        // The marker text stands behind a percent sign, so it is a comment and no operator, and
        // must not count as a watermark.
        c.append(" EI Q\n% comment /Artifact <</Subtype /Watermark>> BDC\nBT ET\n");
        c.append("q 1 0 0 1 0 0 cm 0 g 0 0 0 0 re f Q\n");
        return c;
    }

private slots:
    void initTestCase()
    {
        initBaseContext();
        ctx = baseContext();
        QVERIFY(ctx);
        QVERIFY(dir.isValid());
        // Keep the written files for a look when asked to.
        if (qEnvironmentVariableIsSet("QUILLO_KEEP_TEST_FILES")) {
            dir.setAutoRemove(false);
            qInfo() << "files in" << dir.path();
        }
    }

    // The expected texts are for page 3 of 10, the values passed in the test below.
    void pageNumberTokens_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("number") << "Page <<1>> end" << "Page 3 end";
        // Inside the double brackets the 1 is replaced by the page number and 页数 by the page
        // count. The brackets go and the other characters stay, so 1/页数 becomes 3/10.
        QTest::newRow("of count") << "<<第 1/页数页>>" << "第 3/10页";
        QTest::newRow("full-width comma") << "<<第 1 页，共 页数 页>>" << "第 3 页，共 10 页";
        QTest::newRow("chinese number") << "x<<第 1 页>>y" << "x第 3 页y";
        QTest::newRow("slash") << "<<1/页数>>" << "3/10";
        // Expansion stops after one token; the second keeps its brackets.
        QTest::newRow("only the first token") << "<<1>><<1>>" << "3<<1>>";
        QTest::newRow("unknown token") << "<<abc>>" << "<<abc>>";
        QTest::newRow("no token") << "plain" << "plain";
        // A closing pair that comes before the opening one does not make a token.
        QTest::newRow("closing first") << ">> <<1" << ">> <<1";
        // Each of the 400 characters takes three bytes in UTF-8, so 1200 bytes stand before the
        // token, and a short fixed buffer would cut the text.
        QTest::newRow("long text is not cut") << QString(400, QChar(0x4E2D)) + "<<1>>" << QString(400, QChar(0x4E2D)) + "3";
    }

    void pageNumberTokens()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // The count comes first, then the page number. The result is allocated through the context
        // and goes back with fz_free, not free.
        char *out = expand_page_number_token(ctx, text.toUtf8().constData(), 10, 3);
        QCOMPARE(QString::fromUtf8(out), expected);
        fz_free(ctx, out);
    }

    void tokenXml_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("number") << "<<1>>" << "<Page offset = \"0\"><PageIndex format=\"1\"/></Page>";
        // The token's own wording is not kept: the text around the two numbers becomes the fixed
        // words Page and of, while a and b outside it stay.
        QTest::newRow("with count") << "a<<第 1 页，共 页数 页>>b"
            << "a<Page offset = \"0\">Page<PageIndex format=\"1\"/>of<PageTotalNum format=\"n\"/></Page>b";
        // Text on both sides of the token is escaped for XML, but the elements made from the token
        // are not, or they would turn into plain text.
        QTest::newRow("escaped around the token") << "A&B<<1/页数>><x>"
            << "A&amp;B<Page offset = \"0\"><PageIndex format=\"1\"/>/<PageTotalNum format=\"n\"/></Page>&lt;x&gt;";
        QTest::newRow("no token, escaped") << "\"Tom\" & 'Jerry'" << "&quot;Tom&quot; &amp; &apos;Jerry&apos;";
    }

    void tokenXml()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        char *out = header_footer_token_to_xml(ctx, text.toUtf8().constData());
        QCOMPARE(QString::fromUtf8(out), expected);
        fz_free(ctx, out);
        // Null gives an allocated empty string, not null, so the caller can read and free it as
        // usual.
        out = header_footer_token_to_xml(ctx, nullptr);
        QCOMPARE(QString::fromUtf8(out), QString());
        fz_free(ctx, out);
    }

    void textRunsAndColour()
    {
        fz_buffer *buf = fz_new_buffer(ctx, 64);
        // The colour is ARGB. 0x33 / 255 = 0.20, 0x66 / 255 = 0.40 and 0x99 / 255 = 0.60; the
        // alpha byte is not written.
        rv_stamp_append_fill_colour(ctx, buf, int(0xff336699));
        // Every change between ASCII and other characters starts a new run with its own font. This
        // text gives four: ASCII as literal strings in Courier, the Chinese characters as UTF-16
        // hex in Song.
        rv_stamp_append_runs(ctx, buf, "Page 第3页", "Song", "Courier", 18);
        // Covers the escapes for parentheses, backslash and line feed. The last character is
        // U+1F600, beyond 16 bits: less 0x10000 it is 0xF600, which splits into the surrogates
        // d83d and de00.
        rv_stamp_append_runs(ctx, buf, "a(b)\\c\n\xF0\x9F\x98\x80", "Song", "Courier", 9);
        fz_terminate_buffer(ctx, buf);
        const QByteArray text(fz_string_from_buffer(ctx, buf));
        fz_drop_buffer(ctx, buf);
        QCOMPARE(text, QByteArray("0.20 0.40 0.60 rg\n"
                                  "/Courier 18 Tf\n(Page ) Tj\n/Song 18 Tf\n<7b2c> Tj\n"
                                  "/Courier 18 Tf\n(3) Tj\n/Song 18 Tf\n<9875> Tj\n"
                                  "/Courier 9 Tf\n(a\\(b\\)\\\\c\\n) Tj\n/Song 9 Tf\n<d83dde00> Tj\n"));
    }

    void freeNamesNeverReplaceEntries()
    {
        const QString file = makeRawPdf(QStringLiteral("forms.pdf"), "q Q\n", { QStringLiteral("Fm0"), QStringLiteral("Fm2") });
        QVERIFY(!file.isEmpty());
        pdf_document *doc = open(file);
        QVERIFY(doc);
        pdf_obj *xobjects = pageResources(doc, 0, PDF_NAME(XObject));
        // Object numbers are noted because an entry could be replaced under the same name without
        // the name showing it.
        const int fm0 = pdf_to_num(ctx, pdf_dict_gets(ctx, xobjects, "Fm0"));
        const int fm2 = pdf_to_num(ctx, pdf_dict_gets(ctx, xobjects, "Fm2"));
        QVERIFY(fm0 > 0 && fm2 > 0);

        QCOMPARE(rv_add_header_footer(ctx, doc, 0, "a", "b", "c", "d", "e", "f", 10, 0, 20, 20, 30, 30), 0);
        xobjects = pageResources(doc, 0, PDF_NAME(XObject));
        QCOMPARE(pdf_to_num(ctx, pdf_dict_gets(ctx, xobjects, "Fm0")), fm0);
        QCOMPARE(pdf_to_num(ctx, pdf_dict_gets(ctx, xobjects, "Fm2")), fm2);
        // The two old forms and six new ones. With Fm0 and Fm2 taken, the free names are Fm1 and
        // then Fm3 to Fm7.
        QCOMPARE(pdf_dict_len(ctx, xobjects), 8);
        for (const char *name : { "Fm1", "Fm3", "Fm4", "Fm5", "Fm6", "Fm7" })
            QVERIFY2(pdf_dict_gets(ctx, xobjects, name), name);
        const QByteArray content = pageContent(doc, 0);
        QVERIFY(content.contains("/Fm1 Do") && content.contains("/Fm7 Do"));
        QVERIFY(!content.contains("/Fm0 Do") && !content.contains("/Fm2 Do"));

        const QString out = path(QStringLiteral("forms-stamped.pdf"));
        QVERIFY(save(doc, out));
        close(doc);
        qpdfCheck(out);
    }

    void headerFooterWithPageNumbers()
    {
        const QString file = path(QStringLiteral("ten.pdf"));
        QVERIFY(QuilloTest::makePdf(file, 10));
        pdf_document *doc = open(file);
        QVERIFY(doc);
        // The document expands its own tokens before stamping: start page 5.
        for (int i = 0; i < 10; ++i) {
            const QByteArray centre = QStringLiteral("第 %1 页, 共 %2页").arg(i + 5).arg(10).toUtf8();
            // The centre text is already expanded, from 5 on the first page to 14 on the tenth.
            // The right-hand token is left to the stamping call, which uses the real page number,
            // so the first page shows 1/10.
            QCOMPARE(rv_add_header_footer(ctx, doc, i, "Quillo", centre.constData(), "<<1/页数>>",
                                          "", "Footer (draft)", "", 12, int(0xff336699), 36, 36, 40, 40), 0);
        }
        QCOMPARE(rv_has_header_footer(ctx, doc), 1);
        QCOMPARE(rv_has_watermark(ctx, doc), 0);

        const QByteArray content = pageContent(doc, 0);
        // Three header and three footer positions. The two empty strings get a block as well,
        // while a null text gets none, and footers carry the Header subtype too.
        QCOMPARE(count(content, "/Subtype /Header /Type /Pagination >>BDC"), 6);
        QVERIFY(content.contains("/Artifact <</Contents (Footer \\(draft\\))/Subtype /Header"));
        QVERIFY(content.contains("/Artifact <</Contents (1/10)/Subtype /Header"));

        const QString out = path(QStringLiteral("ten-hf.pdf"));
        QVERIFY(save(doc, out));
        close(doc);
        qpdfCheck(out);
        const QString first = pdftotext(out, 1);
        QVERIFY2(first.contains(QStringLiteral("第 5 页, 共 10页")), qPrintable(first));
        QVERIFY2(first.contains(QStringLiteral("Quillo")) && first.contains(QStringLiteral("1/10")), qPrintable(first));
        QVERIFY2(first.contains(QStringLiteral("Footer (draft)")), qPrintable(first));
        QVERIFY(pdftotext(out, 10).contains(QStringLiteral("第 14 页, 共 10页")));

        // The header stands above the page's own text, the footer below it.
        const QStringList lines = first.trimmed().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(lines.first().contains(QStringLiteral("Quillo")));
        QVERIFY(lines.last().contains(QStringLiteral("Footer (draft)")));

        // The settings travel in each XObject's PieceInfo.
        doc = open(out);
        QVERIFY(doc);
        pdf_obj *xobjects = pageResources(doc, 0, PDF_NAME(XObject));
        QCOMPARE(pdf_dict_len(ctx, xobjects), 6);
        pdf_obj *x = pdf_dict_gets(ctx, xobjects, "Fm1");
        QVERIFY(pdf_name_eq(ctx, pdf_dict_get(ctx, x, PDF_NAME(Subtype)), PDF_NAME(Form)));
        QCOMPARE(QByteArray(pdf_to_name(ctx, pdf_dict_getp(ctx, x, "PieceInfo/ADBE_CompoundType/Private"))), QByteArray("Header"));
        // Unlike a watermark, a header is not tied to an optional content group.
        QVERIFY(!pdf_dict_get(ctx, x, PDF_NAME(OC)));
        fz_buffer *xml = pdf_load_stream(ctx, pdf_dict_getp(ctx, x, "PieceInfo/ADBE_CompoundType/DocSettings"));
        const QByteArray settings(fz_string_from_buffer(ctx, xml), int(fz_buffer_storage(ctx, xml, nullptr)));
        fz_drop_buffer(ctx, xml);
        // The stream starts with the characters <0xfeff> spelled out, not with a byte order mark.
        QVERIFY(settings.startsWith("<0xfeff><?xml version = \"1.0\" encoding = \"UTF-8\" ?><HeaderFooterSettings"));
        // The attributes stand in the order r, b, g, so the 0.6 of the blue byte 0x99 comes before
        // the 0.4 of green.
        QVERIFY(settings.contains("<Color r=\"0.2\" b=\"0.6\" g=\"0.4\"/>"));
        QVERIFY(settings.contains("<Margin left=\"36.0000\" right=\"36.0000\" top=\"40.0000\" bottom=\"40.0000\"/>"));
        // The settings keep the token as XML elements, not the expanded 1/10. Each XObject
        // describes all positions: this one also holds the footer's text.
        QVERIFY(settings.contains("<Right><Page offset = \"0\"><PageIndex format=\"1\"/>/<PageTotalNum format=\"n\"/></Page></Right>"));
        QVERIFY(settings.contains("<Center>Footer (draft)</Center>"));
        QCOMPARE(QByteArray(pdf_to_text_string(ctx, pdf_dict_getp(ctx, x, "PieceInfo/ADBE_CompoundType/LastModified"))).left(2), QByteArray("D:"));
        close(doc);
    }

    void headerFooterAppliedTwiceKeepsOneSet()
    {
        const QString file = path(QStringLiteral("three.pdf"));
        QVERIFY(QuilloTest::makePdf(file, 3));
        pdf_document *doc = open(file);
        QVERIFY(doc);
        // The second round has to take out the first one's stamps before adding its own, or blocks
        // and resources would double.
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < 3; ++i)
                QCOMPARE(rv_add_header_footer(ctx, doc, i, "L", "C", "R", "l", "c", "r", 10, 0, 20, 20, 20, 20), 0);
        // Taken after two rounds, so the third application below must leave the number of streams
        // as it is.
        const int streams = pageStreams(doc, 0).size();
        QCOMPARE(rv_add_header_footer(ctx, doc, 0, "L", "C", "R", "l", "c", "r", 10, 0, 20, 20, 20, 20), 0);
        QCOMPARE(pageStreams(doc, 0).size(), streams);
        // Only this round's XObjects and graphics state are left.
        QCOMPARE(pdf_dict_len(ctx, pageResources(doc, 0, PDF_NAME(XObject))), 6);
        QCOMPARE(pdf_dict_len(ctx, pageResources(doc, 0, PDF_NAME(ExtGState))), 1);
        const QString out = path(QStringLiteral("three-hf.pdf"));
        QVERIFY(save(doc, out));
        close(doc);
        qpdfCheck(out);

        const QString cleaned = path(QStringLiteral("three-hf-clean.pdf"));
        // The -d option unpacks the streams, so that markers and settings can be counted in the
        // raw bytes of the file.
        QCOMPARE(QuilloTest::run(QStringLiteral("mutool"), { QStringLiteral("clean"), QStringLiteral("-d"), out, cleaned }), 0);
        QFile f(cleaned);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // Three pages with six texts each make 18. Settings left over from an earlier round would
        // push the second count above that, even if no page used them.
        QCOMPARE(count(bytes, "/Subtype /Header /Type /Pagination >>BDC"), 18);
        QCOMPARE(count(bytes, "<HeaderFooterSettings version"), 18);
    }

    // The engine counts the holders of an object in 16 bits: a font reference
    // shared by every page of a long document, and by each copy of their
    // dictionaries, would stop being counted and never be freed. Each page
    // names the one font object through a reference of its own.
    void headerFontReferencesAreThePagesOwn()
    {
        const int pages = 40;
        const QString file = path(QStringLiteral("forty.pdf"));
        QVERIFY(QuilloTest::makePdf(file, pages));
        pdf_document *doc = open(file);
        QVERIFY(doc);
        for (int i = 0; i < pages; ++i)
            QCOMPARE(rv_add_header_footer(ctx, doc, i, "Head", "页眉", nullptr, nullptr, nullptr, nullptr, 10, 0, 20, 20, 20, 20), 0);
        for (const char *name : { "Courier", "Song" }) {
            const int first = pdf_to_num(ctx, pdf_dict_gets(ctx, pageResources(doc, 0, PDF_NAME(Font)), name));
            QVERIFY(first > 0);
            for (int i = 0; i < pages; ++i) {
                pdf_obj *font = pdf_dict_gets(ctx, pageResources(doc, i, PDF_NAME(Font)), name);
                // The same object number on each page means that the font is stored once for the
                // whole document.
                QCOMPARE(pdf_to_num(ctx, font), first);
                // This counts the holders of the reference found on this page. A reference shared
                // by all 40 pages would have at least 40, so a value below 4 shows that the page
                // has its own.
                QVERIFY2(pdf_obj_refs(ctx, font) < 4, qPrintable(QString::number(pdf_obj_refs(ctx, font))));
            }
        }
        const QString out = path(QStringLiteral("forty-hf.pdf"));
        QVERIFY(save(doc, out));
        close(doc);
        qpdfCheck(out);
    }

    void tiledTextWatermark()
    {
        const QString file = path(QStringLiteral("wide.pdf"));
        QVERIFY(QuilloTest::makePdf(file, 2, QStringLiteral("0 0 600 800")));
        pdf_document *doc = open(file);
        QVERIFY(doc);
        // The last two arguments place the stamp above the page content and tile it. The next call
        // has 0 for both: one copy, below the content.
        QCOMPARE(rv_add_text_watermark(ctx, doc, 0, "机密 Quillo", 24, int(0xffff0000), 0.3f, 200, 100, -45, 1, 1), 0);
        QCOMPARE(rv_add_text_watermark(ctx, doc, 1, "Single", 24, 0, 0.5f, 200, 100, 0, 0, 0), 0);
        QCOMPARE(rv_has_watermark(ctx, doc), 1);
        QCOMPARE(rv_has_header_footer(ctx, doc), 0);

        const QList<QByteArray> first = pageStreams(doc, 0);
        // All copies stand in the last stream, behind the page's own content, because this stamp
        // lies on top.
        QCOMPARE(count(first.last(), "/Artifact <</Subtype /Watermark /Type /Pagination >>BDC"), 45);
        // The engine's own scan has to agree with the plain text search above.
        QCOMPARE(rv_stamp_count_page_blocks(ctx, doc, pdf_lookup_page_obj(ctx, doc, 0), RV_STAMP_WATERMARK), 45);
        // Below the page: the single copy comes first, before the wrapped content.
        const QList<QByteArray> second = pageStreams(doc, 1);
        QCOMPARE(count(second.first(), "/Subtype /Watermark"), 1);
        // The page's content is enclosed by two small streams, q before it and Q at the end, so
        // that the graphics state it changes does not leak out.
        QCOMPARE(second.at(1), QByteArray("q\n"));
        QCOMPARE(second.last(), QByteArray("\nQ\n"));

        pdf_obj *x = pdf_dict_gets(ctx, pageResources(doc, 0, PDF_NAME(XObject)), "Fm0");
        QCOMPARE(QByteArray(pdf_to_name(ctx, pdf_dict_getp(ctx, x, "PieceInfo/ADBE_CompoundType/Private"))), QByteArray("Watermark"));
        QVERIFY(pdf_name_eq(ctx, pdf_dict_getp(ctx, x, "OC/Type"), PDF_NAME(OCMD)));
        pdf_obj *ocg = pdf_dict_getp(ctx, x, "OC/OCGs");
        QCOMPARE(QByteArray(pdf_to_text_string(ctx, pdf_dict_get(ctx, ocg, PDF_NAME(Name)))), QByteArray("Watermark"));
        pdf_obj *other = pdf_dict_gets(ctx, pageResources(doc, 1, PDF_NAME(XObject)), "Fm0");
        // Each call makes an optional content group of its own, so the stamps on the two pages do
        // not share one.
        QVERIFY(pdf_to_num(ctx, pdf_dict_getp(ctx, other, "OC/OCGs")) != pdf_to_num(ctx, ocg));
        pdf_obj *gs = pdf_dict_gets(ctx, pageResources(doc, 0, PDF_NAME(ExtGState)), "GS0");
        // ca is the opacity for filling and CA the one for strokes; both take the value passed to
        // the call.
        QCOMPARE(pdf_to_real(ctx, pdf_dict_get(ctx, gs, PDF_NAME(ca))), 0.3f);
        QCOMPARE(pdf_to_real(ctx, pdf_dict_get(ctx, gs, PDF_NAME(CA))), 0.3f);
        fz_buffer *xml = pdf_load_stream(ctx, pdf_dict_getp(ctx, x, "PieceInfo/ADBE_CompoundType/DocSettings"));
        const QByteArray settings(fz_string_from_buffer(ctx, xml), int(fz_buffer_storage(ctx, xml, nullptr)));
        fz_drop_buffer(ctx, xml);
        QVERIFY(settings.contains(QStringLiteral("size=\"24.0\"/>机密 Quillo<Scale value=\"1.0\"/><Rotation value=\"-45\"/>"
                                                 "<Opacity value=\"0.3\"/><Location ontop=\"1\"/>").toUtf8()));

        const QString out = path(QStringLiteral("wide-wm.pdf"));
        QVERIFY(save(doc, out));
        close(doc);
        qpdfCheck(out);
        QVERIFY(pdftotext(out, 2).contains(QStringLiteral("Single")));
    }

    void removalLeavesEveryOtherByte()
    {
        const QByteArray original = binaryContent();
        const QString file = makeRawPdf(QStringLiteral("binary.pdf"), original);
        QVERIFY(!file.isEmpty());
        // The picture from before any stamping is what the cleaned page has to match pixel for
        // pixel at the end.
        const QImage before = render(file, path(QStringLiteral("binary-before.png")));
        QVERIFY(!before.isNull());

        pdf_document *doc = open(file);
        QVERIFY(doc);
        QCOMPARE(rv_has_watermark(ctx, doc), 0);
        QCOMPARE(rv_add_text_watermark(ctx, doc, 0, "REMOVE ME", 20, 0, 0.5f, 150, 60, 0, 1, 1), 0);
        // Only the first header and the last footer position have a text, which is why two blocks
        // are removed below.
        QCOMPARE(rv_add_header_footer(ctx, doc, 0, "Head", nullptr, nullptr, nullptr, nullptr, "Foot", 10, 0, 20, 20, 20, 20), 0);
        const QString stamped = path(QStringLiteral("binary-stamped.pdf"));
        QVERIFY(save(doc, stamped));
        QVERIFY(pdftotext(stamped, 1).contains(QStringLiteral("REMOVE ME")));
        // Makes sure the stamps are visible at all; otherwise the equal pictures at the end would
        // prove nothing.
        QVERIFY(render(stamped, path(QStringLiteral("binary-stamped.png"))) != before);

        pdf_page *page = pdf_load_page(ctx, doc, 0);
        QVERIFY(rv_clear_watermark(ctx, doc, page) > 0);
        QCOMPARE(clear_header_footer(ctx, doc, page), 2);
        // A second removal finds nothing and reports 0, which is not an error.
        QCOMPARE(rv_clear_watermark(ctx, doc, page), 0);
        fz_drop_page(ctx, reinterpret_cast<fz_page *>(page));
        QCOMPARE(rv_has_watermark(ctx, doc), 0);
        QCOMPARE(rv_has_header_footer(ctx, doc), 0);

        // What is left: the original stream, untouched, inside the q ... Q pair.
        const QList<QByteArray> streams = pageStreams(doc, 0);
        QCOMPARE(streams.size(), 3);
        QCOMPARE(streams.at(1), original);
        // Removal has to clear the names out of the resources too, not only the drawing operators
        // out of the content.
        QCOMPARE(pdf_dict_len(ctx, pageResources(doc, 0, PDF_NAME(XObject))), 0);
        QCOMPARE(pdf_dict_len(ctx, pageResources(doc, 0, PDF_NAME(ExtGState))), 0);

        const QString out = path(QStringLiteral("binary-removed.pdf"));
        QVERIFY(save(doc, out));
        close(doc);
        qpdfCheck(out);
        QVERIFY(!pdftotext(out, 1).contains(QStringLiteral("REMOVE ME")));
        // The enclosing q and Q stay in the page but draw nothing, so the pixels must be equal.
        QCOMPARE(render(out, path(QStringLiteral("binary-after.png"))), before);
    }

    void removalSplicesBlocksOutOfForeignStreams()
    {
        // Another program's stamps inside the page's own stream, around binary data.
        QByteArray content = binaryContent();
        const QByteArray head = content.left(content.indexOf(" EI Q\n") + 6);
        const QByteArray tail = content.mid(head.size());
        const QByteArray watermark = "/Artifact <</Subtype /Watermark /Type /Pagination >>BDC\nq\n1 0 0 1 50 50 cm\n/Fm0 Do\nQ\nEMC\n";
        // The keys come in another order than in the watermark block, and spaces stand where that
        // one has line feeds, so recognition cannot rest on one fixed spelling.
        const QByteArray header = "/Artifact <</Type /Pagination /Subtype /Header>> BDC q 1 0 0 1 9 9 cm /Fm2 Do Q EMC ";
        // The Attached entry marks a header that must be neither reported nor removed.
        const QByteArray attached = "/Artifact <</Attached [/Top] /Subtype /Header /Type /Pagination>> BDC q /Fm2 Do Q EMC\n";
        // No EMC follows, so there is no end to cut up to. Taking everything to the end of the
        // stream would also lose the colour operator, which is not part of the stamp.
        const QByteArray unclosed = "/Artifact <</Subtype /Watermark>> BDC q 2 0 0 2 0 0 cm /Fm0 Do\n0 0 1 rg\n";
        const QString file = makeRawPdf(QStringLiteral("foreign.pdf"),
                                         head + watermark + header + attached + tail + unclosed,
                                         { QStringLiteral("Fm0"), QStringLiteral("Fm2") });
        QVERIFY(!file.isEmpty());
        pdf_document *doc = open(file);
        QVERIFY(doc);
        QCOMPARE(rv_has_watermark(ctx, doc), 1);
        QCOMPARE(rv_has_header_footer(ctx, doc), 1);

        pdf_page *page = pdf_load_page(ctx, doc, 0);
        QCOMPARE(clear_header_footer(ctx, doc, page), 1);
        // The cut runs from /Artifact to EMC. The space after this EMC stays behind as the single
        // blank expected here, while the line feed after the watermark's EMC goes with its block,
        // as the next comparison shows.
        QCOMPARE(pageContent(doc, 0), head + watermark + " " + attached + tail + unclosed);
        // The closed and the unclosed block count as one each.
        QCOMPARE(rv_clear_watermark(ctx, doc, page), 2);
        fz_drop_page(ctx, reinterpret_cast<fz_page *>(page));
        // The closed block goes whole; of the unclosed one only the marker and the Do.
        QCOMPARE(pageContent(doc, 0), head + " " + attached + tail + " q 2 0 0 2 0 0 cm \n0 0 1 rg\n");
        // Fm2 is still drawn by the /Attached header, which is not ours to remove.
        pdf_obj *xobjects = pageResources(doc, 0, PDF_NAME(XObject));
        QVERIFY(pdf_dict_gets(ctx, xobjects, "Fm2"));
        QCOMPARE(rv_has_header_footer(ctx, doc), 0);
        const QString out = path(QStringLiteral("foreign-removed.pdf"));
        QVERIFY(save(doc, out));
        close(doc);
        qpdfCheck(out);
    }

    // The two numbers are the expected answers for a watermark and for a header or footer.
    void probes_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("watermark");
        QTest::addColumn<int>("headerFooter");
        QTest::newRow("nothing") << QByteArray("0 g 0 0 10 10 re f\n") << 0 << 0;
        // The Subtype alone decides; no Pagination type is needed.
        QTest::newRow("watermark") << QByteArray("/Artifact <</Subtype /Watermark>>BDC\nEMC\n") << 1 << 0;
        QTest::newRow("footer") << QByteArray("/Artifact <</Subtype /Footer /Type /Pagination>>BDC EMC") << 0 << 1;
        QTest::newRow("attached header") << QByteArray("/Artifact <</Attached [/Top]/Subtype /Header>>BDC EMC") << 0 << 0;
        // An artifact of another type, followed by the telling words inside a string after its
        // EMC. Neither may be taken for a stamp.
        QTest::newRow("other artifact") << QByteArray("/Artifact <</Type /Layout>>BDC EMC (/Watermark /Header) Tj") << 0 << 0;
        QTest::newRow("words in a string") << QByteArray("BT (/Artifact /Watermark /Header) Tj ET") << 0 << 0;
    }

    void probes()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, watermark);
        QFETCH(int, headerFooter);
        const QString file = makeRawPdf(QStringLiteral("probe.pdf"), content);
        QVERIFY(!file.isEmpty());
        pdf_document *doc = open(file);
        QVERIFY(doc);
        QCOMPARE(rv_has_watermark(ctx, doc), watermark);
        QCOMPARE(rv_has_header_footer(ctx, doc), headerFooter);
        // Each row writes the same probe.pdf again, so the document is closed before the next row
        // starts.
        close(doc);
    }

    void unbalancedContentCannotMoveStamps()
    {
        // Content that leaves a scaled, unrestored graphics state behind.
        const QString file = makeRawPdf(QStringLiteral("unbalanced.pdf"), "q 0.25 0 0 0.25 0 0 cm 0 0 1 rg 0 0 40 40 re f\n");
        QVERIFY(!file.isEmpty());
        pdf_document *doc = open(file);
        QVERIFY(doc);
        // Stamping again replaces the stamp and must not enclose the content again. After three
        // rounds there are still four streams: q, the content, Q and the watermark.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(rv_add_text_watermark(ctx, doc, 0, "WWWW", 40, 0, 1.0f, 0, 0, 0, 1, 0), 0);
        const QList<QByteArray> streams = pageStreams(doc, 0);
        QCOMPARE(streams.size(), 4);
        QCOMPARE(streams.at(0), QByteArray("q\n"));
        // The content never closes its q. This Q restores the state saved there, before the 0.25
        // scale, so the watermark behind it is drawn at normal size.
        QCOMPARE(streams.at(2), QByteArray("\nQ\n"));
        const QString out = path(QStringLiteral("unbalanced-wm.pdf"));
        QVERIFY(save(doc, out));
        close(doc);
        qpdfCheck(out);
        // The watermark sits at the page's centre, at full size.
        QByteArray bbox;
        // The -bbox option reports the box of each word in points, measured from the top left
        // corner of the page.
        QuilloTest::run(QStringLiteral("pdftotext"), { QStringLiteral("-bbox"), out, QStringLiteral("-") }, &bbox);
        const QRegularExpression word(QStringLiteral("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">WWWW<"));
        const auto m = word.match(QString::fromUtf8(bbox));
        QVERIFY2(m.hasMatch(), bbox.constData());
        // The page is 300 x 400, so its centre is (150, 200). The vertical tolerance in the next
        // check is wider, because the height of a word box follows the font's metrics and not the
        // ink of the letters.
        QVERIFY(qAbs((m.captured(1).toDouble() + m.captured(3).toDouble()) / 2 - 150) < 2);
        QVERIFY(qAbs((m.captured(2).toDouble() + m.captured(4).toDouble()) / 2 - 200) < 25);
        // Four letters at size 40 are at most about 160 wide at one em each. With a leaked 0.25
        // scale that would be 40, far below the limit.
        QVERIFY(m.captured(3).toDouble() - m.captured(1).toDouble() > 90);
    }

    void inheritedRotation()
    {
        // The 90 degrees are set on the page tree root only, so stamping finds the rotation only
        // if it looks at inherited values.
        const QString file = makeRawPdf(QStringLiteral("rotated.pdf"), "0 g 0 0 10 10 re f\n", {}, 90);
        QVERIFY(!file.isEmpty());
        pdf_document *doc = open(file);
        QVERIFY(doc);
        QCOMPARE(rv_add_header_footer(ctx, doc, 0, "Rotated", nullptr, nullptr, nullptr, nullptr, nullptr, 12, 0, 10, 10, 30, 30), 0);
        const QByteArray content = pageContent(doc, 0);
        // The page is shown turned 90 degrees clockwise. This matrix turns the text by the same
        // angle anticlockwise, so that it reads upright.
        QVERIFY2(content.contains("q\n0.000000 1.000000 -1.000000 0.000000 "), content.constData());
        const QString out = path(QStringLiteral("rotated-hf.pdf"));
        QVERIFY(save(doc, out));
        close(doc);
        qpdfCheck(out);
        // Displayed upright at the top: poppler reads it as a normal line.
        QVERIFY(pdftotext(out, 1).contains(QStringLiteral("Rotated")));
    }

    void headerTextStaysOnOneLine()
    {
        const QString file = path(QStringLiteral("lines.pdf"));
        QVERIFY(QuilloTest::makePdf(file, 1));
        pdf_document *doc = open(file);
        QVERIFY(doc);
        // The line feed, carriage return, parentheses and backslash would break the Contents
        // string or split the text, so they must be written as escapes. The second text is empty,
        // not null, and still gets a block.
        QCOMPARE(rv_add_header_footer(ctx, doc, 0, "two\nlines (and \\ one\r", "", nullptr, nullptr, nullptr, nullptr, 10, 0, 20, 20, 20, 20), 0);
        const QByteArray content = pageContent(doc, 0);
        QVERIFY(content.contains("/Artifact <</Contents (two\\nlines \\(and \\\\ one\\r)/Subtype /Header /Type /Pagination >>BDC\n"));
        QVERIFY(content.contains("/Artifact <</Contents ()/Subtype /Header"));
        pdf_page *page = pdf_load_page(ctx, doc, 0);
        // Two blocks, the empty text's included.
        QCOMPARE(clear_header_footer(ctx, doc, page), 2);
        fz_drop_page(ctx, reinterpret_cast<fz_page *>(page));
        QVERIFY(!pageContent(doc, 0).contains("/Artifact"));
        close(doc);
    }

    void pictureWatermark()
    {
        const QString file = path(QStringLiteral("pic.pdf"));
        QVERIFY(QuilloTest::makePdf(file, 3));
        QImage picture(40, 20, QImage::Format_RGB32);
        picture.fill(Qt::red);
        const QString png = path(QStringLiteral("mark.png"));
        QVERIFY(picture.save(png));

        pdf_document *doc = open(file);
        QVERIFY(doc);
        // The call takes no page index and stamps the whole document. The next one replaces these
        // tiles by one copy at half size.
        QCOMPARE(add_image_watermark(ctx, doc, png.toUtf8().constData(), 1, 1.5f, 30, 20, 0, 0, 0.4f), 0);
        QCOMPARE(add_image_watermark(ctx, doc, png.toUtf8().constData(), 0, 0.5f, 0, 0, 30, 1, 0.4f), 0);
        int image = 0;
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(rv_stamp_count_page_blocks(ctx, doc, pdf_lookup_page_obj(ctx, doc, i), RV_STAMP_WATERMARK), 1);
            pdf_obj *xobjects = pageResources(doc, i, PDF_NAME(XObject));
            QCOMPARE(pdf_dict_len(ctx, xobjects), 1);
            pdf_obj *x = pdf_dict_get_val(ctx, xobjects, 0);
            const fz_rect box = pdf_dict_get_rect(ctx, x, PDF_NAME(BBox));
            // The 40 x 20 picture at scale 0.5 gives a box of 20 x 10.
            QCOMPARE(box.x1, 20.0f);
            QCOMPARE(box.y1, 10.0f);
            const int im = pdf_to_num(ctx, pdf_dict_getp(ctx, x, "Resources/XObject/Im0"));
            QVERIFY(im > 0);
            // The first page's image number is remembered and the others must match it, so the
            // picture is stored once for all pages.
            QVERIFY(image == 0 || image == im);
            image = im;
        }
        // An unreadable picture is reported as -1 and leaves the earlier watermark in place, as
        // the next count shows.
        QCOMPARE(add_image_watermark(ctx, doc, path(QStringLiteral("missing.png")).toUtf8().constData(), 0, 1, 0, 0, 0, 1, 1), -1);
        QCOMPARE(rv_stamp_count_page_blocks(ctx, doc, pdf_lookup_page_obj(ctx, doc, 0), RV_STAMP_WATERMARK), 1);

        // Scale 1.5 counts as 1: the tiled copies are 40 x 20.
        pdf_document *tiled = open(file);
        QCOMPARE(add_image_watermark(ctx, tiled, png.toUtf8().constData(), 1, 1.5f, 30, 20, 0, 0, 0.4f), 0);
        pdf_obj *x = pdf_dict_get_val(ctx, pageResources(tiled, 0, PDF_NAME(XObject)), 0);
        // A tile step is the picture plus the gap: 40 + 30 = 70 across and 20 + 20 = 40 down. With
        // the centre column and row added, 2 x 5 + 1 = 11 columns and 2 x 11 + 1 = 23 rows make
        // 253 copies.
        QCOMPARE(pdf_dict_get_rect(ctx, x, PDF_NAME(BBox)).x1, 40.0f);
        // A4: columns ceil(297.5 / 70) = 5 each side, rows ceil(421 / 40) = 11.
        QCOMPARE(rv_stamp_count_page_blocks(ctx, tiled, pdf_lookup_page_obj(ctx, tiled, 0), RV_STAMP_WATERMARK), 11 * 23);
        close(tiled);

        const QString out = path(QStringLiteral("pic-wm.pdf"));
        QVERIFY(save(doc, out));
        close(doc);
        qpdfCheck(out);
    }

    void repeatedPreviewsDoNotGrowTheFile()
    {
        const QString file = path(QStringLiteral("preview.pdf"));
        QVERIFY(QuilloTest::makePdf(file, 2));
        pdf_document *doc = open(file);
        QVERIFY(doc);
        QCOMPARE(rv_add_text_watermark(ctx, doc, 0, "Preview", 20, 0, 0.5f, 200, 100, 10, 1, 1), 0);
        const QString once = path(QStringLiteral("preview-once.pdf"));
        // The file after a single preview is the yardstick for the one saved after twenty more.
        QVERIFY(save(doc, once));
        for (int i = 0; i < 20; ++i)
            QCOMPARE(rv_add_text_watermark(ctx, doc, 0, "Preview", 20, 0, 0.5f, 200, 100, 10, 1, 1), 0);
        const QString many = path(QStringLiteral("preview-many.pdf"));
        QVERIFY(save(doc, many));
        close(doc);
        qpdfCheck(many);
        // Each preview's objects are gone; only free entries of the cross-reference
        // table remember them.
        QCOMPARE(liveObjects(many), liveObjects(once));
        // The assignment inside the call reuses doc for the reopened file, which the close below
        // then drops. One XObject is left, not 21.
        QCOMPARE(pdf_dict_len(ctx, pageResources(doc = open(many), 0, PDF_NAME(XObject))), 1);
        close(doc);
    }

    void failuresAreReported()
    {
        const QString file = path(QStringLiteral("one.pdf"));
        QVERIFY(QuilloTest::makePdf(file, 1));
        pdf_document *doc = open(file);
        QVERIFY(doc);
        // No fz_try surrounds these calls, so the functions have to catch MuPDF's errors
        // themselves and return -1; an exception that got out would end the program. The bad
        // inputs are an index past the end, a negative index and a null page.
        QCOMPARE(rv_add_header_footer(ctx, doc, 5, "x", nullptr, nullptr, nullptr, nullptr, nullptr, 10, 0, 0, 0, 0, 0), -1);
        QCOMPARE(rv_add_text_watermark(ctx, doc, -1, "x", 10, 0, 1, 100, 100, 0, 1, 1), -1);
        QCOMPARE(clear_header_footer(ctx, doc, nullptr), -1);
        close(doc);
    }
};

QUILLO_TEST_MAIN(StampTest)
#include "tst_stamp.moc"
