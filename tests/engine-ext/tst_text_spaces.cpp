#include "quillotest.h"

#include "ky_context.h"
#include "ky_text_stext.h"

#include <mupdf/fitz.h>

// Which of the spaces the engine's structured text makes in a gap between two
// glyphs the page's text keeps. Each case is one line of glyphs set at 10
// points, one after another by their own advance; in the layout, "_" is a gap
// of 0.45 em placed by the file without a glyph, " " a space glyph of the file.
// A font whose advances fall short of the file's widths shows such a gap after
// every glyph of a kind: after every CJK glyph in the files ReportLab writes.
class TextSpacesTest : public QObject
{
    Q_OBJECT

private:
    fz_context *ctx = nullptr;
    fz_font *font = nullptr;

    static void runList(fz_context *ctx, void *list, fz_device *dev)
    {
        fz_run_display_list(ctx, static_cast<fz_display_list *>(list), dev, fz_identity, fz_infinite_rect, nullptr);
    }

    // What a page's text reads for layout, its lines joined by "\n": the
    // text search and copy read, or with engineOnly the engine's own. A null
    // string when the engine failed.
    QString pageText(const QString &layout, bool engineOnly = false)
    {
        constexpr float kSize = 10;
        constexpr float kGap = 0.45f * kSize;
        const fz_rect bounds = fz_make_rect(0, 0, 612, 200);
        const QList<uint> codes = layout.toUcs4();
        fz_text *text = nullptr;
        fz_display_list *list = nullptr;
        fz_device *dev = nullptr;
        fz_stext_page *stext = nullptr;
        fz_buffer *out = nullptr;
        QByteArray read;
        bool ok = true;
        fz_var(text);
        fz_var(list);
        fz_var(dev);
        fz_var(stext);
        fz_var(out);
        fz_try(ctx)
        {
            const float black = 0;
            text = fz_new_text(ctx);
            float x = 72;
            for (const uint c : codes) {
                if (c == '_') {
                    x += kGap;
                    continue;
                }
                const int glyph = fz_encode_character(ctx, font, int(c));
                fz_show_glyph(ctx, text, font, fz_make_matrix(kSize, 0, 0, -kSize, x, 100), glyph, int(c), 0, 0,
                              FZ_BIDI_LTR, FZ_LANG_UNSET);
                x += fz_advance_glyph(ctx, font, glyph, 0) * kSize;
            }
            list = fz_new_display_list(ctx, bounds);
            dev = fz_new_list_device(ctx, list);
            fz_fill_text(ctx, dev, text, fz_identity, fz_device_gray(ctx), &black, 1, fz_default_color_params);
            fz_close_device(ctx, dev);
            stext = engineOnly ? fz_new_stext_page_from_display_list(ctx, list, nullptr)
                               : ky_text_new_stext(ctx, bounds, runList, list);
            out = fz_new_buffer(ctx, 256);
            for (fz_stext_block *block = stext->first_block; block; block = block->next) {
                if (block->type != FZ_STEXT_BLOCK_TEXT)
                    continue;
                for (fz_stext_line *l = block->u.t.first_line; l; l = l->next) {
                    if (fz_buffer_storage(ctx, out, nullptr) > 0)
                        fz_append_byte(ctx, out, '\n');
                    for (fz_stext_char *ch = l->first_char; ch; ch = ch->next)
                        fz_append_rune(ctx, out, ch->c);
                }
            }
        }
        fz_always(ctx)
        {
            fz_drop_stext_page(ctx, stext);
            fz_drop_device(ctx, dev);
            fz_drop_display_list(ctx, list);
            fz_drop_text(ctx, text);
        }
        fz_catch(ctx)
            ok = false;
        if (out) {
            unsigned char *data = nullptr;
            const size_t n = fz_buffer_storage(ctx, out, &data);
            read = QByteArray(reinterpret_cast<const char *>(data), qsizetype(n));
            fz_drop_buffer(ctx, out);
        }
        return ok ? QString::fromUtf8(read) : QString();
    }

private slots:
    void initTestCase()
    {
        initBaseContext();
        ctx = baseContext();
        QVERIFY(ctx);
        fz_try(ctx)
            font = fz_new_font_from_file(ctx, nullptr, "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", 0, 0);
        fz_catch(ctx)
            font = nullptr;
        QVERIFY2(font, "WenQuanYi Micro Hei (fonts-wqy-microhei) is needed");
    }

    void cleanupTestCase()
    {
        fz_drop_font(ctx, font);
    }

    // The layouts show what they stand for: the engine spaces every gap.
    void theEngineMarksTheGaps()
    {
        QCOMPARE(pageText(QStringLiteral("条_款_29：_第3条_"), true), QStringLiteral("条 款 29： 第3条"));
        QCOMPARE(pageText(QStringLiteral("签_订_ PDF 合_同_"), true), QStringLiteral("签 订  PDF 合 同"));
    }

    void spaces_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("read");
        QTest::newRow("Chinese") << QStringLiteral("甲_方_与_乙_方_") << QStringLiteral("甲方与乙方");
        QTest::newRow("Chinese words placed apart") << QStringLiteral("甲方_乙方") << QStringLiteral("甲方乙方");
        QTest::newRow("digits beside spaced Chinese")
            << QStringLiteral("条_款_29：_第_3条_，_2026年_12月_17日_") << QStringLiteral("条款29：第3条，2026年12月17日");
        QTest::newRow("Latin beside spaced Chinese") << QStringLiteral("签_订_PDF合_同_") << QStringLiteral("签订PDF合同");
        QTest::newRow("spaces of the file beside spaced Chinese")
            << QStringLiteral("签_订_ PDF 合_同_") << QStringLiteral("签订 PDF 合同");
        QTest::newRow("a space of the file after digits")
            << QStringLiteral("第_3条_ 条_款_ 29 与_") << QStringLiteral("第3条 条款 29 与");
        // The font's digits fall short this time, its ideographs do not.
        QTest::newRow("spaced digits beside Chinese") << QStringLiteral("条款29_：第3_条") << QStringLiteral("条款29：第3条");
        QTest::newRow("katakana beside Latin") << QStringLiteral("PDFフ_ァ_イ_ル_") << QStringLiteral("PDFファイル");
        QTest::newRow("spaced Korean, words spaced by the file")
            << QStringLiteral("한_국_어_ 텍_스_트_ 2026년_") << QStringLiteral("한국어 텍스트 2026년");
        // Gaps a file places itself, in a font that fits its glyphs, are
        // the words' spaces.
        QTest::newRow("Korean words placed apart") << QStringLiteral("한국어_텍스트를_읽다") << QStringLiteral("한국어 텍스트를 읽다");
        QTest::newRow("Latin placed apart beside Chinese") << QStringLiteral("使用_TeX_排版") << QStringLiteral("使用 TeX 排版");
        QTest::newRow("Latin words placed apart") << QStringLiteral("hello_world") << QStringLiteral("hello world");
        QTest::newRow("Latin words") << QStringLiteral("hello world") << QStringLiteral("hello world");
    }

    void spaces()
    {
        QFETCH(QString, layout);
        QFETCH(QString, read);
        QCOMPARE(pageText(layout), read);
    }
};

QUILLO_TEST_MAIN(TextSpacesTest)
#include "tst_text_spaces.moc"
