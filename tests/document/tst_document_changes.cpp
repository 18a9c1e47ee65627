/*
 * Tests the state a document keeps around edits: whether it has something to save, whether editing
 * is allowed, what it holds for a page, and its cache folders and small file helpers. Two PDFs
 * made once in a temporary folder serve the cases that need an opened file; the others use a
 * document without a context and put entries into it through KyDocumentTestAccess. Results are
 * read from return values, from captured log lines and from the modal boxes, which a responder
 * answers in place of a user. Log and responder are shared by the whole process, so cases clear
 * the log before the call they check, and the responder is dropped after each case.
 */
#include "quillotest.h"

#include "documentaccess.h"
#include "kydocument.h"
#include "kyheaderfootersetmodel.h"
#include "kymodal.h"
#include "logcapture.h"
#include "ky_context.h"
#include "pdffixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>

#include <sys/stat.h>

namespace {
// What the modal boxes of a test were asked, and how they were answered.
struct BoxLog
{
    // Counts input dialogs only. Message boxes go into the list below as title/text, so a test can
    // tell being asked from being told.
    int prompts = 0;
    QStringList messages;
};

// Replaces the user for the boxes that follow. The log is held by pointer and has to outlive the
// responder's use; cleanup() takes the responder off after each case.
void answerBoxes(BoxLog *log, const QString &typed, bool accept = true)
{
    KyModal::setResponder([log, typed, accept](QDialog &dialog) {
        if (auto *input = qobject_cast<QInputDialog *>(&dialog)) {
            ++log->prompts;
            // The text is set even when the dialog is then rejected, so a cancelled prompt still
            // carries a password that the document has to ignore.
            input->setTextValue(typed);
            return int(accept ? QDialog::Accepted : QDialog::Rejected);
        }
        if (auto *box = qobject_cast<QMessageBox *>(&dialog))
            log->messages << box->windowTitle() + QLatin1Char('/') + box->text();
        // Message boxes, and dialogs of other kinds, are answered with Ok. This value is a
        // QMessageBox button, not a QDialog result code.
        return int(QMessageBox::Ok);
    });
}
} // namespace

// Unsaved changes, the edit guard, per-page queries and the cache folder.
class TestDocumentChanges : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls these three by name: the first two once around the whole run, cleanup() after
    // each case and each data row.
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    // A slot ending in _data fills the table for the slot of the same name, which then runs once
    // per row.
    void unsavedChangesInOrder_data();
    void unsavedChangesInOrder();
    void loadedAnnotationsCountOnlyOnceChanged();
    void noEngineDocumentMeansNothingToSave();
    void editGuardAsksOnce();
    void editGuardWrongAndCancelled();
    void editGuardWithoutEditPassword();
    void signedDocumentRefusesEdits();
    void perPageQueries();
    void pageDeletionForgetsObjectsAndReplies();
    void generatedFiles_data();
    void generatedFiles();
    void headerFooterPresence();
    void cacheFolder();
    void cacheFolderUnavailable();
    void colourConversion_data();
    void colourConversion();
    void deletingFiles();

private:
    // Removes itself and the files in it when the test object goes.
    QTemporaryDir m_dir;
    QString m_plain;
    QString m_editOnly;
};

void TestDocumentChanges::initTestCase()
{
    // The context comes first, as the cases pass baseContext() to the documents they open. The
    // plain file has to exist before it can be encrypted into the second one.
    initBaseContext();
    m_plain = m_dir.filePath(QStringLiteral("plain.pdf"));
    QVERIFY(QuilloTest::makePdf(m_plain, 2));
    m_editOnly = m_dir.filePath(QStringLiteral("edit.pdf"));
    // The result opens for reading with no password typed, which openDocument reports as 2, and
    // asks for "E" before an edit. The plain file gives 1.
    QVERIFY(PdfFixtures::encrypt(m_plain, m_editOnly, QString(), QStringLiteral("E"), 256, true));
    LogCapture::install();
}

void TestDocumentChanges::cleanupTestCase()
{
    LogCapture::uninstall();
}

void TestDocumentChanges::cleanup()
{
    // Runs after a failed case too, since a failing QVERIFY returns early from the test. No
    // responder with a pointer to a dead BoxLog is left for the next case.
    KyModal::setResponder({});
}

// Each row gives the changes to make and the log line that names the reason. Where there are two,
// the reason belongs to the one that ranks higher: form goes before deleted pages, deleted pages
// before rotation, rotation before cropping, and cropping before added pages.
void TestDocumentChanges::unsavedChangesInOrder_data()
{
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QString>("reason");
    QTest::newRow("text box") << QStringList{"text", "rotation"} << "有非表单数据";
    QTest::newRow("crop box") << QStringList{"crop"} << "有非表单数据";
    // An edited annotation and a reply have separate reasons, and the reply's text is the
    // beginning of the annotation's. The test therefore looks for a whole log line, not for a
    // piece of the log text.
    QTest::newRow("edited annotation") << QStringList{"edited-annot", "form"} << "有注释数据-已编辑";
    QTest::newRow("new reply") << QStringList{"new-reply", "form"} << "有注释数据";
    QTest::newRow("edited reply") << QStringList{"edited-reply"} << "有注释数据";
    QTest::newRow("form") << QStringList{"form", "deleted"} << "有编辑过的表单数据";
    QTest::newRow("header replaced") << QStringList{"header", "deleted"} << "有页眉页脚数据";
    QTest::newRow("watermark") << QStringList{"watermark", "deleted"} << "有水印数据";
    QTest::newRow("deleted pages") << QStringList{"deleted", "rotation"} << "有删除页数据";
    QTest::newRow("rotation") << QStringList{"rotation", "cropped"} << "有旋转数据";
    QTest::newRow("cropped") << QStringList{"cropped", "added"} << "有裁剪数据";
    QTest::newRow("added") << QStringList{"added"} << "有空白页数据";
}

void TestDocumentChanges::unsavedChangesInOrder()
{
    QFETCH(QStringList, changes);
    QFETCH(QString, reason);
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(m_plain), QString()), 1);
    // A freshly opened file has nothing to save, so the later true comes from the changes made
    // below.
    QVERIFY(!doc.haveSignData());
    for (const QString &change : changes) {
        if (change == QLatin1String("text"))
            KyDocumentTestAccess::addSignData(doc, 0, KySignType::TextData);
        else if (change == QLatin1String("crop"))
            KyDocumentTestAccess::addSignData(doc, 1, KySignType::CropData);
        else if (change == QLatin1String("edited-annot"))
            KyDocumentTestAccess::addSignData(doc, 0, KySignType::AnnotRectData, 12, true);
        else if (change == QLatin1String("new-reply"))
            KyDocumentTestAccess::addReply(doc, 12, 0);
        else if (change == QLatin1String("edited-reply"))
            KyDocumentTestAccess::addReply(doc, 12, 40, true);
        else if (change == QLatin1String("form"))
            KyDocumentTestAccess::addEditedForm(doc);
        else if (change == QLatin1String("header"))
            KyDocumentTestAccess::setDeleteOriginHeader(doc, true);
        else if (change == QLatin1String("watermark"))
            doc.setHaveWaterMark(true);
        else if (change == QLatin1String("deleted"))
            KyDocumentTestAccess::setPagesDeleted(doc, true);
        else if (change == QLatin1String("rotation"))
            KyDocumentTestAccess::recordRotation(doc, 0, 90);
        else if (change == QLatin1String("cropped"))
            KyDocumentTestAccess::setPagesCropped(doc, true);
        else if (change == QLatin1String("added"))
            KyDocumentTestAccess::setPagesAdded(doc, true);
    }
    // Drops what opening and the first query logged, leaving the lines of the one call under test.
    LogCapture::clear();
    QVERIFY(doc.haveSignData());
    QVERIFY2(LogCapture::lines().contains(reason), qPrintable(LogCapture::text()));
}

// Entries that carry a number, here annotation 7 with its reply 8, count as already in the file. A
// reply numbered 0 counts as new at once, as the "new reply" row shows.
void TestDocumentChanges::loadedAnnotationsCountOnlyOnceChanged()
{
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(m_plain), QString()), 1);
    auto note = KyDocumentTestAccess::addSignData(doc, 0, KySignType::AnnotData, 7);
    KyDocumentTestAccess::addReply(doc, 7, 8);
    QVERIFY(!doc.haveSignData());
    // Changing the content through the setter is enough to mark the annotation as edited; no call
    // on the document is needed.
    note->setContent(QStringLiteral("changed"));
    QVERIFY(doc.haveSignData());
}

void TestDocumentChanges::noEngineDocumentMeansNothingToSave()
{
    KyDocument failed(baseContext(), nullptr);
    // A missing file gives -1 and leaves the document usable for queries, which answer as for one
    // that was never opened.
    QCOMPARE(failed.openDocument(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("none.pdf"))), QString()), -1);
    QVERIFY(!failed.haveSignData());
    KyDocument spare(nullptr, nullptr);
    QVERIFY(!spare.haveSignData());
}

// The accepted password is kept in the document, so the second check and editPermissiOnlyCheck()
// pass without another prompt and the count stays at 1.
void TestDocumentChanges::editGuardAsksOnce()
{
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(m_editOnly), QString()), 2);
    BoxLog boxes;
    answerBoxes(&boxes, QStringLiteral("E"));
    QVERIFY(doc.editPermissionCheck());
    QCOMPARE(boxes.prompts, 1);
    QCOMPARE(doc.editPassword(), QStringLiteral("E"));
    QVERIFY(doc.editPermissionCheck());
    QVERIFY(doc.editPermissiOnlyCheck());
    QCOMPARE(boxes.prompts, 1);
    QVERIFY(boxes.messages.isEmpty());
}

// A wrong password is asked for once, reported once and not kept. Because nothing is kept, the
// next check prompts again, which the second half relies on.
void TestDocumentChanges::editGuardWrongAndCancelled()
{
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(m_editOnly), QString()), 2);
    BoxLog boxes;
    answerBoxes(&boxes, QStringLiteral("wrong"));
    QVERIFY(!doc.editPermissionCheck());
    QCOMPARE(boxes.prompts, 1);
    QCOMPARE(boxes.messages, QStringList{QStringLiteral("错误/密码错误,无法编辑文件")});
    QVERIFY(doc.editPassword().isEmpty());

    BoxLog cancelled;
    // The right password is typed but the dialog is rejected: the check fails, and quietly, since
    // the user chose to stop.
    answerBoxes(&cancelled, QStringLiteral("E"), false);
    QVERIFY(!doc.editPermissionCheck());
    QCOMPARE(cancelled.prompts, 1);
    QVERIFY(cancelled.messages.isEmpty());
    QVERIFY(doc.editPassword().isEmpty());
    // The wrong attempt left the document readable.
    QCOMPARE(doc.getPageCount(), 2);
}

// Neither document may prompt. One that is not open fails the check with a log line, and one
// without an edit password passes; the count at the end covers both.
void TestDocumentChanges::editGuardWithoutEditPassword()
{
    BoxLog boxes;
    answerBoxes(&boxes, QString());
    KyDocument closed(baseContext(), nullptr);
    LogCapture::clear();
    QVERIFY(!closed.editPermissionCheck());
    QVERIFY(LogCapture::lines().contains(QStringLiteral("文件未打开,无法校验编辑权限")));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(m_plain), QString()), 1);
    QVERIFY(doc.editPermissionCheck());
    QCOMPARE(boxes.prompts, 0);
}

void TestDocumentChanges::signedDocumentRefusesEdits()
{
    BoxLog boxes;
    answerBoxes(&boxes, QString());
    KyDocument doc(nullptr, nullptr);
    // The sense is the reverse of editPermissionCheck(): true means the edit is refused and the
    // user has been told, false means it may go on.
    QVERIFY(!doc.realFileEditCheck());
    QVERIFY(boxes.messages.isEmpty());
    doc.setIsReal(true);
    QVERIFY(doc.realFileEditCheck());
    QCOMPARE(boxes.messages, QStringList{QStringLiteral("错误/此文档已签名, 无法进行编辑")});
}

// Pages count from 0 and objects come back in the order they were added. Form entries are kept
// apart: the edited form on page 0 does not show among that page's objects.
void TestDocumentChanges::perPageQueries()
{
    KyDocument doc(nullptr, nullptr);
    auto first = KyDocumentTestAccess::addSignData(doc, 1, KySignType::TextData);
    auto second = KyDocumentTestAccess::addSignData(doc, 1, KySignType::AnnotData, 5);
    KyDocumentTestAccess::addEditedForm(doc);
    QCOMPARE(doc.getSignDataWithPage(1), (QObjectList{first.data(), second.data()}));
    QVERIFY(doc.getSignDataWithPage(0).isEmpty());
    QCOMPARE(doc.getFormDataWithPage(0).size(), 1);
    QVERIFY(doc.getFormDataWithPage(1).isEmpty());

    auto kept = KyDocumentTestAccess::addReply(doc, 5, 9);
    auto dropped = KyDocumentTestAccess::addReply(doc, 5, 10);
    // A deleted reply is only marked and stays in the document. Mode 0 returns it with the rest,
    // mode 1 leaves it out.
    dropped->setHasDelete(true);
    QCOMPARE(doc.getRepliesSignDataWithAnnotNum(5, 0), (QObjectList{kept.data(), dropped.data()}));
    QCOMPARE(doc.getRepliesSignDataWithAnnotNum(5, 1), QObjectList{kept.data()});
    QVERIFY(doc.getRepliesSignDataWithAnnotNum(5, 2).isEmpty());
    QVERIFY(doc.getRepliesSignDataWithAnnotNum(6, 0).isEmpty());
}

void TestDocumentChanges::pageDeletionForgetsObjectsAndReplies()
{
    KyDocument doc(nullptr, nullptr);
    KyDocumentTestAccess::addSignData(doc, 2, KySignType::AnnotData, 11);
    KyDocumentTestAccess::addSignData(doc, 2, KySignType::AnnotRectData, 12);
    auto fresh = KyDocumentTestAccess::addSignData(doc, 2, KySignType::AnnotCircleData, 0);
    // An annotation not yet saved has number 0, so its replies hang on this temporary number
    // instead. The value does not fit in 32 bits, so the lookup has to keep all 64.
    fresh->setTmpAnnotNum(1700000000000LL);
    KyDocumentTestAccess::addSignData(doc, 2, KySignType::TextData);
    KyDocumentTestAccess::addSignData(doc, 3, KySignType::AnnotData, 13);
    KyDocumentTestAccess::addReply(doc, 11, 20);
    KyDocumentTestAccess::addReply(doc, 12, 21);
    KyDocumentTestAccess::addReply(doc, 1700000000000LL, 0);
    KyDocumentTestAccess::addReply(doc, 13, 22);

    // A page without objects is a harmless request: page 2 keeps its entries.
    doc.updateSignDataAfterPageDelete(5);
    QVERIFY(KyDocumentTestAccess::hasSignDataOn(doc, 2));
    // Forgets the page's objects and the replies to them, whether filed under a real or a
    // temporary number. Objects on page 3 stay under 3, so this call does not renumber the pages
    // that follow.
    doc.updateSignDataAfterPageDelete(2);
    QVERIFY(!KyDocumentTestAccess::hasSignDataOn(doc, 2));
    QVERIFY(!KyDocumentTestAccess::hasRepliesFor(doc, 11));
    QVERIFY(!KyDocumentTestAccess::hasRepliesFor(doc, 12));
    QVERIFY(!KyDocumentTestAccess::hasRepliesFor(doc, 1700000000000LL));
    QVERIFY(KyDocumentTestAccess::hasRepliesFor(doc, 13));
    QVERIFY(KyDocumentTestAccess::hasSignDataOn(doc, 3));
}

// Only the path decides, so none of these files has to exist. It needs the program's own cache
// folder, spelled in the same case, and one of the two temporary folders below it; deeper
// subfolders are allowed.
void TestDocumentChanges::generatedFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("generated");
    QTest::newRow("transfer") << "/home/u/.cache/Quillo/tempTransferFiles/abc123/a.pdf" << true;
    QTest::newRow("merge") << "/home/u/.cache/Quillo/tempMergeFiles/m.pdf" << true;
    QTest::newRow("other cache folder") << "/home/u/.cache/Quillo/reader/a.pdf" << false;
    QTest::newRow("other program") << "/home/u/.cache/Other/tempMergeFiles/m.pdf" << false;
    QTest::newRow("case matters") << "/home/u/.cache/quillo/tempMergeFiles/m.pdf" << false;
    QTest::newRow("user file") << "/home/u/Documents/a.pdf" << false;
}

void TestDocumentChanges::generatedFiles()
{
    QFETCH(QString, path);
    QFETCH(bool, generated);
    KyDocument doc(nullptr, nullptr);
    doc.setFilePath(path);
    QCOMPARE(doc.isFileCreatFromClipBoard(), generated);
    LogCapture::clear();
    // A generated file counts as unsaved by its path alone, even with no engine document and no
    // changes.
    QCOMPARE(doc.haveSignData(), generated);
    if (generated)
        QVERIFY(LogCapture::text().contains(QStringLiteral("filePath:")));
}

void TestDocumentChanges::headerFooterPresence()
{
    KyDocument doc(nullptr, nullptr);
    QVERIFY(!doc.haveHeaderFooter());
    QVERIFY(!doc.havePrviousHeaderFooter());
    // Asking for the model must not make a header or footer appear; only text in it does.
    doc.headerFooterSetModel();
    QVERIFY(!doc.haveHeaderFooter());
    doc.headerFooterSetModel()->setRightFooterText(QStringLiteral("Footer"));
    QVERIFY(doc.haveHeaderFooter());
    QVERIFY(doc.haveSignData());
    // The previous settings live in a model of their own, with a separate query.
    doc.previousHeaderFooterSetModel()->setCenterHeaderText(QStringLiteral("Head"));
    QVERIFY(doc.havePrviousHeaderFooter());
}

void TestDocumentChanges::cacheFolder()
{
    KyDocument doc(nullptr, nullptr);
    doc.setFilePath(QStringLiteral("/home/u/文档/a.pdf"));
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // The folder is named by the MD5 of the path's UTF-8 bytes in hex. The path has non-ASCII
    // characters, so another encoding would give another name.
    const QString name = QString::fromLatin1(
        QCryptographicHash::hash(QStringLiteral("/home/u/文档/a.pdf").toUtf8(), QCryptographicHash::Md5).toHex());
    const QString folder = doc.makeTempDir();
    QCOMPARE(folder, cache + QStringLiteral("/reader/") + name);
    QVERIFY(QFileInfo(folder).isDir());
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(folder).constData(), &info), 0);
    // The mask drops the file type bits. The folder has to be open to its owner alone, as it holds
    // content of the user's documents.
    QCOMPARE(int(info.st_mode & 0777), 0700);
    QCOMPARE(doc.makeTempDir(true), cache + QStringLiteral("/tmpFile/") + name);

    // Clearing removes the folder; a missing folder is made and removed quietly.
    QFile file(folder + QStringLiteral("/page.jpg"));
    // An empty file is enough to show that clearing also removes a folder that is not empty.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    LogCapture::clear();
    doc.clearImgCache();
    QVERIFY(!QFileInfo::exists(folder));
    doc.clearImgCache();
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(!LogCapture::text().contains(QStringLiteral("Failed to clear")));
}

// Puts a plain file where the "reader" folder belongs, so that no folder can be made below it. The
// document then has to return an empty path and log the failure.
void TestDocumentChanges::cacheFolderUnavailable()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // The locks of the folders made before are taken and let go on the pool's
    // threads, beside those folders.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
    QVERIFY(QDir(cache + QStringLiteral("/reader")).removeRecursively());
    QVERIFY(QDir().mkpath(cache));
    QFile blocker(cache + QStringLiteral("/reader"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    KyDocument doc(nullptr, nullptr);
    doc.setFilePath(QStringLiteral("/home/u/a.pdf"));
    LogCapture::clear();
    QVERIFY(doc.makeTempDir().isEmpty());
    QVERIFY(LogCapture::text().contains(QStringLiteral("创建唯一临时目录失败:")));
    doc.clearImgCache();
    // Clearing without a folder must leave the blocking file alone, and must not fall back to a
    // relative path and make "reader" in the current directory.
    QVERIFY(QFileInfo(blocker.fileName()).isFile());
    QVERIFY(!QFileInfo::exists(QDir::currentPath() + QStringLiteral("/reader")));
    // Frees the name again, so that later documents can make their folders.
    QVERIFY(blocker.remove());
}

// Takes "#" with six or eight hex digits, and the alpha argument replaces any alpha in the text:
// "#80FF0000" with 1.0 gives opaque red. Other forms give transparent without a warning; the right
// length with bad digits gives transparent and a warning.
void TestDocumentChanges::colourConversion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<float>("alpha");
    QTest::addColumn<QColor>("expected");
    QTest::addColumn<bool>("warns");
    QColor halfRed(255, 0, 0);
    halfRed.setAlphaF(0.5f);
    QTest::newRow("rgb") << "#FF0000" << 0.5f << halfRed << false;
    QTest::newRow("argb alpha replaced") << "#80FF0000" << 1.0f << QColor(255, 0, 0, 255) << false;
    QTest::newRow("word") << "red" << 1.0f << QColor(Qt::transparent) << false;
    QTest::newRow("short form") << "#F00" << 1.0f << QColor(Qt::transparent) << false;
    QTest::newRow("not hex") << "#GGGGGG" << 1.0f << QColor(Qt::transparent) << true;
}

void TestDocumentChanges::colourConversion()
{
    QFETCH(QString, text);
    QFETCH(float, alpha);
    QFETCH(QColor, expected);
    QFETCH(bool, warns);
    KyDocument doc(nullptr, nullptr);
    LogCapture::clear();
    const QColor color = doc.hexColorToRgba(text, alpha);
    // Compared as 8 bits per channel, since QColor itself stores finer values that may differ by
    // rounding.
    QCOMPARE(color.rgba(), expected.rgba());
    // Works both ways: rows that should be silent fail if a warning appears.
    QCOMPARE(LogCapture::text().contains(QStringLiteral("Failed to parse color:")), warns);
}

void TestDocumentChanges::deletingFiles()
{
    KyDocument doc(nullptr, nullptr);
    const QString path = m_dir.filePath(QStringLiteral("remove-me.jpg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    LogCapture::clear();
    doc.deleteFile(path);
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(LogCapture::text().contains(QStringLiteral("文件删除成功:")));
    // Without this the second call's lines would mix with those of the first. Deleting a file that
    // is already gone is only logged.
    LogCapture::clear();
    doc.deleteFile(path);
    QVERIFY(LogCapture::text().contains(QStringLiteral("文件不存在:")));
}

// The class is declared in this source file, so its moc code is included here, after the class is
// complete.
QUILLO_TEST_MAIN(TestDocumentChanges)
#include "tst_document_changes.moc"
