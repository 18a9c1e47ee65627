#include "kydocumentpreload.h"

#include "ky_context.h"
#include "ky_document_engine.h"
#include "kypagesurvey.h"
#include "kyplatform_files.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>

#include <memory>
#include <thread>

#include <mupdf/fitz.h>
#include <cerrno>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcPreload, "quillo.document.preload")

namespace KyDocumentPreload {

namespace {

struct Preload
{
    QString path;
    qint64 size = -1;
    QDateTime modified;
    bool pages = true;
    std::thread worker;
    // Written by the worker, read once it has been joined.
    Taken read;
    // GUI thread: the worker's last word has arrived, and the loop waiting
    // for it (if any).
    bool announced = false;
    QEventLoop *waiting = nullptr;
};

std::shared_ptr<Preload> g_preload;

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

// The first bytes of the file, read without moving its offset.
QByteArray readHead(int fd, qint64 size)
{
    QByteArray head(int(qMin(size, kPdfSignatureWindow)), Qt::Uninitialized);
    qint64 done = 0;
    while (done < head.size()) {
        const ssize_t n = ::pread(fd, head.data() + done, size_t(head.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    head.truncate(int(done));
    return head;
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
    if (fd < 0)
        qCWarning(lcPreload) << "Failed to open file:" << preload->path << why;
    if (fd >= 0 && !looksLikePdf(readHead(fd, size))) {
        qCWarning(lcPreload) << "not a PDF file:" << preload->path;
        read.notPdf = true;
        ::close(fd);
        fd = -1;
    }
    if (fd >= 0) {
        // The bytes take the descriptor: a large file is read from it as needed.
        read.bytes = ky_document_file_bytes(ctx, fd, size_t(size), size_t(KyPlatform::kDocumentInMemoryBytes));
        if (!read.bytes)
            qCWarning(lcPreload) << "Failed to read file:" << preload->path;
    }
    read.unreadable = !read.bytes && !read.notPdf;
    if (read.bytes)
        read.document = ky_document_open_bytes(ctx, read.bytes, magic.constData(), nullptr, 0);
    // An encrypted file is read only once its password is known.
    int permissions = 0;
    if (read.document && preload->pages && ky_document_permissions(ctx, read.document, &permissions) != 0)
        readPages(ctx, &read, magic);
    fz_drop_context(ctx);
}

std::shared_ptr<Preload> begin(const QString &path, bool pages)
{
    initBaseContext();
    const QFileInfo file(path);
    if (path.isEmpty() || !baseContext() || !file.isFile())
        return nullptr;
    auto preload = std::make_shared<Preload>();
    preload->path = path;
    preload->size = file.size();
    preload->modified = file.lastModified();
    preload->pages = pages;
    preload->worker = std::thread([preload, magic = path.toUtf8()] {
        load(preload.get(), magic);
        // The last word reaches the window's thread through its event queue,
        // behind whatever was queued before.
        if (QCoreApplication *app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                app,
                [preload] {
                    preload->announced = true;
                    if (preload->waiting)
                        preload->waiting->quit();
                },
                Qt::QueuedConnection);
        }
    });
    return preload;
}

// Waits for the worker. On the window's thread, the window's events other
// than input go on meanwhile: it keeps drawing, and nothing the user does
// starts another open in the middle of this one.
void finish(Preload *preload)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread() && !preload->announced) {
        QEventLoop loop;
        preload->waiting = &loop;
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        preload->waiting = nullptr;
    }
    if (preload->worker.joinable())
        preload->worker.join();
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

bool handOver(Preload *preload, Taken *taken)
{
    const QFileInfo file(preload->path);
    if (!preload->read.document || file.size() != preload->size || file.lastModified() != preload->modified) {
        qCDebug(lcPreload) << "not taken:" << preload->path;
        taken->notPdf = preload->read.notPdf;
        taken->unreadable = preload->read.unreadable;
        release(preload);
        return false;
    }
    *taken = preload->read;
    preload->read = Taken();
    return true;
}

bool isObjectHeader(const QByteArray &head, int at)
{
    // "<digits> <digits> obj", the keyword standing on its own.
    const auto isSpace = [](char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f'; };
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const int end = at + 3;
    if (end < head.size() && !isSpace(head.at(end)) && head.at(end) != '<' && head.at(end) != '[')
        return false;
    int i = at - 1;
    for (int number = 0; number < 2; ++number) {
        const int spaceEnd = i;
        while (i >= 0 && isSpace(head.at(i)))
            --i;
        if (i == spaceEnd)
            return false;
        const int digitsEnd = i;
        while (i >= 0 && isDigit(head.at(i)))
            --i;
        if (i == digitsEnd)
            return false;
    }
    return true;
}

} // namespace

bool looksLikePdf(const QByteArray &head)
{
    if (head.contains("%PDF-"))
        return true;
    for (int at = head.indexOf("obj"); at >= 0; at = head.indexOf("obj", at + 1)) {
        if (isObjectHeader(head, at))
            return true;
    }
    return false;
}

void start(const QString &path)
{
    drop();
    g_preload = begin(path, true);
}

bool take(const QString &path, Taken *taken)
{
    if (!g_preload || g_preload->path != path) {
        drop();
        return false;
    }
    const std::shared_ptr<Preload> preload = std::move(g_preload);
    finish(preload.get());
    return handOver(preload.get(), taken);
}

bool read(const QString &path, bool pages, Taken *taken)
{
    const std::shared_ptr<Preload> preload = begin(path, pages);
    if (!preload) {
        qCWarning(lcPreload) << "Failed to open file:" << path;
        taken->unreadable = true;
        return false;
    }
    finish(preload.get());
    return handOver(preload.get(), taken);
}

void drop()
{
    const std::shared_ptr<Preload> preload = std::move(g_preload);
    if (!preload)
        return;
    // At shutdown nothing waits for the event loop: the worker is joined.
    if (preload->worker.joinable())
        preload->worker.join();
    release(preload.get());
}

} // namespace KyDocumentPreload
