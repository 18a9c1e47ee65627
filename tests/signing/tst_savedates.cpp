/*
 * Runs each kind of save on PDFs whose dates lie in 2022 and reads the results back with outside
 * tools. initTestCase prepares the dated fixtures once, init opens a new numbered folder for each
 * row, and freshCopy puts a writable fixture there for the save to work on. After the save,
 * popplerModDate and metadata extract the dates and isNow judges them, so a save that forgot to
 * date the file fails on the 2022 value. The XMP rewriting is also tested alone, on short packets
 * in memory with the text NOW as the date.
 */
#include "quillotest.h"

#include "kyappsettings.h"
#include "kydocument.h"
#include "kysigndata.h"
#include "kyusermodel.h"
#include "ky_context.h"
#include "ky_save_dates.h"
#include "outsidetools.h"
#include "pdfcheck.h"
#include "photopdf.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdlib>

// Every save dates the file as PDF editors do: the Info dictionary's ModDate
// and, where the file has XMP metadata, its modify and metadata dates; the rest
// of the metadata stays as it was. Checked with poppler and pikepdf.
class TestSaveDates : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void xmpDatesAreReplaced_data();
    void xmpDatesAreReplaced();
    void xmpWithoutRdfIsLeftAlone();
    void everySaveDatesTheFile_data();
    void everySaveDatesTheFile();
    void aFileWithoutInfoGetsOne();

private:
    // A copy of a file as a 2022 file describes itself: Info and XMP, with dates.
    static bool describe(const QString &from, const QString &to);
    QString freshCopy(const QString &from, const QString &name);
    // The Info dictionary and the XMP dates of a file, as pikepdf reads them.
    static QJsonObject metadata(const QString &path, const QString &password = QString());
    // The ModDate as pdfinfo reports it (ISO form), empty when none.
    static QString popplerModDate(const QString &path, const QString &password = QString());
    // True for an ISO date within two minutes of now.
    static bool isNow(const QString &iso);

    QTemporaryDir m_root;
    // The three fixtures are made once and only copied afterwards. m_described and
    // m_describedPhoto carry Info and XMP dates, while m_plain is the file as makePdf leaves it.
    QString m_described;
    QString m_describedPhoto;
    QString m_plain;
    QString m_dir;
    // Counts up before each row, so folders are named case1, case2 and so on and output of an
    // earlier row cannot be taken for that of the current one.
    int m_serial = 0;
};

void TestSaveDates::initTestCase()
{
    initBaseContext();
    QVERIFY(m_root.isValid());
    m_plain = m_root.filePath(QStringLiteral("plain.pdf"));
    QVERIFY(QuilloTest::makePdf(m_plain, 3));
    m_described = m_root.filePath(QStringLiteral("described.pdf"));
    QVERIFY(describe(m_plain, m_described));
    // A page with a photograph-like picture, which a smaller copy makes smaller.
    const QString photoPdf = m_root.filePath("photo.pdf");
    QVERIFY(PhotoPdf::make(photoPdf));
    m_describedPhoto = m_root.filePath(QStringLiteral("described photo.pdf"));
    QVERIFY(describe(photoPdf, m_describedPhoto));
    // Proves that the fixture really is dated in the past and that poppler can read the date.
    // Without this, a fixture stamped with today's date would let every later isNow check pass for
    // nothing.
    QCOMPARE(popplerModDate(m_described), QStringLiteral("2022-01-02T09:00:00Z"));
}

void TestSaveDates::init()
{
    KyAppSettings::instance()->user()->setToken(QStringLiteral("signed-in"));
    m_dir = m_root.filePath(QStringLiteral("case%1").arg(++m_serial));
    QVERIFY(QDir().mkpath(m_dir));
}

// Writes the result beside the input with the suffix ".described" and then renames it to the
// wanted path. The rename fails if the target exists, and a script that fails gives no "described"
// value, so both cases return false.
bool TestSaveDates::describe(const QString &from, const QString &to)
{
    // Both flags of open_metadata matter. Without set_pikepdf_as_editor=False pikepdf would put
    // its own name and the current time into the XMP, and without update_docinfo=False it would
    // carry XMP values over into Info. Either would spoil the fixed 2022 values that the tests
    // compare with.
    const QJsonValue made = PdfCheck::pikepdf(
        QStringLiteral("import sys, json, pikepdf\n"
                       "pdf = pikepdf.open(sys.argv[1])\n"
                       "pdf.docinfo['/Title'] = 'Quarterly report'\n"
                       "pdf.docinfo['/Author'] = 'A. Writer'\n"
                       "pdf.docinfo['/Producer'] = 'An old producer'\n"
                       "pdf.docinfo['/CreationDate'] = 'D:20220101090000Z'\n"
                       "pdf.docinfo['/ModDate'] = 'D:20220102090000Z'\n"
                       "with pdf.open_metadata(set_pikepdf_as_editor=False, update_docinfo=False) as m:\n"
                       "    m['dc:title'] = 'Quarterly report'\n"
                       "    m['xmp:CreateDate'] = '2022-01-01T09:00:00Z'\n"
                       "    m['xmp:ModifyDate'] = '2022-01-02T09:00:00Z'\n"
                       "    m['xmp:MetadataDate'] = '2022-01-02T09:00:00Z'\n"
                       "pdf.save(sys.argv[1] + '.described')\n"
                       "print(json.dumps({'described': True}))\n"),
        from);
    return made.toObject().value(QStringLiteral("described")).toBool() && QFile::rename(from + QStringLiteral(".described"), to);
}

// Gives an empty string when the copy fails, which then makes opening the document fail in the
// calling test.
QString TestSaveDates::freshCopy(const QString &from, const QString &name)
{
    const QString path = QDir(m_dir).filePath(name);
    // QFile::copy does not replace an existing file, so a file of this name has to go first.
    QFile::remove(path);
    if (!QFile::copy(from, path))
        return {};
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

// The script opens the file without saving it, so looking does not alter what is tested. Info keys
// lose their leading slash ("/Title" becomes "Title"), while XMP keys keep their prefix. A file
// without a metadata stream yields an empty "xmp" object. The password is pasted into a Python
// string literal, so it must hold no quote or backslash.
QJsonObject TestSaveDates::metadata(const QString &path, const QString &password)
{
    return PdfCheck::pikepdf(
               QStringLiteral("import sys, json, pikepdf\n"
                              "pdf = pikepdf.open(sys.argv[1], password='%1')\n"
                              "info = {str(k)[1:]: str(v) for k, v in pdf.docinfo.items()}\n"
                              "xmp = {}\n"
                              "if '/Metadata' in pdf.Root:\n"
                              "    m = pdf.open_metadata()\n"
                              "    for key in ('dc:title', 'xmp:CreateDate', 'xmp:ModifyDate', 'xmp:MetadataDate'):\n"
                              "        if key in m:\n"
                              "            xmp[key] = str(m[key])\n"
                              "print(json.dumps({'info': info, 'xmp': xmp}))\n")
                   .arg(password),
               path)
        .toObject();
}

QString TestSaveDates::popplerModDate(const QString &path, const QString &password)
{
    QStringList args{ QStringLiteral("-isodates") };
    // Only the row that leaves an open password needs -upw; pdfinfo opens the other files without
    // it.
    if (!password.isEmpty())
        args << QStringLiteral("-upw") << password;
    QByteArray out;
    // A file that pdfinfo cannot open gives an empty string, the same as a file with no date.
    // isNow rejects both.
    if (QuilloTest::run(QStringLiteral("pdfinfo"), args << path, &out) != 0)
        return {};
    // MultilineOption lets ^ and $ match at each line of the output, so the date is found wherever
    // pdfinfo prints it. From "ModDate:   2022-01-02T09:00:00Z" the capture is the part after the
    // spaces.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^ModDate:\\s*(\\S+)$"), QRegularExpression::MultilineOption)
            .match(QString::fromUtf8(out));
    return match.hasMatch() ? match.captured(1) : QString();
}

bool TestSaveDates::isNow(const QString &iso)
{
    // poppler writes "+01" for whole hours; Qt wants "+01:00".
    QString text = iso;
    // "2030-05-01T10:00:00+01" ends in a sign and two digits and becomes "...+01:00". Text ending
    // in Z or in a full offset such as +05:30 does not match and stays as it is.
    if (QRegularExpression(QStringLiteral("[+-]\\d\\d$")).match(text).hasMatch())
        text += QStringLiteral(":00");
    const QDateTime when = QDateTime::fromString(text, Qt::ISODate);
    // secsTo is negative for a date ahead of the clock, so the absolute value allows a difference
    // either way: 119 seconds pass, 120 do not. The comparison is between moments in time, so the
    // offset in the text does not matter. Unreadable text gives an invalid date and false.
    return when.isValid() && qAbs(when.secsTo(QDateTime::currentDateTime())) < 120;
}

// Each row holds a whole packet and the whole packet expected from it, so a change to any byte
// outside the dates also fails the row.
void TestSaveDates::xmpDatesAreReplaced_data()
{
    QTest::addColumn<QByteArray>("xmp");
    QTest::addColumn<QByteArray>("expected");
    // The rdf namespace is just "r" and the xmp prefix is not declared at all, so the rows pass
    // only when names are matched as written, prefix included, and not resolved as a
    // namespace-aware parser would.
    const QByteArray open = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"r\">";
    const QByteArray close = "</rdf:RDF></x:xmpmeta>";
    // The block that holds added dates. It declares xmlns:xmp itself, since the packet around it
    // may not, and it goes right before the closing rdf:RDF tag.
    const QByteArray added = "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">";
    QTest::newRow("elements")
        << open + "<rdf:Description><xmp:CreateDate>2020</xmp:CreateDate><xmp:ModifyDate>2021</xmp:ModifyDate>"
                  "<xmp:MetadataDate>2021</xmp:MetadataDate></rdf:Description>" + close
        << open + "<rdf:Description><xmp:CreateDate>2020</xmp:CreateDate><xmp:ModifyDate>NOW</xmp:ModifyDate>"
                  "<xmp:MetadataDate>NOW</xmp:MetadataDate></rdf:Description>" + close;
    // Dates may also be attributes. Each keeps its own kind of quote, and the line break between
    // them survives.
    QTest::newRow("attributes")
        << open + "<rdf:Description xmp:ModifyDate=\"2021\"\n xmp:MetadataDate='2021' xmp:CreateDate=\"2020\"/>" + close
        << open + "<rdf:Description xmp:ModifyDate=\"NOW\"\n xmp:MetadataDate='NOW' xmp:CreateDate=\"2020\"/>" + close;
    // The xap form counts as the modify date and keeps its prefix, so no second xmp:ModifyDate is
    // added. An empty element has no text to replace and is opened into a start and end tag around
    // the date.
    QTest::newRow("old prefix and an empty element")
        << open + "<rdf:Description><xap:ModifyDate>2021</xap:ModifyDate><xmp:MetadataDate/></rdf:Description>" + close
        << open + "<rdf:Description><xap:ModifyDate>NOW</xap:ModifyDate><xmp:MetadataDate>NOW</xmp:MetadataDate>"
                  "</rdf:Description>" + close;
    QTest::newRow("missing dates are added")
        << open + "<rdf:Description><dc:format>application/pdf</dc:format></rdf:Description>" + close
        << open + "<rdf:Description><dc:format>application/pdf</dc:format></rdf:Description>" + added
               + "<xmp:ModifyDate>NOW</xmp:ModifyDate><xmp:MetadataDate>NOW</xmp:MetadataDate></rdf:Description>"
               + close;
    // The attribute counts as present and is replaced in place; only the metadata date goes into
    // an added block. A rewrite that added both would leave two modify dates.
    QTest::newRow("one missing") << open + "<rdf:Description xmp:ModifyDate=\"2021\"/>" + close
                                 << open + "<rdf:Description xmp:ModifyDate=\"NOW\"/>" + added
                                        + "<xmp:MetadataDate>NOW</xmp:MetadataDate></rdf:Description>" + close;
    // One name contains xmp:ModifyDate in its middle and the other begins with it. Both must keep
    // their values, so a match needs a boundary on either side of the name.
    QTest::newRow("names that only look alike")
        << open + "<rdf:Description my:xmp:ModifyDateX=\"a\" xmp:ModifyDateOld=\"b\"><xmp:ModifyDate>1</xmp:ModifyDate>"
                  "<xmp:MetadataDate>1</xmp:MetadataDate></rdf:Description>" + close
        << open + "<rdf:Description my:xmp:ModifyDateX=\"a\" xmp:ModifyDateOld=\"b\"><xmp:ModifyDate>NOW"
                  "</xmp:ModifyDate><xmp:MetadataDate>NOW</xmp:MetadataDate></rdf:Description>" + close;
}

void TestSaveDates::xmpDatesAreReplaced()
{
    QFETCH(QByteArray, xmp);
    QFETCH(QByteArray, expected);
    size_t length = 0;
    // The length comes back separately, and the text is read by that length and not up to a zero
    // byte.
    char *result = ky_save_xmp_with_dates(xmp.constData(), size_t(xmp.size()), "NOW", &length);
    QVERIFY(result);
    const QByteArray text(result, qsizetype(length));
    // The result belongs to the caller and is released with free. QByteArray has made its own copy
    // by then, so the comparison below does not touch freed memory.
    std::free(result);
    QCOMPARE(text, expected);
}

void TestSaveDates::xmpWithoutRdfIsLeftAlone()
{
    const QByteArray junk = "not an XMP packet at all";
    size_t length = 0;
    // Null means that there is no new packet. Here there is neither a date to replace nor an
    // rdf:RDF end before which one could be added.
    QVERIFY(!ky_save_xmp_with_dates(junk.constData(), size_t(junk.size()), "NOW", &length));
    // A date element whose end is missing is left as it is.
    const QByteArray cut = "<rdf:RDF><xmp:ModifyDate>2021";
    char *result = ky_save_xmp_with_dates(cut.constData(), size_t(cut.size()), "NOW", &length);
    QVERIFY(!result);
}

void TestSaveDates::everySaveDatesTheFile_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("password"); // of the written file
    QTest::newRow("save") << "save" << "";
    QTest::newRow("save as") << "save as" << "";
    QTest::newRow("open password set") << "open password" << "view1";
    QTest::newRow("open password cleared") << "password cleared" << "";
    QTest::newRow("page deleted") << "delete page" << "";
    QTest::newRow("smaller copy") << "compress" << "";
}

void TestSaveDates::everySaveDatesTheFile()
{
    QFETCH(QString, how);
    QFETCH(QString, password);
    // Compression needs a picture that it can shrink, so that row starts from the photo file; the
    // others use the three-page one.
    const QString path = freshCopy(how == "compress" ? m_describedPhoto : m_described, QStringLiteral("report.pdf"));
    const QByteArray before = OutsideTools::fileHash(path);
    // The file to inspect at the end. It is the opened file unless the row writes to a target of
    // its own, in which case the branch changes it.
    QString written = path;
    {
        // The block ends the document's life before the outside tools read the result, so they see
        // the file as it is once the program has let go of it.
        KyDocument doc(baseContext(), nullptr);
        QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
        if (how == "save" || how == "save as") {
            KySignData *item = doc.createSignData();
            item->setSignType(KySignType::AnnotRectData);
            item->setPageNumber(0);
            item->setPageSize(doc.getPageSize(0));
            item->setRectInPDF(QRectF(10, 20, 100, 50));
            item->setTmpAnnotNum(QDateTime::currentMSecsSinceEpoch());
            doc.insertSignData(0, item);
            if (how == "save") {
                QCOMPARE(doc.saveDocument(), 0);
            } else {
                written = QDir(m_dir).filePath(QStringLiteral("copy.pdf"));
                QCOMPARE(doc.saveDocumentAs(QUrl::fromLocalFile(written).toString()), 0);
                // When the output goes elsewhere, the opened file must keep its old dates too,
                // which the equal hash proves.
                QCOMPARE(OutsideTools::fileHash(path), before);
            }
        } else if (how == "open password") {
            QVERIFY(doc.resetPWD(password, QString()));
        } else if (how == "password cleared") {
            // Two writes follow each other: the first locks the file, the second unlocks it again.
            // The checks below then read it without a password, so a password left in place would
            // fail them.
            QVERIFY(doc.resetPWD(QStringLiteral("view1"), QString()));
            QVERIFY(doc.clearPWD(1));
        } else if (how == "delete page") {
            doc.deletePage(1, 1);
            // The page count is read from disk while the document is still open and without a call
            // to save: three pages have become two, so deletePage itself writes the file.
            QCOMPARE(OutsideTools::pageCount(path), 2);
        } else if (how == "compress") {
            written = QDir(m_dir).filePath(QStringLiteral("smaller.pdf"));
            QCOMPARE(doc.compressDoc(QUrl::fromLocalFile(written), 0.5f), 0);
            QCOMPARE(OutsideTools::fileHash(path), before);
        }
    }
    QVERIFY(QFileInfo::exists(written));
    QString report;
    // The tool's report becomes the failure message, so a broken file explains itself in the test
    // log.
    QVERIFY2(OutsideTools::qpdfCheck(written, &report, password), qPrintable(report));
    const QString modDate = popplerModDate(written, password);
    QVERIFY2(isNow(modDate), qPrintable(modDate));

    const QJsonObject meta = metadata(written, password);
    const QJsonObject info = meta.value("info").toObject();
    QCOMPARE(info.value("Title").toString(), QStringLiteral("Quarterly report"));
    QCOMPARE(info.value("Author").toString(), QStringLiteral("A. Writer"));
    QCOMPARE(info.value("Producer").toString(), QStringLiteral("An old producer"));
    // CreationDate is compared in its raw PDF form. A save that rewrote the same moment in another
    // notation would fail here.
    QCOMPARE(info.value("CreationDate").toString(), QStringLiteral("D:20220101090000Z"));
    const QJsonObject xmp = meta.value("xmp").toObject();
    QCOMPARE(xmp.value("dc:title").toString(), QStringLiteral("Quarterly report"));
    QCOMPARE(xmp.value("xmp:CreateDate").toString(), QStringLiteral("2022-01-01T09:00:00Z"));
    // The two XMP dates are checked apart from ModDate, because they are stored in a separate
    // stream and could be missed while Info is updated.
    QVERIFY2(isNow(xmp.value("xmp:ModifyDate").toString()), qPrintable(xmp.value("xmp:ModifyDate").toString()));
    QVERIFY2(isNow(xmp.value("xmp:MetadataDate").toString()), qPrintable(xmp.value("xmp:MetadataDate").toString()));
}

// Covers the opposite start: no date to replace, so the save has to create the entry.
void TestSaveDates::aFileWithoutInfoGetsOne()
{
    const QString path = freshCopy(m_plain, QStringLiteral("plain.pdf"));
    // Makes sure that the date found at the end was not there from the beginning. The value is
    // undefined both when Info is missing and when it merely lacks ModDate.
    QVERIFY(metadata(path).value("info").toObject().value("ModDate").isUndefined());
    {
        KyDocument doc(baseContext(), nullptr);
        QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
        // Deleting a page stands for a save here, since it writes the file at once.
        doc.deletePage(0, 0);
    }
    QVERIFY(OutsideTools::qpdfCheck(path));
    QVERIFY2(isNow(popplerModDate(path)), qPrintable(popplerModDate(path)));
    // No XMP is made where the file had none.
    QVERIFY(metadata(path).value("xmp").toObject().isEmpty());
}

QUILLO_TEST_MAIN(TestSaveDates)
#include "tst_savedates.moc"
