#include "quillotest.h"

#include "annotdump.h"
#include "formplacing.h"
#include "ky_context.h"
#include "kydocument.h"
#include "kyformmodel.h"
#include "outsidetools.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

constexpr int kPages = 12;

// Twelve pages with their own text; the first has a text field, and every page
// shares one font, so that drawing a page reads objects other pages use too.
bool writeLongForm(const QString &path)
{
    QByteArray kids;
    for (int page = 0; page < kPages; ++page)
        kids += QByteArray::number(4 + 2 * page) + " 0 R ";
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [3 0 R] /DA (/Helv 10 Tf 0 g) >> >>",
        "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(kPages) + " >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [20 100 200 130] /P 4 0 R /V (as written)"
        " /DA (/Helv 10 Tf 0 g) >>",
    };
    const QByteArray font = QByteArray::number(4 + 2 * kPages);
    for (int page = 0; page < kPages; ++page) {
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents " + QByteArray::number(5 + 2 * page)
                       + " 0 R /Resources << /Font << /F " + font + " 0 R >> >>"
                       + (page == 0 ? " /Annots [3 0 R]" : "") + " >>";
        objects << OutsideTools::pdfStream("", "BT /F 20 Tf 20 40 Td (Sheet " + QByteArray::number(page + 1) + ") Tj ET");
    }
    objects << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    return OutsideTools::writeRawPdf(path, objects);
}

QImage drawPage(KyDocument &doc, int page)
{
    return doc.getCachedPageImage(page, 1.0f, false, 300, 200, 0, 0, 300, 200);
}

} // namespace

// Drawing a page lets go of the engine's parsed objects that nothing uses any
// more; what the user changed must stay through any number of pages drawn.
class TestDocumentObjects : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void editsSurvivePagesDrawnAfterThem();

private:
    QTemporaryDir m_dir;
};

void TestDocumentObjects::initTestCase()
{
    QVERIFY(m_dir.isValid());
    initBaseContext();
    QVERIFY(baseContext());
}

// A note and a typed field value, then every page drawn away from them and
// back, as a reader scrolls: the saved file holds both, and every page's text.
void TestDocumentObjects::editsSurvivePagesDrawnAfterThem()
{
    const QString path = m_dir.filePath(QStringLiteral("long.pdf"));
    QVERIFY(writeLongForm(path));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    QCOMPARE(doc.getPageCount(), kPages);
    QVERIFY(!drawPage(doc, 0).isNull());

    QCOMPARE(doc.addAnnotData(0, QSizeF(300, 200), QPointF(250, 30)), 1);
    KyFormModel *field = nullptr;
    for (KyFormModel *form : FormPlacing::formsOn(doc, 0)) {
        if (form->fieldName() == QLatin1String("name"))
            field = form;
    }
    QVERIFY(field);
    field->setValue(QStringLiteral("typed"));
    doc.updateEditFormData(field);

    for (int page = 1; page < kPages; ++page)
        QVERIFY2(!drawPage(doc, page).isNull(), qPrintable(QString::number(page)));
    doc.clearImgCache();
    QVERIFY(!drawPage(doc, 0).isNull());
    QCOMPARE(doc.getSignDataWithPage(0).size(), 1);
    QCOMPARE(doc.saveDocument(), 0);

    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(path, &report), qPrintable(report));
    const QStringList found = AnnotDump::pagesAndSubtypes(path);
    QVERIFY2(found.contains(QStringLiteral("0 /Text")), qPrintable(found.join(QLatin1Char(','))));
    QVERIFY2(found.contains(QStringLiteral("0 /Widget")), qPrintable(found.join(QLatin1Char(','))));
    const QJsonArray fields = OutsideTools::qpdfJson(path, QStringLiteral("acroform"))
                                  .object().value(QStringLiteral("acroform")).toObject()
                                  .value(QStringLiteral("fields")).toArray();
    QCOMPARE(fields.size(), 1);
    const QString value = fields.first().toObject().value(QStringLiteral("value")).toString();
    QCOMPARE(value.startsWith(QLatin1String("u:")) ? value.mid(2) : value, QStringLiteral("typed"));
    for (int page = 1; page <= kPages; ++page)
        QVERIFY(OutsideTools::pageText(path, page).contains(QStringLiteral("Sheet %1").arg(page)));
}

QUILLO_TEST_MAIN(TestDocumentObjects)
#include "tst_document_objects.moc"
