import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0
import "KyEditDrawing.js" as KyEditDrawing

// The item of one annotation on its page (pictures, text and the crop frame
// have views of their own): draws the object at its opacity, marks an annotation
// that carries contents, shows the selection frame, selects on a click, moves
// with the mouse, resizes from its handles (eight on rectangles and ellipses,
// four keeping the proportions on ink), reshapes a line from its ends, and
// asks the page to delete the object on Delete or Backspace or to offer its
// context menu on a right click.
// Geometry goes back to the object in page points on every release.
FocusScope {
    id: item

    property var signData: null
    property var document: null
    // This window's zoom and tool for the document; without a window's
    // view, the document's own.
    property KyViewState viewState: null
    readonly property var toolState: viewState ? viewState : document
    // The size of the page image the item sits on, and the render scale.
    property size layerSize: Qt.size(0, 0)
    property real m_scale: 1
    // For a highlight: which of its lines this item stands for.
    property int highlightLine: -1
    // Where the object lies on the layer: the item follows it, but for the
    // while the user drags or resizes it.
    property rect place: Qt.rect(0, 0, 0, 0)
    x: place.x
    y: place.y
    width: place.width
    height: place.height

    // Back to following the object's place once a drag or resize is over.
    function followPlace() {
        x = Qt.binding(() => place.x)
        y = Qt.binding(() => place.y)
        width = Qt.binding(() => place.width)
        height = Qt.binding(() => place.height)
    }

    signal beginDrag()
    signal endDrag()
    // Delete or Backspace: the page deletes the object.
    signal deleteRequested()
    // A right click at a point of the window: the page selects the object and
    // offers its menu there.
    signal menuRequested(point scenePosition)

    readonly property int kind: signData ? signData.signType : 0
    readonly property bool selected: signData !== null && signData.isSelect
    readonly property bool isLine: kind === KySignType.AnnotLineData || kind === KySignType.AnnotArrowLineData
    readonly property bool isShape: kind === KySignType.AnnotRectData || kind === KySignType.AnnotCircleData
    readonly property bool reading: document !== null && toolState.readerType === KySignType.Normal
    // Annotations that carry a thread of replies.
    readonly property bool hasThread: kind === KySignType.AnnotData || kind === KySignType.AnnotRectData
                                      || kind === KySignType.AnnotCircleData || isLine
                                      || kind === KySignType.AnnotDrawData
                                      || (kind === KySignType.AnnotHighlightData && highlightLine === 0)
    // The note mark of an annotation that carries contents: in the corner of a
    // rectangle, ellipse or line, and on the first line of a highlight.
    readonly property bool showYellowContent: signData !== null && signData.content !== ""
                                              && (isShape || isLine
                                                  || (kind === KySignType.AnnotHighlightData && highlightLine === 0))
    // A line's ends in item pixels, and while one is dragged, where it is now.
    readonly property point lineStart: lineEnd(true)
    readonly property point lineFinish: lineEnd(false)
    property var draggedStart: null
    property var draggedFinish: null
    // Everything that changes the drawing.
    readonly property var paintKey: signData ? [signData.fillColor, signData.borderColor, signData.alpha,
                                                signData.thickness, signData.lineType, signData.drawPaths,
                                                signData.startP, signData.endP, width, height,
                                                draggedStart, draggedFinish] : []

    function colour(hex, alpha) {
        const c = document.hexColorToRgba(hex, alpha)
        return Qt.rgba(c.r, c.g, c.b, c.a)
    }

    // The item's rectangle back in page points.
    function storeGeometry() {
        if (!signData || kind === KySignType.AnnotHighlightData)
            return
        signData.rectInPDF = signData.convertRect(Qt.rect(x, y, width, height), layerSize, signData.pageSize)
        // The tab asks again whether there is something to save.
        document.signDataChanged(signData.pageNumber)
    }

    function lineEnd(start) {
        if (!signData || !isLine)
            return Qt.point(0, 0)
        const box = signData.rectInPDF
        const fx = box.width > 0 ? width / box.width : m_scale
        const fy = box.height > 0 ? height / box.height : m_scale
        const p = start ? signData.startP : signData.endP
        return Qt.point(p.x * fx, p.y * fy)
    }

    // A line whose end was dragged: both ends in page points, its box grown by
    // the line width as the line tool makes it, the ends relative to that box.
    function storeLine() {
        const toPage = (p) => Qt.point((x + p.x) * signData.pageSize.width / layerSize.width,
                                       (y + p.y) * signData.pageSize.height / layerSize.height)
        const a = toPage(draggedStart !== null ? draggedStart : lineStart)
        const b = toPage(draggedFinish !== null ? draggedFinish : lineFinish)
        draggedStart = null
        draggedFinish = null
        let box = kind === KySignType.AnnotArrowLineData
            ? document.calculateArrowBoundingRect(a, b, signData.thickness)
            : Qt.rect(Math.min(a.x, b.x), Math.min(a.y, b.y), Math.abs(b.x - a.x), Math.abs(b.y - a.y))
        const grow = Math.max(1, signData.thickness)
        box = Qt.rect(box.x - grow, box.y - grow, box.width + 2 * grow, box.height + 2 * grow)
        signData.rectInPDF = box
        signData.startP = Qt.point(a.x - box.x, a.y - box.y)
        signData.endP = Qt.point(b.x - box.x, b.y - box.y)
        document.signDataChanged(signData.pageNumber)
    }

    function select() {
        if (!signData || signData.isSelect)
            return
        // Annotations are picked while reading, once the edit password was given.
        if (!reading || !document.editPermissionCheck())
            return
        document.selectSignData(signData)
    }

    // A note placed by the note tool takes what is typed next into its
    // pop-up, as soon as the pop-up shows. The view is made again while the
    // user types (the panel that opens beside the page fits the page anew, a
    // save reloads it), so a selected note not yet written to the file counts
    // as just placed too, and its new view gives the keys back to the pop-up.
    property bool placedNote: false

    onPaintKeyChanged: shape.requestPaint()
    // Selected when made, or later while the page keeps its items: the keys
    // come here, and a note just placed hands them to its thread.
    function takeSelection() {
        if (!selected)
            return
        placedNote = kind === KySignType.AnnotData && (signData.isNew || signData.annotNum === 0)
        item.forceActiveFocus()
        if (placedNote && threadView) {
            placedNote = false
            Qt.callLater(threadView.focusContent)
        }
    }
    Component.onCompleted: takeSelection()
    onSelectedChanged: takeSelection()

    // An annotation with contents tells them, and its author, under the pointer,
    // unless its thread beside it shows them already.
    HoverHandler { id: hover }
    // Only while the item is on its page: a save makes the page's items again
    // under the pointer, and a tip due after its delay would open for an item
    // already taken off the page.
    ToolTip.visible: hover.hovered && item.parent !== null && item.parent.visible && signData !== null && signData.content !== ""
                     && !threadView
    ToolTip.delay: 500
    ToolTip.text: !signData ? "" : signData.author !== "" ? signData.author + "\n\n" + signData.content
                                                         : signData.content

    // The selected item is drawn above its neighbours, with its thread.
    z: selected ? 1 : 0

    Keys.onPressed: (event) => {
        if (event.key !== Qt.Key_Delete && event.key !== Qt.Key_Backspace)
            return
        // Only the selected object is deleted from the keyboard.
        if (!selected)
            return
        if (threadView && threadView.typing)
            return
        event.accepted = true
        item.deleteRequested()
    }

    // Notes, shapes, lines and ink.
    Canvas {
        id: shape
        anchors.fill: parent
        visible: item.kind !== KySignType.AnnotHighlightData
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const data = item.signData
            if (!data || !item.document)
                return
            const lineWidth = data.thickness * item.m_scale
            const stroke = item.colour(data.fillColor, data.alpha)
            ctx.lineCap = "round"
            ctx.lineJoin = "round"
            switch (item.kind) {
            case KySignType.AnnotData:
                // A note: a sheet in the note's colour with three lines of writing.
                ctx.fillStyle = stroke
                ctx.strokeStyle = Qt.rgba(0, 0, 0, 0.6 * data.alpha)
                ctx.lineWidth = 1
                ctx.beginPath()
                ctx.rect(0.5, 0.5, width - 1, height - 1)
                ctx.fill()
                ctx.stroke()
                for (let i = 1; i <= 3; ++i) {
                    ctx.beginPath()
                    ctx.moveTo(width * 0.2, height * i / 4.5)
                    ctx.lineTo(width * 0.8, height * i / 4.5)
                    ctx.stroke()
                }
                break
            case KySignType.AnnotRectData:
            case KySignType.AnnotCircleData: {
                const inset = lineWidth / 2
                ctx.lineWidth = lineWidth
                ctx.strokeStyle = item.colour(data.borderColor, data.alpha)
                ctx.fillStyle = item.colour(data.fillColor, data.alpha)
                ctx.beginPath()
                if (item.kind === KySignType.AnnotRectData)
                    ctx.rect(inset, inset, width - lineWidth, height - lineWidth)
                else
                    ctx.ellipse(inset, inset, width - lineWidth, height - lineWidth)
                if (data.fillColor !== "")
                    ctx.fill()
                ctx.stroke()
                break
            }
            case KySignType.AnnotLineData:
            case KySignType.AnnotArrowLineData: {
                const a = item.draggedStart !== null ? item.draggedStart : item.lineStart
                const b = item.draggedFinish !== null ? item.draggedFinish : item.lineFinish
                ctx.lineWidth = lineWidth
                ctx.strokeStyle = stroke
                ctx.fillStyle = stroke
                if (data.lineType === 1)
                    ctx.setLineDash([3, 2])
                ctx.beginPath()
                ctx.moveTo(a.x, a.y)
                ctx.lineTo(b.x, b.y)
                ctx.stroke()
                if (item.kind === KySignType.AnnotArrowLineData)
                    KyEditDrawing.arrowHead(ctx, a, b, lineWidth)
                break
            }
            case KySignType.AnnotDrawData: {
                ctx.lineWidth = lineWidth
                ctx.strokeStyle = stroke
                if (data.lineType === 0)
                    ctx.lineCap = "square"
                const paths = data.drawPaths
                for (let i = 0; i < paths.length; ++i) {
                    const path = paths[i]
                    if (path.length < 2)
                        continue
                    ctx.beginPath()
                    ctx.moveTo(path[0].x * width, path[0].y * height)
                    for (let p = 1; p < path.length; ++p)
                        ctx.lineTo(path[p].x * width, path[p].y * height)
                    ctx.stroke()
                }
                break
            }
            }
        }
    }

    MouseArea {
        id: mover
        anchors.fill: parent
        // A highlight leaves presses to the text under it (see the tap handler below).
        enabled: item.kind !== KySignType.AnnotHighlightData && item.reading
        acceptedButtons: Qt.LeftButton
        cursorShape: item.reading ? Qt.SizeAllCursor : Qt.ArrowCursor
        // Moving an object edits the document: without the edit password of
        // a protected file the object stays where it is.
        property bool mayMove: false
        drag.target: item.reading && mayMove ? item : null
        drag.minimumX: 0
        drag.minimumY: 0
        drag.maximumX: item.layerSize.width - item.width
        drag.maximumY: item.layerSize.height - item.height
        drag.threshold: 2
        // The object follows the pointer exactly, without the threshold's lag.
        drag.smoothed: false
        property bool moved: false
        onPressed: {
            moved = false
            mayMove = item.document !== null && item.document.editPermissiOnlyCheck()
            item.beginDrag()
        }
        onPositionChanged: {
            if (drag.active)
                moved = true
        }
        onReleased: {
            item.endDrag()
            if (moved)
                item.storeGeometry()
            item.followPlace()
        }
        onClicked: item.select()
    }

    // A highlight lies over text: a click selects it, while presses and double
    // clicks still reach the text selection below.
    TapHandler {
        enabled: item.kind === KySignType.AnnotHighlightData && item.reading
        gesturePolicy: TapHandler.DragThreshold
        grabPermissions: PointerHandler.ApprovesTakeOverByAnything
        onTapped: item.select()
    }

    // A right click asks for the context menu, which selects the object first.
    TapHandler {
        enabled: item.reading
        acceptedButtons: Qt.RightButton
        onTapped: (eventPoint) => item.menuRequested(eventPoint.scenePosition)
    }

    // The selection frame.
    Rectangle {
        objectName: "selectionFrame"
        anchors.fill: parent
        visible: item.selected
        color: "transparent"
        border.color: KyTheme.brandColor
        border.width: 1
    }

    // A selected line's ends, dragged to reshape it.
    Repeater {
        model: item.isLine && item.selected && item.reading ? [true, false] : []
        delegate: Rectangle {
            id: endHandle
            required property bool modelData
            objectName: modelData ? "lineStartHandle" : "lineEndHandle"
            readonly property point at: modelData ? (item.draggedStart !== null ? item.draggedStart : item.lineStart)
                                                  : (item.draggedFinish !== null ? item.draggedFinish : item.lineFinish)
            width: KyTheme.lineHandleSize
            height: KyTheme.lineHandleSize
            radius: 2
            x: KyEditDrawing.onPixel(item.x, at.x - width / 2)
            y: KyEditDrawing.onPixel(item.y, at.y - height / 2)
            // Above the line and its arrow head, which end under its middle.
            z: 2
            color: KyTheme.white
            border.color: KyTheme.brandColor
            KyHandleArea {
                anchors.fill: parent
                anchors.margins: -3
                document: item.document
                cursorShape: Qt.CrossCursor
                onStarted: item.beginDrag()
                onMoved: (mouse) => {
                    const p = mapToItem(item, mouse.x, mouse.y)
                    // Kept on the page.
                    const q = Qt.point(Math.max(-item.x, Math.min(item.layerSize.width - item.x, p.x)),
                                       Math.max(-item.y, Math.min(item.layerSize.height - item.y, p.y)))
                    if (endHandle.modelData)
                        item.draggedStart = q
                    else
                        item.draggedFinish = q
                }
                onFinished: {
                    item.endDrag()
                    if (item.draggedStart !== null || item.draggedFinish !== null)
                        item.storeLine()
                }
            }
        }
    }

    // Rectangles and ellipses resize from eight handles, at least 15 by 5;
    // ink from its corners, keeping its proportions, at least 10 by 10.
    Loader {
        z: 2
        anchors.fill: parent
        active: objectItem.selected && objectItem.reading && (objectItem.isShape || objectItem.kind === KySignType.AnnotDrawData)
        sourceComponent: KyResizeHandles {
            target: objectItem
            document: objectItem.document
            bounds: objectItem.layerSize
            keepRatio: objectItem.kind === KySignType.AnnotDrawData
            minWidth: keepRatio ? 10 : 15
            minHeight: keepRatio ? 10 : 5
            onBeginResize: objectItem.beginDrag()
            onEndResize: {
                objectItem.endDrag()
                objectItem.storeGeometry()
                objectItem.followPlace()
            }
        }
    }

    // The note mark; on a highlight it sits on the line's top left, where the
    // page item paints it too.
    Image {
        objectName: "noteMark"
        visible: item.showYellowContent
        x: item.kind === KySignType.AnnotHighlightData ? 1 : 0
        y: x
        width: KyTheme.noteMarkSize
        height: KyTheme.noteMarkSize
        source: "qrc:/qml/icons/annot_yellow_content.svg"
        sourceSize: Qt.size(KyTheme.noteMarkSize * 2, KyTheme.noteMarkSize * 2)
    }

    // The thread of the selected annotation; none is made for the others.
    readonly property var threadView: threadLoader.item
    // This item, by a name that the loaders below do not hide with their own
    // "item".
    readonly property Item objectItem: item
    Loader {
        id: threadLoader
        active: objectItem.selected && objectItem.reading && objectItem.hasThread
        // Beside the object, on the side where the page has room.
        x: objectItem.x + objectItem.width + 8 + width <= objectItem.layerSize.width ? objectItem.width + 8 : -width - 8
        y: 0
        sourceComponent: KyReplyThreadView {
            document: objectItem.document
            annotation: objectItem.signData
            onCloseRequested: objectItem.document.selectSignData(null)
        }
        onLoaded: {
            if (objectItem.placedNote) {
                objectItem.placedNote = false
                // Once the thread shows the note's editor.
                Qt.callLater(threadLoader.item.focusContent)
            }
        }
    }
}
