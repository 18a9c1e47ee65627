/*
 * Shows a modal hint after a signing when the generated identity was used or the signature has no
 * timestamp, joining both texts in one box. A notice is due while its flag in this process is
 * clear and its stored setting is not true. Showing it sets the flag; ticking the checkbox also
 * writes the setting. afterSigning acts on the checkbox and the pressed button once the box has
 * returned.
 */
#include "kysigningnotice.h"

#include "kyappsettings.h"
#include "kymodal.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStringList>

namespace {

const char kGeneratedOff[] = "signing/noticeGeneratedIdentityOff";
const char kNoTimestampOff[] = "signing/noticeNoTimestampOff";

bool g_generatedShown = false;
bool g_noTimestampShown = false;

bool due(const char *offSetting, bool shown)
{
    return !shown && !QSettings().value(QLatin1String(offSetting), false).toBool();
}

} // namespace

void KySigningNotice::afterSigning(bool generatedIdentity, bool withoutTimestamp)
{
    const bool generated = generatedIdentity && due(kGeneratedOff, g_generatedShown);
    const bool noTimestamp = withoutTimestamp && due(kNoTimestampOff, g_noTimestampShown);
    if (!generated && !noTimestamp)
        return;
    // Set before the box opens, so that a signing finished while it is up does not raise the same
    // notice again.
    g_generatedShown = g_generatedShown || generated;
    g_noTimestampShown = g_noTimestampShown || noTimestamp;

    QStringList lines;
    if (generated)
        lines << QStringLiteral("此签名使用自动生成的证书，其他软件会显示为“不受信任”。");
    if (noTimestamp)
        lines << QStringLiteral("未设置时间戳服务器，签名不含可信时间，只有本机时钟的时间。");
    lines << QStringLiteral("可在“首选项 → 签名”中选择证书文件和时间戳服务器。");

    QMessageBox box(QMessageBox::Information, QStringLiteral("签名提示"), lines.join(QLatin1Char('\n')),
                    QMessageBox::NoButton);
    box.setObjectName(QStringLiteral("signingNotice"));
    QPushButton *ok = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    QPushButton *settings = box.addButton(QStringLiteral("签名设置..."), QMessageBox::ActionRole);
    settings->setObjectName(QStringLiteral("openSigningSettings"));
    box.setDefaultButton(ok);
    auto *silence = new QCheckBox(QStringLiteral("不再提示"), &box);
    silence->setObjectName(QStringLiteral("noticeSilence"));
    box.setCheckBox(silence);
    KyModal::exec(box);

    if (silence->isChecked()) {
        QSettings store;
        // Silences just what this box showed: with generated true and noTimestamp false, the
        // timestamp notice can still appear later.
        if (generated)
            store.setValue(QLatin1String(kGeneratedOff), true);
        if (noTimestamp)
            store.setValue(QLatin1String(kNoTimestampOff), true);
    }
    if (box.clickedButton() == settings)
        emit KyAppSettings::instance()->openSigningPreferences();
}

// Clears the session flags but not the stored settings, so a silenced notice stays silent.
void KySigningNotice::resetSession()
{
    g_generatedShown = false;
    g_noTimestampShown = false;
}
