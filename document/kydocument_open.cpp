#include "kydocument.h"

#include "kydocumentpreload.h"
#include "kypagesurvey.h"
#include "kystampprobe.h"
#include "kyfilestoragemanager.h"
#include "kyfileurl.h"
#include "kykeeppainting.h"
#include "ky_context.h"
#include "ky_document_engine.h"
#include "ky_document_outline.h"
#include "ky_owner_password.h"
#include "ky_render.h"
#include "kyplatform_files.h"
#include "kysavefailure.h"
#include "ky_annot_save.h"
#include "rv_save_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QTimer>

#include <mutex>
#include <optional>

#include <unistd.h>

Q_DECLARE_LOGGING_CATEGORY(lcDocument)

// Opening a file, its open and edit passwords, and loading it again.

namespace {
const QString kCannotOpen = QStringLiteral("无法打开文档");
const QString kNotPdf = QStringLiteral("不是 PDF 文件");
// Write options hold at most 127 bytes of each password.
constexpr int kMaxPasswordBytes = 127;
// Printing, changing, copying, notes, filling forms, extracting for
// accessibility, assembling and printing at full quality.
constexpr int kAllPermissions = 0xF3C;
// The stamp probe starts this long after the document opened.
constexpr int kStampProbeDelayMs = 300;
// Work the window starts looks again this soon when the engine is busy.
constexpr int kEngineBusyRetryMs = 20;
// A file read whole that is larger is read beside the window.
constexpr qint64 kReadBesideBytes = 4 * 1024 * 1024;
} // namespace

ky_document_bytes *KyDocument::readFileIntoEngine(const QString &path)
{
    QString why;
    qint64 size = 0;
    int fd = KyPlatform::openRegularFile(path, KyPlatform::kMaxDocumentBytes, &why, &size);
    if (fd < 0) {
        qCWarning(lcDocument) << "Failed to open file:" << path << why;
        return nullptr;
    }
    const bool own = path == m_filePath;
    if (own && rv_file_identity_of_fd(fd, &m_fileIdentity) != 0)
        qCWarning(lcDocument) << "cannot tell later whether another program changes the file:" << path;
    // The bytes take the descriptor: a large file is read from it as needed.
    // A file of some megabytes read whole is read beside the window, which
    // keeps painting: on a busy disk that takes a while.
    ky_document_bytes *bytes = nullptr;
    const auto read = [&](fz_context *ctx) {
        bytes = ky_document_file_bytes(ctx, fd, size_t(size), size_t(KyPlatform::kDocumentInMemoryBytes));
    };
    if (size > kReadBesideBytes && size <= KyPlatform::kDocumentInMemoryBytes) {
        KyKeepPainting::run([&] {
            fz_context *ctx = cloneBaseContext();
            if (!ctx) {
                ::close(fd);
                return;
            }
            read(ctx);
            ky_drop_clone_context(ctx);
        });
    } else {
        read(m_engineContext);
    }
    if (!bytes)
        qCWarning(lcDocument) << "Failed to read file:" << path;
    else if (own)
        startWholeDigest();
    return bytes;
}

void KyDocument::replaceEngineDocument(fz_document *document, ky_document_bytes *bytes)
{
    stopDecorations(true);
    const bool editing = m_stampSession != nullptr;
    QMutexLocker engine(&m_engineMutex);
    dropCachedPagesLocked();
    dropDecorationEditLocked();
    // Said from the event loop, outside the engine lock.
    if (editing)
        QMetaObject::invokeMethod(this, &KyDocument::decorationEditChanged, Qt::QueuedConnection);
    ky_document_drop(m_engineContext, m_engineDocument);
    ky_document_drop_bytes(m_engineContext, m_engineBytes);
    m_engineDocument = document;
    m_engineBytes = bytes;
    m_readOutline.reset();
    dropPageSurvey();
    m_closed = false;
    m_pageCount = 0;
    m_maxWidth = 0;
    m_maxHeight = 0;
}

void KyDocument::probeOriginDecorations()
{
    // Direct writes: the views read these after opening, without signals.
    m_haveOriginWater = false;
    m_haveOriginHeader = false;
    m_stampProbe.reset();
    const quint64 run = ++m_stampProbeRun;
    {
        QMutexLocker engine(&m_engineMutex);
        // Nothing to read: a probe still waiting ends with this run.
        m_stampProbePending = !m_closed && m_engineDocument && m_engineBytes;
    }
    // Page 1 is drawn first: the probe starts once opening has settled.
    if (m_stampProbePending)
        QTimer::singleShot(kStampProbeDelayMs, this, [this, run] { startStampProbe(run); });
}

void KyDocument::startStampProbe(quint64 run, bool now)
{
    if (run != m_stampProbeRun || !m_stampProbePending || m_stampProbe)
        return;
    // The survey of the pages reads them all too: unless its result is
    // wanted now, the probe waits for it (settleOpen starts it), so that the
    // two never hold their memory at once.
    if (m_pageSurvey && !now)
        return;
    // A save or a signing may hold the engine for as long as a timestamp
    // authority takes to answer: the window does not wait for it, the probe
    // looks again shortly.
    std::unique_lock<QMutex> engine(m_engineMutex, std::defer_lock);
    if (now) {
        engine.lock();
    } else if (!engine.try_lock()) {
        QTimer::singleShot(kEngineBusyRetryMs, this, [this, run] { startStampProbe(run); });
        return;
    }
    // A file whose second reading costs too much is probed on this
    // document; dropPageSurvey() stops the probe before it goes.
    if (m_engineBytes)
        m_stampProbe = KyStampProbe::start(m_engineBytes, m_filePath.toUtf8(), m_openPWD.toUtf8(),
                                           { m_engineDocument, &m_engineMutex });
    engine.unlock();
    if (!m_stampProbe) {
        m_stampProbePending = false;
        return;
    }
    m_stampProbe->whenDone([this, run] {
        QMetaObject::invokeMethod(this, [this, run] { applyStampProbe(run); }, Qt::QueuedConnection);
    });
}

void KyDocument::applyStampProbe(quint64 run)
{
    if (run != m_stampProbeRun || !m_stampProbe)
        return;
    const int found = std::exchange(m_stampProbe, nullptr)->take();
    m_stampProbePending = false;
    if ((found & KY_STAMP_WATERMARK) && !m_haveOriginWater) {
        m_haveOriginWater = true;
        emit haveOriginWaterChanged();
    }
    if ((found & KY_STAMP_HEADER_FOOTER) && !m_haveOriginHeader) {
        m_haveOriginHeader = true;
        emit haveOriginHeaderChanged();
    }
}

void KyDocument::finishStampProbe()
{
    if (!m_stampProbePending)
        return;
    startStampProbe(m_stampProbeRun, true);
    applyStampProbe(m_stampProbeRun);
}

bool KyDocument::haveOriginWater() const
{
    const_cast<KyDocument *>(this)->finishStampProbe();
    return m_haveOriginWater;
}

bool KyDocument::haveOriginHeader() const
{
    const_cast<KyDocument *>(this)->finishStampProbe();
    return m_haveOriginHeader;
}

QString KyDocument::openRefusal() const
{
    return m_openRefusal;
}

int KyDocument::openDocument(const QUrl &url, const QString &filePWD, bool surveyLater)
{
    const QString path = KyFileUrl::toLocalPath(url);
    if (path.isEmpty()) {
        emit errorOccurred(QStringLiteral("非本地文件"));
        return -1;
    }
    cancelOpenLater();
    setFilePath(path);
    // The file named at start-up was read while the window was made; any
    // other is read now, on a thread of its own.
    KyDocumentPreload::Taken taken;
    const QByteArray password = filePWD.toUtf8();
    if (!KyDocumentPreload::take(path, password, &taken) && !taken.notPdf)
        KyDocumentPreload::read(path, surveyLater, password, &taken);
    return openTaken(path, filePWD, surveyLater, taken);
}

void KyDocument::openDocumentLater(const QUrl &url, const QString &filePWD)
{
    cancelOpenLater();
    const QString path = KyFileUrl::toLocalPath(url);
    if (path.isEmpty()) {
        emit errorOccurred(QStringLiteral("非本地文件"));
        QMetaObject::invokeMethod(this, [this, url] { emit openFinished(url, -1); }, Qt::QueuedConnection);
        return;
    }
    setFilePath(path);
    // The window goes on with its events while the file is read; the engine
    // document shown so far stays until the new one is there.
    m_openTicket = KyDocumentPreload::readLater(path, true, filePWD.toUtf8(), this,
                                                [this, url, path, filePWD](KyDocumentPreload::Taken &taken) {
                                                    const quint64 ticket = m_openTicket;
                                                    const int result = openTaken(path, filePWD, true, taken);
                                                    // The open is told in the next turn of the event
                                                    // loop, so that the window handles its events in
                                                    // between; unless the document was closed or
                                                    // opened again meanwhile.
                                                    QMetaObject::invokeMethod(
                                                        this,
                                                        [this, url, result, ticket] {
                                                            if (m_openTicket != ticket)
                                                                return;
                                                            m_openTicket = 0;
                                                            emit openFinished(url, result);
                                                        },
                                                        Qt::QueuedConnection);
                                                });
}

void KyDocument::cancelOpenLater()
{
    KyDocumentPreload::cancel(std::exchange(m_openTicket, 0));
}

int KyDocument::openTaken(const QString &path, const QString &filePWD, bool surveyLater,
                          KyDocumentPreload::Taken &taken)
{
    clearImgCache();
    // From here the object stands for the new file: when that fails, whatever
    // was open before goes too, so no later save writes it under the new name.
    const auto forgetDocument = [this] {
        replaceEngineDocument(nullptr, nullptr);
        m_isOpened = false;
    };
    // Whatever the file open before still had to apply from its survey is
    // given up now.
    dropPageSurvey();
    m_openRefusal.clear();
    ky_document_bytes *buffer = taken.bytes;
    fz_document *document = taken.document;
    int claimedPages = taken.claimedPages;
    QSizeF firstPage = taken.firstPage;
    if (!document) {
        ky_document_drop_bytes(m_engineContext, buffer);
        forgetDocument();
        m_openRefusal = taken.notPdf ? kNotPdf : kCannotOpen;
        qCWarning(lcDocument) << "the file could not be opened:" << path << m_openRefusal;
        if (!taken.unreadable)
            emit errorOccurred(m_openRefusal);
        return -1;
    }
    const QByteArray magic = path.toUtf8();
    int needs = 0;
    int owner = -1;
    int res = -1;
    std::shared_ptr<KyPageSurvey> survey = taken.survey;
    {
        QMutexLocker engine(&m_engineMutex);
        {
            needs = ky_document_needs_password(m_engineContext, document);
            // The probe leaves the keys alone; the authentication below sets the
            // keys this document is read with.
            owner = ky_owner_password_check(m_engineContext, document, "");
            res = ky_document_authenticate(m_engineContext, document, filePWD.toUtf8().constData());
            // Page 1 is shown before every page is read when the count the
            // file claims passes a check bounded by the tree's depth.
            if (res > 0 && surveyLater && !survey && taken.checkedPages < 0) {
                float width = 0;
                float height = 0;
                claimedPages = ky_document_claimed_page_count(m_engineContext, document, &width, &height);
                firstPage = QSizeF(width, height);
                if (claimedPages > 0)
                    survey = KyPageSurvey::start(buffer, magic, filePWD.toUtf8());
            }
            if (!survey)
                claimedPages = -1;
            // A file whose repair found no page (cut short, say) is damaged:
            // there would be nothing to show.
            if (res > 0) {
                const int pages = claimedPages > 0 ? claimedPages
                    : taken.checkedPages >= 0      ? taken.checkedPages
                                                   : ky_document_check_page_tree(m_engineContext, document);
                if (pages <= 0) {
                    qCWarning(lcDocument) << "no page could be read:" << path;
                    res = -1;
                }
            }
            if (res < 0) {
                ky_document_drop(m_engineContext, document);
                document = nullptr;
            }
        }
    }
    if (!document) {
        ky_document_drop_bytes(m_engineContext, buffer);
        forgetDocument();
        m_openRefusal = kCannotOpen;
        emit errorOccurred(kCannotOpen);
        return -1;
    }

    qCDebug(lcDocument) << "needPWD:" << needs;
    qCDebug(lcDocument) << "🔐空-编辑密码校验结果:" << owner;
    if (owner == -1) {
        qCDebug(lcDocument) << "🔐不需要编辑密码";
        m_haveEditPWD = false;
    } else if (owner == 1) {
        qCDebug(lcDocument) << "🔐编辑密码校验成功✅:" << "";
        qCDebug(lcDocument) << "🔐此文件不需要编辑密码";
        m_haveEditPWD = false;
    } else {
        qCDebug(lcDocument) << "🔐编辑密码校验失败:需要编辑密码";
        m_haveEditPWD = true;
        if (res == 4 || res == 6)
            m_editPWD = filePWD;
    }

    qCDebug(lcDocument) << "🔐ret:" << res;
    if (res == 0) {
        // Nothing of an unauthenticated document is kept: a later attempt opens
        // the file afresh.
        ky_document_drop(m_engineContext, document);
        ky_document_drop_bytes(m_engineContext, buffer);
        forgetDocument();
        return 0;
    }

    if (needs == 1) {
        m_haveOpenPWD = true;
        qCDebug(lcDocument) << "🔐打开密码";
        if (res == 2 || res == 6) {
            m_openPWD = filePWD;
            qCDebug(lcDocument) << "🔐打开密码:" << "******";
        }
    } else {
        m_haveOpenPWD = false;
        qCDebug(lcDocument) << "🔐没有打开密码";
    }
    if (res == 6 && m_openPWD == m_editPWD) {
        m_haveEditPWD = false;
        m_editPWD.clear();
    }
    qCDebug(lcDocument) << "🔐-----------";

    replaceEngineDocument(document, buffer);
    m_fileIdentity = taken.identity;
    startWholeDigest();
    clearPageText();
    m_isOpened = true;
    // What an interrupted save of this file left beside it goes now.
    rv_save_remove_stale(QFile::encodeName(path).constData());
    if (survey) {
        estimatePages(claimedPages, firstPage);
        // The outline comes with the survey.
        m_outlineStale = false;
        if (m_outlineModel)
            m_outlineModel->setOutline({});
        m_pageSurvey = survey;
        survey->whenDone([this, survey = std::weak_ptr<KyPageSurvey>(survey)] {
            QMetaObject::invokeMethod(
                this, [this, survey] { settleSurveyWhenFree(survey); }, Qt::QueuedConnection);
        });
        if (!surveyLater)
            settleSurvey();
    } else {
        reloadPages();
        loadAnnotsFromPdf();
        // The window's open reads the fields between its events; a caller that
        // opens for itself has them all on return.
        if (surveyLater)
            loadFormsInSlices(QByteArray());
        else
            loadFormsFromPdf();
        outlineModel();
    }
    probeOriginDecorations();
    return res;
}

void KyDocument::settleOpen()
{
    settleDecorations();
    settleSurvey();
    finishFormLoad();
}

bool KyDocument::surveyRead() const
{
    return m_pageSurvey && m_pageSurvey->finished();
}

void KyDocument::settleSurveyWhenFree(const std::weak_ptr<KyPageSurvey> &survey)
{
    if (survey.expired() || survey.lock() != m_pageSurvey)
        return;
    // Recording a page of very many annotations keeps the engine busy for
    // seconds: the window does not wait for it but looks again shortly.
    if (!m_engineMutex.tryLock()) {
        QTimer::singleShot(kEngineBusyRetryMs, this, [this, survey] { settleSurveyWhenFree(survey); });
        return;
    }
    m_engineMutex.unlock();
    settleSurvey();
}

void KyDocument::settleSurvey()
{
    if (!m_pageSurvey)
        return;
    const std::shared_ptr<KyPageSurvey> survey = std::exchange(m_pageSurvey, nullptr);
    KyPageSurvey::Result found = survey->take();
    bool trusted = false;
    {
        QMutexLocker engine(&m_engineMutex);
        trusted = m_engineDocument && found.sound && found.count == m_pageCount;
        // A tree that lies in between is rebuilt before anything else reads
        // a page of it.
        if (m_engineDocument && !trusted)
            ky_document_check_page_tree(m_engineContext, m_engineDocument);
    }
    bool changed = true;
    if (trusted) {
        changed = takeSurveyedSizes(found.widths, found.heights, found.measured);
        if (found.outlineCount >= 0) {
            m_readOutline = std::move(found.outline);
            m_readOutlineCount = found.outlineCount;
        }
    } else {
        qCWarning(lcDocument) << "the page tree does not hold the pages it claims; read again:" << m_filePath;
        reloadPages();
        found.marks.clear();
    }
    m_outlineStale = true;
    if (m_outlineModel)
        outlineModel();
    loadAnnotsFromPdf(found.marks);
    // A long form's fields are read a slice of pages at a time: the window
    // answers meanwhile, and what needs every field reads the rest at once.
    loadFormsInSlices(found.marks);
    if (changed)
        emit pageCountChanged();
    emit openSettled();
    startStampProbe(m_stampProbeRun);
}

void KyDocument::announceSaveAs(const QString &target)
{
    const QString oldUrl = KyFileUrl::toUrlText(m_filePath);
    const QString newUrl = KyFileUrl::toUrlText(target);
    // The recent-files store announces the move; the main window then renames
    // the tab and moves this document to the new path, which reloads it.
    QObject *store = recentFilesStore();
    if (!store
        || !QMetaObject::invokeMethod(store, "renameFile", Qt::DirectConnection, Q_ARG(QString, oldUrl),
                                      Q_ARG(QString, newUrl))) {
        qCWarning(lcDocument) << "the recent-files store cannot announce the save as";
        return;
    }
    recordOpenedFile(store, newUrl);
}

QObject *KyDocument::recentFilesStore()
{
    return KyFileStorageManager::instance();
}

void KyDocument::recordOpenedFile(QObject *store, const QString &fileUrl)
{
    // The saved file's record, new or not, takes the time of this save and no
    // passwords; a record that was starred stays starred.
    bool recorded = false;
    if (!QMetaObject::invokeMethod(store, "saveFileRecord", Qt::DirectConnection, Q_RETURN_ARG(bool, recorded),
                                   Q_ARG(QString, fileUrl), Q_ARG(QString, QString()), Q_ARG(QString, QString()),
                                   Q_ARG(bool, false), Q_ARG(bool, false), Q_ARG(QString, QString())))
        qCWarning(lcDocument) << "the recent-files store cannot record" << fileUrl;
}

void KyDocument::reopenDocument()
{
    if (!m_saveAsPath.isEmpty()) {
        const QString target = m_saveAsPath;
        m_saveAsPath.clear();
        announceSaveAs(target);
        return;
    }
    if (m_reloadInPartOnMove) {
        // A save as appended its changes to a copy of this file, which the
        // document has now moved to: only what it wrote is read again.
        const QSet<int> changedPages = *std::exchange(m_reloadInPartOnMove, std::nullopt);
        if (reloadChangedParts(changedPages)) {
            emit saveChanged();
            emit signDataChanged(0);
            return;
        }
        clearAllSignData();
    }

    const QString path = m_tempFilePath.isEmpty() ? m_filePath : m_tempFilePath;
    ky_document_bytes *buffer = readFileIntoEngine(path);
    if (!buffer)
        return;
    const QByteArray magic = path.toUtf8();
    const QByteArray password = m_openPWD.toUtf8();
    fz_document *document = nullptr;
    std::optional<PageExtents> extents;
    if (m_pageOperationRunning) {
        // A page operation's file, a long document's perhaps, is read back as
        // it was written, beside the window, which keeps painting: its pages
        // are measured there too, on the engine document not yet shown.
        KyKeepPainting::run([&] {
            fz_context *ctx = cloneBaseContext();
            if (!ctx)
                return;
            document = ky_document_open_bytes(ctx, buffer, magic.constData(), nullptr, 0);
            if (document && ky_document_authenticate_renumbered(ctx, &document, password.constData()) > 0)
                extents = measurePages(ctx, document, true);
            ky_drop_clone_context(ctx);
        });
    } else {
        QMutexLocker engine(&m_engineMutex);
        document = ky_document_open_bytes(m_engineContext, buffer, magic.constData(), nullptr, 0);
        if (document)
            ky_document_authenticate_renumbered(m_engineContext, &document, password.constData());
    }
    if (!document) {
        // The document keeps the engine document it had.
        ky_document_drop_bytes(m_engineContext, buffer);
        emit errorOccurred(kCannotOpen);
        return;
    }

    replaceEngineDocument(document, buffer);
    clearImgCache();
    QByteArray marks;
    if (extents) {
        {
            QMutexLocker engine(&m_engineMutex);
            takePageCountLocked(*extents);
        }
        takePageSizes(*extents);
        marks = extents->marks;
    } else {
        reloadPages();
    }
    loadAnnotsFromPdf(marks);
    outlineModel();
    probeOriginDecorations();
    loadFormsFromPdf(marks);
    clearPageText();
    ++m_wholeReads;
    emit saveChanged();
    emit signDataChanged(0);
}

int KyDocument::testPassword(const QString &password)
{
    const QByteArray magic = m_filePath.toUtf8();
    const QByteArray typed = password.toUtf8();
    QMutexLocker engine(&m_engineMutex);
    if (!m_engineBytes)
        return -1;
    // A file whose reading spent a table of millions of entries (see
    // KY_TABLE_WASTE_LIMIT) is not read again for a password: the open
    // document, renumbered from it, answers on a copy of its keys.
    if (ky_document_bytes_table_waste(m_engineBytes) > KY_TABLE_WASTE_LIMIT && m_engineDocument
        && ky_document_table_waste(m_engineContext, m_engineDocument) <= KY_TABLE_WASTE_LIMIT)
        return ky_document_probe_password(m_engineContext, m_engineDocument, typed.constData());
    return ky_document_test_password(m_engineContext, m_engineBytes, magic.constData(), typed.constData());
}

bool KyDocument::authOpenPWD(const QString &open)
{
    if (!m_isOpened)
        return false;
    // Tested on a separate engine document: asking the open one whether it
    // needs a password would authenticate it and replace its keys.
    const int res = testPassword(open);
    if (res <= 0)
        return false;
    if (!m_haveOpenPWD)
        return true;
    return res == 2 || res == 6;
}

bool KyDocument::authEditPWD(const QString &edit)
{
    if (!m_isOpened)
        return false;
    const int res = testPassword(edit);
    qCDebug(lcDocument) << "编辑密码校验结果:" << res;
    return res == 4 || res == 6;
}

bool KyDocument::editPermissiOnlyCheck()
{
    if (!m_isOpened) {
        qCDebug(lcDocument) << "文件未打开,无法校验编辑权限";
        return false;
    }
    return !m_haveEditPWD || !m_editPWD.isEmpty();
}

bool KyDocument::clearPWD(int clearType)
{
    settleOpen();
    bool elsewhere = false;
    if (!mayRewriteForProtection(&elsewhere))
        return false;
    int doEncrypt = 0;
    int permissions = 0;
    QString ownerPassword;
    QString userPassword;
    if (clearType == 2 && m_haveEditPWD && m_editPWD.isEmpty()) {
        // Only who knows the edit password may lift the edit protection.
        emit errorOccurred(QStringLiteral("清除编辑密码前需先验证编辑密码"));
        return false;
    }
    if (clearType == 1) {
        if (m_haveEditPWD) {
            // The edit password stays and is written back, so it must be known:
            // never drop a protection silently.
            if (m_editPWD.isEmpty()) {
                emit errorOccurred(QStringLiteral("清除打开密码前需先验证编辑密码"));
                return false;
            }
            qCDebug(lcDocument) << "清除打开密码,但是含有编辑密码";
            doEncrypt = 5;
            permissions = filePermissions();
            ownerPassword = m_editPWD;
        } else {
            qCDebug(lcDocument) << "清除打开密码,文件不在加密";
            doEncrypt = 1;
        }
    } else if (clearType == 2) {
        if (m_haveOpenPWD) {
            if (m_openPWD.isEmpty()) {
                emit errorOccurred(QStringLiteral("清除编辑密码前需先验证打开密码"));
                return false;
            }
            qCDebug(lcDocument) << "清除编辑密码,但是含有打开密码";
            doEncrypt = 5;
            permissions = kAllPermissions;
            userPassword = m_openPWD;
            // An empty owner password would open the file without any password
            // in many readers; the open password as owner password counts as no
            // edit password just the same.
            ownerPassword = m_openPWD;
        } else {
            qCDebug(lcDocument) << "清除编辑密码,文件不在加密";
            doEncrypt = 1;
        }
    }
    const QByteArray owner = ownerPassword.toUtf8();
    const QByteArray user = userPassword.toUtf8();
    if (owner.size() > kMaxPasswordBytes || user.size() > kMaxPasswordBytes) {
        emit errorOccurred(QStringLiteral("密码过长,最多127个字节"));
        return false;
    }

    const auto adopt = [this, clearType] {
        if (clearType == 1) {
            m_openPWD.clear();
            m_haveOpenPWD = false;
        } else if (clearType == 2) {
            m_editPWD.clear();
            m_haveEditPWD = false;
        }
    };
    NewProtection protection{ doEncrypt, permissions, owner, user, true, adopt };
    // The document then reads the written file: a later save must not bring
    // the old protection back.
    return writeProtected(std::move(protection), elsewhere,
                          QStringLiteral("未清除密码：原文件已被其他程序修改，未写入原文件，也未另存为其他文件"));
}

int KyDocument::filePermissions()
{
    QMutexLocker engine(&m_engineMutex);
    int granted = 0;
    if (ky_document_permissions(m_engineContext, m_engineDocument, &granted) != 0)
        return kAllPermissions;
    return granted & kAllPermissions;
}
