#include "quillotest.h"

#include "configuredservice.h"
#include "ky_context.h"
#include "kyappsettings.h"
#include "kysigndata.h"
#include "fillform.h"
#include "kydocument.h"
#include "kyformmodel.h"
#include "notefixtures.h"
#include "kyfilestoragemanager.h"
#include "kymodal.h"
#include "outsidetools.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QImage>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QMessageBox>

using namespace OutsideTools;

namespace {
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class CompressDocTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void compressesIntoNewFile();
    void packsObjectsAsTightlyAsQpdf();
    void mendedFileAsTheEngineReadsIt();
    void notSmallerWritesNothing();
    void encryptedWithItsOpenPassword_data();
    void encryptedWithItsOpenPassword();
    void encryptedWithTheRememberedPassword();
    void copyHoldsPendingEdits();
    void fieldWaitingForSigningAsksFirst();
    void refusals_data();
    void refusals();
    void laterWritesBesideTheCaller();
    void laterIsGivenUpWithItsDocument();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

void CompressDocTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    initBaseContext();
    QVERIFY(baseContext());
    // A page with a full-colour picture of soft gradients and grain, like a photograph.
    QImage photo(400, 300, QImage::Format_RGB888);
    quint32 seed = 7;
    for (int y = 0; y < photo.height(); ++y) {
        for (int x = 0; x < photo.width(); ++x) {
            seed = seed * 1103515245u + 12345u;
            const int grain = int((seed >> 16) % 17) - 8;
            photo.setPixel(x, y, qRgb(qBound(0, x * 255 / 400 + grain, 255), qBound(0, y * 255 / 300 + grain, 255),
                                      qBound(0, 128 + grain * 2, 255)));
        }
    }
    QVERIFY(photo.save(path("photo.png")));
    QVERIFY(QuilloTest::run("mutool", { "convert", "-o", path("photo.pdf"), path("photo.png") }) == 0);
}

void CompressDocTest::compressesIntoNewFile()
{
    KyDocument doc(baseContext(), nullptr);
    doc.setFilePath(path("photo.pdf"));
    const QByteArray before = fileHash(path("photo.pdf"));

    QCOMPARE(doc.compressDoc(QUrl::fromLocalFile(path("photo-small.pdf")), 0.5f), 0);
    QString report;
    QVERIFY2(qpdfCheck(path("photo-small.pdf"), &report), qPrintable(report));
    QCOMPARE(fileHash(path("photo.pdf")), before);
    QVERIFY(QFileInfo(path("photo-small.pdf")).size() < QFileInfo(path("photo.pdf")).size());
    QVERIFY(psnr(renderPage(path("photo.pdf"), 1), renderPage(path("photo-small.pdf"), 1)) > 30);
    QByteArray images;
    QuilloTest::run("pdfimages", { "-list", path("photo-small.pdf") }, &images);
    QVERIFY2(images.contains(" rgb ") && images.contains(" jpeg "), images.constData());
    // Its picture changed: the copy is dated.
    QByteArray info;
    QuilloTest::run("pdfinfo", { path("photo-small.pdf") }, &info);
    QVERIFY2(info.contains("ModDate:"), info.constData());
}

// A document of text has no pictures to win on: its objects go into compressed
// object streams, so the copy is as small as qpdf's own packing of it and
// reads the same. Nothing it shows changed, so it keeps its dates.
void CompressDocTest::packsObjectsAsTightlyAsQpdf()
{
    QVERIFY(QuilloTest::makePdf(path("pages.pdf"), 60));
    QCOMPARE(QuilloTest::run("qpdf", { "--object-streams=generate", "--recompress-flate", "--compression-level=9",
                                       path("pages.pdf"), path("pages-qpdf.pdf") }),
             0);
    KyDocument doc(baseContext(), nullptr);
    doc.setFilePath(path("pages.pdf"));
    QCOMPARE(doc.compressDoc(QUrl::fromLocalFile(path("pages-small.pdf")), 0.5f), 0);

    QString report;
    QVERIFY2(qpdfCheck(path("pages-small.pdf"), &report), qPrintable(report));
    const qint64 packed = QFileInfo(path("pages-small.pdf")).size();
    const qint64 reference = QFileInfo(path("pages-qpdf.pdf")).size();
    QVERIFY2(packed <= reference, QByteArray::number(packed - reference).constData());
    QVERIFY(packed < QFileInfo(path("pages.pdf")).size());
    QVERIFY(readFile(path("pages-small.pdf")).contains("/ObjStm"));
    QCOMPARE(pageCount(path("pages-small.pdf")), 60);
    QCOMPARE(pageText(path("pages-small.pdf"), 60), QStringLiteral("Page 60"));
    QByteArray info;
    QuilloTest::run("pdfinfo", { path("pages-small.pdf") }, &info);
    QVERIFY2(!info.contains("ModDate:"), info.constData());
}

// A file whose cross-reference table is wrong is mended on opening; the copy
// is written as the engine mended it, the same pages the user sees.
void CompressDocTest::mendedFileAsTheEngineReadsIt()
{
    QCOMPARE(QuilloTest::run("qpdf", { "--stream-data=uncompress", path("photo.pdf"), path("mend.pdf") }), 0);
    QByteArray bytes = readFile(path("mend.pdf"));
    const int at = int(bytes.lastIndexOf("startxref"));
    QVERIFY(at > 0);
    bytes = bytes.left(at) + "startxref\n17\n%%EOF\n";
    QVERIFY(writeFile(path("mend-broken.pdf"), bytes));
    KyDocument doc(baseContext(), nullptr);
    doc.setFilePath(path("mend-broken.pdf"));
    QCOMPARE(doc.compressDoc(QUrl::fromLocalFile(path("mend-small.pdf")), 0.5f), 0);
    QString report;
    QVERIFY2(qpdfCheck(path("mend-small.pdf"), &report), qPrintable(report));
    QCOMPARE(pageCount(path("mend-small.pdf")), 1);
    QVERIFY(psnr(renderPage(path("photo.pdf"), 1), renderPage(path("mend-small.pdf"), 1)) > 30);
}

// A copy that would not be smaller is no compressed copy: nothing is written,
// a file already at the target stays, and the user is told why.
void CompressDocTest::notSmallerWritesNothing()
{
    // Text only, in compressed object streams: nothing for the compression to win.
    QVERIFY(QuilloTest::makePdf(path("text.pdf"), 8));
    QCOMPARE(QuilloTest::run("qpdf", { "--object-streams=generate", "--compress-streams=y", "--recompress-flate",
                                       "--compression-level=9", path("text.pdf"), path("dense.pdf") }),
             0);
    QVERIFY(writeFile(path("dense-small.pdf"), "earlier file"));
    KyDocument doc(baseContext(), nullptr);
    doc.setFilePath(path("dense.pdf"));
    QSignalSpy errors(&doc, &KyDocument::errorOccurred);
    QCOMPARE(doc.compressDoc(QUrl::fromLocalFile(path("dense-small.pdf")), 0.8f), 1);
    QCOMPARE(errors.count(), 1);
    QVERIFY(!errors.first().first().toString().isEmpty());
    QCOMPARE(readFile(path("dense-small.pdf")), QByteArray("earlier file"));
    QFile::remove(path("dense-small.pdf"));
    QCOMPARE(doc.compressDoc(QUrl::fromLocalFile(path("dense-small.pdf")), 0.8f), 1);
    QVERIFY(!QFile::exists(path("dense-small.pdf")));
    QCOMPARE(QDir(m_dir.path()).entryList({ QStringLiteral(".dense-small*") }, QDir::Hidden | QDir::Files),
             QStringList());
}

void CompressDocTest::encryptedWithItsOpenPassword_data()
{
    QTest::addColumn<bool>("edited");
    QTest::newRow("as the file holds it") << false;
    QTest::newRow("with a note not saved") << true;
}

void CompressDocTest::encryptedWithItsOpenPassword()
{
    QFETCH(bool, edited);
    // An AES-256 file opened with its password compresses with it; the source stays as it was.
    const QString source = path(edited ? "aes-noted.pdf" : "aes.pdf");
    const QString target = path(edited ? "aes-noted-small.pdf" : "aes-small.pdf");
    const QString plain = path(edited ? "aes-noted-plain.pdf" : "aes-plain.pdf");
    // Edits need the owner's rights: the edited file's owner password is the one given.
    QVERIFY(encryptPdf(path("photo.pdf"), source, "user", edited ? "user" : "owner"));
    const QByteArray before = fileHash(source);
    KyDocument doc(baseContext(), nullptr);
    QVERIFY(doc.openDocument(QUrl::fromLocalFile(source), QStringLiteral("user")) > 0);
    if (edited)
        NoteFixtures::addNote(doc, 0, QStringLiteral("secret note"));
    QFile::remove(target);
    QCOMPARE(doc.compressDoc(QUrl::fromLocalFile(target), 0.5f), 0);
    QCOMPARE(fileHash(source), before);
    QVERIFY(QFileInfo(target).size() < QFileInfo(source).size());
    QByteArray info;
    QuilloTest::run("pdfinfo", { "-upw", "user", target }, &info);
    QVERIFY2(info.contains("Pages:           1"), info.constData());
    // The protection stays: without a password the copy does not open.
    QCOMPARE(QuilloTest::run("qpdf", { "--requires-password", target }), 0);
    QCOMPARE(QuilloTest::run("qpdf", { "--password=user", "--decrypt", target, plain }), 0);
    // The picture is the same (the note's icon is drawn over it).
    if (!edited)
        QVERIFY(psnr(renderPage(path("photo.pdf"), 1), renderPage(plain, 1)) > 30);
    QCOMPARE(NoteFixtures::savedNoteTexts(target, QStringLiteral("user")),
             edited ? QStringList{ QStringLiteral("secret note") } : QStringList());
    QCOMPARE(doc.haveSignData(), edited);
}

// A file protected after the document was opened (or never opened here) needs
// the password the user last gave for it, kept with the file's record.
void CompressDocTest::encryptedWithTheRememberedPassword()
{
    QVERIFY(encryptPdf(path("photo.pdf"), path("remembered.pdf"), "kept-pw", "owner"));
    const QString url = QUrl::fromLocalFile(path("remembered.pdf")).toString();
    KyDocument doc(baseContext(), nullptr);
    doc.setFilePath(path("remembered.pdf"));
    QFile::remove(path("remembered-small.pdf"));
    // Nothing remembered yet: refused, nothing written.
    QCOMPARE(doc.compressDoc(QUrl::fromLocalFile(path("remembered-small.pdf")), 0.5f), -1);
    QVERIFY(!QFile::exists(path("remembered-small.pdf")));

    QVERIFY(KyFileStorageManager::instance()->saveFileRecord(url, "kept-pw", QString(), false, false, QString()));
    QCOMPARE(KyFileStorageManager::instance()->getFileOpenPwd(url), QStringLiteral("kept-pw"));
    QCOMPARE(doc.compressDoc(QUrl::fromLocalFile(path("remembered-small.pdf")), 0.5f), 0);
    QByteArray info;
    QuilloTest::run("pdfinfo", { "-upw", "kept-pw", path("remembered-small.pdf") }, &info);
    QVERIFY2(info.contains("Pages:           1"), info.constData());
    QCOMPARE(QuilloTest::run("qpdf", { "--requires-password", path("remembered-small.pdf") }), 0);
    KyFileStorageManager::instance()->deleteFileRecord({ url });
}

// The copy holds the user's pending edits, which are not saved: the file stays
// as it is. When the edits cannot be written into the copy, a copy without
// them would pass for one with them, so none is made.
void CompressDocTest::copyHoldsPendingEdits()
{
    QVERIFY(QFile::copy(path("photo.pdf"), path("edited.pdf")));
    QFile::setPermissions(path("edited.pdf"), QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray before = fileHash(path("edited.pdf"));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path("edited.pdf")), QString()), 1);
    KySignData *item = doc.createSignData();
    item->setSignType(KySignType::AnnotRectData);
    item->setPageNumber(0);
    item->setPageSize(doc.getPageSize(0));
    item->setRectInPDF(QRectF(10, 20, 100, 50));
    item->setThickness(2);
    item->setBorderColor(QStringLiteral("#FF0000"));
    item->setTmpAnnotNum(1);
    doc.insertSignData(0, item);
    QSignalSpy errors(&doc, &KyDocument::errorOccurred);
    {
        // A web service is configured and nobody is signed in: the save is refused.
        const ConfiguredService nobodySignedIn;
        QCOMPARE(doc.compressDoc(QUrl::fromLocalFile(path("edited-small.pdf")), 0.5f), -1);
    }
    QVERIFY(!QFile::exists(path("edited-small.pdf")));
    QCOMPARE(fileHash(path("edited.pdf")), before);
    QVERIFY(doc.haveSignData());
    QCOMPARE(errors.count(), 1);

    // Signed in, the copy carries the edit, which is still the document's own.
    QCOMPARE(doc.compressDoc(QUrl::fromLocalFile(path("edited-small.pdf")), 0.5f), 0);
    QCOMPARE(fileHash(path("edited.pdf")), before);
    QVERIFY(doc.haveSignData());
    QByteArray listed;
    QuilloTest::run("mutool", { "show", path("edited-small.pdf"), "pages/1/Annots" }, &listed);
    QVERIFY2(listed.contains("R"), listed.constData());
}

// A signature field given a picture is signed by the save alone: the copy
// cannot hold it signed without one, so the user is asked to save first; who
// declines gets no copy, and the file and the edit stay as they were.
void CompressDocTest::fieldWaitingForSigningAsksFirst()
{
    FillForm::Fields fields;
    QVERIFY(FillForm::make(path("to-sign.pdf"), &fields));
    const QByteArray before = fileHash(path("to-sign.pdf"));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path("to-sign.pdf")), QString()), 1);
    KyFormModel *field = nullptr;
    for (QObject *object : doc.getFormDataWithPage(0)) {
        auto *form = qobject_cast<KyFormModel *>(object);
        if (form && form->type() == KyFormModel::SignatureField)
            field = form;
    }
    QVERIFY(field);
    field->setImgPath(path("photo.png"));
    doc.updateEditFormData(field);
    QVERIFY(doc.haveSignData());

    QStringList boxes;
    KyModal::setResponder([&boxes](QDialog &dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(&dialog))
            boxes << box->text();
        return int(QMessageBox::Cancel);
    });
    QCOMPARE(doc.compressDoc(QUrl::fromLocalFile(path("to-sign-small.pdf")), 0.5f), -1);
    KyModal::setResponder({});
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().contains(QStringLiteral("先保存文档")), qPrintable(boxes.first()));
    QVERIFY(!QFile::exists(path("to-sign-small.pdf")));
    QCOMPARE(fileHash(path("to-sign.pdf")), before);
    QVERIFY(doc.haveSignData());
}

void CompressDocTest::refusals_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QUrl>("target");
    QTest::newRow("not a local file") << "photo.pdf" << QUrl("https://example.com/small.pdf");
    QTest::newRow("no target") << "photo.pdf" << QUrl();
    QTest::newRow("the document's own file") << "photo.pdf" << QUrl("own");
    QTest::newRow("source missing") << "gone.pdf" << QUrl("small.pdf");
    QTest::newRow("encrypted, password unknown") << "locked.pdf" << QUrl("small.pdf");
}

void CompressDocTest::refusals()
{
    QFETCH(QString, source);
    QFETCH(QUrl, target);
    QVERIFY(encryptPdf(path("photo.pdf"), path("locked.pdf"), "user", "owner"));
    if (target == QUrl("own"))
        target = QUrl::fromLocalFile(path(source));
    else if (target.isRelative() && !target.isEmpty())
        target = QUrl::fromLocalFile(path(target.toString()));
    QFile::remove(path("small.pdf"));
    const QByteArray before = fileHash(path(source));

    KyDocument doc(baseContext(), nullptr);
    doc.setFilePath(path(source));
    QCOMPARE(doc.compressDoc(target, 0.5f), -1);
    QCOMPARE(fileHash(path(source)), before);
    QVERIFY(!QFile::exists(path("small.pdf")));
}

// The window's way: the call returns while the copy is written; then
// compressFinished, and a box, shown from the application's own event loop,
// gives the sizes.
void CompressDocTest::laterWritesBesideTheCaller()
{
    QStringList boxes;
    KyModal::setResponder([&boxes](QDialog &dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(&dialog))
            boxes << box->text();
        return int(QMessageBox::Ok);
    });
    KyDocument doc(baseContext(), nullptr);
    doc.setFilePath(path("photo.pdf"));
    const QByteArray before = fileHash(path("photo.pdf"));
    QSignalSpy finished(&doc, &KyDocument::compressFinished);
    QVERIFY(doc.compressDocLater(QUrl::fromLocalFile(path("photo-later.pdf")), 0.5f));
    QVERIFY(doc.isCompressing());
    QVERIFY(boxes.isEmpty());
    // One at a time.
    QVERIFY(!doc.compressDocLater(QUrl::fromLocalFile(path("photo-later2.pdf")), 0.5f));
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.at(0).at(0).toInt(), 0);
    QVERIFY(!doc.isCompressing());
    QTRY_COMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().startsWith(QStringLiteral("压缩完成：")), qPrintable(boxes.first()));
    // The box may come after its tab has gone: it names the copy.
    QVERIFY2(boxes.first().endsWith(QStringLiteral("\n副本：photo-later.pdf")), qPrintable(boxes.first()));
    QString report;
    QVERIFY2(qpdfCheck(path("photo-later.pdf"), &report), qPrintable(report));
    QVERIFY(QFileInfo(path("photo-later.pdf")).size() < QFileInfo(path("photo.pdf")).size());
    QVERIFY(!QFile::exists(path("photo-later2.pdf")));
    QCOMPARE(fileHash(path("photo.pdf")), before);
    KyModal::setResponder({});
}

// A tab closed while its copy is written: the document goes at once, the copy
// stops, nothing is written (no target, no temporary file) and nothing is said.
void CompressDocTest::laterIsGivenUpWithItsDocument()
{
    QStringList boxes;
    KyModal::setResponder([&boxes](QDialog &dialog) {
        boxes << dialog.windowTitle();
        return int(QMessageBox::Ok);
    });
    QDir folder(path("given-up"));
    QVERIFY(folder.mkpath("."));
    // Sixty pages of pictures of their own: a while to write.
    QDir parts(path("parts"));
    QVERIFY(parts.mkpath("."));
    QStringList pages{QStringLiteral("--empty"), QStringLiteral("--pages")};
    for (int i = 0; i < 60; ++i) {
        const QString part = parts.filePath(QStringLiteral("%1.pdf").arg(i));
        QVERIFY(QFile::copy(path("photo.pdf"), part));
        pages << part;
    }
    pages << QStringLiteral("--") << folder.filePath("photos.pdf");
    QCOMPARE(QuilloTest::run(QStringLiteral("qpdf"), pages), 0);
    auto *doc = new KyDocument(baseContext(), nullptr);
    doc->setFilePath(folder.filePath("photos.pdf"));
    QVERIFY(doc->compressDocLater(QUrl::fromLocalFile(folder.filePath("small.pdf")), 0.5f));
    delete doc;
    QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
    QTest::qWait(100);
    QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("photos.pdf")});
    QVERIFY(boxes.isEmpty());
    KyModal::setResponder({});
}

QUILLO_TEST_MAIN(CompressDocTest)
#include "tst_compressdoc.moc"
