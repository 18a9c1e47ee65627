/*
 * Runs the program's main window for tests: starts it, opens a document in a tab, finds visible
 * items and sends clicks and keys. startMainWindow() comes first, since nearly everything else
 * uses the window it stores, and open() sets the document that page positions and the note steps
 * refer to. Most input is synthetic and uses window coordinates. The note steps click and type
 * through RealXServer in screen coordinates, and they run in order: pick the tool, put the note,
 * write it and click away.
 */
#include "mainwindowfixture.h"

#include "kydocument.h"
#include "kymupdfmanager.h"
#include "mainwindowharness.h"
#include "mainwindowtab.h"
#include "pdfimageitem.h"
#include "quickitems.h"
#include "realxserver.h"

#include <QDebug>
#include <QDir>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QUrl>

void MainWindowFixture::startMainWindow(const QSize &size)
{
    m_harness = new MainWindowHarness;
    // A failed QVERIFY returns from this function only, so a caller has to check for the failure
    // itself before using the window.
    QVERIFY(m_harness->loadMainWindow(KyMupdfManager::instance()));
    m_window = qobject_cast<QQuickWindow *>(m_harness->engine()->rootObjects().constLast());
    QVERIFY(m_window);
    if (size.isValid())
        m_window->resize(size);
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window, QuilloTest::kPatientWaitMs));
}

void MainWindowFixture::stopMainWindow()
{
    delete m_harness;
    m_harness = nullptr;
    // The window came from the harness's engine, so its pointer is cleared along with the harness.
    m_window = nullptr;
}

KyDocument *MainWindowFixture::open(const QString &path)
{
    // Stored before the tab is opened, so closeTabs() closes the document even when this fails
    // halfway.
    m_path = path;
    m_doc = MainWindowTab::open(m_window, path);
    if (!m_doc || !m_doc->isOpened())
        return nullptr;
    (void)QTest::qWaitFor([this] { return find("saveBtn") && findAll("pageRow0").size() == 1; },
                          QuilloTest::kPatientWaitMs);
    QTest::qWait(300); // the tab lays itself out and fits the page
    return m_doc;
}

void MainWindowFixture::closeTabs()
{
    QObject *tabs = m_window->findChild<QObject *>(QStringLiteral("tabModel"));
    // The tabs are emptied and the event loop runs for a moment before the document is closed, so
    // the views can let go of it first. Only the path of the last open() is closed here.
    QMetaObject::invokeMethod(tabs, "clear");
    QMetaObject::invokeMethod(m_window, "updateSelection", Q_ARG(QVariant, 0));
    QTest::qWait(50);
    if (!m_path.isEmpty())
        KyMupdfManager::instance()->closeDocument(QUrl::fromLocalFile(m_path));
    m_doc = nullptr;
    m_path.clear();
    m_window->requestActivate();
}

QList<QQuickItem *> MainWindowFixture::findAll(const char *name, QQuickWindow *window) const
{
    QList<QQuickItem *> all;
    QuickItems::collect((window ? window : m_window)->contentItem(), &all);
    QList<QQuickItem *> found;
    for (QQuickItem *item : all) {
        // QQuickItem's isVisible() is also false when a parent is hidden, so items in a hidden
        // part of the window are left out.
        if (item->objectName() == QLatin1String(name) && item->isVisible())
            found << item;
    }
    return found;
}

QQuickItem *MainWindowFixture::find(const char *name, QQuickWindow *window) const
{
    // value(0) gives null for an empty list, so nothing found is not an error here.
    return findAll(name, window).value(0);
}

QQuickItem *MainWindowFixture::visibleItem(const QString &name) const
{
    QList<QQuickItem *> all;
    QuickItems::collect(m_window->contentItem(), &all);
    for (QQuickItem *item : all) {
        // The width check passes over items that are visible but have not been laid out yet.
        if (item->objectName() == name && item->isVisible() && item->width() > 0)
            return item;
    }
    return nullptr;
}

QPoint MainWindowFixture::centre(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

QPoint MainWindowFixture::at(qreal x, qreal y, QQuickWindow *window) const
{
    return atPage(0, x, y, window);
}

QPoint MainWindowFixture::atPage(int pageNumber, qreal x, qreal y, QQuickWindow *window) const
{
    QList<PdfImageItem *> pages;
    QuickItems::collect((window ? window : m_window)->contentItem(), &pages);
    // The page as the window shows it, at that window's zoom: of this
    // document when the window shows it in a tab of its own beside others.
    PdfImageItem *shown = nullptr;
    for (PdfImageItem *page : pages) {
        // Thumbnails show the same page numbers and are skipped. The cast asks QQuickItem's own
        // isVisible(), whatever PdfImageItem answers under that name.
        if (page->pageNumber() != pageNumber || !page->isVisible() || page->isThumb()
            || !static_cast<QQuickItem *>(page)->isVisible())
            continue;
        // The first match is taken, and a later one replaces it only if it belongs to this
        // document and the held one does not.
        if (!shown || (page->document() == m_doc && shown->document() != m_doc))
            shown = page;
    }
    if (!shown)
        return QPoint(-1, -1);
    // Page coordinates are scaled to the item's pixels first: at a scale of 1.5, (100, 200)
    // becomes (150, 300), which is then mapped to the window.
    return shown->mapToScene(QPointF(x, y) * shown->renderScale()).toPoint();
}

void MainWindowFixture::click(QQuickItem *item)
{
    QVERIFY(item);
    clickAt(centre(item));
}

void MainWindowFixture::clickAt(const QPoint &point)
{
    // The pointer is moved there first, so that items reacting to hover see it before the press.
    QTest::mouseMove(m_window, point);
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, point);
    QTest::qWait(30);
}

void MainWindowFixture::type(const QString &text)
{
    for (QChar c : text)
        QTest::keyClick(m_window, c.toLatin1());
}

void MainWindowFixture::shoot(const QString &name)
{
    // Without the variable no picture is taken, so calls can stay in the tests.
    const QString folder = qEnvironmentVariable("QUILLO_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        m_window->grabWindow().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

bool MainWindowFixture::pickNoteTool(const RealXServer &x)
{
    QQuickItem *tool = find("annotToolBtn");
    if (!tool || !x.click(m_window->mapToGlobal(centre(tool)))) {
        qWarning() << "no click on the note tool";
        return false;
    }
    // The click reaches the program by way of the X server, so its effect is waited for and not
    // expected at once.
    if (!QTest::qWaitFor([this] { return m_doc && m_doc->readerType() == KySignType::Annoting; },
                         QuilloTest::kPatientWaitMs)) {
        qWarning() << "the note tool was not taken up";
        return false;
    }
    return true;
}

QQuickItem *MainWindowFixture::putNote(const RealXServer &x, const QPoint &screenPoint)
{
    if (!x.click(screenPoint)) {
        qWarning() << "no click at" << screenPoint;
        return nullptr;
    }
    QQuickItem *content = nullptr;
    // The item is looked up anew on each round, because the pop-up appears only after the click.
    // It counts once it has the keyboard focus, as typing before that would go elsewhere.
    if (!QTest::qWaitFor([&] { return (content = find("annotContent")) && content->hasActiveFocus(); },
                         QuilloTest::kPatientWaitMs)) {
        qWarning() << "no note's pop-up took the keyboard after the click at" << screenPoint;
        return nullptr;
    }
    return content;
}

bool MainWindowFixture::writeNoteAndClickAway(const RealXServer &x, QQuickItem *content, const QString &text)
{
    // The box may be destroyed while the event loop runs; the QPointer then turns null and shown()
    // gives an empty string.
    const QPointer<QQuickItem> box = content;
    const auto shown = [box] { return box ? box->property("text").toString() : QString(); };
    // The whole content is compared with the typed text, so the box has to be empty at the start.
    if (!box || !x.type(text) || !QTest::qWaitFor([&] { return shown() == text; }, QuilloTest::kPatientWaitMs)) {
        qWarning() << "the note's box shows" << shown() << "after" << text << "was typed";
        return false;
    }
    // The point is 20 across and 250 down on the first page, in page coordinates, mapped to the
    // screen for the real click. The note counts as closed once no visible "replyThread" is left.
    if (!x.click(m_window->mapToGlobal(at(20, 250)))
        || !QTest::qWaitFor([this] { return !find("replyThread"); }, QuilloTest::kPatientWaitMs)) {
        qWarning() << "the click on the page's margin left the pop-up open";
        return false;
    }
    return true;
}
