#include "quillotest.h"

#include "hostilefixtures.h"
#include "imagerenderworker.h"
#include "kydocument.h"
#include "kysigntype.h"
#include "kymupdfmanager.h"
#include "outsidetools.h"
#include "mainwindowharness.h"
#include "mainwindowtab.h"
#include "modalrecorder.h"
#include "pdfimageitem.h"
#include "quickitems.h"
#include "readerwindow.h"
#include "renderfixtures.h"
#include "sharpness.h"
#include "spacedchinese.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QScopeGuard>
#include <QStyleHints>
#include <QSignalSpy>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

// The reader as its users feel it on long documents: zoom and resizing keep
// the place, every wheel event counts, keys reach the tab that is shown, text
// is as sharp as poppler draws it, tabs stay reachable.
class TestQmlReaderUse : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void wheelZoomKeepsThePointUnderThePointer_data();
    void wheelZoomKeepsThePointUnderThePointer();
    void zoomButtonsKeepTheCentre();
    void everyWheelEventScrolls();
    void resizeAndPanelsKeepTheTopPage_data();
    void resizeAndPanelsKeepTheTopPage();
    void scrollBarsOnlyWhenThereIsSomewhereToScroll();
    void ctrlPlusAndCtrlEqualZoomIn();
    void textIsAsSharpAsPoppler_data();
    void textIsAsSharpAsPoppler();
    void keysGoToTheShownTab();
    void tabsStayReachable();
    void aTabClosedByItsButtonShowsTheLastTab();
    void aFileShowsBeforeItsPagesAreRead();
    void aToolChosenAtOnceShowsItsBar_data();
    void aToolChosenAtOnceShowsItsBar();
    void theBarsComeAfterThePage();
    void menusShowTheirShortcuts_data();
    void menusShowTheirShortcuts();
    void searchStartsAtThePageInView();
    void searchBoxFindsSpacedChinese();
    void aPageThatCannotBeShownSaysSoInView();
    void aMenuOpensWithOneClickAfterEscape();

private:
    QString makeDocument(const QString &name, int pages);
    KyDocument *openDocument(const QString &path);
    bool showReader(KyDocument *doc);
    // The page point {page, x, y} under a point of the page view.
    QVariantMap pointAt(const QPointF &inView) const;
    void wheel(const QPointF &inView, int angle, Qt::KeyboardModifiers modifiers);
    QObject *mainWindow(int tabs);
    QList<QQuickItem *> namedItems(QQuickItem *root, const QString &name) const;
    // The one item of the name in the window; null when there is none or several.
    QQuickItem *onlyItem(QQuickWindow *window, const QString &name) const;
    static void click(QQuickWindow *window, QQuickItem *item);

    QTemporaryDir m_dir;
    std::unique_ptr<MainWindowHarness> m_harness;
    std::unique_ptr<ReaderWindow> m_reader;
    std::unique_ptr<QObject> m_owner;
    QObject *m_main = nullptr;
};

void TestQmlReaderUse::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Rendering at the screen's own resolution, one image pixel per device pixel.
    qunsetenv("QUILLO_RENDER_DPI");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    m_harness = std::make_unique<MainWindowHarness>();
}

void TestQmlReaderUse::cleanup()
{
    m_reader.reset();
    if (m_main) {
        QMetaObject::invokeMethod(m_main, "close");
        delete m_main;
        m_main = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    m_owner.reset();
}

QString TestQmlReaderUse::makeDocument(const QString &name, int pages)
{
    const QString path = m_dir.filePath(name);
    if (!QFile::exists(path) && !QuilloTest::makePdf(path, pages))
        return QString();
    return path;
}

KyDocument *TestQmlReaderUse::openDocument(const QString &path)
{
    if (!m_owner)
        m_owner = std::make_unique<QObject>();
    return path.isEmpty() ? nullptr : RenderFixtures::open(path, m_owner.get());
}

bool TestQmlReaderUse::showReader(KyDocument *doc)
{
    m_reader = std::make_unique<ReaderWindow>(m_harness->engine());
    return doc && m_reader->show(doc);
}

QVariantMap TestQmlReaderUse::pointAt(const QPointF &inView) const
{
    QVariant result;
    QMetaObject::invokeMethod(m_reader->pageView(), "toPDFCoordinates", Q_RETURN_ARG(QVariant, result),
                              Q_ARG(QVariant, inView.x()), Q_ARG(QVariant, inView.y()));
    return result.toMap();
}

void TestQmlReaderUse::wheel(const QPointF &inView, int angle, Qt::KeyboardModifiers modifiers)
{
    const QPointF at = m_reader->pageView()->mapToScene(inView);
    QWheelEvent event(at, m_reader->window()->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(m_reader->window(), &event);
}

void TestQmlReaderUse::wheelZoomKeepsThePointUnderThePointer_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("steps");
    // Far down a long document, where the gaps between pages add up.
    QTest::newRow("one step in on page 569") << 569 << 1;
    QTest::newRow("three steps out on page 569") << 569 << -3;
    QTest::newRow("three steps in on page 9") << 9 << 3;
}

void TestQmlReaderUse::wheelZoomKeepsThePointUnderThePointer()
{
    QFETCH(int, page);
    QFETCH(int, steps);
    KyDocument *doc = openDocument(makeDocument("long.pdf", 600));
    QVERIFY(showReader(doc));
    QMetaObject::invokeMethod(m_reader->pageView(), "goToLocation", Q_ARG(QVariant, page),
                              Q_ARG(QVariant, QPointF(0, 300)), Q_ARG(QVariant, 0));
    const QPointF pointer(500, 300);
    const QVariantMap before = pointAt(pointer);
    QCOMPARE(before.value("page").toInt(), page);
    for (int i = 0; i < std::abs(steps); ++i)
        wheel(pointer, steps > 0 ? 120 : -120, Qt::ControlModifier);
    QVERIFY(std::abs(doc->renderScale() - doc->fitWithScale() * std::pow(1.1, steps)) < 0.05);
    const QVariantMap after = pointAt(pointer);
    // The same page point, within the pixel that whole-pixel positions may cost.
    const double tolerance = 1.5 / doc->renderScale();
    QCOMPARE(after.value("page").toInt(), page);
    QVERIFY2(std::abs(after.value("y").toDouble() - before.value("y").toDouble()) < tolerance,
             qPrintable(QStringLiteral("y %1 -> %2").arg(before.value("y").toDouble()).arg(after.value("y").toDouble())));
    // Across too, unless the pages became narrower than the view, which centres them.
    if (m_reader->flickable()->property("contentWidth").toDouble() > m_reader->flickable()->width())
        QVERIFY2(std::abs(after.value("x").toDouble() - before.value("x").toDouble()) < tolerance,
                 qPrintable(QStringLiteral("x %1 -> %2").arg(before.value("x").toDouble()).arg(after.value("x").toDouble())));
}

void TestQmlReaderUse::zoomButtonsKeepTheCentre()
{
    KyDocument *doc = openDocument(makeDocument("long.pdf", 600));
    QVERIFY(showReader(doc));
    QQuickItem *view = m_reader->pageView();
    QMetaObject::invokeMethod(view, "goToLocation", Q_ARG(QVariant, 420), Q_ARG(QVariant, QPointF(0, 100)),
                              Q_ARG(QVariant, 0));
    const QPointF centre(view->width() / 2, view->height() / 2);
    const QVariantMap before = pointAt(centre);
    QMetaObject::invokeMethod(view, "zoomIn");
    QMetaObject::invokeMethod(view, "zoomOut");
    QMetaObject::invokeMethod(view, "zoomOut");
    const QVariantMap after = pointAt(centre);
    QCOMPARE(after.value("page").toInt(), before.value("page").toInt());
    QVERIFY(std::abs(after.value("y").toDouble() - before.value("y").toDouble()) < 2.0 / doc->renderScale());
}

void TestQmlReaderUse::everyWheelEventScrolls()
{
    KyDocument *doc = openDocument(makeDocument("long.pdf", 600));
    QVERIFY(showReader(doc));
    QQuickItem *flick = m_reader->flickable();
    const double step = m_reader->pageView()->property("wheelStep").toDouble();
    QVERIFY(step > 0);
    const double start = flick->property("contentY").toDouble();
    // Thirty notches as fast as they can come, while pages are still loading.
    for (int i = 0; i < 30; ++i)
        wheel(QPointF(400, 300), -120, Qt::NoModifier);
    QCOMPARE(flick->property("contentY").toDouble(), start + 30 * step);
    for (int i = 0; i < 10; ++i)
        wheel(QPointF(400, 300), 120, Qt::NoModifier);
    QCOMPARE(flick->property("contentY").toDouble(), start + 20 * step);
}

void TestQmlReaderUse::resizeAndPanelsKeepTheTopPage_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("fitted");
    QTest::newRow("narrower window, fitted width") << "narrower" << true;
    QTest::newRow("wider window, fitted width") << "wider" << true;
    QTest::newRow("thumbnail panel opens, fitted width") << "thumbnails" << true;
    QTest::newRow("right bar toggles, fitted width") << "right" << true;
    QTest::newRow("narrower window at 100 %") << "narrower" << false;
    QTest::newRow("lower window, fitted width") << "lower" << true;
}

void TestQmlReaderUse::resizeAndPanelsKeepTheTopPage()
{
    QFETCH(QString, change);
    QFETCH(bool, fitted);
    KyDocument *doc = openDocument(makeDocument("long.pdf", 600));
    QVERIFY(showReader(doc));
    if (!fitted)
        doc->setRenderScale(1.0f);
    QQuickItem *view = m_reader->pageView();
    QMetaObject::invokeMethod(view, "goToLocation", Q_ARG(QVariant, 500), Q_ARG(QVariant, QPointF(0, 200)),
                              Q_ARG(QVariant, 0));
    const QVariantMap before = pointAt(QPointF(view->width() / 2, 0));
    QCOMPARE(before.value("page").toInt(), 500);
    const float scale = doc->renderScale();
    QQuickItem *reader = m_reader->reader();
    if (change == "narrower")
        reader->setWidth(900);
    else if (change == "wider")
        reader->setWidth(1500);
    else if (change == "lower")
        reader->setHeight(500);
    else if (change == "thumbnails")
        doc->setShowThumbnail(true);
    else
        doc->setShowRightBar(!doc->showRightBar());
    QCoreApplication::processEvents();
    QCOMPARE(doc->renderScale() != scale, fitted && change != "lower");
    const QVariantMap after = pointAt(QPointF(view->width() / 2, 0));
    QCOMPARE(after.value("page").toInt(), 500);
    QVERIFY2(std::abs(after.value("y").toDouble() - before.value("y").toDouble()) < 1.5 / doc->renderScale(),
             qPrintable(QStringLiteral("%1 -> %2").arg(before.value("y").toDouble()).arg(after.value("y").toDouble())));
}

void TestQmlReaderUse::scrollBarsOnlyWhenThereIsSomewhereToScroll()
{
    KyDocument *doc = openDocument(makeDocument("two.pdf", 2));
    QVERIFY(showReader(doc));
    QQuickItem *horizontal = m_reader->child("horizontalScrollBar");
    QQuickItem *vertical = m_reader->child("verticalScrollBar");
    QVERIFY(horizontal && vertical);
    // Qt's ScrollBar policy: 1 always off, 2 always on.
    QCOMPARE(horizontal->property("policy").toInt(), 1);
    QCOMPARE(vertical->property("policy").toInt(), 2);
    doc->setRenderScale(3.0f);
    QCOMPARE(horizontal->property("policy").toInt(), 2);
    doc->setRenderScale(0.3f);
    QCOMPARE(horizontal->property("policy").toInt(), 1);
    QCOMPARE(vertical->property("policy").toInt(), 1);
}

void TestQmlReaderUse::ctrlPlusAndCtrlEqualZoomIn()
{
    KyDocument *doc = openDocument(makeDocument("two.pdf", 2));
    QVERIFY(showReader(doc));
    doc->setRenderScale(1.0f);
    QTest::keyClick(m_reader->window(), Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(doc->renderScale(), 1.41f);
    QTest::keyClick(m_reader->window(), Qt::Key_Equal, Qt::ControlModifier);
    QCOMPARE(doc->renderScale(), 1.99f);
    QTest::keyClick(m_reader->window(), Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(doc->renderScale(), 1.41f);
}

void TestQmlReaderUse::textIsAsSharpAsPoppler_data()
{
    QTest::addColumn<bool>("fitWidth");
    QTest::addColumn<int>("wheelSteps");
    QTest::newRow("100 %") << false << 0;
    QTest::newRow("fit width") << true << 0;
    // A zoom renders anew: the page is not left stretched.
    QTest::newRow("two wheel steps in from 100 %") << false << 2;
}

void TestQmlReaderUse::textIsAsSharpAsPoppler()
{
    QFETCH(bool, fitWidth);
    QFETCH(int, wheelSteps);
    const QString path = m_dir.filePath(QStringLiteral("text.pdf"));
    QVERIFY(QFile::exists(path) || Sharpness::makeTextPage(path));
    KyDocument *doc = openDocument(path);
    QVERIFY(showReader(doc));
    if (!fitWidth)
        doc->setRenderScale(1.0f);
    QVERIFY(m_reader->waitForRenderedPage(0));
    for (int i = 0; i < wheelSteps; ++i)
        wheel(QPointF(300, 200), 120, Qt::ControlModifier);
    QVERIFY(m_reader->waitForRenderedPage(0));
    const double scale = doc->renderScale();
    // A block of lines at the left of the page.
    const QRect region(qRound(54 * scale), qRound(60 * scale), qRound(300 * scale), qRound(150 * scale));
    const QImage ours = m_reader->grabPageRegion(0, region);
    const QImage poppler = Sharpness::pdftoppmRegion(path, 0, 72.0 * scale * m_reader->window()->devicePixelRatio(),
                                                     QRect(region.topLeft() * m_reader->window()->devicePixelRatio(),
                                                           region.size() * m_reader->window()->devicePixelRatio()));
    QVERIFY(!ours.isNull() && !poppler.isNull());
    const int oursDark = Sharpness::darkPixels(ours);
    const int popplerDark = Sharpness::darkPixels(poppler);
    QVERIFY(popplerDark > 1000);
    QVERIFY2(std::abs(oursDark - popplerDark) <= popplerDark / 10,
             qPrintable(QStringLiteral("dark pixels: ours %1, pdftoppm %2").arg(oursDark).arg(popplerDark)));
}

QList<QQuickItem *> TestQmlReaderUse::namedItems(QQuickItem *root, const QString &name) const
{
    QList<QQuickItem *> all;
    QuickItems::collect(root, &all);
    QList<QQuickItem *> named;
    for (QQuickItem *item : std::as_const(all)) {
        if (item->objectName() == name)
            named << item;
    }
    return named;
}

// A main window on the real document registry with `tabs` documents open.
QObject *TestQmlReaderUse::mainWindow(int tabs)
{
    if (!m_harness->loadMainWindow(KyMupdfManager::instance()))
        return nullptr;
    m_main = m_harness->engine()->rootObjects().last();
    QStringList files;
    for (int i = 0; i < tabs; ++i)
        files << makeDocument(QStringLiteral("document number %1.pdf").arg(i + 1), 20);
    MainWindowTab::open(m_main, files);
    return m_main;
}

void TestQmlReaderUse::keysGoToTheShownTab()
{
    QObject *main = mainWindow(2);
    QVERIFY(main);
    auto *window = qobject_cast<QQuickWindow *>(main);
    QTRY_COMPARE(namedItems(window->contentItem(), "pageFlickable").size(), 2);
    const QList<QQuickItem *> lists = namedItems(window->contentItem(), "pageFlickable");
    // The list of a tab is shown exactly while its tab is.
    auto shownList = [&lists] {
        for (QQuickItem *list : lists) {
            if (list->isVisible())
                return list;
        }
        return static_cast<QQuickItem *>(nullptr);
    };
    for (int tab : { 1, 2, 1 }) {
        QMetaObject::invokeMethod(main, "updateSelection", Q_ARG(QVariant, tab));
        QQuickItem *shown = shownList();
        QVERIFY(shown);
        QQuickItem *hidden = lists.at(0) == shown ? lists.at(1) : lists.at(0);
        const double shownBefore = shown->property("contentY").toDouble();
        const double hiddenBefore = hidden->property("contentY").toDouble();
        for (Qt::Key key : { Qt::Key_PageDown, Qt::Key_Space, Qt::Key_Down }) {
            const double before = shown->property("contentY").toDouble();
            QTest::keyClick(window, key);
            QVERIFY2(shown->property("contentY").toDouble() > before, qPrintable(QString::number(key, 16)));
        }
        QVERIFY(shown->property("contentY").toDouble() > shownBefore);
        QCOMPARE(hidden->property("contentY").toDouble(), hiddenBefore);
    }

    // The keyboard went elsewhere (a field, a panel); a click on the page brings it back.
    window->contentItem()->forceActiveFocus();
    QQuickItem *shown = shownList();
    const double before = shown->property("contentY").toDouble();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                      shown->mapToScene(QPointF(shown->width() / 2, shown->height() / 2)).toPoint());
    QTest::keyClick(window, Qt::Key_PageDown);
    QVERIFY(shown->property("contentY").toDouble() > before);
}

void TestQmlReaderUse::tabsStayReachable()
{
    QObject *main = mainWindow(12);
    QVERIFY(main);
    auto *window = qobject_cast<QQuickWindow *>(main);
    QQuickItem *tabList = QuickItems::find(window->contentItem(), "tabList");
    QVERIFY(tabList);
    QTRY_COMPARE(tabList->property("count").toInt(), 12);
    auto tabVisible = [tabList](int index) {
        QQuickItem *tab = QuickItems::find(tabList, QStringLiteral("tab%1").arg(index));
        if (!tab)
            return false;
        const QRectF inList = tab->mapRectToItem(tabList, tab->boundingRect());
        return inList.left() >= -0.5 && inList.right() <= tabList->width() + 0.5;
    };
    // The last file opened is selected and shown, though the tabs overflow.
    QCOMPARE(main->property("currentPage").toInt(), 12);
    QTRY_VERIFY(tabVisible(11));
    QMetaObject::invokeMethod(main, "updateSelection", Q_ARG(QVariant, 1));
    QTRY_VERIFY(tabVisible(0));
    // Ctrl+Tab and Ctrl+Shift+Tab go round the tabs, the home page included.
    QTest::keyClick(window, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(main->property("currentPage").toInt(), 2);
    QTest::keyClick(window, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(window, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(main->property("currentPage").toInt(), 0);
    QTest::keyClick(window, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(main->property("currentPage").toInt(), 12);
    QTRY_VERIFY(tabVisible(11));
    // The wheel over the bar scrolls the tabs back to the first.
    for (int i = 0; i < 40; ++i) {
        const QPointF at = tabList->mapToScene(QPointF(tabList->width() / 2, tabList->height() / 2));
        QWheelEvent event(at, window->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window, &event);
    }
    QTRY_VERIFY(tabVisible(0));
    QCOMPARE(main->property("currentPage").toInt(), 12);
    // Tabs shrank to share the bar, but not below their least width.
    QQuickItem *first = QuickItems::find(tabList, QStringLiteral("tab0"));
    QVERIFY(first->width() >= 112);

    // Two tabs have room: their titles are whole.
    for (int index = 11; index >= 2; --index)
        QMetaObject::invokeMethod(main, "closeIndex", Q_ARG(QVariant, index));
    QTRY_COMPARE(tabList->property("count").toInt(), 2);
    for (int index : { 0, 1 }) {
        QQuickItem *tab = QuickItems::find(tabList, QStringLiteral("tab%1").arg(index));
        QQuickItem *label = QuickItems::find(tab, QStringLiteral("tabLabel"));
        QVERIFY(label);
        QTRY_VERIFY2(!label->property("truncated").toBool(),
                     qPrintable(QStringLiteral("tab %1, label %2, text %3").arg(tab->width()).arg(label->width())
                                    .arg(label->implicitWidth())));
        // The close icon keeps clear of the title.
        QQuickItem *close = QuickItems::find(tab, QStringLiteral("closeIcon"));
        const qreal textRight = label->x() + (label->width() + label->property("contentWidth").toDouble()) / 2;
        QVERIFY2(close->x() - textRight >= 4, qPrintable(QStringLiteral("%1 %2").arg(close->x()).arg(textRight)));
    }
}

// The close button of the tab in view closes it and shows the last tab left,
// as 关闭文件 does, not the home page.
void TestQmlReaderUse::aTabClosedByItsButtonShowsTheLastTab()
{
    QObject *main = mainWindow(3);
    QVERIFY(main);
    auto *window = qobject_cast<QQuickWindow *>(main);
    QQuickItem *tabList = QuickItems::find(window->contentItem(), "tabList");
    QVERIFY(tabList);
    QTRY_COMPARE(tabList->property("count").toInt(), 3);
    QCOMPARE(main->property("currentPage").toInt(), 3);
    for (int left : { 2, 1 }) {
        QQuickItem *tab = QuickItems::find(tabList, QStringLiteral("tab%1").arg(left));
        QVERIFY(tab);
        QQuickItem *close = QuickItems::find(tab, QStringLiteral("closeIcon"));
        QVERIFY(close);
        const QPoint at = close->mapToScene(QPointF(close->width() / 2, close->height() / 2)).toPoint();
        QTest::mouseMove(window, at);
        QTRY_VERIFY(close->isVisible());
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
        QTRY_COMPARE(tabList->property("count").toInt(), left);
        QTest::qWait(100);
        QCOMPARE(main->property("currentPage").toInt(), left);
    }
}

void TestQmlReaderUse::menusShowTheirShortcuts_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("shortcut");
    QTest::newRow("open") << "fileMenu" << "打开..." << "Ctrl+O";
    QTest::newRow("close") << "fileMenu" << "关闭文件" << "Ctrl+W";
    QTest::newRow("copy") << "editMenu" << "复制" << "Ctrl+C";
    QTest::newRow("no shortcut") << "fileMenu" << "重命名" << "";
}

void TestQmlReaderUse::menusShowTheirShortcuts()
{
    QFETCH(QString, menu);
    QFETCH(QString, entry);
    QFETCH(QString, shortcut);
    QVERIFY(m_harness->loadMainWindow(KyMupdfManager::instance()));
    m_main = m_harness->engine()->rootObjects().last();
    // A menu's entries are items once it opens.
    auto *menuBar = m_main->property("menuBar").value<QObject *>();
    QVERIFY(menuBar);
    QObject *opened = menuBar->property(menu.toLatin1().constData()).value<QObject *>();
    QVERIFY(opened);
    QVERIFY(QMetaObject::invokeMethod(opened, "open"));
    QTRY_VERIFY(opened->property("opened").toBool());
    auto *item = m_main->findChild<QQuickItem *>(QStringLiteral("menuItem_") + entry);
    QVERIFY(item);
    QCOMPARE(item->property("shortcutText").toString(), shortcut);
    QQuickItem *shown = QuickItems::find(item, QStringLiteral("shortcutText"));
    QVERIFY(shown);
    QCOMPARE(shown->property("text").toString(), shortcut);
}

// The window shows page 1 of a file before every page is read; the pages'
// own sizes and the annotations follow, and the page list is laid out again.
void TestQmlReaderUse::aFileShowsBeforeItsPagesAreRead()
{
    const QString path = m_dir.filePath(QStringLiteral("mixed sizes.pdf"));
    QVERIFY(OutsideTools::writeRawPdf(path, {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 /MediaBox [0 0 300 400] >>",
        "<< /Type /Page /Parent 2 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 200] >>",
        "<< /Type /Page /Parent 2 0 R >>",
        "<< /Type /Page /Parent 2 0 R /Annots [7 0 R] >>",
        "<< /Type /Annot /Subtype /Square /Rect [20 20 120 120] /C [1 0 0] >>",
    }));
    QVERIFY(m_harness->loadMainWindow(KyMupdfManager::instance()));
    m_main = m_harness->engine()->rootObjects().last();
    QVERIFY(MainWindowTab::open(m_main, path));
    auto *window = qobject_cast<QQuickWindow *>(m_main);
    QTRY_COMPARE(namedItems(window->contentItem(), "pageFlickable").size(), 1);
    QQuickItem *view = namedItems(window->contentItem(), "pageFlickable").first()->parentItem();
    while (view && !view->property("pageWidths").isValid())
        view = view->parentItem();
    QVERIFY(view);
    auto *doc = view->property("document").value<KyDocument *>();
    QVERIFY(doc);
    QCOMPARE(doc->getPageCount(), 4);

    QTRY_COMPARE(view->property("pageWidths").toList(), QVariantList({ 300.0, 600.0, 300.0, 300.0 }));
    QCOMPARE(view->property("pageCount").toInt(), 4);
    // The list is as wide as the widest page at the view's scale.
    const double scale = view->property("layoutScale").toDouble();
    QQuickItem *flick = namedItems(window->contentItem(), "pageFlickable").first();
    QTRY_COMPARE(qRound(flick->property("contentWidth").toDouble()), qRound(600 * scale));
    QCOMPARE(doc->getSignDataWithPage(3).size(), 1);
}

void TestQmlReaderUse::aToolChosenAtOnceShowsItsBar_data()
{
    QTest::addColumn<int>("tool");
    QTest::addColumn<QString>("bar");
    QTest::addColumn<QString>("button");
    QTest::newRow("text") << int(KySignType::EditText) << "editBar" << "textTool";
    QTest::newRow("highlight") << int(KySignType::AnnotHighLight) << "annotBar" << "highlightTool";
}

// The tool bars of a tab are made after its page is shown. A tool chosen before
// then (by a menu entry or a key) makes them at once and shows its bar.
void TestQmlReaderUse::aToolChosenAtOnceShowsItsBar()
{
    QFETCH(int, tool);
    QFETCH(QString, bar);
    QFETCH(QString, button);
    const QString path = m_dir.filePath(QStringLiteral("at once %1.pdf").arg(QTest::currentDataTag()));
    QVERIFY(QuilloTest::makePdf(path, 1));
    QVERIFY(m_harness->loadMainWindow(KyMupdfManager::instance()));
    m_main = m_harness->engine()->rootObjects().last();
    KyDocument *doc = MainWindowTab::open(m_main, path);
    QVERIFY(doc);
    auto *window = qobject_cast<QQuickWindow *>(m_main);
    const QList<QQuickItem *> loaders = namedItems(window->contentItem(), bar);
    QCOMPARE(loaders.size(), 1);
    QQuickItem *loader = loaders.first();
    // No event has run since the tab was made: its bars are still to come.
    QVERIFY(!loader->property("item").value<QObject *>());

    QVERIFY(doc->setProperty("readerType", tool));
    auto *made = loader->property("item").value<QQuickItem *>();
    QVERIFY(made);
    QTRY_VERIFY(loader->isVisible() && loader->height() > 0);
    const QList<QQuickItem *> buttons = namedItems(made, button);
    QCOMPARE(buttons.size(), 1);
    QVERIFY(buttons.first()->property("pressed").toBool());
    // Closed from the bar, the tab reads again.
    QMetaObject::invokeMethod(made, "close");
    QCOMPARE(doc->property("readerType").toInt(), int(KySignType::Normal));
    QTRY_VERIFY(!loader->isVisible());
}

// Making the bars takes the window's thread for a while: they wait until the
// tab's first page has arrived and the frame that shows it has begun.
void TestQmlReaderUse::theBarsComeAfterThePage()
{
    const QString path = makeDocument(QStringLiteral("bars after the page.pdf"), 2);
    QVERIFY(!path.isEmpty());
    QVERIFY(m_harness->loadMainWindow(KyMupdfManager::instance()));
    m_main = m_harness->engine()->rootObjects().last();
    auto *window = qobject_cast<QQuickWindow *>(m_main);
    QVERIFY(window);
    const auto barLoaders = [this, window] {
        QList<QQuickItem *> loaders = namedItems(window->contentItem(), QStringLiteral("annotBar"));
        loaders += namedItems(window->contentItem(), QStringLiteral("editBar"));
        return loaders;
    };

    // When page 1's drawing comes back, neither bar has begun. The watch ends
    // with this test: it reads the test's own variables.
    int activeAtArrival = -1;
    QObject watch;
    connect(ImageRenderWorker::ensure(), &ImageRenderWorker::imageRendered, &watch,
            [&](KyDocument *of, bool isThumb, int page) {
                if (of != KyMupdfManager::instance()->getDocWithFileUrl(QUrl::fromLocalFile(path)) || isThumb
                    || page != 0 || activeAtArrival >= 0)
                    return;
                activeAtArrival = 0;
                for (QQuickItem *loader : barLoaders())
                    activeAtArrival += loader->property("active").toBool() ? 1 : 0;
            });
    KyDocument *doc = MainWindowTab::open(m_main, path);
    QVERIFY(doc);
    const QList<QQuickItem *> loaders = barLoaders();
    QCOMPARE(loaders.size(), 2);
    QTRY_VERIFY(activeAtArrival >= 0);
    QCOMPARE(activeAtArrival, 0);
    // They are made without anything asking for them, and stay hidden.
    for (QQuickItem *loader : loaders) {
        QTRY_VERIFY(loader->property("item").value<QObject *>());
        QVERIFY(!loader->isVisible());
    }
}

QQuickItem *TestQmlReaderUse::onlyItem(QQuickWindow *window, const QString &name) const
{
    const QList<QQuickItem *> items = namedItems(window->contentItem(), name);
    return items.size() == 1 ? items.first() : nullptr;
}

void TestQmlReaderUse::click(QQuickWindow *window, QQuickItem *item)
{
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseMove(window, centre);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre);
}

// Searching from the middle of a document finds the next hit from there, not
// the first of the document; the buttons go round from hit to hit. The
// search bar takes its room above the page and covers none of it.
void TestQmlReaderUse::searchStartsAtThePageInView()
{
    // Pages 1 and 10 to 19 of twenty hold "Page 1".
    QObject *main = mainWindow(1);
    QVERIFY(main);
    auto *window = qobject_cast<QQuickWindow *>(main);
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window, QuilloTest::kPatientWaitMs));
    KyDocument *doc = KyMupdfManager::instance()->getDocWithFileUrl(
        QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("document number 1.pdf"))));
    QVERIFY(doc);
    QQuickItem *pageView = nullptr;
    QTRY_VERIFY((pageView = onlyItem(window, QStringLiteral("pageView"))) && pageView->isVisible());
    QTRY_VERIFY(doc->isOpened());
    // The user goes on to page 6.
    QQuickItem *flickable = onlyItem(window, QStringLiteral("pageFlickable"));
    QVERIFY(flickable);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                      flickable->mapToScene(QPointF(flickable->width() / 2, flickable->height() / 2)).toPoint());
    for (int i = 0; i < 100 && doc->currentPage() < 5; ++i)
        QTest::keyClick(window, Qt::Key_PageDown);
    QCOMPARE(doc->currentPage(), 5);

    QQuickItem *searchButton = onlyItem(window, QStringLiteral("searchBtn"));
    QQuickItem *bar = onlyItem(window, QStringLiteral("searchView"));
    QVERIFY(searchButton && bar);
    click(window, searchButton);
    QTRY_COMPARE(bar->y(), 0.0);
    // The bar lies above the page view, beside nothing of the page.
    const QRectF barRect = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
    const QRectF viewRect = pageView->mapRectToScene(QRectF(0, 0, pageView->width(), pageView->height()));
    QVERIFY2(!barRect.intersects(viewRect), qPrintable(QStringLiteral("bar %1,%2 %3x%4, view top %5")
                                                          .arg(barRect.x()).arg(barRect.y()).arg(barRect.width())
                                                          .arg(barRect.height()).arg(viewRect.top())));
    QVERIFY(barRect.bottom() <= viewRect.top() + 0.5);

    QQuickItem *field = onlyItem(window, QStringLiteral("searchField"));
    QVERIFY(field && field->hasActiveFocus());
    for (const QChar c : QStringLiteral("Page 1"))
        QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_COMPARE(doc->currentPage(), 9);
    QCOMPARE(doc->searchHits().value(doc->searchIndex()).page, 9);
    click(window, onlyItem(window, QStringLiteral("searchNext")));
    QTRY_COMPARE(doc->currentPage(), 10);
    // Back past the start of the document and round to its end.
    click(window, onlyItem(window, QStringLiteral("searchPrevious")));
    click(window, onlyItem(window, QStringLiteral("searchPrevious")));
    QTRY_COMPARE(doc->currentPage(), 0);
    click(window, onlyItem(window, QStringLiteral("searchPrevious")));
    QTRY_COMPARE(doc->currentPage(), 18);
}

// Chinese whose glyphs the engine sees spaced apart (as ReportLab writes it):
// a word typed into the search box is found, digits beside Chinese too, and
// its hit covers the word.
void TestQmlReaderUse::searchBoxFindsSpacedChinese()
{
    const QString path = m_dir.filePath(QStringLiteral("spaced chinese.pdf"));
    QVERIFY(SpacedChinese::write(path));
    ModalRecorder boxes;
    QVERIFY(m_harness->loadMainWindow(KyMupdfManager::instance()));
    m_main = m_harness->engine()->rootObjects().last();
    auto *window = qobject_cast<QQuickWindow *>(m_main);
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window, QuilloTest::kPatientWaitMs));
    QMetaObject::invokeMethod(m_main, "preOpenFile", Q_ARG(QVariant, QVariant(QStringList{path})));
    KyDocument *doc = nullptr;
    QTRY_VERIFY((doc = KyMupdfManager::instance()->getDocWithFileUrl(QUrl::fromLocalFile(path))) && doc->isOpened());
    QQuickItem *pageView = nullptr;
    QTRY_VERIFY((pageView = onlyItem(window, QStringLiteral("pageView"))) && pageView->isVisible());

    click(window, onlyItem(window, QStringLiteral("searchBtn")));
    QQuickItem *field = onlyItem(window, QStringLiteral("searchField"));
    QTRY_VERIFY(field && field->hasActiveFocus());
    for (const QChar c : QStringLiteral("友好协商"))
        QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_COMPARE(doc->searchIndex(), 0);
    QCOMPARE(boxes.texts(), QStringList());
    QCOMPARE(doc->searchHits().size(), 1);
    // 友 to 商, the seventh to the tenth character of the first line, whole:
    // where the file places them, an em each.
    const QRectF hit = doc->searchHits().at(0).rect;
    QVERIFY2(qAbs(hit.left() - (SpacedChinese::kLeft + 6 * SpacedChinese::kEm)) < 0.01
                 && qAbs(hit.right() - (SpacedChinese::kLeft + 10 * SpacedChinese::kEm)) < 0.01,
             qPrintable(QStringLiteral("%1 to %2").arg(hit.left()).arg(hit.right())));
    QVERIFY(hit.top() < SpacedChinese::baseline(0) && hit.bottom() > SpacedChinese::baseline(0));

    // Digits beside the Chinese: found on both lines that write them so, and
    // on the one that spaces them, where the space counts for nothing.
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : QStringLiteral("条款29"))
        QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_COMPARE(doc->searchHits().size(), 3);
    QCOMPARE(boxes.texts(), QStringList());
    QCOMPARE(doc->searchHits().at(0).rect.left(), SpacedChinese::kLeft);
    QVERIFY(doc->searchHits().at(0).rect.top() < SpacedChinese::baseline(4)
            && doc->searchHits().at(0).rect.bottom() > SpacedChinese::baseline(4));
}

// A page that cannot be drawn says so where the user looks: in the part of it
// in view at the zoom a document opens with (the page's width), also after a
// scroll, and not in the page's middle below the window's edge (a tall page
// here, as a letter page is in a wide window).
void TestQmlReaderUse::aPageThatCannotBeShownSaysSoInView()
{
    const QString path = m_dir.filePath(QStringLiteral("cannot be shown.pdf"));
    QVERIFY(HostileFixtures::writeOne(QStringLiteral("unrenderable_tall_page"), path));
    ModalRecorder boxes;
    QVERIFY(m_harness->loadMainWindow(KyMupdfManager::instance()));
    m_main = m_harness->engine()->rootObjects().last();
    auto *window = qobject_cast<QQuickWindow *>(m_main);
    QMetaObject::invokeMethod(m_main, "preOpenFile", Q_ARG(QVariant, QVariant(QStringList{path})));
    QQuickItem *flickable = nullptr;
    QTRY_VERIFY((flickable = onlyItem(window, QStringLiteral("pageFlickable"))) && flickable->isVisible());
    PdfImageItem *page = nullptr;
    QTRY_VERIFY((page = qobject_cast<PdfImageItem *>(onlyItem(window, QStringLiteral("pageItem")))));
    const QRectF view = flickable->mapRectToScene(QRectF(0, 0, flickable->width(), flickable->height()));
    // The page's middle lies below the view.
    QTRY_VERIFY(page->mapRectToScene(page->boundingRect()).center().y() > view.bottom());

    // The message's grey letters, where the window shows them.
    const auto messageShown = [&](QRectF *where) {
        const PdfImageItem::Frame frame = page->composeFrame();
        if (!frame.failure)
            return false;
        *where = page->mapRectToScene(frame.failureTextRect);
        const QImage shot = window->grabWindow();
        const qreal ratio = shot.devicePixelRatio();
        const QRect pixels = QRectF(where->topLeft() * ratio, where->size() * ratio).toRect() & shot.rect();
        int letters = 0;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                letters += shot.pixelColor(x, y).lightness() < 170 ? 1 : 0;
        }
        return letters > 20;
    };
    QRectF where;
    QTRY_VERIFY_WITH_TIMEOUT(messageShown(&where), 30000);
    QVERIFY2(view.contains(where), qPrintable(QStringLiteral("message at %1,%2, view %3,%4 %5x%6")
                                                  .arg(where.x()).arg(where.y()).arg(view.x()).arg(view.y())
                                                  .arg(view.width()).arg(view.height())));
    QVERIFY(qAbs(where.center().y() - view.center().y()) < view.height() / 4);

    // Scrolled down by a third of the view, the message stays in its middle.
    const QRectF before = where;
    flickable->setProperty("contentY", flickable->property("contentY").toDouble() + view.height() / 3);
    QTRY_VERIFY_WITH_TIMEOUT(messageShown(&where) && view.contains(where)
                                 && qAbs(where.center().y() - view.center().y()) < view.height() / 4,
                             10000);
    QCOMPARE(where.size(), before.size());
    QCOMPARE(boxes.texts(), QStringList());
}

// Escape closes a menu; one click on another title then opens that menu.
void TestQmlReaderUse::aMenuOpensWithOneClickAfterEscape()
{
    // The titles follow the pointer as on a desktop (the offscreen platform
    // turns hover effects off).
    QStyleHints *hints = QGuiApplication::styleHints();
    const bool hoverEffects = hints->useHoverEffects();
    hints->setUseHoverEffects(true);
    auto restore = qScopeGuard([hints, hoverEffects] { hints->setUseHoverEffects(hoverEffects); });
    QVERIFY(m_harness->loadMainWindow(KyMupdfManager::instance()));
    m_main = m_harness->engine()->rootObjects().last();
    auto *window = qobject_cast<QQuickWindow *>(m_main);
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window, QuilloTest::kPatientWaitMs));
    auto *bar = m_main->property("menuBar").value<QQuickItem *>();
    QVERIFY(bar);
    auto title = [bar](const QString &text) -> QQuickItem * {
        for (QQuickItem *item : bar->findChildren<QQuickItem *>()) {
            if (item->inherits("QQuickMenuBarItem") && item->property("text").toString() == text && item->isVisible())
                return item;
        }
        return nullptr;
    };
    const QStringList titles = { QStringLiteral("文件"), QStringLiteral("编辑"), QStringLiteral("文件") };
    for (int i = 0; i + 1 < titles.size(); ++i) {
        QQuickItem *first = title(titles.at(i));
        QQuickItem *second = title(titles.at(i + 1));
        QVERIFY(first && second);
        auto *firstMenu = first->property("menu").value<QObject *>();
        auto *secondMenu = second->property("menu").value<QObject *>();
        click(window, first);
        QTRY_VERIFY(firstMenu->property("opened").toBool());
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!firstMenu->property("visible").toBool());
        // The pointer crosses the next title and clicks it.
        QTest::mouseMove(window, second->mapToScene(QPointF(4, second->height() / 2)).toPoint());
        QVERIFY(second->property("hovered").toBool());
        click(window, second);
        QTRY_VERIFY2(secondMenu->property("opened").toBool(), qPrintable(titles.at(i + 1)));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!secondMenu->property("visible").toBool());
    }
}

QUILLO_TEST_MAIN(TestQmlReaderUse)
#include "tst_qmlreaderuse.moc"
