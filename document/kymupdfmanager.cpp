#include "kymupdfmanager.h"

#include "kydocument.h"
#include "kyenginedrop.h"
#include "kyfilehelper.h"
#include "kyfileurl.h"
#include "kymodal.h"
#include "ky_context.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QJSValue>
#include <QLabel>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QVariant>
#include <QWindow>

#include <algorithm>
#include <utility>

Q_LOGGING_CATEGORY(lcRegistry, "quillo.registry")

namespace {
const QString kNotLocal = QStringLiteral("非本地文件");
const QString kTabModel = QStringLiteral("tabModel");

// Hands each tab row of a main window's tab list (a script object holding
// the row's roles) to visit, until visit answers true; nothing for a window
// that is not a main window.
template<typename Visit>
void visitTabs(const QWindow *window, Visit visit)
{
    QObject *tabModel = window->findChild<QObject *>(kTabModel);
    if (!tabModel)
        return;
    const int rows = tabModel->property("count").toInt();
    for (int i = 0; i < rows; ++i) {
        // ListModel.get answers with a script object holding the row's roles.
        QJSValue entry;
        if (!QMetaObject::invokeMethod(tabModel, "get", Q_RETURN_ARG(QJSValue, entry), Q_ARG(int, i)))
            continue;
        if (visit(entry))
            return;
    }
}

// Whether a tab row shows the file (a URL text).
bool showsFile(const QJSValue &entry, const QString &wantedUrlText)
{
    const QString shown = entry.property(QStringLiteral("wfilePath")).toString();
    return !shown.isEmpty() && KyFileUrl::toUrlText(shown) == wantedUrlText;
}

// How many tabs of the window show the file (a URL text).
int tabsOf(const QWindow *window, const QString &wantedUrlText)
{
    int count = 0;
    visitTabs(window, [&](const QJSValue &entry) {
        count += showsFile(entry, wantedUrlText) ? 1 : 0;
        return false;
    });
    return count;
}

// The title of the first tab, in any window, that shows the file (a URL
// text); empty when none does.
QString tabTitleOf(const QString &wantedUrlText)
{
    QString title;
    const auto windows = QGuiApplication::topLevelWindows();
    for (const QWindow *window : windows) {
        visitTabs(window, [&](const QJSValue &entry) {
            if (showsFile(entry, wantedUrlText))
                title = entry.property(QStringLiteral("wtitle")).toString();
            return !title.isEmpty();
        });
        if (!title.isEmpty())
            break;
    }
    return title;
}

// The most documents the quit question names one by one.
constexpr int kMostNamed = 10;

// Another main window is on the screen besides this one.
bool otherMainWindowShown(const QWindow *window)
{
    const auto windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.cbegin(), windows.cend(), [window](const QWindow *other) {
        return other != window && other->isVisible() && other->findChild<QObject *>(kTabModel);
    });
}
} // namespace

KyMupdfManager::KyMupdfManager(QObject *parent)
    : QObject(parent)
{
    initBaseContext();
}

KyMupdfManager *KyMupdfManager::instance()
{
    static KyMupdfManager manager;
    return &manager;
}

KyMupdfManager::~KyMupdfManager()
{
    closeAllDocuments();
    // A copy still being written when the program ends is given up.
    qDeleteAll(std::exchange(m_finishing, {}));
    KyEngineDrop::finish();
    finBaseContext();
}

QString KyMupdfManager::registryKey(const QUrl &url)
{
    if (!url.isLocalFile())
        return QString();
    return KyFileUrl::toLocalPath(url);
}

KyDocument *KyMupdfManager::addDocument(const QUrl &url)
{
    const QString key = registryKey(url);
    if (key.isEmpty()) {
        emit errorOccurred(kNotLocal);
        return nullptr;
    }
    if (KyDocument *doc = m_documents.value(key))
        return doc;
    auto *doc = new KyDocument(baseContext(), this);
    connect(doc, &KyDocument::openFinished, this, &KyMupdfManager::openFinished);
    connect(doc, &KyDocument::compressingChanged, this, &KyMupdfManager::compressingChanged);
    m_documents.insert(key, doc);
    return doc;
}

KyDocument *KyMupdfManager::getDocWithFileUrl(const QUrl &url)
{
    const QString key = registryKey(url);
    if (key.isEmpty()) {
        emit errorOccurred(kNotLocal);
        return nullptr;
    }
    return m_documents.value(key);
}

void KyMupdfManager::updateDocument(const QUrl &oldUrl, const QUrl &newUrl)
{
    const QString oldKey = registryKey(oldUrl);
    const QString newKey = registryKey(newUrl);
    KyDocument *doc = m_documents.value(oldKey);
    if (!doc || newKey.isEmpty())
        return;
    m_documents.remove(oldKey);
    m_documents.insert(newKey, doc);
    doc->setFilePath(newKey);
    doc->reopenDocument();
}

int KyMupdfManager::tabsShowing(const QUrl &url, const QWindow *except) const
{
    const QString wanted = KyFileUrl::toUrlText(url.toString());
    int count = 0;
    const auto windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        if (window != except)
            count += tabsOf(window, wanted);
    }
    return count;
}

bool KyMupdfManager::shownInOtherWindow(const QUrl &url, QWindow *window) const
{
    return window && tabsShowing(url, window) > 0;
}

void KyMupdfManager::closeDocument(const QUrl &url)
{
    const QString key = registryKey(url);
    if (key.isEmpty()) {
        emit errorOccurred(kNotLocal);
        return;
    }
    if (tabsShowing(url) > 0)
        return;
    if (KyDocument *doc = m_documents.take(key))
        releaseWithItsFile(key, doc);
}

void KyMupdfManager::releaseWithItsFile(const QString &key, KyDocument *doc)
{
    // A document the program made (a merge, pictures) that closes unsaved
    // takes its temporary file with it; one saved as the user's file is no
    // longer one of them.
    const bool generated = doc->isFileCreatFromClipBoard();
    release(doc);
    if (generated)
        KyFileHelper::instance()->clearTempItems({ key });
}

void KyMupdfManager::release(KyDocument *doc)
{
    doc->closeDocument();
    if (doc->isCompressing()) {
        // The copy is made from the file's bytes, which it holds: it is
        // written, and its box says so, after the tab has gone.
        m_finishing.append(doc);
        connect(doc, &KyDocument::compressFinished, this, [this, doc] {
            m_finishing.removeOne(doc);
            doc->deleteLater();
        });
        return;
    }
    // No tab shows it any more; views that are being torn down in this same
    // turn of the event loop still find it until then.
    doc->deleteLater();
}

bool KyMupdfManager::compressing() const
{
    for (const KyDocument *doc : m_documents) {
        if (doc->isCompressing())
            return true;
    }
    for (const KyDocument *doc : m_finishing) {
        if (doc->isCompressing())
            return true;
    }
    return false;
}

void KyMupdfManager::closeAllDocuments()
{
    const QStringList keys = m_documents.keys();
    for (const QString &key : keys) {
        if (KyDocument *doc = m_documents.take(key))
            releaseWithItsFile(key, doc);
    }
}

bool KyMupdfManager::docHaveUnsavedData(const QUrl &url)
{
    KyDocument *doc = m_documents.value(registryKey(url));
    return doc ? doc->haveSignData() : false;
}

int KyMupdfManager::saveDoc(const QUrl &url)
{
    const QString key = registryKey(url);
    KyDocument *doc = m_documents.value(key);
    return doc ? saveBeforeClosing(key, doc) : -1;
}

bool KyMupdfManager::checkAllDoc()
{
    QStringList unsaved;
    for (auto it = m_documents.cbegin(); it != m_documents.cend(); ++it) {
        if (it.value()->haveSignData())
            unsaved.append(it.key());
    }
    return unsaved.isEmpty() || askAboutUnsaved(unsaved, true);
}

bool KyMupdfManager::checkWindowClose(QWindow *window)
{
    if (!window || !otherMainWindowShown(window))
        return checkAllDoc();
    // Only what closes with the window can be lost: a document another window
    // shows stays open there, its edits with it, and is not asked about (nor
    // discarded under that window).
    QStringList unsaved;
    for (auto it = m_documents.cbegin(); it != m_documents.cend(); ++it) {
        const QUrl url = QUrl::fromLocalFile(it.key());
        if (tabsOf(window, KyFileUrl::toUrlText(url.toString())) == 0 || tabsShowing(url, window) > 0)
            continue;
        if (it.value()->haveSignData())
            unsaved.append(it.key());
    }
    return unsaved.isEmpty() || askAboutUnsaved(unsaved, false);
}

bool KyMupdfManager::askAboutUnsaved(const QStringList &unsaved, bool quitting)
{
    // The buttons say what they do: closing one of several windows does not quit.
    QMessageBox box;
    box.setText(QStringLiteral("您有 %1 个未保存的文档。").arg(unsaved.size()));
    // The documents are named, so that the user knows what a save will write.
    QStringList names;
    for (const QString &path : unsaved)
        names.append(shownName(path));
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return QString::localeAwareCompare(a, b) < 0; });
    if (names.size() > kMostNamed) {
        names.erase(names.begin() + kMostNamed, names.end());
        names.append(QStringLiteral("…"));
    }
    const QString question = quitting ? QStringLiteral("您希望如何处理这些未保存的文档？")
                                      : QStringLiteral("这些文档只在此窗口中打开，关闭窗口会一并关闭它们。"
                                                       "您希望如何处理这些未保存的文档？");
    box.setInformativeText(names.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + question);
    // A file's name is shown as it is, never read as markup.
    if (auto *informative = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    box.setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    box.button(QMessageBox::Save)->setText(quitting ? QStringLiteral("保存并退出") : QStringLiteral("保存并关闭窗口"));
    box.button(QMessageBox::Discard)->setText(quitting ? QStringLiteral("不保存并退出")
                                                       : QStringLiteral("不保存并关闭窗口"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
    box.setProperty(KyModal::kCloseQuestion, true);
    const int answer = KyModal::exec(box);

    if (answer == QMessageBox::Save) {
        // Every document gets its save; one that did not happen (no account,
        // a locked file) keeps the program or the window open so no change is lost.
        bool allSaved = true;
        for (const QString &path : qAsConst(unsaved)) {
            KyDocument *doc = m_documents.value(path);
            if (!doc)
                continue;
            const int saved = saveBeforeClosing(path, doc);
            if (saved == kNoNameGiven)
                return false;
            if (saved < 0) {
                qCWarning(lcRegistry) << "save before closing did not happen for" << path;
                allSaved = false;
            }
        }
        return allSaved;
    }
    if (answer == QMessageBox::Discard) {
        for (const QString &path : qAsConst(unsaved)) {
            if (KyDocument *doc = m_documents.value(path))
                doc->clearAllSignData();
        }
        return true;
    }
    return false;
}

int KyMupdfManager::saveBeforeClosing(const QString &key, KyDocument *doc)
{
    if (!doc->isFileCreatFromClipBoard()) {
        // A file another program changed is saved where the user says, or
        // the close waits: the box that offers it is no answer by itself.
        const int saved = doc->saveForClosing();
        return saved == KyDocument::kSaveDeclined ? kNoNameGiven : saved;
    }
    // A document the program made has no file of the user's yet: its name is
    // asked for in the save dialog.
    const QString chosen = KyFileHelper::instance()->getSaveFileName(
        QStringLiteral("保存文件"), QStringLiteral("PDF 文件 (*.pdf)"), proposedSavePath(key));
    if (chosen.isEmpty()) {
        qCInfo(lcRegistry) << "no name given for" << key;
        return kNoNameGiven;
    }
    return doc->saveDocumentAs(chosen);
}

QString KyMupdfManager::shownName(const QString &key) const
{
    KyDocument *doc = m_documents.value(key);
    // A document the program made has no file of the user's yet: it is known
    // by the title of its tab, which is the name its save proposes.
    if (doc && doc->isFileCreatFromClipBoard()) {
        const QString title = tabTitleOf(KyFileUrl::toUrlText(QUrl::fromLocalFile(key).toString()));
        return title.isEmpty() ? QFileInfo(proposedSavePath(key)).fileName() : title;
    }
    return QFileInfo(key).fileName();
}

void KyMupdfManager::rememberOrigin(const QUrl &url, const QString &source, const QString &name)
{
    const QString key = registryKey(url);
    if (!key.isEmpty())
        m_origins.insert(key, { source, name });
}

QString KyMupdfManager::proposedSavePath(const QString &key) const
{
    const auto origin = m_origins.constFind(key);
    if (origin != m_origins.cend())
        return KyFileHelper::instance()->generatedSavePath(origin->first, origin->second);
    return KyFileHelper::instance()->generatedSavePath(QString(), QFileInfo(key).fileName());
}

void KyMupdfManager::handleFile(const QUrl &path)
{
    emit fileOpened(path);
}
