#include "quillotest.h"

#include "kycloseguard.h"
#include "kykeeppainting.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>
#include <QTimer>

#include <memory>

// The user's input while a long action's wait runs (KyKeepPainting): keys,
// shortcuts and clicks reach nothing, neither meanwhile nor afterwards, but
// for the closes (a shortcut or a button that says it closes), which are
// taken meanwhile; the pointer's moves reach only what asks for them. After
// the wait, everything reaches the window again.
class TestKeepPaintingInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void inputWhileWaiting();

private:
    QQuickItem *item(const char *name) const { return m_window->findChild<QQuickItem *>(name); }
    int count(const char *name) const { return m_root->property(name).toInt(); }
    // Types "x", Ctrl+S, Ctrl+W, and clicks the plain button and the closing one.
    void giveInput();

    QQmlEngine m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QObject *m_root = nullptr;
};

void TestKeepPaintingInput::initTestCase()
{
    QQmlComponent component(&m_engine);
    component.setData(R"(
        import QtQuick
        Window {
            id: root
            width: 400; height: 300
            visible: true
            property int closes: 0
            property int saves: 0
            property int taps: 0
            property int hovers: 0
            TextInput { objectName: "field"; width: 100; height: 30; focus: true }
            Rectangle {
                objectName: "closer"; x: 200; width: 50; height: 50
                readonly property bool closesWhileBusy: true
                TapHandler { onTapped: root.closes++ }
            }
            Rectangle {
                objectName: "plain"; x: 200; y: 100; width: 50; height: 50
                TapHandler { onTapped: root.taps++ }
            }
            Rectangle {
                objectName: "hovered"; x: 300; y: 100; width: 50; height: 50
                readonly property bool hoveredWhileBusy: true
                HoverHandler { onHoveredChanged: if (hovered) root.hovers++ }
            }
            Shortcut { sequence: "Ctrl+W"; readonly property bool closesWhileBusy: true; onActivated: root.closes++ }
            Shortcut { sequence: "Ctrl+S"; onActivated: root.saves++ }
        }
    )",
                      QUrl());
    m_window.reset(qobject_cast<QQuickWindow *>(component.create()));
    QVERIFY2(m_window, qPrintable(component.errorString()));
    m_root = m_window.get();
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get(), QuilloTest::kPatientWaitMs));
}

void TestKeepPaintingInput::cleanupTestCase()
{
    m_window.reset();
}

void TestKeepPaintingInput::giveInput()
{
    QTest::keyClick(m_window.get(), Qt::Key_X);
    QTest::keyClick(m_window.get(), Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(m_window.get(), Qt::Key_W, Qt::ControlModifier);
    const auto middle = [this](const char *name) {
        QQuickItem *button = item(name);
        return button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    };
    QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, middle("plain"));
    QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, middle("closer"));
    QTest::mouseMove(m_window.get(), middle("hovered"));
}

void TestKeepPaintingInput::inputWhileWaiting()
{
    bool given = false;
    bool holding = false;
    QTimer::singleShot(100, this, [&] {
        holding = KyCloseGuard::instance()->holding();
        giveInput();
        given = true;
    });
    KyKeepPainting::run([] { QThread::msleep(800); });
    QVERIFY(given);
    QVERIFY(holding);
    QCOMPARE(count("closes"), 2);
    QCOMPARE(count("hovers"), 1);
    // Nothing else came, nor comes now that the wait is over.
    QTest::qWait(200);
    QCOMPARE(item("field")->property("text").toString(), QString());
    QCOMPARE(count("saves"), 0);
    QCOMPARE(count("taps"), 0);
    QCOMPARE(count("closes"), 2);

    // After the wait everything reaches the window again.
    QTest::mouseMove(m_window.get(), QPoint(5, 250));
    giveInput();
    QCOMPARE(item("field")->property("text").toString(), QStringLiteral("x"));
    QCOMPARE(count("saves"), 1);
    QCOMPARE(count("taps"), 1);
    QCOMPARE(count("closes"), 4);
}

QUILLO_TEST_MAIN(TestKeepPaintingInput)

#include "tst_keeppaintinginput.moc"
