import QtQuick
import KyPdf 1.0

// A strip along the bottom of the page view while the document's pages are
// stamped beside the window (a watermark, a header/footer): what is done and
// how far it is. The pages can be read meanwhile; edits and saves of the
// document wait for the stamping, and closing its tab closes it once the
// stamping is done.
Rectangle {
    id: strip
    property var document: null
    // Stand-ins of a document in tests may lack the stamping's properties.
    readonly property bool stamping: !!document && document.decorating === true
    readonly property int total: stamping ? document.decorationPageCount : 0
    readonly property int done: stamping ? document.decoratedPages : 0

    visible: stamping && total > 1
    height: 36
    color: KyTheme.tableHeader
    border.color: KyTheme.border

    Row {
        anchors.centerIn: parent
        spacing: 12
        Text {
            objectName: "stampProgressText"
            anchors.verticalCenter: parent.verticalCenter
            text: (strip.stamping ? strip.document.decorationTitle : "") + "：第 " + strip.done + "／" + strip.total + " 页…"
            font.pixelSize: 13
            color: KyTheme.title
        }
        // How far, as a bar filling from the left.
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 200
            height: 6
            radius: 3
            color: KyTheme.dividers
            Rectangle {
                width: parent.width * Math.min(1, strip.done / Math.max(1, strip.total))
                height: parent.height
                radius: parent.radius
                color: KyTheme.brandColor
            }
        }
    }
}
