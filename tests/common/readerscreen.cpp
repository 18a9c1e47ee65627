/*
 * Shows the reader view on its own in a 1400 by 1000 window, so that tests can find its items and
 * take pictures of it. open() must succeed first, because last() and grab() use the document and
 * window it sets up without checking them. It works on a temporary copy of the PDF and returns
 * once the first page has an item and its text is available.
 */
#include "readerscreen.h"

#include "kydocument.h"
#include "kysigndata.h"
#include "mainwindowharness.h"
#include "pdfimageitem.h"
#include "quickitems.h"
#include "renderfixtures.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSet>
#include <QTest>

ReaderScreen::ReaderScreen() = default;

ReaderScreen::~ReaderScreen()
{
    // The order matters: the reader was given the document, so it goes before it, followed by the
    // window. Deletions put off with deleteLater() are then carried out by hand, before m_owner,
    // which was passed along when the document was opened, is released.
    delete m_reader;
    m_window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_owner.reset();
}

bool ReaderScreen::open()
{
    if (!m_dir.isValid())
        return false;
    // The graphics API has to be chosen before the first Quick window is created, hence ahead of
    // the harness.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    m_harness = std::make_unique<MainWindowHarness>();
    QString path = qEnvironmentVariable("QUILLO_SCREENSHOT_OUTLINE_PDF");
    if (path.isEmpty() || !QFile::exists(path))
        path = QStringLiteral(QUILLO_SOURCE_DIR "/samples/sample.pdf");
    const QString copy = m_dir.filePath(QStringLiteral("manual.pdf"));
    if (!QFile::copy(path, copy))
        return false;
    m_owner = std::make_unique<QObject>();
    m_doc = RenderFixtures::open(copy, m_owner.get());
    if (!m_doc)
        return false;
    m_page = m_doc->getPageSize(0);

    m_window = std::make_unique<QQuickWindow>();
    m_window->resize(1400, 1000);
    m_window->show();
    QQmlComponent component(m_harness->engine(), QUrl(QStringLiteral("qrc:/qml/KyReader.qml")));
    m_reader = qobject_cast<QQuickItem *>(
        component.createWithInitialProperties({{QStringLiteral("document"), QVariant::fromValue(m_doc)}}));
    if (!m_reader) {
        qWarning("%s", qPrintable(component.errorString()));
        return false;
    }
    // Without a visual parent the created item would not be drawn in the window.
    m_reader->setParentItem(m_window->contentItem());
    m_reader->setSize(QSizeF(1400, 1000));
    if (!QTest::qWaitFor([this] { return pageItem() && m_doc->hasPageText(0); }, 60000))
        return false;
    m_doc->setRenderScale(1.0f);
    QTest::qWait(300);
    return true;
}

QQuickItem *ReaderScreen::pageItem() const
{
    QList<PdfImageItem *> items;
    QuickItems::collect(m_reader, &items);
    for (PdfImageItem *item : items) {
        if (item->pageNumber() == 0)
            return item;
    }
    return nullptr;
}

KySignData *ReaderScreen::last(int page) const
{
    const QObjectList objects = m_doc->getSignDataWithPage(page);
    return objects.isEmpty() ? nullptr : qobject_cast<KySignData *>(objects.last());
}

QImage ReaderScreen::grab(const QString &name)
{
    QTest::qWait(500);
    const QImage image = m_window->grabWindow();
    const QString folder = qEnvironmentVariable("QUILLO_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }
    return image;
}

int ReaderScreen::colourCount(const QImage &image, const QRect &area)
{
    QSet<QRgb> colours;
    // Every third pixel each way is sampled, and the last row and column are left out: a 10 by 10
    // area at 0, 0 has bottom() 9, so y takes 0, 3 and 6.
    for (int y = area.top(); y < area.bottom(); y += 3) {
        for (int x = area.left(); x < area.right(); x += 3)
            colours.insert(image.pixel(x, y));
    }
    return int(colours.size());
}
