import QtQuick
import KyPdf 1.0
import "KyEditDrawing.js" as KyEditDrawing

// The square handles that resize an edit object's item on its page. Eight
// handles (corners and edge middles) move the edges they sit on; with
// keepRatio only the four corners are shown and the item keeps the proportions
// it had when the handle was pressed. The corner or edge opposite the handle
// stays where it is, and the item never leaves the page or falls below the
// smallest size. Like moving, resizing needs the document's edit password.
Item {
    id: handles

    // The item that is resized; the handles cover it.
    property Item target: null
    // The target's document: without its edit password the handles change nothing.
    property var document: null
    // The size of the page image the item sits on.
    property size bounds: Qt.size(0, 0)
    property bool keepRatio: false
    property real minWidth: 15
    property real minHeight: 5
    property int handleSize: KyTheme.shapeHandleSize

    signal beginResize()
    signal endResize()

    anchors.fill: parent

    // Each handle: where it sits (0 left or top, 0.5 middle, 1 right or bottom).
    readonly property var places: keepRatio
        ? [[0, 0], [1, 0], [0, 1], [1, 1]]
        : [[0, 0], [0.5, 0], [1, 0], [0, 0.5], [1, 0.5], [0, 1], [0.5, 1], [1, 1]]

    // The target's rectangle when the handle at (fx, fy) has moved by (dx, dy)
    // from the rectangle r.
    function resized(r, fx, fy, dx, dy) {
        const right = r.x + r.width
        const bottom = r.y + r.height
        if (keepRatio) {
            const ratio = r.width / Math.max(1e-6, r.height)
            let w = r.width + (fx === 1 ? dx : -dx)
            // Neither side below its smallest size, nor past the page.
            w = Math.max(w, minWidth, minHeight * ratio)
            const maxW = fx === 1 ? bounds.width - r.x : right
            const maxH = fy === 1 ? bounds.height - r.y : bottom
            w = Math.min(w, maxW, maxH * ratio)
            const h = w / ratio
            return Qt.rect(fx === 1 ? r.x : right - w, fy === 1 ? r.y : bottom - h, w, h)
        }
        let x = r.x, y = r.y, w = r.width, h = r.height
        if (fx === 0) {
            x = Math.max(0, Math.min(right - minWidth, r.x + dx))
            w = right - x
        } else if (fx === 1) {
            w = Math.max(minWidth, Math.min(bounds.width - r.x, r.width + dx))
        }
        if (fy === 0) {
            y = Math.max(0, Math.min(bottom - minHeight, r.y + dy))
            h = bottom - y
        } else if (fy === 1) {
            h = Math.max(minHeight, Math.min(bounds.height - r.y, r.height + dy))
        }
        return Qt.rect(x, y, w, h)
    }

    function cursorFor(fx, fy) {
        if (fx === 0.5)
            return Qt.SizeVerCursor
        if (fy === 0.5)
            return Qt.SizeHorCursor
        return fx === fy ? Qt.SizeFDiagCursor : Qt.SizeBDiagCursor
    }

    Repeater {
        model: handles.places
        delegate: Rectangle {
            id: handle
            required property var modelData
            required property int index
            readonly property real fx: modelData[0]
            readonly property real fy: modelData[1]
            objectName: "resizeHandle" + index
            width: handles.handleSize
            height: handles.handleSize
            x: handles.target ? KyEditDrawing.onPixel(handles.target.x, handles.width * fx - width / 2)
                              : handles.width * fx - width / 2
            y: handles.target ? KyEditDrawing.onPixel(handles.target.y, handles.height * fy - height / 2)
                              : handles.height * fy - height / 2
            color: KyTheme.white
            border.width: 1
            border.color: KyTheme.brandColor

            KyHandleArea {
                anchors.fill: parent
                anchors.margins: -3
                document: handles.document
                cursorShape: handles.cursorFor(handle.fx, handle.fy)
                property point origin
                property rect startRect
                onStarted: (mouse) => {
                    const t = handles.target
                    origin = mapToItem(t.parent, mouse.x, mouse.y)
                    startRect = Qt.rect(t.x, t.y, t.width, t.height)
                    handles.beginResize()
                }
                onMoved: (mouse) => {
                    const t = handles.target
                    const p = mapToItem(t.parent, mouse.x, mouse.y)
                    const r = handles.resized(startRect, handle.fx, handle.fy, p.x - origin.x, p.y - origin.y)
                    t.x = r.x
                    t.y = r.y
                    t.width = r.width
                    t.height = r.height
                }
                onFinished: handles.endResize()
            }
        }
    }
}
