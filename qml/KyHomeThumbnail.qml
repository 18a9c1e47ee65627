import QtQuick
import KyPdf 1.0

// A file's first page on the home page, fitted into the space it is given and
// framed by a thin border, so that a page with little ink still reads as a
// page, portrait or landscape.
Image {
    id: thumb
    fillMode: Image.PreserveAspectFit
    asynchronous: true

    Rectangle {
        objectName: "thumbFrame"
        visible: thumb.status === Image.Ready && thumb.paintedWidth > 0
        anchors.centerIn: parent
        width: Math.round(thumb.paintedWidth) + 2
        height: Math.round(thumb.paintedHeight) + 2
        color: KyTheme.transparent
        border.width: 1
        border.color: KyTheme.border
    }
}
