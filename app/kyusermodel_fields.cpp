/*
 * Stores property values and announces real changes: an equal value returns early, which keeps
 * bindings from being evaluated again for nothing. Nothing is written to disk here; that is left
 * to save(). clear() and saveFromMap() reach the writers by property name through setProperty().
 * Only setToken() does more, because a read of the stored token may still be running.
 */
#include "kyusermodel.h"

// The profile's constructor and its compare-and-emit property writers.

KyUserModel::KyUserModel(QObject *parent)
    : QObject(parent)
{
}

KyUserModel::~KyUserModel() = default;

void KyUserModel::setToken(const QString &value)
{
    // Compares the member and not token(), which would wait for the credential store.
    bool changed = m_token != value;
    if (m_tokenRead.isValid()) {
        // A token set while the stored one is read stands; the read is dropped.
        changed = changed || m_tokenChangeOwed;
        // Done even when the value is unchanged: clear() during a read sets an empty token over an
        // empty one, and the stored token must not arrive afterwards. The owed change is counted
        // first. If token() took "A" early and setToken("A") follows, the values are equal, yet
        // tokenChanged is still due and finishTokenRead() will no longer emit it.
        m_tokenRead = KyPendingSecret();
        m_tokenTaken = false;
        m_tokenChangeOwed = false;
    }
    if (!changed)
        return;
    m_token = value;
    emit tokenChanged();
}

void KyUserModel::setUsername(const QString &value)
{
    if (m_username == value)
        return;
    m_username = value;
    emit usernameChanged();
}

void KyUserModel::setPersonalExpireTime(int value)
{
    // The member starts at 0 and load() passes 0 for a missing setting, so a first load without
    // one emits nothing.
    if (m_personalExpireTime == value)
        return;
    m_personalExpireTime = value;
    emit personalExpireTimeChanged();
}

void KyUserModel::setUid(const QString &value)
{
    if (m_uid == value)
        return;
    m_uid = value;
    emit uidChanged();
}

void KyUserModel::setRealNameStatus(int value)
{
    if (m_realNameStatus == value)
        return;
    m_realNameStatus = value;
    emit realNameStatusChanged();
}

void KyUserModel::setRealNameType(int value)
{
    if (m_realNameType == value)
        return;
    m_realNameType = value;
    emit realNameTypeChanged();
}

void KyUserModel::setSignPwdStatus(bool value)
{
    if (m_signPwdStatus == value)
        return;
    m_signPwdStatus = value;
    emit signPwdStatusChanged();
}

void KyUserModel::setPhone(const QString &value)
{
    if (m_phone == value)
        return;
    m_phone = value;
    emit phoneChanged();
}

void KyUserModel::setEmail(const QString &value)
{
    if (m_email == value)
        return;
    m_email = value;
    emit emailChanged();
}

void KyUserModel::setValidCoins(int value)
{
    if (m_validCoins == value)
        return;
    m_validCoins = value;
    emit validCoinsChanged();
}

void KyUserModel::setMemberType(int value)
{
    if (m_memberType == value)
        return;
    m_memberType = value;
    emit memberTypeChanged();
}

void KyUserModel::setPayStatus(bool value)
{
    if (m_payStatus == value)
        return;
    m_payStatus = value;
    emit payStatusChanged();
}

void KyUserModel::setSignLinkExpireDays(int value)
{
    if (m_signLinkExpireDays == value)
        return;
    m_signLinkExpireDays = value;
    emit signLinkExpireDaysChanged();
}

void KyUserModel::setCloseRealName(bool value)
{
    if (m_closeRealName == value)
        return;
    m_closeRealName = value;
    emit closeRealNameChanged();
}

void KyUserModel::setTakeCoins(int value)
{
    if (m_takeCoins == value)
        return;
    m_takeCoins = value;
    emit takeCoinsChanged();
}

void KyUserModel::setRegisterTime(int value)
{
    if (m_registerTime == value)
        return;
    m_registerTime = value;
    emit registerTimeChanged();
}

// kStoredFields lists neither this property nor caPWD, so load(), save(), clear() and
// saveFromMap() pass both by.
void KyUserModel::setCaFileUrl(const QUrl &value)
{
    if (m_caFileUrl == value)
        return;
    m_caFileUrl = value;
    emit caFileUrlChanged();
}

void KyUserModel::setCaPWD(const QString &value)
{
    if (m_caPWD == value)
        return;
    m_caPWD = value;
    emit caPWDChanged();
}
