/*
 * Maps English error texts of a failed signing to messages for the user. userMessage() tries the
 * table of known beginnings first, then looks for words about images, and ends with a general
 * message, so it has an answer for unknown or empty text too.
 */
#include "kysigningerror.h"

namespace {

struct Known
{
    const char *engine; // the start of the engine's text
    const char *user;
};

// The texts the signer, the engine's signing and the document's
// authentication raise (see kypkcs7signer.h and ky_signature.c).
const Known kKnown[] = {
    { "Failed to obtain public key", "证书密码不正确，请在 首选项 → 签名 中重新输入" },
    { "Failed to obtain certificate", "证书文件中没有证书，请在 首选项 → 签名 中重新选择证书" },
    { "Can't open pfx file", "无法打开证书文件，请在 首选项 → 签名 中重新选择证书" },
    { "Invalid pfx file", "证书文件无法识别，请在 首选项 → 签名 中重新选择证书" },
    { "Certificate has no common name", "证书没有使用者名称，请在 首选项 → 签名 中选择其他证书" },
    { "cannot authenticate password", "签名失败: 文件的编辑密码不正确" },
    { "appearance too large", "签名失败: 签名图片或签名信息太大" },
    { "no engine context", "签名失败: 内存不足" },
};

} // namespace

namespace KySigningError {

QString userMessage(const QString &engineText)
{
    const QString text = engineText.trimmed();
    // The first match wins. Only the beginning counts and case does not, so "invalid PFX file: x"
    // finds the entry "Invalid pfx file".
    for (const Known &known : kKnown) {
        if (text.startsWith(QLatin1String(known.engine), Qt::CaseInsensitive))
            return QString::fromUtf8(known.user);
    }
    // Comes after the table, so a known beginning outranks the word "image" later in the text.
    if (text.contains(QLatin1String("image"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("picture"), Qt::CaseInsensitive))
        return QStringLiteral("签名失败: 签名图片无法读取");
    return QStringLiteral("签名失败: 签名时出错，详细信息已写入日志");
}

QString signatureTooLarge()
{
    return QStringLiteral("签名失败: 签名数据超出了文件为签名预留的空间，文件未保存");
}

QString timestampMissing()
{
    return QStringLiteral("签名已完成，但时间戳服务器没有应答，签名不含时间戳");
}

} // namespace KySigningError
