import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// A text button of the editing bars: pressed look while its tool is chosen,
// a tooltip after half a second, and a faded look while it cannot be used.
Rectangle {
    id: button
    property string text: ""
    property string tip: ""
    property bool pressed: false
    property bool enabledLook: true
    signal tapped()

    width: label.implicitWidth + 20
    height: 32
    radius: 4
    opacity: enabledLook ? 1 : 0.35
    color: pressed ? KyTheme.selectBackground : (hover.hovered && enabledLook ? KyTheme.background : KyTheme.white)
    border.color: pressed ? KyTheme.brandColor : KyTheme.transparent
    Accessible.role: Accessible.Button
    Accessible.name: text

    Text {
        id: label
        anchors.centerIn: parent
        text: button.text
        color: button.pressed ? KyTheme.brandColor : KyTheme.title
        font.pixelSize: 13
    }
    HoverHandler { id: hover; cursorShape: button.enabledLook ? Qt.PointingHandCursor : Qt.ArrowCursor }
    TapHandler { enabled: button.enabledLook; onTapped: button.tapped() }
    ToolTip.visible: hover.hovered && tip !== ""
    ToolTip.delay: 500
    ToolTip.text: tip
}
