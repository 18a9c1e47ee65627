/*
 * Checks form widgets in two independent ways: a pikepdf script reports what the file stores for
 * them, and pixel counts on a rendered first page tell what is visibly drawn. Both pixel checks
 * render at 144 dpi, turn the rectangle from bottom-up points into top-down pixels, and count a
 * pixel as dark when its grey value is below 128.
 */
#include "formdrawings.h"

#include "outsidetools.h"
#include "pdfcheck.h"

#include <QImage>
#include <QtMath>

namespace FormDrawings {

namespace {

// Name and value are looked up through the parents, since a widget may inherit them; the value
// nearest the widget wins. Two widgets named "colour" become "colour#0" and "colour#1". A stream
// directly under /N is keyed "N", one for state /Yes is keyed "N/Yes". The hash covers the stored
// bytes, so recompressing a stream changes it too.
const char *const kWidgetsScript = R"PY(
import sys, json, hashlib, pikepdf
pdf = pikepdf.open(sys.argv[1])
def full_name(node):
    parts = []
    while node is not None:
        if '/T' in node:
            parts.insert(0, str(node.T))
        node = node.get('/Parent')
    return '.'.join(parts)
def field_value(node):
    while node is not None:
        if '/V' in node:
            return str(node.V)
        node = node.get('/Parent')
    return ''
def uses_font(stream):
    resources = stream.get('/Resources')
    return resources is not None and '/Font' in resources
widgets = [a for a in pdf.pages[0].obj.get('/Annots', []) if a.get('/Subtype') == pikepdf.Name.Widget]
names = [full_name(a) for a in widgets]
seen = {}
out = {}
for a, name in zip(widgets, names):
    key = name
    if names.count(name) > 1:
        key = '%s#%d' % (name, seen.get(name, 0))
        seen[name] = seen.get(name, 0) + 1
    drawings, fonts = {}, []
    for kind, entry in a.get('/AP', {}).items():
        streams = {'': entry} if isinstance(entry, pikepdf.Stream) else dict(entry.items())
        for state, stream in streams.items():
            drawing = kind[1:] + state
            drawings[drawing] = hashlib.sha256(stream.read_raw_bytes()).hexdigest()
            if uses_font(stream):
                fonts.append(drawing)
    out[key] = {'AS': str(a.get('/AS', '')), 'V': field_value(a), 'drawings': drawings, 'fonts': fonts}
print(json.dumps(out))
)PY";

} // namespace

QJsonObject widgets(const QString &path)
{
    return PdfCheck::pikepdf(QString::fromLatin1(kWidgetsScript), path).toObject();
}

double inkIn(const QString &path, const QRectF &rect, qreal inset)
{
    const int dpi = 144;
    const QImage page = OutsideTools::renderPage(path, 1, dpi);
    if (page.isNull())
        return -1;
    // Two pixels per point: on a page 1584 pixels high, a rectangle from y 700 to 720 covers rows
    // 144 to 183. The 1 is subtracted because a QRect built from two points includes both.
    const qreal scale = dpi / 72.0;
    const QRectF inner = rect.adjusted(inset, inset, -inset, -inset);
    // The image's rows run down from the top of the page.
    const QRect box(QPoint(qRound(inner.left() * scale), qRound(page.height() - inner.bottom() * scale)),
                    QPoint(qRound(inner.right() * scale) - 1, qRound(page.height() - inner.top() * scale) - 1));
    int dark = 0;
    int all = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            ++all;
            dark += qGray(page.pixel(x, y)) < 128;
        }
    }
    // An inset of half the width or height leaves no pixels, which also gives -1.
    return all > 0 ? double(dark) / all : -1;
}

double frameAround(const QString &path, const QRectF &rect, qreal depth)
{
    const int dpi = 144;
    const QImage page = OutsideTools::renderPage(path, 1, dpi);
    if (page.isNull())
        return -1;
    const qreal scale = dpi / 72.0;
    const QRect box = QRect(QPoint(qRound(rect.left() * scale), qRound(page.height() - rect.bottom() * scale)),
                            QPoint(qRound(rect.right() * scale) - 1, qRound(page.height() - rect.top() * scale) - 1))
                          .intersected(page.rect());
    // A depth of 1.5 points gives 3 pixels; a depth of 0 still examines the outermost row.
    const int reach = qMax(1, qCeil(depth * scale));
    // A box this small would leave no positions between the corners, and cover() would divide by
    // zero.
    if (box.width() <= 2 * reach || box.height() <= 2 * reach)
        return -1;
    const auto dark = [&page](int x, int y) { return qGray(page.pixel(x, y)) < 128; };
    // Along a side, from one corner's reach to the other's: whether some pixel
    // between the side and `reach` pixels inside it is dark.
    const auto cover = [&](bool horizontal, int edge, int inward) {
        // The corners are left out because ink there may belong to the adjoining side.
        const int from = horizontal ? box.left() + reach : box.top() + reach;
        const int to = horizontal ? box.right() - reach : box.bottom() - reach;
        int inked = 0;
        for (int along = from; along <= to; ++along) {
            for (int in = 0; in < reach; ++in) {
                const int across = edge + in * inward;
                if (horizontal ? dark(along, across) : dark(across, along)) {
                    ++inked;
                    break;
                }
            }
        }
        return double(inked) / (to - from + 1);
    };
    // The minimum makes one missing side show: covers of 1, 1, 1 and 0 give 0, where an average
    // would give 0.75.
    return qMin(qMin(cover(true, box.top(), 1), cover(true, box.bottom(), -1)),
                qMin(cover(false, box.left(), 1), cover(false, box.right(), -1)));
}

} // namespace FormDrawings
