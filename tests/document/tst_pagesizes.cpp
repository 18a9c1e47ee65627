#include "quillotest.h"

#include "ky_context.h"
#include "ky_document_engine.h"
#include "kydocument.h"
#include "outsidetools.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <mupdf/fitz.h>

// Page sizes are read from the page objects without loading the pages. They must
// be what the loaded pages report, however the boxes and rotations are inherited.
class TestPageSizes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void objectSizesEqualLoadedPages_data();
    void objectSizesEqualLoadedPages();
    void documentReportsLoadedSizes();
    void pagesLoadOnFirstUse();
    void annotationMarksComeFromThePageObjects();
    void annotationMarksRefuseADamagedTree();

private:
    struct Loaded
    {
        bool ok = false;
        float width = 0;
        float height = 0;
    };
    QList<Loaded> loadedSizes(const QString &path);

    QTemporaryDir m_dir;
    QString m_tree;
};

namespace {

// A file opened in the engine for the length of a scope.
class EngineFile
{
public:
    explicit EngineFile(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QByteArray data = file.readAll();
        m_bytes = ky_document_new_bytes(m_ctx, reinterpret_cast<const unsigned char *>(data.constData()),
                                        size_t(data.size()));
        m_doc = ky_document_open_bytes(m_ctx, m_bytes, "application/pdf", nullptr, 0);
    }
    ~EngineFile()
    {
        ky_document_drop(m_ctx, m_doc);
        ky_document_drop_bytes(m_ctx, m_bytes);
    }
    EngineFile(const EngineFile &) = delete;
    EngineFile &operator=(const EngineFile &) = delete;

    fz_context *context() const { return m_ctx; }
    fz_document *document() const { return m_doc; }

private:
    fz_context *m_ctx = baseContext();
    ky_document_bytes *m_bytes = nullptr;
    fz_document *m_doc = nullptr;
};

// Pages that take their boxes and rotation from the tree above them, override
// them, or carry odd values: turned boxes, crop boxes outside the media box,
// rotations that are negative or not a multiple of 90, and a user unit.
const QList<QByteArray> kTreeObjects = {
    "<< /Type /Catalog /Pages 2 0 R >>",
    // 2: the root, with boxes and a rotation for every page below it.
    "<< /Type /Pages /Kids [3 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R] /Count 9"
    " /MediaBox [0 0 600 800] /CropBox [10 20 510 720] /Rotate 90 >>",
    // 3: a middle node that replaces the media box and the rotation.
    "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 /MediaBox [0 0 300 400] /Rotate 180 >>",
    // 4: inherits everything (crop box from the root, the rest from its node).
    "<< /Type /Page /Parent 3 0 R >>",
    // 5: its own crop box and rotation.
    "<< /Type /Page /Parent 3 0 R /CropBox [0 0 200 100] /Rotate 270 >>",
    // 6: inherits the root's boxes and rotation.
    "<< /Type /Page /Parent 2 0 R >>",
    // 7: a negative rotation and an offset media box inside the crop box.
    "<< /Type /Page /Parent 2 0 R /MediaBox [100 100 400 300] /Rotate -90 >>",
    // 8: a rotation that is not a multiple of 90, and a user unit.
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /CropBox [0 0 200 300] /Rotate 45 /UserUnit 2 >>",
    // 9: a media box given upside down.
    "<< /Type /Page /Parent 2 0 R /MediaBox [612 792 0 0] /CropBox [612 792 0 0] /Rotate 0 >>",
    // 10: a crop box wholly outside the media box.
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /CropBox [200 200 300 300] /Rotate 0 >>",
    // 11: a node with a rotation of 360 and one page below it.
    "<< /Type /Pages /Parent 2 0 R /Kids [13 0 R] /Count 1 /Rotate 360 >>",
    // 12: no rotation of its own, a crop box larger than the media box.
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 500] /CropBox [-50 -50 900 900] >>",
    // 13: below the node of object 11.
    "<< /Type /Page /Parent 11 0 R /MediaBox [0 0 500 250] >>",
};

} // namespace

void TestPageSizes::initTestCase()
{
    QVERIFY(m_dir.isValid());
    initBaseContext();
    m_tree = m_dir.filePath(QStringLiteral("tree.pdf"));
    QVERIFY(OutsideTools::writeRawPdf(m_tree, kTreeObjects));
}

QList<TestPageSizes::Loaded> TestPageSizes::loadedSizes(const QString &path)
{
    QList<Loaded> sizes;
    const EngineFile file(path);
    fz_context *ctx = file.context();
    const int count = file.document() ? ky_document_count_pages(ctx, file.document()) : 0;
    for (int i = 0; i < count; ++i) {
        Loaded loaded;
        fz_page *page = ky_document_load_page(ctx, file.document(), i, &loaded.width, &loaded.height);
        loaded.ok = page != nullptr;
        ky_document_drop_page(ctx, page);
        sizes.append(loaded);
    }
    return sizes;
}

void TestPageSizes::objectSizesEqualLoadedPages_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("pages");
    QTest::newRow("inherited boxes and rotations") << m_tree << 9;
    const QString plain = m_dir.filePath(QStringLiteral("plain.pdf"));
    QVERIFY(QuilloTest::makePdf(plain, 3, QStringLiteral("0 0 842 595")));
    QTest::newRow("flat page list") << plain << 3;
}

void TestPageSizes::objectSizesEqualLoadedPages()
{
    QFETCH(QString, path);
    QFETCH(int, pages);
    const QList<Loaded> loaded = loadedSizes(path);
    QCOMPARE(loaded.size(), pages);

    const EngineFile file(path);
    fz_context *ctx = file.context();
    fz_document *doc = file.document();
    QVERIFY(doc);

    QVector<float> widths(pages);
    QVector<float> heights(pages);
    QVector<int> measured(pages);
    ky_document_page_extents(ctx, doc, pages, widths.data(), heights.data(), measured.data());
    for (int i = 0; i < pages; ++i) {
        QVERIFY2(loaded.at(i).ok, qPrintable(QStringLiteral("page %1").arg(i)));
        QVERIFY(measured[i]);
        QCOMPARE(widths[i], loaded.at(i).width);
        QCOMPARE(heights[i], loaded.at(i).height);
        float width = -1;
        float height = -1;
        QCOMPARE(ky_document_page_extent(ctx, doc, i, &width, &height), 0);
        QCOMPARE(width, loaded.at(i).width);
        QCOMPARE(height, loaded.at(i).height);
    }
}

void TestPageSizes::documentReportsLoadedSizes()
{
    const QList<Loaded> loaded = loadedSizes(m_tree);
    QCOMPARE(loaded.size(), 9);
    // What a reader shows for these pages, worked out by hand.
    const QList<QSizeF> expected = {
        QSizeF(290, 380), // the root's crop box clipped by its node's media box, turned 180
        QSizeF(100, 200), // its own crop box turned 270
        QSizeF(700, 500), // the root's crop box turned 90
        QSizeF(200, 300), // its media box inside the root's crop box, turned -90
    };

    QObject owner;
    KyDocument *doc = new KyDocument(baseContext(), &owner);
    QVERIFY(doc->openDocument(QUrl::fromLocalFile(m_tree), QString()) > 0);
    QCOMPARE(doc->getPageCount(), 9);
    float maxWidth = 0;
    float maxHeight = 0;
    for (int i = 0; i < loaded.size(); ++i) {
        QCOMPARE(doc->getPageSize(i), QSizeF(loaded.at(i).width, loaded.at(i).height));
        if (i < expected.size())
            QCOMPARE(doc->getPageSize(i), expected.at(i));
        maxWidth = qMax(maxWidth, loaded.at(i).width);
        maxHeight = qMax(maxHeight, loaded.at(i).height);
    }
    QCOMPARE(doc->getMaxWidth(), maxWidth);
    QCOMPARE(doc->getMaxHeight(), maxHeight);
    QCOMPARE(doc->getPageSize(9), QSizeF(-1, -1));
}

void TestPageSizes::pagesLoadOnFirstUse()
{
    QObject owner;
    KyDocument *doc = new KyDocument(baseContext(), &owner);
    QVERIFY(doc->openDocument(QUrl::fromLocalFile(m_tree), QString()) > 0);
    // Every page can be reached, and a page once loaded is kept.
    for (int i = 0; i < 9; ++i) {
        fz_page *page = doc->cachedPage(i);
        QVERIFY(page);
        QCOMPARE(doc->cachedPage(i), page);
    }
    QVERIFY(!doc->cachedPage(9));
    QVERIFY(!doc->cachedPage(-1));
}

// Which pages the loaders of annotations and fields open is read from the page
// objects: a page is marked for every kind its /Annots holds, however the
// array and its entries are referenced.
void TestPageSizes::annotationMarksComeFromThePageObjects()
{
    const QString path = m_dir.filePath("annotated.pdf");
    QVERIFY(OutsideTools::writeRawPdf(path, {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 12 0 R] /Count 6 /MediaBox [0 0 200 200] >>",
        // 3: nothing on it.
        "<< /Type /Page /Parent 2 0 R >>",
        // 4: a link and a popup only, which are not loaded as annotations.
        "<< /Type /Page /Parent 2 0 R /Annots [<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] >>"
        " << /Type /Annot /Subtype /Popup /Rect [0 0 10 10] >>] >>",
        // 5: a widget, through an indirect array.
        "<< /Type /Page /Parent 2 0 R /Annots 7 0 R >>",
        // 6: a note and a widget.
        "<< /Type /Page /Parent 2 0 R /Annots [8 0 R 9 0 R] >>",
        "[10 0 R]",
        "<< /Type /Annot /Subtype /Text /Rect [0 0 20 20] /Contents (n) >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (b) /Rect [0 0 50 20] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) /Rect [0 0 50 20] >>",
        // 11: a square on the second page of a nested node.
        "<< /Type /Annot /Subtype /Square /Rect [0 0 20 20] >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [13 0 R 14 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 12 0 R /Annots 7 >>",
        "<< /Type /Page /Parent 12 0 R /Annots [11 0 R] >>",
    }));
    EngineFile file(path);
    QVERIFY(file.document());
    QByteArray marks(6, '\x7f');
    QCOMPARE(ky_document_annotated_pages(file.context(), file.document(), 6,
                                         reinterpret_cast<unsigned char *>(marks.data())),
             0);
    const char expected[] = {0, 0, KY_PAGE_WIDGETS, KY_PAGE_MARKUP | KY_PAGE_WIDGETS, 0, KY_PAGE_MARKUP};
    QCOMPARE(marks, QByteArray(expected, sizeof expected));

    // The document loads the note, the square and both fields where they are.
    QObject owner;
    KyDocument *doc = new KyDocument(baseContext(), &owner);
    QVERIFY(doc->openDocument(QUrl::fromLocalFile(path), QString()) > 0);
    QCOMPARE(doc->getPageCount(), 6);
    for (int page = 0; page < 6; ++page)
        QCOMPARE(doc->getFormDataWithPage(page).size(), page == 2 ? 1 : page == 3 ? 1 : 0);
    QCOMPARE(doc->getSignDataWithPage(3).size(), 1);
    QCOMPARE(doc->getSignDataWithPage(5).size(), 1);
}

void TestPageSizes::annotationMarksRefuseADamagedTree()
{
    // A tree that claims more pages than it holds is not read this way.
    const QString path = m_dir.filePath("short.pdf");
    QVERIFY(OutsideTools::writeRawPdf(path, {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 3 /MediaBox [0 0 200 200] >>",
        "<< /Type /Page /Parent 2 0 R >>",
    }));
    EngineFile file(path);
    QVERIFY(file.document());
    unsigned char marks[3] = {};
    QCOMPARE(ky_document_annotated_pages(file.context(), file.document(), 3, marks), -1);
    QCOMPARE(ky_document_annotated_pages(file.context(), file.document(), 0, marks), -1);
    QCOMPARE(ky_document_annotated_pages(file.context(), nullptr, 1, marks), -1);
}

QUILLO_TEST_MAIN(TestPageSizes)
#include "tst_pagesizes.moc"
