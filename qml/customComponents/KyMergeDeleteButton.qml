import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// The small round button that takes a file out of the merge list.
Button {
    id: control
    objectName: "mergeDeleteButton"
    width: 22
    height: 22
    padding: 0
    ToolTip.visible: hovered
    ToolTip.text: "移除"
    background: Rectangle {
        radius: width / 2
        color: control.pressed ? KyTheme.readerButtonHover : KyTheme.white
        border.width: 1
        border.color: KyTheme.border
    }
    contentItem: Item {
        Image {
            anchors.centerIn: parent
            width: 14
            height: 14
            source: "qrc:/qml/icons/file_delete.svg"
            sourceSize: Qt.size(28, 28)
            fillMode: Image.PreserveAspectFit
        }
    }
}
