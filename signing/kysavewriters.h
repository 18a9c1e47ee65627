#ifndef KYSAVEWRITERS_H
#define KYSAVEWRITERS_H

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QSharedPointer>
#include <QString>

typedef struct fz_context fz_context;
typedef struct fz_document fz_document;

class KySignData;

// The save's writers of single edit objects: each pending object is turned into
// the plain values the engine side takes and handed to it. writeItem and
// writeReply run under the document's engine lock; prepare runs before it is
// taken, since it finds and copies font files and lays text out. GUI thread only.
namespace KySaveWriters {

// The engine document written to and the modification date of this save.
struct Target
{
    fz_context *ctx;
    fz_document *doc;
    qint64 saveTime;
};

// A text box or free text made ready for the engine: font file and face, and
// for a text box its lines with their baseline origins.
struct PreparedText
{
    QByteArray fontPath;
    QByteArray family;
    QList<QByteArray> texts;
    QList<float> positions; // x, y of each line's baseline origin
    QRectF box;             // the box the lines are written in, on the page
};
using Prepared = QHash<const KySignData *, PreparedText>;

// Finds the font of every text box and of free texts that need one, and lays
// out the boxes no view laid out. A text box whose font has no Chinese but whose
// text has takes the built-in Chinese font (and keeps it).
Prepared prepare(const QHash<int, QList<QSharedPointer<KySignData>>> &items);

// What writing one object did.
struct Outcome
{
    bool deleted = false;   // a saved annotation was deleted
    bool hasResult = false; // a text box or picture writer ran
    int result = 0;         // its result
    int newNumber = 0;      // the object number of a new annotation
    bool failed = false;    // the engine could not write it: the save must not go on
};

// The object in the user's words, for a message: its kind, its page (from 1)
// and the start of its text.
QString describe(int page, const KySignData &item);

// Writes one pending object of the page: a new object is written, a saved
// annotation that was edited is changed or deleted, anything else is passed over.
Outcome writeItem(const Target &target, int page, const KySignData &item, const Prepared &prepared);

// Writes a new reply under the annotation `parent` (0 drops it), or changes or
// deletes a saved reply that was edited.
Outcome writeReply(const Target &target, int parent, const KySignData &reply);

// "#RRGGBB" or "#AARRGGBB" as three components from 0 to 1; black (with a
// warning) for any other text.
void hexColorToRgbF(const QString &hexColor, float rgb[3]);

} // namespace KySaveWriters

#endif
