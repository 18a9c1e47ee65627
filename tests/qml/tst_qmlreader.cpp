/*
 * Drives a document tab in a real window and checks that its QML items and the KyDocument behind
 * it stay in step. A test takes a path from makeDocument, a document from openDocument and a tab
 * from showReader, in that order; the lookups by item name work only once the tab exists. Input
 * goes in as synthetic mouse and wheel events, or by setting properties and invoking signals by
 * name, and results are read back from both sides. Page indexes start at 0. The engine and the
 * temporary folder last for the whole run, while the tab and its documents are dropped after each
 * test.
 */
#include "quillotest.h"

#include "documentaccess.h"
#include "kydocument.h"
#include "mainwindowharness.h"
#include "pdfimageitem.h"
#include "quickitems.h"
#include "readerwindow.h"
#include "renderfixtures.h"
#include "searchwait.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

// A document tab on real documents: the page list and its items, zoom, page
// navigation, search and the two side panels.
class TestQmlReader : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase once before the tests, and cleanup after each test function and
    // after each data row.
    void initTestCase();
    void cleanup();

    void zoomListFollowsTheScale_data();
    void zoomListFollowsTheScale();
    void pageButtons();
    void goToLocationClamps();
    void onlyPagesNearTheViewportHaveItems();
    void currentPageFollowsScrolling();
    void zoomKeepsTheCentredPoint();
    void ctrlWheelZooms();
    void searchJumpsToTheHit();
    void thumbnailPanelNavigates();
    void outlinePanelNavigates();
    void dragOnTextSelectsInsteadOfScrolling();
    void doubleClickSelectsAWordThatStays();
    void dragOnPaperScrolls();

private:
    KyDocument *openDocument(const QString &path);
    QString makeDocument(const QString &name, int pages, const QString &mediabox = QStringLiteral("0 0 595 842"));
    // A tab of the document in a 1200 x 800 window.
    QQuickItem *showReader(KyDocument *doc);
    QQuickItem *child(const char *name) const;
    // Looked up anew on each call, so it follows the current tab. Like child() and window(), it
    // dereferences m_tab and needs showReader to have run first.
    QObject *flick() const { return child("pageFlickable"); }
    QList<PdfImageItem *> pageItems() const;
    PdfImageItem *pageItem(int page) const;
    // A tab of three lines of Courier text, once its page text is extracted; null on failure.
    KyDocument *showThreeLines();
    // The window point over the centre of the index-th character of the page's
    // first block (a fraction across it with `across`).
    QPoint charPoint(KyDocument *doc, int index, qreal across = 0.5) const;

    // Holds the generated PDFs; they stay for the whole run, so tests that ask for the same name
    // share one file.
    QTemporaryDir m_dir;
    std::unique_ptr<MainWindowHarness> m_harness;
    // Members are destroyed in reverse order, which would take m_owner before m_tab. The explicit
    // resets in cleanup, not the destructor, give the order the page items need.
    std::unique_ptr<ReaderWindow> m_tab;
    std::unique_ptr<QObject> m_owner;
    QQuickWindow *window() const { return m_tab->window(); }
};

void TestQmlReader::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The graphics API has to be chosen before the first Quick window exists, so this comes before
    // the harness is made.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    m_harness = std::make_unique<MainWindowHarness>();
}

void TestQmlReader::cleanup()
{
    // The tab goes first: the documents must outlive its page items.
    m_tab.reset();
    m_owner.reset();
}

QString TestQmlReader::makeDocument(const QString &name, int pages, const QString &mediabox)
{
    // The name alone decides whether a file is reused: a second call with the same name but
    // another page count or mediabox gets the first file back. A failed write gives an empty path.
    const QString path = m_dir.filePath(name);
    if (!QFile::exists(path) && !QuilloTest::makePdf(path, pages, mediabox))
        return QString();
    return path;
}

KyDocument *TestQmlReader::openDocument(const QString &path)
{
    // cleanup drops the owner, so the first document opened afterwards makes a new one. Documents
    // opened within one test share it and go together.
    if (!m_owner)
        m_owner = std::make_unique<QObject>();
    return RenderFixtures::open(path, m_owner.get());
}

QQuickItem *TestQmlReader::showReader(KyDocument *doc)
{
    // The tab is replaced before doc is checked, so m_tab is set even when this returns null.
    // Callers wrap the call in QVERIFY to stop on a null document or a failed show.
    m_tab = std::make_unique<ReaderWindow>(m_harness->engine());
    return doc && m_tab->show(doc) ? m_tab->reader() : nullptr;
}

QQuickItem *TestQmlReader::child(const char *name) const
{
    return m_tab->child(name);
}

QList<PdfImageItem *> TestQmlReader::pageItems() const
{
    // Only items under the page list's container are gathered, so the result is the set of pages
    // that have an item at this moment, not the document's page count.
    QList<PdfImageItem *> items;
    QuickItems::collect(child("pageContainer"), &items);
    return items;
}

PdfImageItem *TestQmlReader::pageItem(int page) const
{
    return m_tab->pageItem(page);
}

KyDocument *TestQmlReader::showThreeLines()
{
    const QString path = m_dir.filePath(QStringLiteral("lines.pdf"));
    if (!QFile::exists(path) && !RenderFixtures::makeThreeLines(path))
        return nullptr;
    KyDocument *doc = openDocument(path);
    if (!doc || !showReader(doc))
        return nullptr;
    // The page item and the page text become available independently of each other, so the loop
    // waits for both, at most 250 times 20 ms, about 5 seconds, while events keep running.
    for (int i = 0; i < 250 && !(pageItem(0) && doc->hasPageText(0)); ++i)
        QTest::qWait(20);
    // The loop also ends on a timeout, so both conditions are tested again; a timeout becomes null
    // rather than a document without text.
    return pageItem(0) && doc->hasPageText(0) ? doc : nullptr;
}

QPoint TestQmlReader::charPoint(KyDocument *doc, int index, qreal across) const
{
    const QList<text_line_record> blocks = doc->pageText(0);
    // A missing character gives a point outside the window instead of an out-of-range access.
    // Negative indexes are not checked.
    if (blocks.isEmpty() || index >= blocks.first().chars.size())
        return QPoint(-1, -1);
    const QRectF box = blocks.first().chars.at(index).box();
    const qreal s = doc->renderScale();
    const QPointF point(box.left() + box.width() * across, box.center().y());
    // The character box is in page units: multiplying by the render scale gives item coordinates,
    // and mapToScene gives the window coordinates that the mouse functions take. The page item
    // must exist, which showThreeLines has made sure of.
    return pageItem(0)->mapToScene(point * s).toPoint();
}

void TestQmlReader::zoomListFollowsTheScale_data()
{
    QTest::addColumn<float>("scale");
    QTest::addColumn<float>("fitScale");
    QTest::addColumn<QString>("text");
    // The expected index in the zoom list, with -1 when no entry matches the scale.
    QTest::addColumn<int>("entry");
    QTest::newRow("125% is an entry") << 1.25f << 0.8f << "125%" << 3;
    QTest::newRow("130% is none") << 1.3f << 0.8f << "130%" << -1;
    // The same 130% as the row above, but only 0.005 away from the fit scale: that is close enough
    // to select entry 7, where a fit scale of 0.8 gives -1.
    QTest::newRow("130% fitted") << 1.3f << 1.295f << "130%" << 7;
    QTest::newRow("smallest") << 0.1f << 0.8f << "10%" << -1;
    QTest::newRow("one decimal") << 1.07f << 0.8f << "107%" << -1;
}

void TestQmlReader::zoomListFollowsTheScale()
{
    QFETCH(float, scale);
    QFETCH(float, fitScale);
    QFETCH(QString, text);
    QFETCH(int, entry);
    KyDocument *doc = openDocument(makeDocument("three.pdf", 3));
    QVERIFY(showReader(doc));
    doc->setFitWithScale(fitScale);
    doc->setRenderScale(scale);
    QObject *list = child("zoomList");
    QCOMPARE(list->property("displayText").toString(), text);
    QCOMPARE(list->property("currentIndex").toInt(), entry);
    // Only the 10% row expects the button to be off, as 10% is the lower end of the zoom range;
    // the other rows all leave room to zoom out.
    QCOMPARE(child("zoomOutBtn")->property("btnEnable").toBool(), text != "10%");
}

void TestQmlReader::pageButtons()
{
    KyDocument *single = openDocument(makeDocument("one.pdf", 1));
    QVERIFY(showReader(single));
    for (const char *name : { "firstPageBtn", "previousPageBtn", "nextPageBtn", "finalPageBtn" })
        QVERIFY2(!child(name)->property("btnEnable").toBool(), name);
    // Run by hand between the two halves, so the first tab and its document are gone, in the right
    // order, before the three-page document opens.
    cleanup();

    KyDocument *doc = openDocument(makeDocument("three.pdf", 3));
    QVERIFY(showReader(doc));
    QVERIFY(!child("firstPageBtn")->property("btnEnable").toBool());
    QVERIFY(!child("previousPageBtn")->property("btnEnable").toBool());
    QVERIFY(child("nextPageBtn")->property("btnEnable").toBool());
    // Emits the button's signal directly, with no mouse event. The handlers run within the call,
    // so the page can be compared at once without waiting.
    QMetaObject::invokeMethod(child("finalPageBtn"), "clicked");
    QCOMPARE(doc->currentPage(), 2);
    QVERIFY(child("firstPageBtn")->property("btnEnable").toBool());
    QVERIFY(!child("nextPageBtn")->property("btnEnable").toBool());
    QVERIFY(!child("finalPageBtn")->property("btnEnable").toBool());
    QMetaObject::invokeMethod(child("previousPageBtn"), "clicked");
    QCOMPARE(doc->currentPage(), 1);
}

void TestQmlReader::goToLocationClamps()
{
    KyDocument *doc = openDocument(makeDocument("twenty.pdf", 20));
    QVERIFY(showReader(doc));
    QQuickItem *view = child("pageView");
    QObject *flickable = flick();
    // The largest contentY that still fills the viewport: the height of the content less the
    // height of the view.
    const double maxY = flickable->property("contentHeight").toDouble() - flickable->property("height").toDouble();
    QVERIFY(maxY > 0);

    // Past the last page and past its end: the view stops at the bottom.
    QMetaObject::invokeMethod(view, "goToLocation", Q_ARG(QVariant, 999), Q_ARG(QVariant, QPointF(0, 5000)),
                              Q_ARG(QVariant, 0));
    // Page 999 is taken as the last page, index 19, and the point 5000 down it may not push the
    // view beyond maxY.
    QCOMPARE(flickable->property("contentY").toDouble(), maxY);
    QCOMPARE(doc->currentPage(), 19);

    QMetaObject::invokeMethod(view, "goToLocation", Q_ARG(QVariant, -4), Q_ARG(QVariant, QPointF(0, 0)),
                              Q_ARG(QVariant, 0));
    // A negative page is likewise held at page 0, with the view at the very top.
    QCOMPARE(flickable->property("contentY").toDouble(), 0.0);
    QCOMPARE(doc->currentPage(), 0);

    // A point on page 7 comes to the top: 7 pages and 7 gaps above it.
    const double s = doc->renderScale();
    QMetaObject::invokeMethod(view, "goToLocation", Q_ARG(QVariant, 7), Q_ARG(QVariant, QPointF(100, 400)),
                              Q_ARG(QVariant, 0));
    // Page heights and the point on the page grow with the scale, the gaps of 6 do not. At a scale
    // of 1 the sum is 5894 + 42 + 400 = 6336.
    QVERIFY(qAbs(flickable->property("contentY").toDouble() - (7 * 842 * s + 7 * 6 + 400 * s)) < 0.5);
    QCOMPARE(doc->currentPage(), 7);
}

void TestQmlReader::onlyPagesNearTheViewportHaveItems()
{
    KyDocument *doc = openDocument(makeDocument("fifty.pdf", 50));
    QVERIFY(showReader(doc));
    QObject *flickable = flick();
    // A failing QVERIFY in here leaves only the lambda: the failure is recorded, but the test
    // function goes on after the call.
    auto checkItems = [&]() {
        const double top = flickable->property("contentY").toDouble();
        const double bottom = top + flickable->property("height").toDouble();
        const QList<PdfImageItem *> items = pageItems();
        QVERIFY(!items.isEmpty());
        QVERIFY(items.size() < 6);
        for (PdfImageItem *item : items) {
            // The row, not the item, carries the position in the page list, in the same
            // coordinates as contentY. A row may have an item while it overlaps the viewport
            // widened by 50 at the top and bottom.
            const QQuickItem *row = item->parentItem();
            QVERIFY2(row->y() + row->height() > top - 50 && row->y() < bottom + 50,
                     qPrintable(QString("page %1 is loaded outside the margin").arg(item->pageNumber())));
        }
    };
    checkItems();
    QList<int> pages;
    for (PdfImageItem *item : pageItems())
        pages << item->pageNumber();
    QVERIFY(pages.contains(0));
    QVERIFY(!pages.contains(10));

    // Jumps to about the middle of the fifty pages. Nothing waits before the next check, so items
    // must be dropped and made within this assignment.
    flickable->setProperty("contentY", flickable->property("contentHeight").toDouble() / 2);
    checkItems();
    pages.clear();
    for (PdfImageItem *item : pageItems())
        pages << item->pageNumber();
    QVERIFY(!pages.contains(0));
    QVERIFY(pages.contains(doc->currentPage()));
}

void TestQmlReader::currentPageFollowsScrolling()
{
    KyDocument *doc = openDocument(makeDocument("twenty.pdf", 20));
    QVERIFY(showReader(doc));
    // The signal is named as a string because the test sees the page view only as a QQuickItem,
    // which has no such signal to take a pointer to.
    QSignalSpy changed(child("pageView"), SIGNAL(pageChanged(int)));
    QObject *flickable = flick();
    const double s = doc->renderScale();
    // The current page is the one at the viewport's centre, so each position below is a target for
    // the centre less half the height. At a scale of 1, page 10 runs from 8480 to 9322 and page 11
    // starts at 9328. A centre at 9324 still counts for page 10, one at 9326 for page 11.
    const double half = flickable->property("height").toDouble() / 2;
    // The viewport's centre in the middle of page 10.
    flickable->setProperty("contentY", 10 * (842 * s + 6) + 421 * s - half);
    QCOMPARE(doc->currentPage(), 10);
    // The jump passes over nine pages but is reported once, with the page it ends on.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().toInt(), 10);
    // Two units into the gap below page 10 still count for it; four do not.
    flickable->setProperty("contentY", 10 * (842 * s + 6) + 842 * s + 2 - half);
    QCOMPARE(doc->currentPage(), 10);
    flickable->setProperty("contentY", 10 * (842 * s + 6) + 842 * s + 4 - half);
    QCOMPARE(doc->currentPage(), 11);
}

void TestQmlReader::zoomKeepsTheCentredPoint()
{
    KyDocument *doc = openDocument(makeDocument("twenty.pdf", 20));
    QVERIFY(showReader(doc));
    doc->setRenderScale(1.0f);
    QObject *flickable = flick();
    const double half = flickable->property("height").toDouble() / 2;
    // At a scale of 1 this puts the viewport's centre at 5 * 848 + 300 = 4540.
    flickable->setProperty("contentY", 5 * (842 + 6) + 300 - half);
    QCOMPARE(doc->currentPage(), 5);
    doc->setRenderScale(2.0f);
    // Page 5's point 300 stays near the centre (the gaps do not grow).
    const double centre = flickable->property("contentY").toDouble() + half;
    // The exact place at a scale of 2 is 5 * 1690 + 600 = 9050. Doubling the old centre with its
    // five gaps would give 9080, which is 30 off, so a tolerance of 40 accepts either.
    QVERIFY2(qAbs(centre - (5 * (842 * 2 + 6) + 600)) < 40, qPrintable(QString::number(centre)));
    QCOMPARE(doc->currentPage(), 5);
    QCOMPARE(child("zoomList")->property("currentIndex").toInt(), 5);

    QMetaObject::invokeMethod(child("zoomOutBtn"), "clicked");
    // Zooming out and in again does not return to the start: 2.0 goes to 1.41 and then to 1.99.
    // The two expected values therefore depend on the order of the clicks.
    QCOMPARE(doc->renderScale(), 1.41f);
    QMetaObject::invokeMethod(child("zoomInBtn"), "clicked");
    QCOMPARE(doc->renderScale(), 1.99f);
}

void TestQmlReader::ctrlWheelZooms()
{
    KyDocument *doc = openDocument(makeDocument("twenty.pdf", 20));
    QVERIFY(showReader(doc));
    doc->setRenderScale(1.0f);
    QCOMPARE(doc->renderScale(), 1.0f);
    QObject *flickable = flick();
    const QPointF at(600, 400);
    // An angle of 120 is one notch of an ordinary wheel. The pixel delta is left empty, so the
    // angle alone counts, and one notch with Ctrl takes the scale from 1.0 to 1.1.
    QWheelEvent zoom(at, window()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window(), &zoom);
    QCOMPARE(doc->renderScale(), 1.1f);
    QCOMPARE(flickable->property("contentY").toDouble() >= 0, true);

    const double before = flickable->property("contentY").toDouble();
    // The same wheel without Ctrl, turned the other way: it has to move the pages down and leave
    // the scale at 1.1.
    QWheelEvent scroll(at, window()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window(), &scroll);
    QTRY_VERIFY(flickable->property("contentY").toDouble() > before);
    QCOMPARE(doc->renderScale(), 1.1f);
}

void TestQmlReader::searchJumpsToTheHit()
{
    KyDocument *doc = openDocument(makeDocument("twenty.pdf", 20));
    QVERIFY(showReader(doc));
    QObject *search = child("searchView");
    QMetaObject::invokeMethod(search, "showSearch");
    QTRY_COMPARE(search->property("y").toDouble(), 0.0);
    QObject *field = child("searchField");
    // The generated pages carry their number counted from 1, so this text is on the page with
    // index 12 and on no other of the twenty.
    field->setProperty("text", "Page 13");
    QMetaObject::invokeMethod(field, "accepted");
    // Accepting the field only starts the search; the page and the hit index are read after it has
    // finished.
    QVERIFY(SearchWait::finished(*doc));
    QCOMPARE(doc->currentPage(), 12);
    QVERIFY(doc->searchIndex() >= 0);
    // A text the document does not hold: the bar says so in its own line.
    QObject *notice = child("searchNotice");
    QVERIFY(notice);
    QCOMPARE(notice->property("text").toString(), QString());
    field->setProperty("text", "zzqxj");
    QMetaObject::invokeMethod(field, "accepted");
    QVERIFY(SearchWait::finished(*doc));
    QCOMPARE(notice->property("text").toString(), QStringLiteral("Quillo 已完成搜索文档。未找到匹配项目。"));
    // Hiding the bar ends the search as a whole: the hit index goes back to -1, and both the field
    // and the notice are emptied.
    QMetaObject::invokeMethod(search, "hideSearch");
    QCOMPARE(doc->searchIndex(), -1);
    QCOMPARE(field->property("text").toString(), QString());
    QCOMPARE(notice->property("text").toString(), QString());
}

void TestQmlReader::thumbnailPanelNavigates()
{
    KyDocument *doc = openDocument(makeDocument("four.pdf", 4));
    QVERIFY(showReader(doc));
    doc->setShowThumbnail(true);
    QQuickItem *list = nullptr;
    // The lookup is repeated, and its result assigned, until the list exists. The inner
    // parentheses make the assignment a value that can be tested.
    QTRY_VERIFY((list = child("thumbnailList")));
    QTRY_VERIFY(list->property("count").toInt() == 4);
    QTRY_VERIFY(child("thumbRow2"));
    QQuickItem *row = child("thumbRow2");
    // 0.67 of the panel's width, of the page's aspect, plus the frame and number.
    QCOMPARE(row->height(), 240 * 0.67 * 842 / 595 + 44);
    QVERIFY(child("thumbDeleteBtn")->property("btnEnable").toBool()); // more than one page

    // Near the row's top: its lower part lies below the list's visible end.
    const QPointF centre = row->mapToScene(QPointF(row->width() / 2, 20));
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    QTRY_COMPARE(doc->currentPage(), 2);
    QCOMPARE(list->property("currentPage").toInt(), 2);

    // The hide strip closes the panel.
    QQuickItem *strip = child("leftHideStrip");
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier,
                      strip->mapToScene(QPointF(10, 100)).toPoint());
    QTRY_VERIFY(!doc->showThumbnail());
    // The closed panel is hidden but its list still exists, which is why the lookup can be
    // dereferenced here.
    QTRY_VERIFY(!child("thumbnailList")->isVisible());
}

void TestQmlReader::outlinePanelNavigates()
{
    KyDocument *doc = openDocument(QuilloTest::fixture("outline.pdf"));
    QVERIFY(doc);
    QVERIFY(showReader(doc));
    doc->setShowOutline(true);
    QQuickItem *tree = nullptr;
    QTRY_VERIFY((tree = child("outlineTree")));
    // Both chapters start collapsed, so only the two top rows count. Row names follow the visible
    // position, not the outline entry.
    QTRY_COMPARE(tree->property("rows").toInt(), 2);
    QTRY_VERIFY(child("outlineRow1"));

    // The second chapter's row goes to its page.
    QQuickItem *chapter = child("outlineRow1");
    QPointF at = chapter->mapToScene(QPointF(120, 16));
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
    QTRY_COMPARE(doc->currentPage(), 2);

    // Opening the first chapter by its arrow also goes there, and shows its section.
    QQuickItem *first = child("outlineRow0");
    QQuickItem *arrow = first->findChild<QQuickItem *>("outlineArrow");
    QVERIFY(arrow && arrow->isVisible());
    at = arrow->mapToScene(QPointF(8, 8));
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
    QTRY_COMPARE(doc->currentPage(), 0);
    QTRY_COMPARE(tree->property("rows").toInt(), 3);

    // The section lies in the middle of page 1.
    QTRY_VERIFY(child("outlineRow1") && child("outlineRow1")->property("title").toString() == "1.1 Section");
    // An entry without children still has its arrow item, only hidden, so visibility is tested
    // rather than existence.
    QVERIFY(!child("outlineRow1")->findChild<QQuickItem *>("outlineArrow")->isVisible());
    at = child("outlineRow1")->mapToScene(QPointF(120, 16));
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
    QTRY_COMPARE(doc->currentPage(), 1);
}

void TestQmlReader::dragOnTextSelectsInsteadOfScrolling()
{
    KyDocument *doc = showThreeLines();
    QVERIFY(doc);
    const double contentY = flick()->property("contentY").toDouble();

    // "Hello world. Next words here": from inside "H" to the middle of the full stop.
    const QPoint from = charPoint(doc, 0, 0.3);
    const QPoint to = charPoint(doc, 11);
    QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, from);
    // The path is cut into five moves so that the press is followed by a real drag; the fifth
    // lands exactly on the end point.
    for (int step = 1; step <= 5; ++step)
        QTest::mouseMove(window(), from + (to - from) * step / 5);
    QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, to);

    // The full stop is character 11, and a drag that ends at its middle leaves it out. The
    // document's last selected text and the page's live selection are checked apart, because the
    // click further down clears only the second.
    QCOMPARE(doc->selectedText(), QStringLiteral("Hello world"));
    QCOMPARE(KyDocumentTestAccess::selectedChars(*doc, 0), QStringLiteral("Hello world"));
    QCOMPARE(flick()->property("contentY").toDouble(), contentY);
    // The release ends the drag: the list scrolls again, and moving on keeps the selection.
    QVERIFY(flick()->property("interactive").toBool());
    QTest::mouseMove(window(), to + QPoint(0, 200));
    QCOMPARE(KyDocumentTestAccess::selectedChars(*doc, 0), QStringLiteral("Hello world"));

    // A click on the paper drops the page's selection; the last selected text stays.
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, to + QPoint(0, 200));
    QTRY_COMPARE(KyDocumentTestAccess::selectedChars(*doc, 0), QString());
    QCOMPARE(doc->selectedText(), QStringLiteral("Hello world"));
}

void TestQmlReader::doubleClickSelectsAWordThatStays()
{
    KyDocument *doc = showThreeLines();
    QVERIFY(doc);

    // On the "r" of "world": the word, without the full stop.
    const QPoint at = charPoint(doc, 8);
    // Character 8 lies inside "world", which covers 6 to 10, so the selection has to grow both
    // ways from the pointer.
    QTest::mouseDClick(window(), Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(doc->selectedText(), QStringLiteral("world"));
    // Moving the mouse afterwards leaves the word selected.
    QTest::mouseMove(window(), at + QPoint(30, 4));
    QTest::mouseMove(window(), at + QPoint(60, 8));
    QCOMPARE(KyDocumentTestAccess::selectedChars(*doc, 0), QStringLiteral("world"));
    QCOMPARE(doc->selectedText(), QStringLiteral("world"));
}

void TestQmlReader::dragOnPaperScrolls()
{
    KyDocument *doc = openDocument(makeDocument("twenty.pdf", 20));
    QVERIFY(showReader(doc));
    QTRY_VERIFY(pageItem(0));
    const double contentY = flick()->property("contentY").toDouble();
    // Far below the page's one line of text.
    const QPoint from(600, 600);
    QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 10; ++step) {
        QTest::qWait(10);
        // Ten moves of 30 up, 10 ms apart, make 300 in all. The pauses give the list a drag spread
        // over time rather than one jump.
        QTest::mouseMove(window(), from - QPoint(0, 30 * step));
    }
    QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, from - QPoint(0, 300));
    // Only 100 of the 300 is asked for, which leaves room for the distance a drag needs before the
    // list starts to move.
    QTRY_VERIFY(flick()->property("contentY").toDouble() > contentY + 100);
    QCOMPARE(doc->selectedText(), QString());
}

QUILLO_TEST_MAIN(TestQmlReader)
#include "tst_qmlreader.moc"
