/*
 * Drives KyDocument against real PDF files and checks what it reports, what it remembers and what
 * it leaves on disk. Most tests derive a PDF from one unencrypted three-page file, often encrypted
 * through encrypted(), open it, try passwords or call clearPWD(), and then judge the result with
 * outside tools such as qpdf. The edit password reaches the document through a modal prompt, so
 * answerPrompt() has to install the reply before editPermissionCheck() is called. That reply and
 * the log capture are shared by the whole process: cleanup() resets the reply after every test,
 * while the log is cleared where a test is about to read it.
 */
#include "quillotest.h"

#include "documentaccess.h"
#include "enginetext.h"
#include "kydocument.h"
#include "kymodal.h"
#include "logcapture.h"
#include "ky_context.h"
#include "outsidetools.h"
#include "pdffixtures.h"
#include "rv_page_io.h"
#include "sharpness.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QInputDialog>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <mupdf/fitz.h>

#include <unistd.h>

namespace {
// Gives an empty array when the file cannot be opened. The tests that expect a refused write take
// the bytes before and after and compare them, which also catches a rewrite that would still be a
// valid PDF.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A partial write counts as a failure, so a test never goes on with a file shorter than it meant
// to build. The file is closed when the function returns, before the document opens it.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

void answerPrompt(const QString &text);

// Opens a file protected by the open password "O" and the edit password "E"
// with the first, then gives the second at the edit-permission prompt.
bool openWithBothPasswords(KyDocument &doc, const QString &path)
{
    // Result 2 means that the text matched the open password only. Any other result stops here,
    // since the edit prompt would then start from a different state: 4, for instance, would mean
    // that the edit password was already given.
    if (doc.openDocument(QUrl::fromLocalFile(path), QStringLiteral("O")) != 2)
        return false;
    answerPrompt(QStringLiteral("E"));
    return doc.editPermissionCheck();
}

// Answers the edit-password prompt with a text.
void answerPrompt(const QString &text)
{
    // The reply runs later, when the prompt appears, so the text is captured by value. It stays
    // installed for further prompts until another call or cleanup() replaces it. A dialog that is
    // not a text input is simply accepted, so that nothing waits for a user.
    KyModal::setResponder([text](QDialog &dialog) {
        auto *input = qobject_cast<QInputDialog *>(&dialog);
        if (!input)
            return int(QDialog::Accepted);
        input->setTextValue(text);
        return int(QDialog::Accepted);
    });
}
} // namespace

// Opening files, the open and edit passwords, clearing them and reloading.
class TestDocumentOpen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void decisionTable_data();
    void decisionTable();
    void notLocalMissingAndDamaged();
    void passwordsNeverLogged();
    void openingOverAnOpenDocument();
    void authOpenAndEdit();
    void wrongEditPasswordLeavesDocumentIntact();
    void clearOpenPassword();
    void clearNeedsTheKnownEditPassword();
    void clearBothProtections();
    void clearKeepsProtectionOtherwise();
    void clearRefusesTooLongPasswords();
    void passwordChecksKeepTheOpenDocument_data();
    void passwordChecksKeepTheOpenDocument();
    void clearAfterCheckingTheOpenPassword();
    void clearEditNeedsTheEditPassword_data();
    void clearEditNeedsTheEditPassword();
    void clearOpenKeepsThePermissions_data();
    void clearOpenKeepsThePermissions();
    void savesFlushTheFolderAfterTheRename();
    void failedClearLeavesFileUnchanged();
    void reopenKeepsOldDocumentOnFailure();
    void earlierStampsAreFound();
    void reopenAfterSaveAsLeavesReloadToTheMove();

private:
    // Makes an encrypted copy of the plain file in the shared folder and returns its path, or an
    // empty string on failure. The defaults give AES-256; 128 bits with aes false gives RC4.
    QString encrypted(const QString &name, const QString &user, const QString &owner, int bits = 256,
                      bool aes = true);

    QTemporaryDir m_dir;
    // The unencrypted three-page source of the other files. Tests that write work on a copy or an
    // encrypted version, because clearPWD() rewrites the file it has open and a change here would
    // reach every later test.
    QString m_plain;
};

// The plain file must exist before any test runs, since encrypted() reads it. Log capture starts
// last and stays on until cleanupTestCase().
void TestDocumentOpen::initTestCase()
{
    initBaseContext();
    QVERIFY(baseContext());
    m_plain = m_dir.filePath(QStringLiteral("plain.pdf"));
    QVERIFY(QuilloTest::makePdf(m_plain, 3));
    LogCapture::install();
}

void TestDocumentOpen::cleanupTestCase()
{
    LogCapture::uninstall();
}

// Runs after every test, failed ones included, so a password prepared for one test cannot answer a
// prompt in the next.
void TestDocumentOpen::cleanup()
{
    KyModal::setResponder({});
}

QString TestDocumentOpen::encrypted(const QString &name, const QString &user, const QString &owner, int bits,
                                    bool aes)
{
    const QString path = m_dir.filePath(name);
    // Names are reused, "table.pdf" by every encrypted row of the decision table, so the file of
    // an earlier call goes first. If encryption then fails, no old file with other passwords is
    // left to be opened by mistake.
    QFile::remove(path);
    if (!PdfFixtures::encrypt(m_plain, path, user, owner, bits, aes))
        return QString();
    return path;
}

// Lists which password was tried on which protection and what the document must then report. The
// result follows MuPDF's authentication values: 0 refused, 1 no password needed, 2 open password,
// 4 edit password, 6 both at once. Eight cases for three ciphers plus four single ones give 28
// rows.
void TestDocumentOpen::decisionTable_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("given");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("haveOpen");
    QTest::addColumn<QString>("openPwd");
    QTest::addColumn<bool>("haveEdit");
    QTest::addColumn<QString>("editPwd");

    struct Cipher
    {
        const char *name;
        int bits;
        bool aes;
    };
    const Cipher ciphers[] = {{"RC4-128", 128, false}, {"AES-128", 128, true}, {"AES-256", 256, true}};
    for (const Cipher &c : ciphers) {
        const QString n = QString::fromLatin1(c.name) + QLatin1Char(' ');
        // The cipher is read back from the row's tag (see decisionTable()).
        QTest::newRow(qPrintable(n + "edit only, empty")) << "" << "E" << "" << 2 << false << "" << true << "";
        // With no open password the file would open for an empty text, as the row above expects
        // with 2. A text that is given still has to match: "E" gives 4 and is remembered as the
        // edit password, while "x" in the next row is refused with 0.
        QTest::newRow(qPrintable(n + "edit only, right")) << "" << "E" << "E" << 4 << false << "" << true << "E";
        QTest::newRow(qPrintable(n + "edit only, wrong")) << "" << "E" << "x" << 0 << false << "" << true << "";
        // One text serving as both passwords gives 6, which is 2 and 4 together. The document then
        // reports an open password and no separate edit password, so haveEdit is false in this
        // row.
        QTest::newRow(qPrintable(n + "same for both")) << "O" << "O" << "O" << 6 << true << "O" << false << "";
        QTest::newRow(qPrintable(n + "both, open")) << "O" << "E" << "O" << 2 << true << "O" << true << "";
        // Opening with the edit password says nothing about the open password, so that one is
        // expected as neither present nor known. In the row above it is the other way round: the
        // open password is known, and the edit password is reported as present but its text is
        // empty.
        QTest::newRow(qPrintable(n + "both, edit")) << "O" << "E" << "E" << 4 << true << "" << true << "E";
        QTest::newRow(qPrintable(n + "both, empty")) << "O" << "E" << "" << 0 << false << "" << true << "";
        QTest::newRow(qPrintable(n + "both, wrong")) << "O" << "E" << "x" << 0 << false << "" << true << "";
    }
    // An empty owner password means that there is no edit protection to report, so haveEdit is
    // false. The next row shows that an empty attempt is refused there and does not count as a
    // match for the empty owner password.
    QTest::newRow("AES-256 open only, empty owner") << "O" << "" << "O" << 2 << true << "O" << false << "";
    QTest::newRow("AES-256 open only, empty attempt") << "O" << "" << "" << 0 << false << "" << false << "";
    // The dash stands for "do not encrypt". It cannot be an empty string, because an empty user
    // password is a real case above. Without encryption any given text is accepted and none is
    // remembered.
    QTest::newRow("unencrypted, empty") << "-" << "-" << "" << 1 << false << "" << false << "";
    QTest::newRow("unencrypted, any text") << "-" << "-" << "abc" << 1 << false << "" << false << "";
}

// Builds the file for one row, opens it once and compares all that the document reports about its
// passwords. Refused rows matter as much as accepted ones: they must leave no pages and no
// remembered text.
void TestDocumentOpen::decisionTable()
{
    QFETCH(QString, user);
    QFETCH(QString, owner);
    QFETCH(QString, given);
    QFETCH(int, result);
    QFETCH(bool, haveOpen);
    QFETCH(QString, openPwd);
    QFETCH(bool, haveEdit);
    QFETCH(QString, editPwd);

    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    QString path = m_plain;
    if (user != QLatin1String("-")) {
        // The tag carries the cipher: "RC4-128 both, open" gives 128 bits without AES, "AES-128
        // ..." 128 bits with AES, and "AES-256 ..." 256 bits with AES. A renamed row has to keep
        // this prefix, also the two that are added outside the loop.
        const int bits = tag.startsWith(QLatin1String("AES-256")) ? 256 : 128;
        const bool aes = !tag.startsWith(QLatin1String("RC4"));
        path = encrypted(QStringLiteral("table.pdf"), user, owner, bits, aes);
        QVERIFY(!path.isEmpty());
    }
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), given), result);
    QCOMPARE(doc.isOpened(), result > 0);
    QCOMPARE(doc.haveOpenPWD(), haveOpen);
    QCOMPARE(doc.openPassword(), openPwd);
    QCOMPARE(doc.haveEditPWD(), haveEdit);
    QCOMPARE(doc.editPassword(), editPwd);
    // Expected false in every row, protected files included, so this call does not tell whether a
    // file has passwords. haveOpenPWD() and haveEditPWD() do that.
    QVERIFY(!doc.isEncrypted());
    QCOMPARE(doc.getPageCount(), result > 0 ? 3 : 0);
    if (result > 0)
        QCOMPARE(doc.getPageSize(0), QSizeF(595, 842));
}

// Takes one document object through several kinds of failure. All return -1, but they differ in
// how they are reported: through the error signal, or for a missing file through the log alone.
void TestDocumentOpen::notLocalMissingAndDamaged()
{
    KyDocument doc(baseContext(), nullptr);
    QSignalSpy errors(&doc, &KyDocument::errorOccurred);
    QCOMPARE(doc.openDocument(QUrl(QStringLiteral("https://example.org/a.pdf")), QString()), -1);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("非本地文件"));

    LogCapture::clear();
    const QString missing = m_dir.filePath(QStringLiteral("missing.pdf"));
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(missing), QString()), -1);
    // The count is still 1 from the URL before: a missing file emits no error signal and only
    // writes a warning. Its path is taken over all the same, as the check of filePath() shows.
    QCOMPARE(errors.count(), 1);
    QVERIFY(LogCapture::text().contains(QStringLiteral("Failed to open file:")));
    QCOMPARE(doc.filePath(), missing);

    const QString damaged = m_dir.filePath(QStringLiteral("damaged.pdf"));
    QFile file(damaged);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("this is not a PDF at all");
    file.close();
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(damaged), QString()), -1);
    QCOMPARE(errors.count(), 2);
    QCOMPARE(errors.at(1).at(0).toString(), QStringLiteral("不是 PDF 文件"));
    QCOMPARE(doc.openRefusal(), QStringLiteral("不是 PDF 文件"));
    QVERIFY(!doc.isOpened());

    // Files whose pages cannot be read have nothing to show: an empty page tree,
    // and a file cut short before its page tree (whole, it opens with its page).
    const QString noPages = m_dir.filePath(QStringLiteral("nopages.pdf"));
    QVERIFY(OutsideTools::writeRawPdf(noPages, {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"}));
    // The line is 18 bytes long, so 2000 of them make 36000 bytes of drawing, placed ahead of the
    // page tree. Half of the file therefore ends before objects 3 and 4, and neither the page tree
    // nor the page is there to be found.
    const QByteArray drawing = QByteArray("0 0 m 100 100 l S\n").repeated(2000);
    const QByteArray whole = OutsideTools::rawPdf({"<< /Type /Catalog /Pages 3 0 R >>",
                                                   OutsideTools::pdfStream({}, drawing),
                                     "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
                                     "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 200 200] /Contents 2 0 R >>"});
    const QString complete = m_dir.filePath(QStringLiteral("complete.pdf"));
    QVERIFY(writeFile(complete, whole));
    // Opening the whole file first proves that it is valid, so the refusal of its first half comes
    // from the cut. It also leaves a document open, and the next refusal has to close it.
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(complete), QString()), 1);
    QCOMPARE(doc.getPageCount(), 1);
    const QString cut = m_dir.filePath(QStringLiteral("cut.pdf"));
    QVERIFY(writeFile(cut, whole.left(whole.size() / 2)));
    for (const QString &unreadable : {noPages, cut}) {
        errors.clear();
        QCOMPARE(doc.openDocument(QUrl::fromLocalFile(unreadable), QString()), -1);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("无法打开文档"));
        QVERIFY(!doc.isOpened());
    }

    // A plain path is accepted as well as a file URL.
    QCOMPARE(doc.openDocument(QUrl(m_plain), QString()), 1);
}

// Uses long, distinctive passwords, since a single letter such as "O" would turn up in ordinary
// log text. Both ways in are covered: the argument of openDocument() and the prompt.
void TestDocumentOpen::passwordsNeverLogged()
{
    const QString path = encrypted(QStringLiteral("logged.pdf"), QStringLiteral("OpenSecret7"),
                                   QStringLiteral("EditSecret9"));
    KyDocument doc(baseContext(), nullptr);
    LogCapture::clear();
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QStringLiteral("OpenSecret7")), 2);
    answerPrompt(QStringLiteral("EditSecret9"));
    QVERIFY(doc.editPermissionCheck());
    // Without this the two checks below would also pass if nothing had been logged at all, for
    // example because the capture was not running.
    QVERIFY(!LogCapture::lines().isEmpty());
    const QString all = LogCapture::text();
    QVERIFY(!all.contains(QStringLiteral("OpenSecret7")));
    QVERIFY(!all.contains(QStringLiteral("EditSecret9")));
}

// Reuses one document object, so that pages, sizes and passwords of the former file would show up
// if they were kept.
void TestDocumentOpen::openingOverAnOpenDocument()
{
    const QString twelve = m_dir.filePath(QStringLiteral("twelve.pdf"));
    QVERIFY(QuilloTest::makePdf(twelve, 12));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(m_plain), QString()), 1);
    QCOMPARE(doc.getPageCount(), 3);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(twelve), QString()), 1);
    QCOMPARE(doc.getPageCount(), 12);
    // Index 11 is the last of twelve pages and does not exist in the three-page file before it, so
    // a page list left over from that file would fail here.
    QCOMPARE(doc.getPageSize(11), QSizeF(595, 842));

    // A refused password leaves nothing of an unreadable document behind.
    const QString locked = encrypted(QStringLiteral("locked.pdf"), QStringLiteral("O"), QStringLiteral("E"));
    // The refusal must also drop the twelve-page document that was open until now. The right
    // password afterwards shows that the same object can still be used after a refusal.
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(locked), QStringLiteral("bad")), 0);
    QVERIFY(!doc.isOpened());
    QVERIFY(!doc.engineDocument());
    QCOMPARE(doc.getPageCount(), 0);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(locked), QStringLiteral("O")), 2);
    QCOMPARE(doc.getPageCount(), 3);
}

// Checks that the two auth calls only answer whether a text matches. They must not grant edit
// permission or store the password; that happens through editPermissionCheck() and its prompt.
void TestDocumentOpen::authOpenAndEdit()
{
    KyDocument closed(baseContext(), nullptr);
    // Without a document there is nothing to match against, so even the empty open password is
    // refused. It is accepted below for the file that has no open password.
    QVERIFY(!closed.authOpenPWD(QString()));
    QVERIFY(!closed.authEditPWD(QStringLiteral("E")));
    QVERIFY(!closed.editPermissiOnlyCheck());

    const QString editOnly = encrypted(QStringLiteral("editonly.pdf"), QString(), QStringLiteral("E"));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(editOnly), QString()), 2);
    QVERIFY(doc.authOpenPWD(QString()));
    QVERIFY(!doc.authOpenPWD(QStringLiteral("wrong")));
    QVERIFY(doc.authEditPWD(QStringLiteral("E")));
    QVERIFY(!doc.authEditPWD(QStringLiteral("wrong")));
    QVERIFY(!doc.authEditPWD(QString()));
    // The right edit password was confirmed three lines above, yet permission is still missing and
    // no text is remembered. Code that needs to edit cannot rely on authEditPWD() alone.
    QVERIFY(!doc.editPermissiOnlyCheck());
    QVERIFY(doc.editPassword().isEmpty());

    const QString both = encrypted(QStringLiteral("both.pdf"), QStringLiteral("O"), QStringLiteral("E"));
    KyDocument protectedDoc(baseContext(), nullptr);
    QCOMPARE(protectedDoc.openDocument(QUrl::fromLocalFile(both), QStringLiteral("O")), 2);
    QVERIFY(protectedDoc.authOpenPWD(QStringLiteral("O")));
    QVERIFY(!protectedDoc.authOpenPWD(QString()));
    // The edit password would open this file, but authOpenPWD() asks for the open password itself
    // and refuses it. authEditPWD() refuses the open password in the same strict way.
    QVERIFY(!protectedDoc.authOpenPWD(QStringLiteral("E")));
    QVERIFY(protectedDoc.authEditPWD(QStringLiteral("E")));
    QVERIFY(!protectedDoc.authEditPWD(QStringLiteral("O")));
}

// A password attempt must not disturb the key that decrypts the open document. The first and last
// pages are read only after three wrong attempts, so a damaged key would show as unreadable text.
void TestDocumentOpen::wrongEditPasswordLeavesDocumentIntact()
{
    const QString path = encrypted(QStringLiteral("regression.pdf"), QString(), QStringLiteral("E"), 128, false);
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 2);
    QVERIFY(!doc.authEditPWD(QStringLiteral("wrong")));
    answerPrompt(QStringLiteral("also wrong"));
    QVERIFY(!doc.editPermissionCheck());
    QVERIFY(!doc.authOpenPWD(QStringLiteral("wrong too")));
    QVERIFY(EngineText::page(doc, 0).contains(QStringLiteral("Page 1")));
    QVERIFY(EngineText::page(doc, 2).contains(QStringLiteral("Page 3")));

    // Writing with the document's own keys gives a readable, sound file.
    QVERIFY(doc.clearPWD(0));
    QVERIFY(PdfFixtures::pageText(path, 1).contains(QStringLiteral("Page 1")));
    QCOMPARE(QuilloTest::run(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}), 0);
    QCOMPARE(doc.getPageCount(), 3);
}

// Covers the case where one text is both passwords. The edit side is then not separate, so type 1
// lifts the protection without first asking for an edit password.
void TestDocumentOpen::clearOpenPassword()
{
    const QString path = encrypted(QStringLiteral("clear-open.pdf"), QStringLiteral("O"), QStringLiteral("O"));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QStringLiteral("O")), 6);
    // Makes sure that the file really is locked beforehand; otherwise the same check after
    // clearPWD(1) would prove nothing.
    QVERIFY(!PdfFixtures::opensWithoutPassword(path));
    QSignalSpy saved(&doc, &KyDocument::saveChanged);
    QVERIFY(doc.clearPWD(1));
    QVERIFY(saved.count() >= 1);
    QVERIFY(PdfFixtures::opensWithoutPassword(path));
    QVERIFY(!doc.haveOpenPWD());
    QVERIFY(doc.openPassword().isEmpty());
    QCOMPARE(doc.getPageCount(), 3);
    QVERIFY(PdfFixtures::pageText(path, 2).contains(QStringLiteral("Page 2")));
    QCOMPARE(QuilloTest::run(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}), 0);
}

// Lifting one protection writes the file anew with the other one, and that takes the other
// password as text. When it is not known the call must fail and leave the file byte for byte as it
// was.
void TestDocumentOpen::clearNeedsTheKnownEditPassword()
{
    const QString path = encrypted(QStringLiteral("clear-needs.pdf"), QStringLiteral("O"), QStringLiteral("E"));
    const QByteArray before = readAll(path);
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QStringLiteral("O")), 2);
    QSignalSpy errors(&doc, &KyDocument::errorOccurred);
    // The edit password would be written back, but it is not known.
    QVERIFY(!doc.clearPWD(1));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(readAll(path), before);
    QVERIFY(doc.haveOpenPWD());

    // Opened with the edit password, the open password is unknown instead.
    KyDocument byEdit(baseContext(), nullptr);
    // Result 4 means that only the edit password is known. Type 2 would have to keep the open
    // password, which this document never learned, so the call is refused although the user has
    // full rights.
    QCOMPARE(byEdit.openDocument(QUrl::fromLocalFile(path), QStringLiteral("E")), 4);
    QVERIFY(!byEdit.clearPWD(2));
    QCOMPARE(readAll(path), before);
}

// Lifts the two protections one after the other on the same object. No prompt is answered in
// between, so the edit password has to stay known through the first rewrite for the second call to
// succeed.
void TestDocumentOpen::clearBothProtections()
{
    const QString path = encrypted(QStringLiteral("clear-both.pdf"), QStringLiteral("O"), QStringLiteral("E"));
    KyDocument doc(baseContext(), nullptr);
    QVERIFY(openWithBothPasswords(doc, path));

    // Without the open password the edit password stays, as the owner password.
    QVERIFY(doc.clearPWD(1));
    QVERIFY(PdfFixtures::opensWithoutPassword(path));
    QByteArray out;
    // qpdf says which role the given password plays. This separates a kept owner password from a
    // file that merely opens because its open password is gone.
    QuilloTest::run(QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"), QStringLiteral("--password=E"), path},
                    &out);
    QVERIFY(out.contains("Supplied password is owner password"));
    QVERIFY(doc.haveEditPWD());

    QVERIFY(doc.clearPWD(2));
    out.clear();
    QuilloTest::run(QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"), path}, &out);
    QVERIFY(out.contains("File is not encrypted"));
    QVERIFY(!doc.haveEditPWD() && !doc.haveOpenPWD());
    QCOMPARE(doc.getPageCount(), 3);
}

// The counterpart of clearBothProtections(): the edit protection goes first while the open
// password has to survive.
void TestDocumentOpen::clearKeepsProtectionOtherwise()
{
    const QString path = encrypted(QStringLiteral("clear-edit.pdf"), QStringLiteral("O"), QStringLiteral("E"));
    KyDocument doc(baseContext(), nullptr);
    QVERIFY(openWithBothPasswords(doc, path));
    QVERIFY(doc.clearPWD(2));
    // The open password stays, with every permission granted.
    QVERIFY(!PdfFixtures::opensWithoutPassword(path));
    QVERIFY(PdfFixtures::pageText(path, 1, QStringLiteral("O")).contains(QStringLiteral("Page 1")));
    QByteArray out;
    QuilloTest::run(QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"), QStringLiteral("--password=O"), path},
                    &out);
    // Revision 6 of the PDF security handler is the AES-256 one, so the rewrite has kept the
    // strong cipher and not fallen back to an older one.
    QVERIFY(out.contains("R = 6"));
    QVERIFY(out.contains("modify anything: allowed"));

    // Any other type rewrites the file with its protection unchanged.
    QVERIFY(doc.clearPWD(3));
    QVERIFY(!PdfFixtures::opensWithoutPassword(path));
    QCOMPARE(doc.getPageCount(), 3);
}

// Crosses three ways to check a password with a right, a wrong and an empty text, nine rows in
// all. The file has both passwords, so the empty text is wrong for each method.
void TestDocumentOpen::passwordChecksKeepTheOpenDocument_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("given");
    QTest::addColumn<bool>("accepted");
    const struct {
        const char *method;
        const char *right;
    } methods[] = {{"authOpenPWD", "O"}, {"authEditPWD", "E"}, {"editPermissionCheck", "E"}};
    for (const auto &m : methods) {
        QTest::addRow("%s, right", m.method) << m.method << m.right << true;
        QTest::addRow("%s, wrong", m.method) << m.method << "wrong" << false;
        QTest::addRow("%s, empty", m.method) << m.method << "" << false;
    }
}

// Whatever password is checked on an open AES-256 document, its pages still
// render with their text and what it writes stays readable.
void TestDocumentOpen::passwordChecksKeepTheOpenDocument()
{
    QFETCH(QString, method);
    QFETCH(QString, given);
    QFETCH(bool, accepted);
    const QString path = encrypted(QStringLiteral("keys.pdf"), QStringLiteral("O"), QStringLiteral("E"));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QStringLiteral("O")), 2);

    bool result = false;
    if (method == QLatin1String("authOpenPWD")) {
        result = doc.authOpenPWD(given);
    } else if (method == QLatin1String("authEditPWD")) {
        result = doc.authEditPWD(given);
    } else {
        answerPrompt(given);
        result = doc.editPermissionCheck();
    }
    QCOMPARE(result, accepted);
    // Reads as: if permission is held, the password was accepted. The reverse is not required,
    // because authEditPWD() accepts "E" and still grants nothing.
    QVERIFY(!doc.editPermissiOnlyCheck() || accepted);

    QVERIFY(EngineText::page(doc, 0).contains(QStringLiteral("Page 1")));
    QVERIFY(EngineText::page(doc, 2).contains(QStringLiteral("Page 3")));
    // Page index 1 has not been read yet in this test, so its content is decrypted after the
    // password check. A wrong key would give a blank page; any dark pixel shows that the text was
    // drawn.
    QVERIFY(Sharpness::darkPixels(doc.renderPageToImage(1, 1.0, false, 306, 396, 0, 0, 612, 792)) > 0);
    QVERIFY(doc.clearPWD(0));
    QVERIFY(PdfFixtures::pageText(path, 2, QStringLiteral("O")).contains(QStringLiteral("Page 2")));
    QCOMPARE(QuilloTest::run(QStringLiteral("qpdf"), {QStringLiteral("--check"), QStringLiteral("--password=O"), path}),
             0);
}

// The password window checks the open password right before it clears it.
void TestDocumentOpen::clearAfterCheckingTheOpenPassword()
{
    const QString path = encrypted(QStringLiteral("check-clear.pdf"), QStringLiteral("O"), QStringLiteral("E"));
    KyDocument doc(baseContext(), nullptr);
    QVERIFY(openWithBothPasswords(doc, path));
    // One refused and one accepted check come between the prompt and the clearing. Neither may
    // lose the edit password given at the prompt, which clearPWD(1) needs to write back.
    QVERIFY(!doc.authOpenPWD(QString()));
    QVERIFY(doc.authOpenPWD(QStringLiteral("O")));
    QVERIFY(doc.clearPWD(1));
    QVERIFY(PdfFixtures::opensWithoutPassword(path));
    QVERIFY(PdfFixtures::pageText(path, 3).contains(QStringLiteral("Page 3")));
    QCOMPARE(QuilloTest::run(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}), 0);
    QVERIFY(Sharpness::darkPixels(doc.renderPageToImage(0, 1.0, false, 306, 396, 0, 0, 612, 792)) > 0);
}

// Both files open with result 2, so the edit password is unknown at first. They differ in what is
// left after clearing: no protection at all, or the open password alone.
void TestDocumentOpen::clearEditNeedsTheEditPassword_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("opened");
    QTest::newRow("edit password only") << QString() << QString();
    QTest::newRow("open password too") << QStringLiteral("O") << QStringLiteral("O");
}

// Lifting the edit protection takes the edit password: a wrong one tried
// before does not do.
void TestDocumentOpen::clearEditNeedsTheEditPassword()
{
    QFETCH(QString, user);
    QFETCH(QString, opened);
    const QString path = encrypted(QStringLiteral("edit-guard.pdf"), user, QStringLiteral("E"));
    const QByteArray before = readAll(path);
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), opened), 2);
    QVERIFY(!doc.authEditPWD(QStringLiteral("wrong")));
    answerPrompt(QStringLiteral("also wrong"));
    QVERIFY(!doc.editPermissionCheck());
    QSignalSpy errors(&doc, &KyDocument::errorOccurred);
    // Two wrong attempts came before, one through each way of checking. Neither text may be taken
    // as the edit password, so the call fails with one error and the file stays as it was.
    QVERIFY(!doc.clearPWD(2));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(readAll(path), before);
    QVERIFY(doc.haveEditPWD());

    answerPrompt(QStringLiteral("E"));
    QVERIFY(doc.editPermissionCheck());
    QVERIFY(doc.clearPWD(2));
    QByteArray out;
    QuilloTest::run(QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"), QStringLiteral("--password=") + user,
                                            path}, &out);
    // Either line can be right, depending on the row: with an open password the file stays
    // encrypted but allows every change, without one it is no longer encrypted.
    QVERIFY2(out.contains("modify anything: allowed") || out.contains("File is not encrypted"), out.constData());
}

// The second row takes away copying and printing but leaves annotations allowed. The rewrite thus
// has to carry over the exact set of permissions; granting or denying everything would fail one of
// the expected lines.
void TestDocumentOpen::clearOpenKeepsThePermissions_data()
{
    QTest::addColumn<QStringList>("restrictions");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("everything allowed")
        << QStringList()
        << QStringList{QStringLiteral("print high resolution: allowed"), QStringLiteral("extract for any purpose: allowed"),
                       QStringLiteral("modify annotations: allowed"), QStringLiteral("modify forms: allowed")};
    QTest::newRow("no copying, no printing")
        << QStringList{QStringLiteral("--extract=n"), QStringLiteral("--print=none")}
        << QStringList{QStringLiteral("print high resolution: not allowed"),
                       QStringLiteral("extract for any purpose: not allowed"),
                       QStringLiteral("modify annotations: allowed")};
}

// Removing the open password keeps the edit password and what it allows.
void TestDocumentOpen::clearOpenKeepsThePermissions()
{
    QFETCH(QStringList, restrictions);
    QFETCH(QStringList, expected);
    const QString path = m_dir.filePath(QStringLiteral("permissions.pdf"));
    QFile::remove(path);
    // Calls qpdf directly because encrypted() takes no restrictions. They belong between the key
    // length and the "--" that ends the encryption options; after that come the source and the
    // target.
    const QStringList args = QStringList{QStringLiteral("--encrypt"), QStringLiteral("O"), QStringLiteral("E"),
                                         QStringLiteral("256")}
                             + restrictions + QStringList{QStringLiteral("--"), m_plain, path};
    QCOMPARE(QuilloTest::run(QStringLiteral("qpdf"), args), 0);
    KyDocument doc(baseContext(), nullptr);
    QVERIFY(openWithBothPasswords(doc, path));
    QVERIFY(doc.clearPWD(1));
    QVERIFY(PdfFixtures::opensWithoutPassword(path));
    QByteArray out;
    QuilloTest::run(QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"), path}, &out);
    for (const QString &line : expected)
        QVERIFY2(out.contains(line.toUtf8()), out.constData());
}

// A rename is durable only once its folder is flushed: both ways a document
// is written (the document's own and the engine layer's) flush the folder
// after renaming, as strace sees the process do it.
void TestDocumentOpen::savesFlushTheFolderAfterTheRename()
{
    const QString folder = m_dir.filePath(QStringLiteral("durable"));
    const QString byDocument = folder + QStringLiteral("/by-document.pdf");
    const QString byEngine = folder + QStringLiteral("/by-engine.pdf");
    // This function runs twice: first normally, then inside the process it starts under strace
    // with this variable set. The traced run ends at the return below, so it does not start a
    // tracer of its own.
    if (qEnvironmentVariableIsSet("QUILLO_SAVE_UNDER_STRACE")) {
        // The traced run: two saves and nothing else.
        const QString given = qEnvironmentVariable("QUILLO_SAVE_UNDER_STRACE");
        KyDocument doc(baseContext(), nullptr);
        QCOMPARE(doc.openDocument(QUrl::fromLocalFile(given + QStringLiteral("/by-document.pdf")), QString()), 1);
        QVERIFY(doc.clearPWD(0));
        pdf_document *pdf = nullptr;
        const QByteArray source = QFile::encodeName(given + QStringLiteral("/by-engine.pdf"));
        QCOMPARE(rv_open_pdf_file(baseContext(), source.constData(), nullptr, &pdf), 0);
        QCOMPARE(rv_save_document_atomic(baseContext(), pdf, source.constData(), &pdf_default_write_options), 0);
        pdf_drop_document(baseContext(), pdf);
        return;
    }
    if (QuilloTest::run(QStringLiteral("strace"), {QStringLiteral("-V")}) != 0)
        QSKIP("strace is not installed");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::copy(m_plain, byDocument));
    QVERIFY(QFile::copy(m_plain, byEngine));
    const QString log = m_dir.filePath(QStringLiteral("strace.log"));
    QProcess traced;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUILLO_SAVE_UNDER_STRACE"), folder);
    // The leak checker of a sanitizer build does not run under a tracer.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    traced.setProcessEnvironment(env);
    // Runs this same program with only this test named, following its threads. Just renames, opens
    // and flushes are logged, which is enough to see their order.
    traced.start(QStringLiteral("strace"), {QStringLiteral("-f"), QStringLiteral("-e"),
                                            QStringLiteral("trace=rename,renameat,renameat2,openat,fsync,fdatasync"),
                                            QStringLiteral("-o"), log, QCoreApplication::applicationFilePath(),
                                            QStringLiteral("savesFlushTheFolderAfterTheRename")});
    QVERIFY(traced.waitForFinished(60000));
    QVERIFY2(traced.exitCode() == 0, traced.readAllStandardOutput().constData());

    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // Matches a successful open of the folder itself, such as openat(AT_FDCWD, "/x/durable",
    // O_RDONLY|O_DIRECTORY) = 7, and captures the 7. The quote right after the name leaves out
    // files inside the folder, and a failed open returns -1, which \d+ does not match. The path is
    // escaped because it may contain characters that have a meaning in a pattern.
    const QRegularExpression openedFolder(QStringLiteral("openat\\(.*\"%1\", [^)]*O_DIRECTORY.*\\) = (\\d+)")
                                              .arg(QRegularExpression::escape(folder)));
    for (const QString &target : {byDocument, byEngine}) {
        int renamed = -1;
        for (int i = 0; i < lines.size() && renamed < 0; ++i)
            if (lines.at(i).contains(QStringLiteral("rename")) && lines.at(i).contains(QLatin1Char('"') + target + QLatin1Char('"')))
                renamed = i;
        QVERIFY2(renamed >= 0, qPrintable(target));
        bool flushed = false;
        // Starts after the rename, since a flush before it would not cover the new name. For an
        // open that returned 7, a later fsync(7) is looked for; if there is none, the next open of
        // the folder is tried.
        for (int i = renamed + 1; i < lines.size() && !flushed; ++i) {
            const QRegularExpressionMatch opened = openedFolder.match(lines.at(i));
            if (!opened.hasMatch())
                continue;
            const QString fsync = QStringLiteral("fsync(%1)").arg(opened.captured(1));
            for (int j = i + 1; j < lines.size() && !flushed; ++j)
                flushed = lines.at(j).contains(fsync);
        }
        QVERIFY2(flushed, qPrintable(QStringLiteral("no flush of the folder after renaming ") + target));
    }
}

// Checks that a password too long to be written in full is refused before anything is written,
// even though the document accepted it when opening.
void TestDocumentOpen::clearRefusesTooLongPasswords()
{
    // Before revision 5 only the first 32 bytes of a password count, so a long
    // text proves the edit password and the document then knows it in full.
    const QString longEdit = QString(200, QLatin1Char('e'));
    // The file is locked with 40 letters and opened with 200. RC4 with 128 bits looks only at the
    // first 32 bytes, which are the same, so the long text gives 4 and is remembered with all its
    // 200 letters.
    const QString path = encrypted(QStringLiteral("long.pdf"), QStringLiteral("O"), longEdit.left(40), 128, false);
    const QByteArray before = readAll(path);
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), longEdit), 4);
    QCOMPARE(doc.editPassword(), longEdit);
    QSignalSpy errors(&doc, &KyDocument::errorOccurred);
    // Cut to 127 bytes it would become another password: refused instead.
    QVERIFY(!doc.clearPWD(1));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(readAll(path), before);
}

// Makes the write fail in two ways, with a read-only folder and with a folder that no longer
// exists. After both the file has its old bytes and the document still knows its password, so the
// user can try again.
void TestDocumentOpen::failedClearLeavesFileUnchanged()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("ro.pdf"));
    QVERIFY(QFile::copy(encrypted(QStringLiteral("ro-src.pdf"), QStringLiteral("O"), QStringLiteral("O")), path));
    const QByteArray before = readAll(path);
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QStringLiteral("O")), 6);
    QSignalSpy errors(&doc, &KyDocument::errorOccurred);

    // Root may write into a read-only folder, so for root this part would not fail as intended and
    // is left out.
    if (::geteuid() != 0) {
        // A read-only folder: no temporary file, no change.
        QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
        QVERIFY(!doc.clearPWD(1));
        // Write permission has to come back before the file can be moved out and the folder
        // removed further down.
        QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QCOMPARE(readAll(path), before);
        // Hidden files are counted too, so a temporary file left by the failed save would make it
        // two entries.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
        QVERIFY(doc.haveOpenPWD());
    }

    // The folder is gone (the file was moved away while open): nothing is written.
    const QString moved = m_dir.filePath(QStringLiteral("moved.pdf"));
    QVERIFY(QFile::rename(path, moved));
    QVERIFY(folder.remove());
    QVERIFY(!doc.clearPWD(1));
    // At least one and not an exact count, because the read-only part above adds an error of its
    // own unless it was left out for root.
    QVERIFY(errors.count() >= 1);
    QCOMPARE(readAll(moved), before);
    QVERIFY(doc.haveOpenPWD());
    QCOMPARE(doc.openPassword(), QStringLiteral("O"));
}

// Reloading must put the new document in place only once it has been read. When that fails the old
// one stays usable, whether the file is damaged or gone.
void TestDocumentOpen::reopenKeepsOldDocumentOnFailure()
{
    const QString path = m_dir.filePath(QStringLiteral("reopen.pdf"));
    QVERIFY(QFile::copy(m_plain, path));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    fz_document *engine = doc.engineDocument();

    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("garbage, not a PDF");
    file.close();
    QSignalSpy errors(&doc, &KyDocument::errorOccurred);
    QSignalSpy saved(&doc, &KyDocument::saveChanged);
    doc.reopenDocument();
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("无法打开文档"));
    QCOMPARE(saved.count(), 0);
    // The same pointer shows that the old engine document was never swapped; the page count alone
    // would also match a fresh load of a three-page file.
    QCOMPARE(doc.engineDocument(), engine);
    QCOMPARE(doc.getPageCount(), 3);

    // A missing file leaves it loaded as well, with a warning only.
    QVERIFY(QFile::remove(path));
    LogCapture::clear();
    doc.reopenDocument();
    // Still the one error from the damaged file. As with openDocument(), a missing file is only
    // logged.
    QCOMPARE(errors.count(), 1);
    QVERIFY(LogCapture::text().contains(QStringLiteral("Failed to open file:")));
    QCOMPARE(doc.getPageCount(), 3);
}

// Watermarks and headers that a file already carries are recognised by the artifact marks in its
// page content. The files are built with these marks by mutool, so the document has to find stamps
// that it did not place itself in this run.
void TestDocumentOpen::earlierStampsAreFound()
{
    QTemporaryDir work;
    // One page per content.
    auto make = [&](const QString &name, const QList<QByteArray> &contents) {
        QStringList arguments = {QStringLiteral("create"), QStringLiteral("-o"),
                                 work.filePath(name + QStringLiteral(".pdf"))};
        for (qsizetype i = 0; i < contents.size(); ++i) {
            const QString page = work.filePath(name + QString::number(i) + QStringLiteral(".txt"));
            QFile file(page);
            file.open(QIODevice::WriteOnly);
            file.write("%%MediaBox 0 0 300 300\n%%Font Helv Helvetica\n" + contents.at(i));
            arguments << page;
        }
        QuilloTest::run(QStringLiteral("mutool"), arguments);
        return arguments.at(2);
    };
    const QByteArray waterContent =
        "/Artifact <</Type /Pagination /Subtype /Watermark>> BDC BT /Helv 30 Tf 50 150 Td (DRAFT) Tj ET EMC\n";
    const QByteArray headerContent =
        "/Artifact <</Type /Pagination /Subtype /Header>> BDC BT /Helv 10 Tf 20 280 Td (Head) Tj ET EMC\n";
    const QString watermarked = make(QStringLiteral("water"), {waterContent});
    const QString headed = make(QStringLiteral("header"), {headerContent});

    // Both kinds, on one page and on two pages (the pass goes on after the first find).
    for (const QString &both : {make(QStringLiteral("both"), {waterContent + headerContent}),
                                make(QStringLiteral("apart"), {"BT /Helv 10 Tf 20 20 Td (plain) Tj ET\n",
                                                               waterContent, headerContent})}) {
        KyDocument doc(baseContext(), nullptr);
        QCOMPARE(doc.openDocument(QUrl::fromLocalFile(both), QString()), 1);
        QVERIFY(doc.haveOriginWater());
        QVERIFY(doc.haveOriginHeader());
    }

    KyDocument water(baseContext(), nullptr);
    QCOMPARE(water.openDocument(QUrl::fromLocalFile(watermarked), QString()), 1);
    QVERIFY(water.haveOriginWater());
    QVERIFY(!water.haveOriginHeader());
    // The combined question is answered with yes by the existing watermark alone; none was added
    // here.
    QVERIFY(water.haveOrinWaterOrNewWater());

    KyDocument header(baseContext(), nullptr);
    QCOMPARE(header.openDocument(QUrl::fromLocalFile(headed), QString()), 1);
    QVERIFY(!header.haveOriginWater());
    QVERIFY(header.haveOriginHeader());

    KyDocument plain(baseContext(), nullptr);
    QCOMPARE(plain.openDocument(QUrl::fromLocalFile(m_plain), QString()), 1);
    QVERIFY(!plain.haveOriginWater() && !plain.haveOriginHeader());
}

// A pending save-as path changes what reopenDocument() does: it only clears that path. The file
// named here is never created, and the document keeps its engine object and its old path.
void TestDocumentOpen::reopenAfterSaveAsLeavesReloadToTheMove()
{
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(m_plain), QString()), 1);
    fz_document *engine = doc.engineDocument();
    KyDocumentTestAccess::setSaveAsPath(doc, m_dir.filePath(QStringLiteral("elsewhere.pdf")));
    QSignalSpy saved(&doc, &KyDocument::saveChanged);
    doc.reopenDocument();
    // The registry's move of the document reloads it; here nothing is read.
    QVERIFY(doc.saveAsPath().isEmpty());
    QCOMPARE(saved.count(), 0);
    QCOMPARE(doc.engineDocument(), engine);
    QCOMPARE(doc.filePath(), m_plain);
}

QUILLO_TEST_MAIN(TestDocumentOpen)
#include "tst_document_open.moc"
