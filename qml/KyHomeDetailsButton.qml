import QtQuick
import KyPdf 1.0

// A button of the home page's details panel: an icon and a text on white.
Rectangle {
    id: button
    property string icon: ""
    property string text: ""
    signal clicked()

    height: 41
    radius: 8
    color: hover.hovered ? KyTheme.background : KyTheme.white
    border.color: KyTheme.dividers
    Accessible.role: Accessible.Button
    Accessible.name: text

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 16
        Image {
            width: 21
            height: 21
            sourceSize: Qt.size(42, 42)
            source: button.icon
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            font.pixelSize: 14
            color: KyTheme.title
        }
    }
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: button.clicked() }
}
