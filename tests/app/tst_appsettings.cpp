/*
 * Checks how the user profile is kept in memory, written to the settings and read back, with its
 * token held apart in the credential store. All tests share the one settings object, model and
 * store, so init empties the profile before each of them. Since load gets a stored token
 * asynchronously, those tests start it, act while the read is pending, and then run the event loop
 * or call settleStore before they count signals.
 */
#include "quillotest.h"

#include "kyappsettings.h"
#include "kycredentialstore.h"
#include "kyusermodel.h"

#include <QFile>
#include <QMetaProperty>
#include <QSettings>
#include <QSignalSpy>

namespace {
// The sixteen stored fields, in their order.
const QStringList kStored = { "token",         "username",   "personalExpireTime", "uid",
                              "realNameStatus", "realNameType", "signPwdStatus",   "phone",
                              "email",         "validCoins", "memberType",         "payStatus",
                              "signLinkExpireDays", "closeRealName", "takeCoins",  "registerTime" };

// Counts every change signal of the profile by property name.
class ChangeCounter : public QObject
{
public:
    // Starts at propertyOffset, which leaves out the properties inherited from QObject. Counting
    // begins here, so a test creates the counter after its preparations and just before the step
    // it measures.
    explicit ChangeCounter(KyUserModel *model)
    {
        const QMetaObject *meta = model->metaObject();
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            const QString name = QString::fromLatin1(property.name());
            auto *spy = new QSignalSpy(model, property.notifySignal());
            m_spies.insert(name, spy);
        }
    }
    ~ChangeCounter() override { qDeleteAll(m_spies); }
    // The hash has no fixed order, so the names are sorted. A list compared with this one must be
    // in sorted order as well.
    QStringList changed() const
    {
        QStringList names;
        for (auto it = m_spies.begin(); it != m_spies.end(); ++it)
            if (it.value()->count() > 0)
                names << it.key();
        names.sort();
        return names;
    }
    // The name must be one of the model's own properties: an unknown one yields a null spy, which
    // is dereferenced here.
    int count(const QString &name) const { return m_spies.value(name)->count(); }

private:
    QHash<QString, QSignalSpy *> m_spies;
};

// Reads the raw settings file, so a test can look for text under whatever key it was written. The
// sync comes first because QSettings may still hold changes in memory. A file that cannot be
// opened gives an empty array.
QByteArray settingsBytes()
{
    QSettings &store = KyAppSettings::instance()->store();
    store.sync();
    QFile file(store.fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class AppSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void propertiesInTheirOrder();
    void loadWithNothingStoredEmitsNothing();
    void saveThenLoadRestoresEveryField();
    void tokenIsKeptOutOfTheSettingsFile();
    void clearTokenOfAnEarlierVersionMoves();
    void clearResetsStoredFieldsOnly();
    void saveFromMap_data();
    void saveFromMap();
    void storedTokenFollowsLoad();
    void tokenAskedBeforeTheReadEndsWaitsForIt();
    void tokenSetWhileReadingStands();
    void saveWhileReadingKeepsTheStoredToken();
    void sameTokenTwiceEmitsOnce();
    void isLoginOnlyTestsEmptiness();

private:
    KyUserModel *user() const { return KyAppSettings::instance()->user(); }
    // Stores token in the credential store as an earlier session left it,
    // with the model signed out and nothing stored in the clear.
    void storeEarlierToken(const QString &token);
    // Returns once the store has answered every job started so far, and the
    // answers have been handed to their readers.
    void settleStore();
};

void AppSettingsTest::initTestCase()
{
    QCOMPARE(KyAppSettings::instance()->store().organizationName(), QStringLiteral("com.tolmar.Varnel"));
    QCOMPARE(KyAppSettings::instance()->store().applicationName(), QStringLiteral("Quillo"));
    QCOMPARE(user()->parent(), KyAppSettings::instance());
}

// clear() resets the stored fields only, so the two in-memory ones are emptied by hand; otherwise
// a password set by one test would reach the next.
void AppSettingsTest::init()
{
    user()->clear();
    user()->setCaPWD(QString());
    user()->setCaFileUrl(QUrl());
}

// Pins the declaration order of the properties: the sixteen stored ones first, then the two that
// live in memory. A property that is added or moved has to be changed in kStored or here too.
void AppSettingsTest::propertiesInTheirOrder()
{
    const QMetaObject *meta = user()->metaObject();
    QStringList names;
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
        names << QString::fromLatin1(meta->property(i).name());
    QCOMPARE(names, kStored + QStringList({ "caFileUrl", "caPWD" }));
}

// After init each field already has its default, so load finds nothing different and must stay
// silent.
void AppSettingsTest::loadWithNothingStoredEmitsNothing()
{
    ChangeCounter counter(user());
    user()->load();
    QCOMPARE(counter.changed(), QStringList());
    QCOMPARE(user()->token(), QString());
}

void AppSettingsTest::saveThenLoadRestoresEveryField()
{
    // Each value differs from the default of its type. After the reset further down, every one of
    // the sixteen fields therefore has to signal when load brings it back; a field left at its
    // default would not show up in the counter.
    KyUserModel *u = user();
    u->setToken("tk");
    u->setUsername("张三");
    u->setPersonalExpireTime(1800000000);
    u->setUid("u-9");
    u->setRealNameStatus(4);
    u->setRealNameType(2);
    u->setSignPwdStatus(true);
    u->setPhone("138");
    u->setEmail("z@x");
    u->setValidCoins(5);
    u->setMemberType(3);
    u->setPayStatus(true);
    u->setSignLinkExpireDays(7);
    u->setCloseRealName(true);
    u->setTakeCoins(9);
    u->setRegisterTime(1700000000);
    u->save();

    // Put defaults in memory without touching the store, then load.
    for (const QString &name : kStored)
        u->setProperty(name.toLatin1().constData(), QVariant(u->property(name.toLatin1().constData()).metaType()));
    // Created after the reset, so that only the signals sent because of load are counted.
    ChangeCounter counter(u);
    u->load();
    QStringList expected = kStored;
    expected.sort();
    // The token follows once the credential store has answered.
    QTRY_COMPARE(counter.changed(), expected);
    // The token arrives by a different way than the other fields, and must still signal just once.
    QCOMPARE(counter.count("token"), 1);
    QCOMPARE(u->token(), QStringLiteral("tk"));
    QCOMPARE(u->username(), QStringLiteral("张三"));
    QCOMPARE(u->personalExpireTime(), 1800000000);
    QCOMPARE(u->realNameStatus(), 4);
    QVERIFY(u->signPwdStatus());
    QVERIFY(u->payStatus());
    QVERIFY(u->closeRealName());
    QCOMPARE(u->takeCoins(), 9);
    QCOMPARE(u->registerTime(), 1700000000);
    QCOMPARE(KyAppSettings::instance()->store().value("user/uid").toString(), QStringLiteral("u-9"));
}

// The user name serves as the control: finding it in the file shows that save reached the disk, so
// the absence of the token there means something. The token itself has to be in the credential
// store under "account-token".
void AppSettingsTest::tokenIsKeptOutOfTheSettingsFile()
{
    user()->setToken("SECRET-TOKEN-4711");
    user()->setUsername("visible");
    user()->save();
    const QByteArray bytes = settingsBytes();
    QVERIFY(bytes.contains("visible"));
    QVERIFY(!bytes.contains("SECRET-TOKEN-4711"));
    QVERIFY(!KyAppSettings::instance()->store().contains("user/token"));
    QCOMPARE(KyCredentialStore::instance()->read("account-token"), QStringLiteral("SECRET-TOKEN-4711"));
}

void AppSettingsTest::clearTokenOfAnEarlierVersionMoves()
{
    // Plants a token in the settings file, where load has to pick it up, pass it to the credential
    // store and delete the readable copy.
    KyAppSettings::instance()->store().setValue("user/token", "OLD-CLEAR-TOKEN");
    user()->load();
    QCOMPARE(user()->token(), QStringLiteral("OLD-CLEAR-TOKEN"));
    QVERIFY(!settingsBytes().contains("OLD-CLEAR-TOKEN"));
    // This empties the token in memory only. The file no longer has it, so the second load can get
    // it back from nowhere but the credential store, which proves that it was moved and not just
    // dropped.
    user()->setToken(QString());
    user()->load();
    QCOMPARE(user()->token(), QStringLiteral("OLD-CLEAR-TOKEN"));
}

void AppSettingsTest::clearResetsStoredFieldsOnly()
{
    user()->setToken("t");
    user()->setValidCoins(3);
    user()->setCaPWD("ca-pass");
    user()->setCaFileUrl(QUrl::fromLocalFile("/tmp/id.p12"));
    user()->save();
    ChangeCounter counter(user());
    user()->clear();
    // Only these two stored fields differed from their defaults, so only they signal; the
    // certificate password and file keep their values.
    QCOMPARE(counter.changed(), (QStringList{ "token", "validCoins" }));
    QCOMPARE(user()->caPWD(), QStringLiteral("ca-pass"));
    QCOMPARE(user()->caFileUrl(), QUrl::fromLocalFile("/tmp/id.p12"));
    // Loading again shows that clear() emptied the stored copies too, not just the memory.
    user()->load();
    QCOMPARE(user()->token(), QString());
    QCOMPARE(user()->validCoins(), 0);
    QCOMPARE(KyCredentialStore::instance()->read("account-token"), QString());
    // Neither of the two in-memory fields is ever written.
    QVERIFY(!settingsBytes().contains("ca-pass"));
    QVERIFY(!KyAppSettings::instance()->store().contains("user/caPWD"));
}

// Each row gives the map to save, the properties that must signal, and one field with the value it
// must have afterwards. The rows start from the cleared profile, so a value equal to the default
// does not count as a change.
void AppSettingsTest::saveFromMap_data()
{
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<QStringList>("changed");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("empty map") << QVariantMap() << QStringList() << "uid" << QVariant(QString());
    QTest::newRow("numeric uid as text") << QVariantMap{ { "uid", 12345 } } << QStringList{ "uid" } << "uid"
                                         << QVariant(QStringLiteral("12345"));
    QTest::newRow("payStatus 1") << QVariantMap{ { "payStatus", 1 } } << QStringList{ "payStatus" } << "payStatus"
                                 << QVariant(true);
    QTest::newRow("double seconds") << QVariantMap{ { "registerTime", 1700000000.0 } }
                                    << QStringList{ "registerTime" } << "registerTime" << QVariant(1700000000);
    // Neither the text "many" nor a list converts to a number, so both fields stay as they were
    // and neither signals.
    QTest::newRow("unconvertible int") << QVariantMap{ { "validCoins", "many" }, { "takeCoins", QVariantList{ 1 } } }
                                       << QStringList() << "validCoins" << QVariant(0);
    // caPWD is a property of the model but not a stored field, so a map must not be able to set
    // it.
    QTest::newRow("unknown keys ignored") << QVariantMap{ { "nickname", "x" }, { "caPWD", "p" } } << QStringList()
                                          << "caPWD" << QVariant(QString());
    QTest::newRow("token from the reply") << QVariantMap{ { "token", "fresh" } } << QStringList{ "token" } << "token"
                                          << QVariant(QStringLiteral("fresh"));
}

void AppSettingsTest::saveFromMap()
{
    QFETCH(QVariantMap, map);
    QFETCH(QStringList, changed);
    QFETCH(QString, field);
    QFETCH(QVariant, value);

    ChangeCounter counter(user());
    QSignalSpy saved(user(), &KyUserModel::userInfoSaved);
    user()->saveFromMap(map);
    // Expected once for every row, even when the map is empty or changes nothing.
    QCOMPARE(saved.count(), 1);
    QCOMPARE(counter.changed(), changed);
    QCOMPARE(user()->property(field.toLatin1().constData()), value);
    // These two have no entry in the settings: caPWD is not stored and the token goes to the
    // credential store. The others are compared as text, because a settings file may return a
    // number or a bool as a string.
    if (field != "caPWD" && field != "token")
        QCOMPARE(KyAppSettings::instance()->store().value("user/" + field).toString(), value.toString());
}

// The secret is written straight to the store, past the model. Emptying the model's token leaves
// that secret alone, and the last check makes sure that load will not find a readable copy in the
// settings instead.
void AppSettingsTest::storeEarlierToken(const QString &token)
{
    QVERIFY(KyCredentialStore::instance()->write("account-token", token));
    user()->setToken(QString());
    QVERIFY(!KyAppSettings::instance()->store().contains("user/token"));
}

void AppSettingsTest::settleStore()
{
    // The store's jobs run one after the other: a read started now answers after them.
    KyCredentialStore::instance()->read("nothing-here");
    // The blocking read handles no events itself, so answers queued for their readers are
    // delivered here.
    QCoreApplication::processEvents();
}

void AppSettingsTest::storedTokenFollowsLoad()
{
    storeEarlierToken("from-an-earlier-session");
    QSignalSpy changed(user(), &KyUserModel::tokenChanged);
    QSignalSpy loaded(user(), &KyUserModel::tokenLoaded);
    user()->load();
    // Both come from the event loop, never from inside load().
    QCOMPARE(changed.count(), 0);
    QCOMPARE(loaded.count(), 0);
    QTRY_COMPARE(loaded.count(), 1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(user()->token(), QStringLiteral("from-an-earlier-session"));
    QVERIFY(KyAppSettings::instance()->isLogin());
    // Gives a second, unwanted answer the chance to arrive before the counts are checked again.
    settleStore();
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(changed.count(), 1);
}

// Asking for the token while its read is pending blocks until the answer is in, whether through
// isLogin, the getter or the property. The change signal still comes later from the event loop,
// and only once.
void AppSettingsTest::tokenAskedBeforeTheReadEndsWaitsForIt()
{
    storeEarlierToken("asked-at-once");
    QSignalSpy changed(user(), &KyUserModel::tokenChanged);
    QSignalSpy loaded(user(), &KyUserModel::tokenLoaded);
    user()->load();
    // Nobody sees the empty token of a read that has not ended.
    QVERIFY(KyAppSettings::instance()->isLogin());
    QCOMPARE(user()->token(), QStringLiteral("asked-at-once"));
    QCOMPARE(user()->property("token").toString(), QStringLiteral("asked-at-once"));
    QCOMPARE(changed.count(), 0); // not from inside the property's read
    QTRY_COMPARE(loaded.count(), 1);
    QCOMPARE(changed.count(), 1);
    settleStore();
    QCOMPARE(changed.count(), 1);
}

// A token set or cleared during a pending read is newer than the stored one, so the late answer
// must be dropped: it neither replaces the token nor emits tokenLoaded.
void AppSettingsTest::tokenSetWhileReadingStands()
{
    storeEarlierToken("stored-before");
    QSignalSpy loaded(user(), &KyUserModel::tokenLoaded);
    QSignalSpy changed(user(), &KyUserModel::tokenChanged);
    user()->load();
    user()->setToken("signed-in-now");
    // This one signal comes from setToken itself; the count must still be 1 after the old answer
    // has come in.
    QCOMPARE(changed.count(), 1);
    settleStore();
    QCOMPARE(user()->token(), QStringLiteral("signed-in-now"));
    QCOMPARE(loaded.count(), 0);
    QCOMPARE(changed.count(), 1);

    // Signing out while the read runs stays signed out.
    user()->load();
    // Clearing also has to remove the stored secret, or the next load would sign the user in
    // again.
    user()->clear();
    settleStore();
    QVERIFY(!KyAppSettings::instance()->isLogin());
    QCOMPARE(KyCredentialStore::instance()->read("account-token"), QString());
}

// While the read is pending the model has no token of its own yet. Saving that emptiness would
// erase the secret, since writing an empty one removes it. Both ways of saving, save and
// saveFromMap, are tried during a read.
void AppSettingsTest::saveWhileReadingKeepsTheStoredToken()
{
    storeEarlierToken("kept-through-a-save");
    user()->load();
    user()->setUsername("saved at once");
    user()->save();
    QCOMPARE(KyCredentialStore::instance()->read("account-token"), QStringLiteral("kept-through-a-save"));
    user()->load();
    user()->saveFromMap({ { "uid", "u-1" } });
    QCOMPARE(KyCredentialStore::instance()->read("account-token"), QStringLiteral("kept-through-a-save"));
    QCOMPARE(user()->token(), QStringLiteral("kept-through-a-save"));
}

// The second call brings no change, so it must not signal.
void AppSettingsTest::sameTokenTwiceEmitsOnce()
{
    QSignalSpy spy(user(), &KyUserModel::tokenChanged);
    user()->setToken("same");
    user()->setToken("same");
    QCOMPARE(spy.count(), 1);
}

void AppSettingsTest::isLoginOnlyTestsEmptiness()
{
    QVERIFY(!KyAppSettings::instance()->isLogin());
    // A single blank counts as signed in: the token is neither trimmed nor checked for validity.
    user()->setToken(" ");
    QVERIFY(KyAppSettings::instance()->isLogin());
    user()->clear();
    QVERIFY(!KyAppSettings::instance()->isLogin());
}

QUILLO_TEST_MAIN(AppSettingsTest)
#include "tst_appsettings.moc"
