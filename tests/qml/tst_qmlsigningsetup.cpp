#include "quillotest.h"

#include "decorationentry.h"
#include "filedialogtyping.h"
#include "formreader.h"
#include "kydocument.h"
#include "kyformmodel.h"
#include "kymodal.h"
#include "kymupdfmanager.h"
#include "kysigningidentity.h"
#include "kytsasettings.h"
#include "outsidetools.h"
#include "mainwindowfixture.h"
#include "quickitems.h"
#include "signedpdf.h"
#include "testpki.h"
#include "tsaserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

// A user sets up signing in the preferences and signs from the window: the
// "签名" page chooses a PKCS#12 file in the real file dialog, asks its password
// (a wrong one changes nothing), takes the loopback authority's address and
// tests it; then a signature field is signed from the main window, through
// the real picture and save dialogs, and pdfsig names the chosen signer.
class QmlSigningSetupTest : public MainWindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void setUpInThePreferencesAndSignFromTheWindow();
    void aFailedSigningKeepsThePictureAndTheChosenCopy();

private:
    QObject *menuBar() const { return m_window->property("menuBar").value<QObject *>(); }
    static QQuickItem *find(QQuickWindow *window, const char *name)
    {
        return QuickItems::find(window->contentItem(), QString::fromLatin1(name));
    }
    static void click(QQuickWindow *window, QQuickItem *item);
    static void typeInto(QQuickWindow *window, QQuickItem *field, const QString &text);
    QQuickWindow *openSigningPage();
    // Chooses the PKCS#12 file on the open signing page and gives its password.
    void chooseIdentity(QQuickWindow *preferences, const QString &file, const QString &password);
    // Opens the file in the main window; its document once opened, or null.
    KyDocument *openInWindow(const QString &path);
    // The document's signature field, once the page shows its fill area there.
    static KyFormModel *signatureField(KyDocument *doc);
    // Makes a form of one signature field at path and opens it in the main
    // window: *doc gets the document, *field the field and *area the field's
    // place on the page, which a click fills.
    void openOneFieldForm(const QString &path, KyDocument **doc, KyFormModel **field, QQuickItem **area);
    // Whether the field's item on the page shows its picture.
    bool showsPicture(const KyFormModel *field) const;

    QTemporaryDir m_dir;
    TestPki m_pki;
    std::unique_ptr<TsaServer> m_tsa;
};

void QmlSigningSetupTest::initTestCase()
{
    // The authority comes from the preferences, not the environment.
    qunsetenv("QUILLO_TSA_HOST");
    qunsetenv("QUILLO_TSA_PORT");
    qunsetenv("QUILLO_TSA_PATH");
    QVERIFY(m_dir.isValid());
    QString error;
    QVERIFY2(m_pki.make(m_dir.filePath("pki"), &error), qPrintable(error));
    m_tsa = std::make_unique<TsaServer>(QStringLiteral("ok"), m_pki.dir);
    QVERIFY(m_tsa->port() > 0);
    QCoreApplication::setApplicationVersion(QStringLiteral("1.1.0"));
    startMainWindow();
    if (QTest::currentTestFailed())
        return;
    // The dialogs run for real here, answered by typing into them.
    KyModal::setUnattended(false);
}

void QmlSigningSetupTest::cleanupTestCase()
{
    KyModal::setUnattended(true);
    stopMainWindow();
}

void QmlSigningSetupTest::click(QQuickWindow *window, QQuickItem *item)
{
    QVERIFY(item);
    QTRY_VERIFY(item->isVisible() && item->width() > 0);
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseMove(window, centre);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre);
}

void QmlSigningSetupTest::typeInto(QQuickWindow *window, QQuickItem *field, const QString &text)
{
    // What the field held goes first, as a user selects it and deletes it.
    click(window, field);
    QTRY_VERIFY(field->hasActiveFocus());
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_Backspace);
    QVERIFY(DecorationEntry::typeInto(window, field->objectName(), text));
}

QQuickWindow *QmlSigningSetupTest::openSigningPage()
{
    QObject *entry = menuBar()->findChild<QObject *>(QStringLiteral("preferencesAction"));
    if (!entry || !QMetaObject::invokeMethod(entry, "trigger"))
        return nullptr;
    auto *preferences = menuBar()->property("preferencesWindow").value<QQuickWindow *>();
    if (!preferences || !QTest::qWaitForWindowExposed(preferences, QuilloTest::kPatientWaitMs))
        return nullptr;
    preferences->requestActivate();
    if (!QTest::qWaitForWindowActive(preferences, QuilloTest::kPatientWaitMs))
        return nullptr;
    click(preferences, find(preferences, "preferencesEntry1"));
    return preferences;
}

void QmlSigningSetupTest::chooseIdentity(QQuickWindow *preferences, const QString &file, const QString &password)
{
    {
        FileDialogTyping typer({ file });
        click(preferences, find(preferences, "chooseIdentityButton"));
        QTRY_COMPARE(typer.answered(), 1);
        QVERIFY2(typer.boxes().isEmpty(), qPrintable(typer.boxes().join('\n')));
    }
    // The password box is made once the chosen file is read: on a slow build
    // that is a moment after the dialog closed.
    QQuickItem *field = nullptr;
    QTRY_VERIFY((field = find(preferences, "identityPasswordField")) && field->isVisible());
    typeInto(preferences, field, password);
    click(preferences, find(preferences, "identityPasswordOk"));
    // The box closes with its transition; a refusal would say why in it.
    const auto refusal = [preferences] {
        QQuickItem *error = find(preferences, "identityPasswordError");
        return error ? error->property("text").toString() : QString();
    };
    QTRY_VERIFY2_WITH_TIMEOUT(!field->isVisible(), qPrintable(refusal()), 30000);
    QCOMPARE(QSettings().value(QStringLiteral("signing/identityFile")).toString(), file);
}

KyDocument *QmlSigningSetupTest::openInWindow(const QString &path)
{
    m_window->requestActivate();
    if (!QTest::qWaitForWindowActive(m_window, QuilloTest::kPatientWaitMs)
        || !QMetaObject::invokeMethod(m_window, "preOpenFile", Q_ARG(QVariant, QVariant(QStringList{ path }))))
        return nullptr;
    KyDocument *doc = nullptr;
    (void)QTest::qWaitFor([&] {
        doc = KyMupdfManager::instance()->getDocWithFileUrl(QUrl::fromLocalFile(path));
        return doc && doc->isOpened();
    }, 15000);
    return doc && doc->isOpened() ? doc : nullptr;
}

KyFormModel *QmlSigningSetupTest::signatureField(KyDocument *doc)
{
    KyFormModel *field = nullptr;
    (void)QTest::qWaitFor([&] {
        for (QObject *object : doc->getFormDataWithPage(0))
            if (auto *model = qobject_cast<KyFormModel *>(object); model && model->type() == KyFormModel::SignatureField)
                field = model;
        return field != nullptr;
    }, 15000);
    return field;
}

void QmlSigningSetupTest::openOneFieldForm(const QString &path, KyDocument **doc, KyFormModel **field,
                                           QQuickItem **area)
{
    QList<int> fields;
    QString error;
    QVERIFY2(SignedPdf::makeFieldPdf(path, { "100 100 280 160" }, &fields, &error), qPrintable(error));
    *doc = openInWindow(path);
    QVERIFY(*doc);
    *field = signatureField(*doc);
    QVERIFY(*field);
    QTRY_VERIFY((*area = FormReader::fillArea(m_window->contentItem(), *field)) && (*area)->isVisible());
}

bool QmlSigningSetupTest::showsPicture(const KyFormModel *field) const
{
    QList<QQuickItem *> items;
    QuickItems::collect(m_window->contentItem(), &items);
    for (QQuickItem *item : items) {
        if (!item->inherits("QQuickImage") || !item->isVisible() || item->property("source").toUrl().isEmpty())
            continue;
        for (QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
            if (up->property("formModel").value<QObject *>() == field)
                return true;
        }
    }
    return false;
}

void QmlSigningSetupTest::setUpInThePreferencesAndSignFromTheWindow()
{
    QQuickWindow *preferences = openSigningPage();
    QVERIFY(preferences);
    QCOMPARE(preferences->property("leftIndex").toInt(), 1);
    QQuickItem *kind = find(preferences, "identityKind");
    QVERIFY(kind);
    QCOMPARE(kind->property("subTitle").toString(), QStringLiteral("自动生成的证书"));

    // A wrong password: refused in the box, and nothing changes.
    {
        FileDialogTyping typer({ m_pki.signerP12 });
        click(preferences, find(preferences, "chooseIdentityButton"));
        QTRY_COMPARE(typer.answered(), 1);
        QVERIFY2(typer.filters().first().contains(QStringLiteral("*.p12 *.pfx")), qPrintable(typer.filters().first()));
        QVERIFY2(typer.boxes().isEmpty(), qPrintable(typer.boxes().join('\n')));
    }
    QQuickItem *password = find(preferences, "identityPasswordField");
    QVERIFY(password);
    QTRY_VERIFY(password->isVisible());
    typeInto(preferences, password, QStringLiteral("not the password"));
    QTest::keyClick(preferences, Qt::Key_Return);
    QQuickItem *refusal = find(preferences, "identityPasswordError");
    QTRY_VERIFY(refusal->isVisible());
    QVERIFY2(refusal->property("text").toString().contains(QStringLiteral("证书密码不正确")),
             qPrintable(refusal->property("text").toString()));
    QVERIFY(!QSettings().contains(QStringLiteral("signing/identityFile")));
    QCOMPARE(kind->property("subTitle").toString(), QStringLiteral("自动生成的证书"));

    // The right one is taken.
    typeInto(preferences, password, m_pki.password);
    click(preferences, find(preferences, "identityPasswordOk"));
    // The box closes with its transition; a refusal would say why in it.
    QTRY_VERIFY2_WITH_TIMEOUT(!password->isVisible(), qPrintable(refusal->property("text").toString()), 30000);
    QCOMPARE(QSettings().value(QStringLiteral("signing/identityFile")).toString(), m_pki.signerP12);
    QCOMPARE(find(preferences, "identityName")->property("subTitle").toString(),
             QStringLiteral("Quillo Test Signer (Quillo Tests)"));
    QCOMPARE(find(preferences, "identityIssuer")->property("subTitle").toString(), QStringLiteral("Quillo Test CA"));
    QCOMPARE(kind->property("subTitle").toString(), QStringLiteral("signer.p12"));

    // The authority: typed, then tested for real.
    const QString address = QStringLiteral("http://127.0.0.1:%1/Timestamp/rfctime.do").arg(m_tsa->port());
    typeInto(preferences, find(preferences, "tsaAddressField"), address);
    click(preferences, find(preferences, "tsaTestButton"));
    QQuickItem *report = find(preferences, "tsaMessage");
    QTRY_VERIFY_WITH_TIMEOUT(report->property("text").toString().contains(QStringLiteral("Quillo Test TSA")), 15000);
    QCOMPARE(KyTsaSettings::host(), QStringLiteral("127.0.0.1"));
    QCOMPARE(KyTsaSettings::port(), m_tsa->port());
    preferences->close();

    // Signing a field from the window: the picture and the target through the real dialogs.
    const QString picture = m_dir.filePath("signature.png");
    QVERIFY(SignedPdf::makeSignaturePicture(picture));
    const QString target = m_dir.filePath("signed by me.pdf");
    KyDocument *doc = nullptr;
    KyFormModel *field = nullptr;
    QQuickItem *area = nullptr;
    openOneFieldForm(m_dir.filePath("field.pdf"), &doc, &field, &area);
    if (QTest::currentTestFailed())
        return;
    {
        FileDialogTyping typer({ picture, target });
        click(m_window, area);
        QTRY_COMPARE_WITH_TIMEOUT(typer.answered(), 2, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(target), 15000);
        QVERIFY2(typer.boxes().isEmpty(), qPrintable(typer.boxes().join('\n')));
    }

    const QByteArray pdfsig = SignedPdf::pdfsig(target);
    QVERIFY2(pdfsig.contains("Signer Certificate Common Name: Quillo Test Signer"), pdfsig.constData());
    QVERIFY2(pdfsig.contains("Signature is Valid."), pdfsig.constData());
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<SignedPdf::Signature> signatures = SignedPdf::signatures(file.readAll());
    QCOMPARE(signatures.size(), 1);
    // The authority set in the preferences stamped it.
    const QString failure = SignedPdf::verify(signatures.first(), m_dir.path(), m_pki.caCert, m_pki.tsaCert, true);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

// The identity's file replaced on disk by one under another password: the
// signing fails and says where to mend it, the field keeps its picture and
// the document its change. Once the identity is chosen again, Ctrl+S writes
// the signed copy under the name chosen for the signing; the original file
// is never written.
void QmlSigningSetupTest::aFailedSigningKeepsThePictureAndTheChosenCopy()
{
    const QString identity = m_dir.filePath("identity.p12");
    QVERIFY(QFile::copy(m_pki.signerP12, identity));
    QQuickWindow *preferences = openSigningPage();
    QVERIFY(preferences);
    chooseIdentity(preferences, identity, m_pki.password);
    if (QTest::currentTestFailed())
        return;
    preferences->close();

    const QString otherPassword = QStringLiteral("another password");
    QVERIFY(QFile::remove(identity));
    QByteArray output;
    QCOMPARE(QuilloTest::run(QStringLiteral("openssl"),
                             { "pkcs12", "-export", "-inkey", QDir(m_pki.dir).filePath("signer.key"), "-in",
                               m_pki.signerCert, "-certfile", m_pki.caCert, "-out", identity, "-passout",
                               "pass:" + otherPassword },
                             &output, &output),
             0);

    const QString form = m_dir.filePath("contract.pdf");
    KyDocument *doc = nullptr;
    KyFormModel *field = nullptr;
    QQuickItem *area = nullptr;
    openOneFieldForm(form, &doc, &field, &area);
    if (QTest::currentTestFailed())
        return;
    const QByteArray original = OutsideTools::fileHash(form);
    const QString picture = m_dir.filePath("my signature.png");
    QVERIFY(SignedPdf::makeSignaturePicture(picture));
    // A name no file in the folder starts like, so the name box completes nothing.
    const QString target = m_dir.filePath("the signed copy.pdf");
    {
        FileDialogTyping typer({ picture, target });
        click(m_window, area);
        QTRY_COMPARE_WITH_TIMEOUT(typer.answered(), 2, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!typer.boxes().isEmpty(), 15000);
        QCOMPARE(typer.boxes(), QStringList{ QStringLiteral("证书密码不正确，请在 首选项 → 签名 中重新输入") });
    }
    QVERIFY(!QFile::exists(target));
    QCOMPARE(OutsideTools::fileHash(form), original);
    // The picture stays in the field, and the document waits to be saved.
    QCOMPARE(field->isSign(), 0);
    QCOMPARE(QFileInfo(field->imgPath()).canonicalFilePath(), QFileInfo(picture).canonicalFilePath());
    QTRY_VERIFY(showsPicture(field));
    QVERIFY(doc->haveSignData());

    // The place the message names: the preferences' "签名" page.
    preferences = openSigningPage();
    QVERIFY(preferences);
    QCOMPARE(preferences->title(), QStringLiteral("首选项"));
    QCOMPARE(find(preferences, "preferencesEntry1")->property("modelData").toString(), QStringLiteral("签名"));
    chooseIdentity(preferences, identity, otherPassword);
    if (QTest::currentTestFailed())
        return;
    preferences->close();

    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window, QuilloTest::kPatientWaitMs));
    {
        FileDialogTyping typer({});
        QTest::keyClick(m_window, Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(target), 30000);
        QVERIFY2(typer.boxes().isEmpty(), qPrintable(typer.boxes().join('\n')));
        QCOMPARE(typer.answered(), 0);
    }
    const QByteArray pdfsig = SignedPdf::pdfsig(target);
    QVERIFY2(pdfsig.contains("Signature is Valid."), pdfsig.constData());
    QString check;
    QVERIFY2(OutsideTools::qpdfCheck(target, &check), qPrintable(check));
    QCOMPARE(OutsideTools::fileHash(form), original);
    // The tab follows the signed copy.
    QTRY_COMPARE(QFileInfo(doc->filePath()).canonicalFilePath(), QFileInfo(target).canonicalFilePath());
}

QUILLO_TEST_MAIN(QmlSigningSetupTest)
#include "tst_qmlsigningsetup.moc"
