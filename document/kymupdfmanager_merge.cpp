// KyMupdfManager: merging files into a new one. Called on the GUI thread; the
// engine work runs on a thread of its own, on a clone of the base context.
// Every input is opened as a document of its own, so a password
// is never tried on a document that a tab shows.
#include "kymupdfmanager.h"

#include "kyfileurl.h"
#include "kykeeppainting.h"
#include "ky_context.h"
#include "ky_render.h"
#include "rv_page_merge.h"

#include <QFile>
#include <QLoggingCategory>

#include <vector>

Q_LOGGING_CATEGORY(lcMerge, "quillo.merge")

int KyMupdfManager::mergeDocuments(const QStringList &docPaths, const QStringList &pwds, const QString &outPutPath)
{
    if (docPaths.size() != pwds.size())
        return -1;
    fz_context *ctx = baseContext();
    if (!ctx)
        return -1;

    std::vector<QByteArray> paths;
    std::vector<QByteArray> passwords;
    for (int i = 0; i < docPaths.size(); ++i) {
        const QString local = docPaths.at(i).isEmpty() ? QString() : KyFileUrl::toLocalPath(docPaths.at(i));
        if (local.isEmpty()) {
            qCWarning(lcMerge) << "not a local file:" << docPaths.at(i);
            return -1;
        }
        paths.push_back(QFile::encodeName(local));
        passwords.push_back(pwds.at(i).toUtf8());
    }
    const QByteArray output = outPutPath.isEmpty() ? QByteArray() : QFile::encodeName(KyFileUrl::toLocalPath(outPutPath));
    if (output.isEmpty())
        return -1;

    std::vector<const char *> pathArray;
    std::vector<const char *> passwordArray;
    for (size_t i = 0; i < paths.size(); ++i) {
        pathArray.push_back(paths[i].constData());
        passwordArray.push_back(passwords[i].constData());
    }
    // The files are read and written on a thread of their own, on a clone of
    // the base context; the windows keep painting meanwhile.
    int result = -1;
    KyKeepPainting::run([&] {
        fz_context *job = cloneBaseContext();
        if (!job)
            return;
        result = rv_merge_documents(job, pathArray.data(), int(pathArray.size()), output.constData(),
                                    passwordArray.data());
        ky_drop_clone_context(job);
    });
    if (result != 0)
        qCWarning(lcMerge) << "合并失败，错误码：" << result;
    return result;
}
