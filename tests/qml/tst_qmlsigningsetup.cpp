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
#include "mainwindowfixture.h"
#include "quickitems.h"
#include "signedpdf.h"
#include "testpki.h"
#include "tsaserver.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>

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

private:
    QObject *menuBar() const { return m_window->property("menuBar").value<QObject *>(); }
    static QQuickItem *find(QQuickWindow *window, const char *name)
    {
        return QuickItems::find(window->contentItem(), QString::fromLatin1(name));
    }
    static void click(QQuickWindow *window, QQuickItem *item);
    static void typeInto(QQuickWindow *window, QQuickItem *field, const QString &text);
    QQuickWindow *openSigningPage();

    QTemporaryDir m_dir;
    TestPki m_pki;
    std::unique_ptr<TsaServer> m_tsa;
};

void QmlSigningSetupTest::initTestCase()
{
    qputenv("QUILLO_KEYCHAIN_SERVICE", "Quillo-test-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces));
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
    if (!preferences || !QTest::qWaitForWindowExposed(preferences))
        return nullptr;
    preferences->requestActivate();
    QTest::qWaitForWindowActive(preferences);
    click(preferences, find(preferences, "preferencesEntry1"));
    return preferences;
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
    const QString form = m_dir.filePath("field.pdf");
    QList<int> fields;
    QString error;
    QVERIFY2(SignedPdf::makeFieldPdf(form, { "100 100 280 160" }, &fields, &error), qPrintable(error));
    const QString picture = m_dir.filePath("signature.png");
    QVERIFY(SignedPdf::makeSignaturePicture(picture));
    const QString target = m_dir.filePath("signed by me.pdf");
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QVERIFY(QMetaObject::invokeMethod(m_window, "preOpenFile", Q_ARG(QVariant, QVariant(QStringList{ form }))));
    KyDocument *doc = nullptr;
    QTRY_VERIFY((doc = KyMupdfManager::instance()->getDocWithFileUrl(QUrl::fromLocalFile(form))) && doc->isOpened());
    KyFormModel *field = nullptr;
    QTRY_VERIFY([&] {
        for (QObject *object : doc->getFormDataWithPage(0))
            if (auto *model = qobject_cast<KyFormModel *>(object); model && model->type() == KyFormModel::SignatureField)
                field = model;
        return field != nullptr;
    }());
    QQuickItem *area = nullptr;
    QTRY_VERIFY((area = FormReader::fillArea(m_window->contentItem(), field)) && area->isVisible());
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

QUILLO_TEST_MAIN(QmlSigningSetupTest)
#include "tst_qmlsigningsetup.moc"
