#include "quillotest.h"

#include "kydocument.h"
#include "kysigndata.h"
#include "mainwindowharness.h"
#include "pdfimageitem.h"
#include "quickitems.h"
#include "renderfixtures.h"
#include "pdfcheck.h"
#include "kyappsettings.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSet>
#include <QTemporaryDir>

#include <cmath>

#include <memory>

// Objects placed with the tools on a real document and saved with the tool
// bar's button: the annotations come back from the file as saved objects, the
// text box is page content of the file. With QUILLO_SCREENSHOT_DIR set, the
// images (and the saved file) are kept there.
class ScreensSaveTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void savedObjectsComeBackFromTheFile();

private:
    QImage grab(const QString &name);
    KySignData *last(int page = 0) const;
    QQuickItem *pageItem() const;

    QTemporaryDir m_dir;
    std::unique_ptr<MainWindowHarness> m_harness;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QObject> m_owner;
    QQuickItem *m_reader = nullptr;
    KyDocument *m_doc = nullptr;
    QSizeF m_page;
};

// More than a handful of colours: the page and its objects were drawn.
static int colourCount(const QImage &image, const QRect &area)
{
    QSet<QRgb> colours;
    for (int y = area.top(); y < area.bottom(); y += 3) {
        for (int x = area.left(); x < area.right(); x += 3)
            colours.insert(image.pixel(x, y));
    }
    return colours.size();
}

void ScreensSaveTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    m_harness = std::make_unique<MainWindowHarness>();
    // A real manual when the screenshot script found one, else the sample.
    QString path = qEnvironmentVariable("QUILLO_SCREENSHOT_OUTLINE_PDF");
    if (path.isEmpty() || !QFile::exists(path))
        path = QStringLiteral(QUILLO_SOURCE_DIR "/samples/sample.pdf");
    const QString copy = m_dir.filePath(QStringLiteral("manual.pdf"));
    QVERIFY(QFile::copy(path, copy));
    m_owner = std::make_unique<QObject>();
    m_doc = RenderFixtures::open(copy, m_owner.get());
    QVERIFY(m_doc);
    m_page = m_doc->getPageSize(0);

    m_window = std::make_unique<QQuickWindow>();
    m_window->resize(1400, 1000);
    m_window->show();
    QQmlComponent component(m_harness->engine(), QUrl("qrc:/qml/KyReader.qml"));
    m_reader = qobject_cast<QQuickItem *>(
        component.createWithInitialProperties({{"document", QVariant::fromValue(m_doc)}}));
    QVERIFY2(m_reader, qPrintable(component.errorString()));
    m_reader->setParentItem(m_window->contentItem());
    m_reader->setSize(QSizeF(1400, 1000));
    QTRY_VERIFY_WITH_TIMEOUT(pageItem() && m_doc->hasPageText(0), 10000);
    m_doc->setRenderScale(1.0f);
    QTest::qWait(300);
}

void ScreensSaveTest::cleanupTestCase()
{
    delete m_reader;
    m_window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_owner.reset();
}

QQuickItem *ScreensSaveTest::pageItem() const
{
    QList<PdfImageItem *> items;
    QuickItems::collect(m_reader, &items);
    for (PdfImageItem *item : items) {
        if (item->pageNumber() == 0)
            return item;
    }
    return nullptr;
}

KySignData *ScreensSaveTest::last(int page) const
{
    const QObjectList objects = m_doc->getSignDataWithPage(page);
    return objects.isEmpty() ? nullptr : qobject_cast<KySignData *>(objects.last());
}

QImage ScreensSaveTest::grab(const QString &name)
{
    QTest::qWait(500); // let the page render and the items paint
    const QImage image = m_window->grabWindow();
    const QString folder = qEnvironmentVariable("QUILLO_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        image.save(QDir(folder).filePath(name + ".png"));
    }
    return image;
}

void ScreensSaveTest::savedObjectsComeBackFromTheFile()
{
    KyAppSettings::instance()->user()->setToken(QStringLiteral("signed-in"));
    const QSizeF view = m_page;
    m_doc->setFillColor(QStringLiteral("#FFD100"));
    m_doc->setBorderColor(QStringLiteral("#FF0000"));
    m_doc->setShapeFillColor(QStringLiteral("#C5FB72"));
    m_doc->setThickness(3);
    QCOMPARE(m_doc->addAnnotData(0, view, QPointF(60, 120)), 1);
    last()->setContent(QStringLiteral("请审阅 please review"));
    QCOMPARE(m_doc->addAnnotRectData(0, view, QPointF(100, 100), QPointF(220, 170), false), 1);
    QCOMPARE(m_doc->addAnnotCircleData(0, view, QPointF(250, 100), QPointF(370, 170), false), 1);
    m_doc->selectSignData(nullptr);
    m_doc->setFillColor(QStringLiteral("#0000FF"));
    QCOMPARE(m_doc->addAnnotLineData(0, view, QPointF(400, 110), QPointF(520, 160), false, 1), 1);
    m_doc->selectSignData(nullptr);
    m_doc->setFillColor(QStringLiteral("#FF00FF"));
    m_doc->setCurrentDrawPage(0);
    QVariantList wave;
    for (int i = 0; i <= 40; ++i)
        wave.append(QPointF(100 + i * 5, 220 + 20 * std::sin(i / 4.0)));
    m_doc->setDrawPaths({QVariant(wave)});
    m_doc->finishDrawPath();
    m_doc->selectSignData(nullptr);
    m_doc->setFillColor(QStringLiteral("#FF6347"));
    QCOMPARE(m_doc->addFreeTextAnnot(0, view, QPointF(100, 270)), 1);
    last()->setContent(QStringLiteral("自由文本 free text"));
    QCOMPARE(m_doc->addTextData(0, view, QPointF(250, 270)), 1);
    last()->setText(QStringLiteral("文本框 text box"));
    m_doc->selectSignData(nullptr);
    grab(QStringLiteral("30-before-save"));

    // Saved as a user saves: the tool bar's save button.
    auto *saveButton = m_reader->findChild<QQuickItem *>(QStringLiteral("saveBtn"));
    QVERIFY(saveButton);
    QTRY_VERIFY(saveButton->isEnabled());
    const QPointF centre = saveButton->mapToScene(QPointF(saveButton->width() / 2, saveButton->height() / 2));
    QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre.toPoint());
    QTRY_VERIFY_WITH_TIMEOUT(!m_doc->haveSignData(), 10000);
    if (!qEnvironmentVariableIsEmpty("QUILLO_SCREENSHOT_DIR"))
        QFile::copy(m_doc->filePath(), QDir(qEnvironmentVariable("QUILLO_SCREENSHOT_DIR")).filePath("31-saved.pdf"));
    // Six annotations come back from the file with their numbers; the text box
    // is page content now.
    const QObjectList saved = m_doc->getSignDataWithPage(0);
    QCOMPARE(saved.size(), 6);
    for (QObject *object : saved)
        QVERIFY(qobject_cast<KySignData *>(object)->annotNum() > 0);
    QVERIFY(PdfCheck::pdfText(m_doc->filePath(), 1).contains(QStringLiteral("文本框")));

    const QImage image = grab(QStringLiteral("31-after-save"));
    const QRect page = pageItem()->mapRectToScene(pageItem()->boundingRect()).toRect();
    QVERIFY(colourCount(image, page.intersected(image.rect())) > 20);
}

QUILLO_TEST_MAIN(ScreensSaveTest)
#include "tst_qmlscreens_save.moc"
