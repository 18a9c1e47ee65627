import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window
import KyPdf 1.0
import "customComponents"

// The watermark settings of a document ("水印设置"): a text or picture watermark
// with its font, colour, angle, opacity, place and tiling. Every change is
// previewed on the page shown at the right; "确定" stamps every page, "取消"
// takes back whatever the window changed.
Window {
    id: root
    property var document: null
    // The page the preview shows, from 0.
    property int previewPage: 0
    readonly property int pageCount: document ? document.getPageCount() : 0
    readonly property var model: document ? document.waterMarkModel : null
    // Set once the controls show the model, so that setting them up previews nothing.
    property bool ready: false
    property bool closedByCode: false

    readonly property size pageSize: document && pageCount > 0 ? document.getPageSize(previewPage) : Qt.size(1, 1)
    readonly property real previewScale: Math.min(previewArea.width / Math.max(1, pageSize.width),
                                                  previewArea.height / Math.max(1, pageSize.height))
    readonly property var fontSizes: [8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72]

    title: "水印设置"
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    color: KyTheme.white
    width: 718
    height: 472
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height

    Component.onCompleted: {
        if (!document)
            return
        if (model.textContent !== "")
            document.previousWaterMarkModel = model.deepCopy()
        document.beginDecorationEdit()
        textRadio.checked = model.textOrPic !== 2
        pictureRadio.checked = model.textOrPic === 2
        textField.text = model.textContent
        let sizes = fontSizes.slice()
        if (sizes.indexOf(model.fontSize) < 0) {
            sizes.push(model.fontSize)
            sizes.sort(function(a, b) { return a - b })
        }
        sizeBox.model = sizes
        sizeBox.currentIndex = sizes.indexOf(model.fontSize)
        angleBox.value = -model.rotationAngle
        opacityBox.value = model.opacity
        scaleBox.value = model.scale
        belowRadio.checked = model.position === KyWaterMarkModel.BelowPage
        aboveRadio.checked = model.position !== KyWaterMarkModel.BelowPage
        singleRadio.checked = model.mode === KyWaterMarkModel.NoTiling
        tiledRadio.checked = model.mode !== KyWaterMarkModel.NoTiling
        ready = true
    }

    // Stamps the watermark on the page shown, replacing the previous preview.
    function preview() {
        if (!ready || !document)
            return
        measure()
        // Stamped beside the window; the page is drawn again once it is done.
        document.previewWaterMark(previewPage)
    }

    // The steps between copies follow the text's size.
    function measure() {
        document.getWaterTextWidth()
        document.getWaterFontHeight()
        model.yMargin = Math.round(model.fontH + 50)
        model.xMargin = Math.round(model.textWidth + 100)
    }

    function confirm() {
        refresh.stop()
        measure()
        // Every page is stamped beside the main window, which answers
        // meanwhile and shows how far it is; the window's changes are kept
        // once it is done.
        document.applyWaterMark()
        closedByCode = true
        close()
    }

    function cancel() {
        refresh.stop()
        if (!document)
            return
        document.cancelDecorationEdit()
        document.previousWaterMarkModel = null
    }

    function removeWatermark() {
        if (!document.haveOrinWaterOrNewWater()) {
            messageBox.information("", "没有检测到水印")
            return
        }
        if (messageBox.question("提示", "需要永久删除水印吗？") !== 0)
            return
        refresh.stop()
        ready = false
        // The pages are cleared beside the window.
        document.clearWaterMarkLater()
        document.previousWaterMarkModel = null
        textField.text = ""
        ready = true
    }

    function choosePicture(url) {
        const path = document.waterImagePath(url)
        if (path !== "")
            model.imagePath = path
    }

    function goToPage(page) {
        previewPage = Math.max(0, Math.min(pageCount - 1, page))
        preview()
    }

    onClosing: {
        if (!closedByCode)
            cancel()
    }

    // Changes come in bursts while the user types; one preview follows them.
    Timer {
        id: refresh
        interval: 150
        onTriggered: root.preview()
    }

    Connections {
        target: root.model
        enabled: root.ready
        function onTextContentChanged() { refresh.restart() }
        function onFontSizeChanged() { refresh.restart() }
        function onFontColorChanged() { refresh.restart() }
        function onFontNameChanged() { refresh.restart() }
        function onImagePathChanged() { refresh.restart() }
        function onRotationAngleChanged() { refresh.restart() }
        function onOpacityChanged() { refresh.restart() }
        function onPositionChanged() { refresh.restart() }
        function onModeChanged() { refresh.restart() }
        function onTextOrPicChanged() { refresh.restart() }
        function onScaleChanged() { refresh.restart() }
    }

    ButtonGroup { id: kindGroup }
    ButtonGroup { id: placeGroup }
    ButtonGroup { id: modeGroup }

    component Label: Text {
        font.pixelSize: 13
        color: enabled ? KyTheme.title : KyTheme.disable
        verticalAlignment: Text.AlignVCenter
        Layout.preferredWidth: 56
    }

    GridLayout {
        id: settings
        x: 24
        y: 20
        width: 380
        columns: 2
        columnSpacing: 8
        rowSpacing: 12

        KyRadioButton {
            id: textRadio
            objectName: "textRadio"
            text: "文本："
            ButtonGroup.group: kindGroup
            onToggled: if (checked && root.model) root.model.textOrPic = 1
        }
        KyTextField {
            id: textField
            objectName: "textField"
            Layout.fillWidth: true
            enabled: textRadio.checked
            placeholderText: "请输入水印文字"
            onTextEdited: root.model.textContent = text
        }

        Item { width: 1; height: 1 }
        RowLayout {
            spacing: 8
            enabled: textRadio.checked
            KyComboBox {
                objectName: "fontBox"
                Layout.preferredWidth: 120
                Layout.preferredHeight: 32
                model: ["宋体"]
                onActivated: root.model.fontName = "STSong"
            }
            KyComboBox {
                id: sizeBox
                objectName: "sizeBox"
                Layout.preferredWidth: 90
                Layout.preferredHeight: 32
                editable: true
                validator: IntValidator { bottom: 1; top: 100 }
                onActivated: root.model.fontSize = parseInt(currentText)
                onAccepted: {
                    const size = parseInt(editText)
                    if (size >= 1 && size <= 100) {
                        commitEditText(String(size))
                        root.model.fontSize = size
                    }
                }
            }
            KyColorSelectButton {
                objectName: "colorButton"
                Layout.preferredWidth: 32
                Layout.preferredHeight: 32
                m_defaltColor: root.model ? root.model.fontColor : KyTheme.black
                m_isForm: true
                // Choosing the marked colour again unmarks it: the text keeps its colour.
                onFillColorSelect: (c) => {
                    if (c !== "" && root.model)
                        root.model.fontColor = c
                }
            }
        }

        KyRadioButton {
            id: pictureRadio
            objectName: "pictureRadio"
            text: "图片："
            ButtonGroup.group: kindGroup
            onToggled: if (checked && root.model) root.model.textOrPic = 2
        }
        RowLayout {
            spacing: 8
            enabled: pictureRadio.checked
            Text {
                objectName: "pictureName"
                Layout.fillWidth: true
                elide: Text.ElideMiddle
                font.pixelSize: 13
                color: enabled ? KyTheme.title : KyTheme.disable
                text: root.model && root.model.imagePath !== "" ? root.model.imagePath.split("/").pop() : "未选择图片"
            }
            KyDialogButton {
                objectName: "chooseButton"
                text: "选择文件..."
                onClicked: {
                    const chosen = KyFileHelper.getOpenFileName("选择图片", "图片文件 (*.png *.jpeg *.jpg)")
                    if (chosen !== "")
                        root.choosePicture(KyFileHelper.getAbsolutePath(chosen))
                }
            }
        }

        Label { text: "角度：" }
        RowLayout {
            spacing: 8
            KySpinBox {
                leftPadding: 0
                rightPadding: 20
                id: angleBox
                objectName: "angleBox"
                implicitWidth: 100
                implicitHeight: 32
                from: -360
                to: 360
                showDegree: true
                onValueChanged: if (root.ready) root.model.rotationAngle = -value
            }
            Label { text: "透明度："; Layout.leftMargin: 16 }
            KySpinBox {
                leftPadding: 0
                rightPadding: 20
                id: opacityBox
                objectName: "opacityBox"
                implicitWidth: 100
                implicitHeight: 32
                from: 1
                to: 100
                showPercent: true
                onValueChanged: if (root.ready) root.model.opacity = value
            }
        }

        Label { text: "位置：" }
        RowLayout {
            spacing: 16
            KyRadioButton {
                id: belowRadio
                objectName: "belowRadio"
                text: "页面之下"
                ButtonGroup.group: placeGroup
                onToggled: if (checked) root.model.position = KyWaterMarkModel.BelowPage
            }
            KyRadioButton {
                id: aboveRadio
                objectName: "aboveRadio"
                text: "页面之上"
                ButtonGroup.group: placeGroup
                onToggled: if (checked) root.model.position = KyWaterMarkModel.AbovePage
            }
        }

        Label { text: "模式：" }
        RowLayout {
            spacing: 16
            KyRadioButton {
                id: singleRadio
                objectName: "singleRadio"
                text: "不平铺"
                ButtonGroup.group: modeGroup
                onToggled: if (checked) root.model.mode = KyWaterMarkModel.NoTiling
            }
            KyRadioButton {
                id: tiledRadio
                objectName: "tiledRadio"
                text: "平铺"
                ButtonGroup.group: modeGroup
                onToggled: if (checked) root.model.mode = KyWaterMarkModel.Tiling
            }
        }

        Label { text: "缩放："; enabled: pictureRadio.checked }
        KySpinBox {
            leftPadding: 0
            rightPadding: 20
            id: scaleBox
            objectName: "scaleBox"
            implicitWidth: 100
            implicitHeight: 32
            enabled: pictureRadio.checked
            from: 1
            to: 100
            showPercent: true
            onValueChanged: if (root.ready) root.model.scale = value
        }
    }

    // The page as it will look.
    Column {
        x: settings.x + settings.width + 24
        y: 20
        width: root.width - x - 24
        spacing: 8

        Rectangle {
            id: previewArea
            objectName: "previewArea"
            width: parent.width
            height: 330
            color: KyTheme.background
            PdfImageItem {
                objectName: "watermarkPreview"
                anchors.centerIn: parent
                width: Math.round(root.pageSize.width * root.previewScale)
                height: Math.round(root.pageSize.height * root.previewScale)
                isThumb: true
                document: root.document
                pageNumber: root.previewPage
                fillColor: KyTheme.white
            }
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 4
            KyDialogButton {
                objectName: "firstPageButton"
                text: "第一页"
                width: 52
                enabled: root.previewPage > 0
                onClicked: root.goToPage(0)
            }
            KyDialogButton {
                objectName: "previousPageButton"
                text: "上一页"
                width: 52
                enabled: root.previewPage > 0
                onClicked: root.goToPage(root.previewPage - 1)
            }
            Text {
                objectName: "pageLabel"
                width: 48
                height: 32
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 13
                color: KyTheme.title
                text: (root.previewPage + 1) + " / " + root.pageCount
            }
            KyDialogButton {
                objectName: "nextPageButton"
                text: "下一页"
                width: 52
                enabled: root.previewPage < root.pageCount - 1
                onClicked: root.goToPage(root.previewPage + 1)
            }
            KyDialogButton {
                objectName: "lastPageButton"
                text: "最后一页"
                width: 64
                enabled: root.previewPage < root.pageCount - 1
                onClicked: root.goToPage(root.pageCount - 1)
            }
        }
    }

    KyDialogButton {
        id: removeButton
        objectName: "removeButton"
        anchors.left: parent.left
        anchors.leftMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        implicitWidth: 80
        text: "删除水印"
        onClicked: root.removeWatermark()
        background: Rectangle {
            radius: 2
            color: KyTheme.error
            opacity: removeButton.pressed ? 0.8 : 1
        }
        contentItem: Text {
            text: removeButton.text
            font: removeButton.font
            color: KyTheme.white
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        spacing: 12
        KyDialogButton {
            objectName: "cancelButton"
            text: "取消"
            onClicked: {
                root.cancel()
                root.closedByCode = true
                root.close()
            }
        }
        KyDialogButton {
            objectName: "okButton"
            primary: true
            text: "确定"
            onClicked: root.confirm()
        }
    }
}
