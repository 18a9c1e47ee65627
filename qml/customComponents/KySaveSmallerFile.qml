import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0
import "../KyFileText.js" as FileText

// "减小文件大小": writes a copy of the document with its pictures encoded
// again at the chosen quality, keeping the document's PDF version. The open document and its file stay as they
// are; the window shows a busy veil while the copy is written, and a box
// then gives the sizes before and after.
KyPageOpWindow {
    id: root
    property string targetPath: ""
    property real quality: 0.5
    // The result of the last compression: 0 written, 1 not written because the
    // copy would not be smaller, anything else failed.
    property int result: -2
    readonly property var qualities: [
        { text: "高质量（文件较大）", quality: 0.8 },
        { text: "标准", quality: 0.5 },
        { text: "最小文件（画质较低）", quality: 0.3 }
    ]

    title: "减小文件大小"
    acceptText: "压缩"
    // The copy is written beside the window, which keeps answering; the veil
    // stays over this window meanwhile.
    busy: document ? document.compressing === true : false
    busyText: "正在压缩，请稍候…"

    Component.onCompleted: {
        if (document && targetPath === "") {
            const source = KyFileHelper.getLocalPath(document.filePath)
            const dot = source.lastIndexOf(".")
            targetPath = (dot > source.lastIndexOf("/") ? source.substring(0, dot) : source) + "_压缩.pdf"
        }
    }

    function chooseTarget() {
        const chosen = KyFileHelper.getSaveFileName("另存为缩小大小的PDF", "PDF 文件 (*.pdf)", targetPath)
        if (chosen !== "")
            targetPath = KyFileHelper.getLocalPath(chosen)
    }

    // How it went is said by the document once the copy is written.
    onAccepted: {
        if (targetPath === "" || busy)
            return
        document.compressDocLater(FileText.canonical(targetPath), quality)
    }

    Connections {
        target: root.document
        ignoreUnknownSignals: true
        function onCompressFinished(result) {
            root.result = result
            if (result === 0 || result === 1)
                root.close()
        }
    }

    Text { text: "Acrobat 兼容性："; font.pixelSize: 14; font.bold: true; color: KyTheme.title }
    Row {
        spacing: 8
        Text {
            text: "兼容与："
            font.pixelSize: 14
            color: KyTheme.title
            anchors.verticalCenter: parent.verticalCenter
        }
        // The copy keeps the document's PDF version: the one choice there is.
        KyComboBox {
            objectName: "compatibilityBox"
            width: 220
            height: 32
            model: ["保留当前版本"]
        }
    }
    Text { text: "图片质量"; font.pixelSize: 14; font.bold: true; color: KyTheme.title }
    Repeater {
        model: root.qualities
        KyRadioButton {
            required property var modelData
            required property int index
            objectName: "quality" + index
            text: modelData.text
            font.pixelSize: 14
            checked: root.quality === modelData.quality
            onClicked: root.quality = modelData.quality
        }
    }
    Text { text: "保存到"; font.pixelSize: 14; font.bold: true; color: KyTheme.title }
    Row {
        spacing: 8
        KyTextField {
            objectName: "targetField"
            width: 300
            readOnly: true
            text: root.targetPath
        }
        KyDialogButton {
            objectName: "chooseTarget"
            implicitWidth: 72
            text: "浏览..."
            onClicked: root.chooseTarget()
        }
    }
}
