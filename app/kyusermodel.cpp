#include "kyusermodel.h"

#include "kyappsettings.h"
#include "kycredentialstore.h"

#include <QLoggingCategory>
#include <QMetaProperty>
#include <QSettings>

Q_LOGGING_CATEGORY(lcUserModel, "quillo.user.profile")

namespace {
// The stored fields in their order of storing, loading, copying and clearing.
// The settings key and the key of the service's reply are the property name.
constexpr const char *kStoredFields[] = {
    "token",        "username",    "personalExpireTime", "uid",           "realNameStatus", "realNameType",
    "signPwdStatus", "phone",      "email",              "validCoins",    "memberType",     "payStatus",
    "signLinkExpireDays", "closeRealName", "takeCoins", "registerTime",
};

const QLatin1String kGroup("user");
const QLatin1String kTokenField("token");
// Where the token lives in the credential store.
const QLatin1String kTokenSecret("account-token");

QMetaType::Type typeOf(const QObject *object, const char *name)
{
    const QMetaObject *meta = object->metaObject();
    return QMetaType::Type(meta->property(meta->indexOfProperty(name)).typeId());
}

// The value in the property's type; what does not convert gives "", 0 or false.
QVariant converted(const QVariant &value, QMetaType::Type type)
{
    switch (type) {
    case QMetaType::Int: {
        bool ok = false;
        const int number = value.toInt(&ok);
        return ok ? number : 0;
    }
    case QMetaType::Bool:
        return value.canConvert<bool>() ? value.toBool() : false;
    default:
        return value.canConvert<QString>() ? value.toString() : QString();
    }
}

QVariant defaultOf(QMetaType::Type type)
{
    switch (type) {
    case QMetaType::Int:
        return 0;
    case QMetaType::Bool:
        return false;
    default:
        return QString();
    }
}
} // namespace

QString KyUserModel::token() const
{
    if (m_tokenRead.isValid() && !m_tokenTaken) {
        // Waits for the store. The change is announced from the event loop,
        // not from inside this read of the property.
        const QString stored = KyCredentialStore::instance()->take(m_tokenRead);
        m_tokenChangeOwed = m_tokenChangeOwed || stored != m_token;
        m_token = stored;
        m_tokenTaken = true;
    }
    return m_token;
}

void KyUserModel::finishTokenRead(quint64 number)
{
    if (number != m_tokenReadNumber || !m_tokenRead.isValid())
        return;
    token();
    const bool changed = m_tokenChangeOwed;
    m_tokenRead = KyPendingSecret();
    m_tokenTaken = false;
    m_tokenChangeOwed = false;
    if (changed)
        emit tokenChanged();
    emit tokenLoaded();
}

void KyUserModel::save()
{
    // The token must be known before it is written back.
    const QString currentToken = token();
    QSettings &store = KyAppSettings::instance()->store();
    store.beginGroup(kGroup);
    for (const char *name : kStoredFields) {
        if (kTokenField == QLatin1String(name))
            continue;
        store.setValue(QLatin1String(name), property(name));
    }
    // A token written in the clear by an earlier version goes away once the
    // credential store keeps it across sessions; until then it stays, or the
    // user would be signed out at the next start.
    KyCredentialStore *secrets = KyCredentialStore::instance();
    if (secrets->write(kTokenSecret, currentToken) && secrets->isPersistent())
        store.remove(kTokenField);
    store.endGroup();
    store.sync();
}

void KyUserModel::load()
{
    QSettings &store = KyAppSettings::instance()->store();
    store.beginGroup(kGroup);
    KyCredentialStore *secrets = KyCredentialStore::instance();
    const quint64 number = ++m_tokenReadNumber;
    const QString clearToken = store.value(kTokenField).toString();
    if (clearToken.isEmpty()) {
        m_tokenTaken = false;
        m_tokenRead = secrets->readLater(kTokenSecret, this, [this, number] { finishTokenRead(number); });
    } else {
        // A token an earlier version stored in the clear moves into the
        // credential store now; the store's own token, if any, wins.
        QString token = secrets->read(kTokenSecret);
        if (token.isEmpty())
            token = clearToken;
        if (secrets->write(kTokenSecret, token) && secrets->isPersistent()) {
            qCInfo(lcUserModel) << "moved the stored account token into the credential store";
            store.remove(kTokenField);
        }
        setToken(token);
        QMetaObject::invokeMethod(
            this, [this, number] {
                if (number == m_tokenReadNumber)
                    emit tokenLoaded();
            },
            Qt::QueuedConnection);
    }
    for (const char *name : kStoredFields) {
        if (kTokenField == QLatin1String(name))
            continue;
        const QMetaType::Type type = typeOf(this, name);
        setProperty(name, converted(store.value(QLatin1String(name), defaultOf(type)), type));
    }
    store.endGroup();
}

void KyUserModel::clear()
{
    for (const char *name : kStoredFields)
        setProperty(name, defaultOf(typeOf(this, name)));
    save();
}

void KyUserModel::saveFromMap(const QVariantMap &map)
{
    for (const char *name : kStoredFields) {
        const auto found = map.constFind(QLatin1String(name));
        if (found != map.constEnd())
            setProperty(name, converted(found.value(), typeOf(this, name)));
    }
    save();
    emit userInfoSaved();
}
