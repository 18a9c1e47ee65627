import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0
import "../KyFileText.js" as FileText

// One form field over its page. In design mode (FormEdit) it shows its frame and
// name, is selected by a click, moved by a drag, resized by its handles, copied
// by a drag with Ctrl held, and deleted from its menu or with Delete. In fill
// mode it draws the field's kind and value: radio buttons, check boxes, combo
// and list boxes are components of their own, and KyFormFillControls fills
// text fields, signature fields and push buttons.
Item {
    id: item
    property var formModel: null
    property var document: null
    // This window's zoom and tool for the document; without a window's
    // view, the document's own.
    property KyViewState viewState: null
    readonly property var toolState: viewState ? viewState : document
    property size overlaySize: Qt.size(0, 0)

    readonly property bool live: formModel !== null && formModel !== undefined
                                 && document !== null && document !== undefined
    readonly property bool design: live && toolState.readerType === KySignType.FormEdit
    readonly property bool selected: live && document.selectFormModel === formModel
    readonly property int kind: live ? formModel.type : 0
    readonly property real scaleX: live && formModel.pageSize.width > 0 ? overlaySize.width / formModel.pageSize.width : 1
    readonly property real scaleY: live && formModel.pageSize.height > 0 ? overlaySize.height / formModel.pageSize.height : 1
    readonly property real renderScale: live ? toolState.renderScale : 1
    // The page images leave widgets out: every field is drawn here.
    readonly property bool drawsContent: live
    readonly property color frameColor: selected ? KyTheme.formSelected : KyTheme.black
    // The frame the field's widget has (/MK /BC at its border width), drawn
    // while filling so that the field shows where it is.
    readonly property bool ownFrame: live && kind !== 1 && kind !== 5 && formModel.borderWidth > 0
                                     && formModel.borderColor.a > 0
    // A check box or radio button whose widget draws its states itself: its
    // drawing holds its frame and background, ours are left out.
    // This item, by a name that the loaders below do not hide with their own "item".
    readonly property Item fieldItem: item
    readonly property bool drawnByForm: kindLoader.item !== null && kindLoader.item.drawsItself === true
    // How far the page turns the field's contents (degrees clockwise): on a
    // page turned by /Rotate they turn with it, as other readers show them.
    property int turn: 0
    readonly property bool sideways: turn === 90 || turn === 270

    function readTurn() {
        turn = live ? document.formContentTurn(formModel) : 0
    }
    Component.onCompleted: readTurn()
    onFormModelChanged: readTurn()
    Connections {
        target: item.live ? item.formModel : null
        function onObjNumChanged() { item.readTurn() }
    }

    // The edges moved by a drag or a handle, in view pixels.
    property real dLeft: 0
    property real dTop: 0
    property real dRight: 0
    property real dBottom: 0
    readonly property real handleSize: 7.36
    readonly property real minSide: 15

    x: (live ? formModel.rectInPDF.x * scaleX : 0) + dLeft
    y: (live ? formModel.rectInPDF.y * scaleY : 0) + dTop
    width: Math.max(1, (live ? formModel.rectInPDF.width * scaleX : 0) - dLeft + dRight)
    height: Math.max(1, (live ? formModel.rectInPDF.height * scaleY : 0) - dTop + dBottom)

    function select() {
        if (!live)
            return
        document.selectFormByObjId(formModel.objId)
        item.forceActiveFocus()
    }

    // Writes the moved or resized frame back into the field.
    function commitFrame() {
        if (!live || (dLeft === 0 && dTop === 0 && dRight === 0 && dBottom === 0))
            return
        const frame = Qt.rect(x, y, width, height)
        dLeft = 0; dTop = 0; dRight = 0; dBottom = 0
        formModel.rectInPDF = formModel.convertRect(frame, overlaySize, formModel.pageSize)
        document.updateEditFormData(formModel)
    }

    function remove() {
        if (live)
            document.deleteFormDataById(formModel.objId)
    }

    Keys.onPressed: (event) => {
        if (design && selected && (event.key === Qt.Key_Delete || event.key === Qt.Key_Backspace)) {
            event.accepted = true
            item.remove()
        }
    }

    // ---- What the field shows -------------------------------------------------

    Rectangle {
        id: face
        readonly property var field: item.live && item.kind === 2 ? item.formModel : null
        readonly property real scale: item.renderScale
        anchors.fill: parent
        visible: item.drawsContent
        color: item.kind === 6 && item.live && !item.formModel.isSign ? KyTheme.formSignBackground
             : (item.live && !item.drawnByForm && item.formModel.fillColor.a > 0 ? item.formModel.fillColor
                                                                                 : KyTheme.transparent)
        radius: item.kind === 1 ? Math.min(width, height) / 2 : 0
        border.width: item.design ? 1 : ((item.kind === 1 || item.kind === 5) && !item.drawnByForm ? 1
                                         : (item.ownFrame ? Math.max(1, item.formModel.borderWidth * item.renderScale) : 0))
        border.color: item.design ? item.frameColor : (item.ownFrame ? item.formModel.borderColor : KyTheme.black)

        // A push button with a drawing of its own, as the page shows it. Only
        // push buttons have one made: a painted item takes a picture of its
        // whole size, and a field may claim to be a hundred metres wide.
        Loader {
            id: ownLook
            readonly property bool shown: ownLook.item !== null && ownLook.item.visible
            anchors.fill: parent
            active: fieldItem.kind === 7 && fieldItem.live
            sourceComponent: KyFormStateItem {
                objectName: "formOwnLook"
                document: fieldItem.document
                formModel: fieldItem.formModel
                visible: drawsItself && fieldItem.formModel.imgPath === ""
            }
        }

        // Text and date fields, turned as the page turns them: the value as
        // the field shows it. The text is made afresh each time the typing in
        // the field ends: a text item first laid out empty and then given a
        // wrapped value was left drawing nothing, so that typed values
        // vanished from the view.
        Item {
            anchors.centerIn: parent
            width: item.sideways ? parent.height : parent.width
            height: item.sideways ? parent.width : parent.height
            rotation: item.turn
            Loader {
                id: valueLoader
                anchors.fill: parent
                anchors.margins: 2
                active: face.field !== null
                // Inside the loader "item" is the loaded text: the text field is face.field.
                sourceComponent: Text {
                    readonly property var form: face.field
                    objectName: "formShownText"
                    text: form.txFormat === "" || form.formatValue === "" ? form.value : form.formatValue
                    color: form.textColor
                    font.pixelSize: Math.max(1, form.fontSizeInPDF * face.scale)
                    horizontalAlignment: form.aligment === 1 ? Text.AlignHCenter
                                       : form.aligment === 2 ? Text.AlignRight : Text.AlignLeft
                    verticalAlignment: form.multiLine ? Text.AlignTop : Text.AlignVCenter
                    wrapMode: form.multiLine ? Text.Wrap : Text.NoWrap
                    elide: Text.ElideRight
                    clip: true
                }
            }
        }
        Connections {
            target: fillLoader.item
            function onEditingChanged() {
                if (!fillLoader.item.editing && valueLoader.active) {
                    valueLoader.active = false
                    valueLoader.active = Qt.binding(() => face.field !== null)
                }
            }
        }
        // Signature fields and image buttons: their picture, else a mark.
        Image {
            anchors.fill: parent
            anchors.margins: 1
            visible: (item.kind === 6 || item.kind === 7) && status === Image.Ready
            source: (item.kind === 6 || item.kind === 7) && item.live && item.formModel.imgPath !== ""
                    ? FileText.canonical(item.formModel.imgPath) : ""
            fillMode: Image.PreserveAspectFit
            asynchronous: true
        }
        Text {
            anchors.centerIn: parent
            visible: (item.kind === 6 || (item.kind === 7 && item.live && item.formModel.subType === 1))
                     && item.live && item.formModel.imgPath === "" && !item.design && !ownLook.shown
            text: item.kind === 6 ? "✍" : "▣"
            font.pixelSize: Math.max(1, Math.min(parent.height * 0.6, 24))
            color: KyTheme.second
        }
    }

    // Radio buttons, check boxes, combo and list boxes draw and fill
    // themselves; above the item's own mouse area while filling, below it in
    // design mode, where a click selects the field.
    Item {
        anchors.centerIn: parent
        width: item.sideways ? parent.height : parent.width
        height: item.sideways ? parent.width : parent.height
        rotation: item.turn
        z: design ? 0 : 1
        Loader {
            id: kindLoader
            anchors.fill: parent
            // Inside the loader "item" is the loaded object (see fillLoader below).
            active: live && (kind === 1 || kind === 3 || kind === 4 || kind === 5)
            source: kind === 1 ? "KyFormRadioButton.qml" : kind === 3 ? "KyFormComboBox.qml"
                  : kind === 4 ? "KyFormListBox.qml" : kind === 5 ? "KyFormCheckbox.qml" : ""
            onLoaded: {
                kindLoader.item.formModel = Qt.binding(() => formModel)
                kindLoader.item.document = Qt.binding(() => document)
                kindLoader.item.renderScale = Qt.binding(() => renderScale)
                kindLoader.item.design = Qt.binding(() => design)
            }
        }
    }

    // The field's name on a label, in design mode (not for the small buttons).
    Rectangle {
        anchors.centerIn: parent
        visible: item.design && item.kind !== 1 && item.kind !== 5
        width: Math.min(parent.width, nameText.implicitWidth + 8)
        height: Math.min(parent.height, nameText.implicitHeight + 2)
        color: item.selected ? KyTheme.formSelected : KyTheme.black
        Text {
            id: nameText
            anchors.centerIn: parent
            width: parent.width - 4
            text: item.live ? item.formModel.fieldName : ""
            color: KyTheme.formLabelText
            font.pixelSize: 11
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
        }
    }

    // ---- Selecting, moving, copying -------------------------------------------

    // The copy shown while a drag with Ctrl held is under way.
    Rectangle {
        id: ghost
        visible: false
        width: item.width
        height: item.height
        color: KyTheme.formGhost
        border.color: KyTheme.formSelected
    }

    MouseArea {
        id: body
        objectName: "formItemBody"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        hoverEnabled: true
        // A drag in design mode moves or copies the field, never the page list.
        preventStealing: item.design
        cursorShape: item.design && item.selected ? Qt.SizeAllCursor : Qt.ArrowCursor
        property point start
        property bool copying: false
        property bool moved: false

        onPressed: (mouse) => {
            item.select()
            start = mapToItem(item.parent, mouse.x, mouse.y)
            copying = item.design && (mouse.modifiers & (Qt.ControlModifier | Qt.MetaModifier)) !== 0
            moved = false
            if (mouse.button === Qt.RightButton && item.design) {
                menu.active = true
                menu.item.popup()
            }
        }
        onPositionChanged: (mouse) => {
            if (!pressed || !item.design || !(mouse.buttons & Qt.LeftButton))
                return
            const now = mapToItem(item.parent, mouse.x, mouse.y)
            const dx = now.x - start.x
            const dy = now.y - start.y
            moved = moved || Math.abs(dx) > 2 || Math.abs(dy) > 2
            if (!moved)
                return
            if (copying) {
                ghost.visible = true
                ghost.x = dx
                ghost.y = dy
            } else {
                item.dLeft = dx; item.dRight = dx
                item.dTop = dy; item.dBottom = dy
            }
        }
        onReleased: {
            if (ghost.visible) {
                ghost.visible = false
                item.document.copyFormData(item.formModel.objId,
                                           Qt.rect(item.x + ghost.x, item.y + ghost.y, item.width, item.height),
                                           item.overlaySize)
            } else {
                item.commitFrame()
            }
        }
        onDoubleClicked: {
            if (item.design && item.selected)
                item.document.showSelectFormProperty()
        }

        ToolTip.visible: !item.design && containsMouse && item.live && item.formModel.tips !== ""
        ToolTip.delay: 500
        ToolTip.text: item.live ? item.formModel.tips : ""
    }

    // Made when the field is first clicked with the right button in design mode.
    Loader {
        id: menu
        active: false
        sourceComponent: Menu {
            parent: item
            MenuItem {
                text: "删除"
                onTriggered: item.remove()
            }
        }
    }

    // Filling a text field, a signature field or a push button, outside design mode.
    Item {
        anchors.centerIn: parent
        width: item.sideways ? parent.height : parent.width
        height: item.sideways ? parent.width : parent.height
        rotation: item.turn
        Loader {
            id: fillLoader
            anchors.fill: parent
            active: live && !design && (kind === 2 || kind === 6 || kind === 7)
            source: "KyFormFillControls.qml"
            // Inside the loader "item" is the loaded object: the field's own
            // properties are reached unqualified.
            onLoaded: {
                fillLoader.item.formModel = Qt.binding(() => formModel)
                fillLoader.item.document = Qt.binding(() => document)
                fillLoader.item.renderScale = Qt.binding(() => renderScale)
            }
        }
    }

    // Eight handles on the edges and corners of the selected field.
    Repeater {
        model: item.design && item.selected
               ? [[0, 0], [0.5, 0], [1, 0], [1, 0.5], [1, 1], [0.5, 1], [0, 1], [0, 0.5]] : []
        delegate: Rectangle {
            id: handle
            required property var modelData
            readonly property real fx: modelData[0]
            readonly property real fy: modelData[1]
            x: fx * item.width - item.handleSize / 2
            y: fy * item.height - item.handleSize / 2
            width: item.handleSize
            height: item.handleSize
            color: KyTheme.white
            border.color: KyTheme.formSelected
            MouseArea {
                anchors.fill: parent
                anchors.margins: -2
                preventStealing: true
                cursorShape: (handle.fx === 0.5) ? Qt.SizeVerCursor : (handle.fy === 0.5) ? Qt.SizeHorCursor
                           : ((handle.fx === handle.fy) ? Qt.SizeFDiagCursor : Qt.SizeBDiagCursor)
                property point start
                property real baseWidth: 0
                property real baseHeight: 0
                onPressed: (mouse) => {
                    start = mapToItem(item.parent, mouse.x, mouse.y)
                    baseWidth = item.width
                    baseHeight = item.height
                }
                onPositionChanged: (mouse) => {
                    const now = mapToItem(item.parent, mouse.x, mouse.y)
                    const dx = now.x - start.x
                    const dy = now.y - start.y
                    const limit = item.minSide
                    if (handle.fx === 0)
                        item.dLeft = Math.min(dx, baseWidth - limit)
                    else if (handle.fx === 1)
                        item.dRight = Math.max(dx, limit - baseWidth)
                    if (handle.fy === 0)
                        item.dTop = Math.min(dy, baseHeight - limit)
                    else if (handle.fy === 1)
                        item.dBottom = Math.max(dy, limit - baseHeight)
                }
                onReleased: item.commitFrame()
            }
        }
    }
}
