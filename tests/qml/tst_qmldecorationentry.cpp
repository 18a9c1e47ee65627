#include "quillotest.h"

#include "configuredservice.h"
#include "decorationentry.h"
#include "kyappsettings.h"
#include "kydocument.h"
#include "kyheaderfootersetmodel.h"
#include "kysigntype.h"
#include "kyusermodel.h"
#include "kywatermarkmodel.h"
#include "mainwindowfixture.h"
#include "mainwindowtab.h"
#include "modalrecorder.h"
#include "outsidetools.h"
#include "pdfimageitem.h"
#include "quickitems.h"
#include "sharpness.h"

#include <QFile>
#include <QFontInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// What the item shows in its window now, in the window's pixels: the part of
// the item that lies inside the window.
QImage shownBy(QQuickItem *item)
{
    QQuickWindow *window = item ? item->window() : nullptr;
    if (!window)
        return QImage();
    const QImage grab = window->grabWindow();
    const qreal ratio = grab.devicePixelRatio();
    const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QRect area = QRect(int(scene.x() * ratio), int(scene.y() * ratio), int(scene.width() * ratio),
                             int(scene.height() * ratio))
                           .intersected(grab.rect());
    return grab.copy(area);
}

// Whether a page item shows its page drawn: white paper at its top left and
// some ink. A page that cannot be drawn is a grey card that says so.
bool showsPageDrawn(const QImage &shown)
{
    return shown.width() > 20 && shown.height() > 20 && shown.pixelColor(8, 8) == QColor(Qt::white)
        && Sharpness::darkPixels(shown) > 50;
}

// Pixels that changed clearly from one picture of a page item to the next, in
// the band of the page from top to bottom (fractions of its height), as far as
// it is shown. The item's top edge lies in the window, as on a page scrolled to.
int changedPixels(QQuickItem *item, const QImage &before, const QImage &after, qreal top, qreal bottom)
{
    if (before.size() != after.size())
        return -1;
    const qreal height = item->height() * after.devicePixelRatio();
    const int last = qMin(int(bottom * height), after.height());
    int count = 0;
    for (int y = int(top * height); y < last; ++y) {
        for (int x = 0; x < after.width(); ++x)
            count += qAbs(qGray(after.pixel(x, y)) - qGray(before.pixel(x, y))) > 40 ? 1 : 0;
    }
    return count;
}

// A family as Qt resolved it, without the foundry Qt adds when two foundries
// offer it ("Nimbus Mono PS [urw]").
QString familyOf(const QFont &font)
{
    return QFontInfo(font).family().remove(QRegularExpression(QStringLiteral(" \\[[^]]*\\]$")));
}

// The family fontconfig gives for a pattern: the face every viewer built on
// it draws a font of that name with.
QString fontconfigFamily(const QString &pattern)
{
    QByteArray out;
    if (QuilloTest::run(QStringLiteral("fc-match"), { QStringLiteral("-f"), QStringLiteral("%{family[0]}"), pattern },
                        &out)
        != 0)
        return QString();
    return QString::fromUtf8(out).trimmed();
}

// Where the engine draws the first character of a text on a page (1-based):
// the origin of its baseline in page points, the font's name and its size.
struct DrawnChar
{
    QPointF origin;
    QString font;
    qreal size = 0;
};

DrawnChar drawnChar(const QString &path, int page, QChar c)
{
    QByteArray out;
    QuilloTest::run(QStringLiteral("mutool"), { QStringLiteral("draw"), QStringLiteral("-F"), QStringLiteral("stext"),
                                               QStringLiteral("-o"), QStringLiteral("-"), path, QString::number(page) },
                    &out);
    const QString text = QString::fromUtf8(out);
    const QString code = c.unicode() < 128 ? QString(c)
                                           : QStringLiteral("&#x%1;").arg(c.unicode(), 0, 16);
    const QRegularExpression chr(QStringLiteral("<char [^>]* x=\"([-0-9.]+)\" y=\"([-0-9.]+)\"[^>]* c=\"")
                                 + QRegularExpression::escape(code) + QLatin1Char('"'));
    const QRegularExpressionMatch found = chr.match(text);
    DrawnChar drawn;
    if (!found.hasMatch())
        return drawn;
    drawn.origin = QPointF(found.captured(1).toDouble(), found.captured(2).toDouble());
    const QRegularExpression font(QStringLiteral("<font name=\"([^\"]*)\" size=\"([0-9.]+)\">"));
    QRegularExpressionMatchIterator fonts = font.globalMatch(text.left(found.capturedStart()));
    while (fonts.hasNext()) {
        const QRegularExpressionMatch last = fonts.next();
        drawn.font = last.captured(1);
        drawn.size = last.captured(2).toDouble();
    }
    return drawn;
}

} // namespace

// The watermark and header/footer windows reached the way a user reaches
// them: from the edit bar of a document tab in the main window, clicked with
// the mouse, and from the menu bar's entries. What the windows confirm reaches
// the saved file (read back with poppler); what they cancel leaves it as it was.
// What they stamp shows on the pages of the view, and in the watermark
// window's preview, at once, before any save.
class QmlDecorationEntryTest : public MainWindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void editBarWatermarkIsSaved();
    void editBarWatermarkCancelLeavesTheFile_data();
    void editBarWatermarkCancelLeavesTheFile();
    void headerFooterTitleBarCloseCancels();
    void editBarHeaderFooterIsSavedAndAsksBeforeReplacing();
    void removedDecorationsLeaveTheSavedFile();
    void secondRequestOpensNoSecondWindow();
    void colourMenuSetsTheWatermarkColour();
    void menuEntriesPassBothGates();
    void headerShowsOnThePageBeforeTheSave();
    void watermarkPreviewAndPageDrawBeforeTheSave();
    void headerFooterPreviewDrawsWhatIsWritten();

private:
    // A fresh document of the given pages in a tab of the main window.
    KyDocument *open(const QString &name, int pages = 2);
    QQuickItem *showEditBar(KyDocument *doc) { return DecorationEntry::showEditBar(m_window, doc); }
    bool clickTool(KyDocument *doc, const char *tool)
    {
        return DecorationEntry::clickTool(m_window, doc, QString::fromLatin1(tool));
    }
    static QQuickItem *find(QQuickWindow *window, const char *name)
    {
        return DecorationEntry::find(window, QString::fromLatin1(name));
    }
    QObject *menuAction(const char *name) const;
    void trigger(const char *name);
    // A copy of the program's sample document opened in a new tab, with the
    // tab's edit bar shown; its first page's item once it shows the page
    // drawn, or null.
    KyDocument *openSample(const QString &name, QQuickItem **firstPage);

    QTemporaryDir m_dir;
};

void QmlDecorationEntryTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    startMainWindow(QSize(1400, 900));
}

void QmlDecorationEntryTest::cleanup()
{
    for (QQuickWindow *window : DecorationEntry::openWindows())
        window->close();
    QTest::qWait(10);
    KyAppSettings::instance()->user()->setToken(QString());
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window, QuilloTest::kPatientWaitMs));
}

void QmlDecorationEntryTest::cleanupTestCase()
{
    stopMainWindow();
}

KyDocument *QmlDecorationEntryTest::open(const QString &name, int pages)
{
    KyDocument *doc = MainWindowTab::openNew(m_window, m_dir.filePath(name), pages);
    QTest::qWait(200); // the tab lays itself out
    return doc;
}

QObject *QmlDecorationEntryTest::menuAction(const char *name) const
{
    auto *menuBar = m_window->property("menuBar").value<QObject *>();
    return menuBar ? menuBar->findChild<QObject *>(QString::fromLatin1(name)) : nullptr;
}

void QmlDecorationEntryTest::trigger(const char *name)
{
    auto *menuBar = m_window->property("menuBar").value<QObject *>();
    QObject *entry = menuAction(name);
    QVERIFY2(entry, name);
    QMetaObject::invokeMethod(menuBar, "refreshStates", Q_ARG(QVariant, true));
    QVERIFY2(entry->property("enabled").toBool(), name);
    QVERIFY(QMetaObject::invokeMethod(entry, "trigger"));
}

// "水印" on the edit bar opens the window over the tab's document, the tool in
// use ends, and the confirmed watermark is in the saved file.
void QmlDecorationEntryTest::editBarWatermarkIsSaved()
{
    KyDocument *doc = open(QStringLiteral("water.pdf"), 3);
    QVERIFY(doc);
    showEditBar(doc);
    doc->setReaderType(KySignType::EditText);
    QVERIFY(clickTool(doc, "waterTool"));
    QQuickWindow *window = DecorationEntry::waitForWindow();
    QVERIFY(window);
    QCOMPARE(window->title(), QStringLiteral("水印设置"));
    QCOMPARE(window->property("document").value<KyDocument *>(), doc);
    QCOMPARE(window->transientParent(), m_window);
    QCOMPARE(doc->readerType(), KySignType::Normal);
    QVERIFY(doc->decorationEditOpen());

    QVERIFY(DecorationEntry::typeInto(window, QStringLiteral("textField"), QStringLiteral("QUILLO DRAFT")));
    QCOMPARE(doc->waterMarkModel()->textContent(), QStringLiteral("QUILLO DRAFT"));
    QTRY_VERIFY(doc->haveWaterMark()); // the preview of the first page
    DecorationEntry::click(find(window, "okButton"));
    QTRY_VERIFY(DecorationEntry::openWindows().isEmpty());
    // The pages are stamped beside the window, then the changes kept.
    QTRY_VERIFY(!doc->decorationEditOpen());
    QVERIFY(!doc->isDecorating());

    QCOMPARE(doc->saveDocument(), 0);
    for (int page = 1; page <= 3; ++page)
        QVERIFY2(OutsideTools::pageText(doc->filePath(), page).contains(QStringLiteral("QUILLO DRAFT")),
                 qPrintable(OutsideTools::pageText(doc->filePath(), page)));
    QVERIFY(OutsideTools::qpdfCheck(doc->filePath()));
}

// "取消", and closing the window with its title bar, take back the previews.
void QmlDecorationEntryTest::editBarWatermarkCancelLeavesTheFile_data()
{
    QTest::addColumn<bool>("titleBar");
    QTest::newRow("cancel button") << false;
    QTest::newRow("title-bar close") << true;
}

void QmlDecorationEntryTest::editBarWatermarkCancelLeavesTheFile()
{
    QFETCH(bool, titleBar);
    KyDocument *doc = open(titleBar ? QStringLiteral("closed.pdf") : QStringLiteral("cancel.pdf"));
    QVERIFY(doc);
    const QByteArray before = OutsideTools::fileHash(doc->filePath());
    QVERIFY(clickTool(doc, "waterTool"));
    QQuickWindow *window = DecorationEntry::waitForWindow();
    QVERIFY(window);
    QVERIFY(DecorationEntry::typeInto(window, QStringLiteral("textField"), QStringLiteral("PREVIEW ONLY")));
    QTRY_VERIFY(doc->haveWaterMark());
    if (titleBar)
        window->close();
    else
        DecorationEntry::click(find(window, "cancelButton"));
    QTRY_VERIFY(DecorationEntry::openWindows().isEmpty());
    // The pages are stamped beside the window, then the changes kept.
    QTRY_VERIFY(!doc->decorationEditOpen());
    QVERIFY(!doc->isDecorating());
    QVERIFY(!doc->haveWaterMark());
    doc->saveDocument();
    QCOMPARE(OutsideTools::fileHash(doc->filePath()), before);
    QVERIFY(!OutsideTools::pageText(doc->filePath(), 1).contains(QStringLiteral("PREVIEW")));
}

// The header/footer window closed with its title bar stamps nothing.
void QmlDecorationEntryTest::headerFooterTitleBarCloseCancels()
{
    KyDocument *doc = open(QStringLiteral("closedheader.pdf"));
    QVERIFY(doc);
    const QByteArray before = OutsideTools::fileHash(doc->filePath());
    QVERIFY(clickTool(doc, "headerFooterTool"));
    QQuickWindow *window = DecorationEntry::waitForWindow();
    QVERIFY(window);
    QVERIFY(DecorationEntry::typeInto(window, QStringLiteral("leftHeaderField"), QStringLiteral("Closed header")));
    window->close();
    QTRY_VERIFY(DecorationEntry::openWindows().isEmpty());
    // The pages are stamped beside the window, then the changes kept.
    QTRY_VERIFY(!doc->decorationEditOpen());
    QVERIFY(!doc->isDecorating());
    QVERIFY(!doc->haveHeaderFooter());
    doc->saveDocument();
    QCOMPARE(OutsideTools::fileHash(doc->filePath()), before);
}

// "页眉页脚" stamps on confirmation; with a header/footer already there it
// first asks, and opens nothing when the user keeps the old one.
void QmlDecorationEntryTest::editBarHeaderFooterIsSavedAndAsksBeforeReplacing()
{
    KyDocument *doc = open(QStringLiteral("header.pdf"), 2);
    QVERIFY(doc);
    ModalRecorder boxes;
    QVERIFY(clickTool(doc, "headerFooterTool"));
    QQuickWindow *window = DecorationEntry::waitForWindow();
    QVERIFY(window);
    QCOMPARE(window->title(), QStringLiteral("页眉和页脚设置"));
    QVERIFY(boxes.texts().isEmpty());
    QVERIFY(DecorationEntry::typeInto(window, QStringLiteral("leftHeaderField"), QStringLiteral("Quillo header")));
    QCOMPARE(doc->headerFooterSetModel()->leftHeaderText(), QStringLiteral("Quillo header"));
    DecorationEntry::click(find(window, "okButton"));
    QTRY_VERIFY(DecorationEntry::openWindows().isEmpty());
    QVERIFY(doc->haveHeaderFooter());
    QCOMPARE(doc->saveDocument(), 0);
    QVERIFY(OutsideTools::pageText(doc->filePath(), 2).contains(QStringLiteral("Quillo header")));
    const QByteArray saved = OutsideTools::fileHash(doc->filePath());

    // Keeping the header: the question, then nothing.
    boxes.clear();
    QVERIFY(clickTool(doc, "headerFooterTool"));
    QCOMPARE(boxes.texts().size(), 1);
    QTest::qWait(50);
    QVERIFY(DecorationEntry::openWindows().isEmpty());
    QVERIFY(!doc->decorationEditOpen());

    // Replacing it, then cancelling: the header is back and the file unchanged.
    boxes.answerNext(QMessageBox::Ok);
    QVERIFY(clickTool(doc, "headerFooterTool"));
    window = DecorationEntry::waitForWindow();
    QVERIFY(window);
    DecorationEntry::click(find(window, "cancelButton"));
    QTRY_VERIFY(DecorationEntry::openWindows().isEmpty());
    // The pages are stamped beside the window, then the changes kept.
    QTRY_VERIFY(!doc->decorationEditOpen());
    QVERIFY(!doc->isDecorating());
    doc->saveDocument();
    QCOMPARE(OutsideTools::fileHash(doc->filePath()), saved);
    // The pages in memory have it again: a copy shows it, and the tool asks again.
    const QString copy = m_dir.filePath(QStringLiteral("header-copy.pdf"));
    QCOMPARE(doc->saveDocumentAs(QUrl::fromLocalFile(copy).toString()), 0);
    QVERIFY(OutsideTools::pageText(copy, 1).contains(QStringLiteral("Quillo header")));
    boxes.clear();
    QCOMPARE(doc->guardHeaderBeforeInSetWindow(), 0);
    QCOMPARE(boxes.texts().size(), 1);
}

// A saved watermark goes with "删除水印", a saved header/footer by replacing it
// with an empty one; the next save no longer has them.
void QmlDecorationEntryTest::removedDecorationsLeaveTheSavedFile()
{
    KyDocument *doc = open(QStringLiteral("remove.pdf"), 2);
    QVERIFY(doc);
    doc->waterMarkModel()->setTextContent(QStringLiteral("OLD MARK"));
    doc->updateWaterMarkToDocument(-1);
    doc->headerFooterSetModel()->setCenterHeaderText(QStringLiteral("Old header"));
    doc->updateHeaderFooterToDocument();
    QCOMPARE(doc->saveDocument(), 0);
    QString text = OutsideTools::pageText(doc->filePath(), 2);
    QVERIFY2(text.contains(QStringLiteral("OLD MARK")) && text.contains(QStringLiteral("Old header")), qPrintable(text));

    ModalRecorder boxes;
    QVERIFY(clickTool(doc, "waterTool"));
    QQuickWindow *window = DecorationEntry::waitForWindow();
    QVERIFY(window);
    boxes.answerNext(QMessageBox::Ok);
    DecorationEntry::click(find(window, "removeButton"));
    QCOMPARE(boxes.texts(), QStringList{ QStringLiteral("需要永久删除水印吗？") });
    DecorationEntry::click(find(window, "okButton"));
    QTRY_VERIFY(DecorationEntry::openWindows().isEmpty());
    QTRY_VERIFY(!doc->decorationEditOpen());

    boxes.answerNext(QMessageBox::Ok); // replace the header/footer
    QVERIFY(clickTool(doc, "headerFooterTool"));
    window = DecorationEntry::waitForWindow();
    QVERIFY(window);
    DecorationEntry::click(find(window, "okButton"));
    QTRY_VERIFY(DecorationEntry::openWindows().isEmpty());
    // The pages are stamped beside the window, then the changes kept.
    QTRY_VERIFY(!doc->decorationEditOpen());
    QVERIFY(!doc->isDecorating());

    QCOMPARE(doc->saveDocument(), 0);
    for (int page = 1; page <= 2; ++page) {
        text = OutsideTools::pageText(doc->filePath(), page);
        QVERIFY2(!text.contains(QStringLiteral("OLD MARK")) && !text.contains(QStringLiteral("Old header")),
                 qPrintable(text));
    }
    QVERIFY(OutsideTools::qpdfCheck(doc->filePath()));
}

// While a window is open on a document, the edit bar and the menu bar open no
// second one: one recording, which the open window's cancel ends.
void QmlDecorationEntryTest::secondRequestOpensNoSecondWindow()
{
    KyDocument *doc = open(QStringLiteral("second.pdf"));
    QVERIFY(doc);
    doc->headerFooterSetModel()->setCenterFooterText(QStringLiteral("Kept footer"));
    doc->updateHeaderFooterToDocument();
    QVERIFY(doc->haveHeaderFooter());
    QQuickItem *bar = showEditBar(doc);
    QVERIFY(bar);
    DecorationEntry::click(QuickItems::find(bar, QStringLiteral("waterTool")));
    QQuickWindow *window = DecorationEntry::waitForWindow();
    QVERIFY(window);
    QVERIFY(DecorationEntry::typeInto(window, QStringLiteral("textField"), QStringLiteral("FIRST")));
    QTRY_VERIFY(doc->haveWaterMark());

    // The open window is modal: these come from code, as a shortcut would.
    ModalRecorder boxes;
    QMetaObject::invokeMethod(bar, "clickTool", Q_ARG(QVariant, 5));
    QMetaObject::invokeMethod(bar, "clickTool", Q_ARG(QVariant, 4));
    trigger("watermarkAction");
    trigger("headerFooterAction");
    QTest::qWait(50);
    QCOMPARE(DecorationEntry::openWindows(), QList<QQuickWindow *>{ window });
    QVERIFY(boxes.texts().isEmpty()); // the header/footer question was not asked
    QVERIFY(doc->haveHeaderFooter());

    DecorationEntry::click(find(window, "cancelButton"));
    QTRY_VERIFY(DecorationEntry::openWindows().isEmpty());
    // The pages are stamped beside the window, then the changes kept.
    QTRY_VERIFY(!doc->decorationEditOpen());
    QVERIFY(!doc->isDecorating());
    QVERIFY(!doc->haveWaterMark());
    QVERIFY(doc->haveHeaderFooter());
    QCOMPARE(doc->headerFooterSetModel()->centerFooterText(), QStringLiteral("Kept footer"));
}

// The windows' colour button is the program's colour menu.
void QmlDecorationEntryTest::colourMenuSetsTheWatermarkColour()
{
    KyDocument *doc = open(QStringLiteral("colour.pdf"));
    QVERIFY(doc);
    for (const char *tool : { "waterTool", "headerFooterTool" }) {
        QVERIFY(clickTool(doc, tool));
        QQuickWindow *window = DecorationEntry::waitForWindow();
        QVERIFY2(window, tool);
        QQuickItem *button = find(window, "colorButton");
        QVERIFY(button);
        DecorationEntry::click(button);
        QQuickItem *swatch = nullptr;
        QTRY_VERIFY((swatch = find(window, "swatch0000FF")) && swatch->isVisible());
        DecorationEntry::click(swatch);
        const QString colour = qstrcmp(tool, "waterTool") == 0 ? doc->waterMarkModel()->fontColor()
                                                               : doc->headerFooterSetModel()->fontColor();
        QCOMPARE(colour.toUpper(), QStringLiteral("#0000FF"));
        QCOMPARE(button->property("m_defaltColor").toString().toUpper(), QStringLiteral("#0000FF"));
        DecorationEntry::click(find(window, "cancelButton"));
        QTRY_VERIFY(DecorationEntry::openWindows().isEmpty());
    }
}

// The menu bar's entries: the sign-in gate first, then the windows over the
// main window; the header/footer entry asks before replacing.
void QmlDecorationEntryTest::menuEntriesPassBothGates()
{
    KyDocument *doc = open(QStringLiteral("menu.pdf"), 2);
    QVERIFY(doc);
    {
        const ConfiguredService nobodySignedIn;
        trigger("watermarkAction");
        trigger("headerFooterAction");
        QTest::qWait(50);
        QVERIFY(DecorationEntry::openWindows().isEmpty());
        QVERIFY(!doc->decorationEditOpen());
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            if (window != m_window && window->isVisible())
                window->close(); // the preferences the gate opened
        }
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window, QuilloTest::kPatientWaitMs));
        KyAppSettings::instance()->user()->setToken(QStringLiteral("menu-token"));
        trigger("watermarkAction");
        QQuickWindow *window = DecorationEntry::waitForWindow();
        QVERIFY(window);
        QCOMPARE(window->transientParent(), m_window);
        QVERIFY(DecorationEntry::typeInto(window, QStringLiteral("textField"), QStringLiteral("MENU MARK")));
        DecorationEntry::click(find(window, "okButton"));
        QTRY_VERIFY(DecorationEntry::openWindows().isEmpty());
        KyAppSettings::instance()->user()->setToken(QString());
    }
    QTRY_VERIFY(!doc->isDecorating());
    QVERIFY(doc->haveWaterMark());
    // A window manager gives the main window back its focus; this platform does not.
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window, QuilloTest::kPatientWaitMs));

    trigger("headerFooterAction");
    QQuickWindow *window = DecorationEntry::waitForWindow();
    QVERIFY(window);
    QVERIFY(DecorationEntry::typeInto(window, QStringLiteral("centerFooterField"), QStringLiteral("Menu footer")));
    DecorationEntry::click(find(window, "okButton"));
    QTRY_VERIFY(DecorationEntry::openWindows().isEmpty());
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window, QuilloTest::kPatientWaitMs));
    QCOMPARE(doc->saveDocument(), 0);
    const QString text = OutsideTools::pageText(doc->filePath(), 1);
    QVERIFY2(text.contains(QStringLiteral("MENU MARK")) && text.contains(QStringLiteral("Menu footer")),
             qPrintable(text));

    ModalRecorder boxes; // keeps the footer
    trigger("headerFooterAction");
    QCOMPARE(boxes.texts().size(), 1);
    QTest::qWait(50);
    QVERIFY(DecorationEntry::openWindows().isEmpty());
    QVERIFY(!doc->decorationEditOpen());
}

KyDocument *QmlDecorationEntryTest::openSample(const QString &name, QQuickItem **firstPage)
{
    *firstPage = nullptr;
    const QString copy = m_dir.filePath(name);
    QFile::remove(copy);
    if (!QFile::copy(QStringLiteral(QUILLO_SOURCE_DIR "/samples/sample.pdf"), copy))
        return nullptr;
    KyDocument *doc = MainWindowFixture::open(copy);
    // The edit bar moves the pages down when it shows: it is there before the first picture.
    if (!doc || !showEditBar(doc))
        return nullptr;
    QTest::qWait(200);
    QQuickItem *row = visibleItem(QStringLiteral("pageRow0"));
    QQuickItem *page = row ? QuickItems::find(row, QStringLiteral("pageItem")) : nullptr;
    if (!page || !QTest::qWaitFor([page] { return showsPageDrawn(shownBy(page)); }, 20000))
        return nullptr;
    *firstPage = page;
    return doc;
}

// "编辑", "页眉页脚", a centre header typed and "确定": the pages in the view
// show the header at once, before anything is saved.
void QmlDecorationEntryTest::headerShowsOnThePageBeforeTheSave()
{
    QQuickItem *page = nullptr;
    KyDocument *doc = openSample(QStringLiteral("sample-header.pdf"), &page);
    QVERIFY(doc);
    const QByteArray file = OutsideTools::fileHash(doc->filePath());
    const QImage before = shownBy(page);
    QVERIFY(!before.isNull());

    QVERIFY(clickTool(doc, "headerFooterTool"));
    QQuickWindow *window = DecorationEntry::waitForWindow();
    QVERIFY(window);
    QVERIFY(DecorationEntry::typeInto(window, QStringLiteral("centerHeaderField"), QStringLiteral("QUILLO HEADER")));
    DecorationEntry::click(find(window, "okButton"));
    QTRY_VERIFY(DecorationEntry::openWindows().isEmpty());
    QVERIFY(doc->haveHeaderFooter());

    // The page comes back drawn, with the header's ink above the title.
    QTRY_VERIFY_WITH_TIMEOUT(
        showsPageDrawn(shownBy(page)) && changedPixels(page, before, shownBy(page), 0.0, 0.055) > 500, 20000);
    QCOMPARE(OutsideTools::fileHash(doc->filePath()), file);
}

// The watermark window's preview draws the page with the text as it is typed,
// and after "确定" the view's pages show it, before anything is saved.
void QmlDecorationEntryTest::watermarkPreviewAndPageDrawBeforeTheSave()
{
    QQuickItem *page = nullptr;
    KyDocument *doc = openSample(QStringLiteral("sample-watermark.pdf"), &page);
    QVERIFY(doc);
    const QByteArray file = OutsideTools::fileHash(doc->filePath());
    const QImage pageBefore = shownBy(page);
    QVERIFY(!pageBefore.isNull());

    QVERIFY(clickTool(doc, "waterTool"));
    QQuickWindow *window = DecorationEntry::waitForWindow();
    QVERIFY(window);
    auto *preview = qobject_cast<PdfImageItem *>(find(window, "watermarkPreview"));
    QVERIFY(preview);
    QTRY_VERIFY_WITH_TIMEOUT(showsPageDrawn(shownBy(preview)), 20000);
    const QImage previewBefore = shownBy(preview);

    // Copies over the whole page, so that the part of it in the view shows some.
    DecorationEntry::click(find(window, "tiledRadio"));
    QVERIFY(DecorationEntry::typeInto(window, QStringLiteral("textField"), QStringLiteral("QUILLO DRAFT")));
    QTRY_VERIFY(doc->haveWaterMark());
    QTRY_VERIFY_WITH_TIMEOUT(
        showsPageDrawn(shownBy(preview)) && changedPixels(preview, previewBefore, shownBy(preview), 0.0, 1.0) > 500,
        20000);

    DecorationEntry::click(find(window, "okButton"));
    QTRY_VERIFY(DecorationEntry::openWindows().isEmpty());
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window, QuilloTest::kPatientWaitMs));
    QTRY_VERIFY_WITH_TIMEOUT(
        showsPageDrawn(shownBy(page)) && changedPixels(page, pageBefore, shownBy(page), 0.0, 1.0) > 2000, 20000);
    QCOMPARE(OutsideTools::fileHash(doc->filePath()), file);
}

// The header/footer window's preview draws the texts as the stamp writes
// them: ASCII in Courier, Chinese in the Song font, at the chosen size, on the
// same baseline and from the same point as on the saved page (read back with
// poppler's pdffonts and the engine's own text of the page).
void QmlDecorationEntryTest::headerFooterPreviewDrawsWhatIsWritten()
{
    KyDocument *doc = open(QStringLiteral("preview.pdf"), 2);
    QVERIFY(doc);
    QVERIFY(clickTool(doc, "headerFooterTool"));
    QQuickWindow *window = DecorationEntry::waitForWindow();
    QVERIFY(window);
    QVERIFY(DecorationEntry::typeInto(window, QStringLiteral("centerHeaderField"), QStringLiteral("Quillo 12")));
    QVERIFY(DecorationEntry::typeInto(window, QStringLiteral("leftFooterField"), QStringLiteral("页脚 Mono")));
    const int fontSize = doc->headerFooterSetModel()->fontSize();

    // The preview's runs: the item, its text and where its baseline starts on
    // the page, in page points.
    struct Run
    {
        QQuickItem *item;
        QString text;
        QPointF origin;
    };
    const auto runsOf = [&](const char *strip, const char *name) {
        QList<Run> runs;
        QQuickItem *area = find(window, strip);
        QQuickItem *placed = area ? QuickItems::find(area, QString::fromLatin1(name)) : nullptr;
        if (!placed)
            return runs;
        const qreal scale = window->property("stripScale").toReal();
        const QSizeF page = doc->getPageSize(0);
        const qreal pageTop = QLatin1String(strip) == QLatin1String("headerStrip") ? 0
                                                                                   : area->height() - page.height() * scale;
        // The texts drawn there, whatever items draw them.
        QList<QQuickItem *> items;
        QuickItems::collect(placed, &items);
        for (QQuickItem *item : std::as_const(items)) {
            if (!item->property("font").isValid() || item->property("text").toString().isEmpty())
                continue;
            const QPointF at = item->mapToItem(area, QPointF(0, item->property("baselineOffset").toReal()));
            runs.append({ item, item->property("text").toString(),
                          QPointF(at.x() / scale, (at.y() - pageTop) / scale) });
        }
        std::sort(runs.begin(), runs.end(), [](const Run &a, const Run &b) { return a.origin.x() < b.origin.x(); });
        return runs;
    };
    QList<Run> header;
    QList<Run> footer;
    QTRY_VERIFY((header = runsOf("headerStrip", "headerText1")).size() == 1);
    QCOMPARE(header.at(0).text, QStringLiteral("Quillo 12"));

    // Latin in the face viewers draw Courier with, Chinese in a Song (serif) one.
    const QString courier = fontconfigFamily(QStringLiteral("Courier"));
    const QString song = fontconfigFamily(QStringLiteral("serif:lang=zh-cn"));
    QVERIFY(!courier.isEmpty() && !song.isEmpty());
    QCOMPARE(familyOf(header.at(0).item->property("font").value<QFont>()), courier);
    QTRY_VERIFY((footer = runsOf("footerStrip", "footerText0")).size() == 2);
    QCOMPARE(footer.at(0).text, QStringLiteral("页脚"));
    QCOMPARE(footer.at(1).text, QStringLiteral(" Mono"));

    DecorationEntry::click(find(window, "okButton"));
    QTRY_VERIFY(DecorationEntry::openWindows().isEmpty());
    QCOMPARE(doc->saveDocument(), 0);
    const QString path = doc->filePath();

    // The fonts the page has, as another reader lists them.
    QByteArray listed;
    QCOMPARE(QuilloTest::run(QStringLiteral("pdffonts"), { path }, &listed), 0);
    QVERIFY2(listed.contains("\nCourier ") && listed.contains("\nSong "), listed.constData());

    for (const Run *run : { &header.at(0), &footer.at(1) }) {
        const QFont font = run->item->property("font").value<QFont>();
        QCOMPARE(familyOf(font), courier);
        QVERIFY(QFontInfo(font).fixedPitch());
        QCOMPARE(font.pixelSize(), fontSize);
    }
    const QFont chinese = footer.at(0).item->property("font").value<QFont>();
    QCOMPARE(familyOf(chinese), song);
    QCOMPARE(chinese.pixelSize(), fontSize);

    // Each run starts where the engine draws its first character, on its baseline.
    const struct
    {
        const Run &run;
        QString font;
    } checks[] = { { header.at(0), QStringLiteral("Courier") }, { footer.at(0), QStringLiteral("Song") },
                   { footer.at(1), QStringLiteral("Courier") } };
    for (const auto &check : checks) {
        const QChar first = check.run.text.trimmed().at(0);
        const DrawnChar drawn = drawnChar(path, 1, first);
        QVERIFY2(!drawn.font.isEmpty(), qPrintable(check.run.text));
        QCOMPARE(drawn.font, check.font);
        QCOMPARE(drawn.size, qreal(fontSize));
        // The space before "Mono" advances as the page's does.
        const qreal lead = check.run.text.indexOf(first) * 0.6 * fontSize;
        QVERIFY2(qAbs(check.run.origin.x() + lead - drawn.origin.x()) < 0.5,
                 qPrintable(QStringLiteral("%1: x %2 in the preview, %3 on the page")
                                .arg(check.run.text)
                                .arg(check.run.origin.x() + lead)
                                .arg(drawn.origin.x())));
        QVERIFY2(qAbs(check.run.origin.y() - drawn.origin.y()) < 0.5,
                 qPrintable(QStringLiteral("%1: baseline %2 in the preview, %3 on the page")
                                .arg(check.run.text)
                                .arg(check.run.origin.y())
                                .arg(drawn.origin.y())));
    }
}

QUILLO_TEST_MAIN(QmlDecorationEntryTest)
#include "tst_qmldecorationentry.moc"
