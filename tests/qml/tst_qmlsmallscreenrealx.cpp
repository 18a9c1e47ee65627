#include "quillotest.h"

#include "kydocument.h"
#include "mainwindowfixture.h"
#include "outsidetools.h"
#include "quickitems.h"
#include "realxserver.h"
#include "realxwindow.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>

// A small screen (1024x600) on a real X server with a window manager: the
// windows laid out larger than the screen open within it, and what they hold
// scrolls, so that their buttons can still be reached and pressed.
class TestQmlSmallScreenRealX : public MainWindowFixture
{
    Q_OBJECT

public:
    explicit TestQmlSmallScreenRealX(const RealXServer &x) : m_x(x) {}

private slots:
    void initTestCase();
    void cleanupTestCase();

    void preferencesFitTheScreen();
    void headerFooterWindowFitsAndStamps();

private:
    // The window with the title once it is shown, active and placed.
    QQuickWindow *shownWindow(const QString &title) const;
    // Whether the window's frame lies within the screen.
    static bool withinScreen(QWindow *window);
    // Turns the wheel over the window until the item is wholly in its view.
    bool scrollIntoView(QQuickWindow *window, QQuickItem *item);

    const RealXServer &m_x;
    QTemporaryDir m_dir;
};

void TestQmlSmallScreenRealX::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QCOMPARE(QGuiApplication::primaryScreen()->size(), QSize(1024, 600));
    startMainWindow();
}

void TestQmlSmallScreenRealX::cleanupTestCase()
{
    stopMainWindow();
}

QQuickWindow *TestQmlSmallScreenRealX::shownWindow(const QString &title) const
{
    QQuickWindow *found = nullptr;
    const bool shown = QTest::qWaitFor([&] {
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            if (window->title() == title && window->isVisible() && window->isActive())
                found = qobject_cast<QQuickWindow *>(window);
        }
        return found != nullptr;
    }, QuilloTest::kPatientWaitMs);
    if (!shown)
        return nullptr;
    // The window manager places it, and the program fits it into the screen.
    RealXWindow::settled([found] { return found->frameGeometry(); });
    return found;
}

bool TestQmlSmallScreenRealX::withinScreen(QWindow *window)
{
    const QRect screen = window->screen()->geometry();
    if (screen.contains(window->frameGeometry()))
        return true;
    qWarning() << "the window" << window->title() << "stands at" << window->frameGeometry() << "on the screen" << screen;
    return false;
}

bool TestQmlSmallScreenRealX::scrollIntoView(QQuickWindow *window, QQuickItem *item)
{
    const auto inView = [window, item] {
        const QRectF shown = item->mapRectToScene(item->boundingRect());
        return QRectF(0, 0, window->width(), window->height()).contains(shown);
    };
    const QPoint middle = window->mapToGlobal(QPoint(window->width() / 2, window->height() / 2));
    for (int turn = 0; turn < 40 && !inView(); ++turn) {
        if (!m_x.wheel(middle, -1))
            return false;
        QTest::qWait(50);
    }
    // The view stops moving before the pointer goes there.
    QRectF last;
    return QTest::qWaitFor([&] {
        const QRectF now = item->mapRectToScene(item->boundingRect());
        const bool still = now == last;
        last = now;
        return still && inView();
    }, QuilloTest::kPatientWaitMs);
}

// 首选项 (laid out at 900x589) on a screen 600 high: within the screen, and its
// 签名 page scrolls down to the timestamp address.
void TestQmlSmallScreenRealX::preferencesFitTheScreen()
{
    QVERIFY(RealXWindow::clickMenuEntry(m_x, m_window, QStringLiteral("Quillo"), QStringLiteral("首选项...")));
    QPointer<QQuickWindow> preferences = shownWindow(QStringLiteral("首选项"));
    QVERIFY(preferences);
    QVERIFY(withinScreen(preferences));
    QVERIFY(preferences->height() < 589);

    QQuickItem *view = QuickItems::find(preferences->contentItem(), QStringLiteral("screenFitView"));
    QVERIFY(view);
    QVERIFY(view->property("interactive").toBool());
    // The wheel scrolls what is below into view, down to the end.
    const QPoint middle = preferences->mapToGlobal(QPoint(preferences->width() / 2, preferences->height() / 2));
    for (int turn = 0; turn < 20 && !view->property("atYEnd").toBool(); ++turn) {
        QVERIFY(m_x.wheel(middle, -1));
        (void)QTest::qWaitFor([view] { return view->property("contentY").toReal() > 0; }, 2000);
    }
    QTRY_VERIFY(view->property("atYEnd").toBool());
    QVERIFY(view->property("contentY").toReal() > 0);

    QVERIFY(m_x.key(QStringLiteral("alt+F4")));
    QTRY_VERIFY(!preferences || !preferences->isVisible());
}

// 编辑 › 页眉页脚... (laid out at 784x617) on the small screen: within the
// screen; a header typed, the window scrolled to 确定 and it pressed, the pages
// carry the header, and the saved file shows it.
void TestQmlSmallScreenRealX::headerFooterWindowFitsAndStamps()
{
    const QString path = m_dir.filePath(QStringLiteral("small screen.pdf"));
    QVERIFY(QuilloTest::makePdf(path, 2));
    KyDocument *doc = open(path);
    QVERIFY(doc);
    QVERIFY(RealXWindow::clickMenuEntry(m_x, m_window, QStringLiteral("编辑"), QStringLiteral("页眉页脚...")));
    QPointer<QQuickWindow> window = shownWindow(QStringLiteral("页眉和页脚设置"));
    QVERIFY(window);
    QVERIFY(withinScreen(window));
    QVERIFY(window->height() < 617);

    QQuickItem *field = QuickItems::find(window->contentItem(), QStringLiteral("leftHeaderField"));
    QVERIFY(field);
    bool focused = false;
    for (int attempt = 0; attempt < 4 && !focused; ++attempt)
        focused = RealXWindow::click(m_x, field) && QTest::qWaitFor([field] { return field->hasActiveFocus(); }, 5000);
    QVERIFY(focused);
    QVERIFY(m_x.type(QStringLiteral("SMALLHEAD")));
    QTRY_COMPARE(field->property("text").toString(), QStringLiteral("SMALLHEAD"));

    QQuickItem *ok = QuickItems::find(window->contentItem(), QStringLiteral("okButton"));
    QVERIFY(ok);
    QVERIFY(scrollIntoView(window, ok));
    QVERIFY(RealXWindow::click(m_x, ok));
    QTRY_VERIFY_WITH_TIMEOUT(!window || !window->isVisible(), QuilloTest::kPatientWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(doc->haveHeaderFooter() && !doc->isDecorating(), QuilloTest::kPatientWaitMs);

    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window, QuilloTest::kPatientWaitMs));
    QVERIFY(m_x.key(QStringLiteral("ctrl+s")));
    QTRY_VERIFY_WITH_TIMEOUT(!doc->haveSignData() && OutsideTools::pageText(path, 1).contains(QStringLiteral("SMALLHEAD")),
                             QuilloTest::kPatientWaitMs);
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(path, &report), qPrintable(report));
    closeTabs();
}

QUILLO_REALX_TEST_MAIN_ON_SCREEN(TestQmlSmallScreenRealX, "1024x600")
#include "tst_qmlsmallscreenrealx.moc"
