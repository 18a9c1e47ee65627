import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// A strip along the bottom of the page view while a long action works on the
// document in the background (a compressed copy being written): what is being
// done. The window stays usable meanwhile.
Rectangle {
    id: strip
    property bool running: false
    property string text: ""

    visible: running
    height: 36
    color: KyTheme.tableHeader
    border.color: KyTheme.border

    Row {
        anchors.centerIn: parent
        spacing: 12
        BusyIndicator {
            anchors.verticalCenter: parent.verticalCenter
            width: 24
            height: 24
            running: strip.running
        }
        Text {
            objectName: "busyStripText"
            anchors.verticalCenter: parent.verticalCenter
            text: strip.running ? strip.text : ""
            font.pixelSize: 13
            color: KyTheme.title
        }
    }
}
