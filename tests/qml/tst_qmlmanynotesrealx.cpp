#include "quillotest.h"

#include "annotdump.h"
#include "closeworkfixture.h"
#include "eventloopwatch.h"
#include "kydocument.h"
#include "kysigndata.h"
#include "ky_annot_load.h"
#include "mainwindowfixture.h"
#include "manynotes.h"
#include "outsidetools.h"
#include "realxserver.h"
#include "realxwindow.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

// Pages of many notes in the main window on a real X server. A page of 2,000
// notes opens as any page does: its notes show as the page's image draws
// them, a banner says they cannot be edited, and the window answers while it
// is scrolled and zoomed. A page of as many notes as can be edited opens with
// an item for each (how long the window was held meanwhile is logged: making
// the page's items is the work the budget bounds); a click on one of them
// selects it and opens its thread, a drag moves it and a click on the paper
// closes its thread, each with the window answering, and Ctrl+S writes the note moved
// and the others where they were.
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
    // The survey of the file is applied once the engine is free.
    QTRY_VERIFY_WITH_TIMEOUT(m_doc->annotsShownAsDrawn(0), kPageLimitMs);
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
    // and opens its thread; the window answers meanwhile.
    // The whole page in the window first (Ctrl+0), so that its foot shows.
    QQuickItem *view = find("pageView");
    QVERIFY(view);
    QVERIFY(m_x.click(onScreen(view->mapToScene(QPointF(8, view->height() / 2)).toPoint())));
    QVERIFY(m_x.key(QStringLiteral("ctrl+0")));
    const QRect shown(QPoint(0, 0), m_window->size());
    QTRY_VERIFY_WITH_TIMEOUT(shown.contains(at(25, 842 - 45)) && shown.contains(at(25, 842 - 45) + QPoint(0, 1)),
                             kPageLimitMs);
    EventLoopWatch::settle();
    watch.restart();
    watch.setPhase(QStringLiteral("the selection of a note"));
    QVERIFY(m_x.click(onScreen(at(25, 842 - 45))));
    QPointer<QQuickItem> thread;
    QTRY_VERIFY_WITH_TIMEOUT((thread = find("replyThread")), kPageLimitMs);
    const QList<QObject *> items = m_doc->getSignDataWithPage(0);
    int selected = 0;
    for (QObject *object : items)
        selected += qobject_cast<KySignData *>(object)->isSelect() ? 1 : 0;
    QCOMPARE(selected, 1);
    KySignData *first = qobject_cast<KySignData *>(items.first());
    QCOMPARE(first->isSelect(), true);
    // The clicked note's item shows its frame, and no other item does.
    QTRY_COMPARE(findAll("selectionFrame").size(), 1);
    QQuickItem *frame = find("selectionFrame");
    QCOMPARE(frame->parentItem()->property("signData").value<QObject *>(), first);
    EventLoopWatch::settle();
    qInfo() << "selection:" << watch.verdict();
    QVERIFY2(watch.keptFree(), qPrintable(watch.verdict()));

    // The user drags the note up the page, clear of the others, and saves.
    // The list that opened beside the page narrowed the view: its foot, with
    // the note, is scrolled back into it first.
    const auto inView = [&](const QPoint &point) {
        return view->mapRectToScene(QRectF(0, 0, view->width(), view->height())).toRect().contains(point);
    };
    for (int turn = 0; turn < 20 && !inView(at(25, 842 - 45) + QPoint(0, 4)); ++turn) {
        // Each turn of the wheel is waited for: the page moves under it.
        const QPoint before = at(25, 842 - 45);
        QVERIFY(m_x.wheel(onScreen(centre(view)), -3));
        QTRY_VERIFY(at(25, 842 - 45) != before);
    }
    QVERIFY(inView(at(25, 842 - 45) + QPoint(0, 4)));
    QVERIFY(inView(at(25, 842 - 400)));
    QVERIFY(first->isSelect());
    EventLoopWatch::settle();
    watch.restart();
    watch.setPhase(QStringLiteral("the drag of a note"));
    const QPoint from = onScreen(at(25, 842 - 45));
    const QPoint to = onScreen(at(25, 842 - 400));
    QList<QPoint> path;
    for (int step = 0; step <= 10; ++step)
        path << from + (to - from) * step / 10;
    QVERIFY(m_x.drag(path));
    QTRY_VERIFY_WITH_TIMEOUT(first->rectInPDF().center().y() < 842 - 300, kPageLimitMs);
    EventLoopWatch::settle();
    qInfo() << "drag:" << watch.verdict();
    QVERIFY2(watch.keptFree(), qPrintable(watch.verdict()));
    QCOMPARE(findAll("KyAnnotView").size(), KY_ANNOT_EDITABLE_MOST);

    const QJsonArray before = AnnotDump::annotations(m_editable);
    QCOMPARE(before.size(), KY_ANNOT_EDITABLE_MOST);
    const QByteArray bytes = CloseWork::fileBytes(m_editable);
    QVERIFY(m_x.key(QStringLiteral("ctrl+s")));
    QTRY_VERIFY_WITH_TIMEOUT(CloseWork::fileBytes(m_editable) != bytes && !m_doc->haveSignData(), kPageLimitMs);
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(m_editable, &report), qPrintable(report));
    const QJsonArray after = AnnotDump::annotations(m_editable);
    QCOMPARE(after.size(), KY_ANNOT_EDITABLE_MOST);
    const auto rectsByContents = [](const QJsonArray &annots) {
        QHash<QString, QJsonArray> rects;
        for (const QJsonValue &value : annots)
            rects.insert(value.toObject().value(QStringLiteral("contents")).toString(),
                         value.toObject().value(QStringLiteral("rect")).toArray());
        return rects;
    };
    const QHash<QString, QJsonArray> was = rectsByContents(before);
    const QHash<QString, QJsonArray> is = rectsByContents(after);
    QCOMPARE(is.size(), KY_ANNOT_EDITABLE_MOST);
    for (auto it = was.cbegin(); it != was.cend(); ++it) {
        QVERIFY2(is.contains(it.key()), qPrintable(it.key()));
        const QJsonArray a = it.value();
        const QJsonArray b = is.value(it.key());
        if (it.key() == QStringLiteral("note 1")) {
            // Its middle moved up by some 355 points, not sideways (the
            // window keeps a note the size of its icon).
            const QString moved = QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact) + " -> "
                                                    + QJsonDocument(b).toJson(QJsonDocument::Compact));
            const auto middle = [](const QJsonArray &r, int axis) {
                return (r.at(axis).toDouble() + r.at(axis + 2).toDouble()) / 2;
            };
            QVERIFY2(qAbs(middle(b, 0) - middle(a, 0)) < 3, qPrintable(moved));
            QVERIFY2(qAbs(middle(b, 1) - middle(a, 1) - 355) < 6, qPrintable(moved));
            continue;
        }
        for (int i = 0; i < 4; ++i)
            QVERIFY2(qAbs(b.at(i).toDouble() - a.at(i).toDouble()) < 0.01, qPrintable(it.key()));
    }

    // The saved page's items were made again: a click on the note where it
    // now lies opens its pop-up, and a click on the paper closes it, the window
    // answering.
    QTRY_VERIFY_WITH_TIMEOUT(findAll("KyAnnotView").size() == KY_ANNOT_EDITABLE_MOST && inView(at(25, 842 - 400)),
                             kPageLimitMs);
    EventLoopWatch::settle();
    watch.restart();
    watch.setPhase(QStringLiteral("the opening of a note's pop-up"));
    QVERIFY(m_x.click(onScreen(at(25, 842 - 400))));
    QTRY_VERIFY_WITH_TIMEOUT((thread = find("replyThread")), kPageLimitMs);
    QCOMPARE(findAll("selectionFrame").size(), 1);
    QCOMPARE(find("selectionFrame")->parentItem()->property("signData").value<QObject *>()->property("content"),
             QVariant(QStringLiteral("note 1")));
    EventLoopWatch::settle();
    qInfo() << "opening the pop-up:" << watch.verdict();
    QVERIFY2(watch.keptFree(), qPrintable(watch.verdict()));
    watch.restart();
    watch.setPhase(QStringLiteral("the closing of a note's pop-up"));
    QVERIFY(inView(at(400, 842 - 250)));
    QVERIFY(m_x.click(onScreen(at(400, 842 - 250))));
    QTRY_VERIFY_WITH_TIMEOUT(!find("replyThread"), kPageLimitMs);
    QVERIFY(findAll("selectionFrame").isEmpty());
    EventLoopWatch::settle();
    qInfo() << "closing the pop-up:" << watch.verdict();
    QVERIFY2(watch.keptFree(), qPrintable(watch.verdict()));
}

QUILLO_REALX_TEST_MAIN(TestQmlManyNotesRealX)
#include "tst_qmlmanynotesrealx.moc"
