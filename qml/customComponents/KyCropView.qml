import QtQuick
import KyPdf 1.0

// The crop frame on its page: a dashed frame with a handle at each corner.
// Dragging the frame moves it, a handle moves its two sides; the frame stays on
// the page and keeps a least size. Every move or resize goes back to the crop
// item in page points. A double-click asks for the crop settings, Delete or
// Backspace removes the frame.
FocusScope {
    id: frame

    // The crop item (a KySignData of the crop kind) this frame stands for.
    property var signData: null
    property var document: null
    // This window's zoom and tool for the document; without a window's
    // view, the document's own.
    property KyViewState viewState: null
    readonly property var toolState: viewState ? viewState : document
    // The size of the page image the frame sits on.
    property size layerSize: Qt.size(0, 0)

    readonly property bool reading: document !== null && toolState.readerType === KySignType.Normal

    // The frame was double-clicked: its settings window should open.
    signal settingsRequested(var cropData)
    signal beginDrag()
    signal endDrag()

    // The frame's rectangle back in page points.
    function storeGeometry() {
        if (!signData)
            return
        signData.rectInPDF = signData.convertRect(Qt.rect(x, y, width, height), layerSize, signData.pageSize)
        document.signDataChanged(signData.pageNumber)
    }

    // Moves the sides a corner handle holds by (dx, dy), within the page and
    // above the least size. left and top tell which sides the corner holds.
    function resizeFrom(left, top, dx, dy) {
        const minW = KyTheme.cropMinWidth
        const minH = KyTheme.cropMinHeight
        if (left) {
            const nx = Math.max(0, Math.min(x + width - minW, x + dx))
            width += x - nx
            x = nx
        } else {
            width = Math.max(minW, Math.min(layerSize.width - x, width + dx))
        }
        if (top) {
            const ny = Math.max(0, Math.min(y + height - minH, y + dy))
            height += y - ny
            y = ny
        } else {
            height = Math.max(minH, Math.min(layerSize.height - y, height + dy))
        }
    }

    Component.onCompleted: forceActiveFocus()

    Keys.onPressed: (event) => {
        if (event.key !== Qt.Key_Delete && event.key !== Qt.Key_Backspace)
            return
        event.accepted = true
        document.deleteSignData(signData)
    }

    Canvas {
        id: dashes
        objectName: "cropDashes"
        anchors.fill: parent
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.strokeStyle = KyTheme.cropFrame
            ctx.lineWidth = 1
            ctx.setLineDash([KyTheme.cropDash, KyTheme.cropDash])
            ctx.beginPath()
            ctx.rect(0.5, 0.5, width - 1, height - 1)
            ctx.stroke()
        }
    }

    MouseArea {
        id: mover
        objectName: "cropMover"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        cursorShape: Qt.SizeAllCursor
        preventStealing: true
        drag.target: frame
        drag.minimumX: 0
        drag.minimumY: 0
        drag.maximumX: frame.layerSize.width - frame.width
        drag.maximumY: frame.layerSize.height - frame.height
        drag.threshold: 2
        drag.smoothed: false
        property bool moved: false
        onPressed: {
            moved = false
            frame.forceActiveFocus()
            frame.beginDrag()
        }
        onPositionChanged: {
            if (drag.active)
                moved = true
        }
        onReleased: {
            frame.endDrag()
            if (moved)
                frame.storeGeometry()
        }
        onClicked: {
            if (frame.reading && frame.signData && !frame.signData.isSelect)
                frame.document.selectSignData(frame.signData)
        }
        onDoubleClicked: frame.settingsRequested(frame.signData)
    }

    // The corner handles: top-left, top-right, bottom-left, bottom-right.
    Repeater {
        model: [
            { name: "cropHandleTopLeft", left: true, top: true, cursor: Qt.SizeFDiagCursor },
            { name: "cropHandleTopRight", left: false, top: true, cursor: Qt.SizeBDiagCursor },
            { name: "cropHandleBottomLeft", left: true, top: false, cursor: Qt.SizeBDiagCursor },
            { name: "cropHandleBottomRight", left: false, top: false, cursor: Qt.SizeFDiagCursor }
        ]
        delegate: Rectangle {
            required property var modelData
            objectName: modelData.name
            width: KyTheme.cropHandleSize
            height: KyTheme.cropHandleSize
            x: (modelData.left ? 0 : frame.width) - width / 2
            y: (modelData.top ? 0 : frame.height) - height / 2
            color: KyTheme.white
            border.color: KyTheme.cropFrame
            border.width: 1
            MouseArea {
                anchors.fill: parent
                anchors.margins: -3
                cursorShape: parent.modelData.cursor
                preventStealing: true
                property point origin
                onPressed: (mouse) => {
                    origin = mapToItem(frame.parent, mouse.x, mouse.y)
                    frame.forceActiveFocus()
                    frame.beginDrag()
                }
                onPositionChanged: (mouse) => {
                    const p = mapToItem(frame.parent, mouse.x, mouse.y)
                    frame.resizeFrom(parent.modelData.left, parent.modelData.top, p.x - origin.x, p.y - origin.y)
                    origin = p
                }
                onReleased: {
                    frame.endDrag()
                    frame.storeGeometry()
                }
            }
        }
    }
}
