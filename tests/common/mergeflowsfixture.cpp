/*
 * Takes a test through merging, inserting and saving by way of the window's menus, keys and file
 * dialogs. A file dialog is answered by a handler that must be armed before the click or key that
 * brings the dialog up. After that each step that returns a result polls the window, the tab model
 * or the document manager until the outcome shows or a time limit ends. A merged document is kept
 * in m_doc, where the inherited steps find it.
 */
#include "mergeflowsfixture.h"

#include "dialogtyping.h"
#include "kydocument.h"
#include "kyfilehelper.h"
#include "kymupdfmanager.h"
#include "menuclicking.h"
#include "quickitems.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJSValue>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QUrl>

QObject *MergeFlowsFixture::tabs() const
{
    return m_window->findChild<QObject *>(QStringLiteral("tabModel"));
}

QString MergeFlowsFixture::tabFile(int index) const
{
    QJSValue entry;
    QMetaObject::invokeMethod(tabs(), "get", Q_RETURN_ARG(QJSValue, entry), Q_ARG(int, index));
    return entry.property("wfilePath").toString();
}

// Runs from the last tab down, so that closing one does not shift the indexes of those still to be
// closed. The base class then does its own closing, and the document manager drops whatever
// documents are left.
void MergeFlowsFixture::closeAllTabs()
{
    QObject *model = tabs();
    for (int i = model->property("count").toInt() - 1; i >= 0; --i)
        QMetaObject::invokeMethod(m_window, "closeFile", Q_ARG(QVariant, i), Q_ARG(QVariant, tabFile(i)));
    closeTabs();
    KyMupdfManager::instance()->closeAllDocuments();
}

QQuickItem *MergeFlowsFixture::openMergeTab(const QStringList &paths)
{
    if (paths.isEmpty())
        return nullptr;
    // The dialog opens in the folder of the files; their names are typed.
    KyFileHelper::instance()->setLastOpenDir(paths.first());
    QStringList names;
    // Quotes keep several names apart in the dialog's one name field: "a.pdf" "b.pdf".
    for (const QString &path : paths)
        names << QLatin1Char('"') + QFileInfo(path).fileName() + QLatin1Char('"');
    const QString typed = names.join(QLatin1Char(' '));
    // A failed QVERIFY in the handler leaves only the handler: the test is marked as failed, but
    // this method goes on.
    DialogTyping::onNextModal("QFileDialog", [typed](QWidget *dialog) {
        QVERIFY(DialogTyping::typeFileName(qobject_cast<QFileDialog *>(dialog), typed));
    });
    if (!MenuClicking::clickSubEntry(m_window, QStringLiteral("文件"), QStringLiteral("创建"),
                                     QStringLiteral("从文件创建PDF..."))) {
        // The watch is not left to type into a later dialog.
        DialogTyping::disarmAll();
        return nullptr;
    }
    QQuickItem *merge = nullptr;
    if (!QTest::qWaitFor([&] { return (merge = visibleItem(QStringLiteral("mergeButton"))); }, 60000))
        return nullptr;
    return merge;
}

KyDocument *MergeFlowsFixture::mergeFiles(const QStringList &paths)
{
    QQuickItem *merge = openMergeTab(paths);
    if (!merge)
        return nullptr;
    QTest::qWait(200);
    click(merge);
    KyDocument *doc = nullptr;
    // Expects the merged tab to be the only one; with another tab open the wait runs out and the
    // result is null. The count is checked first, so tab 0 is read only when it exists.
    const bool opened = QTest::qWaitFor([&] {
        return tabs()->property("count").toInt() == 1
               && (doc = KyMupdfManager::instance()->getDocWithFileUrl(QUrl(tabFile(0)))) && doc->isOpened();
    }, 10000);
    if (!opened)
        return nullptr;
    m_doc = doc;
    QTest::qWait(300);
    return doc;
}

bool MergeFlowsFixture::insertPagesFrom(const QString &path)
{
    KyFileHelper::instance()->setLastOpenDir(path);
    const QString name = QFileInfo(path).fileName();
    DialogTyping::onNextModal("QFileDialog", [name](QWidget *dialog) {
        QVERIFY(DialogTyping::typeFileName(qobject_cast<QFileDialog *>(dialog), name));
    });
    if (!MenuClicking::clickSubEntry(m_window, QStringLiteral("文件"), QStringLiteral("插入页面"),
                                     QStringLiteral("从文件..."))) {
        DialogTyping::disarmAll();
        return false;
    }
    QQuickWindow *window = nullptr;
    // The insert window is a top-level window of its own, known here by its title. A match that is
    // not a QQuickWindow casts to null, and the wait goes on.
    const bool shown = QTest::qWaitFor([&] {
        for (QWindow *top : QGuiApplication::topLevelWindows()) {
            if (top->isVisible() && top->title() == QStringLiteral("插入页面"))
                window = qobject_cast<QQuickWindow *>(top);
        }
        return window != nullptr;
    }, 10000);
    if (!shown || !QTest::qWaitForWindowExposed(window, QuilloTest::kPatientWaitMs))
        return false;
    QQuickItem *ok = QuickItems::find(window->contentItem(), QStringLiteral("okButton"));
    if (!ok)
        return false;
    // Closing may delete the window, so the guard is taken before the click; a deleted window
    // counts as closed just as a hidden one does.
    const QPointer<QQuickWindow> guard(window);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, ok->mapToScene(ok->boundingRect().center()).toPoint());
    return QTest::qWaitFor([&] { return !guard || !guard->isVisible(); }, 60000);
}

// With an empty path no handler is armed, which suits a save that asks for no name. Nothing here
// waits for the file to be written, so the caller has to.
void MergeFlowsFixture::saveWithCtrlS(const QString &asPath)
{
    if (!asPath.isEmpty()) {
        DialogTyping::onNextModal("QFileDialog", [asPath](QWidget *dialog) {
            QVERIFY(DialogTyping::typeFileName(qobject_cast<QFileDialog *>(dialog), asPath));
        });
    }
    // The key press needs the window active; if it does not become so, QVERIFY returns before the
    // key is sent.
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window, QuilloTest::kPatientWaitMs));
    QTest::keyClick(m_window, Qt::Key_S, Qt::ControlModifier);
}
