#include "kydocumentpreload.h"

#include "ky_context.h"
#include "ky_document_engine.h"
#include "kypagesurvey.h"
#include "kyplatform_files.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include <mupdf/fitz.h>
#include <cerrno>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcPreload, "quillo.document.preload")

namespace KyDocumentPreload {

namespace {

void release(Taken *read)
{
    ky_document_drop(baseContext(), read->document);
    ky_document_drop_bytes(baseContext(), read->bytes);
    *read = Taken();
}

// One file being read. The worker thread writes `read` and nothing else; every
// other member belongs to the GUI thread, which joins the worker before it reads
// `read` and before it lets the preload go.
struct Preload
{
    ~Preload()
    {
        if (worker.joinable())
            worker.join();
        release(&read);
    }

    QString path;
    qint64 size = -1;
    QDateTime modified;
    bool pages = true;
    // The password the file is opened with; what the worker read with it is
    // in `readWith`, the worker's copy made as it started.
    QByteArray password;
    QByteArray readWith;
    std::thread worker;
    Taken read;
    // The worker was started, and it was joined: `read` holds what it read.
    bool started = false;
    bool finished = false;
    // Started by start() and not yet taken or given up.
    bool unclaimed = false;
    // Taken over from start(): a failed read is tried once more afresh.
    bool fromStart = false;
    // The reader waiting for it (readLater); 0 with nobody waiting.
    quint64 ticket = 0;
    QPointer<QObject> context;
    Done done;
};

// Every preload that still holds what it read or a running worker, until it is
// handed over or given up; drop() waits for their workers at shutdown. The
// worker's last word finds its preload here through a weak pointer: a preload
// taken synchronously in the meantime is no longer here.
std::vector<std::shared_ptr<Preload>> g_live;
quint64 g_lastTicket = 0;

// Reads that run at once for readLater; the others wait for their turn. More
// only make each slower and hold more memory: twenty files named at once open
// a few at a time, the first of them soonest. Each read surveys its pages on
// a second thread, and the threads of a process share one address space,
// whose lock the window's thread takes too whenever it grows its memory: a
// quarter of the processors' worth of reads leaves the others to the pages
// being drawn and the window.
int maxReads()
{
    return qBound(2, QThread::idealThreadCount() / 4, 4);
}

void forget(const std::shared_ptr<Preload> &preload)
{
    g_live.erase(std::remove(g_live.begin(), g_live.end(), preload), g_live.end());
}

bool isLive(const std::shared_ptr<Preload> &preload)
{
    return std::find(g_live.begin(), g_live.end(), preload) != g_live.end();
}

// The preload of start() nobody has taken, or null.
std::shared_ptr<Preload> unclaimedPreload()
{
    const auto it = std::find_if(g_live.begin(), g_live.end(), [](const auto &preload) { return preload->unclaimed; });
    return it == g_live.end() ? nullptr : *it;
}

// Gives up a preload: a finished one goes at once, a running one when its
// worker's last word arrives. Never waits.
void abandon(const std::shared_ptr<Preload> &preload)
{
    preload->unclaimed = false;
    preload->ticket = 0;
    preload->context = nullptr;
    preload->done = nullptr;
    if (preload->finished || !preload->started)
        forget(preload);
}

void launch(const std::shared_ptr<Preload> &preload);

// Waits for the worker. Blocks the calling thread.
void finish(const std::shared_ptr<Preload> &preload)
{
    if (!preload->started)
        launch(preload);
    if (preload->worker.joinable())
        preload->worker.join();
    preload->finished = true;
}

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
void load(Preload *preload, const QByteArray &magic, const QByteArray &password)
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
        if (rv_file_identity_of_fd(fd, &read.identity) != 0)
            qCWarning(lcPreload) << "cannot tell later whether another program changes the file:" << preload->path;
        // The bytes take the descriptor: a large file is read from it as needed.
        read.bytes = ky_document_file_bytes(ctx, fd, size_t(size), size_t(KyPlatform::kDocumentInMemoryBytes));
        if (!read.bytes)
            qCWarning(lcPreload) << "Failed to read file:" << preload->path;
    }
    read.unreadable = !read.bytes && !read.notPdf;
    if (read.bytes)
        read.document = ky_document_open_bytes(ctx, read.bytes, magic.constData(), nullptr, 0);
    read.sparse = read.document && ky_document_table_waste(ctx, read.document) > KY_TABLE_WASTE_LIMIT;
    // A damaged encrypted file whose password is known is renumbered here,
    // once the password opened it: it is a document nobody sees yet, which
    // the open authenticates again anyway. A wrong password leaves it as it
    // was, and the open then refuses it.
    if (read.sparse && !password.isEmpty()) {
        ky_document_authenticate_renumbered(ctx, &read.document, password.constData());
        read.sparse = ky_document_table_waste(ctx, read.document) > KY_TABLE_WASTE_LIMIT;
    }
    // An encrypted file is read only once its password is known.
    int permissions = 0;
    if (read.document && preload->pages && ky_document_permissions(ctx, read.document, &permissions) != 0)
        readPages(ctx, &read, magic);
    fz_drop_context(ctx);
}

void deliver(const std::shared_ptr<Preload> &preload);

// Reads that are done and wait for their turn to be handed to their readers,
// oldest first. Several reads often end together; each reader then fills its
// tab in a turn of the event loop of its own, so that the window handles its
// events in between instead of all the files' hand-overs at a stretch.
std::deque<std::weak_ptr<Preload>> g_ready;
bool g_handOverPosted = false;

void handOverNext();

// Posts the next hand-over. An event posted while posted events are handled
// comes in the next turn; the hand-over goes one turn further, behind what the
// reader that was handed a document last queued for the next turn (its tab).
void postHandOver()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (g_handOverPosted || !app)
        return;
    g_handOverPosted = true;
    QMetaObject::invokeMethod(
        app, [app] { QMetaObject::invokeMethod(app, [] { handOverNext(); }, Qt::QueuedConnection); },
        Qt::QueuedConnection);
}

void handOverNext()
{
    g_handOverPosted = false;
    while (!g_ready.empty()) {
        const std::shared_ptr<Preload> preload = g_ready.front().lock();
        g_ready.pop_front();
        if (!preload || !isLive(preload))
            continue;
        deliver(preload);
        if (!g_ready.empty())
            postHandOver();
        return;
    }
}

void handOverInTurn(const std::shared_ptr<Preload> &preload)
{
    g_ready.push_back(preload);
    postHandOver();
}

// Starts the reads waiting for their turn, oldest first.
void launchWaiting()
{
    const auto running = std::count_if(g_live.begin(), g_live.end(),
                                       [](const auto &preload) { return preload->started && !preload->finished; });
    int room = maxReads() - int(running);
    for (const std::shared_ptr<Preload> &preload : std::vector<std::shared_ptr<Preload>>(g_live)) {
        if (room <= 0)
            break;
        if (!preload->started && !preload->finished) {
            launch(preload);
            --room;
        }
    }
}

// The worker's last word, on the GUI thread.
void announce(const std::weak_ptr<Preload> &weak)
{
    const std::shared_ptr<Preload> preload = weak.lock();
    if (!preload || !isLive(preload))
        return;
    finish(preload);
    launchWaiting();
    if (preload->unclaimed)
        return;
    handOverInTurn(preload);
}

void launch(const std::shared_ptr<Preload> &preload)
{
    preload->started = true;
    preload->readWith = preload->password;
    // The worker holds no reference: whoever lets the preload go joins it first.
    preload->worker = std::thread([raw = preload.get(), weak = std::weak_ptr<Preload>(preload),
                                   magic = preload->path.toUtf8(), password = preload->password] {
        load(raw, magic, password);
        // The last word reaches the GUI thread through its event queue, behind
        // whatever was queued before.
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [weak] { announce(weak); }, Qt::QueuedConnection);
    });
}

// A preload of the file, its read started at once, or (when `later`) once
// fewer than maxReads() run.
std::shared_ptr<Preload> begin(const QString &path, bool pages, const QByteArray &password = QByteArray(),
                               bool later = false)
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
    preload->password = password;
    if (!later)
        launch(preload);
    return preload;
}

bool handOver(Preload *preload, Taken *taken)
{
    const QFileInfo file(preload->path);
    if (!preload->read.document || file.size() != preload->size || file.lastModified() != preload->modified) {
        qCDebug(lcPreload) << "not taken:" << preload->path;
        taken->notPdf = preload->read.notPdf;
        taken->unreadable = preload->read.unreadable;
        release(&preload->read);
        return false;
    }
    *taken = preload->read;
    preload->read = Taken();
    return true;
}

// A preload for a reader that could not even start: the file is gone or no
// regular file. It is handed over like any other, through the event queue.
std::shared_ptr<Preload> unreadable(const QString &path)
{
    qCWarning(lcPreload) << "Failed to open file:" << path;
    auto preload = std::make_shared<Preload>();
    preload->path = path;
    preload->finished = true;
    preload->read.unreadable = true;
    return preload;
}

void deliverLater(const std::shared_ptr<Preload> &preload)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [weak = std::weak_ptr<Preload>(preload)] {
                if (const std::shared_ptr<Preload> preload = weak.lock(); preload && isLive(preload))
                    deliver(preload);
            },
            Qt::QueuedConnection);
}

// Whether what was read without the password should be read again with it:
// a damaged encrypted file is renumbered only as its password opens it.
bool readAgainWithPassword(const Preload &preload, const Taken &taken)
{
    return taken.sparse && !preload.password.isEmpty() && preload.readWith != preload.password;
}

// Hands a finished preload to its reader, or lets it go when nobody waits.
void deliver(const std::shared_ptr<Preload> &preload)
{
    forget(preload);
    if (!preload->context || !preload->done)
        return;
    Taken taken;
    const bool handed = handOver(preload.get(), &taken);
    if (handed && preload->fromStart && readAgainWithPassword(*preload, taken)) {
        release(&taken);
    } else if (handed || !preload->fromStart || taken.notPdf) {
        const Done done = std::move(preload->done);
        done(taken);
        return;
    }
    // What start-up read is stale, failed or was read without the password:
    // the file is read again.
    std::shared_ptr<Preload> fresh = begin(preload->path, preload->pages, preload->password, true);
    if (!fresh)
        fresh = unreadable(preload->path);
    fresh->ticket = preload->ticket;
    fresh->context = preload->context;
    fresh->done = std::move(preload->done);
    g_live.push_back(fresh);
    if (fresh->finished)
        deliverLater(fresh);
    else
        launchWaiting();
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
    if (const std::shared_ptr<Preload> before = unclaimedPreload())
        abandon(before);
    if (std::shared_ptr<Preload> preload = begin(path, true)) {
        preload->unclaimed = true;
        g_live.push_back(std::move(preload));
    }
}

bool take(const QString &path, const QByteArray &password, Taken *taken)
{
    const std::shared_ptr<Preload> preload = unclaimedPreload();
    if (!preload)
        return false;
    if (preload->path != path) {
        abandon(preload);
        return false;
    }
    forget(preload);
    finish(preload);
    preload->password = password;
    if (!handOver(preload.get(), taken))
        return false;
    if (readAgainWithPassword(*preload, *taken)) {
        release(taken);
        return false;
    }
    return true;
}

bool read(const QString &path, bool pages, const QByteArray &password, Taken *taken)
{
    const std::shared_ptr<Preload> preload = begin(path, pages, password);
    if (!preload) {
        qCWarning(lcPreload) << "Failed to open file:" << path;
        taken->unreadable = true;
        return false;
    }
    finish(preload);
    return handOver(preload.get(), taken);
}

quint64 readLater(const QString &path, bool pages, const QByteArray &password, QObject *context, Done done)
{
    std::shared_ptr<Preload> preload = unclaimedPreload();
    if (preload && preload->path != path) {
        abandon(preload);
        preload = nullptr;
    }
    if (preload) {
        preload->unclaimed = false;
        preload->fromStart = true;
        preload->password = password;
    } else {
        preload = begin(path, pages, password, true);
        if (!preload)
            preload = unreadable(path);
        g_live.push_back(preload);
    }
    preload->ticket = ++g_lastTicket;
    preload->context = context;
    preload->done = std::move(done);
    if (preload->finished)
        deliverLater(preload);
    else
        launchWaiting();
    return preload->ticket;
}

void cancel(quint64 ticket)
{
    if (ticket == 0)
        return;
    const auto it = std::find_if(g_live.begin(), g_live.end(), [ticket](const auto &preload) { return preload->ticket == ticket; });
    if (it != g_live.end())
        abandon(std::shared_ptr<Preload>(*it));
}

void drop()
{
    // At shutdown nothing waits for the event loop: the workers are joined.
    std::vector<std::shared_ptr<Preload>> live = std::move(g_live);
    g_live.clear();
    live.clear();
}

} // namespace KyDocumentPreload
