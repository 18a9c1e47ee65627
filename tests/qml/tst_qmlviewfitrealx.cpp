#include "quillotest.h"

#include "kydocument.h"
#include "mainwindowfixture.h"
#include "quickitems.h"
#include "realxserver.h"
#include "realxwindow.h"
#include "renderfixtures.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

namespace {
// How long a state the keys or the mouse bring may take on a busy machine.
constexpr int kWait = 20000;
} // namespace

// The page view of the main window on a desktop (a real X server, its window
// manager, mouse and keyboard). Fitting the width fits the page in view,
// whatever the sizes of the other pages: an A3 plate among A4 pages, a page
// turned. After the search bar is closed with Escape, the keys that move
// through the document work at once.
class TestQmlViewFitRealX : public MainWindowFixture
{
    Q_OBJECT

public:
    explicit TestQmlViewFitRealX(const RealXServer &x) : m_x(x) {}

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void fitWidthFitsThePageInView();
    void keysMoveThePagesAfterTheSearchBarCloses();

private:
    QPoint onScreen(const QPoint &windowPoint) const { return m_window->mapToGlobal(windowPoint); }
    // Clicks the page view's free left margin, as a user gives it the keys.
    void clickPageView();
    // Whether the page's row lies across the page view, as wide as the view
    // (within the zoom's rounding) and neither edge out of it.
    bool fitsAcross(int page, QString *why) const;

    const RealXServer &m_x;
    QTemporaryDir m_dir;
};

void TestQmlViewFitRealX::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    startMainWindow();
    QVERIFY(RealXWindow::maximise(m_x, m_window));
}

void TestQmlViewFitRealX::cleanup()
{
    closeTabs();
}

void TestQmlViewFitRealX::cleanupTestCase()
{
    stopMainWindow();
}

void TestQmlViewFitRealX::clickPageView()
{
    QQuickItem *view = find("pageView");
    QVERIFY(view);
    QVERIFY(m_x.click(onScreen(view->mapToScene(QPointF(8, view->height() / 2)).toPoint())));
    QTRY_VERIFY_WITH_TIMEOUT(view->hasActiveFocus(), kWait);
}

bool TestQmlViewFitRealX::fitsAcross(int page, QString *why) const
{
    QQuickItem *flick = find("pageFlickable");
    QQuickItem *row = nullptr;
    for (QQuickItem *item : findAll(qPrintable(QStringLiteral("pageRow%1").arg(page))))
        row = item;
    if (!flick || !row) {
        *why = QStringLiteral("page %1 has no row in view").arg(page + 1);
        return false;
    }
    const QRectF shown = flick->mapRectToScene(flick->boundingRect());
    const QRectF drawn = row->mapRectToScene(row->boundingRect());
    *why = QStringLiteral("page %1 drawn from x %2 to %3, the view from %4 to %5")
               .arg(page + 1).arg(drawn.left()).arg(drawn.right()).arg(shown.left()).arg(shown.right());
    // Two decimals of zoom round a page of 1191 points by up to 6 pixels.
    return qAbs(drawn.left() - shown.left()) <= 1 && qAbs(drawn.right() - shown.right()) <= 7;
}

void TestQmlViewFitRealX::fitWidthFitsThePageInView()
{
    // Two A4 pages, then an A3 one in landscape.
    const QString path = m_dir.filePath(QStringLiteral("mixed sizes.pdf"));
    const QString a4 = QStringLiteral("%%MediaBox 0 0 595 842\n0 g 0 0 30 842 re f 565 0 30 842 re f\n");
    QVERIFY(RenderFixtures::makePages(
        path, {a4, a4, QStringLiteral("%%MediaBox 0 0 1191 842\n0 g 0 0 30 842 re f 1161 0 30 842 re f\n")}));
    QVERIFY(open(path));
    QQuickItem *view = find("pageView");
    QVERIFY(view);
    QString why;

    // It opens fitted to page 1's width, all of page 1 in view.
    QTRY_VERIFY2_WITH_TIMEOUT(fitsAcross(0, &why), qPrintable(why), kWait);
    QVERIFY(qAbs(m_doc->renderScale() - view->width() / 595) < 0.02);

    // End, then 撑满: the A3 page fits.
    clickPageView();
    QVERIFY(m_x.key(QStringLiteral("End")));
    QTRY_COMPARE_WITH_TIMEOUT(m_doc->currentPage(), 2, kWait);
    QQuickItem *fit = find("fitBtn");
    QVERIFY(fit);
    QVERIFY(RealXWindow::click(m_x, fit));
    QTRY_VERIFY2_WITH_TIMEOUT(fitsAcross(2, &why), qPrintable(why), kWait);
    QVERIFY(qAbs(m_doc->renderScale() - view->width() / 1191) < 0.02);

    // Home, then 撑满 again: page 1 fits, its left edge in view.
    clickPageView();
    QVERIFY(m_x.key(QStringLiteral("Home")));
    QTRY_COMPARE_WITH_TIMEOUT(m_doc->currentPage(), 0, kWait);
    QVERIFY(RealXWindow::click(m_x, fit));
    QTRY_VERIFY2_WITH_TIMEOUT(fitsAcross(0, &why), qPrintable(why), kWait);

    // Page 1 turned a quarter: fitted to its width, it is fitted anew.
    m_doc->updatePageRotate(0, 0, 0, 90);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(m_doc->renderScale() - view->width() / 842) < 0.02, kWait);
    QTRY_VERIFY2_WITH_TIMEOUT(fitsAcross(0, &why), qPrintable(why), kWait);
}

void TestQmlViewFitRealX::keysMoveThePagesAfterTheSearchBarCloses()
{
    const QString path = m_dir.filePath(QStringLiteral("six pages.pdf"));
    QVERIFY(QuilloTest::makePdf(path, 6));
    QVERIFY(open(path));
    clickPageView();

    // Ctrl+F, a search, Escape.
    QVERIFY(m_x.key(QStringLiteral("ctrl+f")));
    QQuickItem *bar = find("searchView");
    QQuickItem *field = find("searchField");
    QVERIFY(bar && field);
    QTRY_VERIFY_WITH_TIMEOUT(field->hasActiveFocus(), kWait);
    QVERIFY(m_x.type(QStringLiteral("Page 3")));
    QVERIFY(m_x.key(QStringLiteral("Return")));
    QTRY_COMPARE_WITH_TIMEOUT(m_doc->currentPage(), 2, kWait);
    QVERIFY(m_x.key(QStringLiteral("Escape")));
    QTRY_VERIFY_WITH_TIMEOUT(!bar->property("shown").toBool(), kWait);

    // End, Home and Page Down move through the pages, no click needed.
    QVERIFY(m_x.key(QStringLiteral("End")));
    QTRY_COMPARE_WITH_TIMEOUT(m_doc->currentPage(), 5, kWait);
    QVERIFY(m_x.key(QStringLiteral("Home")));
    QTRY_COMPARE_WITH_TIMEOUT(m_doc->currentPage(), 0, kWait);
    QQuickItem *flick = find("pageFlickable");
    QVERIFY(flick);
    QTRY_COMPARE_WITH_TIMEOUT(flick->property("contentY").toReal(), 0.0, kWait);
    QVERIFY(m_x.key(QStringLiteral("Next")));
    QTRY_VERIFY_WITH_TIMEOUT(flick->property("contentY").toReal() > 0, kWait);
}

QUILLO_REALX_TEST_MAIN(TestQmlViewFitRealX)

#include "tst_qmlviewfitrealx.moc"
