import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// A check box with the program's own tick.
CheckBox {
    id: control
    text: qsTr("CheckBox")
    checked: false
    leftPadding: 2.5

    indicator: Rectangle {
        x: control.leftPadding
        y: (control.height - height) / 2
        width: control.height - control.leftPadding
        height: width
        radius: 3
        color: KyTheme.transparent
        Image {
            anchors.fill: parent
            sourceSize: Qt.size(width, height)
            source: control.checked ? "qrc:/qml/icons/item_checked.svg" : "qrc:/qml/icons/item_uncheck.svg"
        }
    }

    contentItem: Text {
        text: control.text
        font: control.font
        opacity: control.enabled ? 1.0 : 0.3
        color: control.pressed ? KyTheme.black : KyTheme.title
        verticalAlignment: Text.AlignVCenter
        leftPadding: control.indicator.width + control.spacing
    }
}
