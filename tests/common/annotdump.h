#ifndef ANNOTDUMP_H
#define ANNOTDUMP_H

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// The annotations of a PDF file as pikepdf reads them, one object per
// annotation: "page" (0-based), "num" (object number), "subtype" ("Square" ...),
// "rect" (four numbers), "bw" (border width from /BS or /Border, -1 when
// neither), "irt" (object number of /IRT, 0 when none), "contents", "ca"
// (opacity, 1 when none), "c" (the /C components).
namespace AnnotDump {

QJsonArray annotations(const QString &path);

// The annotations with the given subtype.
QJsonArray ofSubtype(const QJsonArray &all, const QString &subtype);

// Each annotation of the file as "page subtype", such as "0 /Text", in file order.
QStringList pagesAndSubtypes(const QString &path);

// Each note (/Text) of the file as "contents | what it answers": a reply
// names the contents of the note its /IRT points to, a note that answers
// none "-". Sorted.
QStringList noteThreads(const QString &path);

} // namespace AnnotDump

#endif
