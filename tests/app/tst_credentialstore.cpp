#include "quillotest.h"

#include "kycredentialstore.h"

#include <QTimer>
#include <QUuid>

// Runs against the Secret Service when one answers (scripts/run-tests.sh starts
// one), and against the in-memory fallback otherwise; both must behave alike
// within a session.
class CredentialStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void writeReadRemove();
    void emptySecretRemoves();
    void emptyKeyIsRefused();
    void missingKeyReadsEmpty();
    void callsHandleNoEventsOfTheCaller();

private:
    QString key(const char *name) const { return m_prefix + QLatin1String(name); }
    QString m_prefix;
};

void CredentialStoreTest::initTestCase()
{
    qputenv("QUILLO_KEYCHAIN_SERVICE", "Quillo-test-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces));
    m_prefix = QStringLiteral("k-");
    qInfo() << "credential store persistent:" << KyCredentialStore::instance()->isPersistent();
}

void CredentialStoreTest::writeReadRemove()
{
    KyCredentialStore *store = KyCredentialStore::instance();
    QVERIFY(store->write(key("a"), QStringLiteral("秘密 pw+1")));
    QCOMPARE(store->read(key("a")), QStringLiteral("秘密 pw+1"));
    QVERIFY(store->write(key("a"), QStringLiteral("second")));
    QCOMPARE(store->read(key("a")), QStringLiteral("second"));
    QVERIFY(store->remove(key("a")));
    QCOMPARE(store->read(key("a")), QString());
    qInfo() << "persistent after use:" << store->isPersistent();
}

void CredentialStoreTest::emptySecretRemoves()
{
    KyCredentialStore *store = KyCredentialStore::instance();
    QVERIFY(store->write(key("b"), QStringLiteral("x")));
    QVERIFY(store->write(key("b"), QString()));
    QCOMPARE(store->read(key("b")), QString());
}

void CredentialStoreTest::emptyKeyIsRefused()
{
    KyCredentialStore *store = KyCredentialStore::instance();
    QVERIFY(!store->write(QString(), QStringLiteral("x")));
    QCOMPARE(store->read(QString()), QString());
}

void CredentialStoreTest::missingKeyReadsEmpty()
{
    QCOMPARE(KyCredentialStore::instance()->read(key("never-written")), QString());
}

void CredentialStoreTest::callsHandleNoEventsOfTheCaller()
{
    // Views call the store in the middle of their own work; nothing queued
    // behind that work may run before the call returns.
    bool ran = false;
    QTimer::singleShot(0, this, [&ran] { ran = true; });
    KyCredentialStore *store = KyCredentialStore::instance();
    QVERIFY(store->write(key("c"), QStringLiteral("v")));
    QCOMPARE(store->read(key("c")), QStringLiteral("v"));
    QVERIFY(store->remove(key("c")));
    QVERIFY(!ran);
    QTRY_VERIFY(ran);
}

QUILLO_TEST_MAIN(CredentialStoreTest)
#include "tst_credentialstore.moc"
