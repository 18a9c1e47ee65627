import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0
import "customComponents"

// A picture or signature image on its page: selected with a click, moved by
// dragging, resized from its lower right corner with its proportions kept,
// turned from its upper right corner, and deleted with Delete, Backspace or
// the context menu. Every change while it is handled goes back to the object.
FocusScope {
    id: pic
    objectName: "KyPic"

    property var document: null
    // This window's zoom and tool for the document; without a window's
    // view, the document's own.
    property KyViewState viewState: null
    readonly property var toolState: viewState ? viewState : document
    property var m_signData: null
    property real m_scale: 1.0
    // The size of the page item the picture sits on.
    property size layerSize: Qt.size(0, 0)
    property color m_backColor: KyTheme.transparent
    property color m_borderSelectColor: KyTheme.brandColor
    property color m_borderColor: KyTheme.transparent
    property int m_borderWidth: 1
    property int m_minWH: 10
    property bool m_showScalePoint: false
    property bool m_isDraging: false

    signal clicked()
    signal deleted()
    signal beginDrag()
    signal endDrag()

    readonly property bool selected: m_signData !== null && m_signData.isSelect

    // The view rectangle back in page points, while the picture is handled.
    function storeRect() {
        if (!m_isDraging || !m_signData)
            return
        m_signData.rectInPDF = m_signData.convertRect(Qt.rect(x, y, width, height), layerSize, m_signData.pageSize)
    }

    // A size change from the corner: dx wider, dx / ratio taller; refused below
    // the smallest size or past the page's edge.
    function resizeBy(dx) {
        const ratio = m_signData && m_signData.whScale > 0 ? m_signData.whScale : width / Math.max(1, height)
        const w = width + dx
        const h = height + dx / ratio
        if (w < m_minWH || h < m_minWH || w < 15 || h < 5)
            return false
        if (x + w > layerSize.width || y + h > layerSize.height)
            return false
        width = w
        height = h
        return true
    }

    function remove() {
        deleted()
    }

    rotation: m_signData ? m_signData.degree : 0
    z: selected ? 1 : 0
    onXChanged: storeRect()
    onYChanged: storeRect()
    onWidthChanged: storeRect()
    onHeightChanged: storeRect()

    Component.onCompleted: {
        m_showScalePoint = selected
        if (selected)
            forceActiveFocus()
    }
    onSelectedChanged: {
        m_showScalePoint = selected
        if (selected)
            forceActiveFocus()
    }

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Delete || event.key === Qt.Key_Backspace) {
            event.accepted = true
            pic.remove()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: pic.m_backColor
        border.width: pic.m_borderWidth
        border.color: pic.selected ? pic.m_borderSelectColor : pic.m_borderColor
    }

    Image {
        objectName: "picImage"
        anchors.fill: parent
        anchors.margins: 1
        source: pic.m_signData ? pic.m_signData.picUrl : ""
        opacity: pic.m_signData ? pic.m_signData.alpha : 1
        fillMode: Image.Stretch
        asynchronous: false
        smooth: true
    }

    MouseArea {
        id: mover
        anchors.fill: parent
        anchors.margins: 6
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: pic.selected ? Qt.SizeAllCursor : Qt.PointingHandCursor
        drag.target: pic.selected && pic.document && pic.toolState.readerType === KySignType.Normal ? pic : null
        drag.minimumX: 0
        drag.minimumY: 0
        drag.maximumX: pic.layerSize.width - pic.width
        drag.maximumY: pic.layerSize.height - pic.height
        drag.threshold: 2
        drag.smoothed: false
        property bool moved: false
        onPressed: (mouse) => {
            moved = false
            if (mouse.button === Qt.LeftButton && pic.selected) {
                pic.m_isDraging = true
                pic.beginDrag()
            }
        }
        onPositionChanged: {
            if (drag.active)
                moved = true
        }
        onReleased: (mouse) => {
            if (pic.m_isDraging) {
                pic.storeRect()
                pic.m_isDraging = false
                pic.endDrag()
                if (moved && pic.m_signData.hasEdit)
                    pic.document.signDataChanged(0)
            }
        }
        onClicked: (mouse) => {
            if (mouse.button === Qt.RightButton) {
                if (!pic.selected)
                    pic.clicked()
                menu.popup()
                return
            }
            if (!pic.selected)
                pic.clicked()
            else
                pic.forceActiveFocus()
        }
    }

    Menu {
        id: menu
        MenuItem {
            objectName: "picDelete"
            text: "删除"
            onTriggered: pic.remove()
        }
    }

    // Turning: the change of the pointer's angle seen from the centre.
    Image {
        objectName: "rotateHandle"
        visible: pic.m_showScalePoint
        width: 20
        height: 20
        x: parent.width - width / 2
        y: -height / 2
        source: "qrc:/qml/icons/edit_rotate.svg"
        sourceSize: Qt.size(40, 40)
        KyHandleArea {
            anchors.fill: parent
            document: pic.document
            cursorShape: Qt.PointingHandCursor
            property real startRotation: 0
            property real startAngle: 0
            property point centre
            function angleTo(mouse) {
                const p = mapToItem(pic.parent, mouse.x, mouse.y)
                return Math.atan2(p.y - centre.y, p.x - centre.x) * 180 / Math.PI
            }
            onStarted: (mouse) => {
                centre = Qt.point(pic.x + pic.width / 2, pic.y + pic.height / 2)
                startRotation = pic.rotation
                startAngle = angleTo(mouse)
                pic.m_isDraging = true
                pic.beginDrag()
            }
            onMoved: (mouse) => {
                const r = Math.round(startRotation + angleTo(mouse) - startAngle)
                pic.m_signData.degree = r
            }
            onFinished: {
                pic.m_isDraging = false
                pic.endDrag()
            }
        }
    }

    // Resizing with the proportions kept.
    Rectangle {
        objectName: "resizeHandle"
        visible: pic.m_showScalePoint
        width: 7
        height: 7
        x: parent.width - width / 2
        y: parent.height - height / 2
        color: KyTheme.white
        border.width: 1
        border.color: KyTheme.brandColor
        KyHandleArea {
            anchors.fill: parent
            anchors.margins: -4
            document: pic.document
            cursorShape: Qt.SizeFDiagCursor
            property real lastX: 0
            onStarted: (mouse) => {
                lastX = mapToItem(pic.parent, mouse.x, mouse.y).x
                pic.m_isDraging = true
                pic.beginDrag()
            }
            onMoved: (mouse) => {
                const px = mapToItem(pic.parent, mouse.x, mouse.y).x
                if (pic.resizeBy(px - lastX))
                    lastX = px
            }
            onFinished: {
                pic.storeRect()
                pic.m_isDraging = false
                pic.endDrag()
            }
        }
    }
}
