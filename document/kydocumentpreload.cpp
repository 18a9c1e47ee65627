#include "kydocumentpreload.h"

#include "ky_context.h"
#include "ky_document_engine.h"
#include "kypagesurvey.h"
#include "kyplatform_files.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <memory>
#include <thread>

#include <mupdf/fitz.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcPreload, "quillo.document.preload")

namespace KyDocumentPreload {

namespace {

struct Preload
{
    QString path;
    qint64 size = -1;
    QDateTime modified;
    std::thread worker;
    // Written by the worker, read once it has been joined.
    Taken read;
};

std::unique_ptr<Preload> g_preload;

// Checks the page count as opening does and starts the survey of every page;
// a count that fails the check has the whole tree checked here instead.
void readPages(fz_context *ctx, Taken *read, const QByteArray &magic)
{
    float width = 0;
    float height = 0;
    read->claimedPages = ky_document_claimed_page_count(ctx, read->document, &width, &height);
    if (read->claimedPages > 0) {
        read->firstPage = QSizeF(width, height);
        read->survey = KyPageSurvey::start(read->bytes, magic, QByteArray());
    }
    if (!read->survey) {
        read->claimedPages = -1;
        read->checkedPages = qMax(ky_document_check_page_tree(ctx, read->document), 0);
    }
}

// The worker thread: the engine calls run on a clone of the base context,
// on a document nobody else sees yet.
void load(Preload *preload, const QByteArray &magic)
{
    fz_context *ctx = cloneBaseContext();
    if (!ctx)
        return;
    QString why;
    qint64 size = 0;
    int fd = KyPlatform::openRegularFile(preload->path, KyPlatform::kMaxDocumentBytes, &why, &size);
    Taken &read = preload->read;
    if (fd >= 0) {
        read.bytes = ky_document_read_bytes(
            ctx, size_t(size),
            [](void *opaque, unsigned char *data, size_t len) -> long long {
                return KyPlatform::readFully(*static_cast<int *>(opaque), reinterpret_cast<char *>(data),
                                             qint64(len));
            },
            &fd);
        ::close(fd);
    }
    if (read.bytes)
        read.document = ky_document_open_bytes(ctx, read.bytes, magic.constData(), nullptr, 0);
    // An encrypted file is read only once its password is known.
    int permissions = 0;
    if (read.document && ky_document_permissions(ctx, read.document, &permissions) != 0)
        readPages(ctx, &read, magic);
    fz_drop_context(ctx);
}

std::unique_ptr<Preload> finish()
{
    std::unique_ptr<Preload> preload = std::move(g_preload);
    if (preload && preload->worker.joinable())
        preload->worker.join();
    return preload;
}

void release(Preload *preload)
{
    if (!preload)
        return;
    Taken &read = preload->read;
    ky_document_drop(baseContext(), read.document);
    ky_document_drop_bytes(baseContext(), read.bytes);
    read = Taken();
}

} // namespace

void start(const QString &path)
{
    drop();
    initBaseContext();
    const QFileInfo file(path);
    if (path.isEmpty() || !baseContext() || !file.isFile())
        return;
    auto preload = std::make_unique<Preload>();
    preload->path = path;
    preload->size = file.size();
    preload->modified = file.lastModified();
    preload->worker = std::thread(load, preload.get(), path.toUtf8());
    g_preload = std::move(preload);
}

bool take(const QString &path, Taken *taken)
{
    if (!g_preload || g_preload->path != path) {
        drop();
        return false;
    }
    std::unique_ptr<Preload> preload = finish();
    const QFileInfo file(path);
    if (!preload->read.document || file.size() != preload->size || file.lastModified() != preload->modified) {
        qCDebug(lcPreload) << "not taken:" << path;
        release(preload.get());
        return false;
    }
    *taken = preload->read;
    preload->read = Taken();
    return true;
}

void drop()
{
    std::unique_ptr<Preload> preload = finish();
    release(preload.get());
}

} // namespace KyDocumentPreload
