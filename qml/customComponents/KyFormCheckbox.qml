import QtQuick
import KyPdf 1.0

// A check box field over its page, drawn as its form draws it: the widget's
// own appearance for the state shown, or, for a widget without one (a box
// placed here and not saved yet), our tick while it is on. Outside design
// mode a click, once the edit permission is given, ticks or unticks it through
// the document, which records it for the next save. In design mode the field
// item takes the click and selects the field instead.
Item {
    id: box
    property var formModel: null
    property var document: null
    property real renderScale: 1
    property bool design: false

    readonly property bool live: formModel !== null && formModel !== undefined
                                 && document !== null && document !== undefined
    readonly property bool ticked: live && formModel.isSelect === 1
    // The page images leave widgets out: the form's drawing is shown here.
    readonly property bool drawsItself: look.drawsItself

    KyFormStateItem {
        id: look
        objectName: "formStateLook"
        anchors.fill: parent
        document: box.live ? box.document : null
        formModel: box.live ? box.formModel : null
        on: box.ticked
        visible: drawsItself
    }

    // The tick is fitted into the box: a glyph sized by the box's height alone
    // is taller than the box in most fonts and was drawn cut.
    Text {
        objectName: "formCheckTick"
        anchors.fill: parent
        anchors.margins: 1
        visible: box.ticked && !box.drawsItself
        text: "✓"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        fontSizeMode: Text.Fit
        minimumPixelSize: 1
        font.pixelSize: Math.max(1, box.height)
        color: KyTheme.black
    }

    // A read-only box takes no click: the pointer is as over the page.
    MouseArea {
        objectName: "formFillArea"
        anchors.fill: parent
        visible: !box.design
        enabled: !(box.live && box.formModel.readOnly)
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            if (box.live && !box.formModel.readOnly && box.document.editPermissionCheck())
                box.document.clickFormData(box.formModel)
        }
    }
}
