import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// "适用于：" with the page types the page operations share: 0 odd page
// numbers, 1 even ones, 2 both.
Row {
    id: root
    property int pageType: 2
    spacing: 12

    Text {
        text: "适用于："
        font.pixelSize: 14
        color: KyTheme.title
        anchors.verticalCenter: parent.verticalCenter
    }
    Repeater {
        model: ["仅奇数页", "仅偶数页", "奇数页和偶数页"]
        KyRadioButton {
            required property int index
            required property string modelData
            objectName: "pageType" + index
            text: modelData
            font.pixelSize: 14
            checked: root.pageType === index
            onClicked: root.pageType = index
        }
    }
}
