/*
 * Exercises the credential store through its blocking calls write, read and remove, and through
 * readLater, which tells a callback that the answer is in and leaves the value to be fetched with
 * take. Each test that stores a secret uses a key of its own, so the tests do not disturb one
 * another. The program has a second role: started with QUILLO_TEST_REMOVE_AND_QUIT set, it removes
 * that one key and exits, which the last test uses to check a removal made by another process.
 */
#include "quillotest.h"

#include "kycredentialstore.h"

#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>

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
    void removalsAreSeenByWhatFollows();
    void readLaterAnswersOnceFromTheEventLoop();
    void readLaterTellsNobodyOnceTheReaderIsGone();
    void removalLeftAtTheEndIsDone();

private:
    // The prefix is set in initTestCase, so keys are complete only from then on.
    QString key(const char *name) const { return m_prefix + QLatin1String(name); }
    QString m_prefix;
};

void CredentialStoreTest::initTestCase()
{
    m_prefix = QStringLiteral("k-");
    qInfo() << "credential store persistent:" << KyCredentialStore::instance()->isPersistent();
}

// Covers text outside ASCII, a blank and a plus sign, then an overwrite: the second write must
// replace the first value.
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

// Writing an empty secret succeeds and acts as a removal; afterwards the key reads like one that
// was never written.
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
    // A zero timer fires as soon as the caller's event loop turns. If a store call ran such a loop
    // while waiting, ran would be true before the calls are done; the final wait shows that the
    // timer was really pending.
    QTimer::singleShot(0, this, [&ran] { ran = true; });
    KyCredentialStore *store = KyCredentialStore::instance();
    QVERIFY(store->write(key("c"), QStringLiteral("v")));
    QCOMPARE(store->read(key("c")), QStringLiteral("v"));
    QVERIFY(store->remove(key("c")));
    QVERIFY(!ran);
    QTRY_VERIFY(ran);
}

// A removal must take effect before the write that follows it; carried out late, it would delete
// the new value.
void CredentialStoreTest::removalsAreSeenByWhatFollows()
{
    KyCredentialStore *store = KyCredentialStore::instance();
    QVERIFY(store->write(key("d"), QStringLiteral("first")));
    QVERIFY(store->remove(key("d")));
    QVERIFY(store->write(key("d"), QStringLiteral("written after the removal")));
    QCOMPARE(store->read(key("d")), QStringLiteral("written after the removal"));
    QVERIFY(store->remove(key("d")));
    // Removing a key that is already gone still reports success.
    QVERIFY(store->remove(key("d")));
    QCOMPARE(store->read(key("d")), QString());
}

void CredentialStoreTest::readLaterAnswersOnceFromTheEventLoop()
{
    KyCredentialStore *store = KyCredentialStore::instance();
    QVERIFY(store->write(key("e"), QStringLiteral("later")));
    int told = 0;
    const KyPendingSecret read = store->readLater(key("e"), this, [&told] { ++told; });
    QVERIFY(read.isValid());
    // The callback must not run from inside readLater, because the caller does not have the handle
    // yet.
    QCOMPARE(told, 0);
    QTRY_COMPARE(told, 1);
    QCOMPARE(store->take(read), QStringLiteral("later"));
    // Taken before the answer is in, it waits for it.
    int toldMissing = 0;
    const KyPendingSecret missing = store->readLater(key("never-written"), this, [&toldMissing] { ++toldMissing; });
    // Here take blocks until the answer is there. The callback is still made afterwards, and once.
    QCOMPARE(store->take(missing), QString());
    QTRY_COMPARE(toldMissing, 1);
    // A further blocking read and a turn of the event loop would bring out any repeated callback.
    store->read(key("e"));
    QCoreApplication::processEvents();
    QCOMPARE(told, 1);
    QCOMPARE(toldMissing, 1);
    // A default handle belongs to no read and gives an empty secret. An empty key gives such an
    // invalid handle as well.
    QCOMPARE(store->take(KyPendingSecret()), QString());
    QVERIFY(!store->readLater(QString(), this, [] {}).isValid());
}

void CredentialStoreTest::readLaterTellsNobodyOnceTheReaderIsGone()
{
    KyCredentialStore *store = KyCredentialStore::instance();
    bool told = false;
    auto *reader = new QObject;
    const KyPendingSecret read = store->readLater(key("f"), reader, [&told] { told = true; });
    // The reader is the callback's context, so deleting it before the answer is delivered must
    // cancel the call.
    delete reader;
    bool droppedTold = false;
    // The returned handle is not kept. With it gone nobody can take the secret, so this callback
    // must not be made either, although its reader is alive.
    store->readLater(key("f"), this, [&droppedTold] { droppedTold = true; });
    // Every answer is in and handed on once a later call has returned.
    store->read(key("f"));
    QCoreApplication::processEvents();
    QVERIFY(!told);
    QVERIFY(!droppedTold);
    QCOMPARE(store->take(read), QString());
}

void CredentialStoreTest::removalLeftAtTheEndIsDone()
{
    // A program that removes a secret and ends at once still removes it.
    KyCredentialStore *store = KyCredentialStore::instance();
    // The in-memory fallback belongs to one process, so a child could not remove the parent's
    // secret.
    if (!store->isPersistent())
        QSKIP("no credential store answers: nothing outlives the process");
    QVERIFY(store->write(key("g"), QStringLiteral("removed at the end")));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QUILLO_TEST_REMOVE_AND_QUIT", key("g"));
    child.setProcessEnvironment(environment);
    // Starts this same program again; the variable makes its main take the short way out. Exit
    // code 0 means that remove reported success, and the read below shows that the removal was
    // complete when the child ended.
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(store->read(key("g")), QString());
}

// Written out instead of using QUILLO_TEST_MAIN because the child's role has to be decided before
// any test runs. Otherwise the child would run the whole suite and start children of its own.
int main(int argc, char *argv[])
{
    QuilloTest::prepareEnvironment();
    QApplication app(argc, argv);
    QuilloTest::setIdentity();
    const QString removeAndQuit = qEnvironmentVariable("QUILLO_TEST_REMOVE_AND_QUIT");
    // Comes after the environment and identity are set, so the child works under the same identity
    // as its parent. It returns without ever running the event loop.
    if (!removeAndQuit.isEmpty())
        return KyCredentialStore::instance()->remove(removeAndQuit) ? 0 : 1;
    QuilloTest::setUnattended();
    CredentialStoreTest tc;
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_credentialstore.moc"
