#ifndef KYUPDATEMANAGER_H
#define KYUPDATEMANAGER_H

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;

// Keeps the program up to date: asks the web service for the newest version,
// downloads its installer into the update folder, checks its MD5 digest and
// its detached signature, and starts it once the program may quit. GUI
// thread only.
class KyUpdateManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString filePath READ filePath NOTIFY filePathChanged FINAL)
    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY contentChanged FINAL)
    Q_PROPERTY(bool canInstall READ canInstall NOTIFY canInstallChanged FINAL)
public:
    explicit KyUpdateManager(QObject *parent = nullptr);
    ~KyUpdateManager() override;

    // The largest installer accepted, in bytes.
    static constexpr qint64 kMaxInstallerBytes = qint64(1) << 30;

    // The last installer that passed its checks, and the release notes offered.
    QString filePath() const { return m_filePath; }
    QString content() const { return m_content; }
    void setContent(const QString &content);
    // True when that installer's signature verifies against the configured
    // public key; without a key the installer is only shown, never started.
    bool canInstall() const { return m_canInstall; }

    // Asks the service for a newer version. While a check runs, further calls
    // do nothing; every window hears the one check's signals.
    Q_INVOKABLE void checkForUpdates();
    // Verifies the installer, asks to quit (unsaved documents may refuse), then
    // verifies it again and starts it detached, and the program ends.
    Q_INVOKABLE void startUpdater();

    // "<application data>/update".
    static QString updateFolder();
    // The installer's file name for an address: the last path segment, decoded
    // and reduced to letters, digits, ".", "_" and "-"; "update_<version>.bin"
    // when nothing usable is left.
    static QString installerFileName(const QUrl &address, const QString &version);
    // The Windows batch script that waits two seconds and starts the installer
    // (backslashes in its path). Only Windows would run it.
    static QByteArray installerScriptText(const QString &installerPath);

    // Write the script that starts an installer into the update folder and return
    // its path: "win_installer.bat" (installerScriptText), "mac_installer.sh"
    // (a ".dmg" image is mounted and its application copied to the applications
    // folder and opened; a ".app" bundle is moved there and opened) and
    // "linux_installer.sh" (an ".AppImage" or ".run" package is made executable
    // and started; a ".deb" package is installed with the package tool and
    // administrator rights and the program started). The shell scripts are
    // executable. The installer's path is written quoted, so that no file name
    // can add commands; a path that cannot be quoted safely (a relative one, or
    // one holding control characters, and for the batch script '"' or '%') gives
    // an empty path and no script, and an older script is removed. Nothing here
    // starts a script: the installer is started only after its signature check.
    static QString writeInstallerScript(const QString &installerPath);
    static QString writeMacInstallerScript(const QString &installerPath);
    static QString writeLinuxInstallerScript(const QString &installerPath);

    // Tests replace how the program asks to quit and how it quits.
    void setQuitHandlers(const std::function<bool()> &quitCheck, const std::function<void()> &quit);

signals:
    // A verified installer is ready at filePath.
    void updateReady(const QString &version, const QString &filePath);
    // No update is to be installed; the update folder has been emptied.
    void updateCheckFinished();
    void contentChanged();
    void filePathChanged();
    void canInstallChanged();

private:
    void onVersionReply(bool success, int code, const QString &msg, const QJsonObject &data);
    void downloadUpdate(const QUrl &address, const QString &version, const QByteArray &md5,
                        const QByteArray &signature);
    void onDownloadFinished(QNetworkReply *reply, QFile *file, const QString &path, const QString &version);
    // MD5 and, with a configured key, the signature kept beside the file.
    bool verifyInstaller(const QString &path) const;
    void clearUpdateFolder();
    void announce(const QString &path, const QString &version);
    void endCheck() { m_checking = false; }

    QNetworkAccessManager *m_access = nullptr;
    QString m_filePath;
    QString m_content;
    bool m_canInstall = false;
    bool m_checking = false;
    // What the service said of the installer being downloaded or ready.
    QByteArray m_md5;
    QByteArray m_signature;
    std::function<bool()> m_quitCheck;
    std::function<void()> m_quit;
};

#endif
