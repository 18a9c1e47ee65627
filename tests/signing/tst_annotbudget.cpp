#include "quillotest.h"

#include "kydocument.h"
#include "kysigndata.h"
#include "ky_annot_load.h"
#include "ky_context.h"
#include "manynotes.h"
#include "notefixtures.h"
#include "pdfcheck.h"

#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

// A page that carries more annotations than the window makes items of: none of
// them becomes an edit object, the page's image shows them as the engine draws
// them, and a save keeps every one of them. Pages within the budget load each
// annotation once, and announce the page once.
class TestAnnotBudget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void pagesOverTheBudgetLoadNoItems();
    void drawnPagesShowTheirAnnotationsInTheImage_data();
    void drawnPagesShowTheirAnnotationsInTheImage();
    void saveKeepsEveryAnnotation_data();
    void saveKeepsEveryAnnotation();
    void reloadAfterSaveKeepsTheBudget();

private:
    // A copy of the fixture to save into.
    QString freshCopy(const QString &name);

    QTemporaryDir m_dir;
    QString m_fixture;
};

namespace {
constexpr int kMost = KY_ANNOT_EDITABLE_MOST;

// Page 1 carries 2,000 notes; page 2 the most the window edits; page 3 one
// more; page 4 the most plus links, which do not count; page 5 squares over
// the budget; page 6 nothing.
const QList<ManyNotes::Page> kPages = {
    { 2000, 0, false }, { kMost, 0, false }, { kMost + 1, 0, false },
    { kMost, 600, false }, { kMost + 1, 0, true }, { 0, 0, false },
};

int liveItems(KyDocument &doc) { return int(doc.findChildren<KySignData *>().size()); }

// Pixels of the notes' yellow (or the squares' blue) in the image.
int notePixels(const QImage &image)
{
    int found = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const bool yellow = c.red() > 200 && c.green() > 150 && c.blue() < 90;
            const bool blue = c.blue() > 200 && c.red() < 190 && c.green() > 170 && c.green() < 230;
            if (yellow || blue)
                ++found;
        }
    }
    return found;
}
} // namespace

void TestAnnotBudget::initTestCase()
{
    QVERIFY(m_dir.isValid());
    initBaseContext();
    QVERIFY(baseContext());
    m_fixture = m_dir.filePath(QStringLiteral("many-notes.pdf"));
    QVERIFY(ManyNotes::write(m_fixture, kPages));
    QVERIFY(PdfCheck::qpdfClean(m_fixture));
}

QString TestAnnotBudget::freshCopy(const QString &name)
{
    const QString path = m_dir.filePath(name);
    QFile::remove(path);
    return QFile::copy(m_fixture, path) ? path : QString();
}

void TestAnnotBudget::pagesOverTheBudgetLoadNoItems()
{
    KyDocument doc(baseContext(), nullptr);
    QSignalSpy changed(&doc, &KyDocument::signDataChanged);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(m_fixture), QString()), 1);
    QCOMPARE(doc.getPageCount(), int(kPages.size()));

    const QList<int> items = { 0, kMost, 0, kMost, 0, 0 };
    const QList<bool> drawn = { true, false, true, false, true, false };
    for (int page = 0; page < kPages.size(); ++page) {
        QCOMPARE(doc.getSignDataWithPage(page).size(), items.at(page));
        QCOMPARE(doc.annotsShownAsDrawn(page), drawn.at(page));
    }
    // Nothing else was made for the 4,600 annotations over the budget.
    QCOMPARE(liveItems(doc), 2 * kMost);

    // Each page within the budget was announced once, not once an item.
    int announcedSecond = 0;
    for (const QList<QVariant> &call : std::as_const(changed))
        announcedSecond += call.at(0).toInt() == 1 ? 1 : 0;
    QCOMPARE(announcedSecond, 1);
    const auto *first = qobject_cast<KySignData *>(doc.getSignDataWithPage(1).first());
    QCOMPARE(first->content(), QStringLiteral("note 1"));
    QVERIFY(!first->isSelect());
}

void TestAnnotBudget::drawnPagesShowTheirAnnotationsInTheImage_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("shown");
    // The window's items draw the annotations of pages within the budget.
    QTest::newRow("2,000 notes") << 0 << true;
    QTest::newRow("within the budget") << 1 << false;
    QTest::newRow("one over the budget") << 2 << true;
    QTest::newRow("within the budget, with links") << 3 << false;
    QTest::newRow("squares over the budget") << 4 << true;
}

void TestAnnotBudget::drawnPagesShowTheirAnnotationsInTheImage()
{
    QFETCH(int, page);
    QFETCH(bool, shown);
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(m_fixture), QString()), 1);
    const QImage image = doc.renderPageToImage(page, 1.0, false, 595, 842, 0, 0, 595, 842);
    QVERIFY(!image.isNull());
    const int pixels = notePixels(image);
    if (shown)
        QVERIFY2(pixels > 1000, qPrintable(QString::number(pixels)));
    else
        QCOMPARE(pixels, 0);
}

void TestAnnotBudget::saveKeepsEveryAnnotation_data()
{
    QTest::addColumn<bool>("deleteOne");
    // A save that only adds appends; one after a deletion rewrites the file.
    QTest::newRow("appended") << false;
    QTest::newRow("rewritten") << true;
}

void TestAnnotBudget::saveKeepsEveryAnnotation()
{
    QFETCH(bool, deleteOne);
    const QString path = freshCopy(QStringLiteral("saved-%1.pdf").arg(deleteOne));
    QVERIFY(!path.isEmpty());
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    // A new note on the page shown as drawn, and one on a page within the budget.
    NoteFixtures::addNote(doc, 0, QStringLiteral("on the full page"), QRectF(300, 100, 20, 20));
    NoteFixtures::addNote(doc, 1, QStringLiteral("on the editable page"), QRectF(300, 100, 20, 20));
    if (deleteOne)
        doc.deleteSignData(qobject_cast<KySignData *>(doc.getSignDataWithPage(3).first()));
    QCOMPARE(doc.saveDocument(), 0);

    QVERIFY(PdfCheck::qpdfClean(path));
    const QString fourth = deleteOne ? QStringLiteral("Link:600 Text:%1").arg(kMost - 1)
                                     : QStringLiteral("Link:600 Text:%1").arg(kMost);
    // Each new note comes with its pop-up.
    QCOMPARE(ManyNotes::annotCounts(path),
             QStringList({ QStringLiteral("Popup:1 Text:2001"), QStringLiteral("Popup:1 Text:%1").arg(kMost + 1),
                           QStringLiteral("Text:%1").arg(kMost + 1), fourth,
                           QStringLiteral("Square:%1").arg(kMost + 1), QString() })
                 .join(QStringLiteral(" | "))
                 .trimmed());
    const QStringList texts = NoteFixtures::savedNoteTexts(path);
    QCOMPARE(texts.count(QStringLiteral("on the full page")), 1);
    QCOMPARE(texts.count(QStringLiteral("note 2000")), 1);
}

void TestAnnotBudget::reloadAfterSaveKeepsTheBudget()
{
    const QString path = freshCopy(QStringLiteral("reloaded.pdf"));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    // The page within the budget goes over it with the note saved on it.
    NoteFixtures::addNote(doc, 1, QStringLiteral("one too many"), QRectF(300, 100, 20, 20));
    QCOMPARE(doc.getSignDataWithPage(1).size(), kMost + 1);
    QCOMPARE(doc.saveDocument(), 0);
    QTRY_VERIFY(doc.annotsShownAsDrawn(1));
    QCOMPARE(doc.getSignDataWithPage(1).size(), 0);
    QVERIFY(doc.annotsShownAsDrawn(0));
    QCOMPARE(liveItems(doc), kMost);
    QVERIFY(!doc.haveSignData());
}

QUILLO_TEST_MAIN(TestAnnotBudget)
#include "tst_annotbudget.moc"
