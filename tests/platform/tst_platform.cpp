/*
 * Compares the platform layer's login name and its private folders and files with what the system
 * itself reports: the name with the output of id, the modes with stat. Files and folders are made
 * in temporary folders, except the application data folder, which must lie inside the test
 * sandbox.
 */
#include "quillotest.h"

#include "kyplatform_dirs.h"
#include "kyplatform_user.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {
int modeOf(const QString &path)
{
    struct stat info = {};
    // No permission mode equals -1, so a path that stat cannot read fails the comparison.
    if (stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}
} // namespace

class PlatformTest : public QObject
{
    Q_OBJECT

private slots:
    void loginNameIsTheEffectiveUser();
    void privateDirIsMadeWithParentsAndMode0700();
    void privateDataDirIsBelowTheApplicationData();
    void privateFileHasMode0600();
};

void PlatformTest::loginNameIsTheEffectiveUser()
{
    QByteArray out;
    QCOMPARE(QuilloTest::run("id", { "-un" }, &out), 0);
    // The command ends its output with a newline, hence the trim.
    QCOMPARE(KyPlatform::loginUserName(), QString::fromUtf8(out.trimmed()));
}

void PlatformTest::privateDirIsMadeWithParentsAndMode0700()
{
    QTemporaryDir root;
    const QString path = root.filePath("a/b/c");
    QVERIFY(KyPlatform::makePrivateDir(path));
    QVERIFY(QFileInfo(path).isDir());
    QCOMPARE(modeOf(path), 0700);
    // An existing folder is made private as well.
    QVERIFY(QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ReadOther | QFileDevice::ExeOther));
    // The folder is 0705 at this point, so 0700 afterwards shows that the call also tightens a
    // folder that already exists.
    QVERIFY(KyPlatform::makePrivateDir(path));
    QCOMPARE(modeOf(path), 0700);
    QVERIFY(!KyPlatform::makePrivateDir(QString()));
}

void PlatformTest::privateDataDirIsBelowTheApplicationData()
{
    const QString dir = KyPlatform::privateDataDir();
    QCOMPARE(dir, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    QVERIFY(dir.startsWith(QuilloTest::sandboxDir()));
    QVERIFY(dir.contains("/Quillo"));
    QCOMPARE(modeOf(dir), 0700);
}

void PlatformTest::privateFileHasMode0600()
{
    QTemporaryDir root;
    const QString path = root.filePath("f");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(KyPlatform::makePrivateFile(path));
    QCOMPARE(modeOf(path), 0600);
}

QUILLO_TEST_MAIN(PlatformTest)
#include "tst_platform.moc"
