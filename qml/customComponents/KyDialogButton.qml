import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import KyPdf 1.0

// The "确定" / "取消" buttons of the program's boxes: primary ones are filled
// with the brand colour, the others white with a border.
Button {
    id: control
    property bool primary: false
    // At least the theme's width, and wider for a longer label.
    implicitWidth: Math.max(KyTheme.dialogButtonWidth, contentItem.implicitWidth + 2 * KyTheme.dialogButtonPadding)
    // A layout short of room never squeezes the label out of the button.
    Layout.minimumWidth: implicitWidth
    implicitHeight: 32
    font.pixelSize: 14
    padding: 0

    background: Rectangle {
        radius: 2
        color: control.primary ? (control.pressed ? KyTheme.brandHover : KyTheme.brandColor) : KyTheme.white
        border.width: control.primary ? 0 : 1
        border.color: control.pressed ? KyTheme.brandHover : KyTheme.border
    }
    contentItem: Text {
        text: control.text
        font: control.font
        color: control.primary ? KyTheme.white : (control.pressed ? KyTheme.brandHover : KyTheme.title)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
