#include "quillotest.h"

#include "hostilefixtures.h"
#include "ky_context.h"
#include "ky_signature_info.h"
#include "ky_widget_picture.h"

#include <mupdf/pdf.h>

#include <QImage>
#include <QTemporaryDir>

#include <cmath>

// The size a widget's picture is drawn at: three times the widget's, or as
// large as a view can show, its aspect kept.
class TestWidgetPicture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void scaleKeepsToTheBudget_data();
    void scaleKeepsToTheBudget();
    void aHugeFieldIsListedWithAPictureWithinTheBudget();

private:
    QTemporaryDir m_dir;
    fz_context *m_ctx = nullptr;
};

void TestWidgetPicture::initTestCase()
{
    QVERIFY(m_dir.isValid());
    initBaseContext();
    m_ctx = baseContext();
    QVERIFY(m_ctx);
}

void TestWidgetPicture::scaleKeepsToTheBudget_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("scale");
    const double zoom = KY_WIDGET_PICTURE_ZOOM;
    QTest::newRow("a signature box") << 200.0 << 60.0 << zoom;
    QTest::newRow("a letter page") << 612.0 << 792.0 << std::sqrt(double(KY_WIDGET_PICTURE_MAX_PIXELS) / (612 * 792));
    QTest::newRow("a hundred metres wide") << 250000.0 << 50.0 << double(KY_WIDGET_PICTURE_MAX_SIDE) / 250000;
    QTest::newRow("a hundred metres high") << 50.0 << 250000.0 << double(KY_WIDGET_PICTURE_MAX_SIDE) / 250000;
    QTest::newRow("a square kilometre") << 3e6 << 3e6 << std::sqrt(double(KY_WIDGET_PICTURE_MAX_PIXELS)) / 3e6;
    QTest::newRow("no width") << 0.0 << 60.0 << 0.0;
}

void TestWidgetPicture::scaleKeepsToTheBudget()
{
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(double, scale);
    const float found = ky_widget_picture_scale(fz_make_rect(10, 20, float(10 + width), float(20 + height)),
                                                KY_WIDGET_PICTURE_ZOOM);
    QVERIFY2(std::abs(found - scale) <= 1e-6 * scale, qPrintable(QString::number(found, 'g', 9)));
    QVERIFY(width * found <= KY_WIDGET_PICTURE_MAX_SIDE + 0.5);
    QVERIFY(height * found <= KY_WIDGET_PICTURE_MAX_SIDE + 0.5);
    QVERIFY(width * height * found * found <= KY_WIDGET_PICTURE_MAX_PIXELS + 1.0);
}

// The extended signature listing carries the field's picture: for a field
// 250,000 pt wide it is drawn within the budget instead of taking half a
// gigabyte, and still shows the appearance.
void TestWidgetPicture::aHugeFieldIsListedWithAPictureWithinTheBudget()
{
    const QString path = m_dir.filePath(QStringLiteral("wide field.pdf"));
    QVERIFY(HostileFixtures::writeOne(QStringLiteral("huge_signature_field"), path));
    const QByteArray name = QFile::encodeName(path);
    pdf_document *doc = nullptr;
    fz_try(m_ctx)
        doc = pdf_open_document(m_ctx, name.constData());
    fz_catch(m_ctx)
        QFAIL(fz_caught_message(m_ctx));
    ky_signature_info *list = ky_signature_info_list_ex(m_ctx, doc, nullptr);
    QVERIFY(list);
    const QByteArray uri = ky_signature_info_get(list, "imgBase64");
    const QByteArray prefix = "data:image/png;base64,";
    QVERIFY(uri.startsWith(prefix));
    const QImage picture = QImage::fromData(QByteArray::fromBase64(uri.mid(prefix.size())), "PNG");
    ky_drop_signature_info_list(m_ctx, list);
    fz_drop_document(m_ctx, reinterpret_cast<fz_document *>(doc));

    QVERIFY(!picture.isNull());
    // 8192 by 1.6 pixels, rounded out to whole ones.
    QVERIFY2(picture.width() <= KY_WIDGET_PICTURE_MAX_SIDE + 1 && picture.height() <= 3,
             qPrintable(QStringLiteral("%1 x %2").arg(picture.width()).arg(picture.height())));
    QVERIFY(picture.width() >= KY_WIDGET_PICTURE_MAX_SIDE);
    // The appearance is a blue square stretched over the whole field.
    const QColor middle = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    QVERIFY2(middle.blue() > 200 && middle.red() < 50 && middle.alpha() > 200, qPrintable(middle.name(QColor::HexArgb)));
}

QUILLO_TEST_MAIN(TestWidgetPicture)
#include "tst_widget_picture.moc"
