/*
 * Works the reader's editing tools with real mouse and key events, mixed with direct calls on the
 * document, then checks both the document's data and the pixels of the grabbed window. One
 * ReaderScreen, opened in initTestCase(), supplies the window, reader and document to all tests,
 * which run in the order declared. What one test adds or selects is still there for the next
 * unless it is cleared, so several begin by dropping the selection or end by setting things back.
 * The usual path is to find an item by name, click it, wait for the effect, grab, and look at the
 * part of the image under the item's scene rectangle.
 */
#include "quillotest.h"

#include "kydocument.h"
#include "kysigndata.h"
#include "quickitems.h"
#include "readerscreen.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <memory>

// Draws the editing views on a real document and checks what each shows: the
// annotation bar with its colour pop-up, the annotation list with a filter
// applied, a text box being typed into beside the text options, and a picture
// placed on a page with its handles. With QUILLO_SCREENSHOT_DIR set, the
// images are kept there as PNGs.
// Types ASCII text key by key (QTest::keyClicks takes widgets only).
static void typeText(QWindow *window, const QString &text)
{
    // Keys go to the window and from there to the item with focus, so callers wait for the field's
    // focus or click it first. A character outside Latin-1 would become 0 here.
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

class ScreensAnnotViewsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void annotationBarOpen();
    void annotationListFiltered();
    void textBoxBeingEdited();
    void picturePlaced();
    void freeTextSettings();
    void noteWithItsText();

private:
    QQuickItem *find(const char *name) const
    {
        // Gives null when no item has the name, which the waits below rely on while a view is
        // still being made.
        return QuickItems::find(m_window->contentItem(), QString::fromUtf8(name));
    }
    void click(QQuickItem *item);
    // Whether the area of the image holds the colour (or one very near it).
    static bool holds(const QImage &image, const QRect &area, const QColor &colour);

    QTemporaryDir m_dir;
    // Owns the window, reader and document that the three plain pointers below refer to; they are
    // valid only until cleanupTestCase() resets it.
    std::unique_ptr<ReaderScreen> m_screen;
    QQuickWindow *m_window = nullptr;
    QQuickItem *m_reader = nullptr;
    KyDocument *m_doc = nullptr;
};

void ScreensAnnotViewsTest::initTestCase()
{
    m_screen = std::make_unique<ReaderScreen>();
    // The pointers are taken only after the open has succeeded; a failure here keeps the tests
    // from running.
    QVERIFY(m_screen->open());
    m_window = m_screen->window();
    m_reader = m_screen->reader();
    m_doc = m_screen->document();
}

void ScreensAnnotViewsTest::cleanupTestCase()
{
    m_screen.reset();
}

void ScreensAnnotViewsTest::click(QQuickItem *item)
{
    // A failed check returns from click() only: the failure is recorded, and the calling test
    // carries on with its next line.
    QVERIFY(item);
    // An item that was just made may not be laid out yet. With a width of 0 its centre would lie
    // on its edge, and the click could miss it.
    QTRY_VERIFY(item->isVisible() && item->width() > 0);
    QTest::qWait(50);
    const QPoint p = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    // The pointer is moved there first, so the item is hovered before the press, as with a real
    // mouse.
    QTest::mouseMove(m_window, p);
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, p);
}

bool ScreensAnnotViewsTest::holds(const QImage &image, const QRect &area, const QColor &colour)
{
    // Near enough: text is drawn with smoothed edges.
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c(image.pixel(x, y));
            // The three channel differences are added up. Against #1890FF (24, 144, 255), a pixel
            // of (30, 150, 250) differs by 6 + 6 + 5 = 17 and counts, while white differs by 231 +
            // 111 + 0 = 342 and does not. One such pixel is enough.
            if (qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green()) + qAbs(c.blue() - colour.blue()) <= 24)
                return true;
        }
    }
    return false;
}

void ScreensAnnotViewsTest::annotationBarOpen()
{
    QVERIFY(QMetaObject::invokeMethod(m_reader, "showAnnotBar"));
    click(find("shapeTool"));
    click(find("rectShape"));
    QCOMPARE(m_doc->readerType(), KySignType::AnnotRect);
    click(find("colorButton"));
    QQuickItem *menu = nullptr;
    // The slider belongs to the colour pop-up, so its being visible shows that the pop-up is open.
    QTRY_VERIFY((menu = find("alphaSlider")) && menu->isVisible());
    const QImage image = m_screen->grab(QStringLiteral("60-annot-bar-colours"));
    // The palette's blue swatch is drawn in the pop-up.
    QQuickItem *blue = find("swatch0000FF");
    QVERIFY(blue);
    // Three pixels are taken off each side so that the swatch's edge does not count: a 20 x 20
    // swatch leaves 14 x 14.
    const QRect swatch = blue->mapRectToScene(blue->boundingRect()).toRect().adjusted(3, 3, -3, -3);
    QVERIFY(holds(image, swatch, QColor("#0000FF")));
    // The pop-up and the rectangle tool are both put away, so the next test does not start with
    // them active.
    QTest::keyClick(m_window, Qt::Key_Escape);
    m_doc->setReaderType(KySignType::Normal);
}

void ScreensAnnotViewsTest::annotationListFiltered()
{
    const QSizeF page = m_screen->pageSize();
    const QStringList authors{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("张三"),
                              QStringLiteral("Alice")};
    const QStringList notes{QStringLiteral("请核对第三段的数字。"), QStringLiteral("这里需要签名"),
                            QStringLiteral("日期格式不对"), QStringLiteral("Looks good to me.")};
    m_doc->setFillColor(QStringLiteral("#FFD100"));
    for (int i = 0; i < authors.size(); ++i) {
        // Notes run down the page in steps of (90, 40), from (80, 140) to (350, 260), so that they
        // do not share a spot. Each call must report 1, and last() is then the new note, so its
        // author and text are set before the next is added.
        QCOMPARE(m_doc->addAnnotData(0, page, QPointF(80 + 90 * i, 140 + 40 * i)), 1);
        m_screen->last()->setAuthor(authors.at(i));
        m_screen->last()->setContent(notes.at(i));
    }
    // A rectangle as the fifth entry, so the list holds more than one kind of annotation.
    QCOMPARE(m_doc->addAnnotRectData(0, page, QPointF(120, 420), QPointF(320, 500), false), 1);
    m_screen->last()->setAuthor(QStringLiteral("李四"));
    m_doc->selectSignData(nullptr);
    click(find("annotBtn"));
    // Four notes and one rectangle make 5. By author that is two for 张三, two for 李四 and one for
    // Alice, so filtering by 张三 must leave 2.
    QTRY_COMPARE(find("annotCount")->property("text").toString(), QStringLiteral("共 5 个注释"));
    click(find("annotFilter"));
    click(find("authorFilter_张三"));
    QVERIFY(!m_screen->grab(QStringLiteral("61-annot-filter-popup")).isNull());
    // The count is compared only after this click, as choosing the author just marks it in the
    // pop-up.
    click(find("filterApply"));
    QTRY_COMPARE(find("annotCount")->property("text").toString(), QStringLiteral("共 2 个注释"));
    const QImage image = m_screen->grab(QStringLiteral("62-annot-list-filtered"));
    QQuickItem *list = find("annotListView");
    const QRect area = list->mapRectToScene(list->boundingRect()).toRect();
    // A blank panel would show only a colour or two; entries with text and icons bring more than
    // four.
    QVERIFY(ReaderScreen::colourCount(image, area) > 4);
    // Back to everything for the next states.
    m_doc->setAuthorFilters({});
    // Emitted by hand after the filters are cleared, to announce the change.
    m_doc->annotFilterChanged();
    // Page 0 is emptied, the rectangle included, so later tests find only what they add
    // themselves.
    for (QObject *object : m_doc->getSignDataWithPage(0))
        m_doc->removeSignData(qobject_cast<KySignData *>(object));
    click(find("annotBtn"));
}

void ScreensAnnotViewsTest::textBoxBeingEdited()
{
    const QSizeF view(m_screen->pageItem()->width(), m_screen->pageItem()->height());
    // Size and colour are set before the box is added, so that it starts with them; the last check
    // looks for this red.
    m_doc->setTextFontSize(16);
    m_doc->setTextColor(QStringLiteral("#C00000"));
    QVERIFY(QMetaObject::invokeMethod(m_reader, "showEditBar"));
    // The size passed is that of the page item on screen, where the notes above were added with
    // pageSize().
    QCOMPARE(m_doc->addTextData(0, view, QPointF(120, 560)), 1);
    KySignData *text = m_screen->last();
    QTRY_VERIFY(find("textOptionView") && find("textOptionView")->isVisible());
    QQuickItem *field = nullptr;
    // Typing before the field has active focus would send the keys elsewhere.
    QTRY_VERIFY((field = find("textField")) && field->hasActiveFocus());
    typeText(m_window, QStringLiteral("Approved by the board"));
    // Return must start a new line in the box and not end the editing, hence the "\n" expected
    // below and the multiline check.
    QTest::keyClick(m_window, Qt::Key_Return);
    typeText(m_window, QStringLiteral("2024-05-06"));
    QTRY_COMPARE(text->text(), QStringLiteral("Approved by the board\n2024-05-06"));
    QVERIFY(text->isMultiline());
    const QImage image = m_screen->grab(QStringLiteral("63-text-box-editing"));
    QQuickItem *panel = find("textOptionView");
    const QRect area = panel->mapRectToScene(panel->boundingRect()).toRect();
    QVERIFY(ReaderScreen::colourCount(image, area) > 4);
    // The typed text is drawn in its colour.
    QQuickItem *editor = field->parentItem();
    // The search covers the field's parent item, so that the whole editor is looked at.
    QVERIFY(holds(image, editor->mapRectToScene(editor->boundingRect()).toRect(), QColor("#C00000")));
}

void ScreensAnnotViewsTest::picturePlaced()
{
    m_doc->selectSignData(nullptr);
    const QString path = m_dir.filePath(QStringLiteral("签名 图片.png"));
    QImage stamp(360, 140, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it is cleared before only the stroke is drawn on it.
    stamp.fill(Qt::transparent);
    QPainter painter(&stamp);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor("#1F3A93"), 6, Qt::SolidLine, Qt::RoundCap));
    QPainterPath signature;
    signature.moveTo(20, 100);
    signature.cubicTo(60, 10, 90, 130, 130, 60);
    signature.cubicTo(160, 20, 190, 120, 230, 70);
    signature.cubicTo(260, 40, 300, 110, 340, 50);
    painter.drawPath(signature);
    // The painter must be finished with the image before it is saved.
    painter.end();
    QVERIFY(stamp.save(path));
    QObject *dialog = m_reader->findChild<QObject *>(QStringLiteral("pictureDialog"));
    QVERIFY(dialog);
    // The reader is put into the inserting state first; the dialog is then given the picture
    // directly, without a file being chosen by hand.
    m_doc->setReaderType(KySignType::InsertSign);
    QVariant held;
    QVERIFY(QMetaObject::invokeMethod(dialog, "hold", Q_RETURN_ARG(QVariant, held),
                                      Q_ARG(QVariant, QVariant(QUrl::fromLocalFile(path)))));
    QVERIFY(held.toBool());
    // The point is in page units: at a scale of 1.5, (330, 640) becomes (495, 960) inside the page
    // item, and mapToScene() then adds where the item lies in the window.
    const QPoint at = m_screen->pageItem()->mapToScene(QPointF(330, 640) * m_doc->renderScale()).toPoint();
    QTest::mouseMove(m_window, at);
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, at);
    KySignData *picture = m_screen->last();
    QCOMPARE(picture->signType(), KySignType::ImageData);
    // The handles belong to a selected picture, so it is selected before waiting for them.
    m_doc->selectSignData(picture);
    QTRY_VERIFY(find("KyPic") && find("KyPic")->property("m_showScalePoint").toBool());
    const QImage image = m_screen->grab(QStringLiteral("64-picture-placed"));
    QQuickItem *pic = find("KyPic");
    const QRect area = pic->mapRectToScene(pic->boundingRect()).toRect();
    // The brand-coloured frame of the selected picture.
    QVERIFY(holds(image, area.adjusted(-1, -1, 1, 1), QColor("#1890FF")));
}

void ScreensAnnotViewsTest::freeTextSettings()
{
    // The picture from the test before is let go, so its handles do not take the click.
    m_doc->selectSignData(nullptr);
    QVERIFY(QMetaObject::invokeMethod(m_reader, "showAnnotBar"));
    click(find("freeTextTool"));
    QCOMPARE(m_doc->readerType(), KySignType::AnnotFreeText);
    const QPoint at = m_screen->pageItem()->mapToScene(QPointF(330, 420) * m_doc->renderScale()).toPoint();
    QTest::mouseMove(m_window, at);
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, at);
    KySignData *freeText = m_screen->last();
    QCOMPARE(freeText->signType(), KySignType::AnnotFreeTextData);
    QQuickItem *field = nullptr;
    // The field is looked up inside KyFreeTextInput, because the plain text box has a "textField"
    // of its own. The order of the conditions keeps a null from being used while the input is
    // still being made.
    QTRY_VERIFY(find("KyFreeTextInput")
                && (field = QuickItems::find(find("KyFreeTextInput"), QStringLiteral("textField")))
                && field->hasActiveFocus());
    typeText(m_window, QStringLiteral("Free text note"));
    // Free text is kept in content(), where the text box above was read through text().
    QTRY_COMPARE(freeText->content(), QStringLiteral("Free text note"));
    QTRY_VERIFY(find("freeTextSize") && find("freeTextSize")->isVisible());
    const QImage image = m_screen->grab(QStringLiteral("65-free-text-settings"));
    QQuickItem *sizes = find("freeTextSize");
    QVERIFY(ReaderScreen::colourCount(image, sizes->mapRectToScene(sizes->boundingRect()).toRect()) > 2);
}

// The text of the tooltip on screen, empty when none is.
static QString shownTip(QQuickWindow *window)
{
    QList<QQuickItem *> items;
    QuickItems::collect(window->contentItem(), &items);
    for (QQuickItem *item : std::as_const(items)) {
        for (QObject *tip : item->children()) {
            // An item's attached ToolTip is a QObject child of it and not a visual item, so it is
            // recognised by class name among the children. The first one that is visible gives the
            // text.
            if (qstrcmp(tip->metaObject()->className(), "QQuickToolTipAttached") == 0 && tip->property("visible").toBool())
                return tip->property("text").toString();
        }
    }
    return QString();
}

// A note written in its thread and left by a click elsewhere, then opened
// again: the thread and the annotation list show its text.
void ScreensAnnotViewsTest::noteWithItsText()
{
    m_doc->selectSignData(nullptr);
    // Starts from an empty page, so that the note added below is the only annotation on it.
    for (QObject *object : m_doc->getSignDataWithPage(0))
        m_doc->removeSignData(qobject_cast<KySignData *>(object));
    m_doc->setReaderType(KySignType::Normal);
    // The button is pressed only when the list is not showing, since a press on an open list would
    // close it; the last check needs it open.
    if (!find("annotListView") || !find("annotListView")->isVisible())
        click(find("annotBtn"));
    m_doc->setFillColor(QStringLiteral("#FFD100"));
    m_doc->setReaderType(KySignType::Annoting);
    const QPoint at = m_screen->pageItem()->mapToScene(QPointF(380, 260) * m_doc->renderScale()).toPoint();
    QTest::mouseMove(m_window, at);
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, at);
    KySignData *note = m_screen->last();
    QVERIFY(note && note->signType() == KySignType::AnnotData);
    QQuickItem *content = nullptr;
    QTRY_VERIFY((content = find("annotContent")) && content->isVisible());
    click(content);
    typeText(m_window, QStringLiteral("Check the totals before signing."));
    // Far from the note at (380, 260), so this click lands on the page and leaves the thread.
    const QPoint away = m_screen->pageItem()->mapToScene(QPointF(120, 700) * m_doc->renderScale()).toPoint();
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, away);
    QTRY_VERIFY(!note->isSelect());
    // Compared without a retry: the text must already be in the note once it is no longer
    // selected.
    QCOMPARE(note->content(), QStringLiteral("Check the totals before signing."));
    // Under the pointer, the closed note tells its text in a tip.
    QTest::mouseMove(m_window, at + QPoint(4, 4));
    // Retried because a tip appears only after a delay; on failure the message gives the tip that
    // was there instead, if any.
    QTRY_VERIFY2(shownTip(m_window).contains(QStringLiteral("Check the totals before signing.")),
                 qPrintable(shownTip(m_window)));
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, at + QPoint(4, 4));
    QTRY_VERIFY(note->isSelect());
    QTRY_COMPARE(find("annotContent")->property("text").toString(), QStringLiteral("Check the totals before signing."));
    // The pointer rests on the note past the tip's delay: no tip says again
    // what the open thread beside it shows.
    QTest::qWait(800);
    // Checked once, after the wait. A retrying check would pass at the first moment without a tip,
    // before the delay had run out.
    QVERIFY2(shownTip(m_window).isEmpty(), qPrintable(shownTip(m_window)));
    const QImage image = m_screen->grab(QStringLiteral("66-note-with-its-text"));
    QQuickItem *list = find("annotListView");
    QVERIFY(ReaderScreen::colourCount(image, list->mapRectToScene(list->boundingRect()).toRect()) > 4);
}

QUILLO_TEST_MAIN(ScreensAnnotViewsTest)
#include "tst_qmlscreens_annotviews.moc"
