/*
 * Tests the document object from its defaults and setters to its page list, outline, reload and
 * close on real PDF files. Tests of plain state build a KyDocument without an engine context,
 * since they open nothing. The others open one of two PDFs that initTestCase makes once, through
 * openFile, so each works on a document of its own. Signals are counted with QSignalSpy; log lines
 * come from a capture shared by the whole run, which a test clears just before the step it wants
 * to observe.
 */
#include "quillotest.h"

#include "documentaccess.h"
#include "kydocument.h"
#include "kyheaderfootersetmodel.h"
#include "kypdfoutlinemodel.h"
#include "kywatermarkmodel.h"
#include "logcapture.h"
#include "ky_context.h"
#include "ky_document_engine.h"
#include "pdffixtures.h"

#include <QImage>
#include <QMutexLocker>
#include <QThread>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <mupdf/fitz.h>

#include <atomic>
#include <thread>

// The fixture files are shared between tests, so a test that changes a file has to work on a copy,
// as maximaFollowReloadedPages does.
class TestDocument : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds the private slots by name: this one runs before the tests and cleanupTestCase
    // after them, while a slot ending in _data supplies the rows for the test it is named after.
    void initTestCase();
    void cleanupTestCase();

    void defaults();
    void renderScale_data();
    void renderScale();
    void renderScaleKeepsLastScaleQuietly();
    void lastScaleComparesFuzzily();
    void plainSettersEmitOnlyOnChange();
    void sidePanelsAreExclusive();
    void edgeBarFollowsSideBars();
    void settingsModelsOnFirstRead();
    void previousModelSettersAlwaysEmit();
    void watermarkTests();
    void imageShowSize();

    void pageList();
    void maximaFollowReloadedPages();
    void closeReleasesPages();
    void closeUnopenedDocumentDoesNothing();
    void closeWhileAnotherThreadUsesTheEngine();
    void outlineTree();
    void outlineModelRolesAndIndexes();
    void documentWithoutOutline();
    void outlineModelIsKeptUntilCacheCleared();

private:
    // The document becomes a child of owner and goes with it when the test returns; null when the
    // opening failed.
    KyDocument *openFile(const QString &path, QObject *owner);

    // Removes the folder and the fixtures in it when the test object is destroyed.
    QTemporaryDir m_dir;
    // Three pages with differing boxes and rotation, and a nested outline.
    QString m_mixed;
    // Twelve pages without an outline.
    QString m_twelve;
};

void TestDocument::initTestCase()
{
    // openFile hands this context to each document, so it has to exist before the first test. A
    // failed check in this function keeps Qt Test from running the tests at all.
    initBaseContext();
    QVERIFY(baseContext());
    LogCapture::install();
    m_mixed = m_dir.filePath(QStringLiteral("mixed.pdf"));
    QVERIFY(PdfFixtures::makeMixedPages(m_mixed));
    QVERIFY(PdfFixtures::addNestedOutline(m_mixed));
    m_twelve = m_dir.filePath(QStringLiteral("twelve.pdf"));
    QVERIFY(QuilloTest::makePdf(m_twelve, 12));
}

void TestDocument::cleanupTestCase()
{
    LogCapture::uninstall();
}

KyDocument *TestDocument::openFile(const QString &path, QObject *owner)
{
    // After a failed opening the object stays a child of owner, so returning null does not leak
    // it. A result of 1 means success.
    auto *doc = new KyDocument(baseContext(), owner);
    const int result = doc->openDocument(QUrl::fromLocalFile(path), QString());
    if (result != 1) {
        qWarning("opening %s gave %d", qPrintable(path), result);
        return nullptr;
    }
    return doc;
}

void TestDocument::defaults()
{
    // A null context is enough while nothing is opened. The page getters must then answer with
    // their empty values: no pages, a size of -1 by -1 and a width of 0.
    KyDocument doc(nullptr, nullptr);
    QCOMPARE(doc.renderScale(), 1.0f);
    QCOMPARE(doc.lastScale(), 1.0f);
    QCOMPARE(doc.fitWithScale(), 1.0f);
    QCOMPARE(int(doc.readerType()), 1);
    QCOMPARE(doc.alpha(), 1.0f);
    QCOMPARE(doc.annotDrawAlpha(), 0.5f);
    QCOMPARE(doc.annotHighlightAlpha(), 1.0f);
    QCOMPARE(doc.annotShapeAlpha(), 1.0f);
    QCOMPARE(doc.thickness(), 5);
    QCOMPARE(doc.textFontSize(), 14);
    QCOMPARE(doc.textColor(), QStringLiteral("#000000"));
    QCOMPARE(doc.textFontName(), QStringLiteral("STSong"));
    QCOMPARE(doc.textFontPath(), QStringLiteral("qrc:/icons/resources/PingFangSCRegular.ttf"));
    QCOMPARE(doc.currentDrawPage(), -1);
    QCOMPARE(doc.searchIndex(), -1);
    QCOMPARE(doc.currentPage(), 0);
    QVERIFY(doc.showToolBar() && doc.showEdgeBar() && doc.showLeftBar() && doc.showRightBar());
    QVERIFY(!doc.showThumbnail() && !doc.showOutline() && !doc.showFormList() && !doc.showBookmark());
    QVERIFY(!doc.isOpened() && !doc.isEncrypted() && !doc.haveOpenPWD() && !doc.haveEditPWD());
    QVERIFY(doc.openPassword().isEmpty() && doc.editPassword().isEmpty());
    QVERIFY(!doc.engineDocument());
    QCOMPARE(doc.getPageCount(), 0);
    QCOMPARE(doc.getPageSize(0), QSizeF(-1, -1));
    QCOMPARE(doc.getMaxWidth(), 0.f);
    QVERIFY(!doc.haveSignData());
}

void TestDocument::renderScale_data()
{
    QTest::addColumn<float>("input");
    QTest::addColumn<float>("stored");
    // The rows cover the limits 0.1 and 10 and the rounding to two decimals. 1.125 is exact in
    // binary and so a true half: away from zero it gives 1.13, whereas rounding to even would give
    // 1.12.
    QTest::newRow("below the least") << 0.05f << 0.1f;
    QTest::newRow("above the most") << 12.f << 10.f;
    QTest::newRow("rounded") << 2.345678f << 2.35f;
    QTest::newRow("half away from zero") << 1.125f << 1.13f;
    QTest::newRow("exact") << 3.f << 3.f;
}

void TestDocument::renderScale()
{
    QFETCH(float, input);
    QFETCH(float, stored);
    KyDocument doc(nullptr, nullptr);
    QSignalSpy changed(&doc, &KyDocument::renderScaleChanged);
    doc.setRenderScale(input);
    QCOMPARE(doc.renderScale(), stored);
    // A row that stores 1, the default, would change nothing and so signal nothing.
    QCOMPARE(changed.count(), stored == 1.0f ? 0 : 1);
    // The same raw input again must stay silent although it can differ from the stored value:
    // 2.345678 was kept as 2.35, so the comparison has to use the rounded number.
    doc.setRenderScale(input);
    QCOMPARE(changed.count(), stored == 1.0f ? 0 : 1);
}

void TestDocument::renderScaleKeepsLastScaleQuietly()
{
    KyDocument doc(nullptr, nullptr);
    QSignalSpy last(&doc, &KyDocument::lastScaleChanged);
    QSignalSpy scale(&doc, &KyDocument::renderScaleChanged);
    doc.setRenderScale(2);
    doc.setRenderScale(3);
    // lastScale is the scale before the latest change: going from 1 to 2 to 3 leaves 2. It moves
    // without its own signal here, unlike after setLastScale.
    QCOMPARE(doc.lastScale(), 2.f);
    QCOMPARE(last.count(), 0);
    QCOMPARE(scale.count(), 2);
    QCOMPARE(scale.at(1).at(0).toFloat(), 3.f);
}

void TestDocument::lastScaleComparesFuzzily()
{
    KyDocument doc(nullptr, nullptr);
    QSignalSpy last(&doc, &KyDocument::lastScaleChanged);
    // A millionth away from the default 1 counts as equal, so float noise does not set off
    // updates.
    doc.setLastScale(1.000001f);
    QCOMPARE(last.count(), 0);
    doc.setLastScale(1.5f);
    QCOMPARE(last.count(), 1);
    QSignalSpy shape(&doc, &KyDocument::annotShapeAlphaChanged);
    doc.setAnnotShapeAlpha(1.000001f);
    QCOMPARE(shape.count(), 0);
    doc.setAnnotShapeAlpha(0.4f);
    QCOMPARE(shape.count(), 1);
}

void TestDocument::plainSettersEmitOnlyOnChange()
{
    KyDocument doc(nullptr, nullptr);
    QSignalSpy page(&doc, &KyDocument::currentPageChanged);
    QSignalSpy authors(&doc, &KyDocument::authorFiltersChanged);
    QSignalSpy fit(&doc, &KyDocument::fitWithScaleChanged);
    QSignalSpy tool(&doc, &KyDocument::readerTypeChanged);
    doc.setCurrentPage(4);
    doc.setCurrentPage(4);
    QCOMPARE(page.count(), 1);
    QCOMPARE(page.at(0).at(0).toInt(), 4);
    // The list mixes a string and a number; an equal list built anew must compare by value and
    // stay silent.
    doc.setAuthorFilters({QStringLiteral("a"), 2});
    doc.setAuthorFilters({QStringLiteral("a"), 2});
    QCOMPARE(authors.count(), 1);
    doc.setFitWithScale(1.0f);
    QCOMPARE(fit.count(), 0);
    doc.setFitWithScale(1.25f);
    QCOMPARE(fit.count(), 1);
    doc.setReaderType(KySignType::AnnotRect);
    doc.setReaderType(KySignType::AnnotRect);
    QCOMPARE(tool.count(), 1);
    QSignalSpy bold(&doc, &KyDocument::textBoldChanged);
    doc.setTextBold(true);
    doc.setTextBold(true);
    QCOMPARE(bold.count(), 1);
    // setFilePath is a plain assignment.
    QSignalSpy opened(&doc, &KyDocument::documentOpened);
    doc.setFilePath(QStringLiteral("/x.pdf"));
    QCOMPARE(doc.filePath(), QStringLiteral("/x.pdf"));
    QCOMPARE(opened.count(), 0);
}

void TestDocument::sidePanelsAreExclusive()
{
    KyDocument doc(nullptr, nullptr);
    // Shown before the spies exist, so their counts start at zero with one panel already open.
    doc.setShowThumbnail(true);
    QSignalSpy thumbnail(&doc, &KyDocument::showThumbnailChanged);
    QSignalSpy outline(&doc, &KyDocument::showOutlineChanged);
    doc.setShowOutline(true);
    QVERIFY(doc.showOutline());
    QVERIFY(!doc.showThumbnail());
    // The panel that closes says so too, or views bound to it would go stale.
    QCOMPARE(thumbnail.count(), 1);
    QCOMPARE(thumbnail.at(0).at(0).toBool(), false);
    QCOMPARE(outline.count(), 1);
    QCOMPARE(outline.at(0).at(0).toBool(), true);
    QSignalSpy formList(&doc, &KyDocument::showFormListChanged);
    doc.setShowFormList(true);
    QVERIFY(!doc.showOutline() && doc.showFormList());
    // One signal from opening the outline and one from the form list closing it.
    QCOMPARE(outline.count(), 2);
    QCOMPARE(formList.count(), 1);
    QCOMPARE(thumbnail.count(), 1); // already hidden: nothing to announce
}

void TestDocument::edgeBarFollowsSideBars()
{
    KyDocument doc(nullptr, nullptr);
    // One list takes all three signals, so their order can be checked and not just their number.
    // The bool is formatted as 0 or 1.
    QStringList order;
    connect(&doc, &KyDocument::showLeftBarChanged, this, [&](bool v) { order << QStringLiteral("left %1").arg(v); });
    connect(&doc, &KyDocument::showRightBarChanged, this, [&](bool v) { order << QStringLiteral("right %1").arg(v); });
    connect(&doc, &KyDocument::showEdgeBarChanged, this, [&](bool v) { order << QStringLiteral("edge %1").arg(v); });
    // The side bars report before the edge bar, so a listener on the edge bar already finds both
    // hidden.
    doc.setShowEdgeBar(false);
    QCOMPARE(order, QStringList({"left 0", "right 0", "edge 0"}));
    QVERIFY(!doc.showLeftBar() && !doc.showRightBar() && !doc.showEdgeBar());

    KyDocument other(nullptr, nullptr);
    QSignalSpy edge(&other, &KyDocument::showEdgeBarChanged);
    // Hiding one side bar leaves the edge bar shown; hiding the second takes it along. This
    // indirect change sends no showEdgeBarChanged, so an observer has to follow the side bar
    // signals.
    other.setShowLeftBar(false);
    QVERIFY(other.showEdgeBar());
    other.setShowRightBar(false);
    QVERIFY(!other.showEdgeBar());
    QCOMPARE(edge.count(), 0);
}

void TestDocument::settingsModelsOnFirstRead()
{
    KyDocument closed(nullptr, nullptr);
    // The first read makes the model as a child of the document and later reads return the same
    // one. With nothing opened its second page is 0, like the page count.
    KyHeaderFooterSetModel *empty = closed.headerFooterSetModel();
    QCOMPARE(empty->parent(), &closed);
    QCOMPARE(empty->firstPage(), 1);
    QCOMPARE(empty->secondPage(), 0);
    QCOMPARE(closed.headerFooterSetModel(), empty);

    QObject owner;
    KyDocument *doc = openFile(m_twelve, &owner);
    QVERIFY(doc);
    // Here the second page follows the 12 pages of the file, while the previous model stands at 10
    // whatever the file holds.
    QCOMPARE(doc->headerFooterSetModel()->secondPage(), 12);
    QCOMPARE(doc->previousHeaderFooterSetModel()->secondPage(), 10);
    QCOMPARE(doc->waterMarkModel()->parent(), doc);

    // After QML assigns null, the next read makes a fresh model.
    KyWaterMarkModel *first = doc->waterMarkModel();
    doc->setWaterMarkModel(nullptr);
    KyWaterMarkModel *second = doc->waterMarkModel();
    QVERIFY(second && second != first);
    // The replaced model is not deleted but stays a child of the document, so a pointer still held
    // to it remains valid. Being alive, it also cannot share its address with the second model,
    // which gives the comparison above its meaning.
    QCOMPARE(first->QObject::parent(), doc);
}

void TestDocument::previousModelSettersAlwaysEmit()
{
    KyDocument doc(nullptr, nullptr);
    // Read before the spy is attached, so the count covers the two setter calls alone. Setting the
    // same pointer signals here each time, while the current model's setter stays silent.
    KyWaterMarkModel *model = doc.previousWaterMarkModel();
    QSignalSpy previous(&doc, &KyDocument::previousWaterMarkModelChanged);
    doc.setPreviousWaterMarkModel(model);
    doc.setPreviousWaterMarkModel(model);
    QCOMPARE(previous.count(), 2);
    QSignalSpy current(&doc, &KyDocument::waterMarkModelChanged);
    KyWaterMarkModel *now = doc.waterMarkModel();
    doc.setWaterMarkModel(now);
    QCOMPARE(current.count(), 0);
}

void TestDocument::watermarkTests()
{
    KyDocument doc(nullptr, nullptr);
    QVERIFY(!doc.havePrviousWater());
    KyWaterMarkModel *previous = doc.previousWaterMarkModel();
    previous->setTextContent(QStringLiteral("draft"));
    // The text counts only while textOrPic is 1; with 2 the same text leaves the answer false.
    previous->setTextOrPic(2);
    QVERIFY(!doc.havePrviousWater());
    previous->setTextOrPic(1);
    QVERIFY(doc.havePrviousWater());

    QVERIFY(!doc.haveOrinWaterOrNewWater());
    doc.setHaveOriginWater(true);
    QVERIFY(doc.haveOrinWaterOrNewWater());
    // Switched off again, so that the image path alone has to make the answer true.
    doc.setHaveOriginWater(false);
    doc.waterMarkModel()->setImagePath(QStringLiteral("/a.png"));
    QVERIFY(doc.haveOrinWaterOrNewWater());
}

void TestDocument::imageShowSize()
{
    const QString picture = m_dir.filePath(QStringLiteral("p.png"));
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(picture));
    KyDocument doc(nullptr, nullptr);
    // The 400 by 200 picture comes back as 200 by 100, keeping its 2:1 shape.
    QCOMPARE(doc.getImageShowSize(QUrl::fromLocalFile(picture), 1000), QSizeF(200, 100));

    const QString notPicture = m_dir.filePath(QStringLiteral("n.png"));
    QFile file(notPicture);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    // Closing flushes the buffered text, so the loader meets wrong content under a .png name and
    // not an empty file.
    file.close();
    LogCapture::clear();
    QCOMPARE(doc.getImageShowSize(QUrl::fromLocalFile(notPicture), 1000), QSizeF(-1, -1));
    QVERIFY(LogCapture::text().contains(QStringLiteral("无法加载图片:")));
}

void TestDocument::pageList()
{
    QObject owner;
    KyDocument *doc = openFile(m_mixed, &owner);
    QVERIFY(doc);
    QCOMPARE(doc->getPageCount(), 3);
    QCOMPARE(doc->getPageSize(0), QSizeF(612, 792));
    // /Rotate 90 swaps width and height.
    QCOMPARE(doc->getPageSize(1), QSizeF(595, 842));
    // The crop box decides the visible size.
    QCOMPARE(doc->getPageSize(2), QSizeF(300, 400));
    // An index just outside 0 to 2 gives the invalid size instead of the nearest page's.
    QCOMPARE(doc->getPageSize(-1), QSizeF(-1, -1));
    QCOMPARE(doc->getPageSize(3), QSizeF(-1, -1));
    // The two maxima can come from different pages: 612 is the width of the first page, 842 the
    // height of the second.
    QCOMPARE(doc->getMaxWidth(), 612.f);
    QCOMPARE(doc->getMaxHeight(), 842.f);
    QCOMPARE(doc->getPageRotate(0), 0);
    QVERIFY(doc->cachedPage(0));
    QVERIFY(!doc->cachedPage(3));
    // The second recorded rotation replaces the first; adding -90 and 90 would give 0.
    KyDocumentTestAccess::recordRotation(*doc, 0, -90);
    KyDocumentTestAccess::recordRotation(*doc, 0, 90);
    QCOMPARE(doc->getPageRotate(0), 90);
}

void TestDocument::maximaFollowReloadedPages()
{
    const QString path = m_dir.filePath(QStringLiteral("turning.pdf"));
    // The page is turned on disk below, so a copy keeps the shared fixture intact for the other
    // tests.
    QVERIFY(QFile::copy(m_mixed, path));
    QObject owner;
    KyDocument *doc = openFile(path, &owner);
    QVERIFY(doc);
    QCOMPARE(doc->getMaxWidth(), 612.f);
    QCOMPARE(doc->getMaxHeight(), 842.f);

    // The first page turns to landscape on disk; the reload measures again,
    // so a container sized by the maxima does not clip it.
    const QString turned = m_dir.filePath(QStringLiteral("turned.pdf"));
    QCOMPARE(QuilloTest::run(QStringLiteral("qpdf"), {QStringLiteral("--rotate=+90:1"), path, turned}), 0);
    // QFile::rename does not overwrite, so the old file has to go before the turned one takes its
    // name.
    QFile::remove(path);
    QVERIFY(QFile::rename(turned, path));
    // Attached after the opening, so only what the reload sends is counted.
    QSignalSpy saved(doc, &KyDocument::saveChanged);
    QSignalSpy signData(doc, &KyDocument::signDataChanged);
    doc->reopenDocument();
    QCOMPARE(saved.count(), 1);
    QCOMPARE(signData.count(), 1);
    QCOMPARE(signData.at(0).at(0).toInt(), 0);
    // Turned by 90 degrees, 612 by 792 becomes 792 by 612. The widest page is now the first, while
    // the greatest height stays the second page's 842.
    QCOMPARE(doc->getPageSize(0), QSizeF(792, 612));
    QCOMPARE(doc->getMaxWidth(), 792.f);
    QCOMPARE(doc->getMaxHeight(), 842.f);

    // A reset page count (what page operations do) measures again as well.
    KyDocumentTestAccess::resetPageCount(*doc);
    QCOMPARE(doc->getPageCount(), 3);
    QCOMPARE(doc->getMaxWidth(), 792.f);
}

void TestDocument::closeReleasesPages()
{
    QObject owner;
    KyDocument *doc = openFile(m_mixed, &owner);
    QVERIFY(doc);
    QVERIFY(doc->getMaxWidth() > 0);
    // Cleared after opening, so the line found below can only come from the close.
    LogCapture::clear();
    doc->closeDocument();
    QVERIFY(LogCapture::lines().contains(QStringLiteral("关闭文档")));
    QVERIFY(doc->isClosed());
    QVERIFY(!doc->engineDocument());
    QCOMPARE(doc->getPageCount(), 0);
    QCOMPARE(doc->getPageSize(0), QSizeF(-1, -1));
    QCOMPARE(doc->getMaxWidth(), 0.f);
    QCOMPARE(doc->getMaxHeight(), 0.f);
    // isOpened stays true and the path stays set after a close. Code that wants to know whether
    // the engine document can be used has to ask isClosed or engineDocument instead.
    QVERIFY(doc->isOpened());
    QCOMPARE(doc->filePath(), m_mixed);
    QVERIFY(!doc->cachedPage(0));

    // A second close must do nothing; the empty log is the sign that it returned early.
    LogCapture::clear();
    doc->closeDocument();
    QVERIFY(LogCapture::lines().isEmpty());
}

void TestDocument::closeUnopenedDocumentDoesNothing()
{
    KyDocument doc(baseContext(), nullptr);
    LogCapture::clear();
    doc.closeDocument();
    QVERIFY(LogCapture::lines().isEmpty());
    // Closed means opened and then closed, so a document that was never opened does not count as
    // closed.
    QVERIFY(!doc.isClosed());
}

void TestDocument::closeWhileAnotherThreadUsesTheEngine()
{
    QObject owner;
    KyDocument *doc = openFile(m_twelve, &owner);
    QVERIFY(doc);
    // Both threads touch these counters and the flag outside the engine lock, so they have to be
    // atomic.
    std::atomic<int> pagesMeasured{0};
    std::atomic<int> skippedClosed{0};
    std::atomic<bool> stop{false};
    // Work as the render worker does: a cloned context, the engine lock held,
    // and the closed state checked under that lock before the document is used.
    std::thread worker([&] {
        // A MuPDF context must not be used by two threads at once, so the worker clones its own
        // and drops it when its loop ends.
        fz_context *ctx = cloneBaseContext();
        for (int i = 0; !stop; ++i) {
            // The lock lasts for one pass of the loop, and continue releases it too, which gives
            // closeDocument its chance to get in between two passes.
            QMutexLocker engine(&doc->engineMutex());
            if (doc->isClosed() || !doc->engineDocument()) {
                ++skippedClosed;
                continue;
            }
            float width = 0;
            float height = 0;
            // The remainder keeps the index within the twelve pages, 0 to 11; a return value of 0
            // means the page was measured.
            if (ky_document_page_extent(ctx, doc->engineDocument(), i % 12, &width, &height) == 0)
                ++pagesMeasured;
        }
        fz_drop_context(ctx);
    });
    // Closing only after 50 measured pages makes sure that it meets a worker in full use of the
    // document. The wait for 50 skips then shows that the worker went on running and saw the
    // closed state.
    while (pagesMeasured < 50)
        QThread::yieldCurrentThread();
    doc->closeDocument();
    while (skippedClosed < 50)
        QThread::yieldCurrentThread();
    stop = true;
    // The worker holds references to locals, so it must end before they do. No QVERIFY may stand
    // between its start and this join: a failing one returns at once, and destroying a thread that
    // was not joined terminates the program.
    worker.join();
    QVERIFY(doc->isClosed());
    QVERIFY(!doc->engineDocument());
}

void TestDocument::outlineTree()
{
    QObject owner;
    KyDocument *doc = openFile(m_mixed, &owner);
    QVERIFY(doc);
    const auto roots = doc->kyGetOutline();
    QCOMPARE(roots.size(), 3);
    QCOMPARE(roots.at(0)->title, QStringLiteral("Chapter 1"));
    QCOMPARE(roots.at(0)->page, 0);
    QCOMPARE(roots.at(0)->depth, 0);
    // A node refers to its parent weakly, so parent and child do not keep each other alive. The
    // reference is empty for a root and must be locked to be used, as for the section below.
    QVERIFY(roots.at(0)->parent.expired());
    QCOMPARE(roots.at(0)->children.size(), 1);
    const auto section = roots.at(0)->children.at(0);
    QCOMPARE(section->title, QStringLiteral("Section 1.1"));
    QCOMPARE(section->page, 1);
    QCOMPARE(section->depth, 1);
    QCOMPARE(section->parent.lock(), roots.at(0));
    const auto detail = section->children.at(0);
    QCOMPARE(detail->title, QStringLiteral("Detail"));
    QCOMPARE(detail->page, 2);
    QCOMPARE(detail->depth, 2);
    // An entry without a title is kept in its place with its page, so the indexes of later
    // chapters do not shift.
    QVERIFY(roots.at(1)->title.isEmpty());
    QCOMPARE(roots.at(1)->page, 1);
    QCOMPARE(roots.at(2)->title, QStringLiteral("Chapter 2"));
    QCOMPARE(roots.at(2)->page, 2);
    QVERIFY(roots.at(2)->children.isEmpty());
}

void TestDocument::outlineModelRolesAndIndexes()
{
    QObject owner;
    KyDocument *doc = openFile(m_mixed, &owner);
    QVERIFY(doc);
    KyPdfOutlineModel *model = doc->outlineModel();
    QCOMPARE(model->QObject::parent(), doc);
    // Only the three top-level entries count here; nested ones are rows of their parent's index.
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->columnCount(), 1);
    // The invalid root index reports no children although rowCount gives 3, so hasChildren is no
    // test for an empty outline.
    QVERIFY(!model->hasChildren(QModelIndex()));

    const QModelIndex chapter = model->index(0, 0);
    QVERIFY(chapter.isValid());
    QVERIFY(model->hasChildren(chapter));
    QCOMPARE(model->data(chapter, KyPdfOutlineModel::TitleRole).toString(), QStringLiteral("Chapter 1"));
    QCOMPARE(model->data(chapter, KyPdfOutlineModel::HasChildrenRole).toBool(), true);
    QCOMPARE(model->data(chapter, KyPdfOutlineModel::DepthRole).toInt(), 0);
    // The standard display role yields nothing; a view has to use the model's own roles.
    QVERIFY(!model->data(chapter, Qt::DisplayRole).isValid());
    // 33 is Qt::ItemIsEnabled (32) plus Qt::ItemIsSelectable (1); an invalid index has no flags.
    QCOMPARE(int(model->flags(chapter)), 33);
    QCOMPARE(int(model->flags(QModelIndex())), 0);
    QVERIFY(!model->parent(chapter).isValid());

    const QModelIndex section = model->index(0, 0, chapter);
    QCOMPARE(model->data(section, KyPdfOutlineModel::PageRole).toInt(), 1);
    // Going down to a child and back up has to give an equal index, or a tree view would lose its
    // place.
    QCOMPARE(model->parent(section), chapter);
    const QModelIndex detail = model->index(0, 0, section);
    QCOMPARE(model->data(detail, KyPdfOutlineModel::DepthRole).toInt(), 2);
    QCOMPARE(model->parent(detail).row(), 0);
    QCOMPARE(model->parent(detail).column(), 0);
    // The chapter has one child and the root three entries, so both rows lie past the end and give
    // invalid indexes.
    QVERIFY(!model->index(1, 0, chapter).isValid());
    QVERIFY(!model->index(5, 0).isValid());

    const QModelIndex last = model->index(2, 0);
    QCOMPARE(model->data(last, KyPdfOutlineModel::TitleRole).toString(), QStringLiteral("Chapter 2"));
    QCOMPARE(model->data(last, KyPdfOutlineModel::HasChildrenRole).toBool(), false);

    const QHash<int, QByteArray> names = model->roleNames();
    QCOMPARE(names.size(), 8);
    // Qt::UserRole is 256, so title is UserRole + 1 and depth UserRole + 8. The names are what QML
    // delegates bind to.
    QCOMPARE(names.value(257), QByteArray("title"));
    QCOMPARE(names.value(259), QByteArray("page"));
    QCOMPARE(names.value(263), QByteArray("hasChildren"));
    QCOMPARE(names.value(264), QByteArray("depth"));
}

void TestDocument::documentWithoutOutline()
{
    QObject owner;
    KyDocument *doc = openFile(m_twelve, &owner);
    QVERIFY(doc);
    LogCapture::clear();
    QVERIFY(doc->kyGetOutline().isEmpty());
    QVERIFY(LogCapture::lines().contains(QStringLiteral("没有目录，返回空的列表")));
    // A file without an outline still gets a model, just one with no rows, so callers need no null
    // check for this case.
    QCOMPARE(doc->outlineModel()->rowCount(), 0);
}

// The document keeps one outline model for its life: clearing the cache reads
// the outline again into it instead of leaving a model behind each time.
void TestDocument::outlineModelIsKeptUntilCacheCleared()
{
    QObject owner;
    KyDocument *doc = openFile(m_mixed, &owner);
    QVERIFY(doc);
    KyPdfOutlineModel *first = doc->outlineModel();
    QCOMPARE(doc->outlineModel(), first);
    QSignalSpy reset(first, &QAbstractItemModel::modelReset);
    // Three clears in a row, followed by one read of the model, end in a single reset, and the
    // pointer a view holds stays the same throughout.
    for (int i = 0; i < 3; ++i)
        doc->clearImgCache();
    QCOMPARE(doc->outlineModel(), first);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(first->QObject::parent(), doc);
    // Counting the document's children would reveal a second model that was made and left behind.
    QCOMPARE(doc->findChildren<KyPdfOutlineModel *>().size(), 1);
    QCOMPARE(first->rowCount(), 3);
}

// The moc include that follows is needed because the Q_OBJECT class is declared in a source file;
// without it the class's meta-object code would be missing at link time.
QUILLO_TEST_MAIN(TestDocument)
#include "tst_document.moc"
