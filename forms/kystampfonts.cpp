/*
 * Makes the engine's own stamp faces known to Qt and hands out their family names.
 * KyStampFonts::family() answers from a static name per face; on a miss registerFace() fetches the
 * face from the engine and adds it to the application's fonts. An empty name means failure
 * throughout.
 */
#include "kystampfonts.h"

#include "rv_text_measure.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDecorations)

namespace {

QString registerFace(fz_context *ctx, bool cjk)
{
    const unsigned char *data = nullptr;
    int length = 0;
    int index = 0;
    char family[256];
    if (!ctx || rv_stamp_font_face(ctx, cjk ? 1 : 0, &data, &length, &index, family, sizeof family) != 0) {
        qCWarning(lcDecorations) << "the engine has no face for the stamp font" << (cjk ? "Song" : "Courier");
        return QString();
    }
    const QString name = QString::fromUtf8(family);
    if (QFontDatabase::hasFamily(name))
        return name;
    // The engine's font data lives as long as the program: Qt may keep it
    // without a copy.
    const int id = QFontDatabase::addApplicationFontFromData(
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), length));
    // Getting an id is not enough: callers draw by name, so Qt must have found this very family in
    // the data.
    if (id < 0 || !QFontDatabase::applicationFontFamilies(id).contains(name)) {
        qCWarning(lcDecorations) << "the stamp font could not be added:" << name;
        return QString();
    }
    return name;
}

} // namespace

QString KyStampFonts::family(fz_context *ctx, bool cjk)
{
    static QString latin;
    static QString song;
    static bool latinDone = false;
    static bool songDone = false;
    QString &name = cjk ? song : latin;
    bool &done = cjk ? songDone : latinDone;
    if (!done) {
        name = registerFace(ctx, cjk);
        // Only a found name ends the search; after a failure, such as a null ctx, the next call
        // tries again.
        done = !name.isEmpty();
    }
    return name;
}
