/*
 * Cuts installed fonts down to the characters of a text, then opens the results with FreeType to
 * see which characters are still mapped. The subsets are made through a font_subset_session,
 * through the ky_font_subset functions that work on such a session, and through the rv_subset_font
 * writers, which take an engine context. A session is given its font and text first and is then
 * finished, to memory or to a file. The last tests look up a face's index in a font file by style
 * or family name.
 */
#include "quillotest.h"

#include "ky_context.h"
#include "ky_font_subset.h"
#include "rv_content.h"

#include <mupdf/fitz.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <QFile>
#include <QTemporaryDir>

namespace {

// Fixed paths: where the fonts are kept elsewhere, init skips the tests.
const char *const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char *const kNotoCollection = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// A loaded font file in memory, asked which characters it maps.
class FaceProbe
{
public:
    // FreeType reads from the caller's memory without copying it, so data has to outlive the
    // probe. Null data or an unreadable font leaves m_face null, and the queries then answer
    // false, 0 or empty.
    FaceProbe(const unsigned char *data, unsigned length)
    {
        if (FT_Init_FreeType(&m_library) == 0 && data)
            FT_New_Memory_Face(m_library, data, static_cast<FT_Long>(length), 0, &m_face);
    }
    ~FaceProbe()
    {
        // The face goes first, because FT_Done_FreeType also destroys the faces that still belong
        // to the library.
        if (m_face)
            FT_Done_Face(m_face);
        FT_Done_FreeType(m_library);
    }
    bool isValid() const { return m_face != nullptr; }
    // FreeType returns glyph index 0 for a character the font does not map.
    bool has(FT_ULong code) const { return m_face && FT_Get_Char_Index(m_face, code) != 0; }
    long glyphs() const { return m_face ? m_face->num_glyphs : 0; }
    QByteArray family() const { return m_face ? QByteArray(m_face->family_name) : QByteArray(); }

private:
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
};

bool fontsInstalled()
{
    return QFile::exists(QString::fromLatin1(kDejaVu)) && QFile::exists(QString::fromLatin1(kNotoCollection));
}

} // namespace

class TestFontSubset : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void keepsTheTextsCharacters();
    void writersAddTheLeadingCharacter();
    void malformedSequencesAreSkipped();
    void emptyTextKeepsNoCharacter();
    void failedSubsetLeavesLengthAlone();
    void subsetToFile();
    void faceLookup_data();
    void faceLookup();
    void collectionFaceByFamily();
};

void TestFontSubset::init()
{
    if (!fontsInstalled())
        QSKIP("fonts-dejavu-core and fonts-noto-cjk are needed");
}

void TestFontSubset::keepsTheTextsCharacters()
{
    font_subset_session session;
    const QByteArray text = QByteArrayLiteral("Sign");
    session.init(kDejaVu, text.constData(), size_t(text.size()), 0);
    unsigned length = 0;
    // These bytes are read while the session is in scope and are not freed here, unlike the block
    // from rv_subset_font_to_memory, which goes back through fz_free.
    const unsigned char *bytes = session.finish_to_memory(&length);
    QVERIFY(bytes);
    QVERIFY(!session.subsetFailed);
    QVERIFY(length > 0);
    // Finishing has already let go of the source face and the subset input, before the session
    // itself ends.
    QVERIFY(session.sourceFace == nullptr && session.subsetInput == nullptr);
    FaceProbe probe(bytes, length);
    QVERIFY(probe.isValid());
    for (char c : text)
        QVERIFY(probe.has(FT_ULong(c)));
    QVERIFY(!probe.has('X'));
    // Four characters and the missing-glyph entry make five glyphs; the limit leaves room for
    // three more.
    QVERIFY(probe.glyphs() <= 8);
}

void TestFontSubset::writersAddTheLeadingCharacter()
{
    initBaseContext();
    fz_context *ctx = baseContext();
    unsigned length = 0;
    // E7 AD BE decodes to 0x7000 + 0xB40 + 0x3E = 0x7B7E, the code probed below.
    const QByteArray text = QByteArrayLiteral("AB\xE7\xAD\xBE"); // AB签
    unsigned char *bytes = rv_subset_font_to_memory(ctx, kNotoCollection, text.constData(), size_t(text.size()), 2,
                                                    &length);
    QVERIFY(bytes);
    {
        // The inner block ends the probe before fz_free releases the memory its face reads from.
        FaceProbe probe(bytes, length);
        QVERIFY(probe.has('A') && probe.has('B') && probe.has(0x7B7E));
        // U+554A is not in the text: the writer adds it by itself.
        QVERIFY(probe.has(0x554A));
        QVERIFY(!probe.has('C'));
        QVERIFY(probe.family().startsWith("Noto Sans CJK"));
    }
    fz_free(ctx, bytes);
}

void TestFontSubset::malformedSequencesAreSkipped()
{
    // A stray continuation byte, a lead byte without its continuation, and a
    // three-byte sequence cut off by the end of the text.
    const QByteArray text = QByteArrayLiteral("a\x80" "b\xC3" "c\xE7\xAD");
    font_subset_session session;
    session.init(kDejaVu, text.constData(), size_t(text.size()), 0);
    unsigned length = 0;
    const unsigned char *bytes = session.finish_to_memory(&length);
    QVERIFY(bytes);
    FaceProbe probe(bytes, length);
    // The 'c' directly follows the broken lead byte C3, so it is kept only if decoding drops the
    // lead byte alone and resumes at the next one.
    QVERIFY(probe.has('a') && probe.has('b') && probe.has('c'));
}

void TestFontSubset::emptyTextKeepsNoCharacter()
{
    font_subset_session session;
    // The length of 0 decides, not the terminator: the letters behind the pointer must not be read
    // as text.
    session.init(kDejaVu, "abc", 0, 0);
    unsigned length = 0;
    const unsigned char *bytes = session.finish_to_memory(&length);
    QVERIFY(bytes);
    FaceProbe probe(bytes, length);
    QVERIFY(!probe.has('a'));
    // At most glyph 0, the missing glyph, may remain.
    QVERIFY(probe.glyphs() <= 1);
}

void TestFontSubset::failedSubsetLeavesLengthAlone()
{
    font_subset_session *session = ky_font_subset_new();
    // The missing font shows up when the session is finished: a null result, with subsetFailed
    // set.
    ky_font_subset_init(session, "/nonexistent/font.ttf", "abc", 3, 0);
    // A recognisable value, so that any write to length on the failure path shows.
    unsigned length = 4242;
    QVERIFY(ky_font_subset_finish_to_memory(session, &length) == nullptr);
    QCOMPARE(length, 4242u);
    QVERIFY(session->subsetFailed);
    // Takes the pointer's address and resets it to null.
    ky_font_subset_delete(&session);
    QVERIFY(session == nullptr);

    initBaseContext();
    QVERIFY(rv_subset_font_to_memory(baseContext(), "/nonexistent/font.ttf", "abc", 3, 0, &length) == nullptr);
    QCOMPARE(length, 4242u);
}

void TestFontSubset::subsetToFile()
{
    QTemporaryDir dir;
    const QByteArray out = QFile::encodeName(dir.filePath(QStringLiteral("subset.ttf")));
    font_subset_session *session = ky_font_subset_new();
    ky_font_subset_init(session, kDejaVu, "Quillo", 6, 0);
    QCOMPARE(ky_font_subset_finish_to_file(session, out.constData()), 1);
    ky_font_subset_delete(&session);
    QFile file(QString::fromLocal8Bit(out));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    FaceProbe probe(reinterpret_cast<const unsigned char *>(bytes.constData()), unsigned(bytes.size()));
    QVERIFY(probe.has('Q') && probe.has('u'));
    QVERIFY(!probe.has('Z'));

    initBaseContext();
    const QByteArray second = QFile::encodeName(dir.filePath(QStringLiteral("second.ttf")));
    // This writer takes no length, so the text has to end with a zero byte.
    QCOMPARE(rv_subset_font_to_file(baseContext(), kDejaVu, "xyz", second.constData(), 0), 1);
    // The font is readable here; the output's directory does not exist, and the result is 0.
    QCOMPARE(rv_subset_font_to_file(baseContext(), kDejaVu, "xyz", "/nonexistent/dir/out.ttf", 0), 0);
}

void TestFontSubset::faceLookup_data()
{
    QTest::addColumn<QString>("font");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    QTest::newRow("single font, its style") << QString::fromLatin1(kDejaVu) << QStringLiteral("Book") << 0;
    QTest::newRow("single font, other style") << QString::fromLatin1(kDejaVu) << QStringLiteral("Bold") << -1;
    // Several faces carry this style, and the first of them, index 0, is the answer.
    QTest::newRow("collection, shared style") << QString::fromLatin1(kNotoCollection) << QStringLiteral("Regular") << 0;
    QTest::newRow("collection, missing style") << QString::fromLatin1(kNotoCollection) << QStringLiteral("Italic") << -1;
    QTest::newRow("names compare exactly") << QString::fromLatin1(kDejaVu) << QStringLiteral("book") << -1;
    QTest::newRow("unreadable file") << QStringLiteral("/nonexistent/font.ttc") << QStringLiteral("Regular") << -1;
}

void TestFontSubset::faceLookup()
{
    QFETCH(QString, font);
    QFETCH(QString, name);
    QFETCH(int, index);
    // The temporary byte arrays live until the full expression ends, so both pointers stay valid
    // during the call.
    QCOMPARE(find_font_face_index(QFile::encodeName(font).constData(), name.toUtf8().constData()), index);
}

// Collections whose faces share one style (a family per script) are looked up by
// family name: every face is found at its own index.
void TestFontSubset::collectionFaceByFamily()
{
    FT_Library library;
    QCOMPARE(FT_Init_FreeType(&library), 0);
    FT_Face face;
    // Face 0 is opened just to learn how many faces the collection has.
    QCOMPARE(FT_New_Face(library, kNotoCollection, 0, &face), 0);
    const long faces = face->num_faces;
    FT_Done_Face(face);
    QVERIFY(faces > 1);
    for (long i = 0; i < faces; ++i) {
        QCOMPARE(FT_New_Face(library, kNotoCollection, i, &face), 0);
        // Copied before FT_Done_Face, which frees the name along with the face.
        const QByteArray family(face->family_name);
        FT_Done_Face(face);
        QCOMPARE(find_font_face_index(kNotoCollection, family.constData()), int(i));
    }
    FT_Done_FreeType(library);
}

QUILLO_TEST_MAIN(TestFontSubset)
#include "tst_font_subset.moc"
