#include "quillotest.h"

#include "annotdump.h"
#include "kydocument.h"
#include "kysigntype.h"
#include "mainwindowfixture.h"
#include "outsidetools.h"
#include "realxserver.h"
#include "realxwindow.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>


// A note written in its pop-up on a desktop: the main window maximised by the
// window manager of a real X server, the mouse and the keyboard of that
// server. The note tool, a click on the page's top margin, then clicks into
// the pop-up beside the note where it was put (its content box, the reply box,
// the publish button), the texts typed there, a click away and Ctrl+S: the
// saved file holds the note's /Contents and its reply's (pikepdf). With the
// annotation list open, the note's text typed partly in the list's box and
// partly in the pop-up is the one text both show and the file keeps.
class TestQmlNoteRealX : public MainWindowFixture
{
    Q_OBJECT

public:
    explicit TestQmlNoteRealX(const RealXServer &x) : m_x(x) {}

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void noteAndReplyWrittenInThePopUp_data();
    void noteAndReplyWrittenInThePopUp();
    void noteTypedInTheListAndThePopUp_data();
    void noteTypedInTheListAndThePopUp();
    void keysStayInThePopUp();

private:
    // The screen rectangle of the first page once it has stopped moving.
    QRect settledPage();
    QPoint onScreen(const QPoint &windowPoint) const { return m_window->mapToGlobal(windowPoint); }

    const RealXServer &m_x;
    QTemporaryDir m_dir;
};

void TestQmlNoteRealX::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    startMainWindow();
    QVERIFY(RealXWindow::maximise(m_x, m_window));
}

void TestQmlNoteRealX::cleanup()
{
    closeTabs();
}

void TestQmlNoteRealX::cleanupTestCase()
{
    stopMainWindow();
}

QRect TestQmlNoteRealX::settledPage()
{
    QRect last;
    int still = 0;
    for (int i = 0; i < 100 && still < 4; ++i) {
        QTest::qWait(100);
        QQuickItem *page = find("pageRow0");
        const QRect now = page ? page->mapRectToScene(page->boundingRect()).toRect().translated(onScreen(QPoint()))
                               : QRect();
        still = now == last && now.isValid() ? still + 1 : 0;
        last = now;
    }
    return last;
}

void TestQmlNoteRealX::noteAndReplyWrittenInThePopUp_data()
{
    QTest::addColumn<bool>("fitPage");
    // The zoom the document opens with, which follows the view's width, and
    // the whole page in the window (Ctrl+0), which keeps its scale.
    QTest::newRow("fit width") << false;
    QTest::newRow("whole page") << true;
}

void TestQmlNoteRealX::noteAndReplyWrittenInThePopUp()
{
    QFETCH(bool, fitPage);
    const QString path = m_dir.filePath(QStringLiteral("note-%1.pdf").arg(QLatin1String(fitPage ? "page" : "width")));
    QVERIFY(QuilloTest::makePdf(path, 2));
    QVERIFY(open(path));
    if (fitPage) {
        QQuickItem *view = find("pageView");
        QVERIFY(view);
        QVERIFY(m_x.click(onScreen(view->mapToScene(QPointF(8, view->height() / 2)).toPoint())));
        QVERIFY(m_x.key(QStringLiteral("ctrl+0")));
    }

    // The tool bar's note tool; what it opens has settled before the click on the page.
    QVERIFY(pickNoteTool(m_x));
    QVERIFY(settledPage().isValid());

    // A blank spot of the top margin, 30 % across and an inch down (page points).
    const QPointF spot(0.3 * 595, 72);
    const auto spotOnScreen = [&] { return onScreen(at(spot.x(), spot.y())); };
    const QPoint placed = spotOnScreen();
    const QPointer<QQuickItem> content = putNote(m_x, placed);
    QVERIFY(content);
    const QPointer<QQuickItem> thread = find("replyThread");
    QVERIFY(thread);
    QCOMPARE(m_doc->readerType(), KySignType::Normal);

    // The user goes for the pop-up where it came up, beside the note just put
    // where the pointer is: the page holds still under the pointer meanwhile.
    // A point of the pop-up as it lies beside the spot, with the spot under
    // the place of the click.
    const auto inPopUp = [&](QQuickItem *item, qreal x, qreal y) {
        return placed + (onScreen(item->mapToScene(QPointF(x, y)).toPoint()) - spotOnScreen());
    };

    const QPoint contentAt = inPopUp(content, content->width() / 2, content->height() / 2);
    const QPoint spotNow = spotOnScreen();
    QVERIFY(m_x.click(contentAt));
    QTest::qWait(200);
    QVERIFY2(thread && find("replyThread") == thread && content && content->hasActiveFocus(),
             qPrintable(QStringLiteral("the click at (%1, %2) into the content box missed the pop-up: the page point "
                                       "the note was put on moved from (%3, %4) to (%5, %6) on the screen")
                            .arg(contentAt.x()).arg(contentAt.y()).arg(placed.x()).arg(placed.y())
                            .arg(spotNow.x()).arg(spotNow.y())));
    QVERIFY(m_x.type(QStringLiteral("note text")));
    QTRY_COMPARE(content->property("text").toString(), QStringLiteral("note text"));

    const QPointer<QQuickItem> replyField = find("replyField");
    QVERIFY(replyField);
    QVERIFY(m_x.click(inPopUp(replyField, replyField->width() / 2, replyField->height() / 2)));
    QTRY_VERIFY(replyField->hasActiveFocus());
    QVERIFY(m_x.type(QStringLiteral("a reply")));
    QTRY_COMPARE(replyField->property("text").toString(), QStringLiteral("a reply"));

    const QPointer<QQuickItem> publish = find("publishReply");
    QVERIFY(publish && publish->isEnabled());
    QVERIFY(m_x.click(inPopUp(publish, publish->width() / 2, publish->height() / 2)));
    QTRY_COMPARE(findAll("reply").size(), 1);
    QVERIFY(find("replyThread") == thread);
    QCOMPARE(replyField->property("text").toString(), QString());

    // A click away on the page's left margin, then Ctrl+S.
    QVERIFY(m_x.click(onScreen(at(20, 250))));
    QTRY_VERIFY(!find("replyThread"));
    QVERIFY(m_x.key(QStringLiteral("ctrl+s")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_doc->haveSignData(), 15000);

    QCOMPARE(AnnotDump::noteThreads(path), QStringList({ QStringLiteral("a reply | note text"), QStringLiteral("note text | -") }));
    QVERIFY(OutsideTools::qpdfCheck(path));
}

void TestQmlNoteRealX::noteTypedInTheListAndThePopUp_data()
{
    QTest::addColumn<bool>("listFirst");
    QTest::newRow("list, then pop-up") << true;
    QTest::newRow("pop-up, then list") << false;
}

void TestQmlNoteRealX::noteTypedInTheListAndThePopUp()
{
    QFETCH(bool, listFirst);
    const QString path = m_dir.filePath(QStringLiteral("list-%1.pdf").arg(QLatin1String(listFirst ? "first" : "second")));
    QVERIFY(QuilloTest::makePdf(path, 2));
    QVERIFY(open(path));

    // The right bar's annotation button opens the list; then the note tool.
    QQuickItem *listButton = find("annotBtn");
    QVERIFY(listButton);
    QVERIFY(m_x.click(onScreen(centre(listButton))));
    QTRY_VERIFY(find("annotListView") && find("annotListView")->isVisible());
    QVERIFY(pickNoteTool(m_x));
    QVERIFY(settledPage().isValid());

    const QPointer<QQuickItem> popUpBox = putNote(m_x, onScreen(at(0.3 * 595, 72)));
    QVERIFY(popUpBox);
    QPointer<QQuickItem> listBox;
    QTRY_VERIFY((listBox = find("annotContentEditor")) && listBox->isVisible());
    QVERIFY(settledPage().isValid());

    // A click near the right end of a box puts the caret after its text.
    const auto typeInto = [&](QQuickItem *box, const QString &text) {
        QVERIFY(box);
        const QPoint end = onScreen(box->mapToScene(QPointF(box->width() - 12, box->height() / 2)).toPoint());
        QVERIFY(m_x.click(end));
        QTRY_VERIFY(box->hasActiveFocus());
        QVERIFY(m_x.type(text));
    };
    typeInto(listFirst ? listBox : popUpBox, QStringLiteral("first part"));
    QTRY_COMPARE(popUpBox->property("text").toString(), QStringLiteral("first part"));
    QTRY_COMPARE(listBox->property("text").toString(), QStringLiteral("first part"));
    typeInto(listFirst ? popUpBox : listBox, QStringLiteral(" and more"));
    QTRY_COMPARE(popUpBox->property("text").toString(), QStringLiteral("first part and more"));
    QTRY_COMPARE(listBox->property("text").toString(), QStringLiteral("first part and more"));

    // A click away on the page's left margin, then Ctrl+S.
    QVERIFY(m_x.click(onScreen(at(20, 250))));
    QTRY_VERIFY(!find("replyThread"));
    QVERIFY(m_x.key(QStringLiteral("ctrl+s")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_doc->haveSignData(), 15000);

    const QJsonArray notes = AnnotDump::ofSubtype(AnnotDump::annotations(path), QStringLiteral("Text"));
    QCOMPARE(notes.size(), 1);
    QCOMPARE(notes.first().toObject().value("contents").toString(), QStringLiteral("first part and more"));
    QVERIFY(OutsideTools::qpdfCheck(path));
}

// The keys of someone who writes the note with the keyboard alone: lines of
// text (Shift+Return), the arrows, Home, End and the page keys move the caret
// in the box and leave the page where it is; Tab and Shift+Tab go round the
// pop-up's content box, reply box and publish button, and Escape closes it
// from any of them.
void TestQmlNoteRealX::keysStayInThePopUp()
{
    const QString path = m_dir.filePath(QStringLiteral("keys.pdf"));
    QVERIFY(QuilloTest::makePdf(path, 2));
    QVERIFY(open(path));
    QVERIFY(pickNoteTool(m_x));
    QVERIFY(settledPage().isValid());

    const QPointer<QQuickItem> content = putNote(m_x, onScreen(at(0.3 * 595, 72)));
    QVERIFY(content);
    const QPointer<QQuickItem> thread = find("replyThread");
    const QPointer<QQuickItem> replyField = find("replyField");
    const QPointer<QQuickItem> publish = find("publishReply");
    QVERIFY(thread && replyField && publish);
    const QRect page = settledPage();
    QVERIFY(page.isValid());

    const auto text = [&] { return content ? content->property("text").toString() : QString(); };
    const auto press = [&](const char *key) { QVERIFY(m_x.key(QLatin1String(key))); };
    QVERIFY(m_x.type(QStringLiteral("line one")));
    press("shift+Return");
    QVERIFY(m_x.type(QStringLiteral("line two")));
    QTRY_COMPARE(text(), QStringLiteral("line one\nline two"));

    // Each step: the keys, then a letter typed where they left the caret.
    press("Home");
    QVERIFY(m_x.type(QStringLiteral("X")));
    QTRY_COMPARE(text(), QStringLiteral("line one\nXline two"));
    press("Up");
    press("Home");
    QVERIFY(m_x.type(QStringLiteral("Y")));
    QTRY_COMPARE(text(), QStringLiteral("Yline one\nXline two"));
    press("End");
    QVERIFY(m_x.type(QStringLiteral("Z")));
    QTRY_COMPARE(text(), QStringLiteral("Yline oneZ\nXline two"));
    press("Down");
    press("Down");
    press("End");
    QVERIFY(m_x.type(QStringLiteral("W")));
    QTRY_COMPARE(text(), QStringLiteral("Yline oneZ\nXline twoW"));
    press("Left");
    press("Left");
    press("Right");
    QVERIFY(m_x.type(QStringLiteral("V")));
    QTRY_COMPARE(text(), QStringLiteral("Yline oneZ\nXline twoVW"));
    press("Next");
    press("Prior");
    press("Up");
    press("Up");
    press("Home");
    QVERIFY(m_x.type(QStringLiteral("U")));
    QTRY_COMPARE(text(), QStringLiteral("UYline oneZ\nXline twoVW"));
    QTest::qWait(300);
    QCOMPARE(settledPage(), page);
    QVERIFY(find("replyThread") == thread && content->hasActiveFocus());

    // Tab round the pop-up and back; the publish button takes the focus once
    // there is a reply to publish.
    press("Tab");
    QTRY_VERIFY(replyField->hasActiveFocus());
    QVERIFY(m_x.type(QStringLiteral("a reply")));
    QTRY_COMPARE(replyField->property("text").toString(), QStringLiteral("a reply"));
    press("Tab");
    QTRY_VERIFY(publish->hasActiveFocus());
    press("Tab");
    QTRY_VERIFY(content->hasActiveFocus());
    press("shift+Tab");
    QTRY_VERIFY(publish->hasActiveFocus());
    press("shift+Tab");
    QTRY_VERIFY(replyField->hasActiveFocus());
    press("Left");
    press("Up");
    press("Down");
    press("Home");
    QVERIFY(m_x.type(QStringLiteral("re ")));
    QTRY_COMPARE(replyField->property("text").toString(), QStringLiteral("re a reply"));
    QCOMPARE(settledPage(), page);

    // The publish button with the keyboard, then on past it into the note's text.
    press("Tab");
    QTRY_VERIFY(publish->hasActiveFocus());
    press("space");
    QTRY_COMPARE(findAll("reply").size(), 1);
    QCOMPARE(replyField->property("text").toString(), QString());
    press("Tab");
    QTRY_VERIFY(content->hasActiveFocus());
    press("End");
    QVERIFY(m_x.type(QStringLiteral("!")));
    QTRY_COMPARE(text(), QStringLiteral("UYline oneZ!\nXline twoVW"));
    QVERIFY(find("replyThread") == thread);

    press("Escape");
    QTRY_VERIFY(!find("replyThread"));
    QVERIFY(m_x.key(QStringLiteral("ctrl+s")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_doc->haveSignData(), 15000);

    QCOMPARE(AnnotDump::noteThreads(path),
             QStringList({ QStringLiteral("UYline oneZ!\nXline twoVW | -"),
                           QStringLiteral("re a reply | UYline oneZ!\nXline twoVW") }));
    QVERIFY(OutsideTools::qpdfCheck(path));
}

QUILLO_REALX_TEST_MAIN(TestQmlNoteRealX)

#include "tst_qmlnoterealx.moc"
