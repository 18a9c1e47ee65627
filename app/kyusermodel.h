#ifndef KYUSERMODEL_H
#define KYUSERMODEL_H

#include "kycredentialstore.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

// The signed-in account's profile, reached from QML as KyAppSettings.user.
// A user is signed in exactly when the token is not empty. The first sixteen
// properties are stored in the settings group "user" (the token itself in the
// credential store); caFileUrl and caPWD live in memory only.
//
// load() does not wait for the credential store: the token is read on the
// store's thread, and tokenChanged and tokenLoaded follow from the event loop.
// Nobody sees the token before it is read: token(), and so everything that
// asks whether a user is signed in, waits for the read when it has not ended.
class KyUserModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString token READ token WRITE setToken NOTIFY tokenChanged FINAL)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY usernameChanged FINAL)
    Q_PROPERTY(int personalExpireTime READ personalExpireTime WRITE setPersonalExpireTime NOTIFY personalExpireTimeChanged FINAL)
    Q_PROPERTY(QString uid READ uid WRITE setUid NOTIFY uidChanged FINAL)
    Q_PROPERTY(int realNameStatus READ realNameStatus WRITE setRealNameStatus NOTIFY realNameStatusChanged FINAL)
    Q_PROPERTY(int realNameType READ realNameType WRITE setRealNameType NOTIFY realNameTypeChanged FINAL)
    Q_PROPERTY(bool signPwdStatus READ signPwdStatus WRITE setSignPwdStatus NOTIFY signPwdStatusChanged FINAL)
    Q_PROPERTY(QString phone READ phone WRITE setPhone NOTIFY phoneChanged FINAL)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged FINAL)
    Q_PROPERTY(int validCoins READ validCoins WRITE setValidCoins NOTIFY validCoinsChanged FINAL)
    Q_PROPERTY(int memberType READ memberType WRITE setMemberType NOTIFY memberTypeChanged FINAL)
    Q_PROPERTY(bool payStatus READ payStatus WRITE setPayStatus NOTIFY payStatusChanged FINAL)
    Q_PROPERTY(int signLinkExpireDays READ signLinkExpireDays WRITE setSignLinkExpireDays NOTIFY signLinkExpireDaysChanged FINAL)
    Q_PROPERTY(bool closeRealName READ closeRealName WRITE setCloseRealName NOTIFY closeRealNameChanged FINAL)
    Q_PROPERTY(int takeCoins READ takeCoins WRITE setTakeCoins NOTIFY takeCoinsChanged FINAL)
    Q_PROPERTY(int registerTime READ registerTime WRITE setRegisterTime NOTIFY registerTimeChanged FINAL)
    Q_PROPERTY(QUrl caFileUrl READ caFileUrl WRITE setCaFileUrl NOTIFY caFileUrlChanged FINAL)
    Q_PROPERTY(QString caPWD READ caPWD WRITE setCaPWD NOTIFY caPWDChanged FINAL)
public:
    explicit KyUserModel(QObject *parent = nullptr);
    ~KyUserModel() override;

    // The token; waits for the read of the stored one when load() started it.
    QString token() const;
    QString username() const { return m_username; }
    int personalExpireTime() const { return m_personalExpireTime; }
    QString uid() const { return m_uid; }
    int realNameStatus() const { return m_realNameStatus; }
    int realNameType() const { return m_realNameType; }
    bool signPwdStatus() const { return m_signPwdStatus; }
    QString phone() const { return m_phone; }
    QString email() const { return m_email; }
    int validCoins() const { return m_validCoins; }
    int memberType() const { return m_memberType; }
    bool payStatus() const { return m_payStatus; }
    int signLinkExpireDays() const { return m_signLinkExpireDays; }
    bool closeRealName() const { return m_closeRealName; }
    int takeCoins() const { return m_takeCoins; }
    int registerTime() const { return m_registerTime; }
    QUrl caFileUrl() const { return m_caFileUrl; }
    QString caPWD() const { return m_caPWD; }

    void setToken(const QString &value);
    void setUsername(const QString &value);
    void setPersonalExpireTime(int value);
    void setUid(const QString &value);
    void setRealNameStatus(int value);
    void setRealNameType(int value);
    void setSignPwdStatus(bool value);
    void setPhone(const QString &value);
    void setEmail(const QString &value);
    void setValidCoins(int value);
    void setMemberType(int value);
    void setPayStatus(bool value);
    void setSignLinkExpireDays(int value);
    void setCloseRealName(bool value);
    void setTakeCoins(int value);
    void setRegisterTime(int value);
    void setCaFileUrl(const QUrl &value);
    void setCaPWD(const QString &value);

    // Writes the stored fields to the settings group "user"; the token goes to
    // the credential store.
    Q_INVOKABLE void save();
    // Reads the stored fields back, through their setters; the token follows
    // once the credential store has answered (tokenLoaded).
    Q_INVOKABLE void load();
    // Resets the stored fields to their defaults and saves: signs the user out.
    Q_INVOKABLE void clear();
    // Copies the fields present in a profile reply, saves, emits userInfoSaved.
    Q_INVOKABLE void saveFromMap(const QVariantMap &map);

signals:
    void tokenChanged();
    void usernameChanged();
    void personalExpireTimeChanged();
    void uidChanged();
    void realNameStatusChanged();
    void realNameTypeChanged();
    void signPwdStatusChanged();
    void phoneChanged();
    void emailChanged();
    void validCoinsChanged();
    void memberTypeChanged();
    void payStatusChanged();
    void signLinkExpireDaysChanged();
    void closeRealNameChanged();
    void takeCoinsChanged();
    void registerTimeChanged();
    void caFileUrlChanged();
    void caPWDChanged();
    void userInfoSaved();
    // The token of the last load() has been read and set (it may be empty).
    // Not emitted when the token was set before the read ended: that token stands.
    void tokenLoaded();

private:
    // Sets the token of read number `number` once the store has answered;
    // called from the event loop.
    void finishTokenRead(quint64 number);

    // token() may take the stored token early; the four members it changes.
    mutable QString m_token;
    // The stored token while the store reads it.
    mutable KyPendingSecret m_tokenRead;
    // Whether token() has taken it already, and whether it then differed.
    mutable bool m_tokenTaken = false;
    mutable bool m_tokenChangeOwed = false;
    quint64 m_tokenReadNumber = 0;
    QString m_username;
    int m_personalExpireTime = 0;
    QString m_uid;
    int m_realNameStatus = 0;
    int m_realNameType = 0;
    bool m_signPwdStatus = false;
    QString m_phone;
    QString m_email;
    int m_validCoins = 0;
    int m_memberType = 0;
    bool m_payStatus = false;
    int m_signLinkExpireDays = 0;
    bool m_closeRealName = false;
    int m_takeCoins = 0;
    int m_registerTime = 0;
    QUrl m_caFileUrl;
    QString m_caPWD;
};

#endif
