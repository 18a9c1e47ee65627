import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// "插入页面": inserts the pages of a PDF file (type 0 from a file, 1 from the
// clipboard) or a blank page (type 2) after or before a page. Files that
// need an open password are refused before this window opens.
KyPageOpWindow {
    id: root
    property int type: 0
    property string filePath: ""
    property bool after: true
    // The blank page's sizes in points; 0 by 0 takes the size of the page next to it.
    readonly property var sizes: [
        { text: "与所选页面相同", width: 0, height: 0 },
        { text: "A4 (210 × 297 毫米)", width: 595, height: 842 },
        { text: "A3 (297 × 420 毫米)", width: 842, height: 1191 },
        { text: "A5 (148 × 210 毫米)", width: 420, height: 595 },
        { text: "Letter (8.5 × 11 英寸)", width: 612, height: 792 },
        { text: "Legal (8.5 × 14 英寸)", width: 612, height: 1008 }
    ]
    property alias sizeIndex: sizeBox.currentIndex
    property bool landscape: false

    title: "插入页面"

    // The page size for addBlankPage, turned for a landscape page.
    function blankSize() {
        const size = sizes[sizeIndex]
        return landscape ? Qt.size(size.height, size.width) : Qt.size(size.width, size.height)
    }

    // Checks the page number; true when the pages may go in.
    function validate() {
        const number = parseInt(pageField.text)
        if (isNaN(number) || number <= 0 || number > pageCount) {
            inform("本文档中没有页码为\"" + pageField.text + "\"的页面")
            pageField.text = String(currentPageNumber)
            return false
        }
        return true
    }

    function apply() {
        const number = parseInt(pageField.text)
        if (type === 2) {
            document.addBlankPage(number - 1, after ? 1 : 0, blankSize())
            return
        }
        document.insertDocToCurrentDoc(filePath, after ? number : number - 1)
    }

    onAccepted: {
        if (!validate())
            return
        runHidden(apply)
        close()
    }

    Text {
        objectName: "sourceText"
        width: parent.width
        elide: Text.ElideMiddle
        text: root.type === 2 ? "插入：空白页面"
                              : "插入的文件：" + (root.type === 1 ? "未标题" : KyFileHelper.getBaseName(root.filePath))
        font.pixelSize: 14
        color: KyTheme.title
    }
    Row {
        visible: root.type === 2
        spacing: 8
        Text {
            text: "大小："
            font.pixelSize: 14
            color: KyTheme.title
            anchors.verticalCenter: parent.verticalCenter
        }
        KyComboBox {
            id: sizeBox
            objectName: "sizeBox"
            width: 220
            height: 32
            model: root.sizes.map(size => size.text)
        }
        KyCheckBox {
            objectName: "landscapeBox"
            text: "横向"
            height: 32
            font.pixelSize: 14
            enabled: sizeBox.currentIndex > 0
            checked: root.landscape
            onClicked: root.landscape = checked
        }
    }
    Row {
        spacing: 12
        Text {
            text: "位置："
            font.pixelSize: 14
            color: KyTheme.title
            anchors.verticalCenter: parent.verticalCenter
        }
        KyRadioButton {
            objectName: "afterChoice"
            text: "之后"
            font.pixelSize: 14
            checked: root.after
            onClicked: root.after = true
        }
        KyRadioButton {
            objectName: "beforeChoice"
            text: "之前"
            font.pixelSize: 14
            checked: !root.after
            onClicked: root.after = false
        }
    }
    Row {
        spacing: 8
        Text {
            text: "页面："
            font.pixelSize: 14
            color: KyTheme.title
            anchors.verticalCenter: parent.verticalCenter
        }
        KyTextField {
            id: pageField
            objectName: "pageField"
            width: 64
            text: String(root.currentPageNumber)
            validator: IntValidator { bottom: 0 }
        }
        Text {
            text: "/ " + root.pageCount
            font.pixelSize: 14
            color: KyTheme.second
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
