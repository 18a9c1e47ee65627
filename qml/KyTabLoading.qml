import QtQuick
import KyPdf 1.0
import "customComponents"

// The page of a document tab whose file is still being read and opened: the
// tab is there at once, and its reader takes this place once the document
// answers. The window stays free meanwhile.
Rectangle {
    id: root
    // The name of the file being opened.
    property string title: ""

    color: KyTheme.background

    Column {
        anchors.centerIn: parent
        spacing: 12

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "正在打开 " + root.title
            color: KyTheme.second
            font.pixelSize: 14
        }
        // A short bar running to and fro under the name.
        Rectangle {
            objectName: "tabLoadingTrack"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 160
            height: 3
            radius: 1.5
            color: KyTheme.dividers
            clip: true

            Rectangle {
                width: 48
                height: parent.height
                radius: parent.radius
                color: KyTheme.brandColor
                NumberAnimation on x {
                    from: -48
                    to: 160
                    duration: 1200
                    loops: Animation.Infinite
                    running: root.visible
                }
            }
        }
    }
}
