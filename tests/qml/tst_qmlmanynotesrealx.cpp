#include "quillotest.h"

#include "eventloopwatch.h"
#include "kydocument.h"
#include "kysigndata.h"
#include "ky_annot_load.h"
#include "mainwindowfixture.h"
#include "manynotes.h"
#include "realxserver.h"
#include "realxwindow.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUuid>

// Pages of many notes in the main window on a real X server. A page of 2,000
// notes opens as any page does: its notes show as the page's image draws
// them, a banner says they cannot be edited, and the window answers while it
// is scrolled and zoomed. A page of as many notes as can be edited opens with
// an item for each, and a click on one of them selects it and opens its
// thread (how long the window was held meanwhile is logged: making the
// page's items is the work the budget bounds).
class TestQmlManyNotesRealX : public MainWindowFixture
{
    Q_OBJECT

public:
    explicit TestQmlManyNotesRealX(const RealXServer &x) : m_x(x) {}

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void pageOfTwoThousandNotesAnswers();
    void pageOfEditableNotesAnswers();

private:
    QPoint onScreen(const QPoint &windowPoint) const { return m_window->mapToGlobal(windowPoint); }

    const RealXServer &m_x;
    QTemporaryDir m_dir;
    QString m_full;
    QString m_editable;
};

namespace {
constexpr qint64 kPageLimitMs = 120000 * QuilloTest::kSanitizerSlowdown;
} // namespace

void TestQmlManyNotesRealX::initTestCase()
{
    qputenv("QUILLO_KEYCHAIN_SERVICE", "Quillo-test-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces));
    QVERIFY(m_dir.isValid());
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    m_full = m_dir.filePath(QStringLiteral("two-thousand-notes.pdf"));
    m_editable = m_dir.filePath(QStringLiteral("editable-notes.pdf"));
    QVERIFY(ManyNotes::write(m_full, { { 2000, 0, false }, { 0, 0, false } }));
    QVERIFY(ManyNotes::write(m_editable, { { KY_ANNOT_EDITABLE_MOST, 0, false } }));
    startMainWindow();
    QVERIFY(RealXWindow::maximise(m_x, m_window));
}

void TestQmlManyNotesRealX::cleanup()
{
    closeTabs();
}

void TestQmlManyNotesRealX::cleanupTestCase()
{
    stopMainWindow();
}

void TestQmlManyNotesRealX::pageOfTwoThousandNotesAnswers()
{
    EventLoopWatch watch;
    watch.setPhase(QStringLiteral("the opening of the page of 2,000 notes"));
    QVERIFY(open(m_full));
    QVERIFY(m_doc->annotsShownAsDrawn(0));
    QVERIFY(m_doc->getSignDataWithPage(0).isEmpty());
    QTRY_VERIFY(find("annotsShownAsDrawnBanner"));
    QCOMPARE(find("annotsShownAsDrawnText")->property("text").toString(),
             QStringLiteral("本页注释过多，仅按原样显示，无法编辑"));
    QVERIFY(findAll("KyAnnotView").isEmpty());
    qInfo() << "opening:" << watch.verdict();

    // The user zooms in twice and scrolls down the page with the wheel.
    watch.restart();
    watch.setPhase(QStringLiteral("zooming and scrolling"));
    QQuickItem *view = find("pageView");
    QVERIFY(view);
    const QPoint middle = onScreen(view->mapToScene(QPointF(view->width() / 2, view->height() / 2)).toPoint());
    QVERIFY(m_x.click(middle));
    QVERIFY(m_x.key(QStringLiteral("ctrl+plus")));
    QVERIFY(m_x.key(QStringLiteral("ctrl+plus")));
    QVERIFY(m_x.wheel(middle, -10));
    watch.watchForPage(m_full, 0);
    QVERIFY(QTest::qWaitFor([&] { return watch.pageDrawn(); }, kPageLimitMs));
    EventLoopWatch::settle();
    qInfo() << "zooming and scrolling:" << watch.verdict();
    QVERIFY2(watch.keptFree(), qPrintable(watch.verdict()));
    // Nothing was made of the notes meanwhile.
    QVERIFY(m_doc->getSignDataWithPage(0).isEmpty());
    QVERIFY(findAll("KyAnnotView").isEmpty());
}

void TestQmlManyNotesRealX::pageOfEditableNotesAnswers()
{
    EventLoopWatch watch;
    watch.setPhase(QStringLiteral("the opening of a page of editable notes"));
    QVERIFY(open(m_editable));
    QVERIFY(!m_doc->annotsShownAsDrawn(0));
    QTRY_COMPARE(findAll("KyAnnotView").size(), KY_ANNOT_EDITABLE_MOST);
    QVERIFY(!find("annotsShownAsDrawnBanner"));
    EventLoopWatch::settle();
    qInfo() << "opening:" << watch.verdict();

    // A click on the first note (its cell at the foot of the page) selects it
    // and opens its thread.
    watch.restart();
    watch.setPhase(QStringLiteral("the selection of a note"));
    // The whole page in the window first (Ctrl+0), so that its foot shows.
    QQuickItem *view = find("pageView");
    QVERIFY(view);
    QVERIFY(m_x.click(onScreen(view->mapToScene(QPointF(8, view->height() / 2)).toPoint())));
    QVERIFY(m_x.key(QStringLiteral("ctrl+0")));
    const QRect shown(QPoint(0, 0), m_window->size());
    QTRY_VERIFY_WITH_TIMEOUT(shown.contains(at(25, 842 - 45)) && shown.contains(at(25, 842 - 45) + QPoint(0, 1)),
                             kPageLimitMs);
    QVERIFY(m_x.click(onScreen(at(25, 842 - 45))));
    QPointer<QQuickItem> thread;
    QTRY_VERIFY_WITH_TIMEOUT((thread = find("replyThread")), kPageLimitMs);
    const QList<QObject *> items = m_doc->getSignDataWithPage(0);
    int selected = 0;
    for (QObject *object : items)
        selected += qobject_cast<KySignData *>(object)->isSelect() ? 1 : 0;
    QCOMPARE(selected, 1);
    QCOMPARE(qobject_cast<KySignData *>(items.first())->isSelect(), true);
    EventLoopWatch::settle();
    qInfo() << "selection:" << watch.verdict();
}

QUILLO_REALX_TEST_MAIN(TestQmlManyNotesRealX)
#include "tst_qmlmanynotesrealx.moc"
