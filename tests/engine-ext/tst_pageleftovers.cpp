#include "quillotest.h"

#include "ky_annot_save.h"
#include "outsidetools.h"
#include "pageleftovers.h"
#include "pdfcheck.h"
#include "rv_page_delete.h"
#include "rv_page_merge.h"
#include "signedpdf.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

// Pages taken out of a document, by deletion (in the engine or in the file)
// or by leaving them out of an extraction or an insertion, leave nothing of
// themselves in the file written afterwards: no field, widget, link target,
// named destination or object. Checked with pikepdf and qpdf.
class PageLeftoversTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void deletedPageLeavesNothing_data();
    void deletedPageLeavesNothing();
    void pagesLeftOutOfACopyLeaveNothing_data();
    void pagesLeftOutOfACopyLeaveNothing();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // The fixture with sig_p1 signed, made once.
    QString signedFixture();

    QTemporaryDir m_dir;
    QString m_signed;
    int m_serial = 0;
};

namespace {

QJsonArray field(const QJsonValue &value, const QJsonArray &pages)
{
    return QJsonArray{ value, pages };
}

// Sets a text field's value in the engine document, as filling it does.
bool fill(fz_context *ctx, pdf_document *doc, int num, const char *value)
{
    bool done = true;
    fz_try(ctx)
    {
        pdf_obj *widget = pdf_new_indirect(ctx, doc, num, 0);
        pdf_dict_put_text_string(ctx, widget, PDF_NAME(V), value);
        pdf_drop_obj(ctx, widget);
    }
    fz_catch(ctx)
        done = false;
    return done;
}

} // namespace

void PageLeftoversTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(PageLeftovers::make(path("form.pdf")));
    // The fixture as it stands: page 2 holds what the tests take out.
    const QJsonObject before = PageLeftovers::read(path("form.pdf"));
    QCOMPARE(before.value("pages").toInt(), 4);
    QCOMPARE(before.value("fields").toObject().value("txt_p2").toArray(), field("ROT", { 1 }));
    QCOMPARE(before.value("qdf").toArray(), QJsonArray({ "PAGE 2", "ROT", "secret", "hidden" }));
    QCOMPARE(before.value("links").toArray(), QJsonArray({ 1, 1, 1 }));
    QCOMPARE(before.value("openAction").toInt(), 1);
}

QString PageLeftoversTest::signedFixture()
{
    if (m_signed.isEmpty()) {
        QString error;
        if (PageLeftovers::makeSigned(m_dir.path(), path("signed.pdf"), &error))
            m_signed = path("signed.pdf");
        else
            qWarning("%s", qPrintable(error));
    }
    return m_signed;
}

void PageLeftoversTest::deletedPageLeavesNothing_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("in the engine, a field filled") << "engine";
    QTest::newRow("in the file") << "file";
    QTest::newRow("in the engine, signed: appended") << "signed";
}

// Page 2 deleted: its fields go from the form (the radio group keeps its other
// button, with none chosen; "shared" keeps its widget on page 4), links,
// the opening view and the named destination that went to it lose their
// target, and the file rewritten holds nothing of it. A signed document keeps
// its earlier bytes, where the page still is: its latest revision reaches none
// of it, and the signature stays valid.
void PageLeftoversTest::deletedPageLeavesNothing()
{
    QFETCH(QString, way);
    const QString source = way == "signed" ? signedFixture() : path("form.pdf");
    QVERIFY(!source.isEmpty());
    const QString work = path(QStringLiteral("work%1.pdf").arg(++m_serial));
    QVERIFY(QFile::copy(source, work));
    const QByteArray local = QFile::encodeName(work);
    char error[256] = { 0 };

    if (way == "file") {
        QCOMPARE(ky_save_delete_pages_packed(local.constData(), "", 1, 1, 4, nullptr, error, sizeof error), 0);
    } else {
        PdfCheck::EngineDoc doc(work);
        QVERIFY(doc.isOpen());
        QVERIFY(fill(doc.ctx(), doc.doc(), 29, "filled"));
        QCOMPARE(rv_delete_pages(doc.ctx(), doc.doc(), 1, 1), 1);
        // As the document's save writes it after a deletion.
        ky_save_options options{};
        options.compress = 1;
        options.like = local.constData();
        options.password = "";
        if (way == "signed") {
            options.incremental = 1;
        } else {
            options.garbage = 1;
            options.pack = 1;
        }
        QCOMPARE(ky_save_write(doc.ctx(), reinterpret_cast<fz_document *>(doc.doc()), local.constData(), &options,
                               error, sizeof error),
                 0);
    }

    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(work, &report), qPrintable(report));
    QCOMPARE(OutsideTools::pageCount(work), 3);
    QVERIFY(OutsideTools::pageText(work, 2).startsWith(QStringLiteral("PAGE 3")));
    const QJsonObject left = PageLeftovers::read(work);
    QJsonObject fields{
        { "txt_p1", field("one", { 0 }) },
        { "txt_p3", field(way == "file" ? "three" : "filled", { 1 }) },
        { "radio", field("/Off", { 1 }) },
        { "shared", field("both", { 2 }) },
        { "go_p2", field(QJsonValue(), { 1 }) },
    };
    if (way == "signed")
        fields.insert("sig_p1", field("signature", { 0 }));
    QCOMPARE(left.value("fields").toObject(), fields);
    QCOMPARE(left.value("co").toArray(), QJsonArray());
    QCOMPARE(left.value("dests").toArray(), QJsonArray({ "third" }));
    QVERIFY(left.value("openAction").isNull());
    QCOMPARE(left.value("links").toArray(), QJsonArray());
    QCOMPARE(left.value("qdf").toArray(), QJsonArray());
    if (way == "signed") {
        // An appended update cannot take back the bytes signed before it.
        QVERIFY(left.value("raw").toArray().contains("PAGE 2"));
        QVERIFY(SignedPdf::pdfsig(work).contains("Signature is Valid"));
    } else {
        QCOMPARE(left.value("strayPages").toInt(), 0);
    }
}

void PageLeftoversTest::pagesLeftOutOfACopyLeaveNothing_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("extracted") << "extract";
    QTest::newRow("inserted into another document") << "insert";
}

// Pages 3 and 4 copied without page 2: the button of page 3 that went to page
// 2 comes without that action, and nothing brings page 2 along, not even into
// a document written whole without dropping what nothing uses.
void PageLeftoversTest::pagesLeftOutOfACopyLeaveNothing()
{
    QFETCH(QString, way);
    const QString out = path(QStringLiteral("copy%1.pdf").arg(++m_serial));
    const QByteArray local = QFile::encodeName(out);
    PdfCheck::EngineDoc source(path("form.pdf"));
    QVERIFY(source.isOpen());
    int first = 0;
    if (way == "extract") {
        QCOMPARE(rv_extract_pages(source.ctx(), source.doc(), 2, 3, local.constData()), 0);
    } else {
        QVERIFY(OutsideTools::makeLabelledPdf(path("one.pdf"), { "ONE" }));
        PdfCheck::EngineDoc target(path("one.pdf"));
        QVERIFY(target.isOpen());
        QCOMPARE(rv_insert_pages_from_doc(target.ctx(), target.doc(), source.doc(), 2, 3, 1), 0);
        QVERIFY(target.save(out));
        first = 1;
    }

    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(out, &report), qPrintable(report));
    QCOMPARE(OutsideTools::pageCount(out), first + 2);
    QVERIFY(OutsideTools::pageText(out, first + 1).startsWith(QStringLiteral("PAGE 3")));
    const QJsonObject left = PageLeftovers::read(out);
    QJsonObject fields = left.value("fields").toObject();
    QCOMPARE(QStringList(fields.keys()), QStringList({ "go_p2", "radio", "shared", "txt_p3" }));
    QCOMPARE(fields.value("radio").toArray().at(1).toArray(), QJsonArray({ first }));
    QCOMPARE(fields.value("shared").toArray(), field("both", { first + 1 }));
    QCOMPARE(fields.value("txt_p3").toArray(), field("three", { first }));
    QCOMPARE(left.value("links").toArray(), QJsonArray());
    QCOMPARE(left.value("strayPages").toInt(), 0);
    QCOMPARE(left.value("qdf").toArray(), QJsonArray());
    QCOMPARE(left.value("raw").toArray(), QJsonArray());
}

QUILLO_TEST_MAIN(PageLeftoversTest)
#include "tst_pageleftovers.moc"
