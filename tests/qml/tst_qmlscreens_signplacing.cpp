/*
 * Runs one window and one document through a whole signing session, with no reset between the
 * tests. initTestCase fills the service's template list and opens a copy of the manual in the
 * reader. The first test then leaves the chooser open, the second picks a template from it and
 * places it on the page, and the third closes the edit bar to reach the chooser through a form
 * field. Each picture is judged by its share of dark pixels, so no reference images are needed.
 */
#include "quillotest.h"

#include "fakewebservice.h"
#include "formreader.h"
#include "kydocument.h"
#include "kyformmodel.h"
#include "kysigndata.h"
#include "mainwindowharness.h"
#include "quickitems.h"
#include "renderfixtures.h"
#include "screengrab.h"
#include "serviceviews.h"

#include <QFile>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>

#include <memory>

// The user's signature picture on a real document, drawn: the template chooser
// open over the tab with the (loopback) service's templates, a template placed
// on the page, and the chooser a form's signature field opens. With
// QUILLO_SCREENSHOT_DIR set, the images are kept there as PNGs.
class ScreensSignPlacingTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order declared, and signaturePlaced needs the chooser that
    // chooserOverTheReader leaves open.
    void initTestCase();
    void cleanupTestCase();
    void chooserOverTheReader();
    void signaturePlaced();
    void fieldChooser();

private:
    QQuickWindow *window() const { return m_reader->window(); }
    QQuickItem *find(const char *name) const
    {
        return QuickItems::find(window()->contentItem(), QString::fromLatin1(name));
    }
    void click(QQuickItem *item);
    QImage grab(const QString &name) { return ScreenGrab::grab(window(), name, 500); }
    // Waits for the chooser's cells to show their pictures.
    bool templatesShown();
    // The share of the item's area in the image that is not white.
    static double inked(const QImage &image, QQuickItem *item);

    ServiceViews m_views;
    QTemporaryDir m_dir;
    std::unique_ptr<QObject> m_owner;
    // Declared after m_owner, so it is also destroyed before it, the order cleanupTestCase keeps.
    std::unique_ptr<FormReader> m_reader;
    KyDocument *m_doc = nullptr;
};

void ScreensSignPlacingTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Qt accepts a graphics API only before the first QQuickWindow exists, so this precedes
    // everything that may build one.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QVERIFY(m_views.start());
    m_views.signIn();
    // The ids t1 to t3 return as the cell names template_t1 to template_t3, and templatesShown()
    // expects exactly this count.
    for (int i = 1; i <= 3; ++i)
        m_views.service().templates.append({ QStringLiteral("t%1").arg(i), i, FakeWebService::picturePng(240, 80 + 10 * i) });

    const QString copy = ScreenGrab::copyManual(m_dir.path());
    QVERIFY(!copy.isEmpty());
    m_owner = std::make_unique<QObject>();
    m_doc = RenderFixtures::open(copy, m_owner.get());
    QVERIFY(m_doc);
    m_reader = std::make_unique<FormReader>(m_views.harness()->engine());
    QVERIFY(m_reader->show(m_doc, QSize(1400, 1000)));
    m_doc->setRenderScale(1.0f);
    QTest::qWait(300);
}

void ScreensSignPlacingTest::cleanupTestCase()
{
    // Read while the reader still exists; it is null if initTestCase failed early. The check comes
    // last because a failing QVERIFY2 returns at once and would skip the teardown.
    const QStringList warnings = m_reader ? m_reader->qmlWarnings() : QStringList();
    m_reader.reset();
    m_owner.reset();
    m_views.signOut();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

void ScreensSignPlacingTest::click(QQuickItem *item)
{
    // A failed check returns from this helper only: the test is marked failed, but its caller runs
    // on.
    QVERIFY(item);
    QTRY_VERIFY(item->isVisible() && item->width() > 0);
    QTest::qWait(50);
    const QPoint p = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseMove(window(), p);
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, p);
}

bool ScreensSignPlacingTest::templatesShown()
{
    // The list's count can be right before its cells exist, so the first and last cells are looked
    // up too. Gives false after 5 seconds.
    return QTest::qWaitFor([this] {
        QQuickItem *list = find("templateList");
        return list && list->isVisible() && list->property("count").toInt() == 3 && find("template_t3")
               && find("template_t1");
    }, 5000);
}

double ScreensSignPlacingTest::inked(const QImage &image, QQuickItem *item)
{
    // The inset of 4 leaves the item's border out of the count. Scene units serve directly as
    // image pixels, which fits a device pixel ratio of 1.
    const QRect area = item->mapRectToScene(item->boundingRect()).toRect().adjusted(4, 4, -4, -4)
                           .intersected(image.rect());
    int dark = 0;
    int all = 0;
    // Every second pixel each way is sampled. An item of 100 by 40 shrinks to 92 by 32 and gives
    // 46 * 16 = 736 samples, so a share above 0.01 takes at least 8 dark ones.
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        for (int x = area.left(); x <= area.right(); x += 2) {
            ++all;
            dark += qGray(image.pixel(x, y)) < 160 ? 1 : 0;
        }
    }
    // An item wholly outside the image has no samples and counts as blank, so the callers' checks
    // fail.
    return all ? double(dark) / all : 0;
}

void ScreensSignPlacingTest::chooserOverTheReader()
{
    QVERIFY(QMetaObject::invokeMethod(m_reader->reader(), "showEditBar"));
    click(find("signTool"));
    QVERIFY(templatesShown());
    const QImage image = grab(QStringLiteral("signplacing-1-chooser"));
    QVERIFY(ScreenGrab::looksDrawn(image));
    // Each cell shows its template's dark mark.
    for (const char *name : { "template_t1", "template_t2", "template_t3" })
        QVERIFY2(inked(image, find(name)) > 0.01, name);
}

void ScreensSignPlacingTest::signaturePlaced()
{
    QVERIFY(find("template_t3"));
    click(find("template_t3"));
    // Picking a template arms placing; the click on the page below must bring the type back to
    // Normal.
    QTRY_COMPARE(m_doc->readerType(), KySignType::InsertSign);
    QQuickItem *page = m_reader->find(QStringLiteral("pageRow0"));
    QVERIFY(page);
    const QPoint at = page->mapToScene(QPointF(page->width() * 0.55, 160)).toPoint();
    QTest::mouseMove(window(), at - QPoint(10, 10));
    QTest::mouseMove(window(), at);
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, at);
    QTRY_COMPARE(m_doc->readerType(), KySignType::Normal);
    const QObjectList objects = m_doc->getSignDataWithPage(0);
    QVERIFY(!objects.isEmpty());
    auto *signature = qobject_cast<KySignData *>(objects.last());
    QVERIFY(signature && signature->signType() == KySignType::ImageData);
    QQuickItem *pic = nullptr;
    // Assigned inside the condition so that each retry looks the item up afresh.
    QTRY_VERIFY((pic = m_reader->find(QStringLiteral("KyPic"))) && pic->isVisible());
    QTest::qWait(200);
    const QImage image = grab(QStringLiteral("signplacing-2-placed"));
    QVERIFY(inked(image, pic) > 0.01);
}

void ScreensSignPlacingTest::fieldChooser()
{
    // Close the edit bar, then put a signature field on the page in design mode.
    QVERIFY(m_reader->click(find("closeEditBar")));
    QVERIFY(m_reader->beginDesign());
    QVERIFY(m_reader->placeField(0, 0, QPoint(78, 226)));
    QVERIFY(m_reader->click(m_reader->find(QStringLiteral("formBarClose"))));
    QCOMPARE(m_doc->readerType(), KySignType::Normal);
    QTest::qWait(300);
    KyFormModel *field = nullptr;
    // Without a break, the last signature field on the page is the one kept.
    for (QObject *object : m_doc->getFormDataWithPage(0)) {
        auto *model = qobject_cast<KyFormModel *>(object);
        if (model && model->type() == KyFormModel::SignatureField)
            field = model;
    }
    QVERIFY(field);
    // Only the size changes; the top left corner stays where the field was placed.
    field->setRectInPDF(QRectF(field->rectInPDF().topLeft(), QSizeF(180, 52)));
    m_doc->updateEditFormData(field);
    QTest::qWait(200);
    QQuickItem *area = FormReader::fillArea(m_reader->reader(), field);
    QVERIFY(area);
    click(area);
    QVERIFY(templatesShown());
    const QImage image = grab(QStringLiteral("signplacing-3-field-chooser"));
    QVERIFY(ScreenGrab::looksDrawn(image));
    QVERIFY(inked(image, find("template_t2")) > 0.01);
    QTest::keyClick(window(), Qt::Key_Escape);
    // Polled, since the chooser may outlive the key press for a moment.
    QTRY_VERIFY(!window()->contentItem()->findChild<QObject *>(QStringLiteral("kySelectSignView")));
}

QUILLO_TEST_MAIN(ScreensSignPlacingTest)
#include "tst_qmlscreens_signplacing.moc"
