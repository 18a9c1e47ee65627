import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// A list box field over its page: its options in rows of 14 points, scrolled
// with the wheel or the scroll bar so that every option can be reached; the
// chosen option (the first of selOpts) is highlighted and scrolled into the
// middle of the box where it can be. Outside design mode a click, once the
// edit permission is given, gives the field the focus and chooses the option.
Item {
    id: box
    property var formModel: null
    property var document: null
    property real renderScale: 1
    property bool design: false

    readonly property bool live: formModel !== null && formModel !== undefined
                                 && document !== null && document !== undefined
    readonly property real rowHeight: Math.max(1, 14 * renderScale)
    readonly property string chosen: live && formModel.selOpts.length > 0 ? formModel.selOpts[0] : ""
    readonly property int chosenRow: live ? formModel.opts.indexOf(chosen) : -1

    function choose(row) {
        if (!live || formModel.readOnly || !document.editPermissionCheck())
            return
        formModel.isOnFocus = true
        document.formDataIsOnFocus(formModel)
        formModel.selOpts = [formModel.opts[row]]
        document.updateEditFormData(formModel)
    }

    function showChosen() {
        if (chosenRow >= 0)
            list.positionViewAtIndex(chosenRow, ListView.Center)
    }

    onChosenRowChanged: showChosen()
    onHeightChanged: showChosen()
    Component.onCompleted: showChosen()

    ListView {
        id: list
        objectName: "formListBoxRows"
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        // Pages scroll under the field's wheel only once the list is at its end.
        interactive: contentHeight > height
        model: box.live ? box.formModel.opts : []
        ScrollBar.vertical: ScrollBar {
            objectName: "formListBoxScrollBar"
            policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            width: Math.max(4, Math.min(10, box.width / 8))
        }
        delegate: Rectangle {
            id: row
            required property string modelData
            required property int index
            objectName: "formListBoxRow"
            width: list.width
            height: box.rowHeight
            color: index === box.chosenRow ? KyTheme.selectBackground : KyTheme.transparent
            Text {
                anchors.fill: parent
                anchors.leftMargin: 3
                anchors.rightMargin: 3
                text: row.modelData
                font.pixelSize: Math.max(1, 11 * box.renderScale)
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
            MouseArea {
                objectName: "formListBoxOption"
                anchors.fill: parent
                // A read-only list still scrolls, but chooses nothing.
                enabled: !box.design && !(box.live && box.formModel.readOnly)
                cursorShape: Qt.PointingHandCursor
                onClicked: box.choose(row.index)
            }
        }
    }
}
