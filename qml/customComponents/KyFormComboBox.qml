import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// A combo box field over its page: the chosen entry and the drop-down arrow.
// Outside design mode a click, once the edit permission is given, drops down
// the field's options with the current one marked; the entry chosen becomes
// the field's value and is recorded for the next save.
Item {
    id: combo
    property var formModel: null
    property var document: null
    property real renderScale: 1
    property bool design: false

    readonly property bool live: formModel !== null && formModel !== undefined
                                 && document !== null && document !== undefined

    function choose(option) {
        if (formModel.readOnly)
            return
        formModel.value = option
        document.updateEditFormData(formModel)
    }

    Text {
        objectName: "formComboValue"
        anchors.fill: parent
        anchors.leftMargin: 3
        anchors.rightMargin: parent.height
        text: combo.live ? combo.formModel.value : ""
        font.pixelSize: Math.max(1, 12 * combo.renderScale)
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    // The drop-down arrow, inside the field at its right end; a click on the
    // field (the arrow included) opens the choices.
    KyTriangleButton {
        objectName: "formComboArrow"
        anchors.left: undefined
        anchors.right: parent.right
        anchors.rightMargin: Math.max(2, parent.height * 0.2)
        width: Math.max(4, parent.height * 0.4)
        height: width * 0.6
    }

    // A read-only combo box does not drop down: the pointer is as over the page.
    MouseArea {
        objectName: "formFillArea"
        anchors.fill: parent
        visible: !combo.design
        enabled: !(combo.live && combo.formModel.readOnly)
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            if (combo.live && !combo.formModel.readOnly && combo.document.editPermissionCheck())
                menu.popup(0, combo.height)
        }
    }

    Menu {
        id: menu
        objectName: "formFillComboMenu"
        Repeater {
            model: combo.live ? combo.formModel.opts : []
            delegate: MenuItem {
                required property string modelData
                text: modelData
                checkable: true
                checked: combo.formModel.value === modelData
                onTriggered: combo.choose(modelData)
            }
        }
    }
}
