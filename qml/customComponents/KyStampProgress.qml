import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// A strip along the bottom of the page view while the document's pages are
// stamped beside the window (a watermark, a header/footer): how far it is.
// The pages can be read meanwhile; edits and saves of the document wait for
// the stamping, and closing its tab closes it once the stamping is done.
Rectangle {
    id: strip
    property var document: null
    readonly property int total: document ? document.decorationPageCount : 0
    readonly property int done: document ? document.decoratedPages : 0

    visible: !!document && document.decorating === true && total > 1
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
            running: strip.visible
        }
        Text {
            objectName: "stampProgressText"
            anchors.verticalCenter: parent.verticalCenter
            text: (strip.document ? strip.document.decorationTitle : "") + "：第 " + strip.done + "／" + strip.total + " 页…"
            font.pixelSize: 13
            color: KyTheme.title
        }
        ProgressBar {
            anchors.verticalCenter: parent.verticalCenter
            width: 200
            from: 0
            to: Math.max(1, strip.total)
            value: strip.done
        }
    }
}
