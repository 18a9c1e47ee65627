#include "quillotest.h"

#include "documentcopy.h"
#include "ky_context.h"
#include "kydocument.h"
#include "modalrecorder.h"
#include "outsidetools.h"
#include "pageleftovers.h"
#include "signedpdf.h"

#include <mupdf/pdf.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QMutexLocker>
#include <QTemporaryDir>

// A page with a filled form and a note deleted through the document, as the
// page windows ask for it, and saved by the document itself: whichever way
// the document deletes it (in the file, or in the engine when the engine holds
// changes or the document is signed), the saved file lists no field, widget or
// link target of the page, and a rewritten file holds nothing of it.
class PageDeleteLeftoversTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void deletedPageLeavesNothing_data();
    void deletedPageLeavesNothing();

private:
    QTemporaryDir m_dir;
};

void PageDeleteLeftoversTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    initBaseContext();
    QVERIFY(PageLeftovers::make(m_dir.filePath(QStringLiteral("form.pdf"))));
    QString error;
    QVERIFY2(PageLeftovers::makeSigned(m_dir.path(), m_dir.filePath(QStringLiteral("signed.pdf")), &error),
             qPrintable(error));
}

void PageDeleteLeftoversTest::deletedPageLeavesNothing_data()
{
    QTest::addColumn<QString>("start");
    QTest::newRow("unchanged: in the file") << "unchanged";
    QTest::newRow("changes in the engine") << "changed";
    QTest::newRow("signed: in the engine, appended") << "signed";
}

void PageDeleteLeftoversTest::deletedPageLeavesNothing()
{
    QFETCH(QString, start);
    ModalRecorder boxes;
    const QString source = m_dir.filePath(start == QLatin1String("signed") ? QStringLiteral("signed.pdf")
                                                                           : QStringLiteral("form.pdf"));
    const QString path = m_dir.filePath(start + QStringLiteral("-doc.pdf"));
    std::unique_ptr<KyDocument> doc = openDocumentCopy(source, path);
    QVERIFY(doc);
    if (start == QLatin1String("changed")) {
        // A change the engine document holds and its file does not.
        QMutexLocker engine(&doc->engineMutex());
        fz_context *ctx = doc->engineContext();
        pdf_document *pdf = pdf_document_from_fz_document(ctx, doc->engineDocument());
        pdf_obj *field = pdf_new_indirect(ctx, pdf, 29, 0);
        pdf_dict_put_text_string(ctx, field, PDF_NAME(V), "changed");
        pdf_drop_obj(ctx, field);
    }

    doc->deletePage(1, 1);
    QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join('\n')));
    QCOMPARE(doc->getPageCount(), 3);
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(path, &report), qPrintable(report));
    const QJsonObject left = PageLeftovers::read(path);
    QCOMPARE(left.value("pages").toInt(), 3);
    QJsonObject fields = left.value("fields").toObject();
    fields.remove(QStringLiteral("sig_p1"));
    const QJsonObject expected{
        { "txt_p1", QJsonArray{ "one", QJsonArray{ 0 } } },
        { "txt_p3", QJsonArray{ start == QLatin1String("changed") ? "changed" : "three", QJsonArray{ 1 } } },
        { "radio", QJsonArray{ "/Off", QJsonArray{ 1 } } },
        { "shared", QJsonArray{ "both", QJsonArray{ 2 } } },
        { "go_p2", QJsonArray{ QJsonValue(), QJsonArray{ 1 } } },
    };
    QCOMPARE(fields, expected);
    QCOMPARE(left.value("co").toArray(), QJsonArray());
    QCOMPARE(left.value("links").toArray(), QJsonArray());
    QCOMPARE(left.value("dests").toArray(), QJsonArray({ "third" }));
    QVERIFY(left.value("openAction").isNull());
    QCOMPARE(left.value("qdf").toArray(), QJsonArray());
    if (start == QLatin1String("signed")) {
        // The update is appended: the signed bytes stay, page 2 among them,
        // and the signature stays valid.
        QVERIFY(left.value("raw").toArray().contains("PAGE 2"));
        QVERIFY(SignedPdf::pdfsig(path).contains("Signature is Valid"));
    } else {
        QCOMPARE(left.value("strayPages").toInt(), 0);
        QCOMPARE(left.value("raw").toArray(), QJsonArray());
    }
}

QUILLO_TEST_MAIN(PageDeleteLeftoversTest)
#include "tst_pagedeleteleftovers.moc"
