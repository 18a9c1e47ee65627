#include "quillotest.h"

#include "kydocument.h"
#include "kysigntype.h"
#include "mainwindowfixture.h"
#include "pdfcheck.h"
#include "quickitems.h"
#include "realxserver.h"
#include "realxwindow.h"

#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

// What the page shows after an action that writes the file and reads it
// again, on a desktop: the main window maximised by the window manager of a
// real X server, its mouse and keyboard. A text box typed on the page (编辑 ›
// 添加文本, a click, the text, a click away), then 文件 › 使用密码进行保护
// with its window filled in, or 编辑 › 删除页面 taking the other page: the
// page drawn in the window still shows the text, and the file holds it once
// (qpdf --decrypt, pdftotext).
class TestQmlReopenViewRealX : public MainWindowFixture
{
    Q_OBJECT

public:
    explicit TestQmlReopenViewRealX(const RealXServer &x) : m_x(x) {}

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void textTypedStaysDrawnAfterTheFileIsReadAgain_data();
    void textTypedStaysDrawnAfterTheFileIsReadAgain();

private:
    QPoint onScreen(const QPoint &windowPoint) const { return m_window->mapToGlobal(windowPoint); }
    // The two actions, through their windows.
    void setOpenPassword(const QString &password);
    void deleteLastPage();
    // Dark pixels of the window's drawing inside the rectangle (window points).
    int darkPixels(const QRect &area) const;

    const RealXServer &m_x;
    QTemporaryDir m_dir;
};

void TestQmlReopenViewRealX::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    startMainWindow();
    QVERIFY(RealXWindow::maximise(m_x, m_window));
}

void TestQmlReopenViewRealX::cleanup()
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window != m_window && window->isVisible())
            window->close();
    }
    closeTabs();
}

void TestQmlReopenViewRealX::cleanupTestCase()
{
    stopMainWindow();
}

// 文件 › 使用密码进行保护; the open password ("查看文件") typed twice, 确定.
void TestQmlReopenViewRealX::setOpenPassword(const QString &password)
{
    QVERIFY(RealXWindow::clickMenuEntry(m_x, m_window, QStringLiteral("文件"), QStringLiteral("使用密码进行保护")));
    const QPointer<QQuickWindow> window = RealXWindow::shownWindow(QStringLiteral("密码设置"));
    QVERIFY(window);
    QVERIFY(window->property("openChoice").toBool());
    QVERIFY(RealXWindow::typeInto(m_x, window, QStringLiteral("newField"), password));
    QVERIFY(RealXWindow::typeInto(m_x, window, QStringLiteral("repeatField"), password));
    QVERIFY(RealXWindow::click(m_x, QuickItems::find(window->contentItem(), QStringLiteral("confirmButton"))));
    QTRY_VERIFY_WITH_TIMEOUT(!window || !window->isVisible(), 10000);
}

// 编辑 › 删除页面, the range of page 2 alone, 确定.
void TestQmlReopenViewRealX::deleteLastPage()
{
    QVERIFY(RealXWindow::clickMenuEntry(m_x, m_window, QStringLiteral("编辑"), QStringLiteral("删除页面")));
    const QPointer<QQuickWindow> window = RealXWindow::shownWindow(QStringLiteral("删除页面"));
    QVERIFY(window);
    QVERIFY(RealXWindow::click(m_x, QuickItems::find(window->contentItem(), QStringLiteral("rangeChoice"))));
    QVERIFY(RealXWindow::typeInto(m_x, window, QStringLiteral("rangeStart"), QStringLiteral("2")));
    QVERIFY(RealXWindow::typeInto(m_x, window, QStringLiteral("rangeEnd"), QStringLiteral("2")));
    QVERIFY(RealXWindow::click(m_x, QuickItems::find(window->contentItem(), QStringLiteral("okButton"))));
    QTRY_VERIFY_WITH_TIMEOUT(!window || !window->isVisible(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_doc->getPageCount(), 1, 10000);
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

void TestQmlReopenViewRealX::textTypedStaysDrawnAfterTheFileIsReadAgain_data()
{
    QTest::addColumn<bool>("password");
    QTest::newRow("open password set") << true;
    QTest::newRow("other page deleted") << false;
}

void TestQmlReopenViewRealX::textTypedStaysDrawnAfterTheFileIsReadAgain()
{
    QFETCH(bool, password);
    const QString path = m_dir.filePath(QStringLiteral("pending-%1.pdf").arg(password ? "password" : "delete"));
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

    const QString openPassword = QStringLiteral("view-111");
    if (password)
        setOpenPassword(openPassword);
    else
        deleteLastPage();
    if (QTest::currentTestFailed())
        return;

    // The file holds the text once.
    QString readable = path;
    if (password) {
        QCOMPARE(QuilloTest::run(QStringLiteral("qpdf"), { QStringLiteral("--requires-password"), path }), 0);
        readable = m_dir.filePath(QStringLiteral("decrypted.pdf"));
        QCOMPARE(QuilloTest::run(QStringLiteral("qpdf"), { QStringLiteral("--decrypt"),
                                                          QStringLiteral("--password=") + openPassword, path,
                                                          readable }),
                 0);
    }
    QCOMPARE(PdfCheck::pdfText(readable).count(text), 1);

    // The page in the window shows it too, drawn from the file read again,
    // and nothing is left to save.
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window, QuilloTest::kPatientWaitMs));
    int drawn = 0;
    const bool shows = QTest::qWaitFor([&] { return (drawn = darkPixels(textOnScreen())) >= typed / 2; }, 5000);
    QVERIFY2(shows,
             qPrintable(QStringLiteral("afterwards the text shows %1 dark pixels, %2 before")
                            .arg(drawn).arg(typed)));
    QVERIFY(!m_doc->haveSignData());
    QTRY_COMPARE(find("saveBtn")->property("btnEnable").toBool(), false);
}

QUILLO_REALX_TEST_MAIN(TestQmlReopenViewRealX)

#include "tst_qmlreopenviewrealx.moc"
