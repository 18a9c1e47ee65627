#ifndef KYUSERMODEL_H
#define KYUSERMODEL_H

#include <QObject>
#include <QString>

// The signed-in account's profile, reached from QML as KyAppSettings.user.
// A user is signed in exactly when the token is not empty.
class KyUserModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString token READ token WRITE setToken NOTIFY tokenChanged FINAL)
public:
    explicit KyUserModel(QObject *parent = nullptr);
    ~KyUserModel() override;

    QString token() const { return m_token; }
    void setToken(const QString &token);

    // Reads the profile from the user settings.
    Q_INVOKABLE void load();
    // Writes the profile to the user settings.
    Q_INVOKABLE void save();

signals:
    void tokenChanged();

private:
    QString m_token;
};

#endif
