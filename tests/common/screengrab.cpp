/*
 * Draws a window or widget after a wait, optionally keeps the picture on disk, and judges whether
 * anything was drawn. Both grabs run in the same order: check the target, wait, draw, keep.
 * Keeping has no say in the result, so tests get the image with or without a screenshot folder.
 */
#include "screengrab.h"

#include <QDir>
#include <QFile>
#include <QQuickWindow>
#include <QSet>
#include <QTest>
#include <QWidget>

namespace ScreenGrab {

namespace {

void keep(const QImage &image, const QString &name)
{
    const QString folder = qEnvironmentVariable("QUILLO_SCREENSHOT_DIR");
    if (folder.isEmpty() || image.isNull())
        return;
    QDir().mkpath(folder);
    image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace

QImage grab(QObject *window, const QString &name, int waitMs)
{
    auto *quick = qobject_cast<QQuickWindow *>(window);
    if (!quick)
        return {};
    // qWait handles events while it waits, so loading and rendering can go on before the grab.
    QTest::qWait(waitMs);
    const QImage image = quick->grabWindow();
    keep(image, name);
    return image;
}

QImage grabWidget(QWidget *widget, const QString &name, int waitMs)
{
    if (!widget)
        return {};
    QTest::qWait(waitMs);
    const QImage image = widget->grab().toImage();
    keep(image, name);
    return image;
}

bool looksDrawn(const QImage &image)
{
    if (image.isNull())
        return false;
    QSet<QRgb> colours;
    // Every seventh pixel each way is enough: a 700 x 350 image gives 100 x 50 samples. At least
    // four different colours among them are needed.
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    }
    return colours.size() > 3;
}

QString copyManual(const QString &folder)
{
    QString source = qEnvironmentVariable("QUILLO_SCREENSHOT_OUTLINE_PDF");
    if (source.isEmpty() || !QFile::exists(source))
        source = QStringLiteral(QUILLO_SOURCE_DIR "/samples/sample.pdf");
    const QString copy = QDir(folder).filePath(QStringLiteral("用户手册.pdf"));
    // QFile::copy refuses an existing target, so a second call with the same folder returns an
    // empty string.
    return QFile::copy(source, copy) ? copy : QString();
}

} // namespace ScreenGrab
