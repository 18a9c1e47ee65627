import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0
import "customComponents"

// The on-page editor of a text box (and, with freeText set, of a free-text
// annotation): shows the text in the object's font, is typed into after a
// double click, grows with its text and wraps at the page's right edge, moves,
// resizes and (text boxes only) turns. It keeps the object's rectangle, text,
// angle, multi-line switch and line coordinates current for the save.
FocusScope {
    id: input
    objectName: freeText ? "KyFreeTextInput" : "KyTextInput"

    property var document: null
    // This window's zoom and tool for the document; without a window's
    // view, the document's own.
    property KyViewState viewState: null
    readonly property var toolState: viewState ? viewState : document
    property var m_signData: null
    property real m_scale: 1.0
    // The size of the page item the editor sits on.
    property size layerSize: Qt.size(0, 0)
    // A free-text annotation rather than a text box.
    property bool freeText: false
    property bool editing: false
    // The object was being typed into when the page's items were made again.
    property bool resumeEditing: false
    property bool dragging: false
    // Set while a paste is pending, until the content size follows it.
    property bool pasted: false

    signal clicked()
    signal deleted()
    signal beginDrag()
    signal endDrag()

    readonly property bool selected: m_signData !== null && m_signData.isSelect
    readonly property alias field: field
    readonly property real pixelSize: m_signData ? Math.max(1, m_signData.fontSizeInPDF * m_scale) : 12

    function storeRect() {
        if (!m_signData)
            return
        m_signData.rectInPDF = m_signData.convertRect(Qt.rect(x, y, width, height), layerSize, m_signData.pageSize)
    }

    function updateLines() {
        if (m_signData)
            m_signData.updateLineCoordinates(field.textDocument, Qt.size(width, height))
    }

    function beginEdit() {
        editing = true
        field.forceActiveFocus()
        field.cursorPosition = field.length
    }

    function endEdit() {
        editing = false
        input.forceActiveFocus()
    }

    function hideScalePoint(show) {
        resizeHandle.visible = show
        rotateHandle.visible = show && !freeText
    }

    // The widest line of the text, in pixels of the field's font.
    function widestLine() {
        const lines = field.text.split(/\r\n|\r|\n|\u2029/)
        let widest = 0
        for (let i = 0; i < lines.length; ++i) {
            metrics.text = lines[i]
            widest = Math.max(widest, metrics.advanceWidth)
        }
        return widest
    }

    // The editor's size follows its text; it wraps at a line break or where it
    // would pass the page's right edge. It stays on the page, so that what is
    // saved lies where it shows: a box lying on the page's foot grows upwards,
    // one that would pass the foot moves up, and one too close to the right
    // edge for its least width moves left.
    function fitSize(force) {
        if (!m_signData || (!field.activeFocus && !force))
            return
        const onFoot = y + height >= layerSize.height - 1
        const bottom = y + height
        const w = widestLine() + field.leftPadding + field.rightPadding + 2 + 0.25 * pixelSize
        const breaks = /\r|\n|\u2029/.test(field.text)
        const wrap = force || breaks || x + w > layerSize.width
        field.wrapMode = wrap ? TextEdit.Wrap : TextEdit.NoWrap
        m_signData.isMultiline = wrap
        if (!force || !wrap)
            width = Math.min(layerSize.width, Math.max(15, Math.min(w, layerSize.width - x)))
        height = Math.max(5, Math.min(field.contentHeight + field.topPadding + field.bottomPadding
                                      + field.leftPadding + field.rightPadding + 2, layerSize.height))
        x = Math.max(0, Math.min(x, layerSize.width - width))
        y = Math.max(0, Math.min(onFoot ? bottom - height : y, layerSize.height - height))
        storeRect()
    }

    // The angle into 0 .. -359 whole degrees: 0, or -(360 - a).
    function storeDegree(angle) {
        const a = Math.round(((angle % 360) + 360) % 360) % 360
        const d = a === 0 ? 0 : -(360 - a)
        m_signData.degree = d
        return d
    }

    rotation: freeText || !m_signData ? 0 : m_signData.degree
    z: selected ? 1 : 0

    Component.onCompleted: {
        if (!selected)
            return
        if (m_signData.isNew || resumeEditing) {
            m_signData.isNew = false
            beginEdit()
        } else {
            input.forceActiveFocus()
        }
    }
    onSelectedChanged: {
        if (selected && m_signData.isNew) {
            m_signData.isNew = false
            beginEdit()
        } else if (!selected)
            editing = false
        else if (!editing)
            input.forceActiveFocus()
    }
    onWidthChanged: {
        if (dragging) {
            storeRect()
            updateLines()
        }
    }
    onHeightChanged: {
        if (dragging) {
            storeRect()
            updateLines()
        }
    }
    onXChanged: if (dragging) storeRect()
    onYChanged: if (dragging) storeRect()

    Connections {
        target: input.m_signData
        function onFontSizeInPDFChanged() {
            input.fitSize(!field.activeFocus)
            if (!input.freeText)
                input.updateLines()
        }
        function onAlignChanged() {
            if (input.freeText)
                return
            input.fitSize(!field.activeFocus)
            input.updateLines()
        }
        function onFontNameChanged() { input.storeStyle() }
        function onBoldChanged() { input.storeStyle() }
        function onItalicChanged() { input.storeStyle() }
    }
    function storeStyle() {
        if (m_signData && !freeText)
            m_signData.styleName = KyFontManager.styleNameForFont(m_signData.fontName, m_signData.bold,
                                                                  m_signData.italic)
    }

    Connections {
        target: input.document
        function onPasteContentToFocusTextInput(content) {
            if (field.activeFocus)
                field.insert(field.cursorPosition, content)
        }
        function onCopySelectText() {
            if (field.activeFocus)
                field.copy()
        }
        function onCutSelectText() {
            if (field.activeFocus)
                field.cut()
        }
    }

    Keys.onPressed: (event) => {
        if (event.key !== Qt.Key_Delete && event.key !== Qt.Key_Backspace)
            return
        event.accepted = true
        if (input.freeText && !input.document.editPermissionCheck())
            return
        input.deleted()
    }

    TextMetrics {
        id: metrics
        font: field.font
    }

    TextEdit {
        id: field
        objectName: "textField"
        anchors.fill: parent
        padding: 2
        enabled: input.editing
        readOnly: !input.editing
        selectByMouse: true
        wrapMode: input.m_signData && input.m_signData.isMultiline ? TextEdit.Wrap : TextEdit.NoWrap
        color: input.m_signData && input.m_signData.textColor !== "" ? input.m_signData.textColor : KyTheme.black
        font.pixelSize: input.pixelSize
        font.family: input.freeText ? "Helvetica" : (input.m_signData ? input.m_signData.fontName : "")
        font.bold: !input.freeText && input.m_signData ? input.m_signData.bold : false
        font.italic: !input.freeText && input.m_signData ? input.m_signData.italic : false
        font.underline: !input.freeText && input.m_signData ? input.m_signData.underline : false
        horizontalAlignment: {
            if (input.freeText || !input.m_signData)
                return TextEdit.AlignLeft
            switch (input.m_signData.align) {
            case 1: return TextEdit.AlignHCenter
            case 2: return TextEdit.AlignRight
            case 3: return TextEdit.AlignJustify
            default: return TextEdit.AlignLeft
            }
        }
        text: !input.m_signData ? "" : input.freeText ? input.m_signData.content : input.m_signData.text
        onTextChanged: {
            if (!input.m_signData || !activeFocus)
                return
            if (input.freeText) {
                input.m_signData.content = text
                input.fitSize(false)
                input.updateLines()
                return
            }
            input.m_signData.text = text
            if (input.pasted)
                return
            input.fitSize(false)
            input.updateLines()
        }
        onContentHeightChanged: {
            if (input.pasted) {
                input.pasted = false
                input.fitSize(false)
                input.updateLines()
            }
        }
        Keys.onPressed: (event) => {
            if (!input.freeText && event.matches(StandardKey.Paste))
                input.pasted = true
            if (!input.freeText && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter))
                Qt.callLater(() => input.fitSize(false))
            if (event.key === Qt.Key_Escape) {
                event.accepted = true
                input.endEdit()
            }
        }
    }

    MouseArea {
        id: mover
        anchors.fill: parent
        enabled: !input.editing
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: input.selected ? Qt.SizeAllCursor : Qt.IBeamCursor
        hoverEnabled: input.freeText
        // Moving edits the document: without the edit password of a
        // protected file the box stays where it is.
        property bool mayMove: false
        drag.target: input.selected && mayMove && input.document && input.toolState.readerType === KySignType.Normal
                     ? input : null
        drag.minimumX: 0
        drag.minimumY: 0
        drag.maximumX: input.layerSize.width - input.width
        drag.maximumY: input.layerSize.height - input.height
        drag.threshold: 2
        drag.smoothed: false
        property bool moved: false
        onPressed: (mouse) => {
            moved = false
            mayMove = input.document !== null && input.document.editPermissiOnlyCheck()
            input.dragging = true
            input.beginDrag()
        }
        onPositionChanged: {
            if (drag.active)
                moved = true
        }
        onReleased: {
            input.dragging = false
            input.endDrag()
            if (moved) {
                input.storeRect()
                if (input.m_signData.hasEdit)
                    input.document.signDataChanged(0)
            }
        }
        onClicked: (mouse) => {
            if (!input.selected) {
                if (input.freeText && !input.document.editPermissionCheck())
                    return
                input.clicked()
            } else {
                input.forceActiveFocus()
            }
            if (mouse.button === Qt.RightButton)
                contextMenu.popup()
        }
        onDoubleClicked: {
            if (!input.selected)
                input.clicked()
            input.beginEdit()
        }
    }

    Menu {
        id: contextMenu
        MenuItem { text: "复制"; onTriggered: field.selectedText !== "" ? field.copy() : input.document.copyTextToClipboard(field.text) }
        MenuItem {
            text: "粘贴"
            onTriggered: {
                input.beginEdit()
                field.paste()
            }
        }
        MenuItem {
            text: "全选"
            onTriggered: {
                input.beginEdit()
                field.selectAll()
            }
        }
        MenuItem {
            text: "清空"
            onTriggered: {
                input.beginEdit()
                field.clear()
            }
        }
    }

    // The frame: a text box's while selected; a free text's also under the
    // pointer, never while it is typed into.
    Rectangle {
        objectName: "textFrame"
        anchors.fill: parent
        color: KyTheme.transparent
        border.width: Math.max(1, input.m_scale)
        border.color: KyTheme.brandColor
        visible: input.freeText ? (input.selected || mover.containsMouse) && !input.editing : input.selected
    }
    // A text box with no text yet shows where it is.
    Rectangle {
        anchors.fill: parent
        color: KyTheme.transparent
        border.color: KyTheme.border
        visible: !input.freeText && !input.selected && field.text === ""
    }

    // Turning a text box about its centre.
    Image {
        id: rotateHandle
        objectName: "rotateHandle"
        visible: !input.freeText && input.selected
        width: 20
        height: 20
        x: parent.width - width / 2
        y: -height / 2
        source: "qrc:/qml/icons/edit_rotate.svg"
        sourceSize: Qt.size(40, 40)
        KyHandleArea {
            anchors.fill: parent
            document: input.document
            cursorShape: Qt.PointingHandCursor
            property real startRotation: 0
            property real startAngle: 0
            property point centre
            function angleTo(mouse) {
                const p = mapToItem(input.parent, mouse.x, mouse.y)
                return Math.atan2(p.y - centre.y, p.x - centre.x) * 180 / Math.PI
            }
            onStarted: (mouse) => {
                centre = Qt.point(input.x + input.width / 2, input.y + input.height / 2)
                startRotation = input.rotation
                startAngle = angleTo(mouse)
                input.beginDrag()
            }
            onMoved: (mouse) => input.storeDegree(startRotation + angleTo(mouse) - startAngle)
            onFinished: input.endDrag()
        }
    }

    // Growing and shrinking from the lower right corner.
    Rectangle {
        id: resizeHandle
        objectName: "resizeHandle"
        visible: input.selected && !input.editing
        width: 7
        height: 7
        x: parent.width - width / 2
        y: parent.height - height / 2
        color: KyTheme.white
        border.color: KyTheme.brandColor
        KyHandleArea {
            anchors.fill: parent
            anchors.margins: -4
            document: input.document
            cursorShape: Qt.SizeFDiagCursor
            property point origin
            onStarted: (mouse) => {
                origin = mapToItem(input.parent, mouse.x, mouse.y)
                input.dragging = true
                input.beginDrag()
            }
            onMoved: (mouse) => {
                const p = mapToItem(input.parent, mouse.x, mouse.y)
                input.width = Math.max(15, Math.min(input.layerSize.width - input.x, input.width + p.x - origin.x))
                input.height = Math.max(5, Math.min(input.layerSize.height - input.y, input.height + p.y - origin.y))
                origin = p
            }
            onFinished: {
                input.dragging = false
                input.storeRect()
                input.endDrag()
            }
        }
    }
}
