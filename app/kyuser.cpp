/*
 * Verifies a token over HTTP and keeps the phone, email and signed-in flag that result. The
 * constructor finds a remembered token, first in the settings and otherwise in the credential
 * store, and hands it to loginWithToken(), the same path a caller's token takes. The reply handler
 * there is the one place that sets m_isLoggedIn to true. A refused or failed verification leaves
 * the present state as it was and emits nothing.
 */
#include "kyuser.h"

#include "kyappsettings.h"
#include "kycredentialstore.h"
#include "kyplatform_user.h"
#include "kyserviceconfig.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>

#include <utility>

Q_LOGGING_CATEGORY(lcUser, "quillo.user")

namespace {
// The same key names the token in the plain settings and in the credential store.
const QLatin1String kAuthToken("authToken");

// A verification counts only with a profile object: "phone" or "email" as text,
// and neither of them of another kind.
bool readProfile(const QByteArray &body, QString *phone, QString *email)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return false;
    const QJsonObject object = document.object();
    // A missing key gives Undefined, while a JSON null is a value of another kind and is refused.
    // So {"phone":"1"} passes with an empty email, and {"phone":"1","email":null} fails. The
    // outputs are written only on success.
    const QJsonValue phoneValue = object.value(QLatin1String("phone"));
    const QJsonValue emailValue = object.value(QLatin1String("email"));
    if (!(phoneValue.isString() || phoneValue.isUndefined()) || !(emailValue.isString() || emailValue.isUndefined()))
        return false;
    if (phoneValue.isUndefined() && emailValue.isUndefined())
        return false;
    *phone = phoneValue.toString();
    *email = emailValue.toString();
    return true;
}

// A token an earlier version stored in the clear; it moves into the credential
// store, once that keeps it across sessions.
QString clearTokenMoved()
{
    QSettings &settings = KyAppSettings::instance()->store();
    const QString clearToken = settings.value(kAuthToken).toString();
    if (!clearToken.isEmpty()) {
        KyCredentialStore *secrets = KyCredentialStore::instance();
        // The clear copy is removed only after a successful write to a persistent store; otherwise
        // it stays and the move is tried again at the next start. Either way the token is
        // returned, so this session can sign in with it.
        if (secrets->write(kAuthToken, clearToken) && secrets->isPersistent()) {
            settings.remove(kAuthToken);
            settings.sync();
        }
    }
    return clearToken;
}
} // namespace

KyUser::KyUser(QObject *parent)
    : QObject(parent)
    , m_access(new QNetworkAccessManager(this))
{
    // The request body carries the token, so a redirect to another scheme, host or port is not
    // followed.
    m_access->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    const QString clearToken = clearTokenMoved();
    if (!clearToken.isEmpty()) {
        loginWithToken(clearToken);
        return;
    }
    // The remembered token is read on the credential store's thread, so that
    // start-up does not wait for the store; it is verified once it is in.
    KyCredentialStore *secrets = KyCredentialStore::instance();
    m_storedToken = secrets->readLater(kAuthToken, this, [this, secrets] {
        const QString token = secrets->take(std::exchange(m_storedToken, KyPendingSecret()));
        if (!token.isEmpty())
            loginWithToken(token);
    });
}

KyUser *KyUser::instance()
{
    // Never deleted, so no destructor runs at program exit. The first call also starts the search
    // for a remembered token.
    static KyUser *object = new KyUser;
    return object;
}

QString KyUser::getWindowsUserName()
{
    const QString name = KyPlatform::loginUserName();
    if (name.isEmpty())
        qCWarning(lcUser) << "无法获取用户名";
    return name;
}

QString KyUser::getSystemUserName() const
{
    return getWindowsUserName();
}

QString KyUser::verifyAddress()
{
    return KyServiceConfig::authBaseUrl() + QStringLiteral("/auth/verify");
}

void KyUser::login(const QString &phone, const QString &password)
{
    Q_UNUSED(password)
    if (m_phoneNumber == phone)
        return;
    m_phoneNumber = phone;
    emit phoneNumberChanged();
}

void KyUser::logout()
{
    // The three fields change before the first signal, so a slot never sees a half-cleared state.
    m_isLoggedIn = false;
    m_phoneNumber.clear();
    m_email.clear();
    emit loggedInChanged();
    emit phoneNumberChanged();
    emit emailChanged();
}

void KyUser::loginWithToken(const QString &token)
{
    const QUrl url(verifyAddress(), QUrl::TolerantMode);
    // Checked before the request is built, so the token is not sent to a refused address.
    if (!KyServiceConfig::isAllowedAddress(url)) {
        qCWarning(lcUser).noquote() << "Login failed: the verification address is not https:"
                                    << url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
        return;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // A stalled transfer is aborted and still ends in finished, with an error set, so the handler
    // below runs then too.
    request.setTransferTimeout(KyServiceConfig::timeoutMs());
    const QByteArray body = QJsonDocument(QJsonObject{ { QStringLiteral("token"), token } }).toJson(QJsonDocument::Indented);
    QNetworkReply *reply = m_access->post(request, body);
    connect(reply, &QNetworkReply::finished, this, [this, reply, token] {
        reply->deleteLater();
        // Without an HTTP status the attribute is invalid and toInt() gives 0, which the range
        // check below refuses.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError) {
            qCDebug(lcUser).noquote() << "Login failed:" << reply->errorString();
            return;
        }
        QString phone;
        QString email;
        if (status < 200 || status > 299 || !readProfile(reply->readAll(), &phone, &email)) {
            qCDebug(lcUser).noquote() << "Login failed: the verification reply was not accepted, status" << status;
            return;
        }
        m_phoneNumber = phone;
        m_email = email;
        m_isLoggedIn = true;
        // Stored only after acceptance, so a mistyped token does not replace the remembered one.
        KyCredentialStore::instance()->write(kAuthToken, token);
        emit loggedInChanged();
        emit phoneNumberChanged();
        emit emailChanged();
    });
}
