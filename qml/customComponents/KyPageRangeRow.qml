import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// "从" start "到" end "/" page count: a range of pages as the user counts
// them (from 1), with the checks every page window shares.
Row {
    id: root
    property int pageCount: 1
    property int startPage: 1
    property int endPage: 1
    spacing: 8

    // Shows why the range cannot be used and resets the field at fault;
    // true when the range is sound.
    function validate() {
        const start = parseInt(startField.text)
        const end = parseInt(endField.text)
        if (isNaN(start) || start <= 0 || start > pageCount) {
            messageBox.information("提示", "本文档中没有页码为\"" + startField.text + "\"的页面")
            startField.text = "1"
            return false
        }
        if (isNaN(end) || end <= 0 || end > pageCount) {
            messageBox.information("提示", "本文档中没有页码为\"" + endField.text + "\"的页面")
            endField.text = String(pageCount)
            return false
        }
        if (start > end) {
            messageBox.information("提示", "请输入正确的页面范围")
            return false
        }
        startPage = start
        endPage = end
        return true
    }

    Text { text: "从"; font.pixelSize: 14; color: KyTheme.title; anchors.verticalCenter: parent.verticalCenter }
    KyTextField {
        id: startField
        objectName: "rangeStart"
        width: 64
        text: String(root.startPage)
        validator: IntValidator { bottom: 0 }
    }
    Text { text: "到"; font.pixelSize: 14; color: KyTheme.title; anchors.verticalCenter: parent.verticalCenter }
    KyTextField {
        id: endField
        objectName: "rangeEnd"
        width: 64
        text: String(root.endPage)
        validator: IntValidator { bottom: 0 }
    }
    Text {
        text: "/ " + root.pageCount
        font.pixelSize: 14
        color: KyTheme.second
        anchors.verticalCenter: parent.verticalCenter
    }
}
