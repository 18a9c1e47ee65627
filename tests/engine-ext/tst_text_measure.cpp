/*
 * Tests the text measuring functions against widths worked out by hand and against the ascenders
 * and descenders MuPDF reports. The cases share one engine context, taken once in initTestCase.
 * Some let the functions pick their own fonts, others pass in a Latin and a CJK font, which the
 * test creates and drops itself.
 */
#include "quillotest.h"

#include "ky_context.h"
#include "rv_text_measure.h"

#include <mupdf/fitz.h>

// Widths and heights that stamps are placed by, checked against the fonts' own
// metrics: Courier advances 0.6 em for every glyph, the CJK font 1 em for an
// ideograph.
class TextMeasureTest : public QObject
{
    Q_OBJECT

private:
    fz_context *ctx = nullptr;

private slots:
    void initTestCase()
    {
        initBaseContext();
        ctx = baseContext();
        QVERIFY(ctx);
    }

    void width_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("size");
        QTest::addColumn<double>("expected");
        QTest::newRow("empty") << QString() << 12 << 0.0;
        // The two letters take 0.6 * 10 = 6 each and the space 6 * 1.2 = 7.2, together 19.2.
        QTest::newRow("space counts 1.2 times") << QStringLiteral("A B") << 10 << 19.2;
        QTest::newRow("ideograph from the CJK font") << QStringLiteral("\u4E2D") << 12 << 12.0;
        QTest::newRow("full-width comma from Courier") << QStringLiteral("\uFF0C") << 12 << 7.2;
        // Each ideograph takes 20 and the digit 0.6 * 20 = 12, so 20 + 12 + 20 = 52.
        QTest::newRow("mixed") << QStringLiteral("第3页") << 20 << 52.0;
        QTest::newRow("size 0") << QStringLiteral("abc") << 0 << 0.0;
    }

    void width()
    {
        QFETCH(QString, text);
        QFETCH(int, size);
        QFETCH(double, expected);
        const QByteArray utf8 = text.toUtf8();
        // Both sides are rounded to thousandths, so float error in the sum does not fail a case.
        QCOMPARE(qRound(get_text_width(ctx, size, utf8.constData()) * 1000), qRound(expected * 1000));
    }

    void widthOfMissingTextIsZero()
    {
        QCOMPARE(get_text_width(ctx, 12, nullptr), 0.0f);
    }

    void widthWithGivenFonts()
    {
        fz_font *latin = fz_new_base14_font(ctx, "Courier");
        fz_font *cjk = fz_new_cjk_font(ctx, FZ_ADOBE_GB);
        // The literal is split before B because a hex escape takes every hex digit after it, and
        // "\xADB" would be read as one escape.
        const float w = measure_text_width(ctx, latin, cjk, "A\xE4\xB8\xAD" "B", 10.5f);
        fz_drop_font(ctx, latin);
        fz_drop_font(ctx, cjk);
        QCOMPARE(qRound(w * 1000), qRound((0.6 + 1.0 + 0.6) * 10.5 * 1000));
    }

    void heightAndBaseline()
    {
        // Starts at -1 so that the 0 expected below shows the function wrote it.
        float offset = -1;
        QCOMPARE(get_text_height(ctx, 0, &offset), 0.0f);
        QCOMPARE(offset, 0.0f);

        fz_font *latin = fz_new_base14_font(ctx, "Courier");
        fz_font *cjk = fz_new_cjk_font(ctx, FZ_ADOBE_GB);
        const float a1 = fz_font_ascender(ctx, cjk), d1 = fz_font_descender(ctx, cjk);
        const float a2 = fz_font_ascender(ctx, latin), d2 = fz_font_descender(ctx, latin);
        fz_drop_font(ctx, latin);
        fz_drop_font(ctx, cjk);

        const float h = get_text_height(ctx, 10, &offset);
        QCOMPARE(h, qMax((a1 - d1) * 10, (a2 - d2) * 10));
        // Descenders lie below the baseline and are negative, so the deeper one, negated, is the
        // baseline's distance from the bottom.
        QCOMPARE(offset, -qMin(d1 * 10, d2 * 10));
        QVERIFY(offset > 0);
    }

    void bboxSpansTheMeasuredWidth()
    {
        fz_font *latin = fz_new_base14_font(ctx, "Courier");
        fz_font *cjk = fz_new_cjk_font(ctx, FZ_ADOBE_GB);
        // The advances add up to 12 + 12 + 20 = 44. The two letters end at 24, so a right edge
        // beyond that needs the ideograph.
        const fz_rect box = get_text_bbox(ctx, "AB\xE4\xB8\xAD", latin, cjk, 20);
        const fz_rect empty = get_text_bbox(ctx, "", latin, cjk, 20);
        fz_drop_font(ctx, latin);
        fz_drop_font(ctx, cjk);
        QVERIFY2(!fz_is_empty_rect(box), qPrintable(QString::number(box.x0) + " " + QString::number(box.x1)));
        // The engine may bound glyphs by the font box, so only the lower bound is exact.
        QVERIFY2(box.x0 < 1 && box.x1 > 24, qPrintable(QString::number(box.x0) + " " + QString::number(box.x1)));
        QVERIFY(fz_is_empty_rect(empty));
    }
};

QUILLO_TEST_MAIN(TextMeasureTest)
#include "tst_text_measure.moc"
