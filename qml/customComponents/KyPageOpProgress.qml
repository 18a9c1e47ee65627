import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// A strip along the bottom of the page view while a page operation (a
// deletion, an insertion, a rotation) changes the document and writes its
// file: what is being done. Nothing reaches the document meanwhile; closing
// its tab or the window happens once the operation is done.
Rectangle {
    id: strip
    property var document: null
    // Stand-ins of a document in tests may lack the operation's properties.
    readonly property bool running: !!document && document.pageOperationRunning === true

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
            objectName: "pageOperationText"
            anchors.verticalCenter: parent.verticalCenter
            text: strip.running ? strip.document.pageOperationText : ""
            font.pixelSize: 13
            color: KyTheme.title
        }
    }
}
