#include "quillotest.h"

#include "kydocument.h"
#include "kysigndata.h"
#include "mainwindowfixture.h"
#include "outsidetools.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>

// Text put close to an edge of the page in the main window: the 文本 tool of
// the edit bar and the 文本框 tool of the annotation bar, clicked a few points
// from the page's foot or its right edge, on a plain page, a page turned by
// /Rotate 90 and a page whose CropBox is smaller than its MediaBox. Two lines
// are typed, the box is dragged past the edge and the file is saved with
// Ctrl+S: the box stays on the page by the spot clicked, pdftotext finds every
// word on the page as shown inside the box the window showed, a free text's
// /Rect lies inside the page's box, and qpdf finds the file sound.
class TestQmlTextBoxEdges : public MainWindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void textNearAnEdgeIsSavedOnThePage_data();
    void textNearAnEdgeIsSavedOnThePage();

private:
    QTemporaryDir m_dir;
};

namespace {

struct Word
{
    QString text;
    QRectF box;
};

// The words of page 1 with their boxes in points from the top left of the
// page as a reader shows it (its crop box, turned).
QList<Word> wordsOnPage(const QString &path)
{
    QByteArray out;
    if (QuilloTest::run(QStringLiteral("pdftotext"),
                        { QStringLiteral("-bbox"), QStringLiteral("-cropbox"), QStringLiteral("-f"),
                          QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), path,
                          QStringLiteral("-") },
                        &out)
        != 0)
        return {};
    static const QRegularExpression word(QStringLiteral(
        R"re(<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">([^<]*)</word>)re"));
    QList<Word> words;
    for (auto match = word.globalMatch(QString::fromUtf8(out)); match.hasNext();) {
        const auto m = match.next();
        words.append({ m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                             QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())) });
    }
    return words;
}

// The /Rect of the page's free text annotations and the page's visible box
// (its CropBox within its MediaBox), in PDF user space, as pikepdf reads them:
// "x0 y0 x1 y1" per line, the page's box first.
QStringList freeTextRects(const QString &path)
{
    static const QString script = QStringLiteral(
        "import sys, pikepdf\n"
        "pdf = pikepdf.open(sys.argv[1])\n"
        "page = pdf.pages[0]\n"
        "media = [float(v) for v in page.obj.MediaBox]\n"
        "crop = [float(v) for v in page.obj.get('/CropBox', page.obj.MediaBox)]\n"
        "box = [max(media[0], crop[0]), max(media[1], crop[1]), min(media[2], crop[2]), min(media[3], crop[3])]\n"
        "print(' '.join('%.2f' % v for v in box))\n"
        "for annot in page.obj.get('/Annots', []):\n"
        "    if annot.get('/Subtype') == '/FreeText':\n"
        "        r = [float(v) for v in annot.Rect]\n"
        "        print(' '.join('%.2f' % v for v in (min(r[0], r[2]), min(r[1], r[3]), max(r[0], r[2]), "
        "max(r[1], r[3]))))\n");
    QByteArray out;
    if (QuilloTest::run(QStringLiteral("/usr/bin/python3"), { QStringLiteral("-c"), script, path }, &out) != 0)
        return {};
    return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString describe(const QRectF &r)
{
    return QStringLiteral("(%1, %2)-(%3, %4)")
        .arg(r.left(), 0, 'f', 1)
        .arg(r.top(), 0, 'f', 1)
        .arg(r.right(), 0, 'f', 1)
        .arg(r.bottom(), 0, 'f', 1);
}

} // namespace

void TestQmlTextBoxEdges::initTestCase()
{
    QVERIFY(m_dir.isValid());
    startMainWindow(QSize(1400, 900));
}

void TestQmlTextBoxEdges::cleanup()
{
    closeTabs();
}

void TestQmlTextBoxEdges::cleanupTestCase()
{
    stopMainWindow();
}

void TestQmlTextBoxEdges::textNearAnEdgeIsSavedOnThePage_data()
{
    QTest::addColumn<bool>("freeText");
    // What the page is made of: a plain A4 page, the same turned, or cropped.
    QTest::addColumn<QString>("page");
    // The page as the window shows it, in points.
    QTest::addColumn<QSizeF>("shown");
    // The spot clicked, in points of the shown page.
    QTest::addColumn<QPointF>("spot");

    const QSizeF a4(595, 842);
    const QSizeF turned(842, 595);
    const QSizeF cropped(350, 500);
    const auto foot = [](const QSizeF &s) { return QPointF(0.4 * s.width(), s.height() - 4); };
    const auto right = [](const QSizeF &s) { return QPointF(s.width() - 6, 0.5 * s.height()); };
    for (const bool freeText : { false, true }) {
        const char *kind = freeText ? "free text" : "text box";
        QTest::addRow("%s, foot", kind) << freeText << "plain" << a4 << foot(a4);
        QTest::addRow("%s, right edge", kind) << freeText << "plain" << a4 << right(a4);
        QTest::addRow("%s, turned page, foot", kind) << freeText << "rotated" << turned << foot(turned);
        QTest::addRow("%s, turned page, right edge", kind) << freeText << "rotated" << turned << right(turned);
        QTest::addRow("%s, cropped page, foot", kind) << freeText << "cropped" << cropped << foot(cropped);
        QTest::addRow("%s, cropped page, right edge", kind) << freeText << "cropped" << cropped << right(cropped);
    }
}

void TestQmlTextBoxEdges::textNearAnEdgeIsSavedOnThePage()
{
    QFETCH(bool, freeText);
    QFETCH(QString, page);
    QFETCH(QSizeF, shown);
    QFETCH(QPointF, spot);

    const QString name = QString::fromLatin1(QTest::currentDataTag())
                             .replace(QRegularExpression(QStringLiteral("[^a-z]+")), QStringLiteral("-"));
    const QString path = m_dir.filePath(name + QStringLiteral(".pdf"));
    QVERIFY(QuilloTest::makePdf(path));
    if (page != QLatin1String("plain")) {
        const QString change = page == QLatin1String("rotated") ? QStringLiteral("page.Rotate = 90")
                                                                : QStringLiteral("page.CropBox = [50, 100, 400, 600]");
        const QString script = QStringLiteral("import sys, pikepdf\n"
                                              "pdf = pikepdf.open(sys.argv[1], allow_overwriting_input=True)\n"
                                              "page = pdf.pages[0].obj\n%1\npdf.save(sys.argv[1])\n")
                                   .arg(change);
        QCOMPARE(QuilloTest::run(QStringLiteral("/usr/bin/python3"), { QStringLiteral("-c"), script, path }), 0);
    }
    QVERIFY(open(path));
    QCOMPARE(m_doc->getPageSize(0), shown);

    click(find(freeText ? "annotBtn" : "editBtn"));
    const char *toolName = freeText ? "freeTextTool" : "textTool";
    QTRY_VERIFY(find(toolName));
    click(find(toolName));
    QTRY_COMPARE(m_doc->readerType(), freeText ? KySignType::AnnotFreeText : KySignType::EditText);

    // The tool's panel opens beside the page, which fits the narrower view:
    // the spot is clicked once the page holds still.
    const auto settle = [&] {
        QPoint before = at(spot.x(), spot.y());
        for (int i = 0; i < 40; ++i) {
            QTest::qWait(150);
            const QPoint now = at(spot.x(), spot.y());
            if (now == before)
                return;
            before = now;
        }
    };
    settle();
    // The whole page in the view (Ctrl+0), so that its edges can be clicked.
    QTest::keyClick(m_window, Qt::Key_0, Qt::ControlModifier);
    settle();
    QQuickItem *view = find("pageView");
    QVERIFY(view);
    const QRectF visible = view->mapRectToScene(QRectF(0, 0, view->width(), view->height())).adjusted(2, 2, -16, -2);
    const QPoint clicked = at(spot.x(), spot.y());
    QVERIFY2(visible.contains(clicked), qPrintable(QStringLiteral("the spot is at (%1, %2), outside the view %3")
                                                      .arg(clicked.x())
                                                      .arg(clicked.y())
                                                      .arg(describe(visible))));
    clickAt(clicked);
    KySignData *box = nullptr;
    QTRY_VERIFY(!m_doc->getSignDataWithPage(0).isEmpty()
                && (box = qobject_cast<KySignData *>(m_doc->getSignDataWithPage(0).constLast())));
    QCOMPARE(box->signType(), freeText ? KySignType::AnnotFreeTextData : KySignType::TextData);
    QTest::qWait(200);

    type(QStringLiteral("Approved by QA"));
    QTest::keyClick(m_window, Qt::Key_Return);
    type(QStringLiteral("Leipzig"));
    const QString typed = QStringLiteral("Approved by QA\nLeipzig");
    QTRY_COMPARE(freeText ? box->content() : box->text(), typed);
    QTest::qWait(100);
    shoot(QStringLiteral("text-near-edge-") + name);

    // The box the window shows lies on the page, by the spot clicked: a box
    // that would pass the edge starts far enough from it to fit.
    const QRectF typedAt = box->rectInPDF();
    const QRectF onPage(QPointF(0, 0), shown);
    const QRectF onPageRounded = onPage.adjusted(-0.5, -0.5, 0.5, 0.5);
    QVERIFY2(onPageRounded.contains(typedAt),
             qPrintable(QStringLiteral("the box %1 passes the page's edge %2")
                            .arg(describe(typedAt), describe(onPage))));
    QVERIFY2(typedAt.adjusted(-20, -20, 20, 20).contains(spot),
             qPrintable(QStringLiteral("the box %1 moved away from the spot (%2, %3)")
                            .arg(describe(typedAt))
                            .arg(spot.x())
                            .arg(spot.y())));

    // Typing ends (Escape) and the box is dragged towards the edge and past
    // it: it stops at the edge.
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTest::qWait(100);
    const QPoint from = at(typedAt.center().x(), typedAt.center().y());
    const QPoint past = spot.y() > shown.height() / 2 ? QPoint(0, 150) : QPoint(150, 0);
    QTest::mouseMove(m_window, from);
    QTest::mousePress(m_window, Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(m_window, from + past * step / 10);
    QTest::mouseRelease(m_window, Qt::LeftButton, Qt::NoModifier, from + past);
    QTest::qWait(100);
    const QRectF placed = box->rectInPDF();
    QVERIFY2(onPageRounded.contains(placed),
             qPrintable(QStringLiteral("the dragged box %1 passes the page's edge %2")
                            .arg(describe(placed), describe(onPage))));
    QVERIFY2(placed.right() > shown.width() - 1 || placed.bottom() > shown.height() - 1,
             qPrintable(QStringLiteral("the box dragged to the edge lies at %1").arg(describe(placed))));

    QTest::keyClick(m_window, Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(!m_doc->haveSignData());
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(path, &report), qPrintable(report));

    // Every word typed is on the page as a reader shows it, where the box was.
    const QList<Word> words = wordsOnPage(path);
    QString found;
    for (const Word &word : words)
        found += QStringLiteral(" %1 %2").arg(word.text, describe(word.box));
    for (const QString &expected : { QStringLiteral("Approved"), QStringLiteral("by"), QStringLiteral("QA"),
                                     QStringLiteral("Leipzig") }) {
        const auto it = std::find_if(words.cbegin(), words.cend(), [&](const Word &w) { return w.text == expected; });
        QVERIFY2(it != words.cend(), qPrintable(QStringLiteral("%1 is not on the page:%2").arg(expected, found)));
        QVERIFY2(onPageRounded.contains(it->box),
                 qPrintable(QStringLiteral("%1 at %2 passes the page's edge").arg(expected, describe(it->box))));
        QVERIFY2(placed.adjusted(-4, -4, 4, 4).contains(it->box),
                 qPrintable(QStringLiteral("%1 at %2 lies outside the box %3 the window showed")
                                .arg(expected, describe(it->box), describe(placed))));
    }

    if (freeText) {
        // The annotation's rectangle lies inside the page's visible box.
        const QStringList rects = freeTextRects(path);
        QCOMPARE(rects.size(), 2);
        const QStringList pageBox = rects[0].split(QLatin1Char(' '));
        const QStringList annot = rects[1].split(QLatin1Char(' '));
        QCOMPARE(pageBox.size(), 4);
        QCOMPARE(annot.size(), 4);
        for (int i = 0; i < 4; ++i) {
            const double inside = i < 2 ? annot[i].toDouble() - pageBox[i].toDouble()
                                        : pageBox[i].toDouble() - annot[i].toDouble();
            QVERIFY2(inside > -0.5,
                     qPrintable(QStringLiteral("/Rect [%1] passes the page's box [%2]").arg(rects[1], rects[0])));
        }
    }
}

QUILLO_TEST_MAIN(TestQmlTextBoxEdges)
#include "tst_qmltextboxedges.moc"
