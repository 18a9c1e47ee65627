import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window
import KyPdf 1.0
import "customComponents"

// Makes a signature picture: typed (drawn by the service in one of its
// styles), drawn on a phone after scanning a code, or uploaded (with its
// background removed by the service). It is kept as a template when asked.
// Without a configured service only an uploaded picture, used as it is, works.
Window {
    id: root
    objectName: "kyAddSign"
    title: "添加签名"
    width: 800
    height: 500
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    modality: Qt.ApplicationModal
    flags: Qt.Dialog
    color: KyTheme.white

    // 0 typed, 1 phone, 2 upload.
    property int leftIndex: 0
    property bool saveSign: true
    // Always keep as a template, and do not offer the choice.
    property bool forceSave: false
    property int curType: 1
    property var styles: []
    // The picture of each page (an image source) and whether it has one.
    property var images: ["", "", ""]
    readonly property string currentImage: images[leftIndex]
    property bool scanRunning: false
    property bool busy: false
    // Why the last confirmation failed; the window stays open with the picture.
    property string errorText: ""
    property bool closed: false
    readonly property bool serviceReady: KyAppSettings.serviceConfigured()

    signal insertSign(bool isUpload, string savePath)

    function setImage(page, source) {
        const copy = images.slice()
        copy[page] = source
        images = copy
    }

    // --- Typed ---------------------------------------------------------------
    function previewTyped() {
        styles = []
        curType = 1
        requestPreview()
    }

    function requestPreview() {
        const text = typedField.text
        if (text === "" || !serviceReady) {
            setImage(0, "")
            return
        }
        const style = curType
        KyNetworkManager.previewSignTmpl(text, style, function (success, code, msg, data) {
            if (!root || root.closed || typedField.text !== text || root.curType !== style)
                return
            if (!success || !data.textSign) {
                root.setImage(0, "")
                return
            }
            const brief = text.length <= 4 && !KyUtil.containsEnglishLetter(text)
            if (root.styles.length === 0)
                root.styles = brief ? [1, 2, 3, 4] : [1, 2]
            root.setImage(0, data.textSign)
        })
    }

    // --- Phone ---------------------------------------------------------------
    function startScan() {
        if (scanRunning || closed || !serviceReady)
            return
        scanRunning = true
        KyNetworkManager.getSignScanCode(function (success, code, msg, data) {
            if (!root || root.closed)
                return
            if (!success || !data.scanid) {
                root.scanRunning = false
                return
            }
            qrImage.source = data.qrCodeBase64 || ""
            root.pollScan(String(data.scanid))
        })
    }

    function pollScan(scanid) {
        KyNetworkManager.getSignScanMessage(scanid, function (success, code, msg, data) {
            if (!root || root.closed)
                return
            if (!success) {
                root.scanRunning = false
                return
            }
            const type = Number(data.type)
            if (type === 2) {
                root.scanRunning = false
                try {
                    const drawn = JSON.parse(data.svgContent)
                    root.setImage(1, drawn.base64 || "")
                } catch (e) {
                    root.setImage(1, "")
                }
            } else if (type === 3) {
                root.scanRunning = false
                if (root.images[1] === "")
                    root.startScan()
            } else {
                root.pollScan(scanid)
            }
        })
    }

    // --- Upload --------------------------------------------------------------
    function uploadFile(fileUrl) {
        const picture = KyUtil.imageFileToBase64(fileUrl)
        if (picture === "") {
            errorText = "仅支持上传图片格式文件"
            return
        }
        errorText = ""
        if (!serviceReady) {
            setImage(2, picture)
            return
        }
        busy = true
        KyNetworkManager.bgRemoveImgSignTmpl(picture, function (success, code, msg, data) {
            if (!root || root.closed)
                return
            root.busy = false
            if (success && data.base64)
                root.setImage(2, data.base64)
            else
                root.errorText = "图片处理失败" + (msg ? "：" + msg : "")
        })
    }

    // --- Confirming ----------------------------------------------------------
    function confirm() {
        if (busy || currentImage === "")
            return
        errorText = ""
        if ((saveSign || forceSave) && serviceReady) {
            busy = true
            KyNetworkManager.insertSignTmpl("", currentImage, "", function (success, code, msg, data) {
                if (!root || root.closed)
                    return
                if (!success) {
                    root.busy = false
                    root.errorText = "签名模板保存失败" + (msg ? "：" + msg : "")
                    return
                }
                KyMupdfManager.saveSignTmpl(data.imgUrl, data.tmplId, function (ok, c, m, saved) {
                    if (!root || root.closed)
                        return
                    root.busy = false
                    if (!ok) {
                        root.errorText = "签名模板保存失败" + (m ? "：" + m : "")
                        return
                    }
                    root.insertSign(true, saved.savePath)
                    root.close()
                })
            })
            return
        }
        const path = KyMupdfManager.saveTempSignTmpl(currentImage)
        if (path === "") {
            errorText = "签名图片无法保存"
            return
        }
        insertSign(false, path)
        close()
    }

    onLeftIndexChanged: if (leftIndex === 1) startScan()
    Component.onCompleted: if (leftIndex === 1) startScan()
    onClosing: closed = true

    Timer {
        id: typingTimer
        interval: 300
        onTriggered: root.previewTyped()
    }

    RowLayout {
        anchors.fill: parent
        anchors.bottomMargin: 64
        spacing: 0

        // The left menu.
        Rectangle {
            Layout.preferredWidth: 160
            Layout.fillHeight: true
            color: KyTheme.background
            Column {
                anchors.fill: parent
                anchors.topMargin: 16
                spacing: 4
                Repeater {
                    model: ["键盘输入", "手机扫码", "上传签名"]
                    delegate: Rectangle {
                        required property int index
                        required property string modelData
                        objectName: "menu" + index
                        width: parent.width
                        height: 40
                        color: root.leftIndex === index ? KyTheme.selectBackground : KyTheme.transparent
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            x: 24
                            text: modelData
                            font.pixelSize: 14
                            color: root.leftIndex === index ? KyTheme.brandColor : KyTheme.title
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: root.leftIndex = index
                        }
                    }
                }
            }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 24
            currentIndex: root.leftIndex

            // Typed.
            ColumnLayout {
                spacing: 12
                TextField {
                    id: typedField
                    objectName: "typedField"
                    Layout.fillWidth: true
                    maximumLength: 20
                    placeholderText: "请输入你的签名"
                    enabled: root.serviceReady
                    font.pixelSize: 15
                    onTextEdited: typingTimer.restart()
                }
                Row {
                    spacing: 8
                    Repeater {
                        model: root.styles
                        delegate: Button {
                            required property int modelData
                            width: 30
                            height: 30
                            text: modelData
                            onClicked: {
                                root.curType = modelData
                                root.requestPreview()
                            }
                            background: Rectangle {
                                radius: 4
                                color: root.curType === modelData ? KyTheme.brandColor : KyTheme.white
                                border.color: KyTheme.border
                            }
                            contentItem: Text {
                                text: parent.text
                                color: root.curType === modelData ? KyTheme.white : KyTheme.title
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                            }
                        }
                    }
                }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    border.color: KyTheme.border
                    color: KyTheme.white
                    Image {
                        anchors.fill: parent
                        anchors.margins: 8
                        fillMode: Image.PreserveAspectFit
                        source: root.images[0]
                    }
                    Text {
                        anchors.centerIn: parent
                        visible: !root.serviceReady
                        text: "未配置服务"
                        color: KyTheme.second
                    }
                }
            }

            // Phone.
            ColumnLayout {
                spacing: 12
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    textFormat: Text.RichText
                    text: root.serviceReady ? "请使用 <font color='" + KyTheme.black + "'><b>手机</b></font> 扫码添加签名"
                                            : "未配置服务"
                    font.pixelSize: 14
                    color: KyTheme.second
                }
                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Image {
                        id: qrImage
                        objectName: "qrImage"
                        anchors.centerIn: parent
                        width: 180
                        height: 180
                        visible: root.images[1] === ""
                        fillMode: Image.PreserveAspectFit
                    }
                    Image {
                        anchors.fill: parent
                        visible: root.images[1] !== ""
                        fillMode: Image.PreserveAspectFit
                        source: root.images[1]
                    }
                }
                KyDialogButton {
                    Layout.alignment: Qt.AlignHCenter
                    visible: root.images[1] !== ""
                    implicitWidth: 80
                    text: "删除"
                    onClicked: {
                        root.setImage(1, "")
                        root.startScan()
                    }
                }
            }

            // Upload.
            ColumnLayout {
                spacing: 12
                Rectangle {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    border.color: KyTheme.border
                    color: KyTheme.white
                    Image {
                        anchors.fill: parent
                        anchors.margins: 8
                        fillMode: Image.PreserveAspectFit
                        source: root.images[2]
                    }
                    Text {
                        anchors.centerIn: parent
                        visible: root.images[2] === "" && !root.busy
                        text: "仅支持上传图片格式文件"
                        color: KyTheme.second
                    }
                    BusyIndicator {
                        anchors.centerIn: parent
                        running: root.busy
                        visible: running
                    }
                }
                RowLayout {
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 12
                    KyDialogButton {
                        objectName: "uploadButton"
                        implicitWidth: 100
                        text: "上传签名"
                        primary: true
                        enabled: root.images[2] === "" && !root.busy
                        opacity: enabled ? 1 : 0.5
                        onClicked: {
                            const chosen = KyFileHelper.getOpenFileName("选择文件",
                                                                        "图片文件 (*.png *.jpg *.jpeg *.bmp *.heic)")
                            if (chosen !== "")
                                root.uploadFile(KyFileHelper.getAbsolutePath(chosen))
                        }
                    }
                    KyDialogButton {
                        visible: root.images[2] !== ""
                        implicitWidth: 80
                        text: "删除"
                        onClicked: root.setImage(2, "")
                    }
                }
            }
        }
    }

    // The bottom row.
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 64
        color: KyTheme.white
        Rectangle {
            width: parent.width
            height: 1
            color: KyTheme.dividers
        }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 24
            anchors.rightMargin: 24
            spacing: 16
            KyCheckBox {
                objectName: "saveSignBox"
                implicitHeight: 20
                font.pixelSize: 13
                visible: !root.forceSave && root.serviceReady
                text: "保存为签名模板"
                checked: root.saveSign
                onToggled: root.saveSign = checked
            }
            Text {
                objectName: "errorText"
                Layout.fillWidth: true
                text: root.errorText
                color: KyTheme.error
                font.pixelSize: 13
                elide: Text.ElideRight
            }
            KyDialogButton {
                objectName: "cancelButton"
                text: "取消"
                onClicked: root.close()
            }
            KyDialogButton {
                objectName: "confirmButton"
                text: "确定"
                primary: true
                enabled: root.currentImage !== "" && !root.busy
                opacity: enabled ? 1 : 0.5
                onClicked: root.confirm()
            }
        }
    }
}
