#include "quillotest.h"

#include "documentaccess.h"
#include "editfixtures.h"
#include "edittab.h"
#include "edittabtest.h"
#include "kydocument.h"
#include "kysigndata.h"
#include "mainwindowharness.h"
#include "pagesettle.h"
#include "pdfimageitem.h"
#include "quickitems.h"
#include "renderfixtures.h"

#include <QGuiApplication>
#include <QJSValue>
#include <QSignalSpy>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSGRendererInterface>
#include <QTemporaryDir>

#include <memory>

// The page tools of a document tab, driven with the mouse: each tool's press,
// moves and release make the object the document describes, a click selects
// the object under the pointer and Delete removes it.
class TestQmlEdit : public EditTabTest
{
    Q_OBJECT

private slots:
    void shapeByDragging_data();
    void shapeByDragging();
    void shapeByClickMoveClick();
    void shiftSnapsALine();
    void clickTools_data();
    void clickTools();
    void drawThenErase();
    void cropFrame();
    void cropFrameMovesAndResizes();
    void placePicture();
    void clickSelectsAndDeleteRemoves();
    void toolPickerChoosesTools();
    void highlightFromDoubleClick();
    void replyThreadPublishesAndDeletes();
    void lineEndIsDragged();
    void highlightLinesAndTextSelection();

private:
    // A tab of a two-page document in a 1200 x 800 window, its first page shown.
    KyDocument *showDocument();
    QQuickItem *child(const char *name) const { return QuickItems::find(m_reader, QString::fromLatin1(name)); }
    PdfImageItem *pageItem(int page) const { return m_tab->pageItem(page); }
    // The window point over a point of the page (in page points).
    QPoint at(qreal x, qreal y, int page = 0) const { return m_tab->at(x, y, page); }
    KySignData *onlyObject(int page = 0) const;
    // The items of the page's edit objects with the object name.
    QList<QQuickItem *> objectItems(const QString &name) const { return m_tab->objectItems(name); }
    void drag(const QPoint &from, const QPoint &to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        m_tab->drag(from, to, modifiers);
    }
    // Chooses a tool and waits for the tool bar it brings, which moves the pages down.
    void chooseTool(KySignType::ReaderState tool);
    void waitForToolBar();
};

KyDocument *TestQmlEdit::showDocument()
{
    const QString path = m_dir.filePath(QStringLiteral("two.pdf"));
    if (!QFile::exists(path) && !QuilloTest::makePdf(path, 2))
        return nullptr;
    if (!showTab(path, QSizeF(1200, 800)))
        return nullptr;
    // The style the tool bar gives before a tool is used.
    m_doc->setFillColor(QStringLiteral("#FFD100"));
    m_doc->setBorderColor(QStringLiteral("#FF0000"));
    return m_doc;
}

KySignData *TestQmlEdit::onlyObject(int page) const
{
    const QObjectList objects = m_doc->getSignDataWithPage(page);
    return objects.size() == 1 ? qobject_cast<KySignData *>(objects.first()) : nullptr;
}

void TestQmlEdit::chooseTool(KySignType::ReaderState tool)
{
    m_doc->setReaderType(tool);
    waitForToolBar();
}

void TestQmlEdit::waitForToolBar()
{
    // The annotation tools bring the annotation bar, the edit tools the edit bar.
    const KySignType::ReaderState tool = m_doc->readerType();
    const bool editTool = tool == KySignType::EditText || tool == KySignType::EditImage
                          || tool == KySignType::InsertSign || tool == KySignType::EditCrop;
    QQuickItem *bar = child(editTool ? "editBar" : "annotBar");
    QQuickItem *pages = child("pageView");
    QVERIFY(bar && pages);
    // Laid out: the pages have moved below the bar.
    QTRY_VERIFY(bar->isVisible() && bar->height() > 0
                && pages->mapToScene(QPointF(0, 0)).y() >= bar->mapToScene(QPointF(0, bar->height())).y());
    QTest::qWait(20);
}

// Page rectangles compared to within a point: the mouse lands on whole pixels.
static bool near(const QRectF &a, const QRectF &b, qreal tolerance = 1.0)
{
    return qAbs(a.x() - b.x()) <= tolerance && qAbs(a.y() - b.y()) <= tolerance
        && qAbs(a.width() - b.width()) <= tolerance && qAbs(a.height() - b.height()) <= tolerance;
}

void TestQmlEdit::shapeByDragging_data()
{
    QTest::addColumn<int>("tool");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("itemName");
    QTest::newRow("rectangle") << int(KySignType::AnnotRect) << int(KySignType::AnnotRectData) << "KyAnnotRectView";
    QTest::newRow("ellipse") << int(KySignType::AnnotCircle) << int(KySignType::AnnotCircleData)
                             << "KyAnnotRectView";
    QTest::newRow("line") << int(KySignType::AnnotLine) << int(KySignType::AnnotLineData) << "KyAnnotLineView";
    QTest::newRow("arrow") << int(KySignType::AnnotArrowLine) << int(KySignType::AnnotArrowLineData)
                           << "KyAnnotLineView";
}

void TestQmlEdit::shapeByDragging()
{
    QFETCH(int, tool);
    QFETCH(int, type);
    QFETCH(QString, itemName);
    QVERIFY(showDocument());
    chooseTool(KySignType::ReaderState(tool));
    drag(at(100, 100), at(250, 180));
    KySignData *shape = onlyObject();
    QVERIFY(shape);
    QCOMPARE(int(shape->signType()), type);
    QCOMPARE(m_doc->readerType(), KySignType::Normal);
    QVERIFY(shape->isSelect());
    if (type == KySignType::AnnotRectData || type == KySignType::AnnotCircleData) {
        QVERIFY2(near(shape->rectInPDF(), QRectF(100, 100, 150, 80)), qPrintable(QDebug::toString(shape->rectInPDF())));
    } else {
        const QPointF start = shape->rectInPDF().topLeft() + shape->startP();
        const QPointF end = shape->rectInPDF().topLeft() + shape->endP();
        QVERIFY(near(QRectF(start, end), QRectF(QPointF(100, 100), QPointF(250, 180))));
    }
    QTRY_COMPARE(objectItems(itemName).size(), 1);
    QVERIFY(QuickItems::find(objectItems(itemName).first(), QStringLiteral("selectionFrame"))->isVisible());
}

void TestQmlEdit::shapeByClickMoveClick()
{
    QVERIFY(showDocument());
    chooseTool(KySignType::AnnotRect);
    // A click that does not move makes nothing.
    QTest::mouseMove(m_window, at(60, 60));
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, at(60, 60));
    QVERIFY(m_doc->getSignDataWithPage(0).isEmpty());
    QTest::mouseMove(m_window, at(120, 90));
    QTest::mouseMove(m_window, at(160, 140));
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, at(160, 140));
    KySignData *rect = onlyObject();
    QVERIFY(rect);
    QVERIFY(near(rect->rectInPDF(), QRectF(60, 60, 100, 80)));
}

void TestQmlEdit::shiftSnapsALine()
{
    QVERIFY(showDocument());
    chooseTool(KySignType::AnnotLine);
    drag(at(100, 100), at(300, 130), Qt::ShiftModifier);
    KySignData *line = onlyObject();
    QVERIFY(line);
    QCOMPARE(line->startP().y(), line->endP().y());
    QVERIFY(qAbs(line->endP().x() - line->startP().x() - 200) <= 1);
}

void TestQmlEdit::clickTools_data()
{
    QTest::addColumn<int>("tool");
    QTest::addColumn<int>("type");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<QString>("itemName");
    QTest::newRow("note") << int(KySignType::Annoting) << int(KySignType::AnnotData) << QRectF(-1, -1, 20, 20)
                          << "KyAnnotView";
    QTest::newRow("free text") << int(KySignType::AnnotFreeText) << int(KySignType::AnnotFreeTextData)
                               << QRectF(200, 300, -1, -1) << "KyFreeTextInput";
    QTest::newRow("text box") << int(KySignType::EditText) << int(KySignType::TextData) << QRectF(200, 300, -1, -1)
                              << "KyTextInput";
}

void TestQmlEdit::clickTools()
{
    QFETCH(int, tool);
    QFETCH(int, type);
    QFETCH(QRectF, rect);
    QFETCH(QString, itemName);
    QVERIFY(showDocument());
    chooseTool(KySignType::ReaderState(tool));
    // The scale of the click: the new object's selection opens the annotation list, which rescales the page.
    const qreal scale = m_doc->renderScale();
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, at(200, 300));
    KySignData *object = onlyObject();
    QVERIFY(object);
    QCOMPARE(int(object->signType()), type);
    QCOMPARE(m_doc->readerType(), KySignType::Normal);
    const QRectF got = object->rectInPDF();
    if (rect.width() > 0) {
        // The note is 20 points square, its corner 11.5 view pixels before the click.
        QCOMPARE(got.size(), rect.size());
        QVERIFY(qAbs(got.x() - (200 - 11.5 / scale)) <= 1);
    } else {
        QVERIFY(qAbs(got.x() - rect.x()) <= 1 && qAbs(got.y() - rect.y()) <= 1);
    }
    QTRY_COMPARE(objectItems(itemName).size(), 1);
}

void TestQmlEdit::drawThenErase()
{
    QVERIFY(showDocument());
    chooseTool(KySignType::AnnotDraw);
    drag(at(100, 150), at(300, 150));
    drag(at(100, 200), at(300, 200));
    QCOMPARE(m_doc->drawPaths().size(), 2);
    QCOMPARE(m_doc->currentDrawPage(), 0);
    QVERIFY(m_doc->getSignDataWithPage(0).isEmpty());
    // Leaving the tool makes the strokes one ink object.
    m_doc->setReaderType(KySignType::AnnotErase);
    KySignData *ink = onlyObject();
    QVERIFY(ink);
    QCOMPARE(ink->signType(), KySignType::AnnotDrawData);
    QCOMPARE(ink->drawPaths().size(), 2);
    QTRY_COMPARE(objectItems(QStringLiteral("KyAnnotDrawView")).size(), 1);

    // The eraser on the first stroke leaves the second.
    QTest::mousePress(m_window, Qt::LeftButton, Qt::NoModifier, at(200, 151));
    QTest::mouseRelease(m_window, Qt::LeftButton, Qt::NoModifier, at(200, 151));
    QCOMPARE(onlyObject(), ink);
    QVERIFY(ink->drawPaths().size() >= 1);
    // A drag across the rest takes it all.
    for (qreal y : {150, 200}) {
        QTest::mousePress(m_window, Qt::LeftButton, Qt::NoModifier, at(90, y));
        for (qreal x = 90; x <= 310; x += 3)
            QTest::mouseMove(m_window, at(x, y));
        QTest::mouseRelease(m_window, Qt::LeftButton, Qt::NoModifier, at(310, y));
    }
    QVERIFY(m_doc->getSignDataWithPage(0).isEmpty());
}

// The crop settings window, once it shows.
static QWindow *cropSettingsWindow()
{
    for (QWindow *w : QGuiApplication::topLevelWindows()) {
        if (w->isVisible() && w->title() == QStringLiteral("裁剪设置"))
            return w;
    }
    return nullptr;
}

void TestQmlEdit::cropFrame()
{
    QVERIFY(showDocument());
    chooseTool(KySignType::EditCrop);
    drag(at(50, 50), at(400, 250));
    KySignData *crop = onlyObject();
    QVERIFY(crop);
    QCOMPARE(crop->signType(), KySignType::CropData);
    QVERIFY(near(crop->rectInPDF(), QRectF(50, 50, 350, 200)));
    // A new drag beside the frame replaces it.
    drag(at(420, 60), at(520, 160));
    QVERIFY(near(onlyObject()->rectInPDF(), QRectF(420, 60, 100, 100)));
    QTRY_COMPARE(objectItems(QStringLiteral("KyCropView")).size(), 1);

    // A double-click on the frame keeps it and opens its settings window.
    KySignData *frame = onlyObject();
    QQuickItem *view = child("pageView");
    QVERIFY(view);
    QSignalSpy settings(view, SIGNAL(cropSettingsRequested(QVariant)));
    QTest::mouseDClick(m_window, Qt::LeftButton, Qt::NoModifier, at(470, 110));
    QCOMPARE(settings.count(), 1);
    const QVariant argument = settings.at(0).at(0);
    QObject *asked = argument.metaType() == QMetaType::fromType<QJSValue>()
                         ? argument.value<QJSValue>().toQObject()
                         : argument.value<QObject *>();
    QCOMPARE(asked, frame);
    QCOMPARE(onlyObject(), frame);
    QWindow *cropWindow = nullptr;
    QTRY_VERIFY((cropWindow = cropSettingsWindow()) != nullptr);
    cropWindow->close();
    QTRY_VERIFY(!cropSettingsWindow());
    m_doc->setReaderType(KySignType::Normal);
    QVERIFY(m_doc->getSignDataWithPage(0).isEmpty());
}

void TestQmlEdit::cropFrameMovesAndResizes()
{
    QVERIFY(showDocument());
    chooseTool(KySignType::EditCrop);
    drag(at(100, 100), at(300, 200));
    QTRY_COMPARE(objectItems(QStringLiteral("KyCropView")).size(), 1);
    QQuickItem *item = objectItems(QStringLiteral("KyCropView")).first();
    // Four handles of 7 by 7, one on each corner.
    for (const char *name : { "cropHandleTopLeft", "cropHandleTopRight", "cropHandleBottomLeft",
                              "cropHandleBottomRight" }) {
        QQuickItem *handle = QuickItems::find(item, QString::fromLatin1(name));
        QVERIFY2(handle && handle->isVisible(), name);
        QCOMPARE(handle->size(), QSizeF(7, 7));
    }

    // Dragged from inside, the frame moves; it is not drawn anew.
    drag(at(200, 150), at(230, 180));
    QTRY_VERIFY2(near(onlyObject()->rectInPDF(), QRectF(130, 130, 200, 100)),
                 qPrintable(QDebug::toString(onlyObject()->rectInPDF())));
    // Each corner moves its two sides.
    drag(at(130, 130), at(110, 90));
    QTRY_VERIFY2(near(onlyObject()->rectInPDF(), QRectF(110, 90, 220, 140)),
                 qPrintable(QDebug::toString(onlyObject()->rectInPDF())));
    drag(at(330, 230), at(350, 260));
    QTRY_VERIFY2(near(onlyObject()->rectInPDF(), QRectF(110, 90, 240, 170)),
                 qPrintable(QDebug::toString(onlyObject()->rectInPDF())));
    // A corner stops at the page's edge, and the frame keeps 15 by 5 pixels
    // however far a corner goes.
    drag(at(110, 90), at(-10, -10));
    QTRY_VERIFY2(near(onlyObject()->rectInPDF(), QRectF(0, 0, 350, 260)),
                 qPrintable(QDebug::toString(onlyObject()->rectInPDF())));
    drag(at(350, 260), at(-5, -5));
    const qreal s = m_doc->renderScale();
    QTRY_VERIFY2(near(onlyObject()->rectInPDF(), QRectF(0, 0, 15 / s, 5 / s)),
                 qPrintable(QDebug::toString(onlyObject()->rectInPDF())));

    // Drawn as a black dashed line: along its top edge dark and light pixels take turns.
    drag(at(150, 240), at(450, 330));
    QTRY_VERIFY(near(onlyObject()->rectInPDF(), QRectF(150, 240, 300, 90)));
    QTRY_COMPARE(objectItems(QStringLiteral("KyCropView")).size(), 1);
    item = objectItems(QStringLiteral("KyCropView")).first();
    QTest::qWait(50);
    const QImage shot = m_window->grabWindow();
    const QPoint topLeft = item->mapToScene(QPointF(0, 0)).toPoint();
    int dark = 0, changes = 0;
    bool wasDark = false;
    for (int x = topLeft.x() + 12; x < topLeft.x() + 112; ++x) {
        // The edge may fall between two pixel rows.
        int gray = 255;
        for (int y = topLeft.y() - 1; y <= topLeft.y() + 1; ++y)
            gray = qMin(gray, qGray(shot.pixel(x, y)));
        const bool isDark = gray < 128;
        dark += isDark;
        if (x > topLeft.x() + 12 && isDark != wasDark)
            ++changes;
        wasDark = isDark;
    }
    // 5 on, 5 off: about half of a hundred pixels, in about twenty runs.
    QVERIFY2(dark >= 35 && dark <= 65 && changes >= 16,
             qPrintable(QStringLiteral("dark %1 changes %2").arg(dark).arg(changes)));

    // A double-click after the moves still asks for the settings window.
    QTest::mouseDClick(m_window, Qt::LeftButton, Qt::NoModifier, at(300, 290), 800);
    QWindow *cropWindow = nullptr;
    QTRY_VERIFY((cropWindow = cropSettingsWindow()) != nullptr);
    cropWindow->close();
    QTRY_VERIFY(!cropSettingsWindow());
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window, QuilloTest::kPatientWaitMs));

    // Delete removes the frame it has the focus of.
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, at(300, 290), 800);
    QTest::keyClick(m_window, Qt::Key_Delete);
    QTRY_VERIFY(m_doc->getSignDataWithPage(0).isEmpty());
    QTRY_COMPARE(objectItems(QStringLiteral("KyCropView")).size(), 0);
}

void TestQmlEdit::placePicture()
{
    QVERIFY(showDocument());
    const QString path = m_dir.filePath(QStringLiteral("sign.png"));
    QImage image(300, 100, QImage::Format_ARGB32);
    image.fill(Qt::darkBlue);
    QVERIFY(image.save(path));
    QQuickItem *view = child("pageView");
    QVERIFY(view);
    chooseTool(KySignType::InsertSign);
    // The view holds the picture at the size it will be placed with.
    QVERIFY(QMetaObject::invokeMethod(view, "addPic", Q_ARG(QVariant, QUrl::fromLocalFile(path))));
    QCOMPARE(view->property("insertPicUrl").toUrl(), QUrl::fromLocalFile(path));
    QCOMPARE(view->property("insertPicSize").toSizeF(),
             m_doc->getImageShowSize(QUrl::fromLocalFile(path), view->width()));
    QTest::mouseMove(m_window, at(150, 200));
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, at(150, 200));
    KySignData *picture = onlyObject();
    QVERIFY(picture);
    QCOMPARE(picture->signType(), KySignType::ImageData);
    QCOMPARE(picture->picUrl(), QUrl::fromLocalFile(path));
    QVERIFY(qAbs(picture->rectInPDF().x() - 150) <= 1);
    QVERIFY(!view->property("insertPicUrl").isValid());
    QTRY_COMPARE(objectItems(QStringLiteral("KyPic")).size(), 1);
}

void TestQmlEdit::clickSelectsAndDeleteRemoves()
{
    QVERIFY(showDocument());
    chooseTool(KySignType::AnnotRect);
    drag(at(100, 100), at(200, 200));
    KySignData *rect = onlyObject();
    QVERIFY(rect && rect->isSelect());
    // A click on the paper drops the selection.
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, at(450, 250));
    QTRY_VERIFY(!rect->isSelect());
    // A click on the object selects it again.
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, at(150, 150));
    QTRY_VERIFY(rect->isSelect());
    // Dragging it moves it on the page.
    drag(at(150, 150), at(250, 200));
    QTRY_VERIFY2(near(rect->rectInPDF(), QRectF(200, 150, 100, 100)), qPrintable(QDebug::toString(rect->rectInPDF())));
    QTRY_VERIFY(!objectItems(QStringLiteral("KyAnnotRectView")).isEmpty());
    QTRY_VERIFY(objectItems(QStringLiteral("KyAnnotRectView")).first()->hasActiveFocus());
    QTest::keyClick(m_window, Qt::Key_Delete);
    QTRY_VERIFY(m_doc->getSignDataWithPage(0).isEmpty());
    QTRY_COMPARE(objectItems(QStringLiteral("KyAnnotRectView")).size(), 0);
}

void TestQmlEdit::toolPickerChoosesTools()
{
    QVERIFY(showDocument());
    m_doc->setFillColor(QString());
    QQuickItem *bar = child("annotBar");
    QVERIFY(bar && !bar->isVisible());
    m_doc->setReaderType(KySignType::Annoting);
    waitForToolBar();
    // The rectangle is in the shape list of the bar's shape button.
    const auto press = [this](QQuickItem *item) {
        QVERIFY(item);
        QTRY_VERIFY(item->isVisible() && item->width() > 0 && item->mapToScene(QPointF(0, 0)).x() > 0);
        QTest::qWait(20);
        QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier,
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    };
    const auto inWindow = [this](const char *name) {
        return QuickItems::find(m_window->contentItem(), QString::fromLatin1(name));
    };
    press(child("shapeTool"));
    press(inWindow("rectShape"));
    QCOMPARE(m_doc->readerType(), KySignType::AnnotRect);
    QCOMPARE(m_doc->fillColor(), QStringLiteral("#FFD100"));
    // A tool button pressed twice returns to reading.
    press(child("noteTool"));
    QCOMPARE(m_doc->readerType(), KySignType::Annoting);
    press(child("noteTool"));
    QCOMPARE(m_doc->readerType(), KySignType::Normal);
    QQuickItem *close = child("closeTools");
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier,
                      close->mapToScene(QPointF(close->width() / 2, close->height() / 2)).toPoint());
    QTRY_VERIFY(!bar->isVisible());
}

void TestQmlEdit::highlightFromDoubleClick()
{
    const QString path = m_dir.filePath(QStringLiteral("lines.pdf"));
    QVERIFY(RenderFixtures::makeThreeLines(path));
    QVERIFY(showTab(path, QSizeF(1200, 800)));
    QTRY_VERIFY(pageItem(0) && m_doc->hasPageText(0));
    m_doc->setFillColor(QStringLiteral("#FFD100"));
    chooseTool(KySignType::AnnotHighLight);

    // "world" on the first line.
    const QRectF box = m_doc->pageText(0).first().chars.at(8).box();
    QPoint word = at(box.center().x(), box.center().y());
    QTest::mouseDClick(m_window, Qt::LeftButton, Qt::NoModifier, word);
    KySignData *highlight = onlyObject();
    QVERIFY(highlight);
    QCOMPARE(highlight->signType(), KySignType::AnnotHighlightData);
    QCOMPARE(highlight->highlightRects().size(), 1);
    QTRY_COMPARE(objectItems(QStringLiteral("KyHighlightView")).size(), 1);
    // The new highlight's selection opened the annotation list beside the page, which moved the word.
    PageSettle::wait(pageItem(0));
    word = at(box.center().x(), box.center().y());
    // While reading, a click on it selects it.
    m_doc->selectSignData(nullptr);
    m_doc->setReaderType(KySignType::Normal);
    QVERIFY(!highlight->isSelect());
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, word);
    QTRY_VERIFY(highlight->isSelect());
    // With the tool, the same word again takes the highlight away.
    m_doc->setReaderType(KySignType::AnnotHighLight);
    QTest::mouseDClick(m_window, Qt::LeftButton, Qt::NoModifier, word);
    QTRY_VERIFY(m_doc->getSignDataWithPage(0).isEmpty());
}

void TestQmlEdit::replyThreadPublishesAndDeletes()
{
    QVERIFY(showDocument());
    chooseTool(KySignType::Annoting);
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, at(100, 100));
    KySignData *note = onlyObject();
    QVERIFY(note && note->isSelect());
    QQuickItem *thread = nullptr;
    QTRY_VERIFY((thread = child("replyThread")) && thread->isVisible());

    // The note's text is typed in the thread.
    QQuickItem *content = QuickItems::find(thread, QStringLiteral("annotContent"));
    QVERIFY(content);
    content->forceActiveFocus();
    for (QChar c : QStringLiteral("check"))
        QTest::keyClick(m_window, c.toLatin1());
    QTest::keyClick(m_window, Qt::Key_Return);
    QTRY_COMPARE(note->content(), QStringLiteral("check"));
    // Typing a Backspace there edits the text, not the note.
    QTest::keyClick(m_window, Qt::Key_Backspace);
    QCOMPARE(onlyObject(), note);

    const qlonglong key = note->tmpAnnotNum();
    QTRY_VERIFY((thread = child("replyThread")) && thread->isVisible());
    QQuickItem *field = QuickItems::find(thread, QStringLiteral("replyField"));
    field->forceActiveFocus();
    QTest::keyClick(m_window, 'o');
    QTest::keyClick(m_window, 'k');
    QQuickItem *publish = QuickItems::find(thread, QStringLiteral("publishReply"));
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier,
                      publish->mapToScene(QPointF(publish->width() / 2, publish->height() / 2)).toPoint());
    QTRY_COMPARE(m_doc->getRepliesSignDataWithAnnotNum(key, 1).size(), 1);
    auto *reply = qobject_cast<KySignData *>(m_doc->getRepliesSignDataWithAnnotNum(key, 1).first());
    QCOMPARE(reply->content(), QStringLiteral("ok"));

    // The thread shows the reply, whose delete link takes it away.
    QQuickItem *shown = nullptr;
    QTRY_VERIFY((thread = child("replyThread")) && (shown = QuickItems::find(thread, QStringLiteral("reply"))));
    QTest::qWait(50);
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier,
                      shown->mapToScene(QPointF(shown->width() - 12, 10)).toPoint());
    QTRY_VERIFY(m_doc->getRepliesSignDataWithAnnotNum(key, 1).isEmpty());
}

void TestQmlEdit::lineEndIsDragged()
{
    QVERIFY(showDocument());
    chooseTool(KySignType::AnnotArrowLine);
    drag(at(100, 100), at(200, 100));
    KySignData *arrow = onlyObject();
    QVERIFY(arrow && arrow->isSelect());
    QQuickItem *end = nullptr;
    QTRY_VERIFY((end = child("lineEndHandle")) && end->isVisible());
    QTest::qWait(50);
    drag(at(200, 100), at(250, 180));
    const QPointF start = arrow->rectInPDF().topLeft() + arrow->startP();
    const QPointF finish = arrow->rectInPDF().topLeft() + arrow->endP();
    QVERIFY2(near(QRectF(start, finish), QRectF(QPointF(100, 100), QPointF(250, 180))),
             qPrintable(QDebug::toString(QRectF(start, finish))));
    // The box holds both heads, as the arrow tool makes it.
    const QRectF expected = m_doc->calculateArrowBoundingRect(start, finish, arrow->thickness())
                                .adjusted(-arrow->thickness(), -arrow->thickness(), arrow->thickness(),
                                          arrow->thickness());
    QVERIFY(near(arrow->rectInPDF(), expected, 0.01));
}

void TestQmlEdit::highlightLinesAndTextSelection()
{
    QVERIFY(showDocument());
    // One item per highlighted line.
    KySignData *highlight = m_doc->createSignData();
    highlight->setSignType(KySignType::AnnotHighlightData);
    highlight->setPageNumber(0);
    highlight->setPageSize(m_doc->getPageSize(0));
    highlight->setHighlightRects({QRectF(60, 60, 200, 12), QRectF(60, 80, 200, 12), QRectF(60, 100, 120, 12)});
    m_doc->insertSignData(0, highlight);
    QTRY_COMPARE(objectItems(QStringLiteral("KyHighlightView")).size(), 3);

    // Selecting an edit object ends the text selection.
    m_doc->selectSignData(nullptr);
    QTRY_VERIFY(m_doc->hasPageText(0) && !m_doc->pageText(0).isEmpty());
    const QRectF box = m_doc->pageText(0).first().chars.first().box();
    QTest::mouseDClick(m_window, Qt::LeftButton, Qt::NoModifier, at(box.center().x(), box.center().y()));
    QTRY_VERIFY(!KyDocumentTestAccess::selectedChars(*m_doc, 0).isEmpty());
    m_doc->selectSignData(highlight);
    QTRY_COMPARE(KyDocumentTestAccess::selectedChars(*m_doc, 0), QString());
}

QUILLO_TEST_MAIN(TestQmlEdit)
#include "tst_qmledit.moc"
