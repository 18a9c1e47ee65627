#include "quillotest.h"

#include "documentaccess.h"
#include "kydocument.h"
#include "kyformmodel.h"
#include "kymodal.h"
#include "kyappsettings.h"
#include "kysigningerror.h"
#include "kysigningnotice.h"
#include "kysigningidentity.h"
#include "ky_context.h"
#include "logcapture.h"
#include "modalrecorder.h"
#include "outsidetools.h"
#include "signedpdf.h"
#include "testpki.h"
#include "tsaserver.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

// Signing signature fields through the document's save, end to end: the user
// gives a field a picture, saves, and the file passes pdfsig, openssl cms and
// openssl ts; failures leave the file as it was and say why.
class TestSignSave : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void aFieldWithAPictureIsSignedOnSave();
    void twoFieldsInOneSaveAndALaterSignatureStayValid();
    void withoutAnAuthorityTheFileIsSignedWithoutTimestampAndTheUserIsTold_data();
    void withoutAnAuthorityTheFileIsSignedWithoutTimestampAndTheUserIsTold();
    void aSilentAuthorityKeepsTheLockButNotTheWindows();
    void aWrongIdentityPasswordStopsTheSigningAndLeavesTheFile();
    void identityMessagesNameThePreferencesAsTheMenuDoes_data();
    void identityMessagesNameThePreferencesAsTheMenuDoes();
    void aMissingIdentityFileStopsTheSigning();
    void aSignatureLargerThanItsRoomIsAFailedSigning();
    void theQueuedBlankPageGoesInWithTheSigning();
    void signingAFieldAsksForTheTargetAndSignsACopy();
    void aCancelledTargetLeavesTheFieldUnfilled();
    void anEncryptedDocumentIsSignedWithItsPassword();
    void withoutTheEditPasswordNothingIsSigned_data();
    void withoutTheEditPasswordNothingIsSigned();
    void aSignedFieldIsNotSignedAgain();
    void aFailedSigningSaveAsKeepsItsTarget();
    void theNoticeTellsOnceWhatTheSignatureLacks();

private:
    QString copyOf(const QString &source, const QString &name);
    // The document's signature field with the object number (0: the first), or null.
    static KyFormModel *field(KyDocument &doc, int objNum);
    void give(KyDocument &doc, int objNum);
    QStringList leftovers(const QString &keep) const;
    void expectSigned(const QString &file, int count, bool token);

    QTemporaryDir m_dir;
    QString m_work;
    TestPki m_pki;
    QString m_picture;
    QString m_oneField;
    QList<int> m_one;
    QString m_twoFields;
    QList<int> m_two;
    std::unique_ptr<TsaServer> m_tsa;
};

void TestSignSave::initTestCase()
{
    initBaseContext();
    QString error;
    QVERIFY2(m_pki.make(m_dir.filePath(QStringLiteral("pki")), &error), qPrintable(error));

    m_picture = m_dir.filePath(QStringLiteral("signature.png"));
    QVERIFY(SignedPdf::makeSignaturePicture(m_picture));

    m_oneField = m_dir.filePath(QStringLiteral("one.pdf"));
    QVERIFY2(SignedPdf::makeFieldPdf(m_oneField, { "72 600 292 680" }, &m_one, &error), qPrintable(error));
    m_twoFields = m_dir.filePath(QStringLiteral("two.pdf"));
    QVERIFY2(SignedPdf::makeFieldPdf(m_twoFields, { "72 600 272 680", "320 600 520 680" }, &m_two, &error),
             qPrintable(error));

    QSettings().setValue(QStringLiteral("signing/identityFile"), m_pki.signerP12);
    QVERIFY(KySigningIdentity::setPassword(m_pki.password));
    m_tsa = std::make_unique<TsaServer>(QStringLiteral("ok"), m_pki.dir);
    QVERIFY(m_tsa->port() > 0);
    qputenv("QUILLO_TSA_HOST", "127.0.0.1");
    LogCapture::install();
}

void TestSignSave::init()
{
    qputenv("QUILLO_TSA_PORT", QByteArray::number(m_tsa->port()));
    QVERIFY(KySigningIdentity::setPassword(m_pki.password));
    m_work = m_dir.filePath(QStringLiteral("work-%1").arg(QTest::currentTestFunction()));
    QDir(m_work).removeRecursively();
    QVERIFY(QDir().mkpath(m_work));
    LogCapture::clear();
}

void TestSignSave::cleanup()
{
    KyModal::setResponder({});
}

QString TestSignSave::copyOf(const QString &source, const QString &name)
{
    const QString path = QDir(m_work).filePath(name);
    QFile::remove(path);
    return QFile::copy(source, path) ? path : QString();
}

KyFormModel *TestSignSave::field(KyDocument &doc, int objNum)
{
    for (QObject *object : doc.getFormDataWithPage(0)) {
        auto *form = qobject_cast<KyFormModel *>(object);
        if (form && form->type() == KyFormModel::SignatureField && (objNum == 0 || form->objNum() == objNum))
            return form;
    }
    return nullptr;
}

// What the views do when the user chose a picture for the field.
void TestSignSave::give(KyDocument &doc, int objNum)
{
    KyFormModel *form = field(doc, objNum);
    QVERIFY(form);
    QCOMPARE(form->isSign(), 0);
    form->setImgPath(m_picture);
    doc.updateEditFormData(form);
}

QStringList TestSignSave::leftovers(const QString &keep) const
{
    QStringList names = QDir(m_work).entryList(QDir::Files | QDir::Hidden);
    names.removeAll(keep);
    return names;
}

void TestSignSave::expectSigned(const QString &file, int count, bool token)
{
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QList<SignedPdf::Signature> signatures = SignedPdf::signatures(in.readAll());
    QCOMPARE(signatures.size(), count);
    const QByteArray report = SignedPdf::pdfsig(file);
    QCOMPARE(report.count("Signature is Valid."), count);
    // The last signature covers the whole file.
    QVERIFY2(report.contains("Total document signed"), report.constData());
    for (const SignedPdf::Signature &signature : signatures) {
        const QString failure = SignedPdf::verify(signature, m_dir.path(), m_pki.caCert, m_pki.tsaCert, token);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    QString check;
    QVERIFY2(OutsideTools::qpdfCheck(file, &check), qPrintable(check));
}

void TestSignSave::aFieldWithAPictureIsSignedOnSave()
{
    const QString path = copyOf(m_oneField, QStringLiteral("one.pdf"));
    const QByteArray original = [&path] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    QVERIFY(!doc.haveSignData());
    give(doc, m_one[0]);
    QSignalSpy busy(&doc, &KyDocument::signingChanged);
    ModalRecorder boxes;

    QCOMPARE(doc.saveDocument(), 0);

    // Busy while signing, not afterwards.
    QCOMPARE(busy.count(), 2);
    QVERIFY(!doc.isSigning());
    expectSigned(path, 1, true);
    // The authority answered: nothing to tell.
    QCOMPARE(boxes.texts(), QStringList());
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    // Appended to the file the user had.
    QVERIFY(bytes.startsWith(original));
    QCOMPARE(leftovers(QStringLiteral("one.pdf")), QStringList());
    // Read again: the field reports its signature and nothing waits to be saved.
    KyFormModel *form = field(doc, m_one[0]);
    QVERIFY(form);
    QCOMPARE(form->isSign(), 1);
    QVERIFY(!doc.haveSignData());
    const QByteArray report = SignedPdf::pdfsig(path);
    QVERIFY2(report.contains("Signing Hash Algorithm: SHA-256"), report.constData());
    QVERIFY(bytes.contains("/Reason") && bytes.contains("/ContactInfo"));
    // The signature's picture is written compressed, as every save writes it.
    const QJsonObject objects = OutsideTools::qpdfJson(path, QStringLiteral("qpdf")).object()
                                    .value("qpdf").toArray().at(1).toObject();
    int pictures = 0;
    for (const QJsonValue &object : objects) {
        const QJsonObject dict = object.toObject().value("stream").toObject().value("dict").toObject();
        if (dict.value("/Subtype").toString() != QLatin1String("/Image"))
            continue;
        ++pictures;
        QVERIFY2(!dict.value("/Filter").isUndefined(), QJsonDocument(dict).toJson().constData());
    }
    QVERIFY(pictures > 0);
    // Saving again writes nothing and leaves the signature as it was.
    doc.saveDocument();
    QCOMPARE(SignedPdf::pdfsig(path), report);
    QCOMPARE(OutsideTools::fileHash(path), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
}

void TestSignSave::twoFieldsInOneSaveAndALaterSignatureStayValid()
{
    const QString both = copyOf(m_twoFields, QStringLiteral("both.pdf"));
    {
        KyDocument doc(baseContext(), nullptr);
        QCOMPARE(doc.openDocument(QUrl::fromLocalFile(both), QString()), 1);
        give(doc, m_two[0]);
        give(doc, m_two[1]);
        QCOMPARE(doc.saveDocument(), 0);
        QCOMPARE(field(doc, m_two[0])->isSign(), 1);
        QCOMPARE(field(doc, m_two[1])->isSign(), 1);
    }
    // Two signatures of one update: the first covers all but its own value, so
    // pdfsig finds both valid and the last one covering the whole file.
    QFile in(both);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QCOMPARE(SignedPdf::signatures(in.readAll()).size(), 2);
    QCOMPARE(SignedPdf::pdfsig(both).count("Signature is Valid."), 2);

    const QString later = copyOf(m_twoFields, QStringLiteral("later.pdf"));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(later), QString()), 1);
    give(doc, m_two[0]);
    QCOMPARE(doc.saveDocument(), 0);
    expectSigned(later, 1, true);
    give(doc, m_two[1]);
    QCOMPARE(doc.saveDocument(), 0);
    expectSigned(later, 2, true);
    QCOMPARE(field(doc, m_two[0])->isSign(), 1);
    QCOMPARE(field(doc, m_two[1])->isSign(), 1);
}

void TestSignSave::withoutAnAuthorityTheFileIsSignedWithoutTimestampAndTheUserIsTold_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("down") << QString();
    QTest::newRow("server error") << QStringLiteral("status500");
    QTest::newRow("token for another request") << QStringLiteral("wrongimprint");
    QTest::newRow("cut-off reply") << QStringLiteral("truncated");
}

void TestSignSave::withoutAnAuthorityTheFileIsSignedWithoutTimestampAndTheUserIsTold()
{
    QFETCH(QString, mode);
    std::unique_ptr<TsaServer> broken;
    if (mode.isEmpty()) {
        qputenv("QUILLO_TSA_PORT", QByteArray::number(closedLoopbackPort()));
    } else {
        broken = std::make_unique<TsaServer>(mode, m_pki.dir);
        QVERIFY(broken->port() > 0);
        qputenv("QUILLO_TSA_PORT", QByteArray::number(broken->port()));
    }
    const QString path = copyOf(m_oneField, QStringLiteral("one.pdf"));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    give(doc, m_one[0]);
    ModalRecorder boxes;

    QCOMPARE(doc.saveDocument(), 0);

    expectSigned(path, 1, false);
    QVERIFY2(LogCapture::text().contains(QStringLiteral("the signature carries no timestamp")),
             qPrintable(LogCapture::text()));
    // The signature stands, and the user learns that it has no timestamp.
    QCOMPARE(boxes.texts(), QStringList{ QStringLiteral("签名已完成，但时间戳服务器没有应答，签名不含时间戳") });
    QCOMPARE(field(doc, m_one[0])->isSign(), 1);
}

// An authority that never answers: the exchange gives up within its deadline,
// the GUI thread keeps handling events all the while, and the document's
// engine lock stays taken from the signing to the written file.
void TestSignSave::aSilentAuthorityKeepsTheLockButNotTheWindows()
{
    TsaServer silent(QStringLiteral("silent"), m_pki.dir);
    QVERIFY(silent.port() > 0);
    qputenv("QUILLO_TSA_PORT", QByteArray::number(silent.port()));
    const QString path = copyOf(m_oneField, QStringLiteral("one.pdf"));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    give(doc, m_one[0]);
    // Whether the lock was taken at each tick of the GUI thread's timer while
    // the signing ran, and when: free at most before it is taken and after it
    // is let go, never in between. The authority's silence holds the lock for
    // seconds, and the window's thread goes on ticking all that time: a timer
    // of its own that waited for the lock would stop the ticks soon after
    // the signing began.
    QList<bool> locks;
    QList<qint64> heldAt;
    QElapsedTimer clock;
    clock.start();
    QTimer timer;
    timer.setInterval(20);
    connect(&timer, &QTimer::timeout, this, [&] {
        if (!doc.isSigning())
            return;
        const bool free = doc.engineMutex().tryLock();
        if (free)
            doc.engineMutex().unlock();
        else
            heldAt << clock.elapsed();
        locks << !free;
    });
    timer.start();

    QCOMPARE(doc.saveDocument(), 0);

    QVERIFY2(locks.size() >= 10, qPrintable(QString::number(locks.size())));
    const qsizetype first = locks.indexOf(true);
    const qsizetype last = locks.lastIndexOf(true);
    QVERIFY(first >= 0);
    QVERIFY2(!locks.mid(first, last - first + 1).contains(false),
             qPrintable(QStringLiteral("free at some of %1 ticks between %2 and %3").arg(locks.size()).arg(first).arg(last)));
    // The exchange alone waits 3 s for a reply that never comes.
    QVERIFY2(heldAt.last() - heldAt.first() >= 1500,
             qPrintable(QStringLiteral("the window's thread ticked while the lock was held only from %1 ms to %2 ms")
                            .arg(heldAt.first())
                            .arg(heldAt.last())));
    expectSigned(path, 1, false);
}

void TestSignSave::aWrongIdentityPasswordStopsTheSigningAndLeavesTheFile()
{
    const QString path = copyOf(m_oneField, QStringLiteral("one.pdf"));
    const QByteArray before = OutsideTools::fileHash(path);
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    give(doc, m_one[0]);
    QVERIFY(KySigningIdentity::setPassword(QStringLiteral("not the password")));
    ModalRecorder boxes;

    QCOMPARE(doc.saveDocument(), -9);

    // What is wrong and where to mend it; the engine's words go to the log.
    QCOMPARE(boxes.texts(), QStringList{ QStringLiteral("证书密码不正确，请在 首选项 → 签名 中重新输入") });
    QVERIFY2(LogCapture::text().contains(QStringLiteral("Failed to obtain public key")),
             qPrintable(LogCapture::text()));
    QCOMPARE(OutsideTools::fileHash(path), before);
    QCOMPARE(leftovers(QStringLiteral("one.pdf")), QStringList());
    QVERIFY(!doc.isSigning());
    // The field still waits for its signature, and signs once the password is right.
    QVERIFY(doc.haveSignData());
    QCOMPARE(field(doc, m_one[0])->isSign(), 0);
    QVERIFY(KySigningIdentity::setPassword(m_pki.password));
    QCOMPARE(doc.saveDocument(), 0);
    expectSigned(path, 1, true);
}

void TestSignSave::aMissingIdentityFileStopsTheSigning()
{
    const QString path = copyOf(m_oneField, QStringLiteral("one.pdf"));
    const QByteArray before = OutsideTools::fileHash(path);
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    give(doc, m_one[0]);
    QSettings().setValue(QStringLiteral("signing/identityFile"), QDir(m_work).filePath(QStringLiteral("none.p12")));
    ModalRecorder boxes;

    const int result = doc.saveDocument();
    QSettings().setValue(QStringLiteral("signing/identityFile"), m_pki.signerP12);

    QCOMPARE(result, -9);
    QCOMPARE(boxes.texts().size(), 1);
    QVERIFY(boxes.texts().first().startsWith(QStringLiteral("签名失败")));
    QCOMPARE(OutsideTools::fileHash(path), before);
    QCOMPARE(leftovers(QStringLiteral("one.pdf")), QStringList());
}

void TestSignSave::theQueuedBlankPageGoesInWithTheSigning()
{
    const QString path = copyOf(m_oneField, QStringLiteral("one.pdf"));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    give(doc, m_one[0]);
    KyDocumentTestAccess::queueBlankPage(doc, 0, 1);
    QSignalSpy pages(&doc, &KyDocument::pageCountChanged);

    QCOMPARE(doc.saveDocument(), 0);

    QCOMPARE(OutsideTools::pageCount(path), 2);
    QCOMPARE(doc.getPageCount(), 2);
    QVERIFY(pages.count() >= 1);
    expectSigned(path, 1, true);
    // Not inserted a second time by a later save.
    QVERIFY(!doc.haveSignData());
}

void TestSignSave::signingAFieldAsksForTheTargetAndSignsACopy()
{
    const QString path = copyOf(m_oneField, QStringLiteral("one.pdf"));
    const QByteArray before = OutsideTools::fileHash(path);
    const QString target = QDir(m_work).filePath(QStringLiteral("signed copy"));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    QStringList captions;
    KyModal::setResponder([&](QDialog &dialog) {
        auto *files = qobject_cast<QFileDialog *>(&dialog);
        if (!files)
            return int(QDialog::Rejected);
        captions << files->windowTitle();
        files->selectFile(files->acceptMode() == QFileDialog::AcceptSave ? target : m_picture);
        return int(QDialog::Accepted);
    });

    // A click on the field: choose the picture, then where the signed copy goes.
    doc.clickFormData(field(doc, m_one[0]));

    QCOMPARE(captions, (QStringList{ QStringLiteral("选择 图片"), QStringLiteral("另存为 PDF") }));
    const QString written = target + QStringLiteral(".pdf");
    expectSigned(written, 1, true);
    QCOMPARE(OutsideTools::fileHash(path), before);
    QCOMPARE(QFileInfo(doc.filePath()).absoluteFilePath(), QFileInfo(written).absoluteFilePath());
    QCOMPARE(field(doc, m_one[0])->isSign(), 1);
    QVERIFY(doc.saveAsPath().isEmpty());
}

void TestSignSave::aCancelledTargetLeavesTheFieldUnfilled()
{
    const QString path = copyOf(m_oneField, QStringLiteral("one.pdf"));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    KyModal::setResponder([&](QDialog &dialog) {
        auto *files = qobject_cast<QFileDialog *>(&dialog);
        if (!files || files->acceptMode() == QFileDialog::AcceptSave)
            return int(QDialog::Rejected);
        files->selectFile(m_picture);
        return int(QDialog::Accepted);
    });
    KyFormModel *form = field(doc, m_one[0]);
    doc.clickFormData(form);
    QCOMPARE(form->imgPath(), QString());
    QVERIFY(doc.saveAsPath().isEmpty());
    // Nothing waits to be signed by a later save.
    QVERIFY(!doc.haveSignData());
}

void TestSignSave::anEncryptedDocumentIsSignedWithItsPassword()
{
    const QString path = QDir(m_work).filePath(QStringLiteral("locked.pdf"));
    QVERIFY(OutsideTools::encryptPdf(m_oneField, path, QStringLiteral("user"), QStringLiteral("owner")));
    KyDocument doc(baseContext(), nullptr);
    QVERIFY(doc.openDocument(QUrl::fromLocalFile(path), QStringLiteral("owner")) > 1);
    // qpdf numbered the objects anew.
    give(doc, 0);
    QCOMPARE(doc.saveDocument(), 0);
    QByteArray report;
    QuilloTest::run(QStringLiteral("pdfsig"), { "-nocert", "-opw", "owner", path }, &report);
    QVERIFY2(report.contains("Signature is Valid."), report.constData());
    QString check;
    QVERIFY2(OutsideTools::qpdfCheck(path, &check, QStringLiteral("owner")), qPrintable(check));
}

void TestSignSave::withoutTheEditPasswordNothingIsSigned_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("not given") << QString();
    QTest::newRow("wrong") << QStringLiteral("guess");
}

void TestSignSave::withoutTheEditPasswordNothingIsSigned()
{
    QFETCH(QString, typed);
    // Opens without a password; only editing needs one.
    const QString path = QDir(m_work).filePath(QStringLiteral("owner-only.pdf"));
    QVERIFY(OutsideTools::encryptPdf(m_oneField, path, QString(), QStringLiteral("owner")));
    const QByteArray before = OutsideTools::fileHash(path);
    KyDocument doc(baseContext(), nullptr);
    QVERIFY(doc.openDocument(QUrl::fromLocalFile(path), QString()) > 0);
    QVERIFY(doc.haveEditPWD());
    give(doc, 0);
    int asked = 0;
    KyModal::setResponder([&](QDialog &dialog) {
        if (auto *input = qobject_cast<QInputDialog *>(&dialog)) {
            ++asked;
            input->setTextValue(typed);
            return int(typed.isEmpty() ? QDialog::Rejected : QDialog::Accepted);
        }
        return int(QMessageBox::Ok);
    });

    QVERIFY(doc.saveDocument() < 0);

    QCOMPARE(asked, 1);
    QCOMPARE(OutsideTools::fileHash(path), before);
    QCOMPARE(leftovers(QStringLiteral("owner-only.pdf")), QStringList());
    QVERIFY(doc.haveSignData());
}

void TestSignSave::aSignedFieldIsNotSignedAgain()
{
    const QString path = copyOf(m_oneField, QStringLiteral("one.pdf"));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    give(doc, m_one[0]);
    QCOMPARE(doc.saveDocument(), 0);
    KyFormModel *form = field(doc, m_one[0]);
    QCOMPARE(form->isSign(), 1);
    // A click on it changes nothing, and an edit of it signs nothing.
    doc.clickFormData(form);
    QCOMPARE(KyDocumentTestAccess::editedFormCount(doc), 0);
    QCOMPARE(doc.signFormField(form, m_picture), -1);
    expectSigned(path, 1, true);
}

// A save-as whose signing fails keeps the file the user chose: the next save
// goes there, and the original is never written.
void TestSignSave::aFailedSigningSaveAsKeepsItsTarget()
{
    const QString path = copyOf(m_oneField, QStringLiteral("one.pdf"));
    const QString target = QDir(m_work).filePath(QStringLiteral("chosen.pdf"));
    const QByteArray before = OutsideTools::fileHash(path);
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    give(doc, m_one[0]);
    QVERIFY(KySigningIdentity::setPassword(QStringLiteral("not the password")));
    ModalRecorder boxes;

    QCOMPARE(doc.saveDocumentAs(QUrl::fromLocalFile(target).toString()), -9);
    // No save is under way: nothing that reads the file again takes the
    // target for a move.
    QVERIFY(doc.saveAsPath().isEmpty());
    QVERIFY(!QFile::exists(target));

    QVERIFY(KySigningIdentity::setPassword(m_pki.password));
    QCOMPARE(doc.saveDocument(), 0);
    QCOMPARE(OutsideTools::fileHash(path), before);
    expectSigned(target, 1, true);
}

// Signed with the generated identity and no authority: one box says both,
// once a session; "签名设置..." asks for the preferences' signing page and
// "不再提示" silences it for good.
// An identity whose signature outgrows the room the file keeps for it: no file
// with an empty /Contents, the original as it was, and the user told why.
void TestSignSave::aSignatureLargerThanItsRoomIsAFailedSigning()
{
    const QString big = m_dir.filePath(QStringLiteral("pki/large.p12"));
    QString error;
    QVERIFY2(m_pki.makeLargeIdentity(big, 8, &error), qPrintable(error));
    QSettings().setValue(QStringLiteral("signing/identityFile"), big);
    auto restore = qScopeGuard([&] { QSettings().setValue(QStringLiteral("signing/identityFile"), m_pki.signerP12); });
    const QString path = copyOf(m_oneField, QStringLiteral("one.pdf"));
    const QByteArray before = OutsideTools::fileHash(path);
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    give(doc, m_one[0]);
    ModalRecorder boxes;

    QCOMPARE(doc.saveDocument(), -9);

    QCOMPARE(boxes.texts(), QStringList{ KySigningError::signatureTooLarge() });
    QVERIFY(boxes.texts().first().startsWith(QStringLiteral("签名失败")));
    QCOMPARE(OutsideTools::fileHash(path), before);
    QCOMPARE(leftovers(QStringLiteral("one.pdf")), QStringList());
    QVERIFY2(!SignedPdf::pdfsig(path).contains("Signature is Valid"), SignedPdf::pdfsig(path).constData());
    QCOMPARE(field(doc, m_one[0])->isSign(), 0);
    QVERIFY(doc.haveSignData());
}

void TestSignSave::identityMessagesNameThePreferencesAsTheMenuDoes_data()
{
    QTest::addColumn<QString>("engineText");
    QTest::newRow("wrong password") << "Failed to obtain public key";
    QTest::newRow("no certificate") << "Failed to obtain certificate";
    QTest::newRow("unreadable file") << "Can't open pfx file";
    QTest::newRow("not PKCS#12") << "Invalid pfx file";
    QTest::newRow("no common name") << "Certificate has no common name";
}

// A message about the identity sends the user where the menu entry
// "首选项..." and its window's "签名" page are.
void TestSignSave::identityMessagesNameThePreferencesAsTheMenuDoes()
{
    QFETCH(QString, engineText);
    const QString message = KySigningError::userMessage(engineText);
    QVERIFY2(message.contains(QStringLiteral("请在 首选项 → 签名 中")), qPrintable(message));
}

void TestSignSave::theNoticeTellsOnceWhatTheSignatureLacks()
{
    const QString configured = QSettings().value(QStringLiteral("signing/identityFile")).toString();
    QSettings().remove(QStringLiteral("signing/identityFile"));
    qunsetenv("QUILLO_TSA_HOST");
    KySigningNotice::resetSession();
    auto restore = qScopeGuard([&] {
        QSettings().setValue(QStringLiteral("signing/identityFile"), configured);
        QVERIFY(KySigningIdentity::setPassword(m_pki.password));
        qputenv("QUILLO_TSA_HOST", "127.0.0.1");
        QSettings().remove(QStringLiteral("signing/noticeGeneratedIdentityOff"));
        QSettings().remove(QStringLiteral("signing/noticeNoTimestampOff"));
        KySigningNotice::resetSession();
    });
    QStringList texts;
    bool silence = false;
    KyModal::setResponder([&](QDialog &dialog) -> int {
        auto *box = qobject_cast<QMessageBox *>(&dialog);
        if (!box)
            return QDialog::Rejected;
        texts << box->text();
        if (auto *check = box->findChild<QCheckBox *>(QStringLiteral("noticeSilence")))
            check->setChecked(silence);
        if (auto *settings = box->findChild<QPushButton *>(QStringLiteral("openSigningSettings")))
            settings->click();
        return 0;
    });
    QSignalSpy opened(KyAppSettings::instance(), &KyAppSettings::openSigningPreferences);
    auto signCopy = [&](const QString &name) {
        const QString path = copyOf(m_oneField, name);
        KyDocument doc(baseContext(), nullptr);
        QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
        give(doc, m_one[0]);
        QCOMPARE(doc.saveDocument(), 0);
        QVERIFY(SignedPdf::pdfsig(path).contains("Signature is Valid."));
    };

    signCopy(QStringLiteral("first.pdf"));
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts.first().contains(QStringLiteral("自动生成的证书")), qPrintable(texts.first()));
    QVERIFY2(texts.first().contains(QStringLiteral("未设置时间戳服务器")), qPrintable(texts.first()));
    QVERIFY2(texts.first().contains(QStringLiteral("“首选项 → 签名”")), qPrintable(texts.first()));
    QCOMPARE(opened.count(), 1);

    signCopy(QStringLiteral("second.pdf"));
    QCOMPARE(texts.size(), 1);

    // A new session shows it again; silenced there, it stays silent after.
    KySigningNotice::resetSession();
    silence = true;
    signCopy(QStringLiteral("third.pdf"));
    QCOMPARE(texts.size(), 2);
    KySigningNotice::resetSession();
    signCopy(QStringLiteral("fourth.pdf"));
    QCOMPARE(texts.size(), 2);

    // With an authority and the user's own identity nothing is said.
    QSettings().remove(QStringLiteral("signing/noticeGeneratedIdentityOff"));
    QSettings().remove(QStringLiteral("signing/noticeNoTimestampOff"));
    KySigningNotice::resetSession();
    QSettings().setValue(QStringLiteral("signing/identityFile"), configured);
    QVERIFY(KySigningIdentity::setPassword(m_pki.password));
    qputenv("QUILLO_TSA_HOST", "127.0.0.1");
    signCopy(QStringLiteral("fifth.pdf"));
    QCOMPARE(texts.size(), 2);
}

QUILLO_TEST_MAIN(TestSignSave)
#include "tst_signsave.moc"
