/*
 * Answers whether the document holds anything unsaved and whether it may be edited, hands out
 * per-page data, and manages the folder for cached page images. The unsaved check walks the
 * in-memory edits first and asks the engine last. Page items and replies live in maps guarded by
 * m_documentMutex, and the getters copy lists out under that lock. The cache folder is derived
 * from the file path, so setFilePath and makeTempDir share m_filePathLock, and the path must be
 * set before the cache is cleared for a new file.
 */
#include "kydocument.h"

#include "kypagecachefolders.h"

#include "kyformmodel.h"
#include "kyheaderfootersetmodel.h"
#include "kymessagebox.h"
#include "kymodal.h"
#include "kypagecachewriter.h"
#include "kysigndata.h"
#include "ky_document_engine.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QStandardPaths>

Q_DECLARE_LOGGING_CATEGORY(lcDocument)

// Unsaved changes, the edit guard, per-page queries and the cache folder.

namespace {
// A range test, so it relies on the annotation enumerators staying contiguous from AnnotData to
// AnnotHighlightData. An annotation kind added outside that range would count as unsaved merely by
// existing, and its replies would survive the deletion of its page.
bool isAnnotationKind(int type)
{
    return type >= KySignType::AnnotData && type <= KySignType::AnnotHighlightData;
}

// The raw pointers carry no ownership: they stay valid only while a shared pointer elsewhere,
// normally in the document's maps, keeps the item alive.
QObjectList toObjectList(const QList<QSharedPointer<KySignData>> &items)
{
    QObjectList list;
    list.reserve(items.size());
    for (const auto &item : items)
        list.append(item.data());
    return list;
}
} // namespace

// The first source that reports a change ends the search, so the log names one reason even when
// several apply.
bool KyDocument::haveSignData()
{
    if (hasPendingStrokes()) {
        qCDebug(lcDocument) << "有未完成的绘图";
        return true;
    }
    // Held to the end of the function, so the engine mutex below is taken while this one is
    // locked. Code that needs both must take them in the same order, or two threads can deadlock.
    QMutexLocker containers(&m_documentMutex);
    for (auto page = m_signDataByPage.cbegin(); page != m_signDataByPage.cend(); ++page) {
        for (const auto &item : page.value()) {
            // Presence alone counts for these kinds, while an annotation can be one that was read
            // from the file and therefore counts only once edited.
            if (!isAnnotationKind(item->signType())) {
                qCDebug(lcDocument) << "有非表单数据";
                return true;
            }
            if (item->hasEdit()) {
                qCDebug(lcDocument) << "有注释数据-已编辑";
                return true;
            }
        }
    }
    for (const auto &replies : std::as_const(m_repliesByAnnotNum)) {
        for (const auto &reply : replies) {
            // A reply without a number has not been written to the file yet, so it counts even if
            // nobody edited it since.
            if (reply->hasEdit() || reply->annotNum() == 0) {
                qCDebug(lcDocument) << "有注释数据";
                return true;
            }
        }
    }
    if (!m_editedForms.isEmpty()) {
        qCDebug(lcDocument) << "有编辑过的表单数据";
        return true;
    }
    if (haveHeaderFooter() || m_deleteOriginHeader) {
        qCDebug(lcDocument) << "有页眉页脚数据";
        return true;
    }
    if (m_haveWaterMark) {
        qCDebug(lcDocument) << "有水印数据";
        return true;
    }
    if (m_pagesDeleted) {
        qCDebug(lcDocument) << "有删除页数据";
        return true;
    }
    if (!m_pageRotations.isEmpty()) {
        qCDebug(lcDocument) << "有旋转数据";
        return true;
    }
    if (m_pagesCropped) {
        qCDebug(lcDocument) << "有裁剪数据";
        return true;
    }
    if (m_pagesAdded) {
        qCDebug(lcDocument) << "有空白页数据";
        return true;
    }
    // A document in one of the temporary folders counts as unsaved even when untouched.
    if (isFileCreatFromClipBoard()) {
        qCDebug(lcDocument) << "filePath:" << m_filePath;
        return true;
    }
    // A document whose engine document never opened has nothing to save.
    QMutexLocker engine(&m_engineMutex);
    return ky_document_has_unsaved_changes(m_engineContext, m_engineDocument) == 1;
}

// Returns at once when no edit password is needed or it is already known. Otherwise it blocks on a
// dialog, and a correct answer is kept in m_editPWD, so the user is asked only until one succeeds.
bool KyDocument::editPermissionCheck()
{
    if (!m_isOpened) {
        qCDebug(lcDocument) << "文件未打开,无法校验编辑权限";
        return false;
    }
    if (!m_haveEditPWD || !m_editPWD.isEmpty())
        return true;

    QInputDialog dialog;
    dialog.setWindowTitle(QStringLiteral("输入文件编辑密码"));
    dialog.setLabelText(QStringLiteral("请输入文件编辑密码:"));
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setCancelButtonText(QStringLiteral("取消"));
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    if (KyModal::exec(dialog) != QDialog::Accepted)
        return false;

    const QString typed = dialog.textValue();
    // authEditPWD accepts only results 4 and 6, so a password that merely opens the file, result
    // 2, is refused here.
    if (authEditPWD(typed)) {
        m_editPWD = typed;
        return true;
    }
    KyMessageBox().warning(QStringLiteral("错误"), QStringLiteral("密码错误,无法编辑文件"));
    return false;
}

// The result is the reverse of editPermissionCheck: true means editing is blocked and the user has
// been told.
bool KyDocument::realFileEditCheck()
{
    if (!m_isReal)
        return false;
    KyMessageBox().warning(QStringLiteral("错误"), QStringLiteral("此文档已签名, 无法进行编辑"));
    return true;
}

QObjectList KyDocument::getSignDataWithPage(int pageNumber)
{
    QMutexLocker containers(&m_documentMutex);
    // value() yields an empty list for a page without items and adds no entry to the map.
    return toObjectList(m_signDataByPage.value(pageNumber));
}

QObjectList KyDocument::getFormDataWithPage(int pageNumber)
{
    QMutexLocker containers(&m_documentMutex);
    QObjectList list;
    for (const auto &form : m_formsByPage.value(pageNumber))
        list.append(form.data());
    return list;
}

// Type 0 returns every reply, type 1 leaves out those marked deleted, and another type gives an
// empty list.
QObjectList KyDocument::getRepliesSignDataWithAnnotNum(qlonglong annotNum, int type)
{
    QMutexLocker containers(&m_documentMutex);
    if (type != 0 && type != 1)
        return QObjectList();
    // This is a copy, so the filter below leaves the stored list whole and the deleted replies
    // stay known to the document.
    QList<QSharedPointer<KySignData>> replies = m_repliesByAnnotNum.value(annotNum);
    if (type == 1)
        replies.removeIf([](const QSharedPointer<KySignData> &reply) { return reply->hasDelete(); });
    return toObjectList(replies);
}

// Drops the page's items together with the replies to its annotations. Other pages keep their
// keys: after removing page 3, the items of page 4 are still filed under 4.
void KyDocument::updateSignDataAfterPageDelete(int pageIndex)
{
    const auto page = m_signDataByPage.constFind(pageIndex);
    if (page == m_signDataByPage.cend())
        return;
    for (const auto &item : page.value()) {
        if (!isAnnotationKind(item->signType()))
            continue;
        // Replies of a saved annotation are filed under its number, those of a
        // new one under its temporary key.
        if (item->annotNum() != 0)
            m_repliesByAnnotNum.remove(item->annotNum());
        if (item->tmpAnnotNum() != 0)
            m_repliesByAnnotNum.remove(item->tmpAnnotNum());
    }
    // Must come last: the loop reads the reply keys from these items, and removing the entry
    // invalidates the iterator.
    m_signDataByPage.remove(pageIndex);
}

// Judges each text after formatting, so one that formats to nothing does not count as a header or
// footer.
bool KyDocument::haveHeaderFooter()
{
    KyHeaderFooterSetModel *model = m_headerFooterSetModel;
    if (!model)
        return false;
    const QStringList texts = {model->leftHeaderText(), model->centerHeaderText(), model->rightHeaderText(),
                               model->leftFooterText(), model->centerFooterText(), model->rightFooterText()};
    for (const QString &text : texts) {
        if (!getFormatHeadeFootString(text, 1).isEmpty())
            return true;
    }
    return false;
}

// Unlike haveHeaderFooter, this looks at the raw texts, so a text that would format to nothing
// still counts.
bool KyDocument::havePrviousHeaderFooter()
{
    const KyHeaderFooterSetModel *model = m_previousHeaderFooterSetModel;
    if (!model)
        return false;
    return !model->leftHeaderText().isEmpty() || !model->centerHeaderText().isEmpty()
        || !model->rightHeaderText().isEmpty() || !model->leftFooterText().isEmpty()
        || !model->centerFooterText().isEmpty() || !model->rightFooterText().isEmpty();
}

// Both the application folder and one of the two temporary folders must appear in the path. A file
// in the application folder alone does not match, and the comparison is case-sensitive.
bool KyDocument::isFileCreatFromClipBoard()
{
    const QString path = QDir::fromNativeSeparators(m_filePath);
    return path.contains(QLatin1String("/Quillo/"))
        && (path.contains(QLatin1String("/tempTransferFiles/")) || path.contains(QLatin1String("/tempMergeFiles/")));
}

void KyDocument::setFilePath(const QString &filePath)
{
    // makeTempDir may read the path on another thread at the same moment.
    QMutexLocker named(&m_filePathLock);
    m_filePath = filePath;
}

// Any thread: the render worker and the scene graph find the page-image cache here.
QString KyDocument::makeTempDir(bool forTempFiles)
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cache.isEmpty()) {
        qCWarning(lcDocument) << "创建唯一临时目录失败:" << "(no cache location)";
        return QString();
    }
    const QString base = cache + (forTempFiles ? QStringLiteral("/tmpFile") : QStringLiteral("/reader"));
    // Held until return, because it also guards m_cacheFolderHolds below.
    QMutexLocker named(&m_filePathLock);
    // The hash serves only as a folder name: any path becomes 32 hex digits, and the same path
    // leads to the same folder again.
    const QString name =
        QString::fromLatin1(QCryptographicHash::hash(m_filePath.toUtf8(), QCryptographicHash::Md5).toHex());
    const QString folder = base + QLatin1Char('/') + name;
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | QFileDevice::ExeOwner;
    // Without its own folder the document renders without a disk cache rather
    // than writing anywhere else.
    if (!QDir().mkpath(folder) || !QFile::setPermissions(base, ownerOnly)
        || !QFile::setPermissions(folder, ownerOnly)) {
        qCWarning(lcDocument) << "创建唯一临时目录失败:" << folder;
        return QString();
    }
    // One hold per folder, however often this is called. After the path changes, the new folder
    // gets its own entry beside the old one.
    if (!m_cacheFolderHolds.contains(folder))
        m_cacheFolderHolds.insert(folder, KyPageCacheFolders::hold(folder));
    return folder;
}

void KyDocument::clearImgCache()
{
    qCDebug(lcDocument) << "clearImgCache";
    // The outline is read again on its next request, into the same model.
    m_outlineStale = true;
    // Renderings still on their way to the disk belong to the old contents.
    m_cacheWriter->discard([this] {
        // The folder is worked out when the callback runs, from the path set at that time.
        // makeTempDir also creates it, so the next call after the removal brings it back empty.
        const QString folder = makeTempDir();
        if (folder.isEmpty() || !QFileInfo::exists(folder))
            return;
        if (!QDir(folder).removeRecursively())
            qCWarning(lcDocument, "Failed to clear temporary directory: %s", qUtf8Printable(folder));
    });
}

// Takes #RRGGBB or #AARRGGBB, and anything else gives transparent. The alpha argument replaces the
// one in the text: "#80FF0000" with alpha 1.0 becomes opaque red.
QColor KyDocument::hexColorToRgba(const QString &hexColor, float alpha)
{
    if (!hexColor.startsWith(QLatin1Char('#')) || (hexColor.size() != 7 && hexColor.size() != 9))
        return QColor(Qt::transparent);
    QColor color(hexColor);
    if (!color.isValid()) {
        qCWarning(lcDocument) << "Failed to parse color:" << hexColor;
        return QColor(Qt::transparent);
    }
    color.setAlphaF(alpha);
    return color;
}

void KyDocument::deleteFile(const QString &filePath)
{
    QFile file(filePath);
    if (!file.exists()) {
        qCDebug(lcDocument) << "文件不存在:" << filePath;
        return;
    }
    if (file.remove()) {
        qCDebug(lcDocument) << "文件删除成功:" << filePath;
        return;
    }
    // Serves the log only. On Unix, removal depends on the permissions of the containing folder,
    // so a failure can be logged with "true" here.
    const bool writable = QFileInfo(filePath).permission(QFileDevice::WriteOwner);
    qCWarning(lcDocument).nospace() << "无法删除文件:" << filePath << ", 错误码:" << file.error()
                                    << ", 是否可写:" << (writable ? "true" : "false");
}
