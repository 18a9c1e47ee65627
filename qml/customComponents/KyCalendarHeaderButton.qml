import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// The white "<" and ">" buttons of the date picker's header.
Button {
    id: control
    flat: true
    implicitWidth: 24
    implicitHeight: 24
    padding: 0
    background: Item {}
    contentItem: Text {
        text: control.text
        color: KyTheme.white
        font.pixelSize: 14
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
