/*
 * Sends mouse and key events to a reader tab and checks what arrives in the document object, in
 * its page objects and in the QML items that show them. A test begins with showDocument() where it
 * needs a page, finds controls by object name through child(), and reads the object it has just
 * made with last(). Changes reach the items with a delay, so item state is mostly polled with the
 * QTRY macros, while document state is often compared at once. The environment and the test fonts
 * must be ready before the application object exists, which main() sees to.
 */
#include "quillotest.h"

#include "editfixtures.h"
#include "edittab.h"
#include "edittabtest.h"
#include "fontfixtures.h"
#include "kydocument.h"
#include "kyfilehelper.h"
#include "kyfontmanager.h"
#include "kymodal.h"
#include "kysigndata.h"
#include "logcapture.h"
#include "mainwindowharness.h"
#include "modalrecorder.h"
#include "pdfimageitem.h"
#include "quickitems.h"
#include "renderfixtures.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJSValue>
#include <QMimeData>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

// The editing views of a document tab driven as a user drives them: the
// annotation bar and its pop-ups, the edit bar, pictures placed and handled on
// a page, text boxes typed into and turned, the annotation list with its
// filter, and the text options with the font list.
// Types ASCII text key by key (QTest::keyClicks takes widgets only).
static void typeText(QWindow *window, const QString &text)
{
    // toLatin1() turns a character outside Latin-1 into 0, which is no usable key, so Chinese text
    // is set through properties in these tests and never typed.
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

// The window, the reader, the document and the tab helper come from the base class. Page arguments
// count from 0, so page 1 is the second page of two.pdf, and the helpers fall back to the first
// page when none is given.
class TestQmlAnnotViews : public EditTabTest
{
    Q_OBJECT

private slots:
    void noteToolGivesItsColours();
    void opacityGoesToTheToolsAlpha();
    void eraserTwiceReturnsToReading();
    void shapeListChoosesShapes();
    void fillChosenTwiceOnSelectedEllipse();
    void editBarTextToolToggles();
    void editBarAsksForTheEditPassword();
    void pictureWithAwkwardPathIsPlaced_data();
    void pictureWithAwkwardPathIsPlaced();
    void unusablePicturesAreRefused();
    void oversizedPictureFitsThePage();
    void pictureResizeKeepsRatioAndLimits();
    void textBoxTurnsQuarterTurn();
    void typingPastTheEdgeWrapsText();
    void authorFilterAndClear();
    void annotationListJumpsAndReplies();
    void annotationListSortsAndSearches();
    void boldUsesTheBoldFace();
    void angleIsStoredNegated();
    void freeTextIsTypedAndStyled();
    void clipboardTextIsNotLogged();

private:
    KyDocument *showDocument(const QString &name = QStringLiteral("two.pdf"));
    QQuickItem *child(const char *name) const;
    PdfImageItem *pageItem(int page) const { return m_tab->pageItem(page); }
    QPoint at(qreal x, qreal y, int page = 0) const { return m_tab->at(x, y, page); }
    QPoint centre(QQuickItem *item) const;
    void click(QQuickItem *item);
    void drag(const QPoint &from, const QPoint &to, int steps = 6) { m_tab->drag(from, to, Qt::NoModifier, steps); }
    KySignData *last(int page = 0) const;
    QList<QQuickItem *> objectItems(const QString &name) const { return m_tab->objectItems(name); }
    QString makePicture(const QString &fileName, const QSize &size);
    QString countText() const;
};

// Returns null when the PDF cannot be made, so callers wrap the call in QVERIFY and stop before
// they use m_doc or m_reader.
KyDocument *TestQmlAnnotViews::showDocument(const QString &name)
{
    const QString path = m_dir.filePath(name);
    // A file already in the folder is used as it is. That lets a test put its own document there
    // first and pass only its name, as editBarAsksForTheEditPassword() does.
    if (!QFile::exists(path) && !QuilloTest::makePdf(path, 2))
        return nullptr;
    return showTab(path, QSizeF(1300, 850));
}

QQuickItem *TestQmlAnnotViews::child(const char *name) const
{
    // Pop-ups live in the window's overlay, outside the reader.
    return QuickItems::find(m_window->contentItem(), QString::fromLatin1(name));
}

QPoint TestQmlAnnotViews::centre(QQuickItem *item) const
{
    // Mapping the middle point through the scene takes the item's scale and rotation into account,
    // so the result is right for a turned text box too. It is rounded to whole window pixels for
    // the mouse events.
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// A failed check in here returns from this helper only: the failure is recorded, but the calling
// test goes on with its next line.
void TestQmlAnnotViews::click(QQuickItem *item)
{
    QVERIFY(item);
    // Items in a pop-up may exist before they are shown or laid out. With a width of 0 the
    // computed centre would lie on the item's edge and the click could miss.
    QTRY_VERIFY(item->isVisible() && item->width() > 0);
    QTest::qWait(30);
    QTest::mouseMove(m_window, centre(item));
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre(item));
}

// The newest object of a page is taken to be the last in its list, so call this right after adding
// one. It gives null for a page without objects.
KySignData *TestQmlAnnotViews::last(int page) const
{
    const QObjectList objects = m_doc->getSignDataWithPage(page);
    return objects.isEmpty() ? nullptr : qobject_cast<KySignData *>(objects.last());
}

// Writes a plain one-colour PNG and returns its path, or an empty string when saving fails. The
// size is the caller's means of choosing the aspect ratio under test.
QString TestQmlAnnotViews::makePicture(const QString &fileName, const QSize &size)
{
    const QString path = m_dir.filePath(fileName);
    // The file name may contain folders, as in "my pictures/sign here.png", and QImage::save()
    // does not create them.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, QImage::Format_ARGB32);
    image.fill(QColor(20, 60, 160));
    return image.save(path, "PNG") ? path : QString();
}

QString TestQmlAnnotViews::countText() const
{
    QQuickItem *count = child("annotCount");
    // An empty string for a label that does not exist yet lets QTRY_COMPARE keep polling while the
    // list is being built.
    return count ? count->property("text").toString() : QString();
}

void TestQmlAnnotViews::noteToolGivesItsColours()
{
    QVERIFY(showDocument());
    // Both colours are emptied first, so the values compared after the click can only have come
    // from choosing the tool.
    m_doc->setFillColor(QString());
    m_doc->setBorderColor(QString());
    QQuickItem *bar = child("annotBar");
    QVERIFY(bar && !bar->isVisible());
    QVERIFY(QMetaObject::invokeMethod(m_reader, "showAnnotBar"));
    QTRY_VERIFY(bar->isVisible());
    click(child("noteTool"));
    QCOMPARE(m_doc->readerType(), KySignType::Annoting);
    QCOMPARE(m_doc->fillColor(), QStringLiteral("#FFD100"));
    QCOMPARE(m_doc->borderColor(), QStringLiteral("#FF0000"));
    // Opacity is how these tests tell a usable button from a greyed one: above 0.9 it is usable,
    // below 0.5 it is greyed.
    QVERIFY(child("colorButton")->opacity() > 0.9);
    // A note placed with the tool releases the button.
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, at(100, 100));
    QCOMPARE(m_doc->readerType(), KySignType::Normal);
    QCOMPARE(last()->signType(), KySignType::AnnotData);
    // The note must carry the tool's yellow although the tool has been released by the same click.
    QCOMPARE(last()->fillColor(), QStringLiteral("#FFD100"));
}

void TestQmlAnnotViews::opacityGoesToTheToolsAlpha()
{
    QVERIFY(showDocument());
    QVERIFY(QMetaObject::invokeMethod(m_reader, "showAnnotBar"));
    click(child("drawTool"));
    QCOMPARE(m_doc->readerType(), KySignType::AnnotDraw);
    // The general and the shape opacity are noted before the slider moves, to show at the end that
    // the drawing tool changed its own value and neither of these.
    const float alphaBefore = m_doc->alpha();
    const float shapeBefore = m_doc->annotShapeAlpha();
    click(child("colorButton"));
    QQuickItem *slider = nullptr;
    QTRY_VERIFY((slider = child("alphaSlider")) && slider->isVisible() && slider->width() > 0);
    // The pointer on the slider at 40 %.
    QQuickItem *handle = slider->property("handle").value<QQuickItem *>();
    QVERIFY(handle);
    // The handle's centre cannot reach the slider's ends: it travels between the paddings, less
    // half a handle on each side. With a width of 200, paddings of 6 and a handle of 20, left is
    // 16 and span is 168, so 40 % lies at 16 + 67.2 = 83.2.
    const qreal left = slider->property("leftPadding").toReal() + handle->width() / 2;
    const qreal span = slider->width() - slider->property("leftPadding").toReal()
                       - slider->property("rightPadding").toReal() - handle->width();
    const QPoint p = slider->mapToScene(QPointF(left + span * 0.4, slider->height() / 2)).toPoint();
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, p);
    // The click lands on a whole pixel, so the value may miss 0.4 slightly; the tolerance is just
    // over one hundredth.
    QTRY_VERIFY2(qAbs(m_doc->annotDrawAlpha() - 0.4f) < 0.011f, qPrintable(QString::number(m_doc->annotDrawAlpha())));
    QCOMPARE(m_doc->alpha(), alphaBefore);
    QCOMPARE(m_doc->annotShapeAlpha(), shapeBefore);
}

void TestQmlAnnotViews::eraserTwiceReturnsToReading()
{
    QVERIFY(showDocument());
    QVERIFY(QMetaObject::invokeMethod(m_reader, "showAnnotBar"));
    click(child("eraserTool"));
    QCOMPARE(m_doc->readerType(), KySignType::AnnotErase);
    // An eraser has no colour to choose, so the colour button must be greyed while it is active.
    QVERIFY(child("colorButton")->opacity() < 0.5);
    click(child("eraserTool"));
    QCOMPARE(m_doc->readerType(), KySignType::Normal);
}

void TestQmlAnnotViews::shapeListChoosesShapes()
{
    QVERIFY(showDocument());
    QVERIFY(QMetaObject::invokeMethod(m_reader, "showAnnotBar"));
    click(child("shapeTool"));
    click(child("circleShape"));
    QCOMPARE(m_doc->readerType(), KySignType::AnnotCircle);
    // A closed pop-up may either leave the item tree or stay in it hidden; both count as closed.
    QTRY_VERIFY(!child("circleShape") || !child("circleShape")->isVisible());
    // The shape tools take the line width.
    QVERIFY(child("thicknessButton")->opacity() > 0.9);
    // Nothing in this test sets a width, so 5 is what the document itself offers with the circle
    // tool.
    QCOMPARE(m_doc->thickness(), 5);
    // The list closed after the first choice and has to be opened again before the arrow can be
    // clicked.
    click(child("shapeTool"));
    click(child("arrowShape"));
    QCOMPARE(m_doc->readerType(), KySignType::AnnotArrowLine);
}

void TestQmlAnnotViews::fillChosenTwiceOnSelectedEllipse()
{
    QVERIFY(showDocument());
    QVERIFY(QMetaObject::invokeMethod(m_reader, "showAnnotBar"));
    m_doc->setReaderType(KySignType::AnnotCircle);
    // Dragging draws the ellipse and leaves it selected. The colour pop-up depends on that
    // selection: without it the swatch could not reach this object.
    drag(at(100, 100), at(220, 180));
    KySignData *ellipse = last();
    QVERIFY(ellipse && ellipse->isSelect());
    QCOMPARE(ellipse->signType(), KySignType::AnnotCircleData);
    click(child("colorButton"));
    click(child("fillTab"));
    click(child("swatch0000FF"));
    // One click has to change two places, the document's colour for coming shapes and the selected
    // ellipse.
    QCOMPARE(m_doc->shapeFillColor(), QStringLiteral("#0000FF"));
    QCOMPARE(ellipse->fillColor(), QStringLiteral("#0000FF"));
    // The same swatch works as a switch. The fill goes from none to "#0000FF" with the first click
    // and back to none with the second, again in both places.
    click(child("swatch0000FF"));
    QCOMPARE(m_doc->shapeFillColor(), QString());
    QCOMPARE(ellipse->fillColor(), QString());
}

void TestQmlAnnotViews::editBarTextToolToggles()
{
    QVERIFY(showDocument());
    QVERIFY(QMetaObject::invokeMethod(m_reader, "showEditBar"));
    QQuickItem *bar = child("editBar");
    QTRY_VERIFY(bar->isVisible());
    // The two bars share one place, so showing one must hide the other.
    QVERIFY(!child("annotBar")->isVisible());
    click(child("textTool"));
    QCOMPARE(m_doc->readerType(), KySignType::EditText);
    // A second click on the active tool puts it down, as with the eraser.
    click(child("textTool"));
    QCOMPARE(m_doc->readerType(), KySignType::Normal);
    click(child("cropTool"));
    QCOMPARE(m_doc->readerType(), KySignType::EditCrop);
    // The annotation bar takes the bar's place.
    QVERIFY(QMetaObject::invokeMethod(m_reader, "showAnnotBar"));
    QTRY_VERIFY(!bar->isVisible() && child("annotBar")->isVisible());
    QVERIFY(QMetaObject::invokeMethod(m_reader, "showEditBar"));
    click(child("closeEditBar"));
    QTRY_VERIFY(!bar->isVisible());
    // The crop tool was the last one chosen. Once the bar is closed no tool may remain active, or
    // the next click on the page would still edit.
    QCOMPARE(m_doc->readerType(), KySignType::Normal);
}

void TestQmlAnnotViews::editBarAsksForTheEditPassword()
{
    QString plain, editOnly;
    // Both documents are written into the test's folder, so showDocument() finds the second one by
    // its bare file name and does not generate a PDF over it.
    QVERIFY(EditFixtures::makeDocuments(m_dir.path(), 1, &plain, &editOnly));
    QVERIFY(showDocument(QFileInfo(editOnly).fileName()));
    int prompts = 0;
    // The answer must be prepared before the click, because the click itself brings up the prompt.
    // The counter is written through the pointer, so it has to outlive the prompt.
    EditFixtures::answerEditPassword(QStringLiteral("wrong"), false, &prompts);
    QVERIFY(QMetaObject::invokeMethod(m_reader, "showEditBar"));
    click(child("textTool"));
    // How often the user is asked after a wrong password is left open; what matters is that the
    // question came at all.
    QVERIFY(prompts >= 1);
    QCOMPARE(m_doc->readerType(), KySignType::Normal);
    // The button must not stay pressed after the refusal, or it would show a tool that the
    // document has not taken up.
    QCOMPARE(child("textTool")->property("pressed").toBool(), false);
}

void TestQmlAnnotViews::pictureWithAwkwardPathIsPlaced_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::newRow("spaces") << "my pictures/sign here.png";
    // In a URL a "#" begins the fragment. A path pasted into a URL unescaped would end at "a" and
    // the picture would not be found.
    QTest::newRow("hash") << "a#b/sign#1.png";
    // The name really contains "%20". Decoding the path once too often turns it into a space and
    // names a file that does not exist.
    QTest::newRow("percent") << "100%/sign%20x.png";
    QTest::newRow("chinese") << "签名/我的 签名.png";
}

void TestQmlAnnotViews::pictureWithAwkwardPathIsPlaced()
{
    QFETCH(QString, fileName);
    QVERIFY(showDocument());
    const QString path = makePicture(fileName, QSize(300, 100));
    QVERIFY(!path.isEmpty());
    QVERIFY(QMetaObject::invokeMethod(m_reader, "showEditBar"));
    m_doc->setReaderType(KySignType::EditImage);
    // The dialog is looked up through the object tree, as it need not be a visual item that
    // child() could find.
    QObject *dialog = m_reader->findChild<QObject *>(QStringLiteral("pictureDialog"));
    QVERIFY(dialog);
    // As the file dialog hands it over: a file URL.
    QVariant held;
    QVERIFY(QMetaObject::invokeMethod(dialog, "hold", Q_RETURN_ARG(QVariant, held),
                                      Q_ARG(QVariant, QVariant(QUrl::fromLocalFile(path)))));
    // The returned value tells whether the picture was accepted and now waits for a click on the
    // page.
    QVERIFY(held.toBool());
    QTest::mouseMove(m_window, at(150, 200));
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, at(150, 200));
    KySignData *picture = last();
    QVERIFY(picture);
    QCOMPARE(picture->signType(), KySignType::ImageData);
    // Getting exactly the original path back shows that no character was lost or decoded twice on
    // the way through the URL.
    QCOMPARE(picture->picUrl().toLocalFile(), path);
    // The object in the document is there at once, while its item on the page and the loaded image
    // follow later, hence the polling.
    QTRY_COMPARE(objectItems(QStringLiteral("KyPic")).size(), 1);
    QQuickItem *image = QuickItems::find(objectItems(QStringLiteral("KyPic")).first(), QStringLiteral("picImage"));
    QTRY_COMPARE(image->property("status").toInt(), 1); // Image.Ready

    // A signature image handed over as a plain path works the same.
    m_doc->setReaderType(KySignType::InsertSign);
    // Here the variant holds a string, not a URL, so the dialog has to turn the path into a URL
    // itself, with the same awkward characters in it.
    QVERIFY(QMetaObject::invokeMethod(dialog, "hold", Q_RETURN_ARG(QVariant, held), Q_ARG(QVariant, QVariant(path))));
    QVERIFY(held.toBool());
    QTest::mouseMove(m_window, at(300, 250));
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, at(300, 250));
    // The second picture is added beside the first and does not replace it.
    QCOMPARE(m_doc->getSignDataWithPage(0).size(), 2);
    QCOMPARE(last()->picUrl().toLocalFile(), path);
}

void TestQmlAnnotViews::unusablePicturesAreRefused()
{
    QVERIFY(showDocument());
    // Collects the texts of the message boxes, so that each refusal can be checked for exactly one
    // message.
    ModalRecorder boxes;
    QObject *dialog = m_reader->findChild<QObject *>(QStringLiteral("pictureDialog"));
    QVERIFY(dialog);
    const QString missing = m_dir.filePath(QStringLiteral("gone #1.png"));
    const QString fake = m_dir.filePath(QStringLiteral("fake.png"));
    QFile file(fake);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The name and the first eight bytes are those of a PNG, so a check of the extension or the
    // signature alone would let this file through.
    file.write("\x89PNG\r\n\x1a\n this is not a picture at all");
    file.close();
    // A picture cut short: its header is there, its data is not.
    const QString whole = makePicture(QStringLiteral("whole.png"), QSize(400, 300));
    const QString cut = m_dir.filePath(QStringLiteral("cut.png"));
    QFile source(whole);
    QVERIFY(source.open(QIODevice::ReadOnly));
    QFile target(cut);
    QVERIFY(target.open(QIODevice::WriteOnly));
    // The signature takes 8 bytes and the header chunk 25, together 33. The first 60 bytes
    // therefore still give the size 400 by 300, and only decoding the pixels shows that the file
    // is broken.
    target.write(source.read(60));
    target.close();

    // The three files fail at different depths: there is no file, there is a file without an
    // image, and there is an image that ends too early.
    const QStringList files{missing, fake, cut};
    for (const QString &path : files) {
        // Cleared for each file, so that the count of one below belongs to this file and not to an
        // earlier one.
        boxes.clear();
        m_doc->setReaderType(KySignType::EditImage);
        QVariant held;
        QVERIFY(QMetaObject::invokeMethod(dialog, "hold", Q_RETURN_ARG(QVariant, held),
                                          Q_ARG(QVariant, QVariant(QUrl::fromLocalFile(path)))));
        QVERIFY2(!held.toBool(), qPrintable(path));
        QCOMPARE(boxes.texts().size(), 1);
        QVERIFY(boxes.texts().first().contains(QStringLiteral("图片")));
        // After a refusal the tool is released and no picture is held, so a later click on the
        // page cannot place anything.
        QCOMPARE(m_doc->readerType(), KySignType::Normal);
        QVERIFY(!child("pageView")->property("insertPicUrl").isValid());
        // The document refuses it too, whoever asks.
        QCOMPARE(m_doc->addPicData(0, QUrl::fromLocalFile(path), QPointF(10, 10), QSizeF(600, 800)), -1);
    }
    // Neither the dialog nor the direct calls may have left a half-made object behind.
    QVERIFY(m_doc->getSignDataWithPage(0).isEmpty());
}

void TestQmlAnnotViews::oversizedPictureFitsThePage()
{
    QVERIFY(showDocument());
    const QSizeF page = m_doc->getPageSize(0);
    // Tall and narrow: a fifth of the width would be several pages high.
    const QString tall = makePicture(QStringLiteral("tall.png"), QSize(60, 4000));
    QVERIFY(!tall.isEmpty());
    // The page's own size is passed as the view size, so the position is in page units. The call
    // answers 1 for a placed picture and -1 for a refused one.
    QCOMPARE(m_doc->addPicData(0, QUrl::fromLocalFile(tall), QPointF(500, 700), page), 1);
    // On a page of 595 by 842, a fifth of the width is 119, and at this ratio the picture would be
    // about 7933 high. It has to be limited by the height instead.
    const QRectF rect = last()->rectInPDF();
    QVERIFY2(rect.height() <= page.height() + 0.01 && rect.bottom() <= page.height() + 0.01
                 && rect.right() <= page.width() + 0.01 && rect.x() >= 0 && rect.y() >= 0,
             qPrintable(QDebug::toString(rect)));
    // Both sides must shrink together: 60 / 4000 is 0.015, so a picture 842 high is about 12.6
    // wide.
    QVERIFY(qAbs(rect.width() / rect.height() - 60.0 / 4000.0) < 0.001);
    // A wide picture placed at the right edge is moved back onto the page.
    const QString wide = makePicture(QStringLiteral("wide.png"), QSize(400, 100));
    // The picture starts 5 units from the right edge, so nearly all of it would hang over the page
    // if it were not moved.
    QCOMPARE(m_doc->addPicData(0, QUrl::fromLocalFile(wide), QPointF(page.width() - 5, 10), page), 1);
    QVERIFY(last()->rectInPDF().right() <= page.width() + 0.01);
}

void TestQmlAnnotViews::pictureResizeKeepsRatioAndLimits()
{
    QVERIFY(showDocument());
    const QString path = makePicture(QStringLiteral("ratio.png"), QSize(300, 100));
    // The size of the page item in pixels at the current zoom, against which addPicData() reads
    // the position.
    const QSizeF view(pageItem(0)->width(), pageItem(0)->height());
    QCOMPARE(m_doc->addPicData(0, QUrl::fromLocalFile(path), QPointF(100, 100), view), 1);
    KySignData *picture = last();
    m_doc->selectSignData(picture);
    // The page's items are made again when its objects change: found anew each time.
    const auto shown = [this]() -> QQuickItem * {
        const QList<QQuickItem *> items = objectItems(QStringLiteral("KyPic"));
        // Null unless exactly one picture is there and it shows its handles. Polling this waits
        // out the moment in which the page's items are being replaced.
        return items.size() == 1 && items.first()->property("m_showScalePoint").toBool() ? items.first() : nullptr;
    };
    QTRY_VERIFY(shown());
    // The handle is a child of the picture's item and is replaced with it, so it is looked up
    // again at each use; a stored pointer could dangle after a drag.
    const auto handle = [&]() { return QuickItems::find(shown(), QStringLiteral("resizeHandle")); };
    QVERIFY(handle() && handle()->isVisible());
    const QSizeF before = picture->rectInPDF().size();
    const qreal width = shown()->width();
    QTest::qWait(50);
    // The sideways movement decides. A picture of 150 by 50 becomes 210 by 70: the height grows by
    // 20 to keep the ratio of 3, whatever the 5 pixels downward say.
    drag(centre(handle()), centre(handle()) + QPoint(60, 5));
    QTRY_VERIFY(shown() && qAbs(shown()->width() - (width + 60)) <= 1);
    QVERIFY(qAbs(shown()->width() / shown()->height() - 3.0) < 0.02);
    const QRectF stored = picture->rectInPDF();
    // The item's size alone could be a passing state of the view, so the rectangle kept in the
    // document is checked as well.
    QVERIFY(stored.width() > before.width());
    QVERIFY(qAbs(stored.width() / stored.height() - 3.0) < 0.02);
    // Shrinking stops short of 10 pixels either way.
    QTest::qWait(50);
    // Moving left by the full width would bring the picture to nothing, which forces the lower
    // limit to act.
    drag(centre(handle()), centre(handle()) - QPoint(int(shown()->width()), 0), 12);
    QTRY_VERIFY(shown());
    QVERIFY(shown()->width() >= 10 && shown()->height() >= 10);
    const QRectF small = picture->rectInPDF();
    // The height is the shorter side and meets the limit first: at 10 pixels high the picture is
    // 30 wide. The stored height is in page units, so it is multiplied by the scale; 9.5 leaves
    // room for rounding.
    QVERIFY(small.height() * m_doc->renderScale() >= 9.5);
    // Dragging past the page's right edge stops at the edge.
    QTest::qWait(50);
    // Pressing in the middle grabs the picture itself and keeps clear of the resize handle.
    const QPoint inside = shown()->mapToScene(QPointF(shown()->width() / 2, shown()->height() / 2)).toPoint();
    drag(inside, inside + QPoint(int(view.width()), 0), 10);
    // The movement is a whole page width, too far from any starting place, so the right side must
    // end on the edge to within one unit.
    QTRY_VERIFY(qAbs(picture->rectInPDF().right() - m_doc->getPageSize(0).width()) <= 1);
}

void TestQmlAnnotViews::textBoxTurnsQuarterTurn()
{
    QVERIFY(showDocument());
    const QSizeF view(pageItem(0)->width(), pageItem(0)->height());
    QCOMPARE(m_doc->addTextData(0, view, QPointF(200, 300)), 1);
    KySignData *text = last();
    text->setText(QStringLiteral("turn me"));
    // The box is given 300 by 100 pixels whatever the zoom, which keeps the handle at a known
    // distance from the centre for the circular drag.
    text->setRectInPDF(QRectF(text->rectInPDF().topLeft(), QSizeF(300, 100) / m_doc->renderScale()));
    m_doc->selectSignData(nullptr);
    // A new text box is already selected, so the selection is emptied first to make this call a
    // real change that the view reacts to.
    m_doc->selectSignData(text);
    QQuickItem *editor = nullptr;
    QTRY_VERIFY(!objectItems(QStringLiteral("KyTextInput")).isEmpty()
                && (editor = objectItems(QStringLiteral("KyTextInput")).first())->property("selected").toBool());
    QQuickItem *handle = QuickItems::find(editor, QStringLiteral("rotateHandle"));
    QTRY_VERIFY(handle && handle->isVisible());
    QTest::qWait(50);

    // Drags the rotation handle along a circle around the box's centre by the given angle,
    // positive for clockwise. Centre and handle are measured anew on each call, because the handle
    // has moved after an earlier turn.
    const auto turn = [&](double degrees) {
        const QPointF c = editor->mapToScene(QPointF(editor->width() / 2, editor->height() / 2));
        const QPointF start = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2));
        const double radius = std::hypot(start.x() - c.x(), start.y() - c.y());
        // The angle at which the handle stands now. The path is measured from here, so it does not
        // matter on which side of the box the handle sits.
        const double a0 = std::atan2(start.y() - c.y(), start.x() - c.x());
        QTest::mouseMove(m_window, start.toPoint());
        QTest::mousePress(m_window, Qt::LeftButton, Qt::NoModifier, start.toPoint());
        const QPointF pressed = start;
        QPoint p;
        for (int step = 1; step <= 12; ++step) {
            // For 90 degrees each of the 12 steps adds 7.5. Window coordinates grow downwards, so
            // a growing angle runs clockwise on the screen.
            const double a = a0 + degrees * M_PI / 180 * step / 12;
            p = QPointF(c.x() + radius * std::cos(a), c.y() + radius * std::sin(a)).toPoint();
            QTest::mouseMove(m_window, p);
        }
        Q_UNUSED(pressed);
        QTest::mouseRelease(m_window, Qt::LeftButton, Qt::NoModifier, p);
    };
    // A quarter turn clockwise.
    turn(90);
    // Angles are kept at zero or below: a clockwise turn of 90 degrees is stored as 90 - 360 =
    // -270, which is the same position.
    QTRY_COMPARE(text->degree(), -270);
    QCOMPARE(qRound(editor->rotation()), -270);
    // And back upright.
    turn(-90);
    // Turned back, the box must read 0 and not -360, although both look upright.
    QTRY_COMPARE(text->degree(), 0);
}

void TestQmlAnnotViews::typingPastTheEdgeWrapsText()
{
    QVERIFY(showDocument());
    const QSizeF view(pageItem(0)->width(), pageItem(0)->height());
    // The box starts 160 pixels from the right edge: enough for "ab" on one line, too little for
    // the sentence typed later.
    QCOMPARE(m_doc->addTextData(0, view, QPointF(view.width() - 160, 300)), 1);
    KySignData *text = last();
    QVERIFY(text->isSelect());
    QQuickItem *editor = nullptr;
    QTRY_VERIFY(!objectItems(QStringLiteral("KyTextInput")).isEmpty()
                && (editor = objectItems(QStringLiteral("KyTextInput")).first())->property("editing").toBool());
    // Key events go to the window and end up in the focused item, so typing before the field has
    // the focus would lose letters.
    QTRY_VERIFY(QuickItems::find(editor, QStringLiteral("textField"))->hasActiveFocus());
    typeText(m_window, QStringLiteral("ab"));
    QCOMPARE(text->text(), QStringLiteral("ab"));
    QVERIFY(!text->isMultiline());
    // This text has 54 characters, the number of backspaces sent further down. If one changes, the
    // other must change too, or "ab" will not be what remains.
    typeText(m_window, QStringLiteral(" and a line much longer than the room left on the page"));
    QTRY_VERIFY(text->isMultiline());
    // The item is measured in pixels and the stored rectangle in page units; each has its own
    // small allowance for rounding.
    QVERIFY2(editor->x() + editor->width() <= view.width() + 1, qPrintable(QString::number(editor->width())));
    QVERIFY(text->rectInPDF().right() <= m_doc->getPageSize(0).width() + 0.5);
    // Back to one short line: no wrapping.
    for (int i = 0; i < 54; ++i)
        QTest::keyClick(m_window, Qt::Key_Backspace);
    QCOMPARE(text->text(), QStringLiteral("ab"));
    // Wrapping follows the text in both directions: once the line fits again, the box returns to a
    // single line.
    QTRY_VERIFY(!text->isMultiline());
}

void TestQmlAnnotViews::authorFilterAndClear()
{
    QVERIFY(showDocument());
    const QSizeF view(pageItem(0)->width(), pageItem(0)->height());
    const QStringList authors{QStringLiteral("张三"), QStringLiteral("张三"), QStringLiteral("Li")};
    for (int i = 0; i < authors.size(); ++i) {
        // Two notes go on the first page and the third on the second, so the count covers the
        // whole document. The shifted positions keep the two on one page apart.
        QCOMPARE(m_doc->addAnnotData(i == 2 ? 1 : 0, view, QPointF(100 + 40 * i, 100)), 1);
        // The author is set on the object just added, which is why the same page has to be passed
        // to last().
        last(i == 2 ? 1 : 0)->setAuthor(authors.at(i));
    }
    m_doc->selectSignData(nullptr);
    click(child("annotBtn"));
    QTRY_VERIFY(child("annotListView") && child("annotListView")->isVisible());
    QTRY_COMPARE(countText(), QStringLiteral("共 3 个注释"));
    QTest::qWait(100);

    click(child("annotFilter"));
    click(child("authorFilter_Li"));
    // The apply button stays greyed until an author is chosen.
    QTRY_VERIFY(child("filterApply")->opacity() > 0.9);
    click(child("filterApply"));
    QTRY_COMPARE(countText(), QStringLiteral("共 1 个注释"));
    // The filter is kept in the document, so both the document and the list must show it.
    QCOMPARE(m_doc->authorFilters(), QVariantList{QStringLiteral("Li")});
    QList<QQuickItem *> rows;
    // The label could be right while the rows are wrong, so the author labels that are really
    // visible are counted and read. Hidden ones may belong to rows that are filtered out.
    QuickItems::collect(child("annotListView"), &rows);
    int listed = 0;
    for (QQuickItem *row : rows) {
        if (row->objectName() == QStringLiteral("annotAuthor") && row->isVisible()) {
            ++listed;
            QCOMPARE(row->property("text").toString(), QStringLiteral("Li"));
        }
    }
    QCOMPARE(listed, 1);

    click(child("annotFilter"));
    click(child("filterClear"));
    // Clearing takes effect at once, without a click on the apply button.
    QTRY_COMPARE(countText(), QStringLiteral("共 3 个注释"));
    QVERIFY(m_doc->authorFilters().isEmpty());
}

void TestQmlAnnotViews::annotationListJumpsAndReplies()
{
    QVERIFY(showDocument());
    const QSizeF view(pageItem(0)->width(), pageItem(0)->height());
    // The note is placed on the second page, so that choosing it in the list needs a change of
    // page.
    QCOMPARE(m_doc->addAnnotData(1, view, QPointF(100, 500)), 1);
    KySignData *note = last(1);
    note->setContent(QStringLiteral("第二页的附注"));
    m_doc->selectSignData(nullptr);
    click(child("annotBtn"));
    QTRY_COMPARE(countText(), QStringLiteral("共 1 个注释"));
    // The spy must exist before the click, or it would miss the signal.
    QSignalSpy jumps(m_doc, &KyDocument::annotListSelectSignData);
    click(child("annotAuthor"));
    QTRY_VERIFY(note->isSelect());
    // One click on a row may announce the jump only once; a second signal would scroll the view
    // twice.
    QCOMPARE(jumps.count(), 1);
    QTRY_VERIFY(child("pageView")->property("m_currentPage").toInt() == 1);

    QQuickItem *field = nullptr;
    QTRY_VERIFY((field = child("annotReplyField")) && field->isVisible());
    click(field);
    typeText(m_window, QStringLiteral("ok"));
    click(child("annotPublishReply"));
    // A reply is found through the number of the note it answers, together with that note's page.
    QTRY_COMPARE(m_doc->getRepliesSignDataWithAnnotNum(note->tmpAnnotNum(), 1).size(), 1);
    QTRY_VERIFY(child("annotReply") && child("annotReply")->isVisible());
}

void TestQmlAnnotViews::annotationListSortsAndSearches()
{
    QVERIFY(showDocument());
    const QSizeF view(pageItem(0)->width(), pageItem(0)->height());
    // (page, day and time, author, contents)
    const struct { int page; const char *time; const char *author; const char *content; } notes[] = {
        {0, "2024-05-02 10:00:00", "Ann", "first"},
        {1, "2024-05-01 09:00:00", "Bob", "Second Thought"},
        {1, "2024-05-02 11:00:00", "Ann", "third"},
    };
    for (const auto &note : notes) {
        QCOMPARE(m_doc->addAnnotData(note.page, view, QPointF(100, 100)), 1);
        last(note.page)->setEditTime(QString::fromLatin1(note.time));
        last(note.page)->setAuthor(QString::fromLatin1(note.author));
        last(note.page)->setContent(QString::fromLatin1(note.content));
    }
    m_doc->selectSignData(nullptr);
    click(child("annotBtn"));
    QQuickItem *list = nullptr;
    QTRY_VERIFY((list = child("annotListView")) && list->isVisible());
    // Describes the groups on show as "label/number of items", so one comparison covers names,
    // order and sizes. The arrays live in QML and are therefore read as script values.
    const auto groups = [&]() {
        QStringList labels;
        // While a search runs the list shows a second, filtered array, and reading the other one
        // would miss its effect.
        const QJSValue all = list->property(list->property("searching").toBool() ? "searchGroups" : "groups")
                                 .value<QJSValue>();
        for (int i = 0; i < all.property(QStringLiteral("length")).toInt(); ++i) {
            const QJSValue group = all.property(quint32(i));
            labels << group.property(QStringLiteral("label")).toString() + QLatin1Char('/')
                          + QString::number(group.property(QStringLiteral("items")).property(QStringLiteral("length")).toInt());
        }
        return labels;
    };
    QCOMPARE(groups(), (QStringList{QStringLiteral("第 1 页/1"), QStringLiteral("第 2 页/2")}));
    // By date: the days in the order their first item is met, page by page.
    list->setProperty("sortKind", 2);
    // The grouping is rebuilt by loadData(), so it is called after the sort kind has been set.
    QVERIFY(QMetaObject::invokeMethod(list, "loadData", Q_ARG(QVariant, true)));
    // The first page's note is from May 2, so that day leads although May 1 is earlier. It counts
    // two because the time of day is ignored and the third note shares the date.
    QCOMPARE(groups(), (QStringList{QStringLiteral("2024-05-02/2"), QStringLiteral("2024-05-01/1")}));
    list->setProperty("sortKind", 1);
    QVERIFY(QMetaObject::invokeMethod(list, "loadData", Q_ARG(QVariant, true)));
    // Ann has a note on each page, and both are gathered under her name.
    QCOMPARE(groups(), (QStringList{QStringLiteral("Ann/2"), QStringLiteral("Bob/1")}));
    // A search ignores case and looks at authors and contents.
    click(child("annotSearch"));
    QQuickItem *field = child("annotSearchField");
    QTRY_VERIFY(field->isVisible());
    QCOMPARE(field->property("placeholderText").toString(), QStringLiteral("搜索注释..."));
    // The box shows with the input focused: the keys go into it.
    QTRY_VERIFY(QuickItems::find(field, QStringLiteral("searchBarField"))->hasActiveFocus());
    for (const QChar c : QStringLiteral("THOUGHT"))
        QTest::keyClick(m_window, c.toLatin1());
    QCOMPARE(field->property("text").toString(), QStringLiteral("THOUGHT"));
    // "THOUGHT" occurs only in the contents of Bob's note. The groups keep the author order chosen
    // before the search.
    QCOMPARE(groups(), (QStringList{QStringLiteral("Bob/1")}));
    field->setProperty("text", QStringLiteral("ann"));
    // "ann" occurs in no contents, so these two hits come from the author names.
    QCOMPARE(groups(), (QStringList{QStringLiteral("Ann/2")}));
    // Its close button ends the search; shown again, it starts empty.
    click(QuickItems::find(field, QStringLiteral("searchBarClose")));
    QTRY_VERIFY(!list->property("searching").toBool());
    QVERIFY(!field->isVisible());
    click(child("annotSearch"));
    QTRY_VERIFY(field->isVisible());
    QCOMPARE(field->property("text").toString(), QString());
}

void TestQmlAnnotViews::boldUsesTheBoldFace()
{
    QVERIFY(showDocument());
    // The families come from the test fonts that main() has installed, so the file names below do
    // not depend on the machine.
    KyFontManager::instance()->loadSystemFonts();
    QVERIFY(KyFontManager::instance()->systemFonts().contains(QStringLiteral("Arial")));
    const QSizeF view(pageItem(0)->width(), pageItem(0)->height());
    QCOMPARE(m_doc->addTextData(0, view, QPointF(200, 300)), 1);
    KySignData *text = last();
    QQuickItem *panel = nullptr;
    QTRY_VERIFY((panel = child("textOptionView")) && panel->isVisible());
    // The panel must be tied to this box, or the font chosen next would go elsewhere.
    QCOMPARE(panel->property("m_signData").value<QObject *>(), text);
    QQuickItem *family = child("fontFamilyBox");
    QVERIFY(QMetaObject::invokeMethod(family, "setCurrentText", Q_ARG(QVariant, QStringLiteral("Arial"))));
    QCOMPARE(text->fontName(), QStringLiteral("Arial"));
    const QString dir = QuilloTest::testFontsDir();
    QCOMPARE(QFileInfo(text->customFontPath()).fileName(), QStringLiteral("arial.ttf"));
    QVERIFY(child("boldButton")->isEnabled());
    click(child("boldButton"));
    QVERIFY(text->bold());
    // Canonical paths are compared, so a symbolic link in one of the two ways to the folder makes
    // no difference.
    QCOMPARE(QFileInfo(text->customFontPath()).canonicalFilePath(),
             QFileInfo(QDir(dir).filePath(QStringLiteral("arialbd.ttf"))).canonicalFilePath());
    click(child("italicButton"));
    // Bold is still on, so italic has to lead to the bold italic face and not to the plain italic
    // one.
    QCOMPARE(QFileInfo(text->customFontPath()).fileName(), QStringLiteral("arialbi.ttf"));
    // A family of one style: neither bold nor italic.
    QVERIFY(QMetaObject::invokeMethod(family, "setCurrentText", Q_ARG(QVariant, QStringLiteral("Times New Roman"))));
    // A family without those faces has to disable both buttons, as there would be no font file
    // behind them.
    QTRY_VERIFY(!child("boldButton")->isEnabled() && !child("italicButton")->isEnabled());
    // An image selected: the panel works on the document's defaults.
    const QString picture = makePicture(QStringLiteral("p.png"), QSize(40, 40));
    QCOMPARE(m_doc->addPicData(0, QUrl::fromLocalFile(picture), QPointF(10, 10), view), 1);
    KySignData *image = last();
    // The box is used again after the selection has left it, so it is given some text first.
    text->setText(QStringLiteral("kept"));
    m_doc->selectSignData(nullptr);
    m_doc->selectSignData(text);
    QTRY_COMPARE(panel->property("m_signData").value<QObject *>(), text);
    m_doc->selectSignData(image);
    // An image has no text settings, so the panel must let go of the text box; otherwise a change
    // would still alter that box unseen.
    QTRY_VERIFY(panel->property("m_signData").value<QObject *>() == nullptr);
}

void TestQmlAnnotViews::angleIsStoredNegated()
{
    QVERIFY(showDocument());
    const QSizeF view(pageItem(0)->width(), pageItem(0)->height());
    QCOMPARE(m_doc->addTextData(0, view, QPointF(200, 300)), 1);
    KySignData *text = last();
    QQuickItem *angle = nullptr;
    QTRY_VERIFY((angle = child("angleBox")) && angle->isVisible());
    angle->setProperty("value", 30);
    // The control and the stored value have opposite signs: 30 in the box is kept as -30.
    QCOMPARE(text->degree(), -30);
    // The size list gains a size it lacks.
    text->setText(QStringLiteral("angle"));
    text->setFontSizeInPDF(13);
    m_doc->selectSignData(nullptr);
    // Selecting the box anew makes the panel read the size and the angle back from the object.
    m_doc->selectSignData(text);
    QQuickItem *sizes = child("fontSizeBox");
    QTRY_COMPARE(sizes->property("currentText").toString(), QStringLiteral("13"));
    // The count includes the 13 that was added, so a size inserted twice would show here.
    QCOMPARE(sizes->property("count").toInt(), 17);
    // The way back changes the sign again, from -30 to 30.
    QCOMPARE(angle->property("value").toInt(), 30);
}

void TestQmlAnnotViews::freeTextIsTypedAndStyled()
{
    QVERIFY(showDocument());
    QVERIFY(QMetaObject::invokeMethod(m_reader, "showAnnotBar"));
    click(child("freeTextTool"));
    QCOMPARE(m_doc->readerType(), KySignType::AnnotFreeText);
    // A click is enough to place a free text; no frame has to be drawn.
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, at(150, 200));
    KySignData *freeText = last();
    QVERIFY(freeText && freeText->signType() == KySignType::AnnotFreeTextData);
    QQuickItem *editor = nullptr;
    QTRY_VERIFY(!objectItems(QStringLiteral("KyFreeTextInput")).isEmpty()
                && (editor = objectItems(QStringLiteral("KyFreeTextInput")).first())->property("editing").toBool());
    QTRY_VERIFY(QuickItems::find(editor, QStringLiteral("textField"))->hasActiveFocus());
    typeText(m_window, QStringLiteral("note"));
    // Typed words are kept as the content of this kind of object, whereas a text box of the edit
    // bar keeps them in text().
    QCOMPARE(freeText->content(), QStringLiteral("note"));
    // A free text never turns.
    QVERIFY(!QuickItems::find(editor, QStringLiteral("rotateHandle"))->isVisible());
    // Its settings: the size list writes the size.
    QQuickItem *sizes = nullptr;
    QTRY_VERIFY((sizes = child("freeTextSize")) && sizes->isVisible());
    // With the free text selected, the bar's colour button is greyed and the text has settings of
    // its own.
    QVERIFY(child("colorButton")->opacity() < 0.5);
    QVERIFY(QMetaObject::invokeMethod(sizes, "setCurrentText", Q_ARG(QVariant, QStringLiteral("24"))));
    // The entry is chosen as a string and has to arrive in the object as a number.
    QCOMPARE(freeText->fontSizeInPDF(), 24.0f);
}

void TestQmlAnnotViews::clipboardTextIsNotLogged()
{
    const QString secret = QStringLiteral("account 1234-5678 pin 9911");
    QGuiApplication::clipboard()->setText(secret);
    LogCapture::install();
    // Debug output is switched on, because a line dropped by the filter would let this test pass
    // without proving anything.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    const QVariantList items = KyFileHelper::instance()->getClipboardItems();
    QLoggingCategory::setFilterRules(QString());
    // The captured text is taken before the capture is removed.
    const QString logged = LogCapture::text();
    LogCapture::uninstall();
    QCOMPARE(items.size(), 1);
    QVERIFY(!logged.contains(QStringLiteral("1234-5678")));
    // The text is 26 characters long, and that number has to appear in the log. It shows that the
    // call did log something, so the missing digits are not just the result of silence.
    QVERIFY(logged.contains(QString::number(secret.size())));
}

// Written out in place of the usual test macro because the fonts must be installed between
// preparing the environment and creating the application. If they cannot be made, the program ends
// with 1 and runs no test.
int main(int argc, char *argv[])
{
    QuilloTest::prepareEnvironment();
    const QString fontError = QuilloTest::installTestFonts();
    if (!fontError.isEmpty()) {
        std::fprintf(stderr, "cannot make the test fonts: %s\n", qPrintable(fontError));
        return 1;
    }
    QApplication app(argc, argv);
    QuilloTest::setIdentity();
    QuilloTest::setUnattended();
    // Declared after the application object and so destroyed before it, while the application is
    // still there for whatever the test object holds.
    TestQmlAnnotViews tc;
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_qmlannotviews.moc"
