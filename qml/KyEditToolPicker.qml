import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import KyPdf 1.0

// The row of page tools above the page view: one button per tool, pressed while
// its tool is the document's, and a close button. Choosing a tool gives empty
// style colours their first values; the picture tool asks for the picture first.
Rectangle {
    id: picker
    objectName: "editToolPicker"
    property var document: null
    // The page view, which holds the picture waiting to be placed.
    property var pageView: null
    // Shown once a tool is chosen anywhere, until closed here.
    property bool shown: false
    readonly property bool live: document !== null && document !== undefined
                                 && typeof document.getPageCount === "function"

    height: 48
    color: KyTheme.white

    readonly property var tools: [
        { name: "noteTool", text: "注释", tool: KySignType.Annoting },
        { name: "freeTextTool", text: "文本框", tool: KySignType.AnnotFreeText },
        { name: "textTool", text: "文字", tool: KySignType.EditText },
        { name: "highlightTool", text: "高亮", tool: KySignType.AnnotHighLight },
        { name: "drawTool", text: "绘图", tool: KySignType.AnnotDraw },
        { name: "eraserTool", text: "橡皮", tool: KySignType.AnnotErase },
        { name: "lineTool", text: "直线", tool: KySignType.AnnotLine },
        { name: "arrowTool", text: "箭头", tool: KySignType.AnnotArrowLine },
        { name: "rectTool", text: "矩形", tool: KySignType.AnnotRect },
        { name: "circleTool", text: "椭圆形", tool: KySignType.AnnotCircle },
        { name: "cropTool", text: "裁剪", tool: KySignType.EditCrop },
        { name: "pictureTool", text: "图片", tool: KySignType.EditImage }
    ]

    function choose(tool) {
        if (!live || !document.editPermissionCheck())
            return
        if (document.readerType === tool) {
            document.readerType = KySignType.Normal
            return
        }
        if (document.fillColor === "")
            document.fillColor = "#FFD100"
        if (document.borderColor === "")
            document.borderColor = "#FF0000"
        if (tool === KySignType.EditImage) {
            pictureDialog.open()
            return
        }
        document.readerType = tool
    }

    function close() {
        if (live)
            document.readerType = KySignType.Normal
        shown = false
    }

    Connections {
        target: picker.live ? picker.document : null
        // Only its own tools bring the row up: form design has a bar of its own.
        function onReaderTypeChanged(type) {
            if (type === KySignType.InsertSign || picker.tools.some(entry => entry.tool === type))
                picker.shown = true
        }
    }

    FileDialog {
        id: pictureDialog
        title: "选择 图片"
        nameFilters: ["Images (*.png *.jpg *.jpeg *.bmp)"]
        onAccepted: {
            picker.document.readerType = KySignType.EditImage
            if (picker.pageView) {
                picker.pageView.insertPicUrl = selectedFile
                picker.pageView.insertPicSize = picker.document.getImageShowSize(selectedFile,
                                                                                  picker.pageView.width)
            }
        }
    }

    Row {
        anchors.centerIn: parent
        spacing: 4
        Repeater {
            model: picker.tools
            delegate: Rectangle {
                required property var modelData
                objectName: modelData.name
                readonly property bool pressed: picker.live && picker.document.readerType === modelData.tool
                width: label.implicitWidth + 16
                height: 30
                radius: 4
                color: pressed ? KyTheme.selectBackground : (hover.hovered ? KyTheme.background : KyTheme.white)
                border.color: pressed ? KyTheme.brandColor : "transparent"
                Accessible.role: Accessible.Button
                Accessible.name: modelData.text
                Text {
                    id: label
                    anchors.centerIn: parent
                    text: modelData.text
                    color: parent.pressed ? KyTheme.brandColor : KyTheme.title
                    font.pixelSize: 13
                }
                HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
                TapHandler { onTapped: picker.choose(modelData.tool) }
            }
        }
        Rectangle {
            objectName: "closeTools"
            width: 48
            height: 30
            radius: 4
            color: closeHover.hovered ? KyTheme.background : KyTheme.white
            Text { anchors.centerIn: parent; text: "关闭"; color: KyTheme.title; font.pixelSize: 13 }
            HoverHandler { id: closeHover; cursorShape: Qt.PointingHandCursor }
            TapHandler { onTapped: picker.close() }
        }
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: KyTheme.dividers
    }
}
