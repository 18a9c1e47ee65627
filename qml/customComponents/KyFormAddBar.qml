import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// The form tool bar of design mode: one toggle per field kind, each placing
// one field with the next click on a page, and "关闭" to leave design mode.
Rectangle {
    id: bar
    property var document: null
    // This window's zoom and tool for the document; without a window's
    // view, the document's own.
    property KyViewState viewState: null
    readonly property var toolState: viewState ? viewState : document
    readonly property bool live: document !== null && document !== undefined
    // The index of the tool turned on, -1 for none.
    property int current: -1
    signal closed()

    readonly property var tools: [
        { text: "签名", tip: "添加数字签名", state: KySignType.FormAddSign },
        { text: "文本", tip: "添加文本域", state: KySignType.FormAddText },
        { text: "日期", tip: "添加日期域", state: KySignType.FormAddDate },
        { text: "图像", tip: "添加图像域", state: KySignType.FormAddImage },
        { text: "多选框", tip: "添加多选框", state: KySignType.FormAddCheckBox },
        { text: "单选钮", tip: "添加单选按钮", state: KySignType.FormAddRadio },
        { text: "下拉框", tip: "添加下拉框", state: KySignType.FormAddDownList },
        { text: "列表框", tip: "添加列表框", state: KySignType.FormAddList }
    ]

    height: 48
    color: KyTheme.white

    function toggle(index) {
        if (!live || !document.editPermissionCheck())
            return
        if (current === index) {
            current = -1
            toolState.readerType = KySignType.FormEdit
            return
        }
        current = index
        document.selectFormModel = null
        toolState.readerType = tools[index].state
    }

    function close() {
        current = -1
        if (live)
            toolState.readerType = KySignType.Normal
        bar.closed()
    }

    Connections {
        target: bar.live ? bar.toolState : null
        function onReaderTypeChanged(readerType) {
            if (readerType === KySignType.FormEdit)
                bar.current = -1
        }
    }

    Text {
        id: title
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: "表单"
        font.pixelSize: 14
        font.bold: true
        color: KyTheme.title
    }

    Row {
        anchors.centerIn: parent
        spacing: 6
        Repeater {
            model: bar.tools
            delegate: Rectangle {
                id: toolButton
                required property var modelData
                required property int index
                objectName: "formTool" + index
                width: label.implicitWidth + 20
                height: 32
                radius: 4
                color: bar.current === index ? KyTheme.selectBackground
                                             : (hover.hovered ? KyTheme.readerButtonHover : KyTheme.white)
                border.color: bar.current === index ? KyTheme.brandColor : KyTheme.transparent
                Text {
                    id: label
                    anchors.centerIn: parent
                    text: toolButton.modelData.text
                    font.pixelSize: 13
                    color: bar.current === toolButton.index ? KyTheme.brandColor : KyTheme.title
                }
                HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
                TapHandler { onTapped: bar.toggle(toolButton.index) }
                ToolTip.visible: hover.hovered
                ToolTip.delay: 500
                ToolTip.text: modelData.tip
            }
        }
    }

    Rectangle {
        objectName: "formBarClose"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        width: 56
        height: 28
        radius: 4
        color: closeHover.hovered ? KyTheme.readerButtonHover : KyTheme.white
        border.color: KyTheme.border
        Text {
            anchors.centerIn: parent
            text: "关闭"
            font.pixelSize: 13
            color: KyTheme.title
        }
        HoverHandler { id: closeHover; cursorShape: Qt.PointingHandCursor }
        TapHandler { onTapped: bar.close() }
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: KyTheme.barLine
    }
}
