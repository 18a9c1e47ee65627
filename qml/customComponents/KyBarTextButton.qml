import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// A text button of the editing bars, with its tool's icon before the text
// when it has one: pressed look while its tool is chosen, a tooltip after half
// a second, and a faded look while it cannot be used.
Rectangle {
    id: button
    property string text: ""
    property string tip: ""
    property string icon: ""
    property bool pressed: false
    property bool enabledLook: true
    signal tapped()

    width: content.implicitWidth + 20
    height: 32
    radius: 4
    opacity: enabledLook ? 1 : 0.35
    color: pressed ? KyTheme.selectBackground : (hover.hovered && enabledLook ? KyTheme.background : KyTheme.white)
    border.color: pressed ? KyTheme.brandColor : KyTheme.transparent
    Accessible.role: Accessible.Button
    Accessible.name: text

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 4
        Image {
            objectName: "barButtonIcon"
            visible: button.icon !== ""
            anchors.verticalCenter: parent.verticalCenter
            width: 20
            height: 20
            sourceSize: Qt.size(40, 40)
            source: button.icon
        }
        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            color: button.pressed ? KyTheme.brandColor : KyTheme.title
            font.pixelSize: 13
        }
    }
    HoverHandler { id: hover; cursorShape: button.enabledLook ? Qt.PointingHandCursor : Qt.ArrowCursor }
    TapHandler { enabled: button.enabledLook; onTapped: button.tapped() }
    ToolTip.visible: hover.hovered && tip !== ""
    ToolTip.delay: 500
    ToolTip.text: tip
}
