#include "quillotest.h"

#include "annotdump.h"
#include "kyappsettings.h"
#include "kydocument.h"
#include "kymodal.h"
#include "kysigndata.h"
#include "ky_context.h"
#include "notefixtures.h"
#include "outsidetools.h"
#include "pdfcheck.h"

#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QJsonDocument>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {
// qpdf's word on a password: "owner", "user" or "" (refused).
QString passwordKind(const QString &path, const QString &password)
{
    QByteArray out;
    QuilloTest::run(QStringLiteral("qpdf"),
                    { QStringLiteral("--show-encryption"), QStringLiteral("--password=") + password, path }, &out);
    if (out.contains("Supplied password is owner password"))
        return QStringLiteral("owner");
    if (out.contains("Supplied password is user password"))
        return QStringLiteral("user");
    return QString();
}

QString encryptionReport(const QString &path, const QString &password)
{
    QByteArray out;
    QuilloTest::run(QStringLiteral("qpdf"),
                    { QStringLiteral("--show-encryption"), QStringLiteral("--password=") + password, path }, &out);
    return QString::fromUtf8(out);
}

int requiresPassword(const QString &path)
{
    return QuilloTest::run(QStringLiteral("qpdf"), { QStringLiteral("--requires-password"), path });
}

} // namespace

// New open and edit passwords: AES-256 through a temporary file, never an empty
// owner password, pending edits saved first; and the temporary working copy.
class TestSavePasswords : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void bothEmptyDoesNothing();
    void openPasswordAloneAlsoGuardsEditing();
    void editPasswordKeepsTheKnownOpenPassword();
    void samePasswordForBothKindsIsRefused();
    void unknownEditPasswordIsAskedFirst();
    void pendingEditsAreSavedWithTheProtection();
    void temporaryCopyIsReadAndDroppedBySave();

private:
    QString copy(const QString &name);

    QTemporaryDir m_dir;
    QString m_plain;
};

void TestSavePasswords::initTestCase()
{
    initBaseContext();
    KyAppSettings::instance()->user()->setToken(QStringLiteral("signed-in"));
    m_plain = m_dir.filePath(QStringLiteral("plain.pdf"));
    QVERIFY(QuilloTest::makePdf(m_plain, 2));
}

void TestSavePasswords::cleanup()
{
    KyModal::setResponder({});
}

QString TestSavePasswords::copy(const QString &name)
{
    const QString path = m_dir.filePath(name);
    QFile::remove(path);
    return QFile::copy(m_plain, path) ? path : QString();
}

void TestSavePasswords::bothEmptyDoesNothing()
{
    const QString path = copy(QStringLiteral("none.pdf"));
    const QByteArray before = OutsideTools::fileHash(path);
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    int boxes = 0;
    KyModal::setResponder([&boxes](QDialog &) {
        ++boxes;
        return 0;
    });
    QVERIFY(!doc.resetPWD(QString(), QString()));
    QCOMPARE(boxes, 0);
    QCOMPARE(OutsideTools::fileHash(path), before);
}

void TestSavePasswords::openPasswordAloneAlsoGuardsEditing()
{
    const QString path = copy(QStringLiteral("open.pdf"));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    QVERIFY(doc.resetPWD(QStringLiteral("abc123"), QString()));

    QCOMPARE(requiresPassword(path), 0);
    const QString report = encryptionReport(path, QStringLiteral("abc123"));
    QVERIFY2(report.contains(QStringLiteral("R = 6")), qPrintable(report));
    // The owner password is not empty: it is the open password.
    QCOMPARE(passwordKind(path, QStringLiteral("abc123")), QStringLiteral("owner"));
    QCOMPARE(passwordKind(path, QString()), QString());
    QVERIFY(OutsideTools::qpdfCheck(path, nullptr, QStringLiteral("abc123")));
    QCOMPARE(QDir(m_dir.path()).entryList({ QStringLiteral("open.pdf*") }, QDir::Files | QDir::Hidden),
             QStringList{ QStringLiteral("open.pdf") });

    // The document reads its new file and knows the password.
    QVERIFY(doc.isEncrypted());
    QVERIFY(doc.haveOpenPWD());
    QCOMPARE(doc.openPassword(), QStringLiteral("abc123"));
    QCOMPARE(doc.getPageCount(), 2);
}

void TestSavePasswords::editPasswordKeepsTheKnownOpenPassword()
{
    const QString path = copy(QStringLiteral("both.pdf"));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    QVERIFY(doc.resetPWD(QStringLiteral("abc123"), QString()));
    QVERIFY(doc.resetPWD(QString(), QStringLiteral("edit456")));

    QCOMPARE(requiresPassword(path), 0);
    QCOMPARE(passwordKind(path, QStringLiteral("abc123")), QStringLiteral("user"));
    QCOMPARE(passwordKind(path, QStringLiteral("edit456")), QStringLiteral("owner"));
    // Permissions 0: the user password grants nothing beyond reading.
    const QString report = encryptionReport(path, QStringLiteral("abc123"));
    QVERIFY2(report.contains(QStringLiteral("modify anything: not allowed")), qPrintable(report));
    QVERIFY(doc.haveEditPWD());
    // The new edit password is not remembered: the next edit asks for it.
    QVERIFY(!doc.editPermissiOnlyCheck());

    KyDocument reopened(baseContext(), nullptr);
    QCOMPARE(reopened.openDocument(QUrl::fromLocalFile(path), QStringLiteral("abc123")), 2);
    QVERIFY(reopened.haveEditPWD());
}

void TestSavePasswords::samePasswordForBothKindsIsRefused()
{
    const QString path = copy(QStringLiteral("same.pdf"));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    QVERIFY(doc.resetPWD(QStringLiteral("abc123"), QString()));
    const QByteArray before = OutsideTools::fileHash(path);
    QStringList boxes;
    KyModal::setResponder([&boxes](QDialog &dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(&dialog))
            boxes << box->text();
        return int(QMessageBox::Ok);
    });
    QVERIFY(!doc.resetPWD(QString(), QStringLiteral("abc123")));
    QCOMPARE(boxes, QStringList{ QStringLiteral("编辑密码不能与查看密码相同") });
    QCOMPARE(OutsideTools::fileHash(path), before);
}

void TestSavePasswords::unknownEditPasswordIsAskedFirst()
{
    const QString path = m_dir.filePath(QStringLiteral("locked.pdf"));
    QVERIFY(OutsideTools::encryptPdf(m_plain, path, QString(), QStringLiteral("owner-pw")));
    KyDocument doc(baseContext(), nullptr);
    QVERIFY(doc.openDocument(QUrl::fromLocalFile(path), QString()) > 0);
    QVERIFY(doc.haveEditPWD());
    const QByteArray before = OutsideTools::fileHash(path);

    int asked = 0;
    KyModal::setResponder([&asked](QDialog &dialog) {
        if (auto *input = qobject_cast<QInputDialog *>(&dialog)) {
            ++asked;
            input->setTextValue(asked == 1 ? QString() : QStringLiteral("owner-pw"));
            return int(asked == 1 ? QDialog::Rejected : QDialog::Accepted);
        }
        return int(QMessageBox::Ok);
    });
    QVERIFY(!doc.resetPWD(QStringLiteral("view789"), QString()));
    QCOMPARE(asked, 1);
    QCOMPARE(OutsideTools::fileHash(path), before);

    // Given the edit password, the open password joins it: the edit password stays.
    QVERIFY(doc.resetPWD(QStringLiteral("view789"), QString()));
    QCOMPARE(asked, 2);
    QCOMPARE(passwordKind(path, QStringLiteral("view789")), QStringLiteral("user"));
    QCOMPARE(passwordKind(path, QStringLiteral("owner-pw")), QStringLiteral("owner"));
}

void TestSavePasswords::pendingEditsAreSavedWithTheProtection()
{
    const QString path = copy(QStringLiteral("pending.pdf"));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    NoteFixtures::addNote(doc, 0, QStringLiteral("kept"), QRectF(300, 300, 20, 20));
    QVERIFY(doc.resetPWD(QStringLiteral("abc123"), QString()));
    QVERIFY(!doc.haveSignData());

    const QString clear = m_dir.filePath(QStringLiteral("pending-clear.pdf"));
    QCOMPARE(QuilloTest::run(QStringLiteral("qpdf"),
                             { QStringLiteral("--password=abc123"), QStringLiteral("--decrypt"), path, clear }),
             0);
    const QJsonArray notes = AnnotDump::ofSubtype(AnnotDump::annotations(clear), QStringLiteral("Text"));
    QCOMPARE(notes.size(), 1);
    QCOMPARE(notes.first().toObject().value(QStringLiteral("contents")).toString(), QStringLiteral("kept"));
    // And the document shows it as saved.
    QCOMPARE(doc.getSignDataWithPage(0).size(), 1);
}

void TestSavePasswords::temporaryCopyIsReadAndDroppedBySave()
{
    const QString path = copy(QStringLiteral("working.pdf"));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    doc.saveToTempCopy();
    const QString temp = doc.tempFilePath();
    QVERIFY(!temp.isEmpty());
    QVERIFY(QFile::exists(temp));
    QVERIFY(temp.endsWith(QStringLiteral("/working.pdf")));
    QCOMPARE(doc.getPageCount(), 2);

    NoteFixtures::addNote(doc, 0, QStringLiteral("through the copy"), QRectF(300, 300, 20, 20));
    QCOMPARE(doc.saveDocument(), 0);
    QVERIFY(!QFile::exists(temp));
    QCOMPARE(doc.tempFilePath(), QString());
    const QJsonArray all = AnnotDump::ofSubtype(AnnotDump::annotations(path), QStringLiteral("Text"));
    QVERIFY2(all.size() == 1, QJsonDocument(all).toJson().constData());
}

QUILLO_TEST_MAIN(TestSavePasswords)
#include "tst_save_passwords.moc"
