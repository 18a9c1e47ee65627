/*
 * Tests how windows are placed and sized on screens, and which resolution is chosen for screens
 * and rendering. The arithmetic is checked through functions that take plain rectangles and
 * numbers, one data row per case, so those rows do not depend on the machine's screens. The other
 * tests work with real windows on the screens the platform offers and take their expected values
 * from those screens. No test needs the result of another one.
 */
#include "quillotest.h"

#include "kyplatform_screen.h"
#include "kyscreenmanager.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>

class ScreenManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void screensLeaveOutTheWindowsOwn();
    void moveToUnknownScreenLeavesTheWindow();
    void centringUsesIntegerHalves_data();
    void centringUsesIntegerHalves();
    void screenDpiChoice_data();
    void screenDpiChoice();
    void renderDpiOverride();
    void windowsFitTheScreen_data();
    void windowsFitTheScreen();
    void theFirstWindowFitsWithItsFrame_data();
    void theFirstWindowFitsWithItsFrame();
    void aFittedWindowLaysItsContentsOutAtOnce();

private:
    // Used by the tests that list screens and move windows; the geometry checks call static
    // functions and need no instance.
    KyScreenManager m_screens;
};

void ScreenManagerTest::screensLeaveOutTheWindowsOwn()
{
    // Without a window there is no own screen to leave out, and the answer is an empty list, not
    // all screens.
    QCOMPARE(m_screens.getScreens(nullptr), QVariantList());
    QQuickWindow window;
    const QVariantList others = m_screens.getScreens(&window);
    // Exactly one screen is missing, so with a single screen the list is empty and the loop has
    // nothing to visit.
    QCOMPARE(others.size(), QGuiApplication::screens().size() - 1);
    for (const QVariant &entry : others) {
        QVERIFY(entry.toMap().contains("screenName"));
        QVERIFY(entry.toMap().value("geometry").toRect().isValid());
        QVERIFY(entry.toMap().value("screenName").toString() != window.screen()->name());
    }
}

void ScreenManagerTest::moveToUnknownScreenLeavesTheWindow()
{
    QQuickWindow window;
    window.setGeometry(10, 20, 300, 200);
    // An unknown name, an empty name and a null window must each leave the position set above as
    // it is.
    m_screens.moveToScreen(&window, "no such screen");
    m_screens.moveToScreen(&window, QString());
    m_screens.moveToScreen(nullptr, window.screen()->name());
    QCOMPARE(window.position(), QPoint(10, 20));

    // Moving to its own screen centres it there.
    if (window.screen()->name().isEmpty())
        QSKIP("this platform gives its screen no name");
    // The empty name was just shown to move nothing, which is why an unnamed screen skips this
    // part.
    m_screens.moveToScreen(&window, window.screen()->name());
    // The full screen geometry counts, panels included: on 1920 x 1080 at the origin the window
    // goes to (960 - 150, 540 - 100) = (810, 440).
    QCOMPARE(window.position(), KyScreenManager::centredPosition(window.screen()->geometry(), 300, 200));
}

void ScreenManagerTest::centringUsesIntegerHalves_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("even") << QRect(0, 0, 1920, 1080) << QSize(1420, 1000) << QPoint(250, 40);
    // 1281 / 2 gives 640 and 401 / 2 gives 200, so x is 1921 + 440 = 2361 and y is 512 - 200 =
    // 312.
    QTest::newRow("odd halves truncate") << QRect(1921, 0, 1281, 1025) << QSize(401, 401) << QPoint(1921 + 640 - 200, 512 - 200);
    // Centring does not clamp: 400 - 710 = -310 and 300 - 500 = -200, so the window hangs out on
    // all sides. Keeping it inside is the work of fittedGeometry.
    QTest::newRow("window larger than screen") << QRect(0, 0, 800, 600) << QSize(1420, 1000) << QPoint(-310, -200);
}

void ScreenManagerTest::centringUsesIntegerHalves()
{
    QFETCH(QRect, screen);
    QFETCH(QSize, window);
    QFETCH(QPoint, expected);
    QCOMPARE(KyScreenManager::centredPosition(screen, window.width(), window.height()), expected);
}

void ScreenManagerTest::screenDpiChoice_data()
{
    QTest::addColumn<double>("physical");
    QTest::addColumn<double>("logical");
    QTest::addColumn<double>("expected");
    QTest::newRow("physical in range") << 141.2 << 96.0 << 141.2;
    // Both ends of the range 50 to 400 belong to it; a physical value outside gives way to the
    // logical one.
    QTest::newRow("lower bound") << 50.0 << 96.0 << 50.0;
    QTest::newRow("upper bound") << 400.0 << 96.0 << 400.0;
    QTest::newRow("too low") << 12.0 << 120.0 << 120.0;
    QTest::newRow("too high") << 2540.0 << 144.0 << 144.0;
    // With neither value usable, 96 is the last resort.
    QTest::newRow("nothing known") << 0.0 << 0.0 << 96.0;
}

void ScreenManagerTest::screenDpiChoice()
{
    QFETCH(double, physical);
    QFETCH(double, logical);
    QFETCH(double, expected);
    QCOMPARE(KyPlatform::chooseScreenDpi(physical, logical), expected);
}

void ScreenManagerTest::renderDpiOverride()
{
    const QByteArray saved = qgetenv("QUILLO_RENDER_DPI");
    // The variable is read anew by each call, so one process can see 150 first and the computed
    // value after the text that is no number.
    qputenv("QUILLO_RENDER_DPI", "150");
    QCOMPARE(KyPlatform::renderDpi(), 150.0);
    qputenv("QUILLO_RENDER_DPI", "not a number");
    const QScreen *screen = QGuiApplication::primaryScreen();
    // One image pixel per device pixel: 72 view units per inch times the ratio.
    QCOMPARE(KyPlatform::renderDpi(), 72.0 * screen->devicePixelRatio());
    QCOMPARE(KyPlatform::devicePixelDpi(2.0), 144.0);
    // A ratio of 0 counts as 1, so the resolution does not become 0.
    QCOMPARE(KyPlatform::devicePixelDpi(0.0), 72.0);
    qputenv("QUILLO_RENDER_DPI", saved);
}

void ScreenManagerTest::windowsFitTheScreen_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("fitted");
    // A laptop screen below a 28-pixel panel.
    QTest::newRow("too big for 1366 x 768") << QRect(0, 28, 1366, 740) << QRect(0, 0, 1420, 1000)
                                            << QRect(0, 28, 1366, 740);
    // Only the height is too much, yet x changes as well: a frame that has to shrink is centred,
    // here at (1920 - 1420) / 2 = 250.
    QTest::newRow("too tall only") << QRect(0, 0, 1920, 1040) << QRect(100, 0, 1420, 1100)
                                   << QRect(250, 0, 1420, 1040);
    QTest::newRow("fits: stays") << QRect(0, 0, 1920, 1080) << QRect(10, 20, 1420, 1000)
                                 << QRect(10, 20, 1420, 1000);
    // A frame that fits keeps its size and moves only as far as needed: the right edge goes from
    // 2220 to 1920 and the bottom from 1300 to 1080. Centring would give (250, 40) instead.
    QTest::newRow("fits but hangs out: moved in") << QRect(0, 0, 1920, 1080) << QRect(800, 300, 1420, 1000)
                                                  << QRect(500, 80, 1420, 1000);
    QTest::newRow("second screen") << QRect(1920, 0, 1366, 768) << QRect(1920, 0, 1420, 1000)
                                   << QRect(1920, 0, 1366, 768);
    // The minimum wins over the screen: 400 x 400 is centred on 300 x 300, and 150 - 200 gives -50
    // on both axes.
    QTest::newRow("never below the minimum") << QRect(0, 0, 300, 300) << QRect(0, 0, 1420, 1000)
                                             << QRect(-50, -50, 400, 400);
}

void ScreenManagerTest::windowsFitTheScreen()
{
    QFETCH(QRect, available);
    QFETCH(QRect, frame);
    QFETCH(QRect, fitted);
    QCOMPARE(KyScreenManager::fittedGeometry(available, frame, QSize(400, 400)), fitted);
}

void ScreenManagerTest::theFirstWindowFitsWithItsFrame_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QMargins>("known");
    QTest::addColumn<bool>("decorated");
    // A 1600 x 1000 screen without a panel: the window asks for 1420 x 1000.
    QTest::newRow("frame not told yet") << QRect(0, 0, 1600, 1000) << QMargins() << true;
    QTest::newRow("frame told") << QRect(0, 0, 1600, 1000) << QMargins(1, 29, 1, 4) << true;
    QTest::newRow("below a panel") << QRect(0, 32, 1600, 968) << QMargins() << true;
    QTest::newRow("no window manager") << QRect(0, 0, 1600, 1000) << QMargins() << false;
}

void ScreenManagerTest::theFirstWindowFitsWithItsFrame()
{
    QFETCH(QRect, available);
    QFETCH(QMargins, known);
    QFETCH(bool, decorated);
    // Known margins are used unchanged. Without them a decorated window gets an estimate, at least
    // 30 at the top, and an undecorated one gets none.
    const QMargins margins = KyScreenManager::expectedFrameMargins(known, decorated);
    if (!known.isNull())
        QCOMPARE(margins, known);
    else if (decorated)
        QVERIFY(margins.top() >= 30);
    else
        QCOMPARE(margins, QMargins());
    const QRect asked(0, 0, 1420, 1000);
    // Margins go on before the fit and come off after it, so that the frame is fitted and not just
    // the window. With (1, 29, 1, 4) the frame asks for 1422 x 1033, becomes 1422 x 1000 at (89,
    // 0), and leaves a window of 1420 x 967 at (90, 29).
    const QRect frame = KyScreenManager::fittedGeometry(available, asked.marginsAdded(margins), QSize(400, 400));
    const QRect window = frame.marginsRemoved(margins);
    // The whole frame, title bar and bottom bar included, is on the screen.
    QVERIFY2(available.contains(frame), qPrintable(QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y())
                                                       .arg(frame.width()).arg(frame.height())));
    QVERIFY(window.top() >= available.top() + margins.top());
    QVERIFY(window.bottom() <= available.bottom() - margins.bottom());
    // The screen is wide enough for the frame, so only the height may give way.
    QCOMPARE(window.width(), 1420);
}

void ScreenManagerTest::aFittedWindowLaysItsContentsOutAtOnce()
{
    // Shown larger than its screen, as the main window starts on a small one.
    QQuickWindow window;
    const QRect available = window.screen()->availableGeometry();
    // Larger than the available area in both directions, so the fit has to shrink both whatever
    // the screen's size.
    window.resize(available.width() + 600, available.height() + 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, QuilloTest::kPatientWaitMs));
    QCOMPARE(window.contentItem()->size(), QSizeF(window.size()));
    // Created after the first layout, so it counts only the width changes that the fit causes.
    QSignalSpy resized(window.contentItem(), &QQuickItem::widthChanged);

    // Without waiting for the window system, the contents take the new size:
    // a document opened next is laid out once, for the size it is shown at.
    KyScreenManager().fitToScreen(&window);
    QVERIFY(window.width() <= available.width());
    QCOMPARE(window.contentItem()->size(), QSizeF(window.size()));
    // Exactly one change: a second would mean the contents were laid out twice.
    QCOMPARE(resized.count(), 1);
    // The window system's own word later changes nothing.
    QTest::qWait(50);
    QCOMPARE(window.contentItem()->size(), QSizeF(window.size()));
    QCOMPARE(resized.count(), 1);
}

QUILLO_TEST_MAIN(ScreenManagerTest)
#include "tst_screenmanager.moc"
