#include "quillotest.h"

#include "kydocument.h"
#include "kysigntype.h"
#include "mainwindowfixture.h"
#include "pdfcheck.h"
#include "quickitems.h"
#include "realxserver.h"
#include "realxwindow.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUuid>

// What the page shows after an action that writes the file and reads it
// again, on a desktop: the main window maximised by the window manager of a
// real X server, its mouse and keyboard. A text box typed on the page (编辑 ›
// 添加文本, a click, the text, a click away), then 文件 › 使用密码进行保护
// with its window filled in: the page drawn in the window still shows the
// text, and the encrypted file holds it once (qpdf --decrypt, pdftotext).
class TestQmlReopenViewRealX : public MainWindowFixture
{
    Q_OBJECT

public:
    explicit TestQmlReopenViewRealX(const RealXServer &x) : m_x(x) {}

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void textTypedStaysDrawnAfterAPassword();

private:
    QPoint onScreen(const QPoint &windowPoint) const { return m_window->mapToGlobal(windowPoint); }
    static QQuickWindow *passwordWindow();
    // Dark pixels of the window's drawing inside the rectangle (window points).
    int darkPixels(const QRect &area) const;

    const RealXServer &m_x;
    QTemporaryDir m_dir;
};

void TestQmlReopenViewRealX::initTestCase()
{
    qputenv("QUILLO_KEYCHAIN_SERVICE", "Quillo-test-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces));
    QVERIFY(m_dir.isValid());
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    startMainWindow();
    QVERIFY(RealXWindow::maximise(m_x, m_window));
}

void TestQmlReopenViewRealX::cleanup()
{
    if (QQuickWindow *window = passwordWindow())
        window->close();
    closeTabs();
}

void TestQmlReopenViewRealX::cleanupTestCase()
{
    stopMainWindow();
}

QQuickWindow *TestQmlReopenViewRealX::passwordWindow()
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && window->title() == QStringLiteral("密码设置"))
            return qobject_cast<QQuickWindow *>(window);
    }
    return nullptr;
}

int TestQmlReopenViewRealX::darkPixels(const QRect &area) const
{
    const QImage shot = m_window->grabWindow().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = shot.devicePixelRatio();
    const QRect pixels = QRect(area.topLeft() * ratio, area.size() * ratio) & shot.rect();
    int dark = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            dark += qGray(shot.pixel(x, y)) < 100 ? 1 : 0;
    }
    return dark;
}

void TestQmlReopenViewRealX::textTypedStaysDrawnAfterAPassword()
{
    const QString path = m_dir.filePath(QStringLiteral("pending.pdf"));
    QVERIFY(QuilloTest::makePdf(path, 2));
    QVERIFY(open(path));
    QQuickItem *view = find("pageView");
    QVERIFY(view);
    QVERIFY(m_x.click(onScreen(view->mapToScene(QPointF(8, view->height() / 2)).toPoint())));

    // 编辑 › 添加文本, a click on a blank part of page 1, the text, a click away.
    QVERIFY(RealXWindow::clickMenuEntry(m_x, m_window, QStringLiteral("编辑"), QStringLiteral("添加文本")));
    QTRY_COMPARE(m_doc->readerType(), KySignType::EditText);
    const QPointF spot(150, 220);
    QVERIFY(m_x.click(onScreen(at(spot.x(), spot.y()))));
    QPointer<QQuickItem> box;
    QTRY_VERIFY((box = find("KyTextInput")) && box->property("editing").toBool());
    const QString text = QStringLiteral("PW PENDING 2");
    QVERIFY(m_x.type(text));
    QQuickItem *field = box ? box->property("field").value<QQuickItem *>() : nullptr;
    QVERIFY(field);
    QTRY_COMPARE(field->property("text").toString(), text);
    QVERIFY(m_x.click(onScreen(at(450, 320))));
    // The page's items are made again as the typing ends.
    QTRY_VERIFY((box = find("KyTextInput")) && !box->property("editing").toBool());

    // Where the text is drawn, in page points, with a margin around it.
    const QRectF shown = box->mapRectToScene(box->boundingRect());
    const QPoint origin = at(0, 0);
    const qreal scale = m_doc->renderScale();
    const QRectF textInPage((shown.x() - origin.x()) / scale - 4, (shown.y() - origin.y()) / scale - 4,
                            shown.width() / scale + 8, shown.height() / scale + 8);
    const auto textOnScreen = [&] {
        const QPoint topLeft = at(textInPage.x(), textInPage.y());
        return QRect(topLeft, QSize(qRound(textInPage.width() * m_doc->renderScale()),
                                    qRound(textInPage.height() * m_doc->renderScale())));
    };
    const int typed = darkPixels(textOnScreen());
    QVERIFY2(typed > 40, qPrintable(QStringLiteral("the typed text shows %1 dark pixels").arg(typed)));

    // 文件 › 使用密码进行保护; the open password ("查看文件") typed twice, 确定.
    QVERIFY(RealXWindow::clickMenuEntry(m_x, m_window, QStringLiteral("文件"), QStringLiteral("使用密码进行保护")));
    QPointer<QQuickWindow> window;
    QTRY_VERIFY_WITH_TIMEOUT((window = passwordWindow()), 10000);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVERIFY(window->property("openChoice").toBool());
    const QString password = QStringLiteral("view-111");
    for (const char *name : { "newField", "repeatField" }) {
        QQuickItem *entry = QuickItems::find(window->contentItem(), QString::fromLatin1(name));
        QVERIFY2(entry, name);
        QVERIFY(RealXWindow::settled([entry] { return entry->mapRectToScene(entry->boundingRect()).toRect(); })
                    .isValid());
        QVERIFY(RealXWindow::click(m_x, entry));
        QTRY_VERIFY2(entry->hasActiveFocus(), name);
        QVERIFY(m_x.type(password));
        QTRY_COMPARE(entry->property("text").toString(), password);
    }
    QVERIFY(RealXWindow::click(m_x, QuickItems::find(window->contentItem(), QStringLiteral("confirmButton"))));
    QTRY_VERIFY_WITH_TIMEOUT(!window || !window->isVisible(), 10000);

    // The file holds the text once, encrypted.
    const QString decrypted = m_dir.filePath(QStringLiteral("decrypted.pdf"));
    QCOMPARE(QuilloTest::run(QStringLiteral("qpdf"),
                             { QStringLiteral("--decrypt"), QStringLiteral("--password=") + password, path, decrypted }),
             0);
    QCOMPARE(PdfCheck::pdfText(decrypted).count(text), 1);
    QCOMPARE(QuilloTest::run(QStringLiteral("qpdf"), { QStringLiteral("--requires-password"), path }), 0);

    // The page in the window shows it too, drawn from the file read again,
    // and nothing is left to save.
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    int drawn = 0;
    const bool shows = QTest::qWaitFor([&] { return (drawn = darkPixels(textOnScreen())) >= typed / 2; }, 5000);
    QVERIFY2(shows,
             qPrintable(QStringLiteral("after the password the text shows %1 dark pixels, %2 before")
                            .arg(drawn).arg(typed)));
    QVERIFY(!m_doc->haveSignData());
}

QUILLO_REALX_TEST_MAIN(TestQmlReopenViewRealX)

#include "tst_qmlreopenviewrealx.moc"
