/*
 * Saves text boxes and free text annotations into copies of one A4 page and checks the result with
 * outside PDF tools: which font was embedded, which text can be extracted and where it lies. Most
 * tests copy m_a4, open the copy in a KyDocument, place a box, set its rectangle and text, save,
 * then inspect the file. Boxes come either straight from addTextBox or through the document's text
 * tools, which apply its current font settings. Smaller tests call the line layout, the ideograph
 * check, the colour parser and the font copying directly, without a document.
 */
#include "quillotest.h"

#include "kyappsettings.h"
#include "kydocument.h"
#include "kyfontcopy.h"
#include "kyfontmanager.h"
#include "kysigndata.h"
#include "kytextboxlayout.h"
#include "ky_context.h"
#include "pdfcheck.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QResource>
#include <QTemporaryDir>
#include <QVariantMap>

#include <sys/stat.h>

namespace {
// Places a finished box on the first page without going through the text tools, so the document's
// font defaults play no part. The font file is the family's upright, regular one, at size 18. The
// box isn't laid out here, and the returned pointer lets a caller look at it before the save.
KySignData *addTextBox(KyDocument &doc, const QString &family, const QString &text, const QRectF &rect)
{
    KySignData *box = doc.createSignData();
    box->setSignType(KySignType::TextData);
    box->setPageNumber(0);
    box->setPageSize(doc.getPageSize(0));
    box->setRectInPDF(rect);
    box->setFontName(family);
    box->setCustomFontPath(KyFontManager::instance()->resolveFontFile(family, false, false));
    box->setFontSizeInPDF(18);
    box->setTextColor(QStringLiteral("#102030"));
    box->setText(text);
    doc.insertSignData(0, box);
    return box;
}

// A file that can't be opened gives an empty array. A real digest is 32 bytes, so a readable file
// never matches an unreadable one.
QByteArray sha256(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}
} // namespace

// Text boxes at save: laid out when no view did it, written with an embedded
// subset (a Chinese font when the chosen one has no Chinese), and the private
// copies of resource fonts.
class TestSaveTextBox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void chineseTextInALatinFontIsEmbeddedAndReadable();
    void latinTextKeepsItsFont();
    void layoutBreaksParagraphsAndLines();
    void cjkRange_data();
    void cjkRange();
    void colourText_data();
    void colourText();
    void resourceFontCopiesAreCheckedBeforeReuse();
    void textToolsWriteEveryTextInEveryFont_data();
    void textToolsWriteEveryTextInEveryFont();
    void aChosenFamilyIsWrittenInItsChosenFace_data();
    void aChosenFamilyIsWrittenInItsChosenFace();
    void textPastThePageEdgeIsWrittenOnThePage_data();
    void textPastThePageEdgeIsWrittenOnThePage();

private:
    QTemporaryDir m_dir;
    // The blank starting page: tests open and save copies of it, never this file, so that no test
    // sees another's boxes.
    QString m_a4;
};

void TestSaveTextBox::initTestCase()
{
    initBaseContext();
    KyAppSettings::instance()->user()->setToken(QStringLiteral("signed-in"));
    m_a4 = m_dir.filePath(QStringLiteral("a4.pdf"));
    QVERIFY(QuilloTest::makePdf(m_a4));
    // The fallback cases rest on this: if DejaVu Sans were reported to support Chinese, there
    // would be no reason to switch fonts.
    QVERIFY(!KyFontManager::instance()->isFontSupportChinese(QStringLiteral("DejaVu Sans")));
}

void TestSaveTextBox::chineseTextInALatinFontIsEmbeddedAndReadable()
{
    const QString path = m_dir.filePath(QStringLiteral("cjk.pdf"));
    QVERIFY(QFile::copy(m_a4, path));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    // No view laid this box out: the save lays it out itself.
    KySignData *box = addTextBox(doc, QStringLiteral("DejaVu Sans"), QStringLiteral("你好世界 Quillo"),
                                 QRectF(60, 80, 300, 40));
    // Proves the premise: with no line coordinates stored yet, text in the saved file can only
    // come from a layout made during the save.
    QVERIFY(box->lineCoordinates().isEmpty());

    QCOMPARE(doc.saveDocument(), 0);
    QVERIFY(PdfCheck::qpdfClean(path));
    // The two "yes" in the pattern below are pdffonts' columns for embedded and subset. A dot
    // doesn't match a line break, so the prefixed name and both flags have to be on the same
    // font's line.
    const QString fonts = PdfCheck::pdfFonts(path);
    // One embedded subset (name prefixed with six capitals and "+").
    QVERIFY2(QRegularExpression(QStringLiteral("[A-Z]{6}\\+\\S+.*\\byes\\s+yes\\b")).match(fonts).hasMatch(),
             qPrintable(fonts));
    const QString text = PdfCheck::pdfText(path, 1);
    QVERIFY2(text.contains(QStringLiteral("你好世界")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Quillo")), qPrintable(text));
}

void TestSaveTextBox::latinTextKeepsItsFont()
{
    const QString path = m_dir.filePath(QStringLiteral("latin.pdf"));
    QVERIFY(QFile::copy(m_a4, path));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    KySignData *box = addTextBox(doc, QStringLiteral("DejaVu Sans"),
                                 QStringLiteral("Signed in Leipzig, first line of two\nsecond paragraph"),
                                 QRectF(60, 300, 180, 120));
    const QString font = box->customFontPath();
    QVERIFY(!font.isEmpty());
    QCOMPARE(doc.saveDocument(), 0);
    const QString fonts = PdfCheck::pdfFonts(path);
    QVERIFY2(fonts.contains(QStringLiteral("DejaVuSans")), qPrintable(fonts));
    QVERIFY2(!fonts.contains(QStringLiteral("CJK")), qPrintable(fonts));
    // The box is only 180 wide, so lines may wrap between words; simplified() turns each break
    // into one space, and "second paragraph" is found wherever the wrap falls.
    const QString text = PdfCheck::pdfText(path, 1).simplified();
    QVERIFY2(text.contains(QStringLiteral("second paragraph")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Leipzig")), qPrintable(text));
}

void TestSaveTextBox::layoutBreaksParagraphsAndLines()
{
    // The layout needs no document or page, just the text, font, size and rectangle of the box.
    KySignData box;
    box.setText(QStringLiteral("one\nwords that surely need two lines here"));
    box.setFontName(QStringLiteral("DejaVu Sans"));
    box.setFontSizeInPDF(12);
    box.setRectInPDF(QRectF(0, 0, 140, 100));
    const QVariantList lines = KyTextBoxLayout(box).lines();
    // One line for "one" and at least two for the rest, whose 37 characters don't fit into a width
    // of 140 at size 12. It is a lower bound because the exact wrap depends on the font's metrics.
    QVERIFY2(lines.size() >= 3, qPrintable(QString::number(lines.size())));
    const QVariantMap first = lines.at(0).toMap();
    const QVariantMap second = lines.at(1).toMap();
    QCOMPARE(first.value(QStringLiteral("text")).toString(), QStringLiteral("one"));
    QCOMPARE(first.value(QStringLiteral("y")).toDouble(), 0.0);
    // The second paragraph starts below the first one's line, not at 0.
    QCOMPARE(second.value(QStringLiteral("y")).toDouble(), first.value(QStringLiteral("height")).toDouble());
    for (const QVariant &line : lines) {
        const QVariantMap map = line.toMap();
        // Half a unit over the box width of 140 is allowed for rounding in the measured text.
        QVERIFY(map.value(QStringLiteral("width")).toDouble() <= 140.5);
        // Descent is expected as a positive distance below the baseline, not as a negative offset.
        QVERIFY(map.value(QStringLiteral("descent")).toDouble() > 0);
    }
}

void TestSaveTextBox::cjkRange_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("cjk");
    // One ideograph anywhere in the text is enough, even after Latin letters.
    QTest::newRow("ideograph") << QStringLiteral("abc中") << true;
    // U+3400 is the first code point of Extension A, so this row pins the lower edge of that
    // block.
    QTest::newRow("extension A") << QString(QChar(0x3400)) << true;
    // Kana and full-width punctuation don't count as CJK here, although they are East Asian text:
    // only ideographs turn the answer to true.
    QTest::newRow("kana") << QStringLiteral("ひらがな") << false;
    QTest::newRow("full-width comma") << QStringLiteral("，") << false;
    QTest::newRow("latin") << QStringLiteral("plain") << false;
}

void TestSaveTextBox::cjkRange()
{
    QFETCH(QString, text);
    QFETCH(bool, cjk);
    QCOMPARE(KyFontCopy::containsCjk(text), cjk);
}

void TestSaveTextBox::colourText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint32>("argb");
    // Six digits mean an opaque colour: alpha FF is put in front, so 102030 becomes FF102030.
    QTest::newRow("rgb") << "#102030" << quint32(0xFF102030);
    // With eight digits the alpha comes first: 80 is the alpha and FF0000 the red.
    QTest::newRow("argb") << "#80FF0000" << quint32(0x80FF0000);
    QTest::newRow("no hash") << "00ff00" << quint32(0xFF00FF00);
    // A wrong number of digits gives 0, which is fully transparent; the three-digit shorthand
    // isn't expanded.
    QTest::newRow("short") << "#fff" << quint32(0);
    // The length is right but "zz" isn't hexadecimal, so that pair counts as 00 and the result is
    // opaque black, unlike the 0 for a wrong length.
    QTest::newRow("bad pair") << "#zz0000" << quint32(0xFF000000);
}

void TestSaveTextBox::colourText()
{
    QFETCH(QString, text);
    QFETCH(quint32, argb);
    QCOMPARE(KyDocument::hexColorToArgb(text), argb);
}

void TestSaveTextBox::resourceFontCopiesAreCheckedBeforeReuse()
{
    // A font held in the resources (the test's own copy of an installed one).
    const QString source = KyFontManager::instance()->resolveFontFile(QStringLiteral("DejaVu Sans"), false, false);
    QVERIFY(QFileInfo(source).isFile());
    const QString qrc = m_dir.filePath(QStringLiteral("fonts.qrc"));
    const QString rcc = m_dir.filePath(QStringLiteral("fonts.rcc"));
    {
        // The block closes the file, and so flushes it, before rcc reads it. The alias gives the
        // font a fixed resource name wherever the installed file lies.
        QFile file(qrc);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("<RCC><qresource prefix=\"/fonts\"><file alias=\"test-font.ttf\">%1</file>"
                                  "</qresource></RCC>")
                       .arg(source)
                       .toUtf8());
    }
    QCOMPARE(QuilloTest::run(QStringLiteral("/usr/lib/qt6/libexec/rcc"), { QStringLiteral("-binary"), qrc,
                                                                            QStringLiteral("-o"), rcc }),
             0);
    // Makes the font available under :/fonts for the rest of the process, as if it had been
    // compiled in.
    QVERIFY(QResource::registerResource(rcc));
    const QString resource = QStringLiteral(":/fonts/test-font.ttf");
    QVERIFY(QFile::exists(resource));

    // The same resource has two spellings: the qrc: URL handed to the copy function, and the ":/"
    // path that QFile understands.
    const QString copy = KyFontCopy::copyFontToProgramData(QStringLiteral("qrc:/fonts/test-font.ttf"));
    QVERIFY(!copy.isEmpty());
    QCOMPARE(sha256(copy), sha256(resource));
    const QString folder = QFileInfo(copy).absolutePath();
    QCOMPARE(folder, KyFontCopy::fontFolder());
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(folder).constData(), &info), 0);
    // The mask drops the file type bits and keeps the permissions: the folder is open to its owner
    // alone.
    QCOMPARE(int(info.st_mode & 0777), 0700);

    // A copy someone changed (same size, other bytes) is written again.
    {
        // ReadWrite doesn't truncate, so just four bytes at offset 100 change and the length stays
        // the same. A comparison of sizes alone would accept this copy.
        QFile tampered(copy);
        QVERIFY(tampered.open(QIODevice::ReadWrite));
        tampered.seek(100);
        tampered.write("XXXX");
    }
    // Makes sure the change reached the disk; otherwise the next call would have nothing to repair
    // and the test would pass for no reason.
    QVERIFY(sha256(copy) != sha256(resource));
    // The repaired copy keeps its path, so a path handed out earlier still leads to the right
    // font.
    QCOMPARE(KyFontCopy::copyFontToProgramData(QStringLiteral("qrc:/fonts/test-font.ttf")), copy);
    QCOMPARE(sha256(copy), sha256(resource));

    // A local font file is embedded from where it is.
    QCOMPARE(KyFontCopy::copyFontToProgramData(source), source);
    // A path that leads to no file gives an empty string instead of being passed through.
    QCOMPARE(KyFontCopy::copyFontToProgramData(QStringLiteral("/no/such/font.ttf")), QString());
}

void TestSaveTextBox::textToolsWriteEveryTextInEveryFont_data()
{
    QTest::addColumn<int>("tool");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("font");
    const QList<QPair<const char *, int>> tools = { { "text", int(KySignType::TextData) },
                                                     { "freetext", int(KySignType::AnnotFreeTextData) } };
    const QList<QPair<const char *, QString>> texts = { { "latin", QStringLiteral("Approved by QA team") },
                                                        { "chinese", QStringLiteral("质量部审核通过") },
                                                        { "mixed", QStringLiteral("QA 已批准 2024") } };
    // "default": the document's own defaults, untouched; "chosen": a family
    // picked in the format panel; "missing": a family whose file is gone.
    const QStringList fonts = { QStringLiteral("default"), QStringLiteral("chosen"), QStringLiteral("missing") };
    // Two tools, three texts and three font choices make 18 rows, with tags such as "freetext
    // mixed chosen".
    for (const auto &tool : tools) {
        for (const auto &text : texts) {
            for (const QString &font : fonts)
                QTest::addRow("%s %s %s", tool.first, text.first, qPrintable(font)) << tool.second << text.second << font;
        }
    }
}

// What the user does: choose a text tool, maybe a font, click the page, type,
// save. The text is in the saved file, in the font the box showed.
void TestSaveTextBox::textToolsWriteEveryTextInEveryFont()
{
    QFETCH(int, tool);
    QFETCH(QString, text);
    QFETCH(QString, font);
    // The row's tag becomes the file name, so "freetext mixed chosen" is saved in
    // freetext-mixed-chosen.pdf and rows don't share a file.
    const QString path = m_dir.filePath(QStringLiteral("%1.pdf").arg(QString::fromLatin1(QTest::currentDataTag())
                                                                         .replace(QLatin1Char(' '), QLatin1Char('-'))));
    // QFile::copy refuses to overwrite, so a leftover file would make the next line fail.
    QFile::remove(path);
    QVERIFY(QFile::copy(m_a4, path));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    if (font == QLatin1String("chosen")) {
        doc.setTextFontName(QStringLiteral("DejaVu Sans"));
        // What the format panel writes for a family chosen in its list.
        doc.setTextFontPath(KyFontManager::instance()->systemFonts().value(QStringLiteral("DejaVu Sans")).toString());
    } else if (font == QLatin1String("missing")) {
        // Neither the family nor the file exists: nothing in this test writes gone.ttf. Placing a
        // text box must then replace both with an installed font, in the box and in the document's
        // defaults.
        doc.setTextFontName(QStringLiteral("Gone Sans"));
        doc.setTextFontPath(m_dir.filePath(QStringLiteral("gone.ttf")));
    }
    const QSizeF view = doc.getPageSize(0);
    const int placed = tool == KySignType::TextData ? doc.addTextData(0, view, QPointF(60, 100))
                                                    : doc.addFreeTextAnnot(0, view, QPointF(60, 100));
    QCOMPARE(placed, 1);
    const QList<QObject *> objects = doc.getSignDataWithPage(0);
    QCOMPARE(objects.size(), 1);
    auto *box = qobject_cast<KySignData *>(objects.first());
    QVERIFY(box);
    if (tool == KySignType::TextData) {
        // The box names a font that is installed, and the document's defaults name it too.
        QVERIFY2(QFileInfo(box->customFontPath()).isFile(), qPrintable(box->customFontPath()));
        // Box and defaults have to agree after placing. For "missing" this means that the dead
        // name and path set above are gone from the document too, not just avoided for this one
        // box.
        QCOMPARE(doc.textFontName(), box->fontName());
        QCOMPARE(doc.textFontPath(), box->customFontPath());
        if (font == QLatin1String("chosen"))
            QCOMPARE(box->fontName(), QStringLiteral("DejaVu Sans"));
        else
            QCOMPARE(box->fontName(), QStringLiteral("WenQuanYi Micro Hei"));
    } else {
        // The engine draws a free text in Helvetica (Chinese in its standard font).
        QCOMPARE(box->fontName(), QStringLiteral("Helvetica"));
    }
    box->setRectInPDF(QRectF(60, 100, 300, 60));
    // The two tools keep their words in different properties: a text box in its text, a free text
    // annotation in its content.
    if (tool == KySignType::TextData)
        box->setText(text);
    else
        box->setContent(text);

    QCOMPARE(doc.saveDocument(), 0);

    QVERIFY(PdfCheck::qpdfClean(path));
    // simplified() folds line breaks into single spaces, so a wrap between words doesn't spoil the
    // search for the whole text.
    const QString written = PdfCheck::pdfText(path, 1).simplified();
    QVERIFY2(written.contains(text), qPrintable(written));
    if (tool == KySignType::TextData) {
        // The box's own font, embedded; Chinese in a font without it goes to the fallback.
        const QString fonts = PdfCheck::pdfFonts(path);
        // Worked through: "chosen" with "Approved by QA team" expects DejaVuSans, while "chosen"
        // with "QA 已批准 2024" contains ideographs and expects WenQuanYiMicroHei. The other two font
        // choices expect WenQuanYiMicroHei for each text, Latin included.
        const bool dejaVu = font == QLatin1String("chosen") && !KyFontCopy::containsCjk(text);
        const QString embedded = dejaVu ? QStringLiteral("DejaVuSans") : QStringLiteral("WenQuanYiMicroHei");
        QVERIFY2(QRegularExpression(QStringLiteral("[A-Z]{6}\\+%1\\S*.*\\byes\\s+yes\\b").arg(embedded))
                     .match(fonts)
                     .hasMatch(),
                 qPrintable(fonts));
    }
    // Read again: nothing waits to be saved, the text is on the page.
    QVERIFY(!doc.haveSignData());
}

void TestSaveTextBox::aChosenFamilyIsWrittenInItsChosenFace_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    // The face's name as pdffonts lists it after the subset prefix; it also names the row's file,
    // so it has to differ from row to row.
    QTest::addColumn<QString>("written");

    QTest::newRow("serif") << "DejaVu Serif" << false << false << "DejaVuSerif";
    QTest::newRow("sans") << "DejaVu Sans" << false << false << "DejaVuSans";
    QTest::newRow("serif bold") << "DejaVu Serif" << true << false << "DejaVuSerif-Bold";
    // DejaVu Sans calls its slanted faces oblique, so the italic flag has to lead to BoldOblique.
    QTest::newRow("sans bold oblique") << "DejaVu Sans" << true << true << "DejaVuSans-BoldOblique";
    // A collection of one family per script: the face of the family chosen.
    QTest::newRow("chinese collection") << "Noto Sans CJK SC" << false << false << "NotoSansCJKsc-Regular";
}

// A family chosen in the format panel's list, bold and italic set with their
// buttons before the box is placed: the saved page embeds that very face, not
// a condensed or slanted one that shares the family's name.
void TestSaveTextBox::aChosenFamilyIsWrittenInItsChosenFace()
{
    QFETCH(QString, family);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(QString, written);
    const QString path = m_dir.filePath(QStringLiteral("face-%1.pdf").arg(written));
    QFile::remove(path);
    QVERIFY(QFile::copy(m_a4, path));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    // What the list hands over for the family, then the buttons.
    doc.setTextFontName(family);
    // Both lists are merged so that a row can name a family from either one. Where a family is in
    // both, insert() lets the path from chineseFonts replace the other.
    QVariantMap listed = KyFontManager::instance()->systemFonts();
    listed.insert(KyFontManager::instance()->chineseFonts());
    QVERIFY(listed.contains(family));
    doc.setTextFontPath(listed.value(family).toString());
    // The path set just before is the one listed for the family as a whole. Bold and italic come
    // after it and before addTextData, so the right face has to be found from family and flags
    // together.
    doc.setTextBold(bold);
    doc.setTextItalic(italic);
    const QSizeF view = doc.getPageSize(0);
    QCOMPARE(doc.addTextData(0, view, QPointF(60, 100)), 1);
    auto *box = qobject_cast<KySignData *>(doc.getSignDataWithPage(0).value(0));
    QVERIFY(box);
    // The box goes on naming the family, even when bold or italic selects another face of it.
    QCOMPARE(box->fontName(), family);
    box->setRectInPDF(QRectF(60, 100, 300, 60));
    box->setText(QStringLiteral("Signed in Leipzig"));
    QCOMPARE(doc.saveDocument(), 0);

    QVERIFY(PdfCheck::qpdfClean(path));
    const QString fonts = PdfCheck::pdfFonts(path);
    // Stricter than a search for the name: it is anchored to the start of a line and must be
    // followed by white space. "DejaVuSans" therefore doesn't accept DejaVuSans-Bold or
    // DejaVuSansCondensed. escape() keeps the name literal inside the pattern.
    QVERIFY2(QRegularExpression(QStringLiteral("^[A-Z]{6}\\+%1\\s.*\\byes\\s+yes\\b")
                                    .arg(QRegularExpression::escape(written)),
                                QRegularExpression::MultilineOption)
                 .match(fonts)
                 .hasMatch(),
             qPrintable(fonts));
    QVERIFY2(PdfCheck::pdfText(path, 1).contains(QStringLiteral("Leipzig")), qPrintable(PdfCheck::pdfText(path, 1)));
}

void TestSaveTextBox::textPastThePageEdgeIsWrittenOnThePage_data()
{
    QTest::addColumn<bool>("freeText");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<QString>("text");
    // Boxes that reached the save past an edge of the A4 page (595 x 842).
    const QString twoLines = QStringLiteral("Approved by QA\nLeipzig");
    // Top 820 plus height 60 is 880, which is 38 below the page's foot at 842.
    QTest::newRow("box past the foot") << false << QRectF(60, 820, 240, 60) << twoLines;
    // Left 520 plus width 200 is 720, which is 125 past the right edge at 595.
    QTest::newRow("box past the right edge") << false << QRectF(520, 300, 200, 60) << twoLines;
    // The box itself ends at 820 and fits, but its text doesn't: three lines at size 18 take at
    // least 54, and there are only 42 between 800 and the foot. Looking at the rectangle alone
    // would miss this row.
    QTest::newRow("lines below a box on the page")
        << false << QRectF(60, 800, 240, 20) << QStringLiteral("Approved by QA\nLeipzig\nSaxony");
    // A free text annotation carries its own /Rect, so here the rectangle has to end up on the
    // page as well as the words.
    QTest::newRow("free text past the foot") << true << QRectF(60, 830, 200, 40) << twoLines;
    QTest::newRow("free text past the right edge") << true << QRectF(560, 300, 200, 40) << twoLines;
}

// What is written lies on the page: the text's words as pdftotext finds them,
// a free text's /Rect; moved no further than it takes.
void TestSaveTextBox::textPastThePageEdgeIsWrittenOnThePage()
{
    QFETCH(bool, freeText);
    QFETCH(QRectF, rect);
    QFETCH(QString, text);
    const QString path = m_dir.filePath(QStringLiteral("edge-%1.pdf").arg(QTest::currentDataTag()).replace(
        QLatin1Char(' '), QLatin1Char('-')));
    QVERIFY(QFile::copy(m_a4, path));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    if (freeText) {
        KySignData *note = doc.createSignData();
        note->setSignType(KySignType::AnnotFreeTextData);
        note->setPageNumber(0);
        note->setPageSize(doc.getPageSize(0));
        note->setRectInPDF(rect);
        note->setFontSizeInPDF(14);
        note->setTextColor(QStringLiteral("#000000"));
        note->setContent(text);
        doc.insertSignData(0, note);
    } else {
        addTextBox(doc, QStringLiteral("DejaVu Sans"), text, rect);
    }
    QCOMPARE(doc.saveDocument(), 0);
    QVERIFY(PdfCheck::qpdfClean(path));

    QByteArray out;
    // -bbox lists each word with its box in points, measured from the top left corner, as the
    // rectangles above are; "-" sends the list to standard output, where it is captured.
    QCOMPARE(QuilloTest::run(QStringLiteral("pdftotext"), { QStringLiteral("-bbox"), path, QStringLiteral("-") }, &out),
             0);
    // Captures the four edges and then the word. The raw string needs its own delimiter because
    // the pattern contains a parenthesis followed by a quote, which would end a plain one.
    static const QRegularExpression word(QStringLiteral(
        R"re(<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">([^<]*)</word>)re"));
    QStringList found;
    for (auto match = word.globalMatch(QString::fromUtf8(out)); match.hasNext();) {
        const auto m = match.next();
        const QRectF box(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                         QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
        // The page's own words are left out, so that found holds just what the save wrote. None of
        // the rows' texts uses either word.
        if (m.captured(5) == QLatin1String("Page") || m.captured(5) == QLatin1String("1"))
            continue;
        found << m.captured(5);
        // Half a point of slack absorbs rounding. The check after this one limits the shift: for
        // the box at left 520 and width 200, the smallest shift puts the left edge at 395, so
        // words must start right of 390. For the top, 90 is reserved for the text's height: a box
        // at 820 may rise to 752, less the same 5.
        QVERIFY2(QRectF(0, 0, 595, 842).adjusted(-0.5, -0.5, 0.5, 0.5).contains(box),
                 qPrintable(QStringLiteral("%1 passes the page's edge at (%2, %3)-(%4, %5)")
                                .arg(m.captured(5))
                                .arg(box.left())
                                .arg(box.top())
                                .arg(box.right())
                                .arg(box.bottom())));
        // Moved onto the page, not anywhere on it.
        QVERIFY2(box.left() > qMin(rect.left(), 595 - rect.width()) - 5 && box.top() > qMin(rect.top(), 842.0 - 90) - 5,
                 qPrintable(QStringLiteral("%1 at (%2, %3) moved too far")
                                .arg(m.captured(5))
                                .arg(box.left())
                                .arg(box.top())));
    }
    // Line breaks and spaces both separate words, as they do for pdftotext. Comparing whole lists
    // also catches a word that was lost, cut, written twice or put in another order.
    const QStringList words = QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')).split(QLatin1Char(' '));
    QCOMPARE(found, words);

    if (freeText) {
        // The annotation's rectangle is read from the file's structure, since the word boxes say
        // nothing about it. /Rect holds left, bottom, right and top, measured from the page's
        // lower left corner.
        const QJsonValue r = PdfCheck::pikepdf(
            QStringLiteral("import sys, json, pikepdf\n"
                           "pdf = pikepdf.open(sys.argv[1])\n"
                           "page = pdf.pages[0].obj\n"
                           "rects = [[float(v) for v in a.Rect] for a in page.Annots if a.Subtype == '/FreeText']\n"
                           "print(json.dumps(rects))\n"),
            path);
        QVERIFY(r.isArray() && r.toArray().size() == 1);
        const QJsonArray at = r.toArray().at(0).toArray();
        // Left and bottom are held against 0, right against 595 and top against 842, with 0.01
        // allowed for rounded numbers in the file.
        QVERIFY2(at.at(0).toDouble() >= -0.01 && at.at(1).toDouble() >= -0.01 && at.at(2).toDouble() <= 595.01
                     && at.at(3).toDouble() <= 842.01,
                 qPrintable(QJsonDocument(at).toJson(QJsonDocument::Compact)));
    }
}

QUILLO_TEST_MAIN(TestSaveTextBox)
#include "tst_save_textbox.moc"
